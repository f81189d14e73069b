#pragma once
// Drives a modal dialog that a command opens: keys go to it once it has the focus, then the window
// behind gets the focus back (offscreen nothing else gives it back).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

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

// Runs `act` once on the first shown top-level window that `match` takes, however long the command
// takes to show it: a single timer fired before a slow machine showed the window left the test
// waiting on a modal nobody closes. Looks every 10 ms until it acts or the returned timer goes.
inline std::unique_ptr<QTimer> actWhenShown(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(10);
  QTimer* t = timer.get();
  QObject::connect(t, &QTimer::timeout, t, [t, match = std::move(match), act = std::move(act)] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && match(w)) {
        t->stop();
        act(w);
        return;
      }
  });
  t->start();
  return timer;
}

}  // namespace testsupport
