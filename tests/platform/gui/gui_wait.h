#pragma once
// Lets queued window-system events (activation, focus) arrive: processes events until the
// condition holds, giving up after a generous bound so that a broken case fails instead of hanging.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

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

// A window that ends the program asks the application to quit, which makes every later modal loop
// of this test process return at once; running the application's own loop once clears that, as the
// end of a program's run would.
inline void clearQuitRequest() {
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}
