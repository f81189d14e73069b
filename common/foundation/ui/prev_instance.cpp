#include "common/foundation/ui/prev_instance.h"

#include <QFileInfo>

#include "platform/gui/single_instance.h"

bool Fnc_ActivatePrevInstance(QWidget* mainWindow, const QString& exePath) {
  QString key = exePath;
  if (!key.isEmpty()) {
    // The platform keys the running executable by its canonical path; a caller's path is made
    // the same way, so that one program reached through a link or ".." is still one program.
    const QString canonical = QFileInfo(key).canonicalFilePath();
    key = canonical.isEmpty() ? QFileInfo(key).absoluteFilePath() : canonical;
  }
  return plat::activateOtherInstance(mainWindow, key);
}
