#pragma once
// Mulgravia, the product ledger export: every product, a range of product numbers or product codes,
// or the products whose name begins with a text, one row each in a new workbook.
#include "export/ui/ledger_export_window.h"

namespace mulgravia {

// The search items: (全商品), 商品№, 商品コード1, 商品コード2, 品名.
exportui::LedgerExportSpec productExport();

}  // namespace mulgravia
