// Lindquave's windows for the desktop checks: the main window, the company list its 一覧 button
// opens (before and after a search) and the About box, on a data folder with a customer and a slip.
#include "tests/support/window_catalogue.h"

#include "common/foundation/ui/about.h"
#include "common/index/ui/help_dialogs.h"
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

// The customer list as the 一覧 button first opens it: in its company mode, on the company names,
// one row a company.
OpenedWindow companyList() {
  OpenedWindow owner = mainWindow();
  Gbl_TokuisakiHelpMode = 1;
  Gbl_TokuisakiHelpKind = 1;
  Gbl_CustRefOpened = true;
  return testsupport::dialogOver<SFrm_TokuisakiHELP>(std::move(owner));
}

OpenedWindow about() {
  return testsupport::openedAsProgram("Lindquave", [] { return testsupport::dialogOver<SFrm_About>(mainWindow()); });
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
      {"Lindquave", "SFrm_TokuisakiHELP", companyList, {}, testsupport::customerLookupNames()},
      {"Lindquave", "SFrm_TokuisakiHELP-found", [] { return testsupport::searchedFromTheStart(companyList()); }, {},
       testsupport::customerLookupNames()},
      {"Lindquave", "SFrm_About", about, {}, {}},
  };
  return cases;
}
