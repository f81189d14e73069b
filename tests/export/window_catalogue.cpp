// The export programs' windows for the desktop checks, each on a data folder of its own.
#include "tests/support/window_catalogue.h"

#include "export/ui/option_xls_out.h"
#include "tests/export/export_folder.h"

namespace {

using testsupport::OpenedWindow;

template <class Window>
OpenedWindow openOnFolder() {
  auto folder = std::make_shared<exporttest::KanriFolder>();
  auto w = std::make_unique<Window>();
  w->showForm();
  return testsupport::opened(folder, std::move(w));
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> cases = {
      {"Hemsquay", "SFrm_Option_xlsOut", openOnFolder<SFrm_Option_xlsOut>, {},
       {{"Opt_CorrectItem(1)", "訂正前・後の値をそれぞれの列に出力する(S)"}, {"Cmd_OK", "登録[F7]"}}},
  };
  return cases;
}
