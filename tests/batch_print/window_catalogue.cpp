// Ostravel's windows for the desktop checks: the main window, the type confirmation as a run shows
// it, the print-position dialog, the print settings of type 2 and the About box over the main
// window, on a data folder with slips of both types.
#include "tests/support/window_catalogue.h"

#include "batch_print/app/main_window.h"
#include "batch_print/app/print_message_dialog.h"
#include "batch_print/app/print_position_dialog.h"
#include "common/foundation/ui/about.h"
#include "common/slipprint/ui/option_print.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using batchtest::BatchFolder;
using testsupport::OpenedWindow;

struct Folder {
  Folder() {
    BatchFolder::save({0, "20240103"});
    BatchFolder::save({1, "20240104"});
  }
  BatchFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

template <class W>
OpenedWindow shown(std::shared_ptr<Folder> f, std::unique_ptr<W> w) {
  if (!w->showForm()) return {};
  w->activateWindow();
  if (!processUntil([&] { return w->isActiveWindow(); })) return {};
  return testsupport::opened(std::move(f), std::move(w));
}

OpenedWindow mainWindow() {
  auto f = std::make_shared<Folder>();
  BatchFolder::closeFiles();
  return shown(f, std::make_unique<SFrm_Main>(QString::fromStdString(f->folder.dir.file("Ostravel"))));
}

OpenedWindow confirmation() {
  auto f = std::make_shared<Folder>();
  auto w = std::make_unique<SFrm_PrintMessage>();
  w->prepare("ターンアラウンド2型",
             "伝票が 1234 件検索されました。\r\n\r\nプリンタ " + batchtest::kPrinter2 +
                 " にターンアラウンド2型用紙をセットし、\r\n<OK>ボタンを押してください。");
  return shown(f, std::move(w));
}

OpenedWindow printPositions() {
  auto f = std::make_shared<Folder>();
  Gbl_PrintType = 1;
  return shown(f, std::make_unique<SFrm_Option_PrtCoord>());
}

// The print settings as the tool menu's type-2 entry opens them over the main window. The folder's
// recording page brings the printers the window lists (it closes at once without any), the type-2
// printer stored among them.
OpenedWindow printSettingsOfType2() {
  OpenedWindow owner = mainWindow();
  Gbl_PrintType = 1;
  OpenedWindow o = testsupport::dialogOver<SFrm_Option_Print>(std::move(owner));
  if (!o.window || !o.window->windowTitle().endsWith(QStringLiteral("ターンアラウンド2型"))) return {};
  return o;
}

// The About box of the help menu, over the main window.
OpenedWindow about() {
  return testsupport::openedAsProgram("Ostravel", [] { return testsupport::dialogOver<SFrm_About>(mainWindow()); });
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> cases{
      {"Ostravel", "SFrm_Main", mainWindow, {},
       {{"Txt_Range(0)", "範囲(R):"}, {"Txt_Range(1)", "範囲(R): ～"},
        {"Cmd_Print", "印刷[F4]"},
        {"Opt_NewOrAgain(1)", "再発行(A)"},
        {"SBar_Bottom", "検索項目を選択します。"}}},
      {"Ostravel", "SFrm_PrintMessage", confirmation, {}, {{"Cmd_OK", "OK"}, {"Cmd_Cancel", "キャンセル"}}},
      {"Ostravel", "SFrm_Option_PrtCoord", printPositions, {{"Lst_Item", 8}},
       // The list's label stands in one row with the heads of its columns ("左", "上").
       {{"Txt_Margin(0)", "左(L):"}, {"Lst_Item", "項目名(I):"}, {"Cmd_OK", "登録[F7]"}, {"Cmd_Reset", "標準に戻す(R)"}}},
      {"Ostravel", "SFrm_Option_Print-type2", printSettingsOfType2, {},
       // The height's label begins with the width's unit ("インチ × 縦(H):"): the box is read by its own words.
       {{"Cmb_Printer", "プリンタ名(P):"}, {"Txt_FontSize", "サイズ(S):"}, {"Txt_PaperSize(0)", "横(W):"},
        {"Txt_PaperSize(1)", "縦(H):"}, {"Cmd_OK", "登録[F7]"}}},
      {"Ostravel", "SFrm_About", about},
  };
  return cases;
}
