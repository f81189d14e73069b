// Menu, the launcher: a grid of buttons read from menu files that starts the suite's programs.
#include <QApplication>
#include <QStringList>

#include "menu/menu_settings.h"
#include "menu/menu_window.h"
#include "menu/msgbplus.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  // A copy of the launcher under another name is a launcher of its own: its name is the file's.
  plat::startProgram(launcherName().c_str(), SUITE_VERSION);
  // Its boxes are its own window, in place of the shared ones startProgram installs.
  installOwnMessageBox();
  // The arguments, as one text, name the start menu's suffix.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  SFrm2_Menu w(args.join(QLatin1Char(' ')));
  if (!w.showForm()) return 0;
  return app.exec();
}
