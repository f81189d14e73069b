// A program for the launcher's tests: started from a menu item, it records the arguments it was
// given and how its main window showed, into the file named by MENU_TEST_RECORD, then ends.
#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include "platform/gui/form.h"

namespace {
constexpr form::FormSpec kSpec{.name = "Recorder", .caption = "Recorder", .width = 3000, .height = 2000};
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = qEnvironmentVariable("MENU_TEST_RECORD");
  form::Form w(kSpec);
  w.showForm();
  QTimer::singleShot(200, [&] {
    QByteArray record;
    for (int i = 1; i < argc; ++i) record += QByteArray("arg:") + argv[i] + '\n';
    const char* state = !w.isVisible() ? "hidden" : w.isMinimized() ? "minimized" : w.isMaximized() ? "maximized" : "normal";
    record += QByteArray("state:") + state + '\n';
    record += QByteArray("activate:") + (w.testAttribute(Qt::WA_ShowWithoutActivating) ? "0" : "1") + '\n';
    record += QByteArray("env:") + qgetenv("TURNAROUND_SHOW_STYLE") + '\n';
    QSaveFile f(out);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(record);
      f.commit();
    }
    app.quit();
  });
  return app.exec();
}
