/*
 * Gives Alt + letter and two entries of the function-key table their turn before the focused
 * control. An application-wide filter claims the letter while Qt is still looking for shortcuts,
 * so that it arrives as an ordinary key press; layoutWindowKey then tries it as an access key and
 * only afterwards looks it up in the table.
 */
#include "invoice/ui/window_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "common/foundation/keys.h"

namespace invoice {

namespace {
// The access key of a caption: the character after a single '&'.
QChar accessKeyOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // A doubled '&' is a literal ampersand, so both are skipped: "A&&B(&S)" yields S, not '&'.
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}
class AccessKeyFilter : public QObject {
 public:
  explicit AccessKeyFilter(QWidget* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(obj);
    // The filter sits on the application and sees the events of other windows too; those pass
    // untouched.
    if (!w || w->window() != window_) return false;
    if ((k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) != Qt::AltModifier) return false;
    if (k->key() < Qt::Key_A || k->key() > Qt::Key_Z) return false;
    // Accepted here, the key is delivered as a key press to the focused control and so to the
    // window's key preview.
    k->accept();
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

// The window owns the filter, which therefore goes when the window does. One call per window is
// enough.
void takeAccessKeys(QWidget* window) { qApp->installEventFilter(new AccessKeyFilter(window)); }

bool pressAccessKey(QWidget* window, int keyCode, int shift) {
  if (shift != 4 || keyCode < 'A' || keyCode > 'Z') return false;
  const QChar key(keyCode);
  // Buttons are searched before labels, so a button wins a letter that both carry.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(window) || !b->isEnabled() || accessKeyOf(b->text()) != key) continue;
    b->setFocus(Qt::ShortcutFocusReason);
    b->click();
    return true;
  }
  for (QLabel* l : window->findChildren<QLabel*>()) {
    QWidget* buddy = l->buddy();
    if (!buddy || !l->isVisibleTo(window) || !buddy->isVisibleTo(window) || !buddy->isEnabled()) continue;
    if (accessKeyOf(l->text()) != key) continue;
    buddy->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return false;
}

void layoutWindowKey(QWidget* window, int& keyCode, int shift, const std::function<void()>& onRegister,
                     const std::function<void()>& onClose) {
  if (pressAccessKey(window, keyCode, shift)) {
    keyCode = 0;
    return;
  }
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyRegister, kFKeyClose})) {
    case kFKeyRegister:
      // Without a save action the key keeps its code and stays available to the focused control.
      if (!onRegister) return;
      keyCode = 0;
      onRegister();
      break;
    case kFKeyClose:
      keyCode = 0;
      onClose();
      break;
    default: break;
  }
}

}  // namespace invoice
