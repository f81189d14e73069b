#pragma once
// The IME modes of the boxes made real in the running input method. A box keeps its mode (set
// through form::setImeMode, controls.h); whenever the focus reaches a box, in any window of the
// program, its mode is carried out once the focus is there:
//   1, 4, 5, 6, 7  the input method is switched on;
//   2, 8           it is switched off (the clerk may switch it on again);
//   3              it is switched off and the box takes its keys straight from the keyboard even
//                  when the clerk switches it on: the box tells the input method that it takes
//                  no input, so the number boxes always get digits;
//   0, others      the input method is left as it is.
// The input method is reached through one small interface, so that a test can put its own in
// place and see what the boxes ask for.
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace form {

enum class ImeSwitch { Leave, On, Off };
ImeSwitch imeSwitchOf(int mode);
// Mode 3: the input method gets no keys and no text from the box.
inline bool imeLocked(int mode) { return mode == 3; }

class InputMethodSwitch {
 public:
  virtual ~InputMethodSwitch() = default;
  // Switches the input method of the focused box on or off. Failures (no input method running, a
  // daemon that does not answer) are silent: the clerk types on as before.
  virtual void setOn(bool on) = 0;
};

// The switch for the session's input method, as Qt chose it from QT_IM_MODULE:
// fcitx5 ("fcitx", "fcitx5") through its D-Bus controller, ibus ("ibus") through its daemon's
// global engine, anything else a switch that does nothing.
std::unique_ptr<InputMethodSwitch> sessionInputMethodSwitch();
// The one in use, made by sessionInputMethodSwitch at first use. replaceInputMethodSwitch puts
// another in place (tests) and hands back the one it replaces.
InputMethodSwitch& inputMethodSwitch();
std::unique_ptr<InputMethodSwitch> replaceInputMethodSwitch(std::unique_ptr<InputMethodSwitch> next);

// Applies the box's mode now when it has the focus, and from then on whenever it gets the focus.
void followImeMode(QWidget* box, int mode);

namespace ibus {
// Which engine switching on or off selects, from the engine in use, the one remembered from the
// last switch the other way, and the engines the daemon has at hand (in its order). Keyboard
// layouts are the engines named "xkb:...". Empty when nothing needs to change.
QString engineFor(bool on, const QString& current, const QString& remembered, const QStringList& engines);
}  // namespace ibus

}  // namespace form
