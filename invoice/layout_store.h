#pragma once
// The invoice layout files of this PC: SPRINT (numeric layout: base row and column, ruled lines,
// one record per printed item, the invoice printer's paper) and SPRINT2 (the texts at the same
// record numbers, and the invoice printer's name), both of 256-byte records in Data2. The record
// types, their record numbers, and the readers and locked writers every window and the invoice
// run go through.
//
// Readers start from the blank record and follow the lock-and-retry rule (12 attempts 10 ms apart);
// a record past the end of the file reads blank. Writers lock the record, write it and unlock it;
// a lock that another program holds means nothing is written and the writer returns false, so a
// window never reports "登録しました。" for a record it did not store.
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/records_kanri.h"

// One layout record: the base row (1), the base column (2), a layout item (item + 50) or the
// invoice printer's paper (300). 132 bytes used of the 256-byte record.
struct Typ_SeikyuLayout {
  std::string FontName = records::nul(64);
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

Typ_SeikyuLayout Fnc_ClearSeikyuLayout();
Typ_SeikyuKeisen Fnc_ClearSeikyuKeisen();

bool Fnc_ReadSeikyuLayout(std::int32_t recNo, Typ_SeikyuLayout& rec);
bool Fnc_ReadSeikyuKeisen(std::int32_t recNo, Typ_SeikyuKeisen& rec);
bool Fnc_ReadSeikyuText(std::int32_t recNo, Typ_PrintText& rec);
bool Fnc_WriteSeikyuLayout(std::int32_t recNo, const Typ_SeikyuLayout& rec);
bool Fnc_WriteSeikyuKeisen(std::int32_t recNo, const Typ_SeikyuKeisen& rec);
bool Fnc_WriteSeikyuText(std::int32_t recNo, const Typ_PrintText& rec);

namespace invoice {
// The whole 256-byte record as written: the used bytes, then zero bytes.
std::string layoutRecordBytes(const Typ_SeikyuLayout& rec);
std::string keisenRecordBytes(const Typ_SeikyuKeisen& rec);
// Ruled line n (0..159) of a set of twenty records.
struct KeisenLine {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  std::int16_t width = 0, lineKind = 0, boxOrLine = 0;
  std::int32_t color = 0;
  friend bool operator==(const KeisenLine&, const KeisenLine&) = default;
};
using KeisenRecords = std::array<Typ_SeikyuKeisen, kKeisenRecords>;
KeisenLine keisenLine(const KeisenRecords& recs, int n);
void setKeisenLine(KeisenRecords& recs, int n, const KeisenLine& line);
}  // namespace invoice
