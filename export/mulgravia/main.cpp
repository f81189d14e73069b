// Mulgravia, the product ledger export program: products of a range written into a new workbook
// that opens for the clerk.
#include <QApplication>

#include "export/mulgravia/product_export.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Mulgravia", SUITE_VERSION);
  exportui::LedgerExportWindow w(mulgravia::productExport());
  if (!w.showForm()) return 0;
  return app.exec();
}
