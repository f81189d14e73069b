#pragma once
// Handlers of the ledger editors' main windows, shared by the customer and the product ledger.
//
// Box-to-box moves: Up goes to the nearest usable box before, Enter and Down to the nearest after, both in
// index order of the window's box array (Text1). A box counts when it is visible and enabled; the
// search stops at the first or last box without moving.
#include <optional>
#include <string>

#include "platform/gui/form.h"

namespace ledger {

// Focuses the nearest visible and enabled box before `index`, down to box 0; true.
bool Fnc_SetBeforeFoucs(form::Form& window, int index);
// Focuses the nearest visible and enabled box after `index`, up to the last box; true.
bool Fnc_SetNextFocus(form::Form& window, int index);

// Zero fill of a ledger number (KANRI record 24 items 60/61 customers, 62/63 products): the trimmed
// text padded on the left with "0" to `digits` characters; "" for an empty text; nullopt, the box
// left as typed (not even trimmed), when it already has `digits` characters or more. Padding stops
// at the 8 characters of the number field: a longer pad would be cut back and name another record.
std::optional<std::string> zeroFilledNumber(const std::string& text, int digits);

}  // namespace ledger
