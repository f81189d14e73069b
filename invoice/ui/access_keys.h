#pragma once
// Alt + letter from any control of a layout window, as the clerks use it: the button whose caption
// carries that access key is pressed, or the control after the label that carries it gets the
// focus. Qt leaves Alt + letter to a focused text box or list (they take it as typing), so the
// windows pass their previewed keys through here first.
class QWidget;

namespace invoice {
// Makes Alt + letter reach the window's key preview (Form_KeyDown) instead of Qt's shortcut map,
// which gives it to a focused text box or list or, with the same letter twice, to neither.
void takeAccessKeys(QWidget* window);
// True when the key was an access key of a visible, enabled control of the window (keyCode is a
// virtual-key code, shift the Shift/Ctrl/Alt bits 1/2/4).
bool pressAccessKey(QWidget* window, int keyCode, int shift);
}  // namespace invoice
