#pragma once
// A slip's entries in the five slip search tables, built from its header: the key texts, the key
// parts of table 4 and the 256-byte entry, as the slip save and the rebuild of the slip keys both
// write them. Where an entry goes (blocks, directory, mirror, counters) is the engine's.
//
//   t  table      key text of the entry
//   0  DHEADS1    own number: kind 0 the digits of DenpyoNo, kinds 1-3 DenpyoNoText
//   1  DHEADS2    AiteDenpyoNo (伝票番号)
//   2  DHEADS3    HacchuDate (発注日)
//   3  DHEADS4    NouhinDate (納品日)
//   4  DHEADS5    TokuisakiRecNo as 10 digits; key part 2 the billing date, key part 3 the invoice
//                 line date chosen by KANRI record 37 Value1(2) (1 納品日, 2 実納品日, else 発注日),
//                 each as the last 10 characters of "0000000000" + the date
#include <cstdint>
#include <string>

#include "common/foundation/records_slip.h"
#include "common/index/index_records.h"

inline constexpr int kDenpyoTables = 5;

// The key text of table t (cut at NUL and trimmed); kind is the own-number allocation kind.
std::string denpyoKeyText(int t, const Typ_DenpyoHead& head, int kind);
// Table 4's key parts: the billing date, and the invoice line date chosen by lineDate (KANRI record
// 37 Value1(2)); ten zeros for an empty date.
std::string denpyoKeyPart2(const Typ_DenpyoHead& head);
std::string denpyoKeyPart3(const Typ_DenpyoHead& head, std::int32_t lineDate);
// The search key compared to decide whether an entry stays where it is: the key text, and for
// table 4 the key text, a blank, part 2, a blank, part 3.
std::string denpyoSearchKey(int t, const Typ_DenpyoHead& head, int kind, std::int32_t lineDate);
// The search key a stored version had, built as the save compares it: table 0 takes DenpyoNoText
// as stored (all 8 characters) for kinds 1-3.
std::string denpyoOldSearchKey(int t, const Typ_DenpyoHead& stored, int kind, std::int32_t lineDate);

// The entry of slip recNo with `lines` lines in table t: key text (and parts for table 4), RecNo,
// the own number, company and shop name, 伝票番号, the three dates, DelFlag 0, Flag(0) the printed
// mark, Flag(1) the line count; every other byte as in the blank entry.
Typ_DenpyoSearch denpyoSearchEntry(int t, const Typ_DenpyoHead& head, std::int32_t recNo, int lines, int kind,
                                   std::int32_t lineDate);

