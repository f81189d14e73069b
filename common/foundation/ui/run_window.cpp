/*
 * Turns the clicks, keys and close requests of a window with a long job into flags for that job.
 * While busy is set, a cancel or a close only raises stop or quit and the window stays; when idle,
 * the same requests lead to unloading it. showIdle switches the display and busy together.
 */
#include "common/foundation/ui/run_window.h"

#include <algorithm>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/gui/vkeys.h"

namespace runwin {

void cancelClick(form::Form& window, bool busy, bool& stop) {
  if (busy) {
    stop = true;
    return;
  }
  window.unload();
}

bool closeQuestion(const CloseTexts& texts, RunFlags flags, bool& cancel) {
  if (flags.busy) {
    // The run is inside this call's event processing: the program ends once it has left its loop.
    if (plat::msgBox(texts.whileBusy, plat::MsgIcon::Question, plat::MsgButtons::YesNo, 1) == plat::MsgResult::Yes) {
      // RunFlags is passed by value but holds references, so this sets the caller's own flag.
      flags.quit = true;
      if (texts.yesStopsRun) flags.stop = true;
    }
    cancel = true;
    return false;
  }
  if (plat::msgBox(texts.quit, plat::MsgIcon::Question, plat::MsgButtons::YesNo) != plat::MsgResult::Yes) {
    cancel = true;
    return false;
  }
  return true;
}

void showIdle(form::Form& window, bool idle, const QString& closeButtonCaption,
              std::span<const char16_t* const> switched, std::initializer_list<const char16_t*> menus, bool& busy) {
  window.setStatusText({});
  window.setText(u"Cmd_Cancel", closeButtonCaption);
  window.find(u"PBar_Print")->setVisible(!idle);
  for (const char16_t* name : switched) {
    const std::vector<int> at = window.indexes(name);
    // A name without indexes is a single control, looked up with -1; one with indexes 0 and 1 is
    // switched twice.
    for (int i : at.empty() ? std::vector<int>{-1} : at) window.find(name, i)->setEnabled(idle);
  }
  for (const char16_t* m : menus) window.menu(m)->setEnabled(idle);
  busy = !idle;
}

void showCloseCaptions(form::Form& window, const Typ_FKey& keys, bool busy, QString& closeCaption,
                       QString& stopCaption) {
  closeCaption = QString::fromStdString(Fnc_FKeyCaption("閉じる", keys, kFKeyClose));
  stopCaption = QString::fromStdString(Fnc_FKeyCaption("中断", keys, kFKeyClose));
  window.setText(u"Cmd_Cancel", busy ? stopCaption : closeCaption);
}

int keyDown(int& keyCode, const Typ_FKey& keys, std::initializer_list<int> entries,
            std::initializer_list<int> passedOn, bool busy, const KeyActions& actions) {
  // Tested before the key table, so an entry assigned to Enter is never looked up.
  if (keyCode == plat::vk::Return) {
    keyCode = 0;
    actions.next();
    return -1;
  }
  const int entry = Fnc_FindFKeyEntry(keys, keyCode, entries);
  if (entry == kFKeyPrint) {
    keyCode = 0;
    // The key is already zeroed, so pressing print during a run does nothing at all.
    if (!busy) actions.print();
  } else if (entry == kFKeyClose) {
    keyCode = 0;
    actions.cancel();
  } else if (entry != -1 && std::ranges::find(passedOn, entry) == passedOn.end()) {
    // Entries in passedOn, and keys with no entry (-1), skip this and keep their code for the
    // caller.
    keyCode = 0;
  }
  return entry;
}

}  // namespace runwin
