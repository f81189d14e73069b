// Backing up and restoring the 43 data files: byte copies with their times and attributes, all or
// nothing, refused while another program holds a file, and the slip journal of the replaced files
// removed after a restore. A restore looks at the backup first and refuses one that is no whole
// data set, and keeps the files it replaces; a failure names the file that stopped it.
#include "management/maintenance/data_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <filesystem>
#include <functional>
#include <map>
#include <span>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/foundation/write_ahead_log.h"
#include "common/index/rebuild_mark.h"
#include "customer_ledger/core/customer_store.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "management/maintenance/backup_window.h"
#include "management/maintenance/data_init.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "product_ledger/core/product_store.h"
#include "tests/management/maintenance/backup_support.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/bound_by_modes.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using backupsupport::modeAsMade;
using backupsupport::modeOf;

// Args: the program folder, the backup folder, the tmpfs options. In a mount namespace of its own,
// backs the data set up onto a small tmpfs mounted over the backup folder, and says the message the
// clerk gets, its line ends as '|'; "no namespace" where the system grants none.
TEST_CHILD(backUpOntoTmpfs) {
  const auto& a = testsupport::childArgs();
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    testsupport::childSay("no namespace");
    return 0;
  }
  const bool readOnly = a.at(2) == "ro";
  if (::mount("tmpfs", a.at(1).c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, readOnly ? "size=1m" : "size=64k") != 0) {
    testsupport::childSay("no namespace");
    return 0;
  }
  ::setenv(plat::kProgramDirEnv, a.at(0).c_str(), 1);
  if (!Fnc_SetDataPaths(true)) return 2;
  std::string concerned;
  CopyFault fault = CopyFault::None;
  if (backUpDataSet(a.at(1), {}, &concerned, &fault) == SetCopy::Done) return 3;
  std::string message = backupFailedMessage("バックアップに失敗しました。", fault, concerned);
  for (std::size_t at; (at = message.find("\r\n")) != std::string::npos;) message.replace(at, 2, "|");
  testsupport::childSay(message);
  return 0;
}

// Args: a data file. Opens it as a program starting would, and says whether it could.
TEST_CHILD(openDataFile) {
  plat::RecordFile f;
  testsupport::childSay(f.open(testsupport::childArgs().at(0), plat::RecordFile::Access::ReadWrite, 256) == 0
                            ? "opened"
                            : "refused");
  return 0;
}

// Vellisca started for real on the program folder and ended once its start is done: the signal is
// heard from its event loop, which runs only after the main window has loaded. What it showed, as
// its message log holds it ("" for nothing).
std::string boxesOfAVelliscaStart(const std::string& prog, const std::string& boxes) {
  testsupport::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  fs::remove(boxes);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
                                        std::string(plat::kMessageLogEnv) + "=" + boxes,
                                        "XDG_RUNTIME_DIR=" + runtime.path(), "TMPDIR=" + runtime.path()};
  auto child = testsupport::startProgram(std::string(SUITE_PROGRAM_BIN) + "/Vellisca", {}, env);
  // The single-instance lock, taken as the main window begins to load. Looked at while the program
  // makes its files there: an entry gone between the listing and the look is no error.
  EXPECT_TRUE(testsupport::waitUntil([&] {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(runtime.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().extension() == ".lock") return true;
    return false;
  }));
  EXPECT_EQ(::kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.wait(), 0);
  return testsupport::readFileBytes(boxes);
}

class DataBackup : public ::testing::Test {
 protected:
  DataBackup() {
    // A folder in use: products, customers and slips saved as their programs save them, so that
    // every file holds what the management file counts and every table is sound.
    for (int n = 1; n <= 2; ++n) slipstore::saveNew(slipstore::Slip{});
    EXPECT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    for (int n = 1; n <= 6; ++n) saveProduct(n);
    for (int n = 1; n <= 2; ++n) {
      std::int32_t rec = 0;
      Typ_Tokuisaki tokui;
      Typ_Tokuisaki2 tokui2;
      tokui.CompanyName = "得意先" + std::to_string(n);
      EXPECT_EQ(customer::saveCustomer(rec, std::to_string(200 + n), tokui, tokui2), ledger::SaveOutcome::Saved);
    }
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    // The logs closing left idle are no file of the set.
    for (const char* log : {"DENPYO.JNL", "GOODS.JNL", "TOKUI.JNL"}) fs::remove(folder.file(log));
    int n = 0;
    for (const std::string& p : dataSetFiles()) stamp(p, 1'000'000'000 + ++n * 60);
    ::mkdir(backup.c_str(), 0777);
  }
  // The standard layout written and backed up; a copy of the backup kept under the returned path.
  std::string backedUpLayout() {
    folder.reopen();
    EXPECT_TRUE(Fnc_SeikyuLayoutFileInit());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    EXPECT_EQ(backUpLayoutSet(backup), SetCopy::Done);
    const std::string pristine = scratch.file("pristine");
    fs::copy(backup, pristine);
    return pristine;
  }
  // Product 100 + n saved as the product program saves it, its files open.
  static void saveProduct(int n) {
    std::int32_t rec = 0;
    Typ_Syouhin g;
    g.Hinmei = "商品" + std::to_string(n);
    EXPECT_EQ(product::saveProduct(rec, std::to_string(100 + n), g), ledger::SaveOutcome::Saved);
  }
  // Two whole records of the file's kind, filled with `fill`.
  static std::string records(const std::string& path, char fill) {
    for (int slot = 0; slot < SLOT_WRITE; ++slot)
      if (slotPath(slot) == path) return std::string(2 * static_cast<std::size_t>(slotRecordLength(slot)), fill);
    ADD_FAILURE() << path;
    return {};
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

  // A copy of a sound backup spoilt one way; `concerned` is the file the refusal names, "" where the
  // copy is still sound and restores.
  struct SpoiltBackup {
    const char* what;
    std::function<void()> spoil;
    std::string concerned;
  };
  // Restores each spoilt copy of `pristine` in turn from `backup`: a refused one names its file and
  // leaves the data folder byte for byte, time and mode as it was; a sound one restores, and
  // `restored` looks at what it left.
  void restoreEachSpoilt(const std::string& pristine, std::span<const SpoiltBackup> cases,
                         const std::function<void()>& restored) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      fs::remove_all(backup);
      fs::copy(pristine, backup);
      c.spoil();
      for (const std::string& p : dataSetFiles()) fs::remove(p + ".OLD");
      const Files data = folderState(folder.data());
      std::string concerned;
      const SetCopy result = restoreDataSet(backup, {}, &concerned);
      if (c.concerned.empty()) {
        EXPECT_EQ(result, SetCopy::Done);
        EXPECT_NE(folderState(folder.data()), data);
        restored();
        continue;
      }
      EXPECT_EQ(result, SetCopy::BadSource);
      EXPECT_EQ(concerned, c.concerned);
      EXPECT_EQ(folderState(folder.data()), data);
    }
  }

