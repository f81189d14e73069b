/*
 * Adapts the general ledger editor to customers by giving it the customer tables, settings and
 * messages, and by overriding its record steps. The overrides share one working pair,
 * Gbl_Tokuisaki and Gbl_Tokuisaki2: reading or clearing replaces both halves, recordTexts turns
 * them into box texts, and saving merges edited texts into them.
 */
#include "customer_ledger/ui/main_window.h"

#include "common/index/ui/help_dialogs.h"
#include "customer_ledger/core/customer_store.h"
#include "customer_ledger/ui/form_tables.h"

SFrm_Main::SFrm_Main(const QString& exePath)
    : EditorWindow(customerform::formSpec(),
                   {.dialogs = &customer::kCustomerDialogs,
                    .boxes = customerform::editorBoxes(),
                    .search = Fnc_SearchTokuisaki,
                    .table = idx::customerTable,
                    .files = {.customers = true},
                    .journal = customer::journalDataSet,
                    .countRecord = KanriRec_Tokuisaki,
                    .fillItem = kWinfoTokuisakiFill,
                    .digitsItem = kWinfoTokuisakiDigits,
                    .keepAsNew = "読込得意先の内容を新規データにしますか？",
                    .noName = "社名又は店名を入力して下さい。",
                    .helpMenu = "MENU_HelpShow",
                    .aboutMenu = "MENU_About",
                    .findUnfilledNumber = true},
                   exePath) {
  buildEditor(customerform::controls(), customerform::menus());
  // Has to follow buildEditor, which receives the controls that box 7 belongs to.
  setText(u"Text1", 7, customerform::kSlipTypeAtStart);
}

bool SFrm_Main::readRecord(std::int32_t recNo) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  if (!Fnc_ReadTokuisaki(recNo, t, t2)) return false;
  Gbl_Tokuisaki = t;
  Gbl_Tokuisaki2 = t2;
  return true;
}

void SFrm_Main::clearRecord() {
  Gbl_Tokuisaki = Fnc_ClearTokuisaki();
  Gbl_Tokuisaki2 = Fnc_ClearTokuisaki2();
}

ledger::EditorTexts SFrm_Main::recordTexts() const {
  const customer::BoxTexts texts = customer::Fnc_CustomerTexts(Gbl_Tokuisaki, Gbl_Tokuisaki2);
  return {texts.begin(), texts.end()};
}

ledger::SaveOutcome SFrm_Main::saveRecord(std::int32_t& recNo, const std::string& number,
                                          const ledger::EditorTexts& texts, const ledger::EditorFlags& keep) {
  // The texts are merged into copies, so any outcome but Saved leaves the working pair as it was.
  // Starting from the working pair also gives Fnc_TextToCustomer the present values to merge into.
  Typ_Tokuisaki t = Gbl_Tokuisaki;
  Typ_Tokuisaki2 t2 = Gbl_Tokuisaki2;
  customer::Fnc_TextToCustomer(ledger::boxArray<customer::BoxTexts>(texts), ledger::boxArray<customer::BoxFlags>(keep),
                               t, t2);
  // recNo goes on by reference, so a record number set by saveCustomer reaches the caller.
  const ledger::SaveOutcome outcome = customer::saveCustomer(recNo, number, t, t2);
  if (outcome == ledger::SaveOutcome::Saved) {
    Gbl_Tokuisaki = t;
    Gbl_Tokuisaki2 = t2;
  }
  return outcome;
}

void SFrm_Main::openLookup() {
  SFrm_TokuisakiHELP dlg(this);
  dlg.showModal();
}
