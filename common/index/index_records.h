#pragma once
// The records of the index files: the entries of the slip, customer and product search tables
// (256 bytes each) and the block-directory records of their record-management files (128 bytes).
// Texts as in records_kanri.h: a field holds its whole width as decoded from disk, and a
// default-constructed record is the blank record (all zero bytes on disk).
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/records_kanri.h"

// The entry of a slip search table, the same layout in all five tables.
struct Typ_DenpyoSearch {
  codec::Text Reserved = records::nul(50);  // never assigned
  codec::Text KeyText = records::nul(25);   // the table's sort key
  std::int32_t RecNo = 0;                   // DHEAD record of the slip
  Currency DenpyoNo;                        // copies of header fields, for the lists
  codec::Text CompanyName = records::nul(20);
  codec::Text ShopName = records::nul(20);
  codec::Text AiteDenpyoNo = records::nul(11);
  codec::Text HacchuDate = records::nul(8);  // order date before delivery date, unlike the header
  codec::Text NouhinDate = records::nul(8);
  codec::Text JitsuNouhinDate = records::nul(8);
  std::uint8_t DelFlag = 0;                  // 1 = the slip is deleted
  std::array<std::uint8_t, 10> Flag{};       // 0 printed mark, 1 number of lines
  codec::Text KeyPart2 = records::nul(10);   // table 4: billing date as 10 digits; else blanks
  codec::Text KeyPart3 = records::nul(10);   // table 4: invoice line date as 10 digits; else blanks
  codec::Text Reserved2 = records::nul(63);  // never assigned

  static constexpr std::size_t kSize = 256;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 50);
    v.text(r.KeyText, 25);
    v.i32(r.RecNo);
    v.cur(r.DenpyoNo);
    v.text(r.CompanyName, 20);
    v.text(r.ShopName, 20);
    v.text(r.AiteDenpyoNo, 11);
    v.text(r.HacchuDate, 8);
    v.text(r.NouhinDate, 8);
    v.text(r.JitsuNouhinDate, 8);
    v.u8(r.DelFlag);
    v.u8(r.Flag);
    v.text(r.KeyPart2, 10);
    v.text(r.KeyPart3, 10);
    v.raw(r.Reserved2, 63);
  }
  friend bool operator==(const Typ_DenpyoSearch&, const Typ_DenpyoSearch&) = default;
};

// A block-directory record of a slip search table.
struct Typ_DenpyoSearchInfo {
  std::int32_t Reserved1 = 0;
  std::int32_t Reserved2 = 0;
  std::int32_t StartPos = 0;                   // first position of the block in the search table
  std::int32_t EndPos = 0;                     // last position
  codec::Text LowKey = records::nul(25);       // KeyText of the entry at StartPos
  codec::Text HighKey = records::nul(25);      // KeyText of the entry at EndPos
  codec::Text LowKeyPart2 = records::nul(10);  // table 4 only: the parts of those two entries
  codec::Text HighKeyPart2 = records::nul(10);
  codec::Text LowKeyPart3 = records::nul(10);
  codec::Text HighKeyPart3 = records::nul(10);
  codec::Text Reserved3 = records::nul(22);

  static constexpr std::size_t kSize = 128;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.i32(r.Reserved1);
    v.i32(r.Reserved2);
    v.i32(r.StartPos);
    v.i32(r.EndPos);
    v.text(r.LowKey, 25);
    v.text(r.HighKey, 25);
    v.text(r.LowKeyPart2, 10);
    v.text(r.HighKeyPart2, 10);
    v.text(r.LowKeyPart3, 10);
    v.text(r.HighKeyPart3, 10);
    v.raw(r.Reserved3, 22);
  }
  friend bool operator==(const Typ_DenpyoSearchInfo&, const Typ_DenpyoSearchInfo&) = default;
};

// The entry of a customer search table. Its record number lies at byte 70, not 75 as in the
// product and slip entries: the key is 20 bytes wide here.
struct Typ_TokuisakiSearch {
  codec::Text Reserved = records::nul(50);
  codec::Text KeyText = records::nul(20);  // customer number, company name or shop name
  std::int32_t RecNo = 0;                  // TOKUI / TOKUI2 record
  codec::Text CompanyName = records::nul(20);
  codec::Text ShopName = records::nul(20);
  codec::Text Reserved2 = records::nul(142);

  static constexpr std::size_t kSize = 256;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 50);
    v.text(r.KeyText, 20);
    v.i32(r.RecNo);
    v.text(r.CompanyName, 20);
    v.text(r.ShopName, 20);
    v.raw(r.Reserved2, 142);
  }
  friend bool operator==(const Typ_TokuisakiSearch&, const Typ_TokuisakiSearch&) = default;
};

// The entry of a product search table.
struct Typ_SyouhinSearch {
  codec::Text Reserved = records::nul(50);
  codec::Text KeyText = records::nul(25);  // product number, code 1, code 2 or name
  std::int32_t RecNo = 0;                  // GOODS record
  codec::Text Hinmei = records::nul(25);
  codec::Text Reserved2 = records::nul(152);

  static constexpr std::size_t kSize = 256;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 50);
    v.text(r.KeyText, 25);
    v.i32(r.RecNo);
    v.text(r.Hinmei, 25);
    v.raw(r.Reserved2, 152);
  }
  friend bool operator==(const Typ_SyouhinSearch&, const Typ_SyouhinSearch&) = default;
};

// A block-directory record of a customer or product search table.
struct Typ_SearchInfo {
  std::int32_t Reserved1 = 0;
  std::int32_t Reserved2 = 0;
  std::int32_t StartPos = 0;
  std::int32_t EndPos = 0;
  codec::Text LowKey = records::nul(25);
  codec::Text HighKey = records::nul(25);
  codec::Text Reserved3 = records::nul(62);

  static constexpr std::size_t kSize = 128;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.i32(r.Reserved1);
    v.i32(r.Reserved2);
    v.i32(r.StartPos);
    v.i32(r.EndPos);
    v.text(r.LowKey, 25);
    v.text(r.HighKey, 25);
    v.raw(r.Reserved3, 62);
  }
  friend bool operator==(const Typ_SearchInfo&, const Typ_SearchInfo&) = default;
};

// Blank records. All are zero bytes, except the product entry once the product read bank has been
// opened: from then on it carries blanks in KeyText and Hinmei (filesets.h).
Typ_DenpyoSearch Fnc_ClearDenpyoSearch();
Typ_DenpyoSearchInfo Fnc_ClearDenpyoSearchInfo();
Typ_TokuisakiSearch Fnc_ClearTokuisakiSearch();
Typ_SearchInfo Fnc_ClearTokuisakiSearchInfo();
Typ_SyouhinSearch Fnc_ClearSyouhinSearch();
Typ_SearchInfo Fnc_ClearSyouhinSearchInfo();

// A copy of an entry, independent of the one it was made from (used where entries are exchanged
// while they are sorted in memory).
Typ_DenpyoSearch Fnc_CopyDenpyoSearch(const Typ_DenpyoSearch& entry);
Typ_SyouhinSearch Fnc_CopySyouhinSearch(const Typ_SyouhinSearch& entry);
Typ_TokuisakiSearch Fnc_CopyTokuisakiSearch(const Typ_TokuisakiSearch& entry);
