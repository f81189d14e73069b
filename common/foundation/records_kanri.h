#pragma once
// The management file KANRI.QVX and the per-PC file KANRI2.QVX: their five record types, the
// record maps (which record number holds what), the typed readers and locked writers, the blank
// makers and the defaults of a new KANRI2. Also the record I/O that every typed reader and writer
// of the suite shares (namespace records).
//
// Record values: a text field holds its whole width as decoded from disk (NULs and trailing
// blanks included) so that a record read and written back keeps its bytes; cut it with
// Fnc_CutAtNulAndTrim before showing or comparing. A default-constructed record is the blank
// record: every number 0 and every text field all NUL, exactly what Fnc_Clear* return. Assigning a
// text and writing stores it padded with blanks.
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"

namespace records {

// A never-assigned text field of n bytes (all NUL).
inline codec::Text nul(std::size_t n) { return codec::Text(std::string(n, '\0')); }
template <std::size_t N>
std::array<codec::Text, N> nuls(std::size_t n) {
  std::array<codec::Text, N> a;
  a.fill(nul(n));
  return a;
}

// The file number in a slot; 0 (no file) for a slot number outside the table.
inline std::int16_t fileNoOf(int slot) {
  return slot >= 0 && slot < static_cast<int>(Gbl_FileNo.size()) ? Gbl_FileNo[slot] : std::int16_t{0};
}

// Reads record recNo of the file open in `slot` into rec under the caller's retry budget. rec is
// set to the blank record first and stays blank when the read fails; bytes past the end of the
// file read as zero, so a record beyond the end is the blank record. Returns the error code (0 on
// success, 70 when another program's lock outlasted the budget).
template <class T>
int readAt(int slot, std::int64_t recNo, T& rec, RetryRule& rule) {
  std::array<char, T::kSize> buf{};
  const int rc = rule.get(fileNoOf(slot), recNo, buf.data(), buf.size());
  // Every field is decoded anew, into the record's own strings: a record read over and over (an
  // export's, a search's) allocates nothing once its fields have their room.
  if (rc == 0) {
    codec::decode(std::string_view(buf.data(), buf.size()), rec);
  } else {
    static const T blank{};
    rec = blank;
  }
  return rc;
}
template <class T>
bool readAt(int slot, std::int64_t recNo, T& rec) {
  RetryRule rule;
  return readAt(slot, recNo, rec, rule) == 0;
}

// Writes the record's kSize bytes as record recNo through `slot`, without taking a lock (for
// callers that hold their data set's lock). Returns the error code.
template <class T>
int writeAt(int slot, std::int64_t recNo, const T& rec, RetryRule& rule) {
  std::string bytes = codec::encode(rec);
  return rule.put(fileNoOf(slot), recNo, bytes.data(), bytes.size());
}
template <class T>
bool writeAt(int slot, std::int64_t recNo, const T& rec) {
  RetryRule rule;
  return writeAt(slot, recNo, rec, rule) == 0;
}

// The locked writer of every settings type: takes the record lock on recNo (7 immediate tries),
// writes, releases. When the lock cannot be taken nothing is written and the result is false; a
// failed write releases the lock and gives false.
bool writeLockedBytes(int slot, std::int64_t recNo, const std::string& bytes);
template <class T>
bool writeLockedAt(int slot, std::int64_t recNo, const T& rec) {
  return writeLockedBytes(slot, recNo, codec::encode(rec));
}

}  // namespace records

// The management record, 240 bytes: three 20-byte names, Value1(0..9), Value2(0..9), Item(0..99).
// What each field means depends on the record number (KanriRec_* / Kanri2Rec_* below).
struct Typ_Kanri {
  std::array<codec::Text, 3> Name = records::nuls<3>(20);
  std::array<std::int32_t, 10> Value1{};
  std::array<std::int32_t, 10> Value2{};
  std::array<std::uint8_t, 100> Item{};

  static constexpr std::size_t kSize = 240;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.text(r.Name, 20);
    v.i32(r.Value1);
    v.i32(r.Value2);
    v.u8(r.Item);
  }
  friend bool operator==(const Typ_Kanri&, const Typ_Kanri&) = default;
};

