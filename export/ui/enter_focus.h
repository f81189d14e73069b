#pragma once
// The Enter key of the export windows and their dialogs: the focus moves to the control of the next
// tab index, an option group counting as one stop that takes the focus on its selected button.
#include <QWidget>
#include <functional>
#include <vector>

namespace exportui {

// tabOrder: the window's controls in tab order (frames and labels included; they never take the
// focus). An option group is a run of option buttons with the same parent. setFocusTo gives a
// control the focus and says whether it took it. After one round without a control that takes
// the focus the walk gives up, so a window whose controls are all disabled does not hang.
void nextControlFocus(const std::vector<QWidget*>& tabOrder, QWidget* focused,
                      const std::function<bool(QWidget*)>& setFocusTo);

// Gives a control the focus; false when it cannot take it (hidden, disabled, never focusable).
bool setFocusTo(QWidget* control);

}  // namespace exportui
