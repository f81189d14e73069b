// Quorlane's windows for the desktop checks: the main window, the allocation window, each settings
// window the tool menu opens and the About box, on a management file as its first registration
// leaves it; and the two choosers of Qt's own a clerk meets in it, the folder dialog and the CSV
// import's file dialog.
#include "tests/support/window_catalogue.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTabBar>
#include <cstdlib>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/ui/about.h"
#include "management/denpyo_no_kind.h"
#include "common/foundation/kanri_file.h"
#include "management/folder_browse.h"
#include "management/main_window.h"
#include "management/maintenance/backup_window.h"
#include "management/maintenance/csv_import_window.h"
#include "management/maintenance/data_init_window.h"
#include "management/maintenance/search_key_rebuild_window.h"
#include "management/settings/settings_windows.h"
#include "platform/core/progdir.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::OpenedWindow;

// A program folder whose data folder was registered by the main window's code.
struct RegisteredFolder {
  RegisteredFolder() {
    ::mkdir(prog.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    boxes.fallback = plat::MsgResult::Yes;  // create the data folder
    Gbl_DenpyoNoKind = 0;
    Fnc_KanriWrite({"株式会社見本商事", "本社", "営業部"}, prog + "/Data");
    Fnc_SetDataPaths(true);
    Fnc_SetDefaultFKeys(Gbl_FKey);
  }
  ~RegisteredFolder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_FKey = Typ_FKey{};
    ::unsetenv(plat::kProgramDirEnv);
  }
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  testsupport::MessageBoxRecorder boxes;
};

template <class W, class... Args>
OpenedWindow show(Args&&... args) {
  auto folder = std::make_shared<RegisteredFolder>();
  auto w = std::make_unique<W>(std::forward<Args>(args)...);
  if (!w->showForm()) return {};
  w->activateWindow();
  if (!processUntil([&] { return w->isActiveWindow(); })) return {};
  return testsupport::opened(std::move(folder), std::move(w));
}

// An item code window on another of its tabs (each tab shows its own item list).
template <class W>
OpenedWindow onTab(int tab) {
  OpenedWindow o = show<W>();
  if (auto* bar = o.window ? o.window->findChild<QTabBar*>(QStringLiteral("TabStrip1")) : nullptr) bar->setCurrentIndex(tab);
  return o;
}

// The folder dialog as 参照 on the main window opens it: the program's own click asks the hook,
// which answers where and on what folder the dialog would open.
OpenedWindow folderDialog() {
  OpenedWindow main = show<SFrm_Main>();
  auto* browse = main.window ? main.window->findChild<QAbstractButton*>(QStringLiteral("Command2")) : nullptr;
  if (!browse) return {};
  std::optional<std::pair<QWidget*, QString>> asked;
  setBrowseFolderHook([&](QWidget* owner, const QString& start) {
    asked.emplace(owner, start);
    return std::nullopt;
  });
  browse->click();
  setBrowseFolderHook({});
  if (!asked || asked->first != main.window) return {};
  return testsupport::shownDialog(main.keep,
                                  std::unique_ptr<QDialog>(makeBrowseFolderDialog(asked->first, asked->second)));
}

// The file dialog of 参照 on the CSV import window.
OpenedWindow csvFileDialog() {
  OpenedWindow import = show<SFrm_Sub13>();
  if (!import.window) return {};
  return testsupport::shownDialog(import.keep, std::unique_ptr<QDialog>(SFrm_Sub13::makeFileDialog(import.window)));
}

// How Qt describes the list of places in its file dialog.
constexpr char kPlaces[] = "アドレスやブックマークのリスト";