  slipstore::Folder folder;
  testsupport::TempDir scratch;
  const std::string backup = scratch.file("backup");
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

// A stale read-only data file is backed up, and restored, in the mode a program gives the files it
// makes in the folder, with its bytes and times: a read-only copy could not be replaced by the next
// backup, nor written by the programs once restored.
TEST_F(DataBackup, BackupThenRestoreGivesTheSameBytesAndTimesInTheModeOfAMadeFile) {
  ::chmod(Gbl_DmeisaiPath.c_str(), 0444);
  const Files before = folderState(folder.data());
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  EXPECT_EQ(folderState(folder.data()), before);
  EXPECT_EQ(folderState(backup).size(), 43u);
  for (const std::string& b : backupFiles(backup)) EXPECT_EQ(modeOf(b), modeAsMade(backup)) << b;
  // The data changes afterwards; the restore brings back what was backed up.
  ::chmod(Gbl_DmeisaiPath.c_str(), 0644);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, "changed");
  testsupport::writeFileBytes(folder.file("DENPYO.JNL"), "a journal of the replaced files");
  ASSERT_EQ(restoreDataSet(backup), SetCopy::Done);
  Files after = folderState(folder.data());
  EXPECT_EQ(after.count("DENPYO.JNL"), 0u);
  // Every file replaced is kept beside its successor, so that a wrong restore can be undone.
  for (const std::string& p : dataSetFiles()) {
    const std::string name = fs::path(p).filename().string() + ".OLD";
    ASSERT_EQ(after.count(name), 1u) << name;
    EXPECT_EQ(testsupport::readFileBytes(p + ".OLD"), "changed");
    after.erase(name);
  }
  Files expected = before;
  const std::string dmeisai = fs::path(Gbl_DmeisaiPath).filename().string();
  std::string& entry = expected.at(dmeisai);
  entry = entry.substr(0, entry.rfind('|') + 1) + std::to_string(S_IFREG | modeAsMade(folder.data()));
  // The journal found damaged was set aside and its ledger marked: the marks and the journal set
  // aside are not the data set's.
  for (const char* other : {"DENPYO.JNL.bad", "DENPYO.REBUILD"}) after.erase(other);
  EXPECT_EQ(after, expected);
}

// The logs of the files being replaced go before the restored files are put into place, not after:
// the restore's locks are on the files it sets aside, so a program that saves into the restored
// files as soon as they are there writes a log of its own, which must stay.
TEST_F(DataBackup, ALogWrittenOnceTheRestoredFilesAreInPlaceIsLeftThere) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string log = folder.file("GOODS.JNL");
  // The renames end by removing their list: another program saves right then.
  class SavingRightAfter : public plat::ForwardingFileSystem {
   public:
    explicit SavingRightAfter(std::string log) : log_(std::move(log)) {}
    int unlink(const std::string& path) override {
      const int rc = plat::ForwardingFileSystem::unlink(path);
      if (path.ends_with("RENAMES.PENDING")) {
        testsupport::writeFileBytes(log_, "another program's log");
        wrote = true;
      }
      return rc;
    }
    bool wrote = false;

   private:
    std::string log_;
  } saving(log);
  {
    plat::ScopedFileSystem use(saving);
    ASSERT_EQ(restoreDataSet(backup), SetCopy::Done);
  }
  ASSERT_TRUE(saving.wrote);
  EXPECT_EQ(testsupport::readFileBytes(log), "another program's log");
}

// A data folder as the first start or Quorlane's 登録 leaves it: its management file alone, until a
// product, customer or slip is saved.
class NewDataFolder : public ::testing::Test {
 protected:
  NewDataFolder() {
    for (const std::string& d : {prog, data, backup}) ::mkdir(d.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"", "", ""}, data));
    EXPECT_TRUE(Fnc_SetDataPaths(true));
  }
  ~NewDataFolder() override {
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    clearDataPaths();
    ::unsetenv(plat::kProgramDirEnv);
  }
  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What every program does as it starts: the management set and the three ledgers opened.
  static bool opensAsEveryProgram() {
    const bool opened = openStartupFileSets(true, true, true);
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    return opened;
  }
  static void saveAProduct() {
    ASSERT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
    std::int32_t rec = 0;
    Typ_Syouhin g;
    g.Hinmei = "初めての商品";
    EXPECT_EQ(product::saveProduct(rec, "101", g), ledger::SaveOutcome::Saved);
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
  }

  testsupport::TempDir dir;
  testsupport::MessageBoxRecorder boxes;
  const std::string prog = dir.file("prog"), data = prog + "/Data", backup = dir.file("backup");
};

