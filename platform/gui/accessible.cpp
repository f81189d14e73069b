#include "platform/gui/accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/gui/form.h"

namespace form {
namespace {

// A drop-down as Qt's own interface shows it (its list, and its edit field when it is editable, as
// children; the action that opens the list), but named as a box.
class DropDownInterface : public QAccessibleWidget {
 public:
  explicit DropDownInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    return QAccessibleWidget::text(t);  // the name: the accessible name, else the buddy label's
  }
  int childCount() const override { return box()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == box()->view()) return 0;
    if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QLineEdit* edit = box()->isEditable() ? box()->lineEdit() : nullptr;
    return edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))) ? child(1) : nullptr;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (box()->view()->isVisible()) box()->hidePopup();
    else box()->showPopup();
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(object()); }
};

class WindowInterface : public QAccessibleWidget {
 public:
  explicit WindowInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
  // Asked each time: a form becomes modal only when it is shown so.
  QAccessible::Role role() const override {
    const QWidget* w = widget();
    const auto* f = qobject_cast<const Form*>(w);
    const bool dialog = f ? f->isDialog() : w->windowType() == Qt::Dialog || w->isModal();
    return dialog ? QAccessible::Dialog : QAccessible::Window;
  }
  // A message box is named by its title and described by its message, which Qt would otherwise
  // give through the alert role.
  QString text(QAccessible::Text t) const override {
    auto* box = qobject_cast<QMessageBox*>(object());
    if (box && t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) return box->text();
    return QAccessibleWidget::text(t);
  }
};

// Called for each class of an object from the most derived up, before Qt's own interfaces; a class
// with an interface of Qt's own below QWidget (a dialog, a main window) keeps it, but a message box,
// which Qt reports as an alert, is a dialog too.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
  if (className == QLatin1String("QComboBox")) {
    if (auto* box = qobject_cast<QComboBox*>(object)) return new DropDownInterface(box);
  } else if (className == QLatin1String("QMessageBox")) {
    if (auto* box = qobject_cast<QMessageBox*>(object)) return new WindowInterface(box);
  } else if (className == QLatin1String("QWidget")) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) return new WindowInterface(w);
  }
  return nullptr;
}

}  // namespace

void nameFileDialogBoxes(QFileDialog* dialog) {
  // Qt's names for the parts of its file dialog.
  static const char* const captioned[][2] = {{"lookInLabel", "lookInCombo"}, {"fileTypeLabel", "fileTypeCombo"}};
  for (const auto& [label, box] : captioned) {
    auto* l = dialog->findChild<QLabel*>(QLatin1String(label), Qt::FindDirectChildrenOnly);
    auto* b = dialog->findChild<QComboBox*>(QLatin1String(box), Qt::FindDirectChildrenOnly);
    if (l && b && !l->buddy()) l->setBuddy(b);
  }
}

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFor);
    return true;
  }();
  (void)installed;
}

}  // namespace form
