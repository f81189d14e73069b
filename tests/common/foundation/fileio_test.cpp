/*
 * Exercises the file layer on real files in temporary folders: opening and closing by file number,
 * record locks, retries on a locked record, folder creation, and small path, text and INI helpers.
 * Lock conflicts come from a second handle in the same process or from a child process that holds
 * a record and talks to the test line by line. A sleep hook counts the pauses between tries, so
 * the retry limits are checked by number and not by elapsed time.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/foundation/fileio.h"
#include "platform/core/sleep.h"
#include "tests/support/bound_by_modes.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

using testsupport::TempDir;

namespace {

// The hook captures this object, so the destructor has to remove it; a later pause would otherwise
// call into a dead object. Each pause must be 10 ms long.
struct RetryPauses {
  int pauses = 0;
  std::function<void()> onPause;
  RetryPauses() {
    plat::setSleepHook([this](int ms) {
      EXPECT_EQ(ms, 10);
      ++pauses;
      // Runs after the count is raised, so a callback that sees 5 is inside the fifth pause.
      if (onPause) onPause();
    });
    Fnc_SetRetryWait();
  }
  ~RetryPauses() { plat::setSleepHook({}); }
};

// A failed open is reported but does not stop the test; the caller then goes on with number 0.
std::int16_t openRandom(const std::string& path, std::int16_t len = 8) {
  std::int16_t no = 0, err = 0;
  EXPECT_TRUE(Fnc_FileOpenRandom("test", path, no, true, 3, 4, len, err)) << err;
  return no;
}

}  // namespace

TEST(FileOpen, RefusesBadArgumentsWithoutDrawingANumber) {
  TempDir d;
  struct Case {
    std::string path;
    std::int16_t access, lockKind;
  } cases[] = {{"", 3, 4}, {"   ", 3, 4}, {d.file("x"), 0, 4}, {d.file("x"), 4, 4}, {d.file("x"), 3, 5}, {d.file("x"), 3, -1}};
  for (const auto& c : cases) {
    // Start values that differ from the expected results: a refused argument must leave the number
    // at 7 yet reset the error to 0. An error of 0 with a false result thus means a bad argument,
    // while the missing folder below gives a nonzero one.
    std::int16_t no = 7, err = 99;
    EXPECT_FALSE(Fnc_FileOpenRandom("t", c.path, no, true, c.access, c.lockKind, 8, err));
    EXPECT_EQ(no, 7);
    EXPECT_EQ(err, 0);
  }
  std::int16_t no = 0, err = 0;
  EXPECT_FALSE(Fnc_FileOpenRandom("t", d.file("missing/x.qvx"), no, true, 3, 4, 8, err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(no, 0);
  ASSERT_TRUE(Fnc_FileOpenRandom("t", "  " + d.file("new.qvx") + " ", no, true, 3, 4, 8, err));  // trimmed, created
  // The fourth argument picks the number range: true gives 256 and up, false at most 255.
  EXPECT_GE(no, 256);
  EXPECT_TRUE(Fnc_IsFileOpen(no));
  ASSERT_TRUE(Fnc_FileClose(no, err));
  // Closing zeroes the caller's number, which is why the second close is refused.
  EXPECT_EQ(no, 0);
  EXPECT_FALSE(Fnc_FileClose(no, err));
  EXPECT_EQ(err, 0);
  ASSERT_TRUE(Fnc_FileOpenRandom("t", d.file("new.qvx"), no, false, 3, 4, 8, err));
  EXPECT_LE(no, 255);
  Fnc_FileClose(no, err);
}

TEST(RecordLock, ByteModeAndBadNumbersLockNothing) {
  TempDir d;
  std::int16_t no = 0, err = 0;
  ASSERT_TRUE(Fnc_FileOpenBinary("t", d.file("b.qvx"), no, true, 3, 4, err));
  // Refusals here leave the error at 0, so a caller must test the result and not the error alone.
  EXPECT_FALSE(Fnc_RecordLock(no, 1, err));
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(Fnc_RecordLock(0, 1, err));
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(Fnc_RecordUnlock(no, 1, err));
  Fnc_FileClose(no, err);
}

TEST(RecordLock, MeetsAnotherHandlesLockAfterSevenImmediateTries) {
  TempDir d;
  RetryPauses sleeps;
  std::int16_t a = openRandom(d.file("k.qvx")), b = openRandom(d.file("k.qvx")), err = 0;
  // Two handles in one process conflict just as two processes would. The lock covers a single
  // record: while a holds 4, b can still take 5.
  ASSERT_TRUE(Fnc_RecordLock(a, 4, err));
  EXPECT_FALSE(Fnc_RecordLock(b, 4, err));
  EXPECT_EQ(err, 70);
  EXPECT_EQ(sleeps.pauses, 0);  // no pause between the tries
  EXPECT_TRUE(Fnc_RecordLock(b, 5, err));
  ASSERT_TRUE(Fnc_RecordUnlock(a, 4, err));
  EXPECT_TRUE(Fnc_RecordLock(b, 4, err));
  closeAllFiles();
}

TEST_CHILD(holdRecord) {
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("t", testsupport::childArgs().at(0), no, true, 3, 4, 8, err)) return 1;
  if (!Fnc_RecordLock(no, 2, err)) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  Fnc_RecordUnlock(no, 2, err);
  testsupport::childSay("released");
  // Keeps the process alive after the unlock, so the parent sees the record freed by
  // Fnc_RecordUnlock and not by the process ending.
  testsupport::childListen();
  return 0;
}

TEST(RetryRule, ReadSucceedsWhenAnotherProcessReleasesInTime) {
  TempDir d;
  std::string p = d.file("r.qvx");
  auto child = testsupport::startChild("holdRecord", {p});
  ASSERT_TRUE(child.waitForLine("locked"));
  RetryPauses sleeps;
  sleeps.onPause = [&] {
    // Tries 1 to 5 meet the lock. Waiting for "released" inside the fifth pause makes sure that
    // the sixth try finds the record free.
    if (sleeps.pauses == 5) {
      child.say("release");
      ASSERT_TRUE(child.waitForLine("released"));
    }
  };
  std::int16_t no = openRandom(p);
  char buf[8];
  RetryRule rule;
  EXPECT_EQ(rule.get(no, 2, buf, 8), 0);
  EXPECT_EQ(sleeps.pauses, 5);
  child.say("end");
  EXPECT_EQ(child.wait(), 0);
  closeAllFiles();
}

TEST(RetryRule, GivesUpAfterTwelveTriesWithOneBudgetPerCall) {
  TempDir d;
  std::string p = d.file("r.qvx");
  auto child = testsupport::startChild("holdRecord", {p});
  ASSERT_TRUE(child.waitForLine("locked"));
  RetryPauses sleeps;
  std::int16_t no = openRandom(p);
  char buf[8];
  RetryRule rule;
  EXPECT_EQ(rule.get(no, 2, buf, 8), 70);
  EXPECT_EQ(sleeps.pauses, 11);  // 12 tries, 11 pauses
  EXPECT_EQ(rule.put(no, 2, buf, 8), 70);  // the budget is spent: the next statement fails at once
  EXPECT_EQ(sleeps.pauses, 11);
  // A spent budget only rules out further waiting; the first try is still made, and record 3 is
  // not locked.
  EXPECT_EQ(rule.put(no, 3, "abcdefgh", 8), 0);
  // The child listens twice, so it needs both lines before it can end.
  child.say("release");
  child.say("end");
  EXPECT_EQ(child.wait(), 0);
  closeAllFiles();
}

TEST(MakeFolder, CodesOnATableOfCases) {
  TempDir d;
  testsupport::writeFileBytes(d.file("afile"), "x");
  struct Case {
    std::string path;
    bool ok;
    std::int32_t code;
  } cases[] = {
      {d.file("one/two"), true, 0},
      {d.file("one/two"), true, 3},
      {d.file("one/two/"), true, 3},
      {d.file("three/four/"), true, 0},
      {d.file("afile"), false, 2},
      {d.file("afile/below"), false, 2},
      {"relative/path", false, 1},
      {"", false, 1},
  };
  // The rows depend on their order: the first creates one/two, and the next two then find it
  // there, which is still a success but with code 3. Code 2 means a file is in the way, code 1 an
  // empty or relative path.
  for (const auto& c : cases) {
    std::int32_t code = -1;
    EXPECT_EQ(Fnc_MakeFolder(c.path, code), c.ok) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
  }
  ::chmod(d.file("one").c_str(), 0500);
  // Mode 0500 lets the folder be entered and listed but takes no new entries, which gives code 4.
  std::int32_t code = -1;
  {
    testsupport::BoundByModes bound;  // root creates folders anywhere otherwise
    EXPECT_FALSE(Fnc_MakeFolder(d.file("one/new"), code));
  }
  EXPECT_EQ(code, 4);
  ::chmod(d.file("one").c_str(), 0700);
}

TEST(PathHelpers, ExistsJoinCutAndAnsi) {
  TempDir d;
  bool isFile = true;
  EXPECT_TRUE(Fnc_PathExists(d.path(), isFile));
  EXPECT_FALSE(isFile);
  EXPECT_TRUE(Fnc_PathExists(d.path() + "/", isFile));
  EXPECT_FALSE(Fnc_PathExists(d.file("nothing"), isFile));

  EXPECT_EQ(Fnc_JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(Fnc_JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(Fnc_JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(Fnc_JoinPath("/a", "/b"), "/a/b");
  EXPECT_EQ(Fnc_JoinPath("", "b"), "/b");

  // The text is cut at the first NUL before blanks are trimmed. Modes 0 and 3 keep the leading
  // blank, 1 and 2 remove it, and the unknown mode 5 gives an empty string.
  std::string field = std::string(" abc") + std::string(16, '\0');
  EXPECT_EQ(Fnc_CutAtNulAndTrim(field, 0), " abc");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(field, 1), "abc");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(field, 2), "abc");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(field, 3), " abc");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(field, 5), "");
  EXPECT_EQ(Fnc_CutAtNulAndTrim("　x　 ", 1), "　x　");  // full-width blanks stay

  // Lengths are in bytes, two for each of these characters: three count as 6, and the left 4 bytes
  // are two characters. A negative length is refused and leaves the output alone.
  std::int32_t len = 0;
  Fnc_AnsiLen("伝票番", len);
  EXPECT_EQ(len, 6);
  std::string out = "unchanged";
  EXPECT_TRUE(Fnc_AnsiLeft("伝票番", 4, out));
  EXPECT_EQ(out, "伝票");
  EXPECT_FALSE(Fnc_AnsiLeft("伝票番", -1, out));
  EXPECT_EQ(out, "伝票");
  EXPECT_TRUE(Fnc_AnsiRight("伝票番", 2, out));
  EXPECT_EQ(out, "番");

  std::vector<int> empty, three{1, 2, 3};
  std::int32_t lo = 9, hi = 9;
  // The upper bound is the last index, 2 for three elements. An empty array also sets it to 0, so
  // the result has to be checked first.
  EXPECT_FALSE(Fnc_ArrayBounds(empty, lo, hi));
  EXPECT_EQ(hi, 0);
  EXPECT_TRUE(Fnc_ArrayBounds(three, lo, hi));
  EXPECT_EQ(hi, 2);
}

TEST(ReadIni, MissingPiecesGiveEmptyAndTrailingBlanksGo) {
  TempDir d;
  std::string v = "x";
  EXPECT_TRUE(Fnc_ReadIni(d.file("none.ini"), "FILE", "FOLDER", v));
  EXPECT_EQ(v, "");
  // The blanks stand inside the quotes and are still trimmed, after the quotes are removed.
  testsupport::writeFileBytes(d.file("a.ini"), "[FILE]\r\nFOLDER=\"/data  \"\r\n");
  EXPECT_TRUE(Fnc_ReadIni(d.file("a.ini"), "FILE", "FOLDER", v));
  EXPECT_EQ(v, "/data");
}

// A file that is there but cannot be read holds a value nobody knows: a blank one would stand for it.
TEST(ReadIni, AFileThatCannotBeReadIsNoBlankValue) {
  TempDir d;
  testsupport::writeFileBytes(d.file("a.ini"), "[FILE]\r\nFOLDER=/data\r\n");
  for (auto fails : {testsupport::UnreadableFile::Fails::Open, testsupport::UnreadableFile::Fails::Read}) {
    testsupport::UnreadableFile failing(d.file("a.ini"), fails);
    std::string v = "x";
    // The value is cleared here too, and an empty value is also the good answer for a missing
    // file, so only the result tells the two apart.
    EXPECT_FALSE(Fnc_ReadIni(d.file("a.ini"), "FILE", "FOLDER", v));
    EXPECT_EQ(v, "");
  }
}
