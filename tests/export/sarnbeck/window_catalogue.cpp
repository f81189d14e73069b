// Sarnbeck's window for the desktop checks on a registered data folder: every customer (no range
// boxes) and a customer-number range (both boxes and the "～").
#include "tests/support/window_catalogue.h"

#include <QComboBox>

#include "export/sarnbeck/customer_export.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/registered_folder.h"

namespace {

using testsupport::OpenedWindow;

struct Folder {
  testsupport::RegisteredFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

OpenedWindow mainWindow(int item) {
  auto f = std::make_shared<Folder>();
  auto w = std::make_unique<exportui::LedgerExportWindow>(sarnbeck::customerExport(),
                                                          QString::fromStdString(f->folder.dir.file("Sarnbeck")));
  auto* win = w.get();
  OpenedWindow o = testsupport::shownActive(f, std::move(w));
  if (o.window) win->ctl<QComboBox>(u"Cmb_SearchItem")->setCurrentIndex(item);
  return o;
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> cases{
      {"Sarnbeck", "SFrm_Main", [] { return mainWindow(0); }, {},
       {{"Cmd_Print", "出力[F4]"}, {"Opt_OutLevel(1)", "印刷体裁(O)"}, {"SBar_Bottom", "検索項目を選択します。"}}},
      {"Sarnbeck", "SFrm_Main-range", [] { return mainWindow(1); }, {},
       {{"Txt_Range(0)", "範囲(R): ～"}, {"Cmd_Cancel", "閉じる[ESC]"}, {"Opt_Pattern(1)", "パターン2(Q)"}}},
  };
  return cases;
}
