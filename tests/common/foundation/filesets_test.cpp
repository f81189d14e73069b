#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/write_ahead_log.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/progdir.h"
#include "platform/core/recfile.h"
#include "platform/core/sleep.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/slip_save_stopped_child.h"
#include "tests/support/unreadable_file.h"

using testsupport::DataFolder;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

class FileSets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Fnc_SetDataPaths(false)); }
  // A folder where the file should be makes its open fail.
  static void block(const std::string& path) {
    ::unlink(path.c_str());
    ::mkdir(path.c_str(), 0777);
  }
  static std::set<int> openSlots() {
    std::set<int> s;
    for (int i = 0; i < 256; ++i)
      if (Gbl_FileNo[i] != 0) s.insert(i);
    return s;
  }
  static std::set<int> range(int a, int b) {
    std::set<int> s;
    for (int i = a; i <= b; ++i) s.insert(i);
    return s;
  }
  void setCounter(std::int32_t rec, int index, std::int32_t value) {
    Typ_Kanri k;
    k.Value1[index] = value;
    f.putKanri(rec, k);
  }
  DataFolder f;
};

}  // namespace

// This PC's files in Data2 are the exception: a folder, a link or a pipe under the name of any of
// them fails the management set before one of them is opened, and none is made beside it.
TEST_F(FileSets, OpenersStopAtTheFirstFailureAndClosersTidyUp) {
  struct Case {
    const char* name;
    std::function<bool()> open, close;
    std::string blocked;    // made unopenable ("" = none)
    std::set<int> opened;   // slots open afterwards
    bool byFolder = true;   // a folder under its name, else its open refused
  } cases[] = {
      {"management, SPRINT2's open refused", Fnc_OpenKanriFiles, nullptr, Gbl_Sprint2Path, {0, 1, 43}, false},
      {"management, a folder under SPRINT2's name", Fnc_OpenKanriFiles, nullptr, Gbl_Sprint2Path, {0}},
      {"products", Fnc_OpenSyouhinFiles, Fnc_CloseSyouhinFiles, "", range(2, 14)},
      {"products, GOODSS2S blocked", Fnc_OpenSyouhinFiles, Fnc_CloseSyouhinFiles, Gbl_GoodsRecordPath[1],
       {2, 3, 7, 11, 4, 8}},
      {"customers, TOKUI2 blocked", Fnc_OpenTokuisakiFiles, Fnc_CloseTokuisakiFiles, Gbl_Tokui2Path, {15}},
      {"slips", Fnc_OpenDenpyoFiles, nullptr, "", [] {
         auto s = range(26, 42);
         s.insert(45);
         return s;
       }()},
      {"slip write bank", Fnc_OpenDenpyoWriteFiles, Fnc_CloseDenpyoWriteFiles, "", range(126, 143)},
      {"slip write bank, SCHECK blocked", Fnc_OpenDenpyoWriteFiles, Fnc_CloseDenpyoWriteFiles, Gbl_ScheckPath,
       range(126, 142)},
      {"product write bank", Fnc_OpenSyouhinWriteFiles, Fnc_CloseSyouhinWriteFiles, "", range(102, 114)},
      {"customer write bank, TOKUIS2M blocked", Fnc_OpenTokuisakiWriteFiles, Fnc_CloseTokuisakiWriteFiles,
       Gbl_TokuiMirrorPath[1], {115, 116, 117, 120, 123, 118}},
      {"management write handle", Fnc_OpenKanriWriteFile, Fnc_CloseKanriWriteFile, "", {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& p : {Gbl_Kanri2Path, Gbl_SprintPath, Gbl_Sprint2Path}) ::unlink(p.c_str());
    // An open of one file refused, as where the clerk may not write it.
    std::optional<testsupport::UnreadableFile> refusing;
    if (!c.byFolder) refusing.emplace(c.blocked, testsupport::UnreadableFile::Fails::AnyOpen);
    if (c.byFolder && !c.blocked.empty()) block(c.blocked);
    EXPECT_EQ(c.open(), c.blocked.empty());
    EXPECT_EQ(openSlots(), c.opened);
    // Made only by an open of their own.
    for (const auto& [p, slot] :
         {std::pair{Gbl_Kanri2Path, int{SLOT_KANRI2}}, std::pair{Gbl_SprintPath, int{SLOT_SPRINT}}})
      EXPECT_EQ(std::filesystem::exists(p), c.opened.contains(slot)) << p;
    if (c.close) {
      EXPECT_TRUE(c.close());
      EXPECT_TRUE(c.close());  // twice: the closed slots are passed over
    } else {
      Fnc_CloseAllFiles();
    }
    EXPECT_EQ(openSlots(), std::set<int>{});
    if (!c.blocked.empty()) ::rmdir(c.blocked.c_str());
  }
}

// A close that reports an error (a network folder whose delayed writes failed) lets go of the file
// all the same, and the next open is given its number: a slot that kept the number named that other
// file, and reads and writes through the slot went to it.
TEST_F(FileSets, AClosedSetLeavesNoSlotNamingAFileOpenedAfterIt) {
  // Every close of one file reports an error once it has closed it.
  class CloseFails : public plat::ForwardingFileSystem {
   public:
    explicit CloseFails(std::string path) : ForwardingFileSystem(plat::fs()), path_(std::move(path)), scope_(*this) {}
    int open(const std::string& path, unsigned flags, int& fd) override {
      const int rc = ForwardingFileSystem::open(path, flags, fd);
      if (rc == plat::kErrNone && path == path_) fds_.insert(fd);
      return rc;
    }
    int close(int fd) override {
      const int rc = ForwardingFileSystem::close(fd);
      return fds_.erase(fd) ? plat::kErrOther + EIO : rc;
    }

   private:
    std::string path_;
    std::set<int> fds_;
    plat::ScopedFileSystem scope_;
  };
  const struct {
    const char* name;
    bool (*open)();
    bool (*close)();
    std::string failing;
  } cases[] = {
      {"product read bank", Fnc_OpenSyouhinFiles, Fnc_CloseSyouhinFiles, Gbl_GoodsTablePath[2]},
      {"slip write bank", Fnc_OpenDenpyoWriteFiles, Fnc_CloseDenpyoWriteFiles, Gbl_DheadPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CloseFails failing(c.failing);
      ASSERT_TRUE(c.open());
      EXPECT_TRUE(c.close());
    }
    EXPECT_EQ(openSlots(), std::set<int>{});
    ASSERT_TRUE(Fnc_OpenTokuisakiWriteFiles());
    EXPECT_EQ(openSlots(), range(115, 125));
    Fnc_CloseAllFiles();
  }
}

TEST_F(FileSets, WriteBankSlotsAreTheSameFilesAsTheReadBank) {
  ASSERT_TRUE(Fnc_OpenDenpyoWriteFiles());
  EXPECT_EQ(fileOf(Gbl_FileNo[SLOT_SCHECK_WRITE])->path(), Gbl_ScheckPath);
  EXPECT_EQ(fileOf(Gbl_FileNo[SLOT_SCHECK_WRITE])->recordLength(), 4);
  EXPECT_EQ(fileOf(Gbl_FileNo[SLOT_DHEADS1S + 4 + SLOT_WRITE])->path(), Gbl_DheadRecordPath[4]);
  EXPECT_EQ(fileOf(Gbl_FileNo[SLOT_DHEAD + SLOT_WRITE])->recordLength(), 768);
  ASSERT_TRUE(Fnc_OpenTokuisakiWriteFiles());
  EXPECT_EQ(fileOf(Gbl_FileNo[SLOT_TOKUI2 + SLOT_WRITE])->recordLength(), 512);
}

TEST_F(FileSets, ManagementSetLoadsTheAllocationKind) {
  struct Case {
    std::int32_t stored;
    std::int16_t kind;
  } cases[] = {{2, 2}, {3, 3}, {7, 0}, {-1, 0}};
  for (auto c : cases) {
    setCounter(KanriRec_Denpyo, kDenpyoNoKindValue, c.stored);
    Gbl_DenpyoNoKind = 9;
    EXPECT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_EQ(Gbl_DenpyoNoKind, c.kind) << c.stored;
    Fnc_CloseAllFiles();
  }
  // With SPRINT2 unopenable the kind is still loaded, and the open fails.
  setCounter(KanriRec_Denpyo, kDenpyoNoKindValue, 1);
  block(Gbl_Sprint2Path);
  EXPECT_FALSE(Fnc_OpenKanriFiles());
  EXPECT_EQ(Gbl_DenpyoNoKind, 1);
}

// Record 4's lock is the slip write lock, which clerks saving one after another hold nearly all the
// time: the kind is read at once beside it, the real kind and not a guessed 0, without a pause.
TEST_F(FileSets, ManagementSetReadsTheAllocationKindBesideAnotherSavesLockAtOnce) {
  plat::RecordFile saving;
  ASSERT_EQ(saving.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256), plat::kErrNone);
  ASSERT_EQ(saving.lock(KanriRec_Denpyo), plat::kErrNone);
  int waitedMs = 0;
  plat::setSleepHook([&](int ms) { waitedMs += ms; });
  for (const std::int32_t kind : {2, 3, 0}) {
    setCounter(KanriRec_Denpyo, kDenpyoNoKindValue, kind);
    Gbl_DenpyoNoKind = 9;
    EXPECT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_EQ(Gbl_DenpyoNoKind, kind);
    Fnc_CloseAllFiles();
  }
  plat::setSleepHook({});
  EXPECT_EQ(waitedMs, 0);
}

