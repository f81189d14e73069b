// Putting a set of files into place together: stopped at every file operation and completed by the
// next reader (or read as completed, where the folder cannot be written), the set is all old or all
// new, the replaced files kept where asked; and a list of
// renames found in the folder is data, never an instruction: one naming anything but a pair of the
// set's own file and its temporary is set aside, nothing it names touched.
#include "platform/core/file_set_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::readFileBytes;
using testsupport::writeFileBytes;

const std::vector<std::string> kOwn = {"A.QVX", "B.QVX"};

// Every entry of a folder: a file's bytes, a link's target.
std::map<std::string, std::string> entries(const std::string& folder) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    m[name] = e.is_symlink() ? "-> " + std::filesystem::read_symlink(e.path()).string()
                             : readFileBytes(e.path().string());
  }
  return m;
}

class FileSetRename : public ::testing::Test {
 protected:
  FileSetRename() {
    ::mkdir(folder.c_str(), 0777);
    writeFileBytes(at("A.QVX"), "old a");
    writeFileBytes(at("B.QVX"), "old b");
  }
  std::string at(const std::string& name) const { return folder + "/" + name; }
  // The new copies written under their temporaries, as a copy of a set leaves them.
  void writeTemporaries() const {
    writeFileBytes(plat::setRenameTemporary(at("A.QVX")), "new a");
    writeFileBytes(plat::setRenameTemporary(at("B.QVX")), "new b");
  }
  bool putIntoPlace(bool keep) const { return plat::renameSetIntoPlace(folder, {at("A.QVX"), at("B.QVX")}, keep); }

  testsupport::TempDir dir;
  const std::string folder = dir.file("set");
};

}  // namespace

TEST_F(FileSetRename, StoppedAnywhereTheNextReaderFindsTheSetAllOldOrAllNew) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping the replaced files" : "replacing them");
    writeTemporaries();
    const auto before = entries(folder);
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    {
      plat::ScopedFileSystem use(faults);
      ASSERT_TRUE(putIntoPlace(keep));
    }
    const int operations = faults.operations();
    const std::vector<std::string> log = faults.log();
    const auto after = entries(folder);
    EXPECT_EQ(after.at("A.QVX"), "new a");
    EXPECT_EQ(after.count("RENAMES.PENDING"), 0u);
    EXPECT_EQ(after.count("A.QVX.OLD") == 1 && after.at("A.QVX.OLD") == "old a", keep);
    EXPECT_EQ(after.count("B.QVX.OLD") == 1 && after.at("B.QVX.OLD") == "old b", keep);
    int old = 0, fresh = 0;
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("stopped at " + log[static_cast<std::size_t>(k - 1)]);
      std::filesystem::remove_all(folder);
      ::mkdir(folder.c_str(), 0777);
      for (const auto& [name, bytes] : before) writeFileBytes(at(name), bytes);
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(plat::FaultFileSystem::Mode::Crash, k);
        putIntoPlace(keep);
      }
      // Read where the folder cannot be written (a copy of it on a disc), the set is what the
      // renames once completed leave.
      std::vector<std::string> unwritable{at("A.QVX"), at("B.QVX")};
      ASSERT_TRUE(plat::asRenamed(folder, kOwn, unwritable));
      const std::string read[] = {readFileBytes(unwritable[0]), readFileBytes(unwritable[1])};
      ASSERT_EQ(plat::finishSetRenames(folder, kOwn), plat::SetRenames::Done);
      auto now = entries(folder);
      EXPECT_EQ(read[0], now.at("A.QVX"));
      EXPECT_EQ(read[1], now.at("B.QVX"));
      // Temporaries the stop left before the list was in place are the next copy's to remove.
      if (now.at("A.QVX") == "old a") {
        ++old;
        EXPECT_EQ(now.at("B.QVX"), "old b");
        EXPECT_EQ(now.count("A.QVX.OLD") + now.count("B.QVX.OLD"), 0u);
      } else {
        ++fresh;
        EXPECT_EQ(now, after);
      }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0777);
    writeFileBytes(at("A.QVX"), "old a");
    writeFileBytes(at("B.QVX"), "old b");
  }
}

// A program that starts the moment the list is in place, before its writer has flushed the folder,
// finds the list held and leaves the renames to their writer: done beside it, a replaced file could
// be kept over the one kept before, or the writer's own renames fail after the other's.
TEST_F(FileSetRename, AProgramStartingWhileTheListIsPutInPlaceLeavesTheRenamesToItsWriter) {
  struct StartsAnother : plat::ForwardingFileSystem {
    std::string folder;
    plat::SetRenames found = plat::SetRenames::Done;
    std::map<std::string, std::string> seen;
    bool started = false;
    int rename(const std::string& from, const std::string& to) override {
      const int rc = plat::ForwardingFileSystem::rename(from, to);
      if (rc == plat::kErrNone && !started && to == folder + "/RENAMES.PENDING") {
        started = true;
        found = plat::finishSetRenames(folder, kOwn);
        seen = entries(folder);
      }
      return rc;
    }
  } another;
  another.folder = folder;
  writeTemporaries();
  {
    plat::ScopedFileSystem use(another);
    ASSERT_TRUE(putIntoPlace(true));
  }
  ASSERT_TRUE(another.started);
  EXPECT_EQ(another.found, plat::SetRenames::Left);
  EXPECT_EQ(another.seen.at("A.QVX"), "old a");
  EXPECT_EQ(another.seen.count("A.QVX.tmp"), 1u);
  const auto after = entries(folder);
  EXPECT_EQ(after.at("A.QVX"), "new a");
  EXPECT_EQ(after.at("B.QVX"), "new b");
  EXPECT_EQ(after.at("A.QVX.OLD"), "old a");
  EXPECT_EQ(after.at("B.QVX.OLD"), "old b");
  EXPECT_EQ(after.count("RENAMES.PENDING"), 0u);
}

