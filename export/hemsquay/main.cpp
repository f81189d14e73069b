// Hemsquay, the slip export program: the slips of a key range written into a new workbook, one row
// per slip line or per slip, with the columns of a stored pattern.
#include <QApplication>

#include "export/hemsquay/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Hemsquay", SUITE_VERSION);
  hemsquay::SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
