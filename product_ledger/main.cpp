// Pratmoor, the product ledger program: products added, changed, browsed and renumbered, with
// their four search tables kept in step.
#include <QApplication>

#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"
#include "product_ledger/ui/main_window.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Pratmoor", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
