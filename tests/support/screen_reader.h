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

// The label a screen reader names a control by: on Linux a drop-down's name is its current text
// and its label comes through the "labelled by" relation (its label's access key leads to it).
inline QString spokenLabel(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  if (!a) return {};
  for (const auto& [other, relation] : a->relations(QAccessible::Label))
    if (other) return other->text(QAccessible::Name);
  return {};
}

}  // namespace testsupport