// The backup holds each ledger as the empty files that the first program to open it makes, and
// restores to a folder every program opens: the new folder itself, and the folder once a product
// was saved into it (the ledger empty again).
TEST_F(NewDataFolder, IsBackedUpAsEmptyLedgersAndRestoresToAFolderEveryProgramOpens) {
  const std::string kanri = testsupport::readFileBytes(Gbl_KanriPath);
  ASSERT_EQ(namesIn(data), std::vector<std::string>{"KANRI.QVX"});
  std::string concerned;
  CopyFault fault = CopyFault::None;
  ASSERT_EQ(backUpDataSet(backup, {}, &concerned, &fault), SetCopy::Done)
      << backupFailedMessage("バックアップに失敗しました。", fault, concerned);
  EXPECT_EQ(namesIn(data), std::vector<std::string>{"KANRI.QVX"});  // a backup makes nothing there
  for (const std::string& b : backupFiles(backup))
    EXPECT_EQ(testsupport::readFileBytes(b), b.ends_with("/KANRI.BAK") ? kanri : "") << b;

  ASSERT_EQ(restoreDataSet(backup), SetCopy::Done);
  EXPECT_TRUE(opensAsEveryProgram());
  saveAProduct();
  ASSERT_GT(fs::file_size(Gbl_GoodsPath), 0u);
  ASSERT_EQ(restoreDataSet(backup, {}, &concerned), SetCopy::Done) << concerned;
  EXPECT_EQ(testsupport::readFileBytes(Gbl_KanriPath), kanri);
  for (const std::string& p : dataSetFiles()) {
    if (p != Gbl_KanriPath) {
      EXPECT_EQ(fs::file_size(p), 0u) << p;
    }
  }
  EXPECT_TRUE(opensAsEveryProgram());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

// A file that the counts need is no empty ledger: missing, it fails the backup with what is wrong,
// and nothing is written into the backup folder.
TEST_F(NewDataFolder, AMissingFileTheCountsNeedStillFailsTheBackupWithItsReason) {
  auto count = [](std::int32_t rec, int value) {
    ASSERT_TRUE(openKanriFile());
    Typ_Kanri k;
    ASSERT_TRUE(Fnc_ReadKanri(rec, k));
    k.Value1[static_cast<std::size_t>(value)] = 1;
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, rec, k));
    Fnc_CloseAllFiles();
  };
  const std::string kDamagedKeys = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string concerned;
    CopyFault fault;
    std::string advice;
  } cases[] = {
      {"a customer counted, the customer files never made", [&] { count(KanriRec_Tokuisaki, 0); }, data + "/TOKUI.QVX",
       CopyFault::ManagementDamaged, kMsgKanriDamaged},
      {"a product saved, then one of its mirrors gone",
       [&] {
         saveAProduct();
         fs::remove(data + "/GOODSS2M.QVX");
       },
       data + "/GOODSS2M.QVX", CopyFault::KeysDamaged, kDamagedKeys},
      {"a block counted in the third slip table, its files never made",
       [&] { count(KanriRec_DenpyoTable + 2, 0); }, data + "/DHEADS3.QVX", CopyFault::KeysDamaged, kDamagedKeys},
  };
  const std::string registered = testsupport::readFileBytes(Gbl_KanriPath);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(data))
      if (e.path().filename() != "KANRI.QVX") fs::remove_all(e.path());
    testsupport::writeFileBytes(Gbl_KanriPath, registered);
    c.spoil();
    std::string concerned;
    CopyFault fault = CopyFault::None;
    EXPECT_EQ(backUpDataSet(backup, {}, &concerned, &fault), SetCopy::Failed);
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(concerned, c.concerned);
    EXPECT_EQ(backupFailedMessage("バックアップに失敗しました。", fault, concerned),
              "バックアップに失敗しました。\r\n" + c.advice + "\r\n" + c.concerned);
    EXPECT_TRUE(fs::is_empty(backup));
  }
}

// A restore puts back search tables found sound with their backup: a rebuild mark left beside the
// files it replaced, or made by the restore itself where it set a damaged log aside on its way, goes
// with them, and no program calls the restored keys damaged.
TEST_F(DataBackup, ARestoreLeavesNoRebuildMarkOverTheTablesItPutsBack) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"the product log damaged", [&] { testsupport::writeFileBytes(folder.file("GOODS.JNL"), "not a log of this suite"); }},
      {"a slip key rebuild stopped", [&] { testsupport::writeFileBytes(folder.file("DENPYO.REBUILD"), ""); }},
      {"a customer import stopped", [&] { testsupport::writeFileBytes(folder.file("TOKUI.REBUILD"), ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    ASSERT_EQ(restoreDataSet(backup), SetCopy::Done);
    for (const char* mark : {"GOODS.REBUILD", "TOKUI.REBUILD", "DENPYO.REBUILD"})
      EXPECT_FALSE(fs::exists(folder.file(mark))) << mark;
    folder.reopen();
    for (const idx::Ledger l : {idx::Ledger::Products, idx::Ledger::Customers, idx::Ledger::Slips})
      EXPECT_FALSE(idx::rebuildMarked(l)) << static_cast<int>(l);
    Fnc_CloseAllFiles();
  }
  // The damaged log is kept, set aside.
  EXPECT_TRUE(fs::exists(folder.file("GOODS.JNL.bad")));
}

// A backup that is no whole data set of this version is refused before anything is replaced: the
// management file cut short or of another data version, a file cut mid-record, a link in place of a
// file, a journal beside the copies that is live or lost. The refusal names the file. A last record
// only as long as its record type (as a record-by-record write leaves it) is whole.
TEST_F(DataBackup, ARestoreLooksAtTheBackupBeforeItReplacesAnything) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string pristine = scratch.file("pristine");
  fs::copy(backup, pristine);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, records(p, 'n'));
  auto cut = [](const std::string& path, std::size_t bytes) {
    testsupport::writeFileBytes(path, testsupport::readFileBytes(path).substr(0, bytes));
  };
  // Value1(value) of a record of a management file.
  auto setCount = [](const std::string& path, std::int32_t rec, std::int32_t count, int value = 0) {
    std::string k = testsupport::readFileBytes(path);
    std::memcpy(k.data() + (rec - 1) * 256 + records::kKanriValue1At + 4 * value, &count, 4);
    testsupport::writeFileBytes(path, k);
  };
  const std::string kanri = backup + "/KANRI.BAK", dhead = backup + "/DHEAD.BAK";
  const SpoiltBackup cases[] = {
      {"a sound backup", [] {}, ""},
      {"the last slip header as long as its type", [&] { cut(dhead, 768 + 708); }, ""},
      {"the management file cut to 100 bytes", [&] { cut(kanri, 100); }, kanri},
      {"the management file of data version 1",
       [&] {
         std::string k = testsupport::readFileBytes(kanri);
         k[23 * 256 + 140 + 97] = 1;
         testsupport::writeFileBytes(kanri, k);
       },
       kanri},
      {"a slip header cut mid-record", [&] { cut(dhead, 768 + 100); }, dhead},
      // The files beside the management file hold what it counts: no fewer records (cut, emptied)
      // and no more (a management file of another folder or time).
      {"the product file cut to 1,000 bytes, inside its fourth record", [&] { cut(backup + "/GOODS.BAK", 1000); },
       backup + "/GOODS.BAK"},
      {"an empty customer file", [&] { cut(backup + "/TOKUI.BAK", 0); }, backup + "/TOKUI.BAK"},
      {"every ledger file emptied",
       [&] {
         for (const char* name : {"GOODS", "TOKUI", "TOKUI2", "DHEAD", "DMEISAI"}) cut(backup + "/" + name + ".BAK", 0);
       },
       backup + "/GOODS.BAK"},
      {"a management file counting no products over six", [&] { setCount(kanri, KanriRec_Syouhin, 0); },
       backup + "/GOODS.BAK"},
      {"a management file counting more customers than the files hold",
       [&] { setCount(kanri, KanriRec_Tokuisaki, 30); }, backup + "/TOKUI.BAK"},
      {"a management file counting more slip lines than the file holds",
       [&] { setCount(kanri, KanriRec_Denpyo, 40, kDenpyoLineCount); }, backup + "/DMEISAI.BAK"},
      // The search tables as the index engine's check reads them against the counts.
      {"a product table emptied", [&] { cut(backup + "/GOODSS1.BAK", 0); }, backup + "/GOODSS1.BAK"},
      {"a customer mirror emptied", [&] { cut(backup + "/TOKUIS2M.BAK", 0); }, backup + "/TOKUIS2.BAK"},
      {"a slip directory emptied", [&] { cut(backup + "/DHEADS3S.BAK", 0); }, backup + "/DHEADS3.BAK"},
      {"a mirror cut mid-value", [&] { cut(backup + "/GOODSS2M.BAK", 6); }, backup + "/GOODSS2M.BAK"},
      {"a link in place of a file",
       [&] {
         fs::remove(backup + "/TOKUI.BAK");
         fs::create_symlink(Gbl_TokuiPath, backup + "/TOKUI.BAK");
       },
       backup + "/TOKUI.BAK"},
      {"a live slip journal beside the copies",
       [&] { testsupport::writeFileBytes(backup + "/DENPYO.JNL", std::string("BIJNL001") + std::string(40, 'x')); },
       backup + "/DENPYO.JNL"},
      {"an empty product journal beside the copies", [&] { testsupport::writeFileBytes(backup + "/GOODS.JNL", ""); },
       backup + "/GOODS.JNL"},
      // Longer than any log a writer leaves: told without being read into memory.
      {"a customer journal grown to a terabyte beside the copies",
       [&] {
         testsupport::writeFileBytes(backup + "/TOKUI.JNL", "");
         fs::resize_file(backup + "/TOKUI.JNL", std::uintmax_t{1} << 40);
       },
       backup + "/TOKUI.JNL"},
  };
  restoreEachSpoilt(pristine, cases, [&] {
    for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, records(p, 'n'));
  });
}

