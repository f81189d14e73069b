#include "platform/gui/guarded_app.h"

#include <exception>

#include "platform/core/msgbox.h"

namespace plat {

bool deliverGuarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    // The box runs a nested event loop: an exception from an event delivered inside it is caught
    // there again, so one failure never stacks boxes without end.
    static bool showing = false;
    if (!showing) {
      showing = true;
      try {
        msgBox(kMsgUnexpectedError, MsgIcon::Critical);
      } catch (...) {
      }
      showing = false;
    }
    return false;
  }
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace plat
