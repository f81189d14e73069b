// Pictures of every window of a program's catalogue on a real X server, for looking at the layout
// with the Japanese fonts:
//
//   xvfb-run -a build/tests-bin/<program>_window_pictures [folder]
//
// Each window goes to <folder>/<program>-<window>.png (the build's screenshots folder by default).
// Without a display there is nothing to look at and it fails.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "platform/core/msgbox.h"
#include "tests/support/build_paths.h"
#include "tests/support/qt_settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/window_catalogue.h"

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display: run it under xvfb-run\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  testsupport::keepQtSettingsInScratch();
  // A window that asks something while it opens gets its default answer.
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(SCREENSHOT_DIR);
  QDir().mkpath(folder);
  int failed = 0;
  for (const auto& c : testsupport::windowCatalogue()) {
    testsupport::OpenedWindow opened = c.open();
    if (!opened.window) {
      ++failed;
      continue;
    }
    opened.window->raise();
    opened.window->repaint();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QString path =
        QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromUtf8(c.program), QString::fromUtf8(c.window));
    if (opened.window->grab().save(path)) {
      std::printf("written %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
    } else {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
