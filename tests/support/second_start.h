#pragma once
// A program started a second time while it runs, with real processes: the first start runs in a
// child (this test binary standing in for the program) with its window minimized; the second, in
// the test, must bring that window forward and end without a window or a message.
//
//   TEST_CHILD(myFirstStart) { return testsupport::firstStartWaitingToComeForward<SFrm_Main>(); }
//   testsupport::expectSecondStartBringsTheFirstForward<SFrm_Main>(boxes, "myFirstStart", exe, programFolder);
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

namespace testsupport {

// The child's part, on the data folder of its program folder: the window of the program at the
// child's first argument, shown minimized, waits until another start brings it forward. 0 when it
// came forward.
template <class Window>
int firstStartWaitingToComeForward() {
  MessageBoxRecorder boxes;
  Window w(QString::fromStdString(childArgs().at(0)));
  w.setWindowState(Qt::WindowMinimized);
  if (!w.showForm() || !boxes.shown.empty()) return 1;
  childSay("shown");
  const bool restored =
      processUntil([&] { return !(w.windowState() & Qt::WindowMinimized) && w.isVisible(); }, kPatienceMs);
  childSay(restored ? "restored" : "still minimized");
  return restored ? 0 : 2;
}

// The test's part: the first start in child `childName` as program `exe` of `programFolder`, then
// a second start here, which must show nothing (in the test's `boxes`) and end, and the first's
// window must come forward. `whileSecond` checks more while the second start's window exists.
template <class Window, class Check = void (*)()>
void expectSecondStartBringsTheFirstForward(MessageBoxRecorder& boxes, const std::string& childName,
                                            const std::string& exe, const std::string& programFolder,
                                            Check whileSecond = [] {}) {
  const std::size_t shownBefore = boxes.shown.size();
  auto first = startChild(childName, {exe}, {"TURNAROUND_PROGRAM_DIR=" + programFolder, "QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(first.waitForLine("shown"));
  {
    Window second(QString::fromStdString(exe));
    EXPECT_FALSE(second.showForm());
    EXPECT_FALSE(second.isVisible());
    whileSecond();
  }
  EXPECT_EQ(boxes.shown.size(), shownBefore) << "the second start showed a message";
  EXPECT_TRUE(first.waitForLine("restored"));
  EXPECT_EQ(first.wait(), 0);
  clearQuitRequest();
}

}  // namespace testsupport
