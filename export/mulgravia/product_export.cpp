#include "export/mulgravia/product_export.h"

#include "common/foundation/filesets.h"
#include "common/index/search.h"
#include "export/ledger_writers.h"
#include "export/product_range.h"

namespace mulgravia {

namespace {

// Items 0 to 3 walk the product-number table (all of it, or from and to as texts) or a code table;
// item 4 takes the names that begin with the text, in name order.
bool findProducts(int k, const std::string& from, const std::string& to, std::vector<std::int32_t>& recNos,
                  std::int32_t& count) {
  if (k <= 3) return Fnc_ListSyouhinRange(static_cast<std::int16_t>(k - 1), from, to, recNos, count);
  LedgerHits hits;
  count = 0;
  if (!Fnc_SearchSyouhin(3, 0, 1, from, hits, count)) return false;
  recNos = std::move(hits.recNos);
  return true;
}

}  // namespace

exportui::LedgerExportSpec productExport() {
  using exportui::RangeLayout;
  return {.caption = "Mulgravia",
          .searchItemWidth = 1575,
          .toolMenu = "Excel出力項目設定 [商品] (&E)...",
          .patterns = xls::PatternKind::Product,
          .noun = "商品",
          .sheetPrefix = "商品出力",
          .items = {{"(全商品)", "N", "1", ""},
                    {"商品№", "N", "8", ""},
                    {"商品コード1", "S", "13", ""},
                    {"商品コード2", "S", "13", ""},
                    {"品名", "S", "25", ""}},
          .layouts = {RangeLayout::None, RangeLayout::FromTo, RangeLayout::FromTo, RangeLayout::FromTo,
                      RangeLayout::Prefix},
          .files = {.products = true},
          .find = findProducts,
          .open = xls::Fnc_SyohinXlsOpen,
          .putRow = xls::Fnc_SyohinXlsPutRow};
}

}  // namespace mulgravia
