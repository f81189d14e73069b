#include "export/ui/focus_display.h"

#include <QRadioButton>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"

namespace exportui {

namespace {

// Option buttons keep their colour: a coloured back would hide which button of the group is chosen.
bool keepsColour(const QWidget* control) { return qobject_cast<const QRadioButton*>(control) != nullptr; }

}  // namespace

void Fnc_GotFocusDisp(form::Form& window, QWidget* control) {
  if (!control) return;
  window.setStatusText(control->toolTip());
  if (!keepsColour(control)) form::setBackColor(control, kFocusBack);
}

void Fnc_LostFocusDisp(form::Form& window, QWidget* control) {
  if (!control) return;
  window.setStatusText({});
  if (!keepsColour(control)) form::setBackColor(control, kNormalBack);
}

void showFocusOn(form::Form& window, std::initializer_list<QStringView> names) {
  for (QStringView name : names) {
    const QString n = name.toString();
    auto& ev = window.on(n);
    ev.gotFocus = [&window, n](int i) { Fnc_GotFocusDisp(window, window.find(n, i)); };
    ev.lostFocus = [&window, n](int i, form::FocusLeave why) {
      if (why == form::FocusLeave::InWindow) Fnc_LostFocusDisp(window, window.find(n, i));
    };
  }
}

}  // namespace exportui
