#include "platform/gui/program_start.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "platform/core/msgbox.h"
#include "platform/gui/msgbox_qt.h"

namespace plat {

void prepareProgramEnvironment() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return;
  // The folder Qt falls back to, made as Qt makes it: private to the user.
  const char* tmp = std::getenv("TMPDIR");
  const char* user = std::getenv("USER");
  const passwd* pw = ::getpwuid(::getuid());
  const std::string fallback = std::string(tmp && *tmp ? tmp : "/tmp") + "/runtime-" +
                               (user && *user ? user : pw ? pw->pw_name : std::to_string(::getuid()));
  struct stat st {};
  if (::mkdir(fallback.c_str(), 0700) != 0 && ::stat(fallback.c_str(), &st) == 0 &&
      (st.st_uid != ::getuid() || (st.st_mode & 077) != 0))
    return;  // someone else's or open to others: leave Qt to say so
  ::setenv("XDG_RUNTIME_DIR", fallback.c_str(), 1);
}

QString suiteIconPath() { return QStringLiteral(":/suite/suite_icon.svg"); }

bool installJapaneseDesktop() {
  static bool done = false, translated = false;
  if (done || !qApp) return translated;
  done = true;
  // The programs are Japanese whatever the session's language: Qt's own texts follow them.
  static QTranslator qtbase;
  translated = qtbase.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (translated) QCoreApplication::installTranslator(&qtbase);
  QApplication::setWindowIcon(QIcon(suiteIconPath()));
  return translated;
}

void startProgram(const char* name, const char* version) {
  QCoreApplication::setApplicationName(QString::fromUtf8(name));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(version));
  // The desktop matches the windows to the program's desktop entry (build/share/applications).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(name));
  setAppTitle(name);
  installQtMessageBoxes();
  installJapaneseDesktop();
}

}  // namespace plat
