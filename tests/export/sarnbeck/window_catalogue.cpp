// Sarnbeck's window for the desktop checks on a registered data folder: every customer (no range
// boxes), a customer-number range (both boxes and the "～"), and the About box of its help menu.
#include "tests/support/window_catalogue.h"

#include "common/foundation/ui/about.h"
#include "export/sarnbeck/customer_export.h"
#include "tests/export/ledger_window_catalogue.h"

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  using exporttest::openedLedgerWindow;
  static const std::vector<WindowCase> cases{
      {"Sarnbeck", "SFrm_Main", [] { return openedLedgerWindow(sarnbeck::customerExport(), 0); }, {},
       {{"Cmd_Print", "出力[F4]"}, {"Opt_OutLevel(1)", "印刷体裁(O)"}, {"SBar_Bottom", "検索項目を選択します。"}}},
      {"Sarnbeck", "SFrm_Main-range", [] { return openedLedgerWindow(sarnbeck::customerExport(), 1); }, {},
       {{"Txt_Range(0)", "範囲(R):"}, {"Txt_Range(1)", "範囲(R): ～"}, {"Cmd_Cancel", "閉じる[ESC]"}, {"Opt_Pattern(1)", "パターン2(Q)"}}},
      {"Sarnbeck", "SFrm_About",
       [] {
         return testsupport::openedAsProgram("Sarnbeck", [] {
           return testsupport::dialogOver<SFrm_About>(openedLedgerWindow(sarnbeck::customerExport(), 0));
         });
       }},
  };
  return cases;
}
