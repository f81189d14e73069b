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
#include "common/foundation/layout_records.h"
#include "common/foundation/records_kanri.h"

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
