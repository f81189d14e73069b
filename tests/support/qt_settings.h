#pragma once
// Qt's own dialogs keep what the user last did in them (the folder, the view, the width of the list
// of places) in the user's settings and open the next time as they were left: a test process keeps
// them in its scratch folder (the temp folder ScratchFolder sets), so that each starts from none, as
// a clerk's first use does, and the user's own settings are left alone.
#include <QDir>
#include <QSettings>

namespace testsupport {

inline void keepQtSettingsInScratch() {
  const QString dir = QDir::tempPath() + QStringLiteral("/qt-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}

}  // namespace testsupport