// A file dialog in the view its button sets, "detailModeButton" or "listModeButton": the dialog opens
// in the view the clerk last chose, and either may be the one a clerk meets.
OpenedWindow inView(OpenedWindow (*open)(), const char* button) {
  OpenedWindow o = open();
  auto* b = o.window ? o.window->findChild<QAbstractButton*>(QLatin1String(button)) : nullptr;
  if (!b) return {};
  b->click();
  return o;
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Quorlane", "SFrm_Main", [] { return show<SFrm_Main>(); }, {},
       {{"Text1(0)", "取引先名(1)(C):"}, {"Text1(3)", "データ用フォルダ(F):"}, {"Command1(0)", "登録[F7]"},
        {"Command2", "参照[F8]"}}},
      {"Quorlane", "SFrm_Sub11", [] { return show<SFrm_Sub11>(); }, {},
       {{"Text1", "開始伝票№(S):"}}},
      {"Quorlane", "SFrm_Sub02", [] { return show<SFrm_Sub02>(); }, {},
       {{"List1(0)", "入力可(E):"}, {"List1(1)", "入力不可(D):"}, {"Command1(3)", "全入力不可(C) ->"},
        {"Command2(0)", "登録[F7]"}}},
      {"Quorlane", "SFrm_Sub03", [] { return show<SFrm_Sub03>(); }, {},
       {{"List1(0)", "頭書①(H):"}, {"Command2(0)", "▼ 頭書①"}, {"Command2(3)", "▲ 頭書②"}}},
      {"Quorlane", "SFrm_Sub05", [] { return show<SFrm_Sub05>(); }, {{"List2(0)", 9}},
       {{"List1(0)", "項目リスト(L):"}, {"List2(0)", "IMEモード(I)"}}},
      {"Quorlane", "SFrm_Sub05-tab2", [] { return onTab<SFrm_Sub05>(1); }, {{"List2(0)", 9}},
       {{"List1(1)", "項目リスト(L):"}}},
      {"Quorlane", "SFrm_Sub05-tab3", [] { return onTab<SFrm_Sub05>(2); }, {{"List2(0)", 9}},
       {{"List1(2)", "項目リスト(L):"}}},
      {"Quorlane", "SFrm_Sub06", [] { return show<SFrm_Sub06>(); }, {{"List2(0)", 6}},
       {{"List1(0)", "項目リスト(L):"}}},
      {"Quorlane", "SFrm_Sub06-tab2", [] { return onTab<SFrm_Sub06>(1); }, {{"List2(0)", 6}}, {}},
      {"Quorlane", "SFrm_Sub06-tab3", [] { return onTab<SFrm_Sub06>(2); }, {{"List2(0)", 6}}, {}},
      {"Quorlane", "SFrm_Sub07", [] { return show<SFrm_Sub07>(); }, {{"List1", 10}, {"List2", 7}},
       {{"List1", "キー割り当てリスト(L):"}, {"List2", "キー(K):"}, {"Command2(1)", "戻る[ESC]"}}},
      {"Quorlane", "SFrm_Sub09", [] { return show<SFrm_Sub09>(); }, {},
       {{"Text1", "自社伝票№の下 桁(1～11)を使用する(D)"}, {"Text2", "発注日の 日後(0～99)(S)"},
        {"Text3(0)", "得意先№の桁数を指定する 桁数 (2～8桁)"}, {"Text3(1)", "商品№の桁数を指定する 桁数 (2～8桁)"}}},
      {"Quorlane", "SFrm_Sub14", [] { return show<SFrm_Sub14>(); }, {}, {}},
      {"Quorlane", "SFrm_Sub10", [] { return show<SFrm_Sub10>(); }, {},
       {{"Check1(2)", "伝票検索キーを再構築する(D)"}, {"Command2(0)", "再構築[F7]"}}},
      {"Quorlane", "SFrm_Sub04", [] { return show<SFrm_Sub04>(); }, {},
       {{"Text1(1)", "バックアップフォルダ(F):"}, {"Command1(4)", "バックアップ[F7]"}, {"Command1(3)", "参照[F8]"}}},
      {"Quorlane", "SFrm_Sub04-tab2", [] { return onTab<SFrm_Sub04>(1); }, {},
       {{"Text1(0)", "復元元フォルダ(F):"}, {"Command1(1)", "復元[F7]"}}},
      {"Quorlane", "SFrm_Sub12", [] { return show<SFrm_Sub12>(); }, {}, {{"Command1(5)", "戻る[ESC]"}}},
      {"Quorlane", "SFrm_Sub01", [] { return show<SFrm_Sub01>(); }, {},
       {{"Check2", "自社伝票№も初期化する。(N)"}, {"Command1(0)", "初期化[F7]"}}},
      {"Quorlane", "SFrm_Sub13", [] { return show<SFrm_Sub13>(); }, {},
       {{"Text1", "外部データファイル(F):"}, {"Command2(0)", "取り込み[F7]"}, {"Command1", "参照[F8]"}}},
      {"Quorlane", "SFrm_Sub12-tab2", [] { return onTab<SFrm_Sub12>(1); }, {}, {}},
      {"Quorlane", "SFrm_About", [] { return testsupport::openedAsProgram("Quorlane", [] { return show<SFrm_About>(); }); }},
      // Qt's file dialogs, each in both its views; the dialog's own name and parts say it opened.
      // What Qt's dialog does that the program cannot mend, listed here: no caption stands by the
      // list of places or the list of files, which are heard by the names and descriptions Qt gives
      // them (the caption standing above the places, "アドレス:", names the drop-down on its right).
      {"Quorlane", "SFrm_Main-folder", [] { return inView(folderDialog, "detailModeButton"); }, {},
       {{"QFileDialog", "フォルダを選択して下さい。"}, {"lookInCombo", "アドレス:"}, {"sidebar", "サイドバー", kPlaces},
        {"treeView", "ファイル"}, {"fileNameEdit", "ディレクトリ:"}, {"fileTypeCombo", "ファイルの種類:"}}},
      {"Quorlane", "SFrm_Main-folder-list", [] { return inView(folderDialog, "listModeButton"); }, {},
       {{"QFileDialog", "フォルダを選択して下さい。"}, {"sidebar", "サイドバー", kPlaces}, {"listView", "ファイル"}}},
      {"Quorlane", "SFrm_Sub13-file", [] { return inView(csvFileDialog, "detailModeButton"); }, {},
       {{"QFileDialog", "開く"}, {"lookInCombo", "アドレス:"}, {"sidebar", "サイドバー", kPlaces}, {"treeView", "ファイル"},
        {"fileNameEdit", "ファイル名(N):"}, {"fileTypeCombo", "ファイルの種類:"}}},
      {"Quorlane", "SFrm_Sub13-file-list", [] { return inView(csvFileDialog, "listModeButton"); }, {},
       {{"QFileDialog", "開く"}, {"sidebar", "サイドバー", kPlaces}, {"listView", "ファイル"}}},
  };
  return all;
}
