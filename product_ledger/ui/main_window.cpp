/*
 * Supplies the product side of the shared editor window. The constructor passes the product's
 * dialogs, boxes, search and journal to the base, then builds the controls. GoodsBuff is the state
 * the methods share: readRecord and clearRecord replace it, recordTexts turns it into box texts,
 * and saveRecord lays the edited boxes over a copy of it.
 */
#include "product_ledger/ui/main_window.h"

#include <QLineEdit>

#include "common/index/ui/help_dialogs.h"
#include "product_ledger/core/product_store.h"
#include "product_ledger/ui/form_tables.h"

SFrm_Main::SFrm_Main(const QString& exePath)
    : EditorWindow(productform::formSpec(),
                   {.dialogs = &product::kProductDialogs,
                    .boxes = productform::editorBoxes(),
                    .search = Fnc_SearchSyouhin,
                    .table = idx::productTable,
                    .files = {.products = true},
                    .journal = product::journalDataSet,
                    .countRecord = KanriRec_Syouhin,
                    .fillItem = kWinfoSyouhinFill,
                    .digitsItem = kWinfoSyouhinDigits,
                    .keepAsNew = "読込商品の内容を新規データにしますか？",
                    .noName = "品名又は規格を入力して下さい。",
                    .helpMenu = "MENU_HELP1",
                    .aboutMenu = "MENU_HELP_SUB",
                    .fillOnEnter = true},
                   exePath) {
  buildEditor(productform::controls(), productform::menus());
}

bool SFrm_Main::readRecord(std::int32_t recNo) {
  // Reading into a local keeps GoodsBuff as it was when the read fails.
  Typ_Syouhin g;
  if (!Fnc_ReadSyouhin(recNo, g)) return false;
  GoodsBuff = g;
  return true;
}

void SFrm_Main::clearRecord() { GoodsBuff = Fnc_ClearSyouhin(); }

ledger::EditorTexts SFrm_Main::recordTexts() const {
  const product::BoxTexts texts = product::Fnc_GoodsTexts(GoodsBuff);
  // Text i stays the text of box i, the order Fnc_TextToGoods counts on when the texts come back.
  return {texts.begin(), texts.end()};
}

ledger::SaveOutcome SFrm_Main::saveRecord(std::int32_t& recNo, const std::string& number,
                                          const ledger::EditorTexts& texts, const ledger::EditorFlags& keep) {
  // Starting from a copy carries along the bytes that no box shows and the fields marked in keep.
  // GoodsBuff takes the result only on Saved, so after a refused save it still holds the earlier
  // record.
  Typ_Syouhin g = GoodsBuff;
  product::Fnc_TextToGoods(ledger::boxArray<product::BoxTexts>(texts), ledger::boxArray<product::BoxFlags>(keep), g);
  const ledger::SaveOutcome outcome = product::saveProduct(recNo, number, g);
  if (outcome == ledger::SaveOutcome::Saved) GoodsBuff = g;
  return outcome;
}

void SFrm_Main::openLookup() {
  SFrm_SyouhinHELP dlg(this);
  dlg.showModal();
}

void SFrm_Main::boxLeft(int index) {
  if (index != product::kGenTankaBox && index != product::kBaiTankaBox) return;
  const std::string text = product::leaveText(index, Text1(index)->text().toStdString());
  // Typing 1234.5 in box 9 leaves 1,234.50; a text that formatting does not change is not written
  // again.
  if (QString::fromStdString(text) != Text1(index)->text()) setText(u"Text1", index, QString::fromStdString(text));
}

void SFrm_Main::newBoxes() {
  for (int i : {product::kIrisuBox, product::kGenTankaBox, product::kBaiTankaBox})
    setText(u"Text1", i, productform::kNewNumberText);
}
