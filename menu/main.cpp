// Menu, the launcher: a grid of buttons read from menu files that starts the suite's programs.
#include <QApplication>
#include <QStringList>

#include "menu/menu_settings.h"
#include "menu/menu_window.h"
#include "menu/msgbplus.h"
#include "platform/core/msgbox.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QString::fromStdString(launcherName()));
  QCoreApplication::setApplicationVersion(SUITE_VERSION);
  plat::setAppTitle(launcherName());
  installOwnMessageBox();
  // The arguments, as one text, name the start menu's suffix.
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  SFrm2_Menu w(args.join(QLatin1Char(' ')));
  if (!w.showForm()) return 0;
  return app.exec();
}
