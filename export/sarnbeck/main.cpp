// Sarnbeck, the customer ledger export program: customers of a range written into a new workbook
// that opens for the clerk.
#include <QApplication>

#include "export/sarnbeck/customer_export.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Sarnbeck", SUITE_VERSION);
  exportui::LedgerExportWindow w(sarnbeck::customerExport());
  if (!w.showForm()) return 0;
  return app.exec();
}
