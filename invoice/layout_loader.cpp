#include "invoice/layout_loader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "invoice/default_layout.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

std::int32_t Gbl_MeisaiGyousu = 0;
std::int32_t Gbl_MeisaiKensu = 0;
std::array<Typ_SeikyuLayout, kSeikyuItemSlots> Gbl_SeikyuLayout{};
std::array<Typ_PrintText, kSeikyuItemSlots> Gbl_SeikyuText{};

namespace invoice {

namespace {
constexpr std::int32_t kMaxRowsPerDetail = 9;
constexpr std::int32_t kMaxDetailsPerPage = 99;
}  // namespace

std::int32_t clampedCount(float stored, std::int32_t max) {
  if (!std::isfinite(stored)) return 0;
  const double v = std::nearbyint(static_cast<double>(stored));  // halves to even
  if (v < 0) return 0;
  if (v > max) return max;
  return static_cast<std::int32_t>(v);
}

bool readKeisenSet(KeisenSet& set) {
  bool ok = true;
  for (int k = 0; k < kKeisenRecords; ++k)
    ok = Fnc_ReadSeikyuKeisen(SprintRec_Keisen + k, set.records[static_cast<std::size_t>(k)]) && ok;
  set.count = std::clamp<int>(set.records[0].Count, 0, kKeisenCapacity);
  return ok;
}

bool layoutFilesSound() {
  std::string bytes[2];
  const int slots[2] = {SLOT_SPRINT, SLOT_SPRINT2};
  // No layout reaches past the printer's record (300): a file longer than that is damaged whatever
  // it holds, and is not read whole into memory, which a file grown to gigabytes would exhaust.
  constexpr std::int64_t kLongestLayout = std::int64_t{SprintRec_Printer} * 256;
  for (int i = 0; i < 2; ++i) {
    const plat::RecordFile* file = fileOf(Gbl_FileNo[slots[i]]);
    if (!file || plat::fs().readWhole(file->path(), bytes[i], plat::kOpenRead, kLongestLayout) != plat::kErrNone)
      return false;
  }
  // A layout once written reaches at least the record of its last item (201) in SPRINT and that of
  // the last item with a print text (200) in SPRINT2, and the item editor's registering writes them
  // again: shorter, the files were cut short at a record's end (a copy or a disk stopped at a
  // block), and what is gone reads blank, so invoices would come out without their items and
  // nothing would say why. An empty SPRINT is no layout at all: the start writes the standard one
  // before it looks, so one still empty is one the start could not write (a full disk), and every
  // invoice would go out as an empty sheet.
  std::int32_t lastText = 0;
  for (const DefaultItem& d : kDefaultItems)
    if (d.hasText) lastText = d.item;
  const std::size_t shortest[2] = {static_cast<std::size_t>(SprintRec_Item + kDefaultItems.back().item) * 256,
                                   static_cast<std::size_t>(Sprint2Rec_Text + lastText) * 256};
  if (bytes[0].size() < shortest[0] || bytes[1].size() < shortest[1]) return false;
  return layout::filesSound(bytes[0], bytes[1]);
}

bool setUpGrid(const BaseSettings& base, float borderTop, float borderLeft) {
  bool ok = Fnc_SetGridCellFromFonts(base.rowFont, base.columnFont);
  if (base.fixedRowHeight != 0) Fnc_SetGridCellHeight(base.fixedRowHeight);
  if (base.fixedColumnWidth != 0) Fnc_SetGridCellWidth(base.fixedColumnWidth);
  Fnc_SetGridMargins(base.topMargin + borderTop, base.leftMargin + borderLeft);
  return ok;
}

}  // namespace invoice

bool Fnc_ReadStdFontData(invoice::BaseSettings& base) {
  Typ_SeikyuLayout row, column;
  bool ok = Fnc_ReadSeikyuLayout(SprintRec_BaseRow, row);
  ok = Fnc_ReadSeikyuLayout(SprintRec_BaseColumn, column) && ok;
  base = {};
  base.rowFont = invoice::fontOf(row);
  base.columnFont = invoice::fontOf(column);
  auto finiteOr0 = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  if (row.Flag[0] == 0) base.fixedRowHeight = finiteOr0(row.Value[0]);
  if (column.Flag[0] == 0) base.fixedColumnWidth = finiteOr0(column.Value[0]);
  base.topMargin = finiteOr0(row.Value[1]);
  base.leftMargin = finiteOr0(row.Value[2]);
  for (std::size_t i = 1; i <= 6; ++i) base.commas[i] = column.Flag[i];
  Gbl_MeisaiGyousu = invoice::clampedCount(row.Value[3], invoice::kMaxRowsPerDetail);
  Gbl_MeisaiKensu = invoice::clampedCount(row.Value[4], invoice::kMaxDetailsPerPage);
  return ok;
}

bool Fnc_ReadFontData() {
  bool ok = true;
  for (int i = 0; i < kSeikyuItemSlots; ++i) {
    const std::int32_t rec = invoice::itemSlotRecord(i);
    ok = Fnc_ReadSeikyuLayout(rec, Gbl_SeikyuLayout[static_cast<std::size_t>(i)]) && ok;
    ok = Fnc_ReadSeikyuText(rec, Gbl_SeikyuText[static_cast<std::size_t>(i)]) && ok;
  }
  return ok;
}