// A restore looks at every search-table entry against the record it names: the key the key rebuild
// makes of that record, the record within the counts. Tables of another backup of the same size, or
// records that lost their bytes, are refused before anything is replaced, the data folder left
// byte for byte as it was; a sound backup still restores.
TEST_F(DataBackup, ARestoreTakesNoEntryThatIsNotTheKeyOfTheRecordItNames) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string pristine = scratch.file("pristine"), other = scratch.file("other");
  fs::copy(backup, pristine);
  // Another sound backup of as many products: the ledger initialised and six others saved.
  ASSERT_TRUE(openKanriFile());
  ASSERT_EQ(initialiseDataSet(kInitProducts, false), DataInit::Done);
  closeKanriFile();
  folder.reopen();
  ASSERT_TRUE(Fnc_OpenSyouhinFiles());
  for (int n = 401; n <= 406; ++n) saveProduct(n);
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  fs::remove(folder.file("GOODS.JNL"));
  fs::create_directory(other);
  ASSERT_EQ(backUpDataSet(other), SetCopy::Done);
  ASSERT_EQ(fs::file_size(other + "/GOODS.BAK"), fs::file_size(pristine + "/GOODS.BAK"));
  ASSERT_EQ(fs::file_size(other + "/GOODSS1.BAK"), fs::file_size(pristine + "/GOODSS1.BAK"));

  std::mt19937 random(69);
  auto garbage = [&](const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    testsupport::writeFileBytes(path, bytes);
  };
  auto swapRecords = [](const std::string& path, std::size_t recLen) {
    std::string bytes = testsupport::readFileBytes(path);
    std::swap_ranges(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(recLen),
                     bytes.begin() + static_cast<std::ptrdiff_t>(recLen));
    testsupport::writeFileBytes(path, bytes);
  };
  const SpoiltBackup cases[] = {
      {"the product tables of another backup of as many products",
       [&] {
         for (const char* t : {"1", "2", "3", "4"})
           for (const char* part : {"", "M", "S"}) {
             const std::string name = std::string("/GOODSS") + t + part + ".BAK";
             fs::copy_file(other + name, backup + name, fs::copy_options::overwrite_existing);
           }
       },
       backup + "/GOODSS1.BAK"},
      {"the products' file of the other backup", [&] {
         fs::copy_file(other + "/GOODS.BAK", backup + "/GOODS.BAK", fs::copy_options::overwrite_existing);
       }, backup + "/GOODSS1.BAK"},
      {"the products' file random bytes of its length", [&] { garbage(backup + "/GOODS.BAK"); },
       backup + "/GOODSS1.BAK"},
      {"two customers' records in each other's place", [&] { swapRecords(backup + "/TOKUI.BAK", 256); },
       backup + "/TOKUIS1.BAK"},
      {"the slip headers random bytes of their length", [&] { garbage(backup + "/DHEAD.BAK"); },
       backup + "/DHEADS1.BAK"},
      // Six records in the file, five counted: the sixth is one a save wrote ahead of its count, and
      // the entries naming it name no product.
      {"an entry naming a record beyond the count",
       [&] {
         std::string k = testsupport::readFileBytes(backup + "/KANRI.BAK");
         const std::int32_t five = 5;
         std::memcpy(k.data() + (KanriRec_Syouhin - 1) * 256 + records::kKanriValue1At, &five, 4);
         testsupport::writeFileBytes(backup + "/KANRI.BAK", k);
       },
       backup + "/GOODSS1.BAK"},
      {"a sound backup", [] {}, ""},
  };
  restoreEachSpoilt(pristine, cases, [&] {
    EXPECT_EQ(testsupport::readFileBytes(Gbl_GoodsTablePath[0]), testsupport::readFileBytes(backup + "/GOODSS1.BAK"));
  });
}

