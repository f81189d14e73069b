#include <gtest/gtest.h>

#include <string>

#include "platform/core/recfile.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using plat::RecordFile;
using testsupport::TempDir;

TEST(RecordFile, RecordsNumberedFromOneAndBlankPastTheEnd) {
  TempDir d;
  RecordFile f;
  ASSERT_EQ(f.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(f.write(2, "ABCDEFGH", 8), 0);
  char buf[8];
  ASSERT_EQ(f.read(2, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), "ABCDEFGH");
  ASSERT_EQ(f.read(9, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
  EXPECT_EQ(f.size(), 16);
  EXPECT_EQ(f.read(0, buf, 8), plat::kErrBadRecordNumber);
  EXPECT_EQ(f.read(-5, buf, 8), plat::kErrBadRecordNumber);
  EXPECT_EQ(f.write(0, buf, 8), plat::kErrBadRecordNumber);
}

TEST(RecordFile, MissingFolderFailsAndNothingIsCreated) {
  TempDir d;
  RecordFile f;
  EXPECT_EQ(f.open(d.file("none/r.qvx"), RecordFile::Access::ReadWrite, 8), plat::kErrPathNotFound);
  EXPECT_FALSE(f.isOpen());
}

TEST(RecordFile, LockOfOneHandleDeniesTheOtherHandle) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(a.lock(3), 0);
  char buf[8] = {};
  EXPECT_EQ(b.read(3, buf, 8), plat::kErrLocked);
  EXPECT_EQ(b.write(3, buf, 8), plat::kErrLocked);
  EXPECT_EQ(b.lock(3), plat::kErrLocked);
  EXPECT_EQ(b.read(2, buf, 8), 0);  // the neighbours stay free
  EXPECT_EQ(b.read(4, buf, 8), 0);
  EXPECT_EQ(a.write(3, "12345678", 8), 0);  // the holder itself reads and writes freely
  ASSERT_EQ(a.unlock(3), 0);
  EXPECT_EQ(b.read(3, buf, 8), 0);
  ASSERT_EQ(b.lock(0), 0);  // whole file
  EXPECT_EQ(a.read(1000000, buf, 8), plat::kErrLocked);
}

TEST_CHILD(openAndWait) {
  RecordFile f;
  if (f.open(testsupport::childArgs().at(0), RecordFile::Access::ReadWrite, 8) != 0) return 1;
  testsupport::childSay("open");
  testsupport::childListen();
  return 0;
}

TEST(RecordFile, InUseMarkSeenFromAnotherProcess) {
  TempDir d;
  std::string p = d.file("r.qvx");
  EXPECT_FALSE(plat::isFileInUse(p));
  auto child = testsupport::startChild("openAndWait", {p});
  ASSERT_TRUE(child.waitForLine("open"));
  EXPECT_TRUE(plat::isFileInUse(p));
  plat::ExclusiveUse use;
  EXPECT_EQ(use.acquire(p), plat::kErrLocked);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(plat::isFileInUse(p));
  ASSERT_EQ(use.acquire(p), 0);
  RecordFile f;  // while held for exclusive use, nobody opens it
  EXPECT_EQ(f.open(p, RecordFile::Access::ReadWrite, 8), plat::kErrLocked);
  use.release();
  EXPECT_EQ(f.open(p, RecordFile::Access::ReadWrite, 8), 0);
  // A whole-file record lock never meets another program's in-use mark.
  RecordFile g;
  ASSERT_EQ(g.open(p, RecordFile::Access::ReadWrite, 8), 0);
  EXPECT_EQ(f.lock(0), 0);
}
