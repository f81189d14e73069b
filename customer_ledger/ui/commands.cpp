// The commands of the customer window: reading a customer by number as box 0 is left, browsing in
// number order, the lookup list, new, the clear key, the save with its banner, and renumbering.
//
// Every command that replaces the screen reads into temporaries first and shows a customer only
// when both of its records were read: a failed read leaves the screen, the working records and the
// record number as they were, so that a save can never write blank records over a stored customer.
// While a save runs (it lets the window process events between block moves), none of them acts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/foundation/fileio.h"
#include "common/index/search.h"
#include "common/index/ui/help_dialogs.h"
#include "customer_ledger/core/customer_store.h"
#include "customer_ledger/shared/editor_handlers.h"
#include "customer_ledger/shared/ledger_tables.h"
#include "customer_ledger/shared/ledger_write.h"
#include "customer_ledger/shared/number_dialogs.h"
#include "customer_ledger/ui/form_tables.h"
#include "customer_ledger/ui/main_window.h"
#include "platform/core/msgbox.h"

namespace {

using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr char kMsgKeepAsNew[] = "読込得意先の内容を新規データにしますか？";
constexpr char kMsgClear[] = "編集中データをクリアします。\r\nよろしいですか？";
constexpr char kMsgNoName[] = "社名又は店名を入力して下さい。";
constexpr char kMsgSaved[] = "登録しました。";

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }

// The record of the customer with exactly this number in table 0, 0 when none; -1 when the table is
// damaged (or marked for a rebuild), which the clerk has then been told.
std::int32_t customerWithNumber(const std::string& number) {
  if (number.empty()) return 0;
  LedgerHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchTokuisaki(0, 1, static_cast<std::int32_t>(idx::MatchMode::Exact), number, hits, count))
    return reportDamagedSearchKeys() ? -1 : 0;
  if (count < 1) return 0;
  return hits.recNos[0];
}

}  // namespace

bool SFrm_Main::showCustomer(std::int32_t recNo) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  if (recNo < 1 || !Fnc_ReadTokuisaki(recNo, t, t2)) return false;
  Gbl_Tokuisaki = t;
  Gbl_Tokuisaki2 = t2;
  setStored(recNo);
  Fnc_CustomerBuffToText();
  return true;
}

void SFrm_Main::startNew() {
  setStored(0);
  Gbl_Tokuisaki = Fnc_ClearTokuisaki();
  Gbl_Tokuisaki2 = Fnc_ClearTokuisaki2();
  Fnc_ClearData();
}

void SFrm_Main::readByNumber() {
  if (Gbl_WriteBusy) return;
  const std::string typed = trimmed(Text1(0)->text());
  Fnc_SetTokuisakiNoToText(0);
  const std::string number = trimmed(Text1(0)->text());
  std::int32_t recNo = customerWithNumber(number);
  // A customer stored under a number shorter than the fill width is still found by it.
  if (recNo == 0 && typed != number) recNo = customerWithNumber(typed);
  if (recNo < 0) return;  // damaged tables: the screen stays
  if (recNo != 0) {
    showCustomer(recNo);
    return;
  }
  const QString kept = Text1(0)->text();
  startNew();
  setText(u"Text1", 0, QString::fromStdString(trimmed(kept)));
}

void SFrm_Main::browse(bool next) {
  if (Gbl_WriteBusy) return;
  // At either end of the order, or with nothing readable, the screen stays.
  const std::int32_t recNo = ledger::browseTarget(idx::customerTable(0, false), Gbl_TokuisakiRecodeNo, next);
  if (recNo != 0)
    showCustomer(recNo);
  else
    reportDamagedSearchKeys();
}

void SFrm_Main::lookup() {
  if (Gbl_WriteBusy) return;
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  SFrm_TokuisakiHELP dlg(this);
  dlg.showModal();
  if (!Gbl_HelpSelected || !showCustomer(Gbl_HelpRecodeNo)) return;
  // Leaving box 0 this way reads the customer by its number once more.
  ledger::Fnc_SetNextFocus(*this, customerform::kNumberBox);
}

void SFrm_Main::newCommand() {
  if (Gbl_WriteBusy) return;
  bool keep = false;
  if (Gbl_TokuisakiRecodeNo != 0) keep = plat::msgBox(kMsgKeepAsNew, MsgIcon::None, MsgButtons::YesNo) == MsgResult::Yes;
  setStored(0);
  if (keep) {
    // The content becomes a new customer without a number; moving to box 1 reads nothing.
    skipNumberLeave_ = Text1(0)->hasFocus();
    Text1(1)->setFocus(Qt::OtherFocusReason);
    skipNumberLeave_ = false;
    setText(u"Text1", 0, QString());
    return;
  }
  startNew();
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::clearCommand() {
  if (Gbl_WriteBusy) return;
  if (plat::msgBox(kMsgClear, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) return;
  startNew();
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::saveCommand() {
  if (!ledger::runSave(*this, Gbl_WriteBusy, [this] { return Fnc_CustomerWrite4(); })) return;
  if (Gbl_Winfo.Item[kWinfoClearAfterSave] == 1) startNew();
  skipNumberLeave_ = false;
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

bool SFrm_Main::Fnc_CustomerWrite4() {
  struct Count {
    SFrm_Main* w;
    ~Count() { w->Fnc_DispDataCount(); }
  } count{this};
  const std::string number = ledger::numberToSave(*this, customer::kCustomerDialogs, Text1(0)->text());
  if (number.empty()) return false;
  const customer::BoxTexts texts = boxTexts();
  if (trimmed(Text1(1)->text()).empty() && trimmed(Text1(2)->text()).empty()) {
    plat::msgBox(kMsgNoName, MsgIcon::Exclamation);
    return false;
  }
  customer::BoxFlags keep{};
  for (int i = 0; i < customerform::kBoxCount; ++i)
    keep[static_cast<std::size_t>(i)] = shown_ && (*shown_)[static_cast<std::size_t>(i)] == texts[static_cast<std::size_t>(i)];
  Typ_Tokuisaki t = Gbl_Tokuisaki;
  Typ_Tokuisaki2 t2 = Gbl_Tokuisaki2;
  customer::Fnc_TextToCustomer(texts, keep, t, t2);
  std::int32_t recNo = Gbl_TokuisakiRecodeNo;
  if (!ledger::savedOrReported(customer::saveCustomer(recNo, number, t, t2), customer::kCustomerDialogs)) return false;
  Gbl_Tokuisaki = t;
  Gbl_Tokuisaki2 = t2;
  setStored(recNo);
  // The boxes now stand for what was stored.
  shown_ = texts;
  plat::msgBox(kMsgSaved, MsgIcon::Information);
  return true;
}

void SFrm_Main::renumberCommand() {
  if (Gbl_WriteBusy || Gbl_TokuisakiRecodeNo == 0) return;
  ledger::Gbl_CodeChangeDone = false;
  ledger::Gbl_CodeChangeRecodeNo = Gbl_TokuisakiRecodeNo;
  ledger::SFrm_CodeChange dlg(this, customer::kCustomerDialogs);
  dlg.showModal();
  if (ledger::Gbl_CodeChangeDone) showCustomer(Gbl_TokuisakiRecodeNo);
}
