#pragma once
// Lets queued window-system events (activation, focus) arrive: processes events until the
// condition holds, giving up after a generous bound so that a broken case fails instead of hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "tests/support/gui_keys.h"

template <class Pred>
bool processUntil(Pred done, int boundMs = 10000) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Offscreen nothing gives a window the focus back when another window or a dialog closes; a desktop
// does.
inline void reactivate(QWidget& w) {
  w.activateWindow();
  EXPECT_TRUE(processUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }));
}

// clearQuitRequest: one definition, beside the key helpers.
using testsupport::clearQuitRequest;
