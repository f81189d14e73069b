/*
 * Moves management records between disk and their typed structs. The readers and writers turn the
 * file flag into a slot and pass the record to the shared templates; every write here ends in
 * writeLockedBytes, which receives bytes already encoded. Fnc_WriteKanri2Default builds its
 * records in memory and sends them down the same locked path, one lock per record.
 */
#include "common/foundation/records_kanri.h"


#include "common/foundation/datapaths.h"
#include "platform/core/filesystem.h"

namespace records {

bool writeLockedBytes(int slot, std::int64_t recNo, const std::string& bytes) {
  // Looked up once, so lock, write and unlock all address the same file number.
  std::int16_t fileNo = fileNoOf(slot);
  std::int16_t err = 0;
  // Without the record lock another program may be writing the same record: write nothing.
  if (!Fnc_RecordLock(fileNo, recNo, err)) return false;
  RetryRule rule;
  int rc = rule.put(fileNo, recNo, bytes.data(), bytes.size());
  // Must run before the result is returned: leaving early on a failed put would keep the record
  // locked.
  Fnc_RecordUnlock(fileNo, recNo, err);
  return rc == 0;
}

}  // namespace records

namespace {

int slotOf(std::int16_t fileFlag) { return fileFlag == 0 ? SLOT_KANRI : SLOT_KANRI2; }

}  // namespace

// The type of rec alone sets the bytes read and their decoding. The caller must pair it with the
// record number, as nothing here checks that.
bool Fnc_ReadKanri(std::int32_t recNo, Typ_Kanri& rec, std::int16_t fileFlag) {
  return records::readAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_ReadPrintText(std::int32_t recNo, Typ_PrintText& rec, std::int16_t fileFlag) {
  return records::readAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_ReadPrintFont(std::int32_t recNo, Typ_PrintFont& rec, std::int16_t fileFlag) {
  return records::readAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_ReadPrintCoord(std::int32_t recNo, Typ_PrintCoord& rec, std::int16_t fileFlag) {
  return records::readAt(slotOf(fileFlag), recNo, rec);
}

bool Fnc_WriteKanri(std::int32_t recNo, const Typ_Kanri& rec, std::int16_t fileFlag) {
  return records::writeLockedAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_WritePrintText(std::int32_t recNo, const Typ_PrintText& rec, std::int16_t fileFlag) {
  return records::writeLockedAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_WritePrintFont(std::int32_t recNo, const Typ_PrintFont& rec, std::int16_t fileFlag) {
  return records::writeLockedAt(slotOf(fileFlag), recNo, rec);
}
bool Fnc_WritePrintCoord(std::int32_t recNo, const Typ_PrintCoord& rec, std::int16_t fileFlag) {
  return records::writeLockedAt(slotOf(fileFlag), recNo, rec);
}

// The empty braces run the member initialisers, so text fields come back at full width in NULs,
// not as empty strings.
Typ_Kanri Fnc_ClearKanri() { return {}; }
Typ_FKey Fnc_ClearFKey() { return {}; }
Typ_PrintText Fnc_ClearPrintText() { return {}; }
Typ_PrintFont Fnc_ClearPrintFont() { return {}; }
Typ_PrintCoord Fnc_ClearPrintCoord() { return {}; }

bool Fnc_WriteKanri2Default() {
  plat::PathInfo st;
  if (Gbl_Kanri2Path.empty() || plat::fs().info(Gbl_Kanri2Path, st) != plat::kErrNone || !st.isFile) return false;
  // A file with any content is neither examined nor repaired.
  if (st.size > 0) return true;

  // Combined with &=, so one failed record does not stop the later ones, yet the result stays
  // false.
  bool ok = true;
  Typ_PrintText printer;
  printer.Text = std::string(256, ' ');
  ok &= Fnc_WritePrintText(Kanri2Rec_Printer1, printer, kFileKanri2);
  ok &= Fnc_WritePrintText(Kanri2Rec_Printer2, printer, kFileKanri2);

  Typ_PrintFont font;
  font.FontName = "ＭＳ 明朝";
  font.FontSize = 11.0f;
  font.PaperWidth = 11;
  font.PaperHeight = 5;
  ok &= Fnc_WritePrintFont(Kanri2Rec_Font1, font, kFileKanri2);
  ok &= Fnc_WritePrintFont(Kanri2Rec_Font2, font, kFileKanri2);

  Typ_PrintCoord coord;
  // A stored 0 would mean a shift of -127 mm, so a blank record is not neutral here.
  coord.Offset.fill(Typ_PrintCoord::kNoShift);
  coord.TopMargin = 200;  // 2.00 mm for type 1 slips
  ok &= Fnc_WritePrintCoord(Kanri2Rec_Coord1, coord, kFileKanri2);
  // Only the top margin differs for type 2; the offsets carry over.
  coord.TopMargin = 0;
  ok &= Fnc_WritePrintCoord(Kanri2Rec_Coord2, coord, kFileKanri2);

  // Column lists: codes 1..count in output order, ended by the first 0.
  auto columns = [](int count) {
    // Starts all zero, so the element after the last code ends the list: count 3 gives 1, 2, 3, 0.
    // A count must stay below 100 to keep that end mark.
    Typ_Kanri k;
    for (int i = 0; i < count; ++i) k.Item[i] = static_cast<std::uint8_t>(i + 1);
    return k;
  };
  const struct {
    int count;
    std::int32_t recA, recB;
  } lists[] = {
      {22, Kanri2Rec_XlsTokuisaki1, Kanri2Rec_XlsTokuisaki2},
      {11, Kanri2Rec_XlsSyouhin1, Kanri2Rec_XlsSyouhin2},
      {52, Kanri2Rec_XlsMeisai1, Kanri2Rec_XlsMeisai2},
      {33, Kanri2Rec_XlsDenpyo1, Kanri2Rec_XlsDenpyo2},
  };
  for (const auto& l : lists) {
    Typ_Kanri k = columns(l.count);
    ok &= Fnc_WriteKanri(l.recA, k, kFileKanri2);
    ok &= Fnc_WriteKanri(l.recB, k, kFileKanri2);
  }
  return ok;
}