// The backup read for the copies is the one looked at: a backup file that changes while the restore
// copies the set (cut, or the folder taken over by another backup) leaves the data folder as it was,
// never files of two backups or a file cut beside the others.
TEST_F(DataBackup, ABackupThatChangesDuringTheRestoreIsNotPutInPlace) {
  auto cut = [](const std::string& path, std::size_t bytes) {
    testsupport::writeFileBytes(path, testsupport::readFileBytes(path).substr(0, bytes));
  };
  {
    SCOPED_TRACE("the layout: KANRI2.BAK made a part record once it was copied");
    folder.reopen();
    ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    const std::string layoutBackup = scratch.file("layout");
    fs::create_directory(layoutBackup);
    ASSERT_EQ(backUpLayoutSet(layoutBackup), SetCopy::Done);
    for (const std::string& p : layoutSetFiles()) testsupport::writeFileBytes(p, "");
    const std::string data2 = fs::path(Gbl_SprintPath).parent_path().string();
    const Files layout = folderState(data2);
    std::string concerned;
    auto change = [&](int n) {
      if (n == 3) testsupport::writeFileBytes(layoutBackup + "/KANRI2.BAK", "cut");
    };
    EXPECT_EQ(restoreLayoutSet(layoutBackup, change, &concerned), SetCopy::BadSource);
    EXPECT_EQ(concerned, layoutBackup + "/KANRI2.BAK");
    EXPECT_EQ(folderState(data2), layout);
  }
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string pristine = scratch.file("pristine"), other = scratch.file("other");
  fs::copy(backup, pristine);
  // Another sound backup of the same folder, one product later.
  ASSERT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
  saveProduct(7);
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  fs::remove(folder.file("GOODS.JNL"));
  fs::create_directory(other);
  ASSERT_EQ(backUpDataSet(other), SetCopy::Done);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, records(p, 'n'));
  const struct {
    const char* what;
    int atCopy;  // the change falls right before this copy
    std::function<void()> change;
    std::string concerned;
  } cases[] = {
      {"a product file cut mid-record once it was copied", 43, [&] { cut(backup + "/GOODS.BAK", 1000); },
       backup + "/GOODS.BAK"},
      {"a slip header file cut mid-record before it is copied", 2, [&] { cut(backup + "/DHEAD.BAK", 768 + 100); },
       backup + "/DHEAD.BAK"},
      {"the folder taken over by another sound backup", 20,
       [&] {
         fs::remove_all(backup);
         fs::copy(other, backup);
       },
       backup + "/KANRI.BAK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    fs::copy(pristine, backup);
    for (const std::string& p : dataSetFiles()) fs::remove(p + ".OLD");
    const Files data = folderState(folder.data());
    std::string concerned;
    EXPECT_EQ(restoreDataSet(
                  backup, [&](int n) { if (n == c.atCopy) c.change(); }, &concerned),
              SetCopy::BadSource);
    EXPECT_EQ(concerned, c.concerned);
    EXPECT_EQ(folderState(folder.data()), data);
  }
}

TEST_F(DataBackup, AFailureHalfWayLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    bool restore;
    std::function<void(const std::string& backup)> spoil;
    std::string concerned;  // the file named to the clerk
  };
  const std::vector<Case> cases{
      {"backup: a data file missing", false, [](const std::string&) { fs::remove(Gbl_DheadPath); }, Gbl_DheadPath},
      {"backup: the last data file missing", false, [](const std::string&) { fs::remove(Gbl_ScheckPath); },
       Gbl_ScheckPath},
      {"backup: a data file that is a link", false,
       [](const std::string&) {
         fs::rename(Gbl_GoodsPath, Gbl_GoodsPath + ".real");
         fs::create_symlink(Gbl_GoodsPath + ".real", Gbl_GoodsPath);
       },
       Gbl_GoodsPath},
      {"backup: a backup file read-only", false,
       [](const std::string& b) { ::chmod((b + "/TOKUI2.BAK").c_str(), 0444); }, backup + "/TOKUI2.BAK"},
      {"restore: a data file read-only", true, [](const std::string&) { ::chmod(Gbl_GoodsPath.c_str(), 0444); },
       Gbl_GoodsPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    ::mkdir(backup.c_str(), 0777);
    ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
    // Newer data: a product more, which the next round backs up and restores from.
    folder.reopen();
    ASSERT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    saveProduct(static_cast<int>(&c - cases.data()) + 10);
    Fnc_CloseAllFiles();
    const std::string dhead = testsupport::readFileBytes(Gbl_DheadPath), scheck = testsupport::readFileBytes(Gbl_ScheckPath);
    c.spoil(backup);
    const std::string dest = c.restore ? folder.data() : backup;
    const Files before = folderState(dest);
    std::string concerned;
    EXPECT_EQ(c.restore ? restoreDataSet(backup, {}, &concerned) : backUpDataSet(backup, {}, &concerned),
              SetCopy::Failed);
    EXPECT_EQ(folderState(dest), before);  // no temporary left either
    EXPECT_EQ(concerned, c.concerned);
    for (const std::string& p : dataSetFiles()) ::chmod(p.c_str(), 0644);
    for (const std::string& p : backupFiles(backup)) ::chmod(p.c_str(), 0644);
    if (!fs::exists(Gbl_DheadPath)) testsupport::writeFileBytes(Gbl_DheadPath, dhead);
    if (!fs::exists(Gbl_ScheckPath)) testsupport::writeFileBytes(Gbl_ScheckPath, scheck);
    if (fs::exists(Gbl_GoodsPath + ".real")) fs::rename(Gbl_GoodsPath + ".real", Gbl_GoodsPath);
  }
}

