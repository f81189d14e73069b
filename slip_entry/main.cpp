// Tarnwick, the slip entry program: one turnaround slip at a time, keyed in, called up, saved,
// printed and deleted.
#include <QApplication>

#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"
#include "slip_entry/ui/main_window.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Tarnwick", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
