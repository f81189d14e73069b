#include "export/lindquave/focus_display.h"

#include <QLineEdit>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"

namespace {

constexpr form::Color kFocused = 0xC0FFFF;  // light yellow
constexpr form::Color kNormal = 0xFFFFFF;

// Only a field shows a back colour; the groups' buttons keep theirs by name, and a push button's
// face does not change with the focus on the clerk's screen.
bool takesColour(QWidget* control) {
  const QString name = control->objectName();
  if (name.startsWith(QStringLiteral("Opt_Pattern")) || name.startsWith(QStringLiteral("Opt_OutLevel"))) return false;
  return qobject_cast<QLineEdit*>(control) != nullptr;
}

}  // namespace

void Fnc_GotFocusDisp(form::Form& window, QWidget* control) {
  if (!control) return;
  window.setStatusText(control->toolTip());
  if (takesColour(control)) form::setBackColor(control, kFocused);
}

void Fnc_LostFocusDisp(form::Form& window, QWidget* control) {
  if (!control) return;
  window.setStatusText({});
  if (takesColour(control)) form::setBackColor(control, kNormal);
}