// A search file grown far past what the records can need (a hole the disk filled in, garbage
// appended) is told as damaged search keys before anything is copied: a mirror read whole ended the
// management program, a SCHECK copied filled the backup's disk. A tail of zeros a count can still reach
// is no damage, however far it runs; a value in it is, wherever it lies.
TEST_F(DataBackup, ASearchFileGrownPastAnyRecordIsDamagedKeys) {
  const std::string mirror = Gbl_DheadMirrorPath[0];
  const std::int64_t slips = static_cast<std::int64_t>(fs::file_size(mirror)) / 4;
  auto valueAt = [](const std::string& path, std::int64_t rec) {
    std::string bytes = testsupport::readFileBytes(path);
    bytes.resize(static_cast<std::size_t>(rec * 4), '\0');
    bytes[static_cast<std::size_t>(rec - 1) * 4] = 1;
    testsupport::writeFileBytes(path, bytes);
  };
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string concerned;  // "" = backed up
  } cases[] = {
      {"a slip mirror grown to a terabyte", [&] { fs::resize_file(mirror, std::uintmax_t{1} << 40); },
       Gbl_DheadTablePath[0]},
      {"a slip mirror with 200,000 zeros past its count",
       [&] { fs::resize_file(mirror, static_cast<std::uintmax_t>(slips + 200'000) * 4); }, ""},
      {"a slip mirror with a value 100,000 records past its count", [&] { valueAt(mirror, slips + 100'000); },
       Gbl_DheadTablePath[0]},
      {"SCHECK up to the record of 9999-12-31", [&] { fs::resize_file(Gbl_ScheckPath, kScheckLastRec * 4u); }, ""},
      {"SCHECK a record past 9999-12-31", [&] { fs::resize_file(Gbl_ScheckPath, (kScheckLastRec + 1) * 4u); },
       Gbl_ScheckPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    ::mkdir(backup.c_str(), 0777);
    const std::string kept = testsupport::readFileBytes(mirror), scheck = testsupport::readFileBytes(Gbl_ScheckPath);
    c.spoil();
    std::string concerned;
    CopyFault fault = CopyFault::None;
    const SetCopy result = backUpDataSet(backup, {}, &concerned, &fault);
    if (c.concerned.empty()) {
      EXPECT_EQ(result, SetCopy::Done);
    } else {
      EXPECT_EQ(result, SetCopy::Failed);
      EXPECT_EQ(fault, CopyFault::KeysDamaged);
      EXPECT_EQ(concerned, c.concerned);
      EXPECT_TRUE(fs::is_empty(backup));
    }
    testsupport::writeFileBytes(mirror, kept);
    testsupport::writeFileBytes(Gbl_ScheckPath, scheck);
  }
}

// A backup stopped among its renames into place, its folder then read-only (copied to a disc as it
// was): the restore cannot complete the renames there, reads them as completed and puts the new
// backup back whole, for the data set and the layout set alike.
TEST_F(DataBackup, ARestoreReadsTheRenamesAStoppedBackupLeftAsCompletedWhereItsFolderIsReadOnly) {
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  using Copy = SetCopy (*)(const std::string& folder);
  const struct {
    const char* what;
    std::vector<std::string> (*files)();
    Copy backUp, restore;
    std::function<void()> change;  // what the new backup holds that the old one does not
    const char* stopAt;            // the rename the new backup is stopped at
  } sets[] = {
      {"data", dataSetFiles, [](const std::string& f) { return backUpDataSet(f); },
       [](const std::string& f) { return restoreDataSet(f); },
       [&] {
         folder.reopen();
         ASSERT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
         saveProduct(20);
         Fnc_CloseAllFiles();
         journal::closeKeptLogs();
         fs::remove(folder.file("GOODS.JNL"));
       },
       "rename TOKUI.BAK.tmp"},
      {"layout", layoutSetFiles, [](const std::string& f) { return backUpLayoutSet(f); },
       [](const std::string& f) { return restoreLayoutSet(f); },
       [&] {
         folder.reopen();
         backupsupport::registerTitle("御請求書（控）");
       },
       "rename SPRINT2.BAK.tmp"},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.what);
    fs::remove_all(backup);
    ::mkdir(backup.c_str(), 0777);
    ASSERT_EQ(set.backUp(backup), SetCopy::Done);
    set.change();
    std::vector<std::string> backedUp;
    for (const std::string& f : set.files()) backedUp.push_back(testsupport::readFileBytes(f));
    {
      plat::FaultFileSystem faults;
      faults.skipFlushes(true);
      plat::ScopedFileSystem use(faults);
      faults.armAt(plat::FaultFileSystem::Mode::Crash, set.stopAt);
      set.backUp(backup);
      ASSERT_TRUE(faults.crashed());
    }
    ASSERT_TRUE(fs::exists(backup + "/RENAMES.PENDING"));
    for (const std::string& f : set.files()) testsupport::writeFileBytes(f, records(f, 'n'));
    const Files disc = folderState(backup);
    ::chmod(backup.c_str(), 0555);
    {
      testsupport::BoundByModes asAClerk;
      EXPECT_EQ(set.restore(backup), SetCopy::Done);
    }
    ::chmod(backup.c_str(), 0755);
    const std::vector<std::string> files = set.files();
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(testsupport::readFileBytes(files[i]) == backedUp[i]) << files[i];
    EXPECT_EQ(folderState(backup), disc);
  }
}

TEST_F(DataBackup, AFileHeldByAnotherProgramBlocksBackupAndRestore) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  for (const std::string& p : dataSetFiles()) testsupport::writeFileBytes(p, "newer");
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    plat::RecordFile other;
    ASSERT_EQ(other.open(Gbl_DmeisaiPath, plat::RecordFile::Access::ReadWrite, 256), 0);
    const Files data = folderState(folder.data()), baks = folderState(backup);
    std::string concerned;
    EXPECT_EQ(restore ? restoreDataSet(backup, {}, &concerned) : backUpDataSet(backup, {}, &concerned),
              SetCopy::InUse);
    EXPECT_EQ(concerned, Gbl_DmeisaiPath);
    EXPECT_EQ(folderState(folder.data()), data);
    EXPECT_EQ(folderState(backup), baks);
  }
}

// A program started while the set is being copied cannot open a file about to be replaced: it would
// go on writing into it once the restore renamed it aside, and the restore report success. One that
// opens a file being backed up and is still running when the copies are written fails the backup as
// one running before it does. Once the copy is over the files open again.
TEST_F(DataBackup, AProgramStartedDuringTheCopyIsNotLeftWritingIntoAReplacedFile) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  auto opens = [](const std::string& path) {
    testsupport::Child c = testsupport::startChild("openDataFile", {path});
    const bool opened = c.waitForLine("opened");
    EXPECT_EQ(c.wait(), 0);
    return opened;
  };
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    const std::string replaced = restore ? Gbl_DheadPath : backup + "/DHEAD.BAK";
    const Files baks = folderState(backup);
    plat::RecordFile started;  // opened during the backup, still open at its end
    bool openedDuringCopy = true;
    auto progress = [&](int n) {
      if (n != 20) return;
      openedDuringCopy = opens(replaced);
      // The products' file, copied already.
      if (!restore) {
        EXPECT_EQ(started.open(Gbl_GoodsPath, plat::RecordFile::Access::ReadWrite, 256), 0);
      }
    };
    std::string concerned;
    EXPECT_EQ(restore ? restoreDataSet(backup, progress, &concerned) : backUpDataSet(backup, progress, &concerned),
              restore ? SetCopy::Done : SetCopy::InUse);
    EXPECT_FALSE(openedDuringCopy);
    if (!restore) {
      EXPECT_EQ(concerned, Gbl_GoodsPath);
      EXPECT_EQ(folderState(backup), baks);
    }
    started.close();
    EXPECT_TRUE(opens(replaced));
  }
}

// The layout restore takes only a layout that Vellisca's loader reads as it was written; anything
// else is refused before a file is replaced.
TEST_F(DataBackup, ALayoutRestoreTakesOnlyALayoutTheLoaderReads) {
  const std::string pristine = backedUpLayout();
  ASSERT_FALSE(HasFailure());
  const std::string data2 = fs::path(Gbl_SprintPath).parent_path().string();
  for (const std::string& p : layoutSetFiles()) testsupport::writeFileBytes(p, "");
  std::mt19937 random(49);
  auto garbage = [&](const std::string& path) {
    std::string bytes(300 * 256, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    testsupport::writeFileBytes(path, bytes);
  };
  const std::string sprint = backup + "/SPRINT.BAK", sprint2 = backup + "/SPRINT2.BAK";
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string concerned;  // "" = restored
  } cases[] = {
      {"SPRINT.BAK and SPRINT2.BAK random bytes", [&] { garbage(sprint), garbage(sprint2); }, sprint},
      {"SPRINT2.BAK random bytes", [&] { garbage(sprint2); }, sprint},
      {"SPRINT.BAK cut mid-record",
       [&] { testsupport::writeFileBytes(sprint, testsupport::readFileBytes(sprint).substr(0, 256 + 100)); }, sprint},
      {"KANRI2.BAK cut mid-record", [&] { testsupport::writeFileBytes(backup + "/KANRI2.BAK", "cut"); },
       backup + "/KANRI2.BAK"},
      {"the standard layout", [] {}, ""},
      // What the item editor stores of a title pasted with the tab and line break of a spreadsheet's cell.
      {"a print text pasted with a tab and a line break",
       [&] {
         std::string texts = testsupport::readFileBytes(sprint2);
         texts.replace((Sprint2Rec_Text - 1) * 256, 6, std::string("A\tB\r\n", 6));
         testsupport::writeFileBytes(sprint2, texts);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    fs::copy(pristine, backup);
    c.spoil();
    const Files before = folderState(data2);
    std::string concerned;
    const SetCopy result = restoreLayoutSet(backup, {}, &concerned);
    if (c.concerned.empty()) {
      EXPECT_EQ(result, SetCopy::Done);
      EXPECT_EQ(testsupport::readFileBytes(Gbl_SprintPath), testsupport::readFileBytes(sprint));
      continue;
    }
    EXPECT_EQ(result, SetCopy::BadSource);
    EXPECT_EQ(concerned, c.concerned);
    EXPECT_EQ(folderState(data2), before);
  }
}

// What the layout restore leaves is a layout Vellisca, started for real, takes: it starts without a
// word and leaves the files as the restore left them. A backup it would refuse (cut at a record's
// end: its start would tell the layout damaged, and so would every invoice run) is not restored, and
// Vellisca starts on the clerk's layout as before. A backup of a PC without a layout yet (an empty
// SPRINT.BAK) restores that: Vellisca's start writes the standard layout there, as it would have on
// the PC backed up.
TEST_F(DataBackup, VelliscaStartsWithoutAWordOnWhatTheLayoutRestoreLeaves) {
  const std::string pristine = backedUpLayout();
  ASSERT_FALSE(HasFailure());
  const std::string standard[] = {testsupport::readFileBytes(pristine + "/SPRINT.BAK"),
                                  testsupport::readFileBytes(pristine + "/SPRINT2.BAK")};
  // The clerk's layout since the backup: its own title.
  const std::string sprint = testsupport::readFileBytes(Gbl_SprintPath);
  std::string sprint2 = testsupport::readFileBytes(Gbl_Sprint2Path);
  sprint2.replace((Sprint2Rec_Text - 1) * 256, 11, "OUR INVOICE");
  const struct {
    const char* what;
    const char* file;  // in the backup, cut to `records` whole records; nullptr for none
    int records;
    SetCopy result;
    bool standardWritten;  // Vellisca's start writes the standard layout over what the restore left
  } cases[] = {
      {"SPRINT.BAK empty: no layout yet", "SPRINT.BAK", 0, SetCopy::Done, true},
      {"SPRINT.BAK cut to 125 whole records", "SPRINT.BAK", 125, SetCopy::BadSource, false},
      {"the backup as taken", nullptr, 0, SetCopy::Done, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    fs::copy(pristine, backup);
    if (c.file) fs::resize_file(backup + "/" + c.file, std::uintmax_t{256} * c.records);
    testsupport::writeFileBytes(Gbl_SprintPath, sprint);
    testsupport::writeFileBytes(Gbl_Sprint2Path, sprint2);
    EXPECT_EQ(restoreLayoutSet(backup), c.result);
    const std::string restored[] = {testsupport::readFileBytes(Gbl_SprintPath), testsupport::readFileBytes(Gbl_Sprint2Path)};
    const bool done = c.result == SetCopy::Done;
    EXPECT_TRUE(restored[0] == (done ? testsupport::readFileBytes(backup + "/SPRINT.BAK") : sprint));
    EXPECT_TRUE(restored[1] == (done ? testsupport::readFileBytes(backup + "/SPRINT2.BAK") : sprint2));
    EXPECT_EQ(boxesOfAVelliscaStart(folder.prog(), scratch.file("boxes")), "");
    EXPECT_TRUE(testsupport::readFileBytes(Gbl_SprintPath) == (c.standardWritten ? standard[0] : restored[0]))
        << "SPRINT after Vellisca's start";
    EXPECT_TRUE(testsupport::readFileBytes(Gbl_Sprint2Path) == (c.standardWritten ? standard[1] : restored[1]))
        << "SPRINT2 after Vellisca's start";
  }
}

// A layout file grown to a terabyte (a hole the disk filled in, garbage appended) is told as damaged
// without being read whole: read, it ended the management program half way through the backup or
// restore. The backup writes nothing, the restore changes nothing.
TEST_F(DataBackup, ALayoutFileGrownToATerabyteIsDamageUnread) {
  const std::string pristine = backedUpLayout();
  ASSERT_FALSE(HasFailure());
  const std::string data2 = fs::path(Gbl_SprintPath).parent_path().string();
  const std::string sprintData = testsupport::readFileBytes(Gbl_SprintPath);
  const std::string sprint2Data = testsupport::readFileBytes(Gbl_Sprint2Path);
  // Each file's bytes, the grown one's length and time (its bytes would not fit in memory).
  auto state = [](const std::string& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir)) {
      const auto size = fs::file_size(e.path());
      out[e.path().filename().string()] =
          (size < (1u << 20) ? testsupport::readFileBytes(e.path().string()) : std::to_string(size)) + "|" +
          std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
    }
    return out;
  };
  const struct {
    std::string grown;
    bool restore;
  } cases[] = {{Gbl_SprintPath, false},
               {Gbl_Sprint2Path, false},
               {backup + "/SPRINT.BAK", true},
               {backup + "/SPRINT2.BAK", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grown);
    fs::remove_all(backup);
    fs::copy(pristine, backup);
    testsupport::writeFileBytes(Gbl_SprintPath, sprintData);
    testsupport::writeFileBytes(Gbl_Sprint2Path, sprint2Data);
    fs::resize_file(c.grown, std::uintmax_t{1} << 40);
    const Files data = state(data2), backedUp = state(backup);
    std::string concerned;
    if (c.restore) {
      EXPECT_EQ(restoreLayoutSet(backup, {}, &concerned), SetCopy::BadSource);
    } else {
      CopyFault fault = CopyFault::None;
      EXPECT_EQ(backUpLayoutSet(backup, {}, &concerned, &fault), SetCopy::Failed);
      EXPECT_EQ(fault, CopyFault::LayoutDamaged);
    }
    EXPECT_EQ(concerned, c.grown);
    EXPECT_EQ(state(data2), data);
    EXPECT_EQ(state(backup), backedUp);
    fs::resize_file(c.grown, 0);
  }
}

// A registering of the layout cut short after its record was flushed, before any byte reached the
// files: the backup redoes it first, and holds the registering whole, not the layout before it
// beside a log that the backup leaves behind.
TEST_F(DataBackup, ALayoutBackupHoldsARegisteringCutShortWhole) {
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  const std::string before = testsupport::readFileBytes(Gbl_Sprint2Path);
  const std::string title = plat::sjis::encode("御請求書（控）");
  {
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    plat::ScopedFileSystem use(faults);
    faults.armAt(plat::FaultFileSystem::Mode::Crash, "write SPRINT2.QVX");  // the record flushed, no data byte written
    folder.reopen();
    Typ_PrintText text;
    text.Text = "御請求書（控）";
    invoice::writeLayout([&] { return Fnc_WriteSeikyuText(Sprint2Rec_Text, text); });
    ASSERT_TRUE(faults.crashed());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
  }
  const std::string journalPath = fs::path(Gbl_SprintPath).parent_path() / "SPRINT.JNL";
  ASSERT_EQ(testsupport::readFileBytes(Gbl_Sprint2Path), before);
  ASSERT_TRUE(journal::pendingAt(journalPath));
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  EXPECT_EQ(testsupport::readFileBytes(backup + "/SPRINT2.BAK").substr((Sprint2Rec_Text - 1) * 256, title.size()), title);
  EXPECT_FALSE(journal::pendingAt(journalPath));
}

// Vellisca killed with its last registering in the layout's log (here the standard layout it
// writes at its first start): the restored layout stands after its next start, which would
// otherwise redo the registering over it.
TEST_F(DataBackup, ARestoredLayoutStandsAfterVelliscaKilledWithItsLogStartsAgain) {
  testsupport::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + folder.prog(),
                                        std::string(plat::kMessageLogEnv) + "=" + scratch.file("boxes"),
                                        "XDG_RUNTIME_DIR=" + runtime.path(), "TMPDIR=" + runtime.path()};
  const std::string vellisca = std::string(SUITE_PROGRAM_BIN) + "/Vellisca";
  // Looked at while the program makes its files there: an entry gone between the listing and the
  // look is no error.
  auto socketUp = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(runtime.path(), ec))
      if (e.is_socket(ec)) return true;
    return false;
  };
  const std::string journalPath = fs::path(Gbl_SprintPath).parent_path() / "SPRINT.JNL";
  {
    auto child = testsupport::startProgram(vellisca, {}, env);
    ASSERT_TRUE(testsupport::waitUntil([&] {
      std::error_code ec;
      return socketUp() && fs::file_size(Gbl_Sprint2Path, ec) > 0 && !ec;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(journal::pendingAt(journalPath)) << "the standard layout's registering is not left in the log";
  // A backup of the layout whose title is the copy's.
  const std::string title = plat::sjis::encode("御請求書（控）");
  for (std::size_t i = 0; i < layoutSetFiles().size(); ++i)
    fs::copy_file(layoutSetFiles()[i], layoutBackupFiles(backup)[i]);
  std::string texts = testsupport::readFileBytes(backup + "/SPRINT2.BAK");
  texts.replace((Sprint2Rec_Text - 1) * 256, 256, title + std::string(256 - title.size(), '\0'));
  testsupport::writeFileBytes(backup + "/SPRINT2.BAK", texts);
  ASSERT_EQ(restoreLayoutSet(backup), SetCopy::Done);
  // The killed program's socket is still there: only the next one's tells that it has started.
  for (const auto& e : fs::directory_iterator(runtime.path()))
    if (e.is_socket()) fs::remove(e.path());
  {
    auto child = testsupport::startProgram(vellisca, {}, env);
    ASSERT_TRUE(testsupport::waitUntil(socketUp));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    EXPECT_EQ(child.wait(), 0);
  }
  EXPECT_EQ(testsupport::readFileBytes(Gbl_Sprint2Path).substr((Sprint2Rec_Text - 1) * 256, title.size()), title);
}

// A backup that fails says why, from the error the copy met, so that the clerk can act on it: a
// read-only or a full file system (a small tmpfs made for the test, in a mount namespace of its
// own) is named as such, and only a file another program holds asks to close the other programs.
TEST_F(DataBackup, AFailedBackupSaysWhatTheClerkCanDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs in a mount namespace of its own needs root";
  const struct {
    const char* what;
    const char* options;
    std::string advice;
  } cases[] = {
      {"a read-only file system", "ro", "書き込み先が読み取り専用です。|書き込みできるフォルダを指定してください。"},
      {"a full file system", "full", "ディスクの空き容量が足りません。|空きのあるディスクのフォルダを指定してください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = testsupport::startChild("backUpOntoTmpfs", {folder.prog(), backup, c.options});
    ASSERT_EQ(child.wait(), 0);
    const std::vector<std::string> said = child.remainingLines();
    ASSERT_EQ(said.size(), 1u);
    if (said[0] == "no namespace") GTEST_SKIP() << "the system grants no mount namespace here";
    const std::string expected = "バックアップに失敗しました。|" + c.advice + "|" + backup + "/";
    EXPECT_EQ(said[0].substr(0, expected.size()), expected);
    EXPECT_TRUE(said[0].ends_with(".BAK")) << said[0];
    EXPECT_TRUE(fs::is_empty(backup));  // the tmpfs went with the namespace
  }
  // A file another program holds keeps the advice to close the other programs.
  plat::RecordFile other;
  ASSERT_EQ(other.open(Gbl_DmeisaiPath, plat::RecordFile::Access::ReadWrite, 256), 0);
  std::string concerned;
  CopyFault fault = CopyFault::None;
  EXPECT_EQ(backUpDataSet(backup, {}, &concerned, &fault), SetCopy::InUse);
  EXPECT_EQ(backupFailedMessage("バックアップに失敗しました。", fault, concerned),
            "バックアップに失敗しました。\r\n他のプログラムを終了しているか確認後やり直してください。\r\n" + Gbl_DmeisaiPath);
}
