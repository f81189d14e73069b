#pragma once
// What a screen reader is told about a widget: the name and description Qt's accessibility layer
// hands to the desktop's bridge (not the widget's own properties, which may be empty while Qt
// derives the name from a caption).
#include <QAccessible>
#include <QAccessibleInterface>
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

}  // namespace testsupport
