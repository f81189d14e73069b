// A test process works in a scratch folder of its own: its temp folders, sockets and single-instance
// locks, and those of its children, are gone when it ends, also when a child was killed halfway and
// when the test process itself was killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/single_instance.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> everythingUnder(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) out.push_back(e.path().filename().string());
  return out;
}

bool holdsLock(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.rfind("turnaround-", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".lock") return true;
  return false;
}

// A test process of its own (no parent's scratch folder) under the given root.
std::vector<std::string> ownScratchUnder(const std::string& root) {
  return {"SUITE_TEST_SCRATCH=", "SUITE_TEST_SCRATCH_ROOT=" + root};
}

}  // namespace

// A program under test: a temp folder and the single-instance lock, then it waits to be killed.
TEST_CHILD(holdTempAndLock) {
  testsupport::TempDir dir;
  QWidget w;
  plat::activateOtherInstance(&w, QString::fromStdString(dir.file("Quorlane")));
  testsupport::childSay("ready");
  testsupport::childListen();
  return 0;
}

// A test that kills its child halfway, then ends when told.
TEST_CHILD(testKillingItsChild) {
  auto c = testsupport::startChild("holdTempAndLock");
  if (!c.waitForLine("ready")) return 1;
  ::kill(c.pid(), SIGKILL);
  c.wait();
  testsupport::childSay("child killed");
  testsupport::childListen();
  return 0;
}

TEST_CHILD(testDoingNothing) {
  testsupport::childSay("ready");
  testsupport::childListen();
  return 0;
}

TEST(ScratchFolder, WhatATestAndItsKilledChildLeftGoesWithTheTest) {
  testsupport::TempDir root;
  auto test = testsupport::startChild("testKillingItsChild", {}, ownScratchUnder(root.path()));
  ASSERT_TRUE(test.waitForLine("child killed"));
  // The killed child's temp folder and lock were made in the test's scratch folder, not in /tmp.
  EXPECT_TRUE(holdsLock(everythingUnder(root.path())));
  test.say("end");
  EXPECT_EQ(test.wait(), 0);
  EXPECT_EQ(everythingUnder(root.path()), std::vector<std::string>{});
}

TEST(ScratchFolder, TheNextTestRemovesWhatAKilledTestLeft) {
  testsupport::TempDir root;
  auto killed = testsupport::startChild("testDoingNothing", {}, ownScratchUnder(root.path()));
  ASSERT_TRUE(killed.waitForLine("ready"));
  ::kill(killed.pid(), SIGKILL);
  killed.wait();
  ASSERT_FALSE(everythingUnder(root.path()).empty());

  auto next = testsupport::startChild("testDoingNothing", {}, ownScratchUnder(root.path()));
  ASSERT_TRUE(next.waitForLine("ready"));
  next.say("end");
  EXPECT_EQ(next.wait(), 0);
  EXPECT_EQ(everythingUnder(root.path()), std::vector<std::string>{});
}
