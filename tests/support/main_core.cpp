/*
 * Runs the child role the command line asks for, or else the whole GoogleTest suite.
 */
#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/scratch_folder.h"

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;
  int code = 0;
  if (testsupport::runChildIfRequested(argc, argv, code)) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
