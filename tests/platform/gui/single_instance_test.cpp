#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/gui/program_start.h"
#include "platform/gui/single_instance.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/passable_temp_dir.h"
#include "tests/support/temp_dir.h"

// A second start of the program: reports whether another instance was there.
TEST_CHILD(secondStart) {
  QWidget w;
  bool other = plat::activateOtherInstance(&w, QString::fromStdString(testsupport::childArgs().at(0)));
  testsupport::childSay(other ? "other" : "first");
  return 0;
}

TEST(SingleInstance, SecondStartActivatesTheFirstAndEnds) {
  // Keys of their own, so that parallel runs of this test never meet.
  testsupport::TempDir dir;
  const std::string key = dir.file("Tarnwick");
  QWidget main;
  main.setWindowTitle("Tarnwick");
  main.showMinimized();
  ASSERT_FALSE(plat::activateOtherInstance(&main, QString::fromStdString(key)));
  // Asking again from the first instance itself finds no other.
  ASSERT_FALSE(plat::activateOtherInstance(&main, QString::fromStdString(key)));

  auto second = testsupport::startChild("secondStart", {key});
  EXPECT_TRUE(second.waitForLine("other"));
  EXPECT_EQ(second.wait(), 0);
  // The first instance restores its window when the request arrives.
  EXPECT_TRUE(processUntil([&] { return !(main.windowState() & Qt::WindowMinimized) && main.isVisible(); }));

  // Another executable path is another program.
  auto elsewhere = testsupport::startChild("secondStart", {dir.file("Other")});
  EXPECT_TRUE(elsewhere.waitForLine("first"));
  EXPECT_EQ(elsewhere.wait(), 0);
}

namespace {

// The sockets in the user's runtime folder (the scratch folder's, which the children share).
std::vector<std::string> runtimeSockets() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR"), ec))
    if (e.is_socket(ec)) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// A first start that waits in a dialog, then in its main loop, as a program that asked something
// at its start; the parent ends it with a signal meanwhile.
TEST_CHILD(firstStartInADialog) {
  plat::endOnTerminationSignals();
  QWidget main;
  if (plat::activateOtherInstance(&main, QString::fromStdString(testsupport::childArgs().at(0)))) return 3;
  testsupport::childSay("ready");
  QDialog question;
  question.exec();
  testsupport::childSay("dialog left");
  QApplication::exec();
  testsupport::childSay("main loop left");
  return 0;
}

TEST(SingleInstance, TermOrHangUpEndsTheProgramAndItsSocketGoesFromTheRuntimeFolder) {
  ASSERT_TRUE(std::getenv("XDG_RUNTIME_DIR"));
  // What this test process's own instances left listening there (an earlier test's first start).
  const std::vector<std::string> before = runtimeSockets();
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    testsupport::TempDir dir;
    auto first = testsupport::startChild("firstStartInADialog", {dir.file("Tarnwick")});
    ASSERT_TRUE(first.waitForLine("ready"));
    // The socket lies in the runtime folder, none in the temp folder shared by every user.
    EXPECT_EQ(runtimeSockets().size(), before.size() + 1);
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"turnaround-*"}, QDir::System | QDir::Files).isEmpty());
    ASSERT_EQ(::kill(first.pid(), signal), 0);
    // The open dialog is left, and the main loop started after it ends at once.
    EXPECT_TRUE(first.waitForLine("dialog left"));
    EXPECT_TRUE(first.waitForLine("main loop left"));
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(runtimeSockets(), before);
    // The next start is the first one again.
    auto next = testsupport::startChild("secondStart", {dir.file("Tarnwick")});
    EXPECT_TRUE(next.waitForLine("first"));
    EXPECT_EQ(next.wait(), 0);
  }
}

// Without a runtime folder of the user's own the lock lies under the temp folder, which every user
// may write. A name taken by a link, or by a file another user made, is no lock of this program's:
// the start neither opens it nor takes its lock, and goes on as the only instance. A link had the
// start create the file it pointed to, or lock it: a lock another user held there ended every
// start without a window.
TEST(SingleInstance, ALockNameTakenInTheTempFolderIsNotFollowedNorHeld) {
  testsupport::TempDir tmp;
  const std::string key = tmp.file("Tarnwick");
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR="};
  auto start = [&] {
    auto c = testsupport::startChild("secondStart", {key}, env);
    const bool first = c.waitForLine("first", 10000);
    EXPECT_EQ(c.wait(), 0);
    return first;
  };
  // The lock's name, from a start that made it there (in the user's own folder under it).
  ASSERT_TRUE(start());
  std::vector<std::string> locks;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path()))
    if (e.path().extension() == ".lock")
      locks.push_back(e.path().string());
  ASSERT_EQ(locks.size(), 1u);
  const std::string lock = locks[0];

  // Held by someone else the way the first instance holds it.
  auto holdLock = [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    return fd;
  };
  const std::string target = tmp.file("target");
  struct Case {
    const char* what;
    std::function<int()> plant;  // the descriptor holding a lock, or -1
  } cases[] = {
      {"a link to a missing file", [&] { return ::symlink(target.c_str(), lock.c_str()) == 0 ? -1 : -2; }},
      {"a link to a locked file",
       [&] {
         testsupport::writeFileBytes(target, "kept");
         return ::symlink(target.c_str(), lock.c_str()) == 0 ? holdLock(target) : -2;
       }},
      {"another user's locked file",
       [&] {
         testsupport::writeFileBytes(lock, "");
         if (::chmod(lock.c_str(), 0666) != 0 || ::chown(lock.c_str(), 65534, 65534) != 0) return -3;
         return holdLock(lock);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(lock.c_str());
    ::unlink(target.c_str());
    const int held = c.plant();
    if (held == -3) continue;  // a file of another user is made by root alone
    ASSERT_NE(held, -2);
    EXPECT_TRUE(start()) << "the start ended as if another instance ran";
    if (held < 0) {
      EXPECT_FALSE(std::filesystem::exists(target)) << "a file made through the link";
    } else {
      ::close(held);
    }
    if (std::filesystem::exists(target)) {
      EXPECT_EQ(testsupport::readFileBytes(target), "kept");
    }
  }
  ::unlink(lock.c_str());
  ::unlink(target.c_str());
}

namespace {

constexpr uid_t kClerk = 65534;

}  // namespace

// A start of the launcher by a clerk who is not the test's user: "first", "done" or "failed". With
// "stay" it keeps its window minimized as the running instance and tells whether a later start
// brought it forward.
TEST_CHILD(clerkHandOver) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kClerk) != 0 || ::setuid(kClerk) != 0)) return 3;
  const auto& args = testsupport::childArgs();
  QWidget w;
  w.setWindowTitle(QString::fromStdString(args.at(1)));
  const bool stay = args.at(2) == "stay";
  if (stay) w.showMinimized();
  const plat::HandOver r = plat::handOverToRunningInstance(&w, w.windowTitle(), QString::fromStdString(args.at(0)));
  testsupport::childSay(r == plat::HandOver::First ? "first" : r == plat::HandOver::Done ? "done" : "failed");
  if (stay && r == plat::HandOver::First)
    testsupport::childSay(processUntil([&] { return !(w.windowState() & Qt::WindowMinimized); }, 20000)
                              ? "brought forward"
                              : "left minimized");
  return 0;
}

