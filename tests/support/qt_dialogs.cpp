// What the window checks need for the dialogs Qt itself provides: showing one as its program does,
// and telling its controls, which have no design names, from the parts Qt makes inside them.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>

#include "platform/gui/program_start.h"
#include "tests/support/window_catalogue.h"

namespace testsupport {

OpenedWindow shownDialog(std::shared_ptr<void> keep, std::unique_ptr<QDialog> dialog) {
  // An English dialog is not the one a clerk meets.
  if (!dialog || !plat::installJapaneseDesktop()) return {};
  dialog->setAttribute(Qt::WA_ShowModal, true);
  dialog->show();
  dialog->activateWindow();
  for (QDeadlineTimer bound(10000); !dialog->isActiveWindow(); QCoreApplication::processEvents(QEventLoop::AllEvents, 20))
    if (bound.hasExpired()) return {};
  struct Both {
    std::shared_ptr<void> keep;
    std::unique_ptr<QDialog> dialog;  // destroyed before its owner
  };
  QDialog* shown = dialog.get();
  return {std::make_shared<Both>(Both{std::move(keep), std::move(dialog)}), shown};
}

namespace {

bool holdsParts(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTabBar*>(w);
}

}  // namespace

bool isControlOf(const QWidget* w, const QWidget* window) {
  if (w == window || w->window() != window || !w->isVisibleTo(window)) return false;
  if (w->objectName().startsWith(QLatin1String("qt_"))) return false;
  if (!w->objectName().isEmpty()) return true;  // a control of the window's design, wherever it stands
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (p->objectName().startsWith(QLatin1String("qt_")) || holdsParts(p)) return false;
  return true;
}

std::string controlName(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName().toStdString();
  QString caption;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) caption = b->text();
  else if (auto* l = qobject_cast<const QLabel*>(w)) caption = l->text();
  std::string out = w->metaObject()->className();
  if (!caption.isEmpty()) out += " \"" + caption.toStdString() + "\"";
  return out;
}

}  // namespace testsupport