namespace records {

// Value1(0..9) of a management record in its bytes (behind the three names): a writer that keeps
// counters there under its data set's lock reads and sets them in the record's bytes, so that the
// names go back as they were read without being decoded and encoded again.
inline constexpr std::size_t kKanriValue1At = 60;
using KanriValues = std::array<std::int32_t, 10>;
inline KanriValues kanriValue1(const void* recordBytes) {
  KanriValues v;
  std::memcpy(v.data(), static_cast<const unsigned char*>(recordBytes) + kKanriValue1At, sizeof v);
  return v;
}
inline void setKanriValue1(void* recordBytes, const KanriValues& v) {
  std::memcpy(static_cast<unsigned char*>(recordBytes) + kKanriValue1At, v.data(), sizeof v);
}

}  // namespace records

// The function-key block of KANRI record 23, 80 bytes: for action i, KeyNo(i) is the index of its key
// in the key list (0-15 = F1-F16, 16 = Esc) and KeyCode(i) the virtual-key code (112-127, 27).
struct Typ_FKey {
  std::array<std::int16_t, 20> KeyNo{};
  std::array<std::int16_t, 20> KeyCode{};

  static constexpr std::size_t kSize = 80;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.i16(r.KeyNo);
    v.i16(r.KeyCode);
  }
  friend bool operator==(const Typ_FKey&, const Typ_FKey&) = default;
};

// One 256-byte text: a printer's device name, an invoice text, KANRI record 12.
struct Typ_PrintText {
  codec::Text Text = records::nul(256);

  static constexpr std::size_t kSize = 256;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.text(r.Text, 256);
  }
  friend bool operator==(const Typ_PrintText&, const Typ_PrintText&) = default;
};

// Font and paper of one slip type, 100 bytes.
struct Typ_PrintFont {
  codec::Text FontName = records::nul(64);
  float FontSize = 0;                 // points
  std::int32_t PaperWidth = 0;        // whole inches
  std::int32_t PaperHeight = 0;
  std::uint8_t PaperSizeAssign = 0;   // 1 = the paper size is applied to the printer
  std::array<std::uint8_t, 21> Align{};  // 0 left, 1 right; elements 0-4 used
  std::uint8_t DenpyoNoPos = 0;       // own number: 0 not printed, 1 left of column A, 2 left of column G
  std::uint8_t InitPerSlip = 0;       // 1 = reset the printer for every slip

  static constexpr std::size_t kSize = 100;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.text(r.FontName, 64);
    v.f32(r.FontSize);
    v.i32(r.PaperWidth);
    v.i32(r.PaperHeight);
    v.u8(r.PaperSizeAssign);
    v.u8(r.Align);
    v.u8(r.DenpyoNoPos);
    v.u8(r.InitPerSlip);
  }
  friend bool operator==(const Typ_PrintFont&, const Typ_PrintFont&) = default;
};

// Print positions of one slip type, 240 bytes. Offset(i) is a shift in whole millimetres stored as
// shift + 127: elements 0-50 the left shifts of the 51 printed items, 51-101 their top shifts.
struct Typ_PrintCoord {
  std::int32_t LeftMargin = 0;  // 1/100 mm
  std::int32_t TopMargin = 0;
  codec::Text Reserved = records::nul(72);  // carried unchanged by every rewrite
  std::array<std::uint8_t, 160> Offset{};

  static constexpr std::uint8_t kNoShift = 127;
  static constexpr std::size_t kSize = 240;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.i32(r.LeftMargin);
    v.i32(r.TopMargin);
    v.raw(r.Reserved, 72);
    v.u8(r.Offset);
  }
  friend bool operator==(const Typ_PrintCoord&, const Typ_PrintCoord&) = default;
};

