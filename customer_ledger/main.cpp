// Dornhelm, the customer ledger program: customers added, changed, browsed and renumbered, with
// their search tables kept in step.
#include <QApplication>

#include "customer_ledger/ui/main_window.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Dornhelm", SUITE_VERSION);
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
