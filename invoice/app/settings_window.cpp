/*
 * Gives the settings windows their shared button and key handling: button 0 and the register key
 * both end in registerClick, which asks mayRegister, calls the window's own Fnc_WriteData and
 * reports the result.
 */
#include "invoice/app/settings_window.h"

#include <cstring>

#include "common/foundation/keys.h"
#include "invoice/ui/window_keys.h"
#include "platform/core/msgbox.h"

namespace invoice {

bool oneByteOf(int keyAscii, const char* allowed) {
  // strchr also finds the terminating zero, so key 0 has to be excluded first.
  return keyAscii > 0 && keyAscii < 0x80 && std::strchr(allowed, keyAscii) != nullptr;
}

SettingsWindow::SettingsWindow(const form::FormSpec& spec, QWidget* owner) : Form(spec, owner) {
  on("Command1").click = [this](int i) {
    if (i == 0) registerClick();
    else if (i == 1) unload();
    else otherButton(i);
  };
}

bool SettingsWindow::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

void SettingsWindow::registerClick() {
  // A refusal ends here, without a message from this method.
  if (!mayRegister()) return;
  const bool ok = Fnc_WriteData();
  plat::msgBox(ok ? kMsgRegistered : kMsgRegisterFailed);
}

void SettingsWindow::Form_KeyDown(int& keyCode, int shift) {
  layoutWindowKey(this, keyCode, shift, [this] { registerClick(); }, [this] { unload(); });
}

}  // namespace invoice
