// Ostravel, the batch slip printing program: every slip of a key range printed on the turnaround
// forms, type by type, and marked printed.
#include <QApplication>

#include "batch_print/app/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Ostravel", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