TEST_F(FileSets, StartupShowsTheMessageOfTheFirstSetThatFailsAndClosesEverything) {
  struct Case {
    std::string blocked;
    std::string message;
  } cases[] = {
      {Gbl_KanriPath, "管理ファイルがオープンできません。"},
      {Gbl_GoodsTablePath[3], "商品ファイルがオープンできません。"},
      {Gbl_TokuiRecordPath[2], "得意先ファイルがオープンできません。"},
      {Gbl_DmeisaiPath, "伝票ファイルがオープンできません。"},
  };
  for (const auto& c : cases) {
    std::string saved = readFileBytes(c.blocked);
    block(c.blocked);
    testsupport::MessageBoxRecorder boxes;
    plat::setSleepHook([](int) {});
    EXPECT_FALSE(openStartupFileSets(true, true, true));
    plat::setSleepHook({});
    ASSERT_EQ(boxes.shown.size(), 1u) << c.message;
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_EQ(openSlots(), std::set<int>{});
    ::rmdir(c.blocked.c_str());
    if (!saved.empty()) writeFileBytes(c.blocked, saved);
  }
  testsupport::MessageBoxRecorder boxes;
  EXPECT_TRUE(openStartupFileSets(false, true, false));  // products and slips not asked for
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Gbl_FileNo[SLOT_GOODS], 0);
  EXPECT_NE(Gbl_FileNo[SLOT_TOKUI], 0);
}

