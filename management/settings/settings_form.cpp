#include "management/settings/settings_form.h"

#include <QListWidget>

#include "common/foundation/keys.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

namespace settings {

void swapListRows(QListWidget* list, int a, int b) {
  QListWidgetItem* ia = list->item(a);
  QListWidgetItem* ib = list->item(b);
  if (!ia || !ib || a == b) return;
  const int current = list->currentRow();
  const QString text = ia->text();
  const int data = form::itemData(list, a);
  const bool checked = isRowChecked(list, a);
  ia->setText(ib->text());
  form::setItemData(list, a, form::itemData(list, b));
  setRowChecked(list, a, isRowChecked(list, b));
  ib->setText(text);
  form::setItemData(list, b, data);
  setRowChecked(list, b, checked);
  if (current == a) list->setCurrentRow(b);
  else if (current == b) list->setCurrentRow(a);
}

bool isRowChecked(const QListWidget* list, int row) {
  const QListWidgetItem* item = list->item(row);
  return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked;
}

void setRowChecked(QListWidget* list, int row, bool checked) {
  QListWidgetItem* item = list->item(row);
  if (item && (item->flags() & Qt::ItemIsUserCheckable)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

SettingsForm::SettingsForm(const form::FormSpec& spec, QWidget* owner, const char* buttons)
    : Form(spec, owner), buttons_(QString::fromUtf8(buttons)) {
  on(buttons_).click = [this](int index) {
    if (index == 0) registerClick();
    else if (index == 1) unload();
  };
}

void SettingsForm::Form_Load() {
  fileOpen_ = openKanriFile();
  if (!fileOpen_) {
    plat::msgBox(kMsgOpenFailed, plat::MsgIcon::Critical);
    return;
  }
  loaded_ = loadRecords();
  if (loaded_) Fnc_SetFKeyDisp();
}

bool SettingsForm::Fnc_ReadFailed() {
  plat::msgBox(kMsgOpenFailed, plat::MsgIcon::Critical);
  return false;
}

void SettingsForm::Form_KeyDown(int& keyCode, int) {
  // A key that closed the window may come back from the parents of the control it was meant for.
  if (!isLoaded()) return;
  // The key is left to the focused control as well.
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch,
                                                kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeyRegister: registerClick(); break;
    case kFKeyClose: unload(); break;
    default: break;
  }
}

void SettingsForm::Form_Unload(bool&) {
  if (fileOpen_) {
    closeKanriFile();
    fileOpen_ = false;
  }
  loaded_ = false;
}

bool SettingsForm::Fnc_SetFKeyDisp() {
  setText(buttons_, 0, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(buttons_, 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

void SettingsForm::registerClick() {
  if (plat::msgBox(kMsgAskRegister, plat::MsgIcon::Question, plat::MsgButtons::YesNo, 0) != plat::MsgResult::Yes)
    return;
  // Without the management file there is nothing to lock: the writer would fail at its first lock.
  // Controls that were never filled from the records would be written over them as they stand.
  const bool ok = fileOpen_ && loaded_ && writeRecords();
  if (!ok) {
    plat::msgBox(kMsgRegisterFailed, plat::MsgIcon::Critical);
    return;
  }
  plat::msgBox(kMsgRegistered, plat::MsgIcon::Information);
  afterRegistered();
}

}  // namespace settings
