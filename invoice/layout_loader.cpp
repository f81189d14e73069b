/*
 * Turns the stored layout records into the settings a print needs. Fnc_ReadStdFontData fills a
 * BaseSettings and the two detail-count globals, Fnc_ReadFontData the item arrays, readKeisenSet
 * the ruled lines. setUpGrid takes the filled BaseSettings, so it comes after Fnc_ReadStdFontData.
 * The readers go on past a failed record and report the failure in their result.
 */
#include "invoice/layout_loader.h"

#include <algorithm>
#include <cmath>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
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
  // Bounds are tested while the value is still a double: casting a stored 1e20 straight to int32
  // would be undefined. With a maximum of 9, 2.5 gives 2 and 12 gives 9.
  if (v < 0) return 0;
  if (v > max) return max;
  return static_cast<std::int32_t>(v);
}

bool readKeisenSet(KeisenSet& set) {
  bool ok = true;
  // The read stands left of && so that one failure does not skip the records after it.
  for (int k = 0; k < kKeisenRecords; ++k)
    ok = Fnc_ReadSeikyuKeisen(SprintRec_Keisen + k, set.records[static_cast<std::size_t>(k)]) && ok;
  set.count = std::clamp<int>(set.records[0].Count, 0, kKeisenCapacity);
  return ok;
}

bool layoutFilesSound() {
  // The files the slots hold, by the check the layout restore takes on a backup: what the one
  // refuses, the other does.
  const plat::RecordFile* sprint = fileOf(Gbl_FileNo[SLOT_SPRINT]);
  const plat::RecordFile* sprint2 = fileOf(Gbl_FileNo[SLOT_SPRINT2]);
  return sprint && sprint2 && layout::filesSoundAt(sprint->path(), sprint2->path());
}

bool setUpGrid(const BaseSettings& base, float borderTop, float borderLeft) {
  // Fonts first: a fixed size then replaces the cell size they gave.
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
  // Any other flag leaves the size 0, which setUpGrid takes as the font's own.
  if (row.Flag[0] == 0) base.fixedRowHeight = finiteOr0(row.Value[0]);
  if (column.Flag[0] == 0) base.fixedColumnWidth = finiteOr0(column.Value[0]);
  base.topMargin = finiteOr0(row.Value[1]);
  base.leftMargin = finiteOr0(row.Value[2]);
  for (std::size_t i = 1; i <= 6; ++i) base.commas[i] = column.Flag[i];
  Gbl_MeisaiGyousu = invoice::clampedCount(row.Value[3], invoice::kMaxRowsPerDetail);
  // At 0 the invoice run closes the page after each detail line, just as at 1.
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
