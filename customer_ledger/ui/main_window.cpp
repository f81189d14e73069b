#include "customer_ledger/ui/main_window.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "customer_ledger/core/customer_store.h"
#include "customer_ledger/shared/editor_handlers.h"
#include "customer_ledger/ui/form_tables.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/desktop.h"
#include "platform/gui/vkeys.h"

namespace {

int itemOf(int box) { return customerform::kBoxes[static_cast<std::size_t>(box)].item; }

}  // namespace

SFrm_Main::SFrm_Main(const QString& exePath) : Form(customerform::formSpec()), exePath_(exePath) {
  build(customerform::controls());
  buildMenu(customerform::menus());
  for (int i = 0; i < customerform::kBoxCount; ++i)
    Text1(i)->setMaxLength(customerform::kBoxes[static_cast<std::size_t>(i)].maxChars);
  setText(u"Text1", 7, customerform::kSlipTypeAtStart);
  wireEvents();
}

QLineEdit* SFrm_Main::Text1(int i) const { return ctl<QLineEdit>(u"Text1", i); }

void SFrm_Main::wireEvents() {
  form::Events& box = on("Text1");
  box.gotFocus = [this](int i) { Text1_GotFocus(i); };
  box.lostFocus = [this](int i, form::FocusLeave why) {
    // A message box or dialog in front leaves the box where it is: nothing is read.
    if (i != customerform::kNumberBox || why != form::FocusLeave::InWindow) return;
    if (std::exchange(skipNumberLeave_, false)) return;
    readByNumber();
  };
  box.keyDown = [this](int i, int& keyCode, int) { Text1_KeyDown(i, keyCode); };
  box.keyPress = [this](int i, int& keyAscii) { Text1_KeyPress(i, keyAscii); };

  ledger::wireEditorCommands(*this, {.save = [this] { saveCommand(); },
                                     .newRecord = [this] { newCommand(); },
                                     .lookup = [this] { lookup(); },
                                     .renumber = [this] { renumberCommand(); },
                                     .browse = [this](bool next) { browse(next); }});
  on("MENU_HelpShow").click = [](int) { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); };
  on("MENU_About").click = [this](int) {
    SFrm_About about(this);
    about.showModal();
  };
}

void SFrm_Main::Form_Load() {
  if (!Fnc_StartMainWindow(*this, exePath_, {.customers = true})) return;
  // A customer write that ended mid-way (its program gone) is put back before anything is read;
  // one still running is left to its writer.
  journal::recoverOnOpen(customer::journalDataSet());
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_SetFKeyDisp();
  // Unreadable settings stay blank: no IME control, no filter, no clear after save, no save from
  // the last box, no zero fill.
  Fnc_ReadKanri(KanriRec_IMETokuisaki, Gbl_IMETokuisaki);
  Fnc_ReadKanri(KanriRec_StringKindTokuisaki, Gbl_StringKindTokuisaki);
  Fnc_ReadKanri(KanriRec_Winfo, Gbl_Winfo);
  setStored(0);
  Fnc_DispDataCount();
  Gbl_WriteBusy = false;
  Text1(customerform::kNumberBox)->setFocus(Qt::OtherFocusReason);
}

bool SFrm_Main::Fnc_SetFKeyDisp() { return ledger::setEditorCaptions(*this); }

bool SFrm_Main::Fnc_DispDataCount() {
  Typ_Kanri count;
  const bool ok = Fnc_ReadKanri(KanriRec_Tokuisaki, count);
  setText(u"Label2", QString("登録数(%1件)").arg(ok ? count.Value1[0] : 0));
  return ok;
}

bool SFrm_Main::Fnc_ClearData() {
  for (int i = 0; i < customerform::kBoxCount; ++i)
    setText(u"Text1", i, customerform::kBoxes[static_cast<std::size_t>(i)].cleared);
  shown_.reset();
  return true;
}

bool SFrm_Main::Fnc_CustomerBuffToText() {
  const customer::BoxTexts texts = customer::Fnc_CustomerTexts(Gbl_Tokuisaki, Gbl_Tokuisaki2);
  for (int i = 0; i < customerform::kBoxCount; ++i)
    setText(u"Text1", i, QString::fromStdString(texts[static_cast<std::size_t>(i)]));
  // What the boxes hold now, cut to their caps: the marks of unedited boxes.
  shown_ = boxTexts();
  return true;
}

customer::BoxTexts SFrm_Main::boxTexts() const {
  customer::BoxTexts t;
  for (int i = 0; i < customerform::kBoxCount; ++i) t[static_cast<std::size_t>(i)] = Text1(i)->text().toStdString();
  return t;
}

bool SFrm_Main::Fnc_SetTokuisakiNoToText(int index) {
  if (Gbl_Winfo.Item[kWinfoTokuisakiFill] != 1) return true;
  if (auto filled = ledger::zeroFilledNumber(Text1(index)->text().toStdString(), Gbl_Winfo.Item[kWinfoTokuisakiDigits]))
    setText(u"Text1", index, QString::fromStdString(*filled));
  return true;
}

void SFrm_Main::setStored(std::int32_t recNo) {
  Gbl_TokuisakiRecodeNo = recNo;
  menu(u"MENU_ChangeCode")->setEnabled(recNo != 0);
}

void SFrm_Main::Text1_GotFocus(int index) {
  QLineEdit* box = Text1(index);
  box->selectAll();
  form::setImeMode(box, Gbl_IMETokuisaki.Item[static_cast<std::size_t>(itemOf(index))]);
}

void SFrm_Main::Text1_KeyPress(int index, int& keyAscii) {
  ledger::filterBoxKey(Gbl_StringKindTokuisaki.Item[static_cast<std::size_t>(itemOf(index))], keyAscii);
}

void SFrm_Main::Text1_KeyDown(int index, int& keyCode) {
  const bool forward = keyCode == plat::vk::Return || keyCode == plat::vk::Down;
  if (index == customerform::kNumberBox) {
    if (keyCode == Gbl_FKey.KeyCode[kFKeyList] && keyCode > 0) {
      lookup();
      keyCode = 0;
    } else if (keyCode == plat::vk::Up) {
      keyCode = 0;
    } else if (forward) {
      // The number is zero-filled as the box is left, where the customer is read by it.
      if (!Fnc_CutAtNulAndTrim(Text1(index)->text().toStdString(), 1).empty())
        ledger::Fnc_SetNextFocus(*this, index);
      keyCode = 0;
    }
    return;
  }
  if (keyCode == plat::vk::Up) {
    ledger::Fnc_SetBeforeFoucs(*this, index);
    keyCode = 0;
  } else if (forward) {
    keyCode = 0;
    if (index == customerform::kLastBox) {
      if (Gbl_Winfo.Item[kWinfoSaveAfterLast] == 1) saveCommand();
    } else {
      ledger::Fnc_SetNextFocus(*this, index);
    }
  }
}

// The window sees every key first; the key then goes on to the focused box (which is how the list
// key reaches box 0). While a save runs no key reaches the window or its boxes.
void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  if (Gbl_WriteBusy) {
    keyCode = 0;
    return;
  }
  switch (ledger::editorKey(keyCode)) {
    case ledger::EditorKey::Clear: clearCommand(); break;
    case ledger::EditorKey::Save: saveCommand(); break;
    case ledger::EditorKey::Previous: browse(false); break;
    case ledger::EditorKey::Next: browse(true); break;
    case ledger::EditorKey::Close: unload(); break;
    case ledger::EditorKey::None: break;
  }
}

void SFrm_Main::Form_Unload(bool& cancel) { ledger::editorUnload(Gbl_WriteBusy, cancel); }