namespace {

// The product or customer ledger's journal and master file, as their programs write them.
struct LedgerLog {
  const char* what;
  const char* journal;
  const char* master;
  const char* mark;
  std::int32_t lockRecord;
};
const LedgerLog kLedgerLogs[] = {
    {"products", "GOODS.JNL", "GOODS.QVX", "GOODS.REBUILD", KanriRec_Syouhin},
    {"customers", "TOKUI.JNL", "TOKUI.QVX", "TOKUI.REBUILD", KanriRec_Tokuisaki},
};

}  // namespace

// A ledger program that stops in the middle of a save: record 2 of the master file (a[0], 0 or 1
// in kLedgerLogs) filled with 'N', its log record flushed, the program gone before the data write.
TEST_CHILD(stopInTheMiddleOfALedgerSave) {
  const LedgerLog& l = kLedgerLogs[std::stoi(testsupport::childArgs().at(0))];
  if (!Fnc_SetDataPaths(false)) return 1;
  const std::string folder = plat::folderOf(Gbl_KanriPath);
  journal::DataSet ds{folder + "/" + l.journal, Gbl_KanriPath, l.lockRecord, 256, {}, {}};
  describeDataFolderSet(ds, l.lockRecord);
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  plat::ScopedFileSystem use(faults);
  faults.armAt(plat::FaultFileSystem::Mode::Crash, std::string("write ") + l.master);
  plat::RecordFile lock, master;
  if (lock.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256) != 0 || lock.lock(l.lockRecord) != 0) return 2;
  journal::Writer w(ds);
  if (w.begin() != journal::Status::Ok) return 3;
  const std::string record(256, 'N');
  if (master.open(folder + "/" + l.master, plat::RecordFile::Access::ReadWrite, 256) != 0 ||
      master.write(2, record.data(), record.size()) != 0)
    return 4;
  w.commit();
  return faults.crashed() ? 0 : 5;
}

