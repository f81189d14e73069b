#include "export/ui/focus_display.h"

#include <QAbstractButton>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"

namespace exportui {

namespace {

// Option buttons keep their colour, and so do the push buttons, whose standard face never showed a
// back colour: a white 出力 after the first visit would look like another kind of button.
bool keepsColour(const QWidget* control) { return qobject_cast<const QAbstractButton*>(control) != nullptr; }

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
