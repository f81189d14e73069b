// Tarnwick's windows for the desktop checks: the slip window, the dialogs it opens (the three
// lookups, the print settings, the own number change) and the About box, on a data folder as the
// management program's first registration leaves it.
#include "tests/support/window_catalogue.h"

#include <QAbstractButton>
#include <QListWidget>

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

// A lookup after a search from the start, the stored entry listed.
template <class D>
OpenedWindow dialogWithRows() {
  return testsupport::searchedFromTheStart(dialogOverSlipWindow<D>());
}

// What a screen reader names the slip window's controls by. A line box is read by its column heading
// and its line, a line's "一覧..." button by its caption and its line, the other two by what they
// look up; a total by its row and column together, as the stored item is called; the two
// correction boxes, under one heading, by the caption beside each. Every other box is read as it
// stands (a heading, "A 2" under it).
std::vector<testsupport::SpokenName> slipWindowNames() {
  std::vector<testsupport::SpokenName> names{
      {"Text1", "自社伝票№"},
      {"HText01(0)", "得意先"},
      {"HText01(1)", "社名"},
      {"RText01(4)", "B"},
      {"RText01(12)", "訂正区分 有"},
      {"RText01(13)", "訂正区分 無"},
      {"RText02(16)", "L"},
      {"RText02(21)", "合計数量"},
      {"RText02(22)", "訂正後合計数量"},
      {"RText02(23)", "原価金額合計"},
      {"RText02(24)", "訂正後原価金額合計"},
      {"RText02(25)", "売価金額合計"},
      {"RText02(26)", "訂正後売価金額合計"},
      {"Command3(0)", "登録[F7]"},
      {"Command1", "一覧[F3] 自社伝票№"},
      {"Command4", "一覧[F3] 得意先"},
      {"Command5(2)", "一覧[F3] 3行目"},
      {"Command5(3)", "一覧[F3] 4行目"},
      {"StatusBar1", "自社伝票№を入力します。"},
  };
  const char* columns[] = {"商品№",   "品名",     "規格",     "商品コード(上段)", "商品コード(下段)",
                           "色",       "入数",     "サイズ",   "ケース",           "単位",
                           "訂正後数量", "数量",   "引合",     "区分",             "原単価",
                           "訂正後原価金額", "原価金額", "売単価", "訂正後売価金額", "売価金額"};
  for (int line = 0; line < 9; ++line)
    for (int col = 0; col < 20; ++col)
      names.push_back({"MText01(" + std::to_string(line * 20 + col) + ")",
                       std::string(columns[col]) + " " + std::to_string(line + 1) + "行目"});
  return names;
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
       slipWindowNames()},
      // No label stands beside the lookups' boxes; the drop-down shows the kind of search.
      {"Tarnwick", "SFrm_TokuisakiHELP", [] { return dialogOverSlipWindow<SFrm_TokuisakiHELP>(); }, {},
       testsupport::customerLookupNames()},
      {"Tarnwick", "SFrm_TokuisakiHELP-found", dialogWithRows<SFrm_TokuisakiHELP>, {},
       {{"List1", "得意先一覧"}, {"Text1", "検索文字列"}, {"Combo1", "検索種類"}}},
      {"Tarnwick", "SFrm_DenpyoHELP", [] { return dialogOverSlipWindow<SFrm_DenpyoHELP>(); }, {},
       {{"List1", "伝票一覧"}, {"Text1", "検索文字列"}, {"Combo1", "検索種類"}}},
      {"Tarnwick", "SFrm_SyouhinHELP", [] { return dialogOverSlipWindow<SFrm_SyouhinHELP>(); }, {},
       {{"List1", "商品一覧"}, {"Text1", "検索文字列"}, {"Combo1", "検索種類"}}},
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
       // The height's label begins with the width's unit ("インチ × 縦(H):"): the box is read by its own words.
       {{"Cmb_Printer", "プリンタ名(P):"}, {"Txt_FontSize", "サイズ(S):"}, {"Txt_PaperSize(0)", "横(W):"},
        {"Txt_PaperSize(1)", "縦(H):"}}},
      {"Tarnwick", "SFrm_CodeChange", [] { return dialogOverSlipWindow<SFrm_CodeChange>(); }, {},
       {{"Text1(1)", "新自社伝票№(N):"}}},
      {"Tarnwick", "SFrm_About", [] { return testsupport::openedAsProgram("Tarnwick", dialogOverSlipWindow<SFrm_About>); },
       {}, {}},
  };
  return all;
}