// Every program that opens the product or customer files at its start reads them as the last
// save left them: a save whose program stopped half way is redone from its log first, and a log
// that fails its check is set aside, the ledger marked and the clerk told, as for the slips.
TEST_F(FileSets, StartupRedoesTheLedgerLogsOfWritersThatAreGone) {
  for (std::size_t i = 0; i < std::size(kLedgerLogs); ++i) {
    const LedgerLog& l = kLedgerLogs[i];
    SCOPED_TRACE(l.what);
    const std::string master = f.dataFile(l.master), log = f.dataFile(l.journal);
    const std::string before = std::string(256, 'A') + std::string(256, 'B') + std::string(256, 'C');
    writeFileBytes(master, before);
    // A customer's second part is counted with the first: it holds the three records too.
    if (l.lockRecord == KanriRec_Tokuisaki) writeFileBytes(f.dataFile("TOKUI2.QVX"), std::string(3 * 512, '\0'));
    setCounter(l.lockRecord, 0, 3);
    auto stopped = testsupport::startChild("stopInTheMiddleOfALedgerSave", {std::to_string(i)},
                                           {std::string(plat::kProgramDirEnv) + "=" + f.prog});
    ASSERT_EQ(stopped.wait(), 0);
    ASSERT_EQ(readFileBytes(master), before);
    ASSERT_TRUE(testsupport::liveJournalAt(log));
    {
      testsupport::MessageBoxRecorder boxes;
      ASSERT_TRUE(openStartupFileSets(true, true, true));
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(readFileBytes(master), std::string(256, 'A') + std::string(256, 'N') + std::string(256, 'C'));
      EXPECT_FALSE(testsupport::liveJournalAt(log));
      Fnc_CloseAllFiles();
    }
    // A log that fails its check.
    const std::string junk = std::string("BIJNL001") + std::string(40, '\x7f');
    writeFileBytes(log, junk);
    {
      testsupport::MessageBoxRecorder boxes;
      ASSERT_TRUE(openStartupFileSets(true, true, true));
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, journal::kMsgDamaged);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
      EXPECT_EQ(readFileBytes(log + ".bad"), junk);
      EXPECT_TRUE(::access(f.dataFile(l.mark).c_str(), F_OK) == 0);
      Fnc_CloseAllFiles();
    }
  }
}

