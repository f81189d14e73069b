#pragma once
// The keys every layout window takes before its controls: Alt + letter from any control, as the
// clerks use it (the button whose caption carries that access key is pressed, or the control after
// the label that carries it gets the focus; Qt would leave it to a focused text box or list, which
// take it as typing), then the save key (登録) and the close key (戻る) of the function-key table.
#include <functional>

class QWidget;

namespace invoice {
// Makes Alt + letter reach the window's key preview (Form_KeyDown) instead of Qt's shortcut map,
// which gives it to a focused text box or list or, with the same letter twice, to neither.
void takeAccessKeys(QWidget* window);
// True when the key was an access key of a visible, enabled control of the window (keyCode is a
// virtual-key code, shift the Shift/Ctrl/Alt bits 1/2/4).
bool pressAccessKey(QWidget* window, int keyCode, int shift);
// The window's previewed key: access keys, then the save key runs onRegister (when given) and the
// close key onClose; a key used here is consumed (keyCode 0).
void layoutWindowKey(QWidget* window, int& keyCode, int shift, const std::function<void()>& onRegister,
                     const std::function<void()>& onClose);

}  // namespace invoice
