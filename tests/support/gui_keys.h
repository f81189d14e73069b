#pragma once
// Keys to the focused control of an offscreen window, as the keyboard sends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace testsupport {

inline QWidget* focused() { return QApplication::focusWidget(); }
inline QString focusedName() { return focused() ? focused()->objectName() : QString(); }
inline void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  ASSERT_NE(focused(), nullptr);
  QTest::keyClick(focused(), key, mods);
}
inline void type(const QString& text) {
  ASSERT_NE(focused(), nullptr);
  QTest::keyClicks(focused(), text);
}
// Any text, one key per character as a keyboard or an input method delivers it (keyClicks above
// sends Latin-1 key codes only).
inline void typeText(const QString& text) {
  for (QChar ch : text) {
    ASSERT_NE(focused(), nullptr);
    QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}
// What an input method sends for `preedit` composed key by key into the focused control and then
// committed as `commit` (the same text when not given): the preedit as it grows, then the commit
// with the preedit gone. A commit of nothing cancels the composition.
inline void compose(const QString& preedit, const QString& commit) {
  for (qsizetype n = 1; n <= preedit.size(); ++n) {
    ASSERT_NE(focused(), nullptr);
    QInputMethodEvent e(preedit.left(n), {{QInputMethodEvent::Cursor, static_cast<int>(n), 1, {}}});
    QCoreApplication::sendEvent(focused(), &e);
  }
  ASSERT_NE(focused(), nullptr);
  QInputMethodEvent e;
  e.setCommitString(commit);
  QCoreApplication::sendEvent(focused(), &e);
}
inline void compose(const QString& text) { compose(text, text); }
// Types the text into the focused box over what it holds, then Enter.
inline void enter(const QString& text = {}) {
  if (!text.isEmpty()) {
    if (auto* e = qobject_cast<QLineEdit*>(focused())) e->selectAll();
    type(text);
  }
  press(Qt::Key_Return);
}

// A window that ends the program while it loads asks the application to quit, which makes every
// later modal loop of this test process return at once; running the application's own loop once
// clears that, as the end of a program's run would.
inline void clearQuitRequest() {
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

}  // namespace testsupport
