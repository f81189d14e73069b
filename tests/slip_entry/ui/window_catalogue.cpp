// Tarnwick's windows for the desktop checks: the slip window, the dialogs it opens (the three
// lookups, the print settings, the own number change) and the About box, on a data folder as the
// management program's first registration leaves it.
#include "tests/support/window_catalogue.h"

#include "common/foundation/ui/about.h"
#include "common/index/ui/help_dialogs.h"
#include "common/slipprint/ui/option_print.h"
#include "platform/print/recording_page.h"
#include "slip_entry/ui/code_change.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

namespace {

using testsupport::OpenedWindow;

struct Session {
  tarnwick::Folder folder;
  testsupport::MessageBoxRecorder boxes;
  std::unique_ptr<SFrm_Main> main;  // the owner of the dialogs; closed before the folder
};

std::shared_ptr<Session> slipWindow() {
  auto s = std::make_shared<Session>();
  tarnwick::Folder::add(tarnwick::Customer{});
  tarnwick::Folder::add(tarnwick::Product{});
  s->main = tarnwick::openWindow(s->folder);
  return s;
}

template <class D>
OpenedWindow dialogOverSlipWindow() {
  auto s = slipWindow();
  if (!s->main) return {};
  auto d = std::make_unique<D>(s->main.get());
  if (!d->showForm()) return {};
  d->activateWindow();
  if (!processUntil([&] { return d->isActiveWindow(); })) return {};
  return testsupport::opened(std::move(s), std::move(d));
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Tarnwick", "Sfrm_Main",
       [] {
         auto s = slipWindow();
         QWidget* w = s->main.get();
         return OpenedWindow{s, w};
       },
       {},
       {{"Text1", "自社伝票№"},
        {"HText01(0)", "得意先"},
        {"HText01(1)", "社名"},
        {"RText01(4)", "B"},
        {"RText01(13)", "訂正区分 無"},
        {"MText01(0)", "商品№ 1行目"},
        {"MText01(25)", "色 2行目"},
        {"MText01(179)", "売価金額 9行目"},
        {"RText02(21)", "合計数量"},
        {"RText02(16)", "L"},
        {"Command3(0)", "登録[F7]"},
        {"Command5(3)", "一覧[F3]"},
        {"StatusBar1", "自社伝票№を入力します。"}}},
      {"Tarnwick", "SFrm_TokuisakiHELP", [] { return dialogOverSlipWindow<SFrm_TokuisakiHELP>(); }, {},
       {{"List1", "得意先一覧"}, {"Text1", "検索文字列"}, {"Command1", "検索"}}},
      {"Tarnwick", "SFrm_DenpyoHELP", [] { return dialogOverSlipWindow<SFrm_DenpyoHELP>(); }, {},
       {{"List1", "伝票一覧"}}},
      {"Tarnwick", "SFrm_SyouhinHELP", [] { return dialogOverSlipWindow<SFrm_SyouhinHELP>(); }, {},
       {{"List1", "商品一覧"}}},
      {"Tarnwick", "SFrm_Option_Print",
       [] {
         Gbl_PrintType = 0;
         // The window lists the installed printers and closes at once without any; the machine's
         // own print system may have none, so the check brings its own.
         plat::RecordingPage::Setup printers;
         printers.printers = {"Office Printer", "Slip Printer"};
         printers.defaultPrinter = "Office Printer";
         plat::installRecordingPage(printers);
         return dialogOverSlipWindow<SFrm_Option_Print>();
       },
       {},
       {{"Cmb_Printer", "プリンタ名(P):"}, {"Txt_FontSize", "サイズ(S):"}}},
      {"Tarnwick", "SFrm_CodeChange", [] { return dialogOverSlipWindow<SFrm_CodeChange>(); }, {},
       {{"Text1(1)", "新自社伝票№(N):"}}},
      {"Tarnwick", "SFrm_About", [] { return dialogOverSlipWindow<SFrm_About>(); }, {}, {}},
  };
  return all;
}