// Record numbers of KANRI.QVX (256-byte records 1 to 37).
enum : std::int32_t {
  KanriRec_Jisya = 1,                 // own company names; Item(k) slip input item settings
  KanriRec_Tokuisaki = 2,             // customers: Value1(0) records, Value2(4) registered; write lock
  KanriRec_Syouhin = 3,               // products: the same; write lock of the product ledger
  KanriRec_Denpyo = 4,                // slips: Value1(0) headers, (1) own number counter, (2) live slips,
                                      // (3) allocation kind, (5) line records; write lock of the slip data
  KanriRec_MoveTarget = 5,
  KanriRec_MoveOrder = 6,
  KanriRec_StringKindDenpyo = 7,
  KanriRec_IMESyouhin = 8,
  KanriRec_StringKindSyouhin = 9,
  KanriRec_IMETokuisaki = 10,
  KanriRec_StringKindTokuisaki = 11,
  KanriRec_Text = 12,                 // Typ_PrintText
  KanriRec_Font = 13,                 // Typ_PrintFont
  KanriRec_Spare = 14,                // also 15, 16, 18, 20, 21 (kKanriSpareRecs)
  KanriRec_ExcelItem1 = 17,
  KanriRec_ExcelItem2 = 19,
  KanriRec_IMEDenpyo = 22,
  KanriRec_FKey = 23,                 // Typ_FKey
  KanriRec_Winfo = 24,                // input and registration settings; Item(97..99) data version
  KanriRec_SyouhinTable = 25,         // + t (0-3): product search table t, Value1(0) blocks, (1) regions
  KanriRec_TokuisakiTable = 29,       // + t (0-2)
  KanriRec_DenpyoTable = 32,          // + t (0-4)
  KanriRec_SeikyuCalc = 37,           // Value1(0) tax rate, (1) tax rounding, (2) invoice line date
  KanriRec_Last = 37,
};
inline constexpr std::array<std::int32_t, 6> kKanriSpareRecs{14, 15, 16, 18, 20, 21};

// Value1 elements of KANRI record 4.
enum : int {
  kDenpyoHeadCount = 0,
  kDenpyoNoCounter = 1,
  kDenpyoLiveCount = 2,
  kDenpyoNoKindValue = 3,
  kDenpyoLineCount = 5,
};

// The ledger master files whose records the management file counts: the slot, the file's name in
// the data folder, the KANRI record and Value1 element that count its records, and how many records
// a write puts beyond the count before it counts them (a slip's nine lines).
struct CountedMasterFile {
  int slot;
  const char* name;
  std::int32_t kanriRec;
  int value;
  int ahead;
};
inline constexpr CountedMasterFile kCountedMasterFiles[] = {
    {SLOT_GOODS, "GOODS.QVX", KanriRec_Syouhin, 0, 1},
    {SLOT_TOKUI, "TOKUI.QVX", KanriRec_Tokuisaki, 0, 1},
    {SLOT_TOKUI2, "TOKUI2.QVX", KanriRec_Tokuisaki, 0, 1},
    {SLOT_DHEAD, "DHEAD.QVX", KanriRec_Denpyo, kDenpyoHeadCount, 1},
    {SLOT_DMEISAI, "DMEISAI.QVX", KanriRec_Denpyo, kDenpyoLineCount, 9},
};
// Item elements of KANRI record 24: the input and registration behaviour that the management
// program sets and the slip entry program follows (flags are 1 for on), and the data version.
enum : int {
  kWinfoClearAfterSave = 0,     // blank the screen after a save
  kWinfoSaveAfterLast = 1,      // Enter after the last box saves
  kWinfoAutoAiteDenpyoNo = 50,  // an empty 伝票番号 is numbered when the slip is saved
  kWinfoAiteDigits = 51,        // digits (1-11) of the own number that go into the 伝票番号
  kWinfoAiteZeroFill = 52,      // fill the 伝票番号 with leading zeros to those digits
  kWinfoPrintAfterSave = 55,    // print a slip as soon as it is saved
  kWinfoOrderDateToday = 56,    // a new slip gets today's date as order date
  kWinfoPresetDelivery = 57,    // preset the delivery date from the order date
  kWinfoDeliveryDays = 58,      // by so many days
  kWinfoResetPrinted = 59,      // a changed slip counts as not yet printed
  kWinfoTokuisakiFill = 60,     // customer numbers have a fixed digit count
  kWinfoTokuisakiDigits = 61,
  kWinfoSyouhinFill = 62,       // product numbers have a fixed digit count
  kWinfoSyouhinDigits = 63,
  kWinfoCostRounding = 64,      // 0 truncate, 1 half up, 2 up
  kWinfoVersionItem = 97,       // the data version; the suite's layout is version 2
  kWinfoVersion2Item = 98,
  kWinfoVersion3Item = 99,
};
inline constexpr std::int32_t kDataVersion = 2;

