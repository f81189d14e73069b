// Mulgravia's window for the desktop checks on a registered data folder: every product (no range
// boxes), a product-code range (both boxes and the "～"), and the About box of its help menu.
#include "tests/support/window_catalogue.h"

#include "common/foundation/ui/about.h"
#include "export/mulgravia/product_export.h"
#include "tests/export/ledger_window_catalogue.h"

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  using exporttest::openedLedgerWindow;
  static const std::vector<WindowCase> cases{
      {"Mulgravia", "SFrm_Main", [] { return openedLedgerWindow(mulgravia::productExport(), 0); }, {},
       {{"Cmd_Print", "出力[F4]"}, {"Opt_OutLevel(1)", "印刷体裁(O)"}, {"SBar_Bottom", "検索項目を選択します。"}}},
      {"Mulgravia", "SFrm_Main-range", [] { return openedLedgerWindow(mulgravia::productExport(), 2); }, {},
       {{"Txt_Range(0)", "範囲(R):"}, {"Txt_Range(1)", "範囲(R): ～"}, {"Cmd_Cancel", "閉じる[ESC]"}, {"Opt_Pattern(1)", "パターン2(Q)"}}},
      {"Mulgravia", "SFrm_About",
       [] {
         return testsupport::openedAsProgram("Mulgravia", [] {
           return testsupport::dialogOver<SFrm_About>(openedLedgerWindow(mulgravia::productExport(), 0));
         });
       }},
  };
  return cases;
}
