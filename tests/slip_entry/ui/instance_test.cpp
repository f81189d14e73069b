// Tarnwick started a second time while it runs: the running window comes forward and the second
// start ends without a message; once the first has ended, a start opens again.
#include <gtest/gtest.h>

#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/second_start.h"

using namespace tarnwick;

namespace {

TEST_CHILD(tarnwickFirstStart) { return testsupport::firstStartWaitingToComeForward<SFrm_Main>(); }

TEST(TarnwickInstance, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Fnc_CloseAllFiles();
  clearDataPaths();
  testsupport::expectSecondStartBringsTheFirstForward<SFrm_Main>(boxes, "tarnwickFirstStart",
                                                                 folder.dir.file("Tarnwick"), folder.prog);
  auto again = openWindow(folder);
  EXPECT_TRUE(again);
}

}  // namespace
