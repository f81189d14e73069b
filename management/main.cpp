// Quorlane, the management program: registers the data folder and the company names, creates the
// management file, and opens the settings every program reads.
#include <QApplication>

#include "management/main_window.h"
#include "platform/core/msgbox.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/msgbox_qt.h"

int main(int argc, char** argv) {
  plat::GuardedApplication app(argc, argv);
  QCoreApplication::setApplicationName("Quorlane");
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle("Quorlane");
  plat::installQtMessageBoxes();
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
