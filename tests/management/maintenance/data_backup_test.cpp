// Backing up and restoring the 43 data files: byte copies with their times and attributes, all or
// nothing, refused while another program holds a file, and the slip journal of the replaced files
// removed after a restore.
#include "management/maintenance/data_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "platform/core/recfile.h"
#include "tests/common/foundation/data_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

class DataBackup : public ::testing::Test {
 protected:
  DataBackup() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    // Every file of the set made by opening the sets, then given contents of its own.
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
    Fnc_CloseAllFiles();
    int n = 0;
    for (const std::string& p : dataSetFiles()) {
      if (p != Gbl_KanriPath) testsupport::writeFileBytes(p, "data " + std::to_string(++n));
      stamp(p, 1'000'000'000 + n * 60);
    }
    ::mkdir(backup.c_str(), 0777);
  }
  ~DataBackup() override {
    for (const std::string& p : dataSetFiles()) ::chmod(p.c_str(), 0644);
  }
  static void stamp(const std::string& path, time_t t) {
    utimbuf times{t, t};
    ::utime(path.c_str(), &times);
  }
  // Name, bytes, modification time and mode of every file of a folder.
  static Files folderState(const std::string& folder) {
    Files out;
    for (const auto& e : fs::directory_iterator(folder)) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      out[e.path().filename().string()] = testsupport::readFileBytes(e.path().string()) + "|" +
                                           std::to_string(st.st_mtime) + "|" + std::to_string(st.st_mode);
    }
    return out;
  }

  testsupport::DataFolder folder;
  const std::string backup = folder.dir.file("backup");
};

}  // namespace

TEST_F(DataBackup, TheSetIsFortyThreeFilesInItsOrderWithBakNames) {
  const auto data = dataSetFiles();
  ASSERT_EQ(data.size(), 43u);
  const auto names = backupFiles(backup);
  EXPECT_EQ(backupFiles(backup + "/"), names);
  EXPECT_EQ(backupFiles(backup + "\\").front(), backup + "\\KANRI.BAK");
  EXPECT_EQ(names.front(), backup + "/KANRI.BAK");
  EXPECT_EQ(names[1], backup + "/GOODS.BAK");
  EXPECT_EQ(names[14], backup + "/TOKUI.BAK");
  EXPECT_EQ(names[25], backup + "/DHEAD.BAK");
  EXPECT_EQ(names[41], backup + "/DHEADS5S.BAK");
  EXPECT_EQ(names.back(), backup + "/SCHECK.BAK");
}

TEST_F(DataBackup, BackupThenRestoreGivesTheSameBytesTimesAndModes) {
  ::chmod(Gbl_DmeisaiPath.c_str(), 0444);  // read-only travels with the copy
  const Files before = folderState(folder.data);
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  EXPECT_EQ(folderState(folder.data), before);
  EXPECT_EQ(folderState(backup).size(), 43u);
  // The data changes afterwards; the restore brings back what was backed up.
  ::chmod(Gbl_DmeisaiPath.c_str(), 0644);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, "changed");
  testsupport::writeFileBytes(folder.dataFile("DENPYO.JNL"), "a journal of the replaced files");
  ASSERT_EQ(restoreDataSet(backup), SetCopy::Done);
  Files after = folderState(folder.data);
  EXPECT_EQ(after.count("DENPYO.JNL"), 0u);
  EXPECT_EQ(after, before);
}

TEST_F(DataBackup, AFailureHalfWayLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    bool restore;
    std::function<void(const std::string& backup)> spoil;
  };
  const std::vector<Case> cases{
      {"backup: a data file missing", false, [](const std::string&) { fs::remove(Gbl_DheadPath); }},
      {"backup: the last data file missing", false, [](const std::string&) { fs::remove(Gbl_ScheckPath); }},
      {"backup: a backup file read-only", false,
       [](const std::string& b) { ::chmod((b + "/TOKUI2.BAK").c_str(), 0444); }},
      {"restore: a data file read-only", true, [](const std::string&) { ::chmod(Gbl_GoodsPath.c_str(), 0444); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    ::mkdir(backup.c_str(), 0777);
    ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
    for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, "newer");
    c.spoil(backup);
    const std::string dest = c.restore ? folder.data : backup;
    const Files before = folderState(dest);
    EXPECT_EQ(c.restore ? restoreDataSet(backup) : backUpDataSet(backup), SetCopy::Failed);
    EXPECT_EQ(folderState(dest), before);  // no temporary left either
    for (const std::string& p : dataSetFiles()) ::chmod(p.c_str(), 0644);
    for (const std::string& p : backupFiles(backup)) ::chmod(p.c_str(), 0644);
    if (!fs::exists(Gbl_DheadPath)) testsupport::writeFileBytes(Gbl_DheadPath, "");
    if (!fs::exists(Gbl_ScheckPath)) testsupport::writeFileBytes(Gbl_ScheckPath, "");
  }
}

TEST_F(DataBackup, AFileHeldByAnotherProgramBlocksBackupAndRestore) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, "newer");
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    plat::RecordFile other;
    ASSERT_EQ(other.open(Gbl_DmeisaiPath, plat::RecordFile::Access::ReadWrite, 256), 0);
    const Files data = folderState(folder.data), baks = folderState(backup);
    EXPECT_EQ(restore ? restoreDataSet(backup) : backUpDataSet(backup), SetCopy::InUse);
    EXPECT_EQ(folderState(folder.data), data);
    EXPECT_EQ(folderState(backup), baks);
  }
}
