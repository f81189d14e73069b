#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/gui/program_start.h"
#include "platform/gui/single_instance.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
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

// Without a runtime folder of the user's own the lock lies in the temp folder, which every user
// may write. A name there taken by a link, or by a file another user made, is no lock of this
// program's: the start neither opens it nor takes its lock, and goes on as the only instance. A
// link had the start create the file it pointed to, or lock it: a lock another user held there
// ended every start without a window.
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
  // The lock's name, from a start that made it there.
  ASSERT_TRUE(start());
  const QStringList locks = QDir(QString::fromStdString(tmp.path())).entryList({"turnaround-*.lock"}, QDir::Files);
  ASSERT_EQ(locks.size(), 1);
  const std::string lock = tmp.file(locks[0].toStdString());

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
