#include "common/foundation/layout_records.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"
#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"

namespace layout {

namespace {

// Item slot groups: first slot, first record, number of records.
struct SlotGroup {
  int slot;
  std::int32_t record;
  int count;
};
constexpr std::array<SlotGroup, 5> kGroups{{{0, 50, 18}, {18, 100, 5}, {23, 150, 10}, {33, 200, 25}, {58, 250, 3}}};

constexpr std::size_t kRecordLength = 256;
static_assert(kLongestFile == std::int64_t{SprintRec_Printer} * kRecordLength);

// The record's bytes as the loader reads them: blank past the end of the file, where the records
// after the last item's lie until they are written (the printer's, 300).
std::string_view recordOf(std::string_view file, std::int32_t recNo, std::size_t used) {
  const std::size_t at = static_cast<std::size_t>(recNo - 1) * kRecordLength;
  return at >= file.size() ? std::string_view() : file.substr(at, std::min(used, file.size() - at));
}

// Text as the layout windows store it: Shift-JIS characters up to the first NUL (the blanks of a
// field included). A control character is one too: a text pasted into a window's box keeps the tabs
// and line breaks it was copied with (a spreadsheet's cell ends in one).
bool textSound(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) return true;
    if (b < 0x80) continue;
    if (b >= 0xA1 && b <= 0xDF) continue;  // half-width katakana
    if (!plat::sjis::isLeadByte(b) || i + 1 >= bytes.size() ||
        !plat::sjis::isTrailByte(static_cast<unsigned char>(bytes[i + 1])))
      return false;
    ++i;
  }
  return true;
}

bool numberWithin(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool aSwitch(std::int16_t v) { return v >= -1 && v <= 1; }

bool layoutRecordSound(std::string_view bytes) {
  if (bytes.empty()) return true;
  Typ_SeikyuLayout r;
  codec::decode(bytes, r);
  if (!textSound(bytes.substr(0, 64))) return false;
  for (float v : {r.FontSize, r.PosX, r.PosY})
    if (!numberWithin(v, kNumberLimit)) return false;
  if (!std::all_of(r.Value.begin(), r.Value.end(), [](float v) { return numberWithin(v, kNumberLimit); })) return false;
  return aSwitch(r.Bold) && aSwitch(r.Underline) && aSwitch(r.PrintOn);
}

bool keisenRecordSound(std::string_view bytes, bool first) {
  if (bytes.empty()) return true;
  Typ_SeikyuKeisen r;
  codec::decode(bytes, r);
  if (first && (r.Count < 0 || r.Count > kKeisenCapacity)) return false;
  for (const auto* a : {&r.X1, &r.X2, &r.Y1, &r.Y2})
    if (!std::all_of(a->begin(), a->end(), [](float v) { return numberWithin(v, kNumberLimit); })) return false;
  for (std::size_t s = 0; s < kKeisenSlots; ++s)
    if (r.Width[s] < 0 || r.LineKind[s] < 0 || r.LineKind[s] > 6 || r.BoxOrLine[s] < 0 || r.BoxOrLine[s] > 2)
      return false;
  return true;
}

}  // namespace

std::int32_t itemSlotRecord(int slot) {
  for (const SlotGroup& g : kGroups)
    if (slot >= g.slot && slot < g.slot + g.count) return g.record + (slot - g.slot);
  return 0;
}

int itemSlotOf(int itemCode) {
  for (const SlotGroup& g : kGroups) {
    const int rec = itemCode + SprintRec_Item;
    if (rec >= g.record && rec < g.record + g.count) return g.slot + (rec - g.record);
  }
  return -1;
}

journal::DataSet journalSet(const std::string& sprintPath) {
  // Its own files only; the layout has no search tables to mark.
  return {sprintPath.empty() ? std::string() : plat::folderOf(sprintPath) + "/SPRINT.JNL", sprintPath, kLockRecord,
          static_cast<int>(kRecordLength), {"SPRINT.QVX", "SPRINT2.QVX"}, {}, static_cast<int>(kRecordLength)};
}

bool filesSound(std::string_view sprint, std::string_view sprint2) {
  for (const auto& [bytes, slot, last] : {std::tuple{sprint, int{SLOT_SPRINT}, kLastItemRecord},
                                          std::tuple{sprint2, int{SLOT_SPRINT2}, kLastTextRecord}})
    if (const auto size = static_cast<std::int64_t>(bytes.size());
        !wholeRecordsOf(slot, size) || size > kLongestFile || size < std::int64_t{last} * std::int64_t{kRecordLength})
      return false;
  for (std::int32_t rec : {std::int32_t{SprintRec_BaseRow}, std::int32_t{SprintRec_BaseColumn}, std::int32_t{SprintRec_Printer}})
    if (!layoutRecordSound(recordOf(sprint, rec, Typ_SeikyuLayout::kSize))) return false;
  for (int k = 0; k < kKeisenRecords; ++k)
    if (!keisenRecordSound(recordOf(sprint, SprintRec_Keisen + k, Typ_SeikyuKeisen::kSize), k == 0)) return false;
  for (int slot = 0; slot < kSeikyuItemSlots; ++slot) {
    const std::int32_t rec = itemSlotRecord(slot);
    if (!layoutRecordSound(recordOf(sprint, rec, Typ_SeikyuLayout::kSize)) ||
        !textSound(recordOf(sprint2, rec, Typ_PrintText::kSize)))
      return false;
  }
  return textSound(recordOf(sprint2, Sprint2Rec_PrinterName, Typ_PrintText::kSize));
}

bool filesSoundAt(const std::string& sprintPath, const std::string& sprint2Path, std::string* concerned) {
  std::string bytes[2];
  const std::string* paths[2] = {&sprintPath, &sprint2Path};
  for (int i = 0; i < 2; ++i) {
    plat::PathInfo pi;
    if (plat::fs().info(*paths[i], pi, /*noFollow=*/true) != plat::kErrNone || !pi.isFile ||
        plat::fs().readWhole(*paths[i], bytes[i], plat::kOpenRead, kLongestFile) != plat::kErrNone) {
      if (concerned) *concerned = *paths[i];
      return false;
    }
  }
  if (filesSound(bytes[0], bytes[1])) return true;
  if (concerned) *concerned = sprintPath;
  return false;
}

}  // namespace layout
