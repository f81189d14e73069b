// Vellisca, the invoice program: for one billing date, an invoice for every customer of a range,
// printed on the layout designed in its settings windows.
#include <QApplication>

#include "invoice/app/main_window.h"
#include "platform/core/msgbox.h"
#include "platform/gui/msgbox_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("Vellisca");
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle("Vellisca");
  plat::installQtMessageBoxes();
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
