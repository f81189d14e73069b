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

QString keyHash(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// The lock and the socket lie in the user's runtime folder, which is the user's alone and goes with
// the session; one another user may write (set to the temp folder, say) counts as none. Without one
// they lie in a folder of the user's own under the temp folder, never in the temp folder itself:
// every user may write there, and a socket another user had put under our name could not be
// removed, so the first start listened nowhere and every later start told that user's server the
// caption it looked for and took its answer for the running window's. The folder must be a real
// folder of this user's that nobody else may enter (not a link, not another user's); when it is
// not, no stem, and the start goes on as the only instance. Returns the path of the lock and the
// socket without the lock's ".lock"; in the folder of our own the key's hash alone names them, so
// that the socket's path fits a socket address under a deeper temp folder.
QString namesStem(const QString& key) {
  const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!dir.isEmpty() && ::stat(dir.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid() && (st.st_mode & 022) == 0)
    return dir + QStringLiteral("/turnaround-%1-%2").arg(::getuid()).arg(keyHash(key));
  const QString own = QDir::tempPath() + QStringLiteral("/turnaround-%1").arg(::geteuid());
  const QByteArray path = own.toLocal8Bit();
  ::mkdir(path.constData(), 0700);
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return own + QLatin1Char('/') + keyHash(key);
}

// The socket's full path beside the lock; empty where the path would not fit a socket address, for
// a bare name would put it in the temp folder shared by everyone. The first start then answers no
// one, and a later start finds the lock taken and ends as before.
QString serverName(const QString& stem) {
  return std::size_t(stem.toLocal8Bit().size()) < sizeof(sockaddr_un{}.sun_path) ? stem : QString();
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
  if (name.isEmpty()) return;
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
  if (name.isEmpty()) return false;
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

// Takes the lock of `key` for this process, or finds it held by another one (the path of its lock
// and its server without the lock's ".lock" in `stem`).
Claim claim(QWidget* mainWindow, const QString& key, QString& stem) {
  QString k = key.isEmpty() ? QString::fromStdString(executablePath()) : key;
  if (k.isEmpty()) return Claim::Unknown;
  auto& all = instances();
  if (auto it = all.find(k); it != all.end()) {  // this process is the first instance already
    if (mainWindow) it->second.window = mainWindow;
    return Claim::First;
  }
  stem = namesStem(k);
  if (stem.isEmpty()) return Claim::Unknown;
  // A name taken by a link, by another user's file or by anything but a plain file is no lock of
  // ours, whatever folder it lies in. Followed, a link had this start create or lock the file it
  // named, and a lock another user held on a file there ended every start without a window; the
  // start goes on as the only instance instead, as when the check cannot be made.
  int fd = ::open((stem + QStringLiteral(".lock")).toLocal8Bit().constData(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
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
  listen(inst, serverName(stem));
  return Claim::First;
}

}  // namespace

bool activateOtherInstance(QWidget* mainWindow, const QString& key) {
  QString stem;
  if (claim(mainWindow, key, stem) != Claim::Taken) return false;
  ask(serverName(stem), kActivate, false);
  return true;
}

HandOver handOverToRunningInstance(QWidget* mainWindow, const QString& caption, const QString& key) {
  QString stem;
  switch (claim(mainWindow, key, stem)) {
    case Claim::First:
    case Claim::Unknown: return HandOver::First;
    case Claim::Taken: break;
  }
  if (caption.isEmpty() || caption.contains(QLatin1Char('\n'))) return HandOver::Failed;
  return ask(serverName(stem), kShowPrefix + caption.toUtf8() + '\n', true) ? HandOver::Done : HandOver::Failed;
}

}  // namespace plat
