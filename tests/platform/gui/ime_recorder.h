#pragma once
// Stands in for the running input method while it lives: remembers each switch the boxes ask for,
// with the widget that had the focus when the request went out.
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ime.h"

namespace testsupport {

class ImeRecorder {
 public:
  ImeRecorder() : previous_(form::replaceInputMethodSwitch(std::make_unique<Recording>(calls))) {}
  ~ImeRecorder() { form::replaceInputMethodSwitch(std::move(previous_)); }
  ImeRecorder(const ImeRecorder&) = delete;
  ImeRecorder& operator=(const ImeRecorder&) = delete;

  // Lets the focus change settle and gives what reached the input method since the last look,
  // as "<focused widget> on" or "<focused widget> off".
  std::vector<std::string> take() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;

 private:
  struct Recording : form::InputMethodSwitch {
    explicit Recording(std::vector<std::string>& to) : to(to) {}
    void setOn(bool on) override {
      QWidget* w = QApplication::focusWidget();
      to.push_back((w ? w->objectName().toStdString() : std::string("(none)")) + (on ? " on" : " off"));
    }
    std::vector<std::string>& to;
  };
  std::unique_ptr<form::InputMethodSwitch> previous_;
};

// What the box answers when an input method plugin asks whether it takes input.
inline bool takesInputMethod(QWidget* box) {
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
  QCoreApplication::sendEvent(box, &query);
  return query.value(Qt::ImEnabled).toBool();
}

}  // namespace testsupport
