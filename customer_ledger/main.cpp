// Dornhelm, the customer ledger program: customers added, changed, browsed and renumbered, with
// their search tables kept in step.
#include <QApplication>

#include "customer_ledger/ui/main_window.h"
#include "platform/core/msgbox.h"
#include "platform/gui/msgbox_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("Dornhelm");
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle("Dornhelm");
  plat::installQtMessageBoxes();
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
