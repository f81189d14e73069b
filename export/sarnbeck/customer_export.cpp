#include "export/sarnbeck/customer_export.h"

#include "common/foundation/filesets.h"
#include "common/index/search.h"
#include "export/ledger_writers.h"
#include "common/index/billing_slip_finder.h"

namespace sarnbeck {

namespace {

// Items 0 and 1 walk the customer-number table (all of it, or from and to as texts); items 2 and 3
// take the names that begin with the text, in company-name or shop-name order.
bool findCustomers(int k, const std::string& from, const std::string& to, std::vector<std::int32_t>& recNos,
                   std::int32_t& count) {
  if (k <= 1) return Fnc_ListTokuisakiRange(static_cast<std::int16_t>(k - 1), from, to, recNos, count);
  LedgerHits hits;
  count = 0;
  if (!Fnc_SearchTokuisaki(static_cast<std::int16_t>(k - 1), 0, 1, from, hits, count)) return false;
  recNos = std::move(hits.recNos);
  return true;
}

}  // namespace

exportui::LedgerExportSpec customerExport() {
  using exportui::RangeLayout;
  return {.caption = "Sarnbeck",
          .searchItemWidth = 1455,
          .toolMenu = "Excel出力項目設定 [得意先] (&E)...",
          .patterns = xls::PatternKind::Customer,
          .noun = "得意先",
          .sheetPrefix = "得意先出力",
          .items = {{"(全得意先)", "N", "1", ""}, {"得意先№", "N", "8", ""}, {"社名", "S", "20", ""}, {"店名", "S", "20", ""}},
          .layouts = {RangeLayout::None, RangeLayout::FromTo, RangeLayout::Prefix, RangeLayout::Prefix},
          .files = {.customers = true},
          .find = findCustomers,
          .open = xls::Fnc_TokuisakiXlsOpen,
          .putRow = xls::Fnc_TokuisakiXlsPutRow};
}

}  // namespace sarnbeck
