#pragma once
// Another program holding a write lock on bytes [offset, offset + length) of a file until told to
// let go, for the tests of what such a lock refuses. Include it in one test source of a binary:
//   auto holder = testsupport::startChild("holdByteRange", {path, "768", "240"});
//   holder.waitForLine("locked"); ... holder.say("go"); holder.wait();
#include <string>

#include "platform/core/filesystem.h"
#include "tests/support/child.h"

TEST_CHILD(holdByteRange) {
  const auto& a = testsupport::childArgs();
  int fd = -1;
  if (plat::fs().open(a.at(0), plat::kOpenReadWrite, fd) != 0) return 1;
  if (plat::fs().setLock(fd, plat::LockType::Write, std::stoll(a.at(1)), std::stoll(a.at(2))) != 0) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  return 0;
}