// A master file of a set the start opens that holds fewer records than the management file counts
// has lost them, and the program would read them as blank records: the start says so once and the
// program ends, whichever counted file fell short and however. A file that holds its count, or more
// (a save writes its records before it counts them), or a short one of a set not opened, starts.
TEST_F(FileSets, StartupRefusesAMasterFileShortOfItsCount) {
  constexpr std::size_t kHead = kDheadRecordLength;
  struct Case {
    const char* what;
    std::int32_t countRec;
    int value;  // of Value1
    std::int32_t count;
    std::vector<std::pair<const char*, std::size_t>> files;  // name, bytes
    bool products, customers, slips;
    bool refused;
  } cases[] = {
      {"slip headers a record short", KanriRec_Denpyo, kDenpyoHeadCount, 3, {{"DHEAD.QVX", 2 * kHead}}, false,
       false, true, true},
      {"slip lines cut mid-record", KanriRec_Denpyo, kDenpyoLineCount, 9, {{"DMEISAI.QVX", 8 * 256 + 100}}, true,
       true, true, true},
      {"products emptied", KanriRec_Syouhin, 0, 2, {{"GOODS.QVX", 0}}, true, false, false, true},
      {"customers' second part a record short", KanriRec_Tokuisaki, 0, 2, {{"TOKUI.QVX", 512}, {"TOKUI2.QVX", 512}},
       false, true, false, true},
      {"products emptied, the products not opened", KanriRec_Syouhin, 0, 2, {{"GOODS.QVX", 0}}, false, true, true,
       false},
      {"slip headers held, the last as long as its type", KanriRec_Denpyo, kDenpyoHeadCount, 3,
       {{"DHEAD.QVX", 2 * kHead + Typ_DenpyoHead::kSize}}, true, true, true, false},
      {"slip headers longer than their count", KanriRec_Denpyo, kDenpyoHeadCount, 3, {{"DHEAD.QVX", 5 * kHead}}, true,
       true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : c.files) writeFileBytes(f.dataFile(name), std::string(bytes, '\0'));
    setCounter(c.countRec, c.value, c.count);
    {
      testsupport::MessageBoxRecorder boxes;
      EXPECT_EQ(openStartupFileSets(c.products, c.customers, c.slips), !c.refused);
      if (c.refused) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, kMsgKanriDamaged);
        EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
        EXPECT_EQ(openSlots(), std::set<int>{});
      } else {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_NE(Gbl_FileNo[SLOT_KANRI], 0);
      }
      Fnc_CloseAllFiles();
    }
    // Nothing was mended by writing: a restore is the clerk's to make.
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(readFileBytes(f.dataFile(name)).size(), bytes) << name;
    setCounter(c.countRec, c.value, 0);
    for (const auto& [name, bytes] : c.files) ::unlink(f.dataFile(name).c_str());
  }
}

// A ledger program that saves records 1 to 4 of the master file (a[0], 0 or 1 in kLedgerLogs),
// filled with 'P' to 'S', a save each, and is gone: its log holds the four records.
TEST_CHILD(fourLedgerSavesThenGone) {
  const LedgerLog& l = kLedgerLogs[std::stoi(testsupport::childArgs().at(0))];
  if (!Fnc_SetDataPaths(false)) return 1;
  const std::string folder = plat::folderOf(Gbl_KanriPath);
  journal::DataSet ds{folder + "/" + l.journal, Gbl_KanriPath, l.lockRecord, 256, {}, {}};
  describeDataFolderSet(ds, l.lockRecord);
  plat::RecordFile lock;
  if (lock.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256) != 0) return 2;
  for (int n = 1; n <= 4; ++n) {
    if (lock.lock(l.lockRecord) != 0) return 3;
    {
      journal::Writer w(ds);
      if (w.begin() != journal::Status::Ok) return 4;
      plat::RecordFile master;
      const std::string record(256, static_cast<char>('P' + n - 1));
      if (master.open(folder + "/" + l.master, plat::RecordFile::Access::ReadWrite, 256) != 0 ||
          master.write(n, record.data(), record.size()) != 0 || !w.commit())
        return 5;
    }
    if (lock.unlock(l.lockRecord) != 0) return 6;
  }
  // Gone as a machine that stops goes: nothing closed or let go in order.
  ::_exit(0);
}