// Another user's server under a given socket path, open to everyone, which answers every request
// as if it held the window asked for and tells the test what it heard.
TEST_CHILD(foreignServer) {
  QLocalServer server;
  server.setSocketOptions(QLocalServer::WorldAccessOption);
  if (!server.listen(QString::fromStdString(testsupport::childArgs().at(0)))) return 3;
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
    while (QLocalSocket* s = server.nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
        while (s->canReadLine()) {
          testsupport::childSay("heard " + s->readLine().trimmed().toStdString());
          s->write("ok\n");
          s->flush();
        }
      });
    }
  });
  testsupport::childSay("listening");
  return QApplication::exec();
}

// Without a runtime folder the temp folder is shared by every user, sticky as /tmp is. A socket
// another user put there under the name of a clerk's program could not be removed by the clerk's
// first start, which then listened nowhere; the next start told that user's server the caption it
// looked for, took its "ok" for the running window's and ended, the running window left where it
// was. The clerk's lock and socket lie in a folder of the clerk's own, and a folder of another
// user's under that name is not used: both starts come up. A runtime folder set to a folder every
// user may write is trusted no more than the temp folder.
TEST(SingleInstance, AnotherUsersNamesInTheTempFolderAreNotTrusted) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "another user's socket is made by root alone";
  }
  // The clerk's temp folder, which the clerk must reach wherever the build lies (in root's home,
  // say), with a path short enough for a socket's under it; shared by every user, as /tmp is.
  testsupport::PassableTempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
  const std::string key = tmp.file("Tarnwick");
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR="};

  // A runtime folder every user may write (one set to the temp folder) is no runtime folder either.
  for (const char* runtime : {"", "shared"}) {
    SCOPED_TRACE(std::string("another user's server under the socket's name in the temp folder") +
                 (*runtime ? ", the runtime folder set to it" : ""));
    const std::vector<std::string> envHere = {"TMPDIR=" + tmp.path(),
                                              "XDG_RUNTIME_DIR=" + (*runtime ? tmp.path() : std::string())};
    // The name the clerk's starts gave their socket in the temp folder itself.
    const std::string hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1).toHex().left(16).toStdString();
    auto foreign = testsupport::startChild("foreignServer",
                                           {tmp.file("turnaround-" + std::to_string(kClerk) + "-" + hash)});
    ASSERT_TRUE(foreign.waitForLine("listening"));
    auto first = testsupport::startChild("clerkHandOver", {key, "Tarnwick", "stay"}, envHere);
    ASSERT_TRUE(first.waitForLine("first"));
    auto second = testsupport::startChild("clerkHandOver", {key, "Tarnwick", "once"}, envHere);
    EXPECT_TRUE(second.waitForLine("done"));
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(first.waitForLine("brought forward"));
    EXPECT_EQ(first.wait(), 0);
    ::kill(foreign.pid(), SIGKILL);
    foreign.wait();
    for (const std::string& line : foreign.remainingLines()) ADD_FAILURE() << "the other user's server " << line;
  }
  {
    SCOPED_TRACE("another user's folder under the clerk's folder's name");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path(), ec))
      if (e.path().filename() != "Tarnwick") std::filesystem::remove_all(e.path(), ec);
    const std::string theirs = tmp.file("turnaround-" + std::to_string(kClerk));
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    auto first = testsupport::startChild("clerkHandOver", {key, "Tarnwick", "stay"}, env);
    EXPECT_TRUE(first.waitForLine("first"));
    auto second = testsupport::startChild("clerkHandOver", {key, "Tarnwick", "once"}, env);
    EXPECT_TRUE(second.waitForLine("first"));
    EXPECT_EQ(second.wait(), 0);
    ::kill(first.pid(), SIGKILL);
    first.wait();
    EXPECT_TRUE(std::filesystem::is_empty(theirs, ec)) << "a lock or socket put in another user's folder";
  }
}
