// Data initialisation: exactly the set's files deleted and its KANRI fields reset (record 4 by the
// own-number rule), nothing changed while another program holds the set's lock or one of its files.
#include "management/maintenance/data_init.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/recfile.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/support/child.h"

namespace {

namespace fs = std::filesystem;

class DataInitTest : public ::testing::Test {
 protected:
  DataInitTest() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
    // Every KANRI record with counters and a name of its own.
    for (std::int32_t r = 1; r <= KanriRec_Last; ++r) {
      Typ_Kanri k;
      for (int i = 0; i < 10; ++i) k.Value1[static_cast<std::size_t>(i)] = r * 100 + i;
      k.Value2[0] = r;
      if (r != KanriRec_Winfo) { EXPECT_TRUE(records::writeAt(SLOT_KANRI, r, k)); }
    }
    Fnc_CloseAllFiles();
    for (const auto& e : fs::directory_iterator(folder.data))
      if (e.path().filename() != "KANRI.QVX") testsupport::writeFileBytes(e.path().string(), "data");
    testsupport::writeFileBytes(folder.dataFile("DENPYO.JNL"), "journal");
    EXPECT_TRUE(openKanriFile());
  }
  ~DataInitTest() override {
    closeKanriFile();
    Gbl_DenpyoNoStart = 0;
  }
  static Typ_Kanri kanri(std::int32_t r) {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(r, k));
    return k;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder.data))
      if (!testsupport::isUnreadJournalFile(e.path().string())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::DataFolder folder;
};

// A program that starts right before one file of the set is deleted: the file system calls
// started(path) just before that file's deletion, once.
class StartBeforeDeletion : public plat::ForwardingFileSystem {
 public:
  StartBeforeDeletion(std::string path, std::function<void(const std::string&)> started)
      : ForwardingFileSystem(plat::fs()), path_(std::move(path)), started_(std::move(started)), scope_(*this) {}
  int unlink(const std::string& path) override {
    if (path == path_ && !done_) {
      done_ = true;
      started_(path);
    }
    return ForwardingFileSystem::unlink(path);
  }

 private:
  std::string path_;
  std::function<void(const std::string&)> started_;
  bool done_ = false;
  plat::ScopedFileSystem scope_;
};

}  // namespace

