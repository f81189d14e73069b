#pragma once
// The focus display of the export windows: the control that has the focus shows its tooltip in the
// status bar and, when it is a box or a drop-down, a light yellow back; the control it leaves gets
// a white back and an empty status bar. Buttons keep their face. The sales summary window and the
// two ledger export windows show the focus this one way.
#include <QStringView>
#include <initializer_list>

class QWidget;
namespace form {
class Form;
}

namespace exportui {

inline constexpr unsigned kFocusBack = 0xC0FFFF;   // light yellow, 0x00BBGGRR
inline constexpr unsigned kNormalBack = 0xFFFFFF;  // white

void Fnc_GotFocusDisp(form::Form& window, QWidget* control);
void Fnc_LostFocusDisp(form::Form& window, QWidget* control);

// Registers the focus display as GotFocus and LostFocus of the named controls (arrays included). A
// control left only because another window came in front (a message box) keeps its look.
void showFocusOn(form::Form& window, std::initializer_list<QStringView> names);

}  // namespace exportui