// A power cut loses the data writes of saves whose log records it keeps, and the next start redoes
// them. Where the disk lost flushed bytes of one record with a whole one behind it, the records
// before it are redone all the same (each a save the clerk was told was made), nothing at the
// damage or behind it; then the log is set aside, the ledger marked and the clerk told. A torn last
// record is only the log's end: the saves before it are redone and nothing is said.
TEST_F(FileSets, StartupRedoesTheSavesBeforeADamagedLogRecordAndTellsOfTheDamage) {
  const LedgerLog& l = kLedgerLogs[0];
  const std::string master = f.dataFile(l.master), log = f.dataFile(l.journal), mark = f.dataFile(l.mark);
  auto records = [](const char* fills) {
    std::string out;
    for (const char* c = fills; *c; ++c) out += std::string(256, *c);
    return out;
  };
  const std::string before = records("ABCD");
  const struct {
    const char* what;
    bool thirdDamaged;  // else the fourth cut short
    std::string after;
  } cases[] = {
      {"the third record damaged, the fourth whole behind it", true, records("PQCD")},
      {"the fourth record torn", false, records("PQRD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& p : {log, log + ".bad", mark}) std::remove(p.c_str());
    writeFileBytes(master, before);
    setCounter(l.lockRecord, 0, 4);
    auto saver = testsupport::startChild("fourLedgerSavesThenGone", {"0"},
                                         {std::string(plat::kProgramDirEnv) + "=" + f.prog});
    ASSERT_EQ(saver.wait(), 0);
    ASSERT_EQ(readFileBytes(master), records("PQRS"));
    // The power cut: the data writes lost, the log kept with a record damaged or torn.
    writeFileBytes(master, before);
    std::string bytes = readFileBytes(log);
    std::vector<std::size_t> starts;
    for (std::size_t at = 32; at + 24 <= bytes.size();) {
      std::uint32_t len = 0;
      std::memcpy(&len, bytes.data() + at + 12, sizeof len);
      starts.push_back(at);
      at += 24 + len;
    }
    ASSERT_EQ(starts.size(), 4u);
    if (c.thirdDamaged) {
      bytes[starts[2] + 24 + 40] ^= 0x10;
    } else {
      bytes.resize(starts[3] + 24 + 40);
    }
    writeFileBytes(log, bytes);
    testsupport::MessageBoxRecorder boxes;
    ASSERT_TRUE(openStartupFileSets(true, true, true));
    EXPECT_EQ(readFileBytes(master), c.after);
    if (c.thirdDamaged) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, journal::kMsgDamaged);
      EXPECT_EQ(readFileBytes(log + ".bad"), bytes);
      EXPECT_EQ(::access(mark.c_str(), F_OK), 0);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_NE(::access((log + ".bad").c_str(), F_OK), 0);
      EXPECT_NE(::access(mark.c_str(), F_OK), 0);
      EXPECT_FALSE(testsupport::liveJournalAt(log));
    }
    Fnc_CloseAllFiles();
  }
}

// A clerk's save holds its data set's lock through the whole of its write, and the count and the
// files may disagree for that moment: a start beside it neither waits for the lock nor tells of
// damage (the save looks at the files again under its lock). Once the lock is free, the same folder
// is refused.
TEST_F(FileSets, StartupLeavesTheCountsAloneWhileASaveHoldsTheirLock) {
  setCounter(KanriRec_Denpyo, kDenpyoHeadCount, 3);
  writeFileBytes(f.dataFile("DHEAD.QVX"), std::string(2 * kDheadRecordLength, '\0'));
  plat::RecordFile saving;
  ASSERT_EQ(saving.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256), plat::kErrNone);
  ASSERT_EQ(saving.lock(KanriRec_Denpyo), plat::kErrNone);
  int waitedMs = 0;
  plat::setSleepHook([&](int ms) { waitedMs += ms; });
  {
    testsupport::MessageBoxRecorder boxes;
    EXPECT_TRUE(openStartupFileSets(true, true, true));
    EXPECT_TRUE(boxes.shown.empty());
    Fnc_CloseAllFiles();
  }
  plat::setSleepHook({});
  EXPECT_EQ(waitedMs, 0);
  ASSERT_EQ(saving.unlock(KanriRec_Denpyo), plat::kErrNone);
  testsupport::MessageBoxRecorder boxes;
  EXPECT_FALSE(openStartupFileSets(true, true, true));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kMsgKanriDamaged);
}

