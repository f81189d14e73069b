// Vellisca, the invoice program: for one billing date, an invoice for every customer of a range,
// printed on the layout designed in its settings windows.
#include <QApplication>

#include "invoice/app/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Vellisca", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
