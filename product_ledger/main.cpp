// Pratmoor, the product ledger program: products added, changed, browsed and renumbered, with
// their four search tables kept in step.
#include <QApplication>

#include "platform/core/msgbox.h"
#include "platform/gui/msgbox_qt.h"
#include "product_ledger/ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("Pratmoor");
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle("Pratmoor");
  plat::installQtMessageBoxes();
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
