// The export programs' windows for the desktop checks, each on a data folder of its own: Hemsquay's
// main window with its About box, and the output settings dialogs the exports share.
#include "tests/support/window_catalogue.h"

#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/about.h"
#include "export/hemsquay/main_window.h"
#include "export/ui/option_item.h"
#include "export/ui/option_xls_out.h"
#include "tests/export/export_folder.h"
#include "tests/export/hemsquay/slip_export_folder.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using testsupport::OpenedWindow;

template <class Window>
OpenedWindow openOnFolder() {
  auto folder = std::make_shared<exporttest::KanriFolder>();
  auto w = std::make_unique<Window>();
  w->showForm();
  return testsupport::opened(folder, std::move(w));
}

// The chooser on the default patterns: every column chosen.
OpenedWindow openChooser(xls::PatternKind kind) {
  auto folder = std::make_shared<exporttest::KanriFolder>();
  Fnc_WriteKanri2Default();
  auto w = std::make_unique<SFrm_Option_Item>(kind);
  w->showForm();
  return testsupport::opened(folder, std::move(w));
}

// Hemsquay's main window on a folder of saved slips.
OpenedWindow openHemsquay() {
  struct Folder {
    Folder() {
      hemsquaytest::SlipExportFolder::saveLines(2);
      batchtest::BatchFolder::closeFiles();
    }
    hemsquaytest::SlipExportFolder folder;
    testsupport::MessageBoxRecorder boxes;
  };
  auto f = std::make_shared<Folder>();
  return testsupport::shownActive(f, std::make_unique<hemsquay::SFrm_Main>(
                                         QString::fromStdString(f->folder.folder.dir.file("Hemsquay"))));
}

// The About box of Hemsquay's help menu, over its main window.
OpenedWindow hemsquayAbout() {
  return testsupport::openedAsProgram("Hemsquay", [] { return testsupport::dialogOver<SFrm_About>(openHemsquay()); });
}

// The pattern drop-down stands alone at the top: no label, a listener hears what it chooses.
const testsupport::SpokenName kPatternList{"Combo1", "パターン"};

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> cases = {
      {"Hemsquay", "SFrm_Main", openHemsquay, {},
       {{"Txt_Range(0)", "範囲(R):"}, {"Txt_Range(1)", "範囲(R): ～"}, {"Cmd_Print", "出力[F4]"}, {"Opt_OutLevel(1)", "印刷体裁(O)"},
        {"SBar_Bottom", "検索項目を選択します。"}}},
      {"Hemsquay", "SFrm_About", hemsquayAbout},
      {"Hemsquay", "SFrm_Option_xlsOut", openOnFolder<SFrm_Option_xlsOut>, {},
       {{"Opt_CorrectItem(1)", "訂正前・後の値をそれぞれの列に出力する(S)"}, {"Cmd_OK", "登録[F7]"}}},
      {"Hemsquay", "SFrm_Option_Item-meisai", [] { return openChooser(xls::PatternKind::SlipLine); },
       {{"List1(0)", 15}},
       {{"List1(0)", "出力可(E):"}, {"Command1(0)", "出力不可(R) ->"}, {"Command2(0)", "登録[F7]"}, kPatternList}},
      {"Hemsquay", "SFrm_Option_Item-denpyo", [] { return openChooser(xls::PatternKind::SlipDenpyo); },
       {{"List1(0)", 15}}, {kPatternList}},
      {"Sarnbeck", "SFrm_Option_Item", [] { return openChooser(xls::PatternKind::Customer); },
       {{"List1(0)", 15}}, {kPatternList}},
      {"Mulgravia", "SFrm_Option_Item", [] { return openChooser(xls::PatternKind::Product); },
       {{"List1(0)", 15}}, {kPatternList}},
  };
  return cases;
}
