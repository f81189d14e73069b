// The commands of the product window: reading a product by number as box 0 is left, browsing in
// number order, the lookup list, new, the clear key, the save with its banner, and renumbering.
//
// Every command that replaces the screen reads into a temporary first and shows a product only
// when the read succeeded: a failed read leaves the screen, GoodsBuff and CurRecodeNo as they were,
// so that a save can never write a blank record over a stored product. While a save runs (it lets
// the window process events between block moves), none of them acts.
#include <QLineEdit>

#include "common/foundation/fileio.h"
#include "common/index/search.h"
#include "common/index/ui/help_dialogs.h"
#include "customer_ledger/shared/editor_handlers.h"
#include "customer_ledger/shared/ledger_tables.h"
#include "customer_ledger/shared/ledger_write.h"
#include "customer_ledger/shared/number_dialogs.h"
#include "platform/core/msgbox.h"
#include "product_ledger/core/product_store.h"
#include "product_ledger/ui/form_tables.h"
#include "product_ledger/ui/main_window.h"

namespace {

using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr char kMsgKeepAsNew[] = "読込商品の内容を新規データにしますか？";
constexpr char kMsgClear[] = "編集中データをクリアします。\r\nよろしいですか？";
constexpr char kMsgNoName[] = "品名又は規格を入力して下さい。";
constexpr char kMsgSaved[] = "登録しました。";

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }

// The record of the product with exactly this number in table 0, 0 when none; -1 when the table is
// damaged (or marked for a rebuild), which the clerk has then been told.
std::int32_t productWithNumber(const std::string& number) {
  if (number.empty()) return 0;
  LedgerHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchSyouhin(0, 1, static_cast<std::int32_t>(idx::MatchMode::Exact), number, hits, count))
    return reportDamagedSearchKeys() ? -1 : 0;
  if (count < 1) return 0;
  return hits.recNos[0];
}

}  // namespace

bool SFrm_Main::showProduct(std::int32_t recNo) {
  Typ_Syouhin g;
  if (recNo < 1 || !Fnc_ReadSyouhin(recNo, g)) return false;
  GoodsBuff = g;
  setStored(recNo);
  Fnc_GoodsBuffToText();
  return true;
}

void SFrm_Main::startNew() {
  setStored(0);
  GoodsBuff = Fnc_ClearSyouhin();
  Fnc_ClearData();
}

void SFrm_Main::readByNumber() {
  if (WriteBusy) return;
  Fnc_SetSyouhinNoToText(0);
  const std::string number = trimmed(Text1(0)->text());
  const std::int32_t recNo = productWithNumber(number);
  if (recNo < 0) return;  // damaged tables: the screen stays
  if (recNo != 0) {
    // A product that cannot be read leaves the screen as it was.
    showProduct(recNo);
    return;
  }
  startNew();
  setText(u"Text1", 0, QString::fromStdString(number));
}

void SFrm_Main::browse(bool next) {
  if (WriteBusy) return;
  // At either end of the order, or with nothing readable, the screen stays.
  const std::int32_t recNo = ledger::browseTarget(idx::productTable(0, false), CurRecodeNo, next);
  if (recNo != 0)
    showProduct(recNo);
  else
    reportDamagedSearchKeys();
}

void SFrm_Main::lookup() {
  if (WriteBusy) return;
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  SFrm_SyouhinHELP dlg(this);
  dlg.showModal();
  if (!Gbl_HelpSelected || !showProduct(Gbl_HelpRecodeNo)) return;
  // Leaving box 0 this way reads the product by its number once more.
  ledger::Fnc_SetNextFocus(*this, productform::kNumberBox);
}

void SFrm_Main::newCommand() {
  if (WriteBusy) return;
  bool keep = false;
  if (CurRecodeNo != 0) keep = plat::msgBox(kMsgKeepAsNew, MsgIcon::None, MsgButtons::YesNo) == MsgResult::Yes;
  setStored(0);
  if (keep) {
    // The content becomes a new product without a number; moving to box 1 reads nothing.
    skipNumberLeave_ = Text1(0)->hasFocus();
    Text1(1)->setFocus(Qt::OtherFocusReason);
    skipNumberLeave_ = false;
    setText(u"Text1", 0, QString());
    return;
  }
  startNew();
  for (int i : {product::kIrisuBox, product::kGenTankaBox, product::kBaiTankaBox})
    setText(u"Text1", i, productform::kNewNumberText);
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::clearCommand() {
  if (WriteBusy) return;
  if (plat::msgBox(kMsgClear, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) return;
  startNew();
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::saveCommand() {
  if (!ledger::runSave(*this, WriteBusy, [this] { return Fnc_SyouhinWrite4(); })) return;
  if (KanriWinfo.Item[kWinfoClearAfterSave] == 1) startNew();
  skipNumberLeave_ = false;
  Text1(0)->setFocus(Qt::OtherFocusReason);
}

bool SFrm_Main::Fnc_SyouhinWrite4() {
  struct Count {
    SFrm_Main* w;
    ~Count() { w->Fnc_DispDataCount(); }
  } count{this};
  const std::string number = ledger::numberToSave(*this, product::kProductDialogs, Text1(0)->text());
  if (number.empty()) return false;
  const product::BoxTexts texts = boxTexts();
  if (trimmed(Text1(1)->text()).empty() && trimmed(Text1(2)->text()).empty()) {
    plat::msgBox(kMsgNoName, MsgIcon::Exclamation);
    return false;
  }
  product::BoxFlags keep{};
  for (int i = 0; i < productform::kBoxCount; ++i)
    keep[static_cast<std::size_t>(i)] = shown_ && (*shown_)[static_cast<std::size_t>(i)] == texts[static_cast<std::size_t>(i)];
  Typ_Syouhin g = GoodsBuff;
  product::Fnc_TextToGoods(texts, keep, g);
  std::int32_t recNo = CurRecodeNo;
  if (!ledger::savedOrReported(product::saveProduct(recNo, number, g), product::kProductDialogs)) return false;
  GoodsBuff = g;
  setStored(recNo);
  // The boxes now stand for what was stored.
  shown_ = texts;
  plat::msgBox(kMsgSaved, MsgIcon::Information);
  return true;
}

void SFrm_Main::renumberCommand() {
  if (WriteBusy || CurRecodeNo == 0) return;
  ledger::Gbl_CodeChangeDone = false;
  ledger::Gbl_CodeChangeRecodeNo = CurRecodeNo;
  ledger::SFrm_CodeChange dlg(this, product::kProductDialogs);
  dlg.showModal();
  if (ledger::Gbl_CodeChangeDone) showProduct(CurRecodeNo);
}
