#include "platform/gui/program_start.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/core/msgbox.h"
#include "platform/core/program_end.h"
#include "platform/core/program_idle.h"
#include "platform/gui/accessible.h"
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
  form::installAccessibleInterfaces();
  // The programs are Japanese whatever the session's language: Qt's own texts follow them.
  static QTranslator qtbase;
  translated = qtbase.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (translated) QCoreApplication::installTranslator(&qtbase);
  QApplication::setWindowIcon(QIcon(suiteIconPath()));
  return translated;
}

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_ending = false;

void onTerminationSignal(int) {
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
  errno = saved;
}

}  // namespace

void endOnTerminationSignals() {
  if (!qApp || g_signalPipe[0] >= 0) return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The handler only writes a byte; the event loop reads it and ends the program from there.
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    g_ending = true;
    QCoreApplication::exit(0);
  });
  // exit() leaves the loops that run now; a loop started after it (the main loop after a start-up
  // question, a question asked on the way out) is left as soon as it would wait.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
      if (g_ending) QCoreApplication::exit(0);
    });
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
}

void startProgram(const char* name, const char* version) {
  QCoreApplication::setApplicationName(QString::fromUtf8(name));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(version));
  // The desktop matches the windows to the program's desktop entry (build/share/applications).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(name));
  setAppTitle(name);
  installQtMessageBoxes();
  installJapaneseDesktop();
  endOnTerminationSignals();
  // The idle work of the program's files (program_idle.h), whenever a loop - the main one or a
  // dialog's - is about to wait for the clerk.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp, [] { runIdle(); });
  // After the event loop, however it was left, and the windows: a signal closes no window, and a
  // window's own close has already done what these do again harmlessly.
  qAddPostRoutine(runProgramEnd);
}

}  // namespace plat
