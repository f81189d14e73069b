// Tarnwick started a second time while it runs: the running window comes forward and the second
// start ends without a message; once the first has ended, a start opens again.
#include <gtest/gtest.h>

#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/child.h"

using namespace tarnwick;

namespace {

// The first start (this test binary stands in for the program), on the data folder of its program
// folder: its window waits minimized until another start brings it forward.
TEST_CHILD(tarnwickFirstStart) {
  testsupport::MessageBoxRecorder boxes;
  SFrm_Main w(QString::fromStdString(testsupport::childArgs().at(0)));
  w.setWindowState(Qt::WindowMinimized);
  if (!w.showForm() || !boxes.shown.empty()) return 1;
  testsupport::childSay("shown");
  const bool restored =
      processUntil([&] { return !(w.windowState() & Qt::WindowMinimized) && w.isVisible(); }, 20000);
  testsupport::childSay(restored ? "restored" : "still minimized");
  return restored ? 0 : 2;
}

TEST(TarnwickInstance, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  const std::string exe = folder.dir.file("Tarnwick");
  auto first = testsupport::startChild("tarnwickFirstStart", {exe},
                                       {"TURNAROUND_PROGRAM_DIR=" + folder.prog, "QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(first.waitForLine("shown", 20000));

  Fnc_CloseAllFiles();
  clearDataPaths();
  {
    SFrm_Main second(QString::fromStdString(exe));
    EXPECT_FALSE(second.showForm());
    EXPECT_FALSE(second.isVisible());
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(first.waitForLine("restored", 20000));
  EXPECT_EQ(first.wait(), 0);
  clearQuitRequest();

  auto again = openWindow(folder);
  EXPECT_TRUE(again);
}

}  // namespace
