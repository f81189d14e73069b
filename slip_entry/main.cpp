// Tarnwick, the slip entry program: one turnaround slip at a time, keyed in, called up, saved,
// printed and deleted.
#include <QApplication>

#include "platform/core/msgbox.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/msgbox_qt.h"
#include "slip_entry/ui/main_window.h"

int main(int argc, char** argv) {
  plat::GuardedApplication app(argc, argv);
  QCoreApplication::setApplicationName("Tarnwick");
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle("Tarnwick");
  plat::installQtMessageBoxes();
  SFrm_Main w;
  if (!w.showForm()) return 0;
  return app.exec();
}
