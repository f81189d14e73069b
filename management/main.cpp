// Quorlane, the management program: registers the data folder and the company names, creates the
// management file, and opens the settings every program reads.
#include <QApplication>

#include "management/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Quorlane", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
