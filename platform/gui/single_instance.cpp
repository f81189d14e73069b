#include "platform/gui/single_instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cerrno>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <map>

#include "platform/core/progdir.h"

namespace plat {
namespace {

constexpr char kActivate[] = "activate\n";
// "show <caption>\n": bring the window forward only when it carries that caption; answered "ok\n"
// or "no\n".
constexpr char kShowPrefix[] = "show ";

// What the first instance keeps for its lifetime: the open lock file (closing it would release
// the lock), the server and the window to bring forward.
struct Instance {
  int lockFd = -1;
  QLocalServer* server = nullptr;
  QPointer<QWidget> window;
};

std::map<QString, Instance>& instances() {
  static std::map<QString, Instance> m;
  return m;
}

QString baseName(const QString& key) {
  QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return QStringLiteral("turnaround-%1-%2").arg(::getuid()).arg(QString::fromLatin1(h));
}

// The lock and the socket lie in the user's runtime folder, which is the user's alone and goes with
// the session, rather than in the temp folder shared by everyone.
QString runtimeFolder() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  return dir;
}

QString lockPath(const QString& base) { return runtimeFolder() + QLatin1Char('/') + base + QStringLiteral(".lock"); }

// The socket's full path; a bare name (which Qt puts in the temp folder) where the path would not
// fit a socket address.
QString serverName(const QString& base) {
  const QString path = runtimeFolder() + QLatin1Char('/') + base;
  return std::size_t(path.toLocal8Bit().size()) < sizeof(sockaddr_un{}.sun_path) ? path : base;
}

void bringForward(QWidget* w) {
  if (!w) {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible() || t->isMinimized()) {
        w = t;
        break;
      }
  }
  if (!w) return;
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->show();
  w->raise();
  w->activateWindow();
}

void listen(Instance& inst, const QString& name) {
  // We hold the lock, so a socket left by a crashed first instance is stale.
  QLocalServer::removeServer(name);
  inst.server = new QLocalServer(qApp);
  inst.server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!inst.server->listen(name)) return;  // still the only instance; just not reachable
  QLocalServer* server = inst.server;
  QPointer<QWidget>* window = &inst.window;
  QObject::connect(server, &QLocalServer::newConnection, server, [server, window] {
    while (QLocalSocket* s = server->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [s, window] {
        while (s->canReadLine()) {
          const QByteArray line = s->readLine();
          if (line == kActivate) {
            bringForward(*window);
          } else if (line.startsWith(kShowPrefix) && line.endsWith('\n')) {
            const QString caption = QString::fromUtf8(line.mid(sizeof kShowPrefix - 1).chopped(1));
            const bool match = *window && (*window)->windowTitle() == caption;
            if (match) bringForward(*window);
            s->write(match ? "ok\n" : "no\n");
            s->flush();
          }
        }
      });
    }
  });
}

// The first instance may have its lock but not yet its server: a few tries over about two seconds.
// With a reply expected, true only when the first instance answered "ok".
bool ask(const QString& name, const QByteArray& request, bool expectReply) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(500)) {
      s.write(request);
      s.waitForBytesWritten(1000);
      bool ok = true;
      if (expectReply) {
        while (!s.canReadLine() && s.waitForReadyRead(2000)) {
        }
        ok = s.canReadLine() && s.readLine() == "ok\n";
      }
      s.disconnectFromServer();
      return ok;
    }
    QThread::msleep(100);
  }
  return false;
}

enum class Claim { First, Taken, Unknown };

// Takes the lock of `key` for this process, or finds it held by another one (the base of its lock's
// and server's names in `base`).
Claim claim(QWidget* mainWindow, const QString& key, QString& base) {
  QString k = key.isEmpty() ? QString::fromStdString(executablePath()) : key;
  if (k.isEmpty()) return Claim::Unknown;
  auto& all = instances();
  if (auto it = all.find(k); it != all.end()) {  // this process is the first instance already
    if (mainWindow) it->second.window = mainWindow;
    return Claim::First;
  }
  base = baseName(k);
  // Where the user has no runtime folder the lock lies in the temp folder, which every user may
  // write: a name taken there by a link, by another user's file or by anything but a plain file is
  // no lock of ours. Followed, a link had this start create or lock the file it named, and a lock
  // another user held on a file there ended every start without a window; the start goes on as the
  // only instance instead, as when the check cannot be made.
  int fd = ::open(lockPath(base).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
  if (fd < 0) return Claim::Unknown;
  if (struct stat st {}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return Claim::Unknown;
  }
  // An open-file-description lock: taken atomically, released by the kernel when the process ends.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    bool held = errno == EAGAIN || errno == EACCES;
    ::close(fd);
    return held ? Claim::Taken : Claim::Unknown;
  }
  Instance& inst = all[k];
  inst.lockFd = fd;
  inst.window = mainWindow;
  listen(inst, serverName(base));
  return Claim::First;
}

}  // namespace

bool activateOtherInstance(QWidget* mainWindow, const QString& key) {
  QString base;
  if (claim(mainWindow, key, base) != Claim::Taken) return false;
  ask(serverName(base), kActivate, false);
  return true;
}

HandOver handOverToRunningInstance(QWidget* mainWindow, const QString& caption, const QString& key) {
  QString base;
  switch (claim(mainWindow, key, base)) {
    case Claim::First:
    case Claim::Unknown: return HandOver::First;
    case Claim::Taken: break;
  }
  if (caption.isEmpty() || caption.contains(QLatin1Char('\n'))) return HandOver::Failed;
  return ask(serverName(base), kShowPrefix + caption.toUtf8() + '\n', true) ? HandOver::Done : HandOver::Failed;
}

}  // namespace plat
