#pragma once
// The layout windows on a folder whose SPRINT holds the standard layout, with the default keys and
// a recording printer of A4 paper, a quarter inch it cannot reach on every side and 600 dpi.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "common/foundation/keys.h"
#include "invoice/default_layout.h"
#include "platform/gui/form.h"
#include "platform/print/recording_page.h"
#include "tests/invoice/sprint_fixture.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace invoicetest {

inline plat::RecordingPage::Setup a4Printer() {
  plat::RecordingPage::Setup s;
  s.printers = {"Office-Laser", "Invoice-Printer"};
  s.defaultPrinter = "Office-Laser";
  s.paperWidth = 8.27;
  s.paperHeight = 11.69;
  s.left = s.top = s.right = s.bottom = 0.25;
  s.dotsPerInch = 600;
  return s;
}

class LayoutFolder : public SprintFiles {
 public:
  explicit LayoutFolder(bool standardLayout = true) {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    Fnc_SetInputColors();
    page = &plat::installRecordingPage(a4Printer());
    if (standardLayout) {
      EXPECT_TRUE(Fnc_SeikyuLayoutFileInit());
    }
  }
  ~LayoutFolder() { plat::setPrinter(nullptr); }
  plat::RecordingPage* page = nullptr;
};

// Shows the window and makes it the active one, as a clerk's window is.
inline bool showActive(form::Form* w) {
  if (!w->showForm()) return false;
  w->activateWindow();
  for (int i = 0; i < 100 && !w->isActiveWindow(); ++i) QTest::qWait(10);
  return w->isActiveWindow();
}
// Keys go to the focused control, as the keyboard sends them.
inline QWidget* keyTarget() {
  if (QWidget* f = QApplication::focusWidget()) return f;
  return QApplication::activeWindow();
}
inline QString focusedName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : ""; }
inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(keyTarget(), key, mods);
  QApplication::processEvents();
}
inline void type(const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, keyTarget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  QApplication::processEvents();
}

// Every caption of the window fits its control: no label, button or check box cuts its text.
inline void expectNoClippedText(QWidget* window) {
  for (auto* label : window->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
    if (label->wordWrap()) {
      // A wrapping label must show all its lines.
      EXPECT_LE(label->heightForWidth(label->width()), label->height())
          << label->objectName().toStdString() << " " << label->text().toStdString();
      continue;
    }
    const int need = label->fontMetrics().horizontalAdvance(QString(label->text()).remove('&'));
    EXPECT_LE(need, label->contentsRect().width()) << label->objectName().toStdString() << " "
                                                   << label->text().toStdString();
  }
  for (auto* b : window->findChildren<QAbstractButton*>()) {
    if (b->text().isEmpty() || !b->isVisibleTo(window)) continue;
    const int need = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) +
                     (qobject_cast<QCheckBox*>(b) ? 20 : 6);
    EXPECT_LE(need, b->width()) << b->objectName().toStdString() << " " << b->text().toStdString();
  }
}

}  // namespace invoicetest
