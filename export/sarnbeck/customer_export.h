#pragma once
// Sarnbeck, the customer ledger export: every customer, a range of customer numbers, or the
// customers whose company or shop name begins with a text, one row each in a new workbook.
#include "export/ui/ledger_export_window.h"

namespace sarnbeck {

// The search items: (全得意先), 得意先№, 社名, 店名.
exportui::LedgerExportSpec customerExport();

}  // namespace sarnbeck
