// Lindquave's window for the desktop checks, on a data folder with a customer and a slip.
#include "tests/support/window_catalogue.h"

#include "export/lindquave/main_window.h"
#include "tests/export/lindquave/summary_folder.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using testsupport::OpenedWindow;

struct Folder {
  Folder() {
    lindquavetest::SummaryFolder::customer(1, "丸山商事", "本店");
    lindquavetest::SummaryFolder::slip(1, "20090227", 100, 200);
    invoicetest::InvoiceFolder::closeFiles();
  }
  lindquavetest::SummaryFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

OpenedWindow mainWindow() {
  auto f = std::make_shared<Folder>();
  auto w = std::make_unique<SFrm_Main>(QString::fromStdString(f->folder.folder.dir.file("Lindquave")));
  if (!w->showForm()) return {};
  w->activateWindow();
  if (!processUntil([&] { return w->isActiveWindow(); })) return {};
  return testsupport::opened(std::move(f), std::move(w));
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> cases{
      {"Lindquave", "SFrm_Main", mainWindow, {},
       {{"Txt_Range(0)", "請求日(S):"},
        {"Txt_Range(1)", "請求日(S): ～"},
        {"Txt_Range(2)", "得意先社名(C):"},
        {"Cmd_CustRef", "一覧[F3]"},
        {"Cmd_Print", "出力[F4]"},
        {"Opt_OutLevel(1)", "印刷用　　　　[合計行有り、装飾を行う] (O)"},
        {"SBar_Bottom", "検索範囲を入力します。"}}},
  };
  return cases;
}
