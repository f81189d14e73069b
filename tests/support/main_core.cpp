#include <gtest/gtest.h>

#include "tests/support/child.h"

int main(int argc, char** argv) {
  int code = 0;
  if (testsupport::runChildIfRequested(argc, argv, code)) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
