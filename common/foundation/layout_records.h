#pragma once
// The invoice layout files of this PC, as every program that reads or replaces them sees them:
// SPRINT (numeric layout: base row and column, ruled lines, one record per printed item, the
// invoice printer's paper) and SPRINT2 (the texts at the same record numbers, and the invoice
// printer's name), both of 256-byte records in Data2, and the log that covers them.
//
// Vellisca reads and writes them; the management program backs them up and restores them, and must
// not put into place what Vellisca's loader could not read, nor leave a log that Vellisca's next
// start would redo over the restored files.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/codec.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/write_ahead_log.h"

// One layout record: the base row (1), the base column (2), a layout item (item + 50) or the
// invoice printer's paper (300). 132 bytes used of the 256-byte record.
struct Typ_SeikyuLayout {
  codec::Text FontName = records::nul(64);
  float FontSize = 0;      // points; 0 or less keeps the printer's size
  std::int16_t Bold = 0;   // -1 written for on
  float PosX = 0;          // grid column, 1 = first
  float PosY = 0;          // grid row
  std::array<float, 10> Value{};
  std::array<std::uint8_t, 10> Flag{};
  std::int16_t Underline = 0;
  std::int16_t PrintOn = 0;

  static constexpr std::size_t kSize = 132;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.text(r.FontName, 64);
    v.f32(r.FontSize);
    v.i16(r.Bold);
    v.f32(r.PosX);
    v.f32(r.PosY);
    for (auto& x : r.Value) v.f32(x);
    v.u8(r.Flag);
    v.i16(r.Underline);
    v.i16(r.PrintOn);
  }
  friend bool operator==(const Typ_SeikyuLayout&, const Typ_SeikyuLayout&) = default;
};

// Eight ruled lines (SPRINT records 3 to 22). Line n of the layout is slot n % 8 of record
// 3 + n / 8; Count of record 3 is the number of lines of the whole layout. 210 bytes used.
struct Typ_SeikyuKeisen {
  std::int16_t Count = 0;
  std::array<float, 8> X1{}, X2{}, Y1{}, Y2{};
  std::array<std::int16_t, 8> Width{};      // printer pen width in device pixels
  std::array<std::int16_t, 8> LineKind{};   // pen style 0 solid .. 6 inside solid
  std::array<std::int16_t, 8> BoxOrLine{};  // 0 outline, 1 line, 2 filled box
  std::array<std::int32_t, 8> Color{};      // 0x00BBGGRR

  static constexpr std::size_t kSize = 210;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.i16(r.Count);
    for (auto* a : {&r.X1, &r.X2, &r.Y1, &r.Y2})
      for (auto& x : *a) v.f32(x);
    v.i16(r.Width);
    v.i16(r.LineKind);
    v.i16(r.BoxOrLine);
    v.i32(r.Color);
  }
  friend bool operator==(const Typ_SeikyuKeisen&, const Typ_SeikyuKeisen&) = default;
};

enum : std::int32_t {
  SprintRec_BaseRow = 1,
  SprintRec_BaseColumn = 2,
  SprintRec_Keisen = 3,  // + k, k = 0..19
  SprintRec_Item = 50,   // + item code
  SprintRec_Printer = 300,
  Sprint2Rec_Text = 50,  // + item code
  Sprint2Rec_PrinterName = 300,
};
inline constexpr int kKeisenRecords = 20;
inline constexpr int kKeisenSlots = 8;
inline constexpr int kKeisenCapacity = kKeisenRecords * kKeisenSlots;  // 160 places
inline constexpr int kKeisenEditorMax = 150;                          // lines the editor allows
inline constexpr int kSeikyuItemSlots = 61;

namespace layout {

// The SPRINT record of item slot i (0..60), and the slot of a layout item code (-1 for none).
std::int32_t itemSlotRecord(int slot);
int itemSlotOf(int itemCode);

// Between the ruled lines (records 3 to 22) and the items (50 on): never read or written; the
// layout's writers lock it.
inline constexpr std::int32_t kLockRecord = 49;

// What the clerk is told of a layout log found damaged: the registering it covered may be half in
// the files, and no key rebuild mends a layout, so the clerk is sent to look at it.
inline constexpr const char* kMsgJournalDamaged = "復旧用ファイルが壊れています。\r\nレイアウト設定を確認して下さい。";

// The largest size or position (points, grid cells, twips) a sound layout holds: far beyond any
// page, far below what garbage read as numbers mostly gives. The editors refuse a number past it.
inline constexpr float kNumberLimit = 1.0e6f;

// The log of the layout files whose SPRINT lies at the path: <its folder>/SPRINT.JNL, written under
// the lock on record kLockRecord of that SPRINT.
journal::DataSet journalSet(const std::string& sprintPath);

// The longest SPRINT or SPRINT2 a layout writer leaves (up to the printer's record, 300): a longer
// one is no layout, and is told so without being read.
inline constexpr std::int64_t kLongestFile = std::int64_t{SprintRec_Printer} * 256;

// The record of the last layout item (201, the page total's amount) and that of the last item with
// a print text (200, the page total's heading). The standard layout writes them, and every
// registering of the item editor writes them again: a layout reaches them in SPRINT and in SPRINT2.
// (The standard layout's items are checked against them where they are given.)
inline constexpr std::int32_t kLastItemRecord = SprintRec_Item + 201;
inline constexpr std::int32_t kLastTextRecord = Sprint2Rec_Text + 200;

// An empty SPRINT is no layout at all, as a PC has none before Vellisca's first start writes the
// standard one: the start writes it then, and nothing else takes an empty SPRINT for a layout.
inline constexpr bool noLayoutYet(std::int64_t sprintBytes) { return sprintBytes == 0; }

// True when the bytes of a SPRINT and a SPRINT2 are a layout that the loader reads as it was
// written: whole records, SPRINT up to at least kLastItemRecord and SPRINT2 up to kLastTextRecord,
// and in every record it reads (the base row and column, the ruled lines, the items, the printer)
// numbers that are numbers within what a layout holds, switches that are switches and texts that
// are Shift-JIS text. Shorter, the files were cut at a record's end (a copy or a disk stopped at a
// block): what is gone would read blank and the invoices come out without their items, nothing
// saying why. An empty SPRINT (noLayoutYet) fails as well. Bytes of another kind (another file, a
// disk's garbage) fail.
bool filesSound(std::string_view sprint, std::string_view sprint2);

// The one look at the layout files that Vellisca takes at its start and before every invoice run
// (on this PC's files) and that the layout restore takes (on a backup's, before anything is
// replaced): whatever the one refuses, the other does. Both must be plain files (no link, folder or
// pipe is opened) no longer than kLongestFile (a file grown to a disk's worth is damage, unread),
// holding what filesSound takes. On false, concerned (when given) receives the file that could not
// be read, or SPRINT's path when the bytes fail: SPRINT and SPRINT2 are one layout, and which of the
// two is wrong cannot be told.
bool filesSoundAt(const std::string& sprintPath, const std::string& sprint2Path, std::string* concerned = nullptr);

}  // namespace layout
