#pragma once
// The slip the save benchmarks type: one customer's slip of 9 lines in the working set, as a clerk
// fills the slip window before 登録; its customer and product names of the run's kind
// (BENCH_NAMES) from the benchmarks' shared generator.
#include <cstdint>
#include <string>

#include "bench/clerk_names.h"
#include "slip_entry/core/slip_buffers.h"

namespace bench {

struct SlipDates {
  std::string ordered, delivered, billed;  // yyyymmdd
};

inline void fillNineLineSlip(std::int32_t customer, const SlipDates& dates, const std::string& aite = "") {
  static const std::vector<std::string> company =
      namePool(1, 7, nameKindFromEnv(), [](ClerkNames& c) { return c.company(); });
  static const std::vector<std::string> shop = namePool(1, 8, nameKindFromEnv(), [](ClerkNames& c) { return c.shop(); });
  static const std::vector<std::string> items =
      namePool(9, 9, nameKindFromEnv(), [](ClerkNames& c) { return c.product(); });
  Fnc_ClearDenpyoBuffer("20000101");
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  h.TokuisakiRecNo = customer;
  h.CompanyName = company.front();
  h.ShopName = shop.front();
  h.AiteDenpyoNo = aite;
  h.HacchuDate = dates.ordered;
  h.NouhinDate = dates.delivered;
  h.SeikyuDate = dates.billed;
  h.Flag[2] = 1;
  for (int k = 0; k < 9; ++k) {
    Typ_DenpyoMeisai& m = Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)];
    m.Hinmei = items[static_cast<std::size_t>(k)];
    m.Irisu = 120;
    m.CaseSu = 20;
    m.Suryo = 240;
    m.BaiTanka = Currency::fromUnits(200);
    m.BaikaKingaku = Currency::fromUnits(4800);
  }
}

}  // namespace bench
