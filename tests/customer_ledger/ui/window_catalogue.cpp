// Dornhelm's windows for the desktop checks: the customer window showing a stored customer with
// every box filled to its cap, its two number dialogs, and the customer lookup (before and after a
// search) and the About box over it, on a data folder as the management program's first
// registration leaves it.
#include "tests/support/window_catalogue.h"

#include "common/foundation/ui/about.h"
#include "common/index/ui/help_dialogs.h"
#include "common/ledger/number_dialogs.h"
#include "tests/customer_ledger/ui/dornhelm_fixture.h"

namespace {

using testsupport::OpenedWindow;

struct Opened {
  testsupport::MessageBoxRecorder boxes;
  dornhelm::Folder folder;
};

// A customer whose boxes are full: the longest texts the window has to show.
std::int32_t addFullCustomer() {
  const std::int32_t rec = dornhelm::Folder::add("00012", "株式会社丸山商事東京", "新宿駅前営業所");
  auto [t, t2] = dornhelm::Folder::read(rec);
  t.ShopCode = "123456789012";
  t.BunruiCode = "0101";
  t.DenpyoKubun = "01";
  t.TorihikisakiCode = "765432";
  t2.PostCode = "1600023";
  t2.Address[0] = "東京都新宿区西新宿一丁目二十三番地四十五号　丸山ビル十二階";
  t2.Address[1] = "総務部経理課　請求書担当";
  t2.Tel[0] = "090-1234-5678-901234";
  t2.Tel[1] = "03-1234-5678";
  t2.Fax = "03-1234-5679 ext.123";
  t2.SeikyuName = "株式会社丸山商事　東京支社　経理部御中";
  t2.SimeDay = 20;
  t2.SeikyuMonth = 1;
  t2.SeikyuDay = 10;
  t2.TaxRate = Currency{35000};
  t2.Flag = {1, 1, 0, 1};
  t2.Bikou[0] = "毎月二十日締め翌月十日払い";
  t2.Bikou[1] = "納品時に受領印を頂くこと";
  records::writeAt(SLOT_TOKUI, rec, t);
  records::writeAt(SLOT_TOKUI2, rec, t2);
  return rec;
}

// The customer window as it opens, before a customer is called up.
OpenedWindow openedWindow() {
  auto o = std::make_shared<Opened>();
  addFullCustomer();
  auto w = dornhelm::openWindow(o->folder);
  if (!w) return {};
  return testsupport::opened(std::move(o), std::move(w));
}

OpenedWindow mainWindow() {
  OpenedWindow o = openedWindow();
  if (o.window) dornhelm::enter("00012");
  return o;
}

// A dialog the customer window opens, over it as it opens.
template <class Dialog>
OpenedWindow dialogOverMainWindow() {
  return testsupport::dialogOver<Dialog>(openedWindow());
}

template <class Dialog>
OpenedWindow numberDialog() {
  auto o = std::make_shared<Opened>();
  ledger::Gbl_CodeChangeRecodeNo = addFullCustomer();
  ledger::Gbl_CodeChangeDone = false;
  return testsupport::shownActive(std::move(o), std::make_unique<Dialog>(nullptr, customer::kCustomerDialogs));
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Dornhelm", "SFrm_Main", mainWindow, {},
       {{"Text1(0)", "得意先№(N):"}, {"Text1(9)", "住所(J):"}, {"Command4", "一覧[F3]"}, {"Command1", "登録[F7]"}}},
      {"Dornhelm", "SFrm_CodeInput", numberDialog<ledger::SFrm_CodeInput>, {}, {}},
      {"Dornhelm", "SFrm_CodeChange", numberDialog<ledger::SFrm_CodeChange>, {},
       {{"Text1(0)", "旧得意先№(O):"}, {"Text1(1)", "新得意先№(N):"}}},
      {"Dornhelm", "SFrm_TokuisakiHELP", dialogOverMainWindow<SFrm_TokuisakiHELP>, {},
       testsupport::customerLookupNames()},
      {"Dornhelm", "SFrm_TokuisakiHELP-found",
       [] { return testsupport::searchedFromTheStart(dialogOverMainWindow<SFrm_TokuisakiHELP>()); }, {},
       testsupport::customerLookupNames()},
      {"Dornhelm", "SFrm_About",
       [] { return testsupport::openedAsProgram("Dornhelm", dialogOverMainWindow<SFrm_About>); }, {}, {}},
  };
  return all;
}
