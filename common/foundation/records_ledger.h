#pragma once
// Customer and product records: a customer is record n of TOKUI.QVX (256-byte records) and record n
// of TOKUI2.QVX (512-byte records), a product record n of GOODS.QVX (256-byte records). Their
// search-table entry types live with the index engine. Texts as in records_kanri.h.
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/records_kanri.h"

// First part of a customer, 86 bytes. The shop name lies before the company name on disk.
struct Typ_Tokuisaki {
  codec::Text Reserved = records::nul(8);
  codec::Text ShopCode = records::nul(12);
  codec::Text TokuisakiNo = records::nul(8);
  codec::Text ShopName = records::nul(20);
  codec::Text CompanyName = records::nul(20);
  codec::Text BunruiCode = records::nul(4);
  codec::Text DenpyoKubun = records::nul(2);
  codec::Text TorihikisakiCode = records::nul(6);
  std::int32_t Reserved2 = 0;
  std::int16_t Reserved3 = 0;

  static constexpr std::size_t kSize = 86;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 8);
    v.text(r.ShopCode, 12);
    v.text(r.TokuisakiNo, 8);
    v.text(r.ShopName, 20);
    v.text(r.CompanyName, 20);
    v.text(r.BunruiCode, 4);
    v.text(r.DenpyoKubun, 2);
    v.text(r.TorihikisakiCode, 6);
    v.i32(r.Reserved2);
    v.i16(r.Reserved3);
  }
  friend bool operator==(const Typ_Tokuisaki&, const Typ_Tokuisaki&) = default;
};

// Second part of a customer, 342 bytes.
struct Typ_Tokuisaki2 {
  codec::Text PostCode = records::nul(8);
  std::array<codec::Text, 2> Address = records::nuls<2>(50);
  std::array<codec::Text, 2> Tel = records::nuls<2>(20);
  codec::Text Fax = records::nul(20);
  codec::Text SeikyuName = records::nul(50);
  std::array<codec::Text, 2> Bikou = records::nuls<2>(50);
  std::int16_t SimeDay = 0;       // closing day; 31 = end of month
  std::int16_t SeikyuMonth = 0;   // 0 same month, 1 next, 2 the month after next
  std::int16_t SeikyuDay = 0;     // billing day; 31 = end of month
  Currency TaxRate;               // percent; 0 = the base rate of KANRI record 37
  std::array<std::uint8_t, 10> Flag{};  // 0 slip type, 1 tax on invoices, 2 amounts (0 cost, 1 sales), 3 copy

  static constexpr std::size_t kSize = 342;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.text(r.PostCode, 8);
    v.text(r.Address, 50);
    v.text(r.Tel, 20);
    v.text(r.Fax, 20);
    v.text(r.SeikyuName, 50);
    v.text(r.Bikou, 50);
    v.i16(r.SimeDay);
    v.i16(r.SeikyuMonth);
    v.i16(r.SeikyuDay);
    v.cur(r.TaxRate);
    v.u8(r.Flag);
  }
  friend bool operator==(const Typ_Tokuisaki2&, const Typ_Tokuisaki2&) = default;
};

// A product, 152 bytes. Product code 2 lies at the start of the record, code 1 at its end.
struct Typ_Syouhin {
  codec::Text Reserved = records::nul(8);
  codec::Text SyouhinCode2 = records::nul(13);
  codec::Text SyouhinNo = records::nul(8);
  codec::Text Hinmei = records::nul(25);
  codec::Text Kikaku = records::nul(25);
  codec::Text Reserved2 = records::nul(25);
  codec::Text Iro = records::nul(7);
  std::int32_t Irisu = 0;         // tenths
  codec::Text Size = records::nul(5);
  codec::Text Tani = records::nul(3);
  Currency GenTanka;              // cost unit price x 100
  Currency BaiTanka;
  codec::Text SyouhinCode1 = records::nul(13);

  static constexpr std::size_t kSize = 152;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 8);
    v.text(r.SyouhinCode2, 13);
    v.text(r.SyouhinNo, 8);
    v.text(r.Hinmei, 25);
    v.text(r.Kikaku, 25);
    v.raw(r.Reserved2, 25);
    v.text(r.Iro, 7);
    v.i32(r.Irisu);
    v.text(r.Size, 5);
    v.text(r.Tani, 3);
    v.cur(r.GenTanka);
    v.cur(r.BaiTanka);
    v.text(r.SyouhinCode1, 13);
  }
  friend bool operator==(const Typ_Syouhin&, const Typ_Syouhin&) = default;
};

// Customer recNo: record n of TOKUI (SLOT_TOKUI) and of TOKUI2 (SLOT_TOKUI2), both blank first, one
// retry budget for the call. A record past the end of either file reads blank (true).
bool Fnc_ReadTokuisaki(std::int32_t recNo, Typ_Tokuisaki& tokui, Typ_Tokuisaki2& tokui2);
// Product recNo of GOODS (SLOT_GOODS), blank first.
bool Fnc_ReadSyouhin(std::int32_t recNo, Typ_Syouhin& syouhin);

Typ_Tokuisaki Fnc_ClearTokuisaki();
Typ_Tokuisaki2 Fnc_ClearTokuisaki2();
Typ_Syouhin Fnc_ClearSyouhin();
