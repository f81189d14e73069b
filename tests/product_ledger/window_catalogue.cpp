// Pratmoor's windows for the desktop checks: the product window, the dialogs it opens (the product
// lookup, the number entry and renumber dialogs) and the About box, on a data folder as the
// management program's first registration leaves it, with one product stored.
#include "tests/support/window_catalogue.h"

#include <QAbstractButton>
#include <QListWidget>

#include "common/foundation/ui/about.h"
#include "common/index/ui/help_dialogs.h"
#include "common/ledger/number_dialogs.h"
#include "tests/product_ledger/ui/pratmoor_fixture.h"

namespace {

using testsupport::OpenedWindow;

struct Session {
  pratmoor::Folder folder;
  testsupport::MessageBoxRecorder boxes;
  std::unique_ptr<SFrm_Main> main;  // the owner of the dialogs; closed before the folder
};

std::shared_ptr<Session> productWindow() {
  auto s = std::make_shared<Session>();
  pratmoor::Folder::add("00012345", "油性ボールペン黒", "4901234567894", "BP-07K");
  s->main = pratmoor::openWindow(s->folder);
  return s;
}

template <class D, class... Args>
OpenedWindow dialogOverProductWindow(Args&&... args) {
  auto s = productWindow();
  if (!s->main) return {};
  ledger::Gbl_CodeChangeRecodeNo = 1;
  auto d = std::make_unique<D>(s->main.get(), std::forward<Args>(args)...);
  if (!d->showForm()) return {};
  d->activateWindow();
  if (!processUntil([&] { return d->isActiveWindow(); })) return {};
  return testsupport::opened(std::move(s), std::move(d));
}

// The lookup after a search from the start: the stored product listed.
OpenedWindow lookupWithRows() {
  return testsupport::searchedFromTheStart(dialogOverProductWindow<SFrm_SyouhinHELP>());
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Pratmoor", "SFrm_Main",
       [] {
         auto s = productWindow();
         if (!s->main) return OpenedWindow{};
         pratmoor::enter("00012345");  // the stored product on screen
         QWidget* w = s->main.get();
         return OpenedWindow{s, w};
       },
       {},
       {{"Text1(0)", "商品№(N):"},
        {"Text1(3)", "商品コード1(C):"},
        {"Text1(9)", "原単価(P):"},
        {"Command1", "登録[F7]"},
        {"Command2(0)", "▼[F10]"},
        {"Command4", "一覧[F3]"},
        {"StatusBar1", "品名を入力します。"}}},
      // No label stands beside the lookup's boxes; the drop-down shows the kind of search.
      {"Pratmoor", "SFrm_SyouhinHELP", [] { return dialogOverProductWindow<SFrm_SyouhinHELP>(); }, {},
       {{"List1", "商品一覧"}, {"Combo1", "検索種類"}, {"Text1", "検索文字列"}}},
      {"Pratmoor", "SFrm_SyouhinHELP-found", lookupWithRows, {},
       {{"List1", "商品一覧"}, {"Combo1", "検索種類"}, {"Text1", "検索文字列"}}},
      {"Pratmoor", "SFrm_CodeInput",
       [] { return dialogOverProductWindow<ledger::SFrm_CodeInput>(product::kProductDialogs); }, {},
       {{"Command1(0)", "登録[F7]"}, {"Command1(1)", "戻る[ESC]"}}},
      {"Pratmoor", "SFrm_CodeChange",
       [] { return dialogOverProductWindow<ledger::SFrm_CodeChange>(product::kProductDialogs); }, {},
       {{"Text1(1)", "新商品№(N):"}, {"Command1(0)", "登録[F7]"}}},
      {"Pratmoor", "SFrm_About",
       [] { return testsupport::openedAsProgram("Pratmoor", [] { return dialogOverProductWindow<SFrm_About>(); }); }},
  };
  return all;
}
