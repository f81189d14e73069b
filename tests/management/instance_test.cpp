#include <gtest/gtest.h>

#include <QApplication>

#include "management/main_window.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

// One start of the program (this test binary stands in for it): its window waits minimized until
// another start brings it forward.
TEST_CHILD(quorlane) {
  SFrm_Main w;
  w.setWindowState(Qt::WindowMinimized);
  if (!w.showForm()) {
    testsupport::childSay("ended");
    return 0;
  }
  testsupport::childSay("shown");
  bool restored = processUntil([&] { return !(w.windowState() & Qt::WindowMinimized) && w.isVisible(); },
                               testsupport::kPatienceMs);
  testsupport::childSay(restored ? "restored" : "still minimized");
  return restored ? 0 : 2;
}

TEST(QuorlaneInstance, TwoStartsAtOnceGiveOneWindowThatTheSecondActivates) {
  testsupport::TempDir progDir;  // a fresh machine: no DazuriZ3.INI
  const std::vector<std::string> env = {"TURNAROUND_PROGRAM_DIR=" + progDir.path(), "QT_QPA_PLATFORM=offscreen"};
  auto a = testsupport::startChild("quorlane", {}, env);
  auto b = testsupport::startChild("quorlane", {}, env);
  // Whichever took the lock first shows its window; the other ends without one and brings it forward.
  const bool aFirst = a.waitForLine("shown");  // on a second start this meets "ended" and the exit
  auto& first = aFirst ? a : b;
  auto& second = aFirst ? b : a;
  if (aFirst) {
    EXPECT_TRUE(b.waitForLine("ended"));
  } else {
    ASSERT_TRUE(b.waitForLine("shown"));
  }
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(first.waitForLine("restored"));
  EXPECT_EQ(first.wait(), 0);
}