// Record numbers of KANRI2.QVX (256-byte records 1 to 16).
enum : std::int32_t {
  Kanri2Rec_PrintAll = 1,         // Typ_Kanri, batch printing program
  Kanri2Rec_Printer1 = 2,         // Typ_PrintText, printer of type 1 slips
  Kanri2Rec_Font1 = 3,            // Typ_PrintFont
  Kanri2Rec_Coord1 = 4,           // Typ_PrintCoord
  Kanri2Rec_Printer2 = 5,
  Kanri2Rec_Font2 = 6,
  Kanri2Rec_Coord2 = 7,
  Kanri2Rec_XlsOut = 8,           // Typ_Kanri, Item(0) corrected values in one (0) or two (1) columns
  Kanri2Rec_XlsTokuisaki1 = 9,    // Typ_Kanri column lists, ended by the first 0
  Kanri2Rec_XlsSyouhin1 = 10,
  Kanri2Rec_XlsTokuisaki2 = 11,
  Kanri2Rec_XlsMeisai1 = 12,
  Kanri2Rec_XlsMeisai2 = 13,
  Kanri2Rec_XlsSyouhin2 = 14,
  Kanri2Rec_XlsDenpyo1 = 15,
  Kanri2Rec_XlsDenpyo2 = 16,
  Kanri2Rec_Last = 16,
};

// File flag of the readers and writers: 0 = KANRI (SLOT_KANRI), any other value = KANRI2.
inline constexpr std::int16_t kFileKanri = 0;
inline constexpr std::int16_t kFileKanri2 = 1;

// Readers: the blank record first, then record recNo of the file the flag names, under the
// lock-and-retry rule. False when the rule gives up or on any other error (rec stays blank).
bool Fnc_ReadKanri(std::int32_t recNo, Typ_Kanri& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_ReadPrintText(std::int32_t recNo, Typ_PrintText& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_ReadPrintFont(std::int32_t recNo, Typ_PrintFont& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_ReadPrintCoord(std::int32_t recNo, Typ_PrintCoord& rec, std::int16_t fileFlag = kFileKanri);
// Typ_FKey has no typed reader or writer: its loader and the key settings window use
// records::readAt / records::writeLockedAt on SLOT_KANRI, record KanriRec_FKey.

// Locked writers: lock record recNo, write, unlock. False when the lock cannot be taken (nothing
// written) or the write fails.
bool Fnc_WriteKanri(std::int32_t recNo, const Typ_Kanri& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_WritePrintText(std::int32_t recNo, const Typ_PrintText& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_WritePrintFont(std::int32_t recNo, const Typ_PrintFont& rec, std::int16_t fileFlag = kFileKanri);
bool Fnc_WritePrintCoord(std::int32_t recNo, const Typ_PrintCoord& rec, std::int16_t fileFlag = kFileKanri);

// Blank records (all zero bytes on disk).
Typ_Kanri Fnc_ClearKanri();
Typ_FKey Fnc_ClearFKey();
Typ_PrintText Fnc_ClearPrintText();
Typ_PrintFont Fnc_ClearPrintFont();
Typ_PrintCoord Fnc_ClearPrintCoord();

// Gives an empty KANRI2 (length 0) its default records 2-7 and 9-16; a KANRI2 with any content is
// left alone (true). False when the file cannot be examined or a default could not be written.
// KANRI2 must be open in SLOT_KANRI2.
bool Fnc_WriteKanri2Default();
