#pragma once
// Drives a modal dialog that a command opens: keys go to it once it has the focus, then the window
// behind gets the focus back (offscreen nothing else gives it back).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "tests/platform/gui/gui_wait.h"

namespace testsupport {

// Lets `keys` drive the dialog of type D that `trigger` opens, then gives `window` the focus back;
// false when no such dialog showed up. D is a form::Form.
template <class D>
bool inDialog(QWidget& window, const std::function<void()>& trigger, const std::function<void(D&)>& keys) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<D*>(t); d && d->isVisible() && d->isLoaded()) {
        seen = true;
        d->activateWindow();
        EXPECT_TRUE(processUntil([&] { return d->isActiveWindow() && QApplication::focusWidget(); }));
        keys(*d);
        if (d->isLoaded()) d->unload();
      }
  });
  trigger();
  // The look for the dialog runs before this returns, also when nothing opened.
  QCoreApplication::processEvents();
  window.activateWindow();
  EXPECT_TRUE(processUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); }));
  return seen;
}

}  // namespace testsupport
