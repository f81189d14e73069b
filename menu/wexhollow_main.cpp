// Wexhollow: a program of one window that ends while the window loads. It shows nothing, asks
// nothing, reads and writes no file and ignores its command line.
#include <QApplication>

#include "menu/one_form.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"

int main(int argc, char** argv) {
  // The window is never shown, so no display is needed to start.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  plat::prepareProgramEnvironment();
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Wexhollow", SUITE_VERSION);
  Form1 form;
  if (!form.showForm()) return 0;
  return app.exec();
}