// A save under way as the program starts (its log record flushed, its count written, its header
// not yet), which the start's recovery therefore leaves to its writer, and whose program is killed
// while the start opens the slip files: the count then runs ahead of DHEAD, free of any lock, until
// the log is redone. The start redoes it under the lock before it looks again, and goes on with
// the header there and no word of damage.
TEST_F(FileSets, StartupRedoesASaveStoppedAfterItsCountBeforeTellingOfDamage) {
  auto saver = testsupport::startChild("stopASlipSaveAfterItsCount", {"hang"},
                                       {std::string(plat::kProgramDirEnv) + "=" + f.prog});
  ASSERT_TRUE(saver.waitForLine("under way"));
  ASSERT_EQ(readFileBytes(Gbl_DheadPath), "");
  // The saver is killed as the start opens DHEAD, after the start's recovery has looked at the log.
  struct KillAtOpen : plat::ForwardingFileSystem {
    std::function<void()> kill;
    int open(const std::string& path, unsigned flags, int& fd) override {
      if (kill && path.ends_with("/DHEAD.QVX")) std::exchange(kill, {})();
      return ForwardingFileSystem::open(path, flags, fd);
    }
  } killing;
  killing.kill = [&] {
    saver.say("go");
    EXPECT_EQ(saver.wait(), 0);
  };
  testsupport::MessageBoxRecorder boxes;
  {
    plat::ScopedFileSystem use(killing);
    EXPECT_TRUE(openStartupFileSets(false, false, true));
  }
  EXPECT_FALSE(killing.kill) << "the saver was not stopped during the start";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_EQ(readFileBytes(Gbl_DheadPath), std::string(kDheadRecordLength, 'H'));
}

TEST_F(FileSets, PadWritesBlankRecordsOfTheSlotsType) {
  setCounter(KanriRec_Denpyo, kDenpyoHeadCount, 10);
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  ASSERT_TRUE(Fnc_OpenDenpyoFiles());
  ASSERT_TRUE(Fnc_OpenDenpyoWriteFiles());

  // Empty DHEAD, N = 5: blank headers at 1 to 4, nothing at 5.
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEAD, 5));
  EXPECT_EQ(readFileBytes(Gbl_DheadPath), std::string(3 * 768 + 708, '\0'));

  // Three headers, the last using 708 of its 768 bytes: three records, padding starts at 4.
  std::string three = std::string(2 * 768, '\x11') + std::string(708, '\x22');
  writeFileBytes(Gbl_DheadPath, three);
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEAD + SLOT_WRITE, 6));
  EXPECT_EQ(readFileBytes(Gbl_DheadPath), three + std::string(60 + 768 + 708, '\0'));
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEAD, 3));  // already long enough
  EXPECT_EQ(readFileBytes(Gbl_DheadPath).size(), 4 * 768 + 708u);

  // A last record filling less than a tenth of its slot does not count: it is overwritten blank.
  writeFileBytes(Gbl_DheadPath, std::string(768 + 50, '\x33'));
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEAD, 3));
  EXPECT_EQ(readFileBytes(Gbl_DheadPath), std::string(768, '\x33') + std::string(708, '\0'));

  // Mirrors and SCHECK (also through its write slot 143) take 4-byte zeros.
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEADS1M + 2, 4));
  EXPECT_EQ(readFileBytes(Gbl_DheadMirrorPath[2]), std::string(12, '\0'));
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_SCHECK_WRITE, 3));
  EXPECT_EQ(readFileBytes(Gbl_ScheckPath), std::string(8, '\0'));

  // SPRINT: 132-byte invoice layout blanks in 256-byte slots.
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_SPRINT, 3));
  EXPECT_EQ(readFileBytes(Gbl_SprintPath), std::string(256 + 132, '\0'));

  // The management files are never padded.
  std::string kanri = readFileBytes(Gbl_KanriPath);
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_KANRI, 100));
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_KANRI2, 10));
  EXPECT_EQ(readFileBytes(Gbl_KanriPath), kanri);
  EXPECT_EQ(readFileBytes(Gbl_Kanri2Path), "");

  EXPECT_FALSE(Fnc_PadRandomFile(SLOT_GOODS, 2));  // a closed slot
  EXPECT_FALSE(Fnc_PadRandomFile(300, 2));
}

