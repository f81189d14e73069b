/*
 * Starts the launcher as separate child processes on one menu folder and checks what a second
 * start does while the first is running. The child reports its progress as lines and stays until
 * told to go; the tests steer by those lines and check the exit codes.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "menu/menu_window.h"
#include "tests/menu/menu_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"

// One start of the launcher (this test binary stands in for it), on the program folder of the
// environment. Its window waits minimized until another start brings it forward.
TEST_CHILD(launcher) {
  setLauncherName("Menu");
  std::string refused;
  // Answers a message box at once, so that the child does not stop at it, and keeps its text: a
  // failed showForm then reports "refused" after a box and "ended" without one.
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    refused = c.text;
    return plat::MsgResult::Ok;
  });
  SFrm2_Menu w({}, QString::fromStdString("launcher instance test " + plat::programDir()));
  w.setWindowState(Qt::WindowMinimized);
  if (!w.showForm()) {
    testsupport::childSay(refused.empty() ? "ended" : "refused");
    return 0;
  }
  testsupport::childSay("shown");
  const auto& args = testsupport::childArgs();
  // The hand-over test passes 3000, because there the window is expected to stay minimized and the
  // whole wait is spent.
  const int waitMs = args.empty() ? testsupport::kPatienceMs : std::stoi(args[0]);
  const bool restored = processUntil([&] { return !(w.windowState() & Qt::WindowMinimized) && w.isVisible(); }, waitMs);
  testsupport::childSay(restored ? "restored" : "still minimized");
  testsupport::childListen();  // stays until the test lets it go
  return restored ? 0 : 2;
}

namespace {

class LauncherInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    MenuSpec m;
    m.caption = "ランチャー";
    folder.menu("MENU", m, {"終了,EXIT,1,0,1"});
  }
  std::vector<std::string> env() const {
    return {"TURNAROUND_PROGRAM_DIR=" + folder.dir.path(), "XDG_RUNTIME_DIR=" + folder.dir.path(),
            "QT_QPA_PLATFORM=offscreen"};
  }
  MenuFolder folder;
};

TEST_F(LauncherInstance, TwoStartsAtOnceGiveOneWindow) {
  auto a = testsupport::startChild("launcher", {}, env());
  auto b = testsupport::startChild("launcher", {}, env());
  // Either process may win the race, so the roles are settled only here: if a does not say
  // "shown", b has to.
  const bool aFirst = a.waitForLine("shown");
  auto& first = aFirst ? a : b;
  auto& second = aFirst ? b : a;
  if (aFirst) {
    EXPECT_TRUE(b.waitForLine("ended"));
  } else {
    ASSERT_TRUE(b.waitForLine("shown"));
  }
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(first.waitForLine("restored"));
  first.say("go");
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(LauncherInstance, HandOverFailsWhenTheRecordedCaptionIsNotTheRunningOnes) {
  auto a = testsupport::startChild("launcher", {"3000"}, env());
  ASSERT_TRUE(a.waitForLine("shown"));
  // Replaced only after the first window is up, so that the file names a caption which that window
  // does not bear.
  folder.write("MenuInfo.DAT", "別のメニュー\r\n");
  auto b = testsupport::startChild("launcher", {}, env());
  EXPECT_TRUE(b.waitForLine("refused")) << "the second start shows that a launcher runs already";
  EXPECT_EQ(b.wait(), 0);
  EXPECT_TRUE(a.waitForLine("still minimized")) << "the running launcher was not brought forward";
  a.say("go");
  EXPECT_EQ(a.wait(), 2);
}

}  // namespace
