/*
 * Exercises the copy that refreshes a program's files from an update folder, using real files in a
 * temporary folder. The tests of the copy name the update folder in menuSettings, date files on
 * both sides, call Fnc_NewExeChkAndCopy and look at what the program folder then holds. The fault
 * hook, called at the steps of a copy, serves to make a step fail, to change the source midway or
 * to end the process. Settings and hook belong to the whole process, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "menu/menu_settings.h"
#include "menu/update_copy.h"
#include "platform/core/filecopy.h"
#include "platform/core/fileinfo.h"
#include "tests/menu/folder_entries.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// A fixed base keeps the order of the files' times independent of when the test runs; the times
// count in nanoseconds.
constexpr std::int64_t kBase = 1'700'000'000 * kSecond;

class UpdateCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(update.c_str(), 0700);
    ::mkdir(local.c_str(), 0700);
    menuSettings() = MenuSettings{};
    menuSettings().NewProgramDir = update;
  }
  void TearDown() override {
    plat::setCopyFaultHook({});
    menuSettings() = MenuSettings{};
  }
  // A file with its write time `secs` after the base time.
  void put(const std::string& path, const std::string& bytes, int secs, mode_t mode = 0755) {
    testsupport::writeFileBytes(path, bytes);
    ::chmod(path.c_str(), mode);
    // Set last, because writing the file would date it anew. The odd nanoseconds make the exact
    // comparison of write times notice a copy that loses fractions of a second.
    plat::setFileTimes(path, {0, kBase + secs * kSecond + 123, kBase + secs * kSecond + 456789});
  }
  std::int64_t writeTime(const std::string& path) {
    plat::FileTimes t;
    EXPECT_TRUE(plat::getFileTimes(path, t));
    return t.writeNs;
  }
  // Must stay above update and local, which are built from it, as members are initialised in the
  // order of their declaration.
  testsupport::TempDir root;
  std::string update = root.file("update"), local = root.file("local");
};

// Three pairs cover the comparison: 100 against 50 is copied, while 60 against 60 and 10 against
// 20 are left alone.
TEST_F(UpdateCopyTest, NewerFilesCopiedWithTheirTimesOthersLeft) {
  put(update + "/PROG", "new program", 100);
  put(local + "/PROG", "old program", 50);
  put(update + "/PROG.DAT", "same time", 60);
  put(local + "/PROG.DAT", "kept", 60);
  put(update + "/prog.hlp", "older", 10);
  put(local + "/prog.hlp", "kept too", 20);
  EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG"));
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "new program");
  // A copy dated with the moment of copying would look newer than a later release written before
  // that moment, and hide it.
  EXPECT_EQ(writeTime(local + "/PROG"), writeTime(update + "/PROG"));
  struct stat st{};
  ASSERT_EQ(::stat((local + "/PROG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the program stays executable";
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG.DAT"), "kept");
  EXPECT_EQ(testsupport::readFileBytes(local + "/prog.hlp"), "kept too");
  // No temporary is left beside the programs.
  EXPECT_EQ(entriesOf(local), (std::vector<std::string>{"PROG", "PROG.DAT", "prog.hlp"}));
}

TEST_F(UpdateCopyTest, ReadOnlyOlderTargetMadeWritableAndReplaced) {
  put(update + "/PROG.EXE", "new", 100, 0644);
  put(local + "/PROG.EXE", "old", 50, 0444);
  EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG.EXE"));
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG.EXE"), "new");
  bool readOnly = true;
  ASSERT_TRUE(plat::isReadOnly(local + "/PROG.EXE", readOnly));
  EXPECT_FALSE(readOnly);
}

// Who may run or read a program file is the program folder's say: a file refreshed from an update
// folder that holds it with other bits (unpacked from an archive without them, written there by one
// user alone) keeps the bits it had, and only a file new to the folder takes the update folder's.
TEST_F(UpdateCopyTest, ARefreshedFileKeepsItsPermissions) {
  struct Case {
    const char* what;
    mode_t source;
    mode_t target;  // 0: none in the program folder
    mode_t expected;
  } cases[] = {
      {"a program copied without its execute bits", 0644, 0755, 0755},
      {"a program its writer alone may read", 0700, 0755, 0755},
      {"a data file marked executable in the update folder", 0755, 0644, 0644},
      {"a file new to the program folder", 0640, 0, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((local + "/PROG").c_str());
    put(update + "/PROG", "new program", 100, c.source);
    // A target of 0 leaves the folder without the file, which the unlink above ensures after the
    // earlier rounds. That row then expects the source's 0640, while 0644 over 0755 expects 0755.
    if (c.target != 0) put(local + "/PROG", "old program", 50, c.target);
    EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG"));
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "new program");
    struct stat st{};
    ASSERT_EQ(::stat((local + "/PROG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
}

// Kind 0 takes the program's name up to its extension and matches it with any extension or none,
// so PROG.EXE also brings prog.dat and Prog.x.y but not PROGRAM or PROG2.EXE. Kind 1 matches the
// whole name. Both ignore case, and the characters *, ? and [ stand for themselves: a*b does not
// bring aXb.
TEST_F(UpdateCopyTest, PatternByKindTakenLiterally) {
  struct Case {
    const char* program;
    std::int16_t kind;
    std::vector<std::string> copied;
  } cases[] = {
      {"PROG.EXE", 0, {"PROG", "PROG.EXE", "prog.dat", "Prog.x.y"}},
      {"PROG", 0, {"PROG", "PROG.EXE", "prog.dat", "Prog.x.y"}},
      {"prog.exe", 1, {"PROG.EXE"}},
      {"a*b", 0, {"a*b"}},
      {"a?b.c", 1, {"a?b.c"}},
      {"[ab]", 0, {"[ab]"}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const std::string up = dir.file("up"), here = dir.file("here");
    ::mkdir(up.c_str(), 0700);
    ::mkdir(here.c_str(), 0700);
    for (const char* n : {"PROG", "PROG.EXE", "prog.dat", "Prog.x.y", "PROGRAM", "PROG2.EXE", "XPROG", "a*b", "aXb",
                          "a?b.c", "aZb.c", "[ab]", "a", "b"})
      put(up + "/" + n, n, 1);
    menuSettings().NewProgramDir = up + "/";
    menuSettings().NewProgramKind = c.kind;
    EXPECT_TRUE(Fnc_NewExeChkAndCopy(here + "/" + c.program));
    std::vector<std::string> names;
    ASSERT_TRUE(plat::listPlainFiles(here, names));
    std::sort(names.begin(), names.end());
    auto expected = c.copied;
    // Needed as well, because in byte order Prog.x.y comes before prog.dat, unlike in the table.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.program << " kind " << c.kind;
  }
}

// The setting holds back files that the program folder lacks, and the call still answers true.
TEST_F(UpdateCopyTest, NewFilesByNotFileCopy) {
  put(update + "/PROG", "new", 100);
  menuSettings().NewProgramNotFileCopy = true;
  EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG"));
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "");
  menuSettings().NewProgramNotFileCopy = false;
  EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG"));
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "new");
}

// A blank program path, a blank update folder and an update folder that does not exist each give
// false.
TEST_F(UpdateCopyTest, NothingToDo) {
  put(update + "/PROG", "new", 100);
  EXPECT_FALSE(Fnc_NewExeChkAndCopy("   "));
  menuSettings().NewProgramDir = "  ";
  EXPECT_FALSE(Fnc_NewExeChkAndCopy(local + "/PROG"));
  menuSettings().NewProgramDir = root.file("missing");
  EXPECT_FALSE(Fnc_NewExeChkAndCopy(local + "/PROG"));
  EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "");
}

TEST_F(UpdateCopyTest, FailedCopyLeavesTheOldFileWhole) {
  for (const char* step : {"create", "write", "sync", "times", "rename"}) {
    put(update + "/PROG", std::string(200000, 'n'), 100);
    put(local + "/PROG", "old program", 50);
    // Returning true makes the named step fail. At rename the new file is already complete under
    // its temporary name, so even there the old one must survive and the temporary must go.
    plat::setCopyFaultHook([&](std::string_view s) { return s == step; });
    EXPECT_FALSE(Fnc_NewExeChkAndCopy(local + "/PROG")) << step;
    plat::setCopyFaultHook({});
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "old program") << step;
    // No temporary is left, hidden or not.
    EXPECT_EQ(entriesOf(local), std::vector<std::string>{"PROG"}) << step;
  }
}

// A program file still being written into the update folder (cut back and written anew, or
// growing) while it is copied gives no program that is half the one and half the other.
TEST_F(UpdateCopyTest, SourceChangedWhileCopiedLeavesTheOldFileWhole) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"cut back", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 70000), 0); }},
      {"growing", [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "ab");
         ASSERT_NE(f, nullptr);
         std::fputs("more", f);
         std::fclose(f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(update + "/PROG", std::string(200000, 'n'), 100);
    put(local + "/PROG", "old program", 50);
    bool changed = false;
    // Changes the source once, at the first write step, and returns false so that the copy fails
    // only by noticing the change. In the first case the 200000 bytes are cut to 70000 during the
    // copy.
    plat::setCopyFaultHook([&](std::string_view step) {
      if (step == "write" && !changed) {
        changed = true;
        c.change(update + "/PROG");
      }
      return false;
    });
    EXPECT_FALSE(Fnc_NewExeChkAndCopy(local + "/PROG"));
    plat::setCopyFaultHook({});
    EXPECT_TRUE(changed);
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "old program");
    EXPECT_EQ(entriesOf(local), std::vector<std::string>{"PROG"});
  }
}

// A link is a way out of the folders: the update copy opens none, on either side, and changes
// nothing it points at.
TEST_F(UpdateCopyTest, LinksOnEitherSideAreNeitherFollowedNorChanged) {
  const std::string outside = root.file("outside");
  // Time 200 is later than the program folder's 50 and earlier than the update folder's 300, so on
  // either side a followed link would count as a file to copy or to replace. Mode 0444 would show
  // up a target that was made writable.
  put(outside, "not a program", 200, 0444);
  struct Case {
    const char* what;
    bool linkInUpdate, linkInProgramFolder;
  } cases[] = {{"a link in the update folder", true, false}, {"a link in the program folder", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"/PROG", "/PROG.HLP"}) {
      ::unlink((update + name).c_str());
      ::unlink((local + name).c_str());
    }
    if (c.linkInUpdate) {
      // One for a file the program folder holds, one for a file it lacks.
      ASSERT_EQ(::symlink(outside.c_str(), (update + "/PROG").c_str()), 0);
      ASSERT_EQ(::symlink(outside.c_str(), (update + "/PROG.HLP").c_str()), 0);
      put(local + "/PROG", "old program", 50);
    } else {
      put(update + "/PROG", "new program", 300);
      ASSERT_EQ(::symlink(outside.c_str(), (local + "/PROG").c_str()), 0);
    }
    put(update + "/PROG.DAT", "new data", 100);
    put(local + "/PROG.DAT", "old data", 50);
    Fnc_NewExeChkAndCopy(local + "/PROG");
    struct stat st{};
    // lstat looks at the link itself, where stat would follow it to the outside file.
    ASSERT_EQ(::lstat((local + "/PROG").c_str(), &st), 0);
    if (c.linkInUpdate) {
      EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), "old program");
      EXPECT_NE(::lstat((local + "/PROG.HLP").c_str(), &st), 0) << "nothing is copied from a link";
    } else {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays as it was";
    }
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "what the link points at keeps its mode";
    EXPECT_EQ(testsupport::readFileBytes(outside), "not a program");
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG.DAT"), "new data") << "the other files are refreshed";
  }
}

// The result is 1 when the first file is later, 0 when the times are equal and -1 with the two
// files swapped. The files differ only in the second of the three times set, 5 seconds against 1,
// which kind 1 reads and kind 2 does not. An unknown kind answers true and leaves r at 99.
TEST(CompareFileTime, KindsAndMissingFiles) {
  testsupport::TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b");
  testsupport::writeFileBytes(a, "a");
  testsupport::writeFileBytes(b, "b");
  plat::setFileTimes(a, {0, kBase + 5 * kSecond, kBase + 1 * kSecond});
  plat::setFileTimes(b, {0, kBase + 1 * kSecond, kBase + 1 * kSecond});
  struct Case {
    std::int16_t kind;
    std::int32_t result;
  } cases[] = {{1, 1}, {2, 0}};
  for (const auto& c : cases) {
    std::int32_t r = 99;
    ASSERT_TRUE(Fnc_CompareFileTime(a, b, c.kind, r));
    EXPECT_EQ(r, c.result) << c.kind;
    ASSERT_TRUE(Fnc_CompareFileTime(b, a, c.kind, r));
    EXPECT_EQ(r, -c.result) << c.kind;
  }
  std::int32_t r = 99;
  EXPECT_TRUE(Fnc_CompareFileTime(a, b, 7, r));
  EXPECT_EQ(r, 99);
  EXPECT_FALSE(Fnc_CompareFileTime(a, dir.file("none"), 2, r));
  EXPECT_FALSE(Fnc_CompareFileTime(dir.file("none"), b, 2, r));
}

}  // namespace

// A copy killed at any of its steps: a child process ends at the n-th step of copying a program
// and its data file. The program folder then holds each file old or new, never a part of one, and
// the next copy leaves the new files alone with nothing beside them.
TEST_CHILD(updateCopyKilledAtStep) {
  const auto& a = testsupport::childArgs();
  menuSettings().NewProgramDir = a[0];
  int left = std::stoi(a[2]);
  plat::setCopyFaultHook([&](std::string_view) {
    // _exit skips destructors and cleanup, much as a kill would, so a temporary can stay behind.
    // Code 9 tells the parent that the step was reached; the count runs on across both files.
    if (--left == 0) ::_exit(9);
    return false;
  });
  Fnc_NewExeChkAndCopy(a[1] + "/PROG");
  return 0;
}

TEST_F(UpdateCopyTest, KilledAtAnyStepLeavesWholeFilesAndTheNextCopyFinishes) {
  const std::string newProgram(200000, 'n'), newData(70000, 'd');
  // The loop has no bound of its own: it ends when the child exits with 0, that is when step is
  // larger than the number of steps in the whole copy. The limit of 100 stops it if that never
  // happens.
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 100);
    put(update + "/PROG", newProgram, 100);
    put(update + "/PROG.DAT", newData, 100);
    put(local + "/PROG", "old program", 50);
    put(local + "/PROG.DAT", "old data", 50);
    auto child = testsupport::startChild("updateCopyKilledAtStep", {update, local, std::to_string(step)});
    const int code = child.wait();
    const std::string program = testsupport::readFileBytes(local + "/PROG");
    const std::string data = testsupport::readFileBytes(local + "/PROG.DAT");
    EXPECT_TRUE(program == "old program" || program == newProgram);
    EXPECT_TRUE(data == "old data" || data == newData);
    // Runs in this process without a hook, over whatever the killed child left behind, and must
    // also clear that away.
    EXPECT_TRUE(Fnc_NewExeChkAndCopy(local + "/PROG"));
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG"), newProgram);
    EXPECT_EQ(testsupport::readFileBytes(local + "/PROG.DAT"), newData);
    EXPECT_EQ(entriesOf(local), (std::vector<std::string>{"PROG", "PROG.DAT"}));
    // Tested after the checks, so the undisturbed copy of the last round is verified too.
    if (code == 0) break;
    ASSERT_EQ(code, 9);
  }
}
