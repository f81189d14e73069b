#pragma once
// The focus display of the sales summary window, which the customer and product ledger export
// windows use as well: the focused control's tooltip in the status bar and its field light yellow;
// leaving clears the status bar and makes the field white again. The buttons of the output level
// and pattern groups only show and clear their tooltip.
class QWidget;
namespace form {
class Form;
}

void Fnc_GotFocusDisp(form::Form& window, QWidget* control);
void Fnc_LostFocusDisp(form::Form& window, QWidget* control);
