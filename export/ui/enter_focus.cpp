#include "export/ui/enter_focus.h"

#include <QRadioButton>
#include <algorithm>

namespace exportui {

namespace {

bool isOption(const std::vector<QWidget*>& order, int p) {
  return p >= 0 && p < int(order.size()) && qobject_cast<QRadioButton*>(order[std::size_t(p)]) != nullptr;
}

// The bounds [first, end) of the option group that holds position p.
std::pair<int, int> groupAround(const std::vector<QWidget*>& order, int p) {
  QWidget* parent = order[std::size_t(p)]->parentWidget();
  auto same = [&](int q) { return isOption(order, q) && order[std::size_t(q)]->parentWidget() == parent; };
  int first = p, end = p + 1;
  while (same(first - 1)) --first;
  while (same(end)) ++end;
  return {first, end};
}

}  // namespace

bool setFocusTo(QWidget* control) {
  if (!control || !control->isEnabled() || !control->isVisibleTo(control->window()) ||
      control->focusPolicy() == Qt::NoFocus)
    return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

void nextControlFocus(const std::vector<QWidget*>& order, QWidget* focused,
                      const std::function<bool(QWidget*)>& setFocus) {
  const int count = int(order.size());
  if (count == 0) return;
  const auto at = std::ranges::find(order, focused);
  int t = at == order.end() ? -1 : int(at - order.begin());
  for (int visited = 0; visited < count; ++visited) {
    // From an option button the step leads past its whole group.
    t = isOption(order, t) ? groupAround(order, t).second : t + 1;
    if (t > count - 1) t = 0;
    if (isOption(order, t)) {
      const auto [first, end] = groupAround(order, t);
      for (int i = first; i < end; ++i) {
        auto* b = static_cast<QRadioButton*>(order[std::size_t(i)]);
        if (b->isChecked() && setFocus(b)) return;
      }
      continue;  // a group without a selected button is passed over
    }
    if (setFocus(order[std::size_t(t)])) return;
  }
}

}  // namespace exportui