// A list lies in a folder every clerk may write and is read by every program at its start. Only a
// pair of one of the set's own files and its temporary, named by base names (or, as earlier
// versions wrote them, by paths into the folder itself), is renamed; a list naming anything else,
// a temporary that is a link, or a list that is itself a link, is set aside as
// RENAMES.PENDING.bad and nothing in the folder or outside it changes.
TEST_F(FileSetRename, AListNamingAnythingButTheSetsOwnPairsIsSetAsideUntouched) {
  const std::string outside = dir.file("outside"), victim = dir.file("victim");
  writeFileBytes(victim, "the clerk's own file");
  const struct {
    const char* what;
    std::string list;
    bool own;
    bool linkedTemporary = false;
    bool listIsALink = false;
  } cases[] = {
      {"base names", "A.QVX.tmp\tA.QVX\n", true},
      {"base names, the replaced file kept", "A.QVX.tmp\tA.QVX\tkeep\n", true},
      {"an earlier version's paths into the folder", at("A.QVX.tmp") + "\t" + at("A.QVX") + "\n", true},
      {"paths outside the folder", outside + "\t" + victim + "\n", false},
      {"a file of the folder moved out", at("A.QVX") + "\t" + victim + "\n", false},
      {"'..'", "../outside\t../victim\n", false},
      {"a temporary that is not the target's", "B.QVX\tA.QVX\n", false},
      {"a name that is none of the set's", "Z.QVX.tmp\tZ.QVX\n", false},
      {"a field that is no keep", "A.QVX.tmp\tA.QVX\tdelete\n", false},
      {"a line without a pair", "A.QVX.tmp\n", false},
      {"one bad line among good ones", "B.QVX.tmp\tB.QVX\n../outside\t../victim\n", false},
      {"a temporary that is a link", "A.QVX.tmp\tA.QVX\n", false, true},
      {"a list that is a link", "A.QVX.tmp\tA.QVX\n", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0777);
    writeFileBytes(at("A.QVX"), "old a");
    writeFileBytes(at("B.QVX"), "old b");
    writeFileBytes(outside, "planted");
    if (c.linkedTemporary) {
      ASSERT_EQ(::symlink(outside.c_str(), at("A.QVX.tmp").c_str()), 0);
    } else {
      writeFileBytes(at("A.QVX.tmp"), "new a");
      writeFileBytes(at("B.QVX.tmp"), "new b");
    }
    if (c.listIsALink) {
      writeFileBytes(dir.file("list"), c.list);
      ASSERT_EQ(::symlink(dir.file("list").c_str(), at("RENAMES.PENDING").c_str()), 0);
    } else {
      writeFileBytes(at("RENAMES.PENDING"), c.list);
    }
    auto before = entries(folder);
    // Nor is such a list read through where the folder cannot be written.
    std::vector<std::string> read{at("A.QVX"), at("B.QVX")};
    EXPECT_EQ(plat::asRenamed(folder, kOwn, read), c.own);
    EXPECT_EQ(read[0], c.own ? at("A.QVX.tmp") : at("A.QVX"));
    EXPECT_EQ(plat::finishSetRenames(folder, kOwn), c.own ? plat::SetRenames::Done : plat::SetRenames::Damaged);
    EXPECT_EQ(readFileBytes(victim), "the clerk's own file");
    EXPECT_EQ(readFileBytes(outside), "planted");
    auto now = entries(folder);
    if (c.own) {
      EXPECT_EQ(now.at("A.QVX"), "new a");
      EXPECT_EQ(now.count("RENAMES.PENDING"), 0u);
      EXPECT_EQ(now.count("A.QVX.OLD") == 1 && now.at("A.QVX.OLD") == "old a",
                c.list.find("keep") != std::string::npos);
      continue;
    }
    // The list moved aside under its own name; everything else as it was.
    ASSERT_EQ(now.count("RENAMES.PENDING.bad"), 1u);
    EXPECT_EQ(now.at("RENAMES.PENDING.bad"), before.at("RENAMES.PENDING"));
    now.erase("RENAMES.PENDING.bad");
    before.erase("RENAMES.PENDING");
    EXPECT_EQ(now, before);
  }
}