TEST_F(FileSets, PadOfAProductTableCarriesBlanksOnceTheProductSetIsOpen) {
  setCounter(KanriRec_SyouhinTable + 1, 1, 1);
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  ASSERT_TRUE(Fnc_OpenSyouhinFiles());
  ASSERT_TRUE(Fnc_PadRandomFile(SLOT_GOODSS1 + 1, 3));
  std::string entry = std::string(50, '\0') + std::string(25, ' ') + std::string(4, '\0') + std::string(25, ' ') +
                      std::string(152, '\0');
  EXPECT_EQ(blankSyouhinSearchBytes(), entry);
  EXPECT_EQ(readFileBytes(Gbl_GoodsTablePath[1]), entry + entry);
}

TEST_F(FileSets, PadRefusesARecordBeyondWhatTheCountersAllow) {
  Typ_Kanri denpyo;
  denpyo.Value1[kDenpyoHeadCount] = 10;
  denpyo.Value1[kDenpyoLineCount] = 30;
  f.putKanri(KanriRec_Denpyo, denpyo);
  setCounter(KanriRec_Syouhin, 0, 5);
  setCounter(KanriRec_Tokuisaki, 0, -4);                // damaged
  setCounter(KanriRec_DenpyoTable + 2, 1, 3);            // regions 3: positions up to 900
  Typ_Kanri table4;
  table4.Value1[0] = 6;                                   // blocks 6: directory up to 7
  f.putKanri(KanriRec_DenpyoTable + 4, table4);
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  ASSERT_TRUE(Fnc_OpenSyouhinFiles());
  ASSERT_TRUE(Fnc_OpenTokuisakiFiles());
  ASSERT_TRUE(Fnc_OpenDenpyoFiles());
  ASSERT_TRUE(Fnc_OpenDenpyoWriteFiles());

  struct Case {
    int slot;
    std::int64_t n;
    bool ok;
  } cases[] = {
      {SLOT_DHEAD, 11, true},          {SLOT_DHEAD, 12, false},
      {SLOT_DHEADS1M + 3, 11, true},   {SLOT_DHEADS1M + 3, 2'000'000'000, false},
      {SLOT_DMEISAI, 39, true},        {SLOT_DMEISAI, 40, false},
      {SLOT_DHEADS1 + 2, 900, true},   {SLOT_DHEADS1 + 2 + SLOT_WRITE, 901, false},
      {SLOT_DHEADS1 + 0, 301, false},  // regions 0
      {SLOT_DHEADS1S + 4, 7, true},    {SLOT_DHEADS1S + 4, 8, false},
      {SLOT_GOODS, 6, true},           {SLOT_GOODS, 7, false},
      {SLOT_TOKUI, 2, false},          {SLOT_TOKUI2, 1, true},  // nothing to pad is never refused
      {SLOT_SCHECK, kScheckLastRec, true}, {SLOT_SCHECK, kScheckLastRec + 1, false},
      {SLOT_SPRINT2, 301, false},
  };
  for (const auto& c : cases) {
    const std::string& path = slotPath(c.slot);
    std::int64_t before = static_cast<std::int64_t>(readFileBytes(path).size());
    EXPECT_EQ(Fnc_PadRandomFile(c.slot, c.n), c.ok) << c.slot << " " << c.n;
    if (!c.ok) {
      EXPECT_EQ(static_cast<std::int64_t>(readFileBytes(path).size()), before) << c.slot;
    }
  }
  // The counters are read through the write handle while a save holds the slip lock there.
  ASSERT_TRUE(Fnc_OpenKanriWriteFile());
  std::int16_t err = 0;
  ASSERT_TRUE(Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI + SLOT_WRITE], KanriRec_Denpyo, err));
  plat::setSleepHook([](int) {});
  EXPECT_TRUE(Fnc_PadRandomFile(SLOT_DHEADS1M + 4 + SLOT_WRITE, 11));
  plat::setSleepHook({});
}
