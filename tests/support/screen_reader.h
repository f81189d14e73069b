#pragma once
// What a screen reader is told about a widget: the name and description Qt's accessibility layer
// hands to the desktop's bridge (not the widget's own properties, which may be empty while Qt
// derives the name from a caption).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAbstractItemView>
#include <QString>
#include <QWidget>

namespace testsupport {

inline QString spokenName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

inline QString spokenDescription(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Description) : QString();
}

// What a box holds as a screen reader tells it apart from the box's name: a text box's text, a
// drop-down's current text, a list's current row.
// (Qt gives a list's name for its value: its current row is what it holds.)
inline QString spokenValue(QWidget* w) {
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) return view->currentIndex().data().toString();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Value) : QString();
}

// A row of a list as a screen reader hears it: the name of the list's child for the row.
inline QString spokenRow(QWidget* list, int row) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  QAccessibleInterface* cell = a ? a->child(row) : nullptr;
  return cell ? cell->text(QAccessible::Name) : QString();
}

// The role a screen reader's bridge reports for a window, as AT-SPI spells it.
inline QString spokenRole(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  switch (a ? a->role() : QAccessible::NoRole) {
    case QAccessible::Window: return QStringLiteral("frame");
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::Client: return QStringLiteral("filler");
    case QAccessible::AlertMessage: return QStringLiteral("alert");
    default: return QStringLiteral("role %1").arg(a ? int(a->role()) : 0);
  }
}

}  // namespace testsupport
