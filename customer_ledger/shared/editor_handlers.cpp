/*
 * Moves the focus between the Text1 boxes and pads typed ledger numbers. Both moves share one
 * search that differs only in start and direction, and they return true even when no box takes the
 * focus.
 */
#include "customer_ledger/shared/editor_handlers.h"

#include <QWidget>
#include <algorithm>

#include "common/foundation/fileio.h"

namespace ledger {
namespace {

bool focusFirstUsable(form::Form& window, int from, int step) {
  const std::vector<int> boxes = window.indexes(u"Text1");
  if (boxes.empty()) return true;
  for (int i = from; i >= boxes.front() && i <= boxes.back(); i += step) {
    QWidget* box = window.find(u"Text1", i);
    // A gap in the indexes gives null and is skipped; isVisibleTo also works while the window
    // itself is not yet shown.
    if (box && box->isVisibleTo(&window) && box->isEnabled()) {
      box->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  return true;
}

}  // namespace

bool Fnc_SetBeforeFoucs(form::Form& window, int index) { return focusFirstUsable(window, index - 1, -1); }
bool Fnc_SetNextFocus(form::Form& window, int index) { return focusFirstUsable(window, index + 1, 1); }

std::optional<std::string> zeroFilledNumber(const std::string& text, int digits) {
  const std::string t = Fnc_CutAtNulAndTrim(text, 1);
  if (t.empty()) return std::string();
  // Characters, not bytes, as the box counts them.
  const auto chars = static_cast<int>(std::count_if(t.begin(), t.end(), [](char c) {
    // Skips UTF-8 continuation bytes, so a multi-byte character counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  // With "12", digits 6 gives "000012" and digits 10 gives "00000012".
  digits = std::min(digits, 8);
  if (chars >= digits) return std::nullopt;
  return std::string(static_cast<std::size_t>(digits - chars), '0') + t;
}

}  // namespace ledger