TEST_F(DataInitTest, EachKindDeletesItsFilesAndResetsExactlyItsRecords) {
  struct Case {
    int kind;
    std::vector<std::int32_t> reset;
    std::vector<std::string> gone;
  };
  const std::vector<Case> cases{
      {kInitProducts, {3, 25, 26, 27, 28}, {"GOODS.QVX", "GOODSS1.QVX", "GOODSS4M.QVX", "GOODSS3S.QVX"}},
      {kInitCustomers, {2, 29, 30, 31}, {"TOKUI.QVX", "TOKUI2.QVX", "TOKUIS3.QVX", "TOKUIS1M.QVX", "TOKUIS2S.QVX"}},
      {kInitSlips, {4, 32, 33, 34, 35, 36}, {"DHEAD.QVX", "DMEISAI.QVX", "DHEADS5.QVX", "DHEADS1M.QVX", "DENPYO.JNL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::map<std::int32_t, Typ_Kanri> before;
    for (std::int32_t r = 1; r <= KanriRec_Last; ++r) before[r] = kanri(r);
    const auto namesBefore = names();
    ASSERT_EQ(initialiseDataSet(c.kind, false), DataInit::Done);
    for (const std::string& g : c.gone) EXPECT_FALSE(fs::exists(folder.dataFile(g))) << g;
    // The fixture's DENPYO.JNL fails its check: it is set aside (never deleted), and the slips
    // are emptied all the same.
    EXPECT_EQ(namesBefore.size() - names().size(), c.kind == kInitProducts ? 13u : c.kind == kInitCustomers ? 11u : 17u);
    if (c.kind == kInitSlips) { EXPECT_TRUE(fs::exists(folder.dataFile("DENPYO.JNL.bad"))); }
    for (std::int32_t r = 1; r <= KanriRec_Last; ++r) {
      Typ_Kanri expected = before[r];
      if (std::find(c.reset.begin(), c.reset.end(), r) != c.reset.end()) {
        expected.Value1.fill(0);
        // Record 4 keeps its last own number and its kind unless the numbering restarts.
        if (r == KanriRec_Denpyo) expected.Value1[1] = 401, expected.Value1[3] = 403;
      }
      EXPECT_EQ(codec::encode(kanri(r)), codec::encode(expected)) << "record " << r;
    }
  }
  // SCHECK is zeroed, not deleted.
  EXPECT_EQ(testsupport::readFileBytes(folder.dataFile("SCHECK.QVX")), std::string(148'000, '\0'));
}

TEST_F(DataInitTest, RestartingTheOwnNumbersTakesTheChosenKindAndStart) {
  Gbl_DenpyoNoKind = 2;
  Gbl_DenpyoNoStart = 4;
  ASSERT_EQ(initialiseDataSet(kInitSlips, true), DataInit::Done);
  const Typ_Kanri r4 = kanri(KanriRec_Denpyo);
  EXPECT_EQ(r4.Value1[1], 4);
  EXPECT_EQ(r4.Value1[3], 2);
  EXPECT_EQ(r4.Value1[0], 0);
  EXPECT_EQ(r4.Value1[9], 0);
  EXPECT_EQ(r4.Value2[0], 4);
}

TEST_F(DataInitTest, AnotherProgramsLockOrOpenFileChangesNothing) {
  for (const bool byLock : {true, false}) {
    SCOPED_TRACE(byLock ? "lock" : "open file");
    plat::RecordFile other;
    if (byLock) {
      ASSERT_EQ(other.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256), 0);
      ASSERT_EQ(other.lock(KanriRec_Tokuisaki), 0);
    } else {
      ASSERT_EQ(other.open(Gbl_TokuiMirrorPath[2], plat::RecordFile::Access::ReadWrite, 4), 0);
    }
    const auto namesBefore = names();
    const std::string kanriBefore = testsupport::readFileBytes(Gbl_KanriPath);
    EXPECT_EQ(initialiseDataSet(kInitCustomers, false), byLock ? DataInit::Locked : DataInit::InUse);
    EXPECT_EQ(names(), namesBefore);
    EXPECT_EQ(testsupport::readFileBytes(Gbl_KanriPath), kanriBefore);
  }
}

// A program started while the set is being emptied cannot open a file about to be deleted: it would
// go on showing and saving records into a file that is gone, every save reported done. The files
// open again once the run is over. (openDataFile is the backup tests' child: it opens a data file
// as a program starting would.)
TEST_F(DataInitTest, AProgramStartedDuringTheRunIsNotLeftWithADeletedFile) {
  auto opens = [](const std::string& path) {
    testsupport::Child c = testsupport::startChild("openDataFile", {path});
    const bool opened = c.waitForLine("opened");
    EXPECT_EQ(c.wait(), 0);
    return opened;
  };
  const struct {
    int kind;
    std::string file;
  } cases[] = {{kInitProducts, Gbl_GoodsTablePath[2]},
               {kInitCustomers, Gbl_TokuiPath},
               {kInitSlips, Gbl_DheadMirrorPath[4]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    bool openedDuringRun = true;
    {
      StartBeforeDeletion starting(c.file, [&](const std::string& path) { openedDuringRun = opens(path); });
      EXPECT_EQ(initialiseDataSet(c.kind, false), DataInit::Done);
    }
    EXPECT_FALSE(openedDuringRun);
    EXPECT_FALSE(fs::exists(c.file));
    EXPECT_TRUE(opens(c.file));
  }
}

// A run that fails before anything reaches a file takes its rebuild mark back: the slips are as they
// were. Not where it found the slips' log damaged on the way: the log is set aside, the write it
// held may be half in the files, and the mark is all that is left to send the clerk to a rebuild.
TEST_F(DataInitTest, AFailedRunKeepsItsMarkOnlyWhereTheLogWasFoundDamaged) {
  const std::string mark = folder.dataFile("DENPYO.REBUILD");
  for (const bool damagedLog : {true, false}) {
    SCOPED_TRACE(damagedLog ? "the fixture's damaged log" : "no log");
    if (!damagedLog) {
      journal::closeKeptLogs();
      for (const char* left : {"DENPYO.JNL", "DENPYO.JNL.bad", "DENPYO.REBUILD"}) fs::remove(folder.dataFile(left));
    }
    // The counters' reset fails: SCHECK cannot be made.
    fs::remove(folder.dataFile("SCHECK.QVX"));
    const std::string denpyoBefore = codec::encode(kanri(KanriRec_Denpyo));
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    faults.armAt(plat::FaultFileSystem::Mode::Fail, "create SCHECK.QVX");
    {
      plat::ScopedFileSystem use(faults);
      EXPECT_EQ(initialiseDataSet(kInitSlips, false), DataInit::Failed);
    }
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(codec::encode(kanri(KanriRec_Denpyo)), denpyoBefore);
    EXPECT_EQ(fs::exists(folder.dataFile("DENPYO.JNL.bad")), damagedLog);
    EXPECT_EQ(fs::exists(mark), damagedLog);
  }
}
