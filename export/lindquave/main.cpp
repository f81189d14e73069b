// Lindquave, the sales summary program: the slips of a billing-date range summed per company,
// billing date and shop into a workbook for printing or analysis.
#include <QApplication>

#include "export/lindquave/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Lindquave", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
