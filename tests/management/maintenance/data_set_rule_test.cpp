// One rule judges a data set, and the backup of the data folder and the restore of a backup apply
// it alike: each state is made in the data folder, backed up, and copied plainly (as a copy taken by
// hand, or by the earlier version) into a backup that is restored over another folder. States the
// earlier version's own steps leave (block bounds lagging behind their blocks' keys, slip keys
// saved under another invoice line date) back up and restore; states on which a search or a save
// would go wrong (a low key that makes a search pass entries over, records without their entries,
// a live slip's entries marked deleted) are refused on both sides, naming the file and the reason,
// the data folder byte for byte as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "common/foundation/datapaths.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/write_ahead_log.h"
#include "common/index/engine.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "management/maintenance/data_backup.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "product_ledger/core/product_store.h"
#include "slip_entry/core/slip_delete.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"

namespace {

namespace fs = std::filesystem;
using slipstore::Folder;
using slipstore::Snapshot;

constexpr std::size_t kDirLow = 16, kDirHigh = 41, kKeyWidth = 25;  // Typ_SearchInfo
constexpr std::size_t kSlipDelFlag = 162;                           // Typ_DenpyoSearch

class DataSetRule : public ::testing::Test {
 protected:
  DataSetRule() {
    // Products 101 to 205 saved in order: table 0's first block holds 101 to 200, its last 201 to
    // 205. Three slips; the customer ledger opened, as every program opens it, and empty.
    EXPECT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    for (int n = 101; n <= 205; ++n) saveProduct(std::to_string(n));
    for (int n = 1; n <= 3; ++n) slipstore::saveNew(slipstore::Slip{});
    closeAll();
    pristine = folder.snapshot();
    fs::create_directories(backup);
    fs::create_directories(copied);
  }
  static void closeAll() {
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
  }
  // The folder as the programs leave it open: the ledgers' read banks, as a saving program has them.
  void openLedgers() {
    folder.reopen();
    ASSERT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
  }
  static std::int32_t saveProduct(const std::string& number) {
    std::int32_t rec = 0;
    Typ_Syouhin g;
    g.Hinmei = "商品" + number;
    EXPECT_EQ(product::saveProduct(rec, number, g), ledger::SaveOutcome::Saved);
    return rec;
  }
  // The record of the product with this number (its entry in table 0).
  static std::int32_t productRecord(const std::string& number) {
    LedgerHits hits;
    std::int32_t count = 0;
    EXPECT_TRUE(Fnc_SearchSyouhin(0, 1, 0, number, hits, count));
    return count == 1 ? hits.recNos[0] : 0;
  }
  // Whether a search for the product number finds it, as the product program's number box does.
  static bool productFound(const std::string& number) {
    LedgerHits hits;
    std::int32_t count = 0;
    return Fnc_SearchSyouhin(0, 1, 0, number, hits, count) && count == 1;
  }
  // A directory key of block `block` of a table as the earlier version leaves it: a key that once
  // stood at the block's end, padded as the directory holds it.
  void setDirKey(const std::string& dirFile, int block, std::size_t at, const std::string& key) const {
    closeAll();
    std::string d = testsupport::readFileBytes(folder.file(dirFile));
    std::string field = key;
    field.resize(kKeyWidth, ' ');
    d.replace(static_cast<std::size_t>(block - 1) * 128 + at, kKeyWidth, field);
    testsupport::writeFileBytes(folder.file(dirFile), d);
  }
  // Table t's entry of slip `rec`, changed by `change` where it stands.
  void changeSlipEntry(int t, std::int32_t rec, const std::function<void(std::string&)>& change) const {
    const std::int64_t pos = Folder::positionOf(t, rec);
    ASSERT_GT(pos, 0);
    closeAll();
    const std::string name = "DHEADS" + std::to_string(t + 1) + ".QVX";
    std::string bytes = testsupport::readFileBytes(folder.file(name));
    std::string entry = bytes.substr(static_cast<std::size_t>(pos - 1) * 256, 256);
    change(entry);
    bytes.replace(static_cast<std::size_t>(pos - 1) * 256, 256, entry);
    testsupport::writeFileBytes(folder.file(name), bytes);
  }

  // The data folder's state, backed up and copied plainly into `copied`; then another folder's
  // state put in its place and the copy restored over it. Sound: both go through, and the restore
  // leaves the copied files. Otherwise both refuse with the fault, naming `file` (NAME.QVX, and
  // NAME.BAK in the copy), and the other folder stays byte for byte.
  void expectJudgedOnBothSides(bool sound, const std::string& file = {}, CopyFault why = CopyFault::None,
                               SetCopy restored = SetCopy::Done) {
    closeAll();
    const Snapshot state = folder.snapshot();
    std::string concerned;
    CopyFault fault = CopyFault::None;
    fs::remove_all(backup);
    fs::create_directories(backup);
    const SetCopy backedUp = backUpDataSet(backup, {}, &concerned, &fault);
    if (sound) {
      EXPECT_EQ(backedUp, SetCopy::Done) << concerned;
    } else {
      EXPECT_EQ(backedUp, SetCopy::Failed);
      EXPECT_EQ(fault, why);
      EXPECT_EQ(concerned, folder.file(file));
      EXPECT_TRUE(fs::is_empty(backup));
    }
    const std::vector<std::string> data = dataSetFiles(), copies = backupFiles(copied);
    for (std::size_t i = 0; i < data.size(); ++i)
      fs::copy_file(data[i], copies[i], fs::copy_options::overwrite_existing);
    folder.restore(pristine);
    closeAll();
    saveOtherState();
    const Snapshot other = folder.snapshot();
    concerned.clear();
    fault = CopyFault::None;
    const SetCopy result = restoreDataSet(copied, {}, &concerned, &fault);
    for (const std::string& p : data) fs::remove(p + ".OLD");
    if (sound) {
      EXPECT_EQ(result, restored) << concerned;
      for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_TRUE(testsupport::readFileBytes(data[i]) == testsupport::readFileBytes(copies[i])) << data[i];
    } else {
      EXPECT_EQ(result, SetCopy::BadSource);
      EXPECT_EQ(fault, why);
      const std::string bak = file.substr(0, file.rfind('.')) + ".BAK";
      EXPECT_EQ(concerned, copied + "/" + bak);
      EXPECT_TRUE(folder.snapshot() == other) << "the data folder changed";
    }
    folder.restore(state);
  }
  // The folder the restore replaces: the pristine one with one more product.
  void saveOtherState() {
    openLedgers();
    saveProduct("777");
    closeAll();
  }

  Folder folder;
  testsupport::MessageBoxRecorder boxes;  // a deletion's message
  Snapshot pristine;
  const std::string backup = folder.prog() + "/backup", copied = folder.prog() + "/copied";
};

}  // namespace

// The block bounds of product table 0 as the earlier version's own steps leave them (it never
// raises a bound) are sound, and every number is still found; a low key below the last key of the
// block before makes the search for that key start past it, and is refused on both sides, as are
// bounds a save would place a key out of order by.
TEST_F(DataSetRule, BlockBoundsAreJudgedAsTheSearchesAndTheInsertionUseThem) {
  const struct {
    const char* what;
    std::function<void()> make;
    bool sound;
    std::vector<std::pair<std::string, bool>> searched;  // numbers and whether a search finds them
  } cases[] = {
      {"block 2's first number changed, its low key left at it",
       [&] {
         ASSERT_EQ(product::changeProductNo(productRecord("201"), "201", "999"), ledger::ChangeOutcome::Changed);
         setDirKey("GOODSS1S.QVX", 2, kDirLow, "201");
       },
       true, {{"202", true}, {"999", true}, {"200", true}}},
      {"block 1's last number changed, its high key left at it",
       [&] {
         ASSERT_EQ(product::changeProductNo(productRecord("200"), "200", "998"), ledger::ChangeOutcome::Changed);
         setDirKey("GOODSS1S.QVX", 1, kDirHigh, "200");
       },
       true, {{"199", true}, {"998", true}}},
      {"a number saved behind block 1's last, its high key left at the older last",
       [&] {
         saveProduct("2000");
         setDirKey("GOODSS1S.QVX", 1, kDirHigh, "200");
       },
       true, {{"2000", true}, {"201", true}}},
      {"a number saved in front of block 1's first, its low key left at the older first",
       [&] {
         saveProduct("100");
         setDirKey("GOODSS1S.QVX", 1, kDirLow, "101");
       },
       true, {{"100", true}, {"101", true}}},
      {"block 2's low key below block 1's last key", [&] { setDirKey("GOODSS1S.QVX", 2, kDirLow, "150"); }, false,
       {{"200", false}, {"151", false}, {"150", true}}},
      {"block 1's high key above block 2's low key", [&] { setDirKey("GOODSS1S.QVX", 1, kDirHigh, "203"); }, false,
       {}},
      {"block 2's low key above its first key", [&] { setDirKey("GOODSS1S.QVX", 2, kDirLow, "2015"); }, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.restore(pristine);
    openLedgers();
    c.make();
    closeAll();
    openLedgers();
    for (const auto& [number, found] : c.searched) EXPECT_EQ(productFound(number), found) << number;
    expectJudgedOnBothSides(c.sound, "GOODSS1.QVX", CopyFault::KeysDamaged);
  }
}

// Every record within the count has its entry in every table, holding its key and, for a slip, its
// deleted mark: tables taken before records were saved, an entry dropped, a live slip's entries
// marked deleted (a deleted one's left live), or a key of none of the record's own are refused on
// both sides. A slip deleted through the suite keeps its entries, marked, and is sound.
TEST_F(DataSetRule, EveryRecordHasItsEntryWithItsKeyAndDeletedMark) {
  auto tablesOf = [&](const Snapshot& from, const char* prefix) {
    for (const auto& [name, bytes] : from)
      if (name.starts_with(prefix)) testsupport::writeFileBytes(folder.file(name), bytes);
  };
  std::mt19937 random(73);
  const struct {
    const char* what;
    std::function<void()> make;
    std::string file;  // "" where sound
    CopyFault fault;
  } cases[] = {
      {"two products saved, the product tables of before them",
       [&] {
         saveProduct("141a");
         saveProduct("142a");
         closeAll();
         tablesOf(pristine, "GOODSS");
       },
       "GOODSS1.QVX", CopyFault::KeysDamaged},
      {"three slips saved, the slip tables of before them",
       [&] {
         for (int n = 0; n < 3; ++n) slipstore::saveNew(slipstore::Slip{});
         closeAll();
         tablesOf(pristine, "DHEADS");
       },
       "DHEADS1.QVX", CopyFault::KeysDamaged},
      {"one product's entry dropped from the name table",
       [&] { ASSERT_TRUE(idx::remove(idx::productTable(3, false), 3)); }, "GOODSS4.QVX", CopyFault::KeysDamaged},
      {"a live slip's entry marked deleted",
       [&] { changeSlipEntry(2, 2, [](std::string& e) { e[kSlipDelFlag] = 1; }); }, "DHEADS3.QVX",
       CopyFault::KeysDamaged},
      {"a slip deleted through the suite", [&] {
         std::int32_t rec = 2;
         ASSERT_TRUE(Fnc_DenpyouDelete(rec));
       }, "", CopyFault::None},
      {"a deleted slip's entry left live",
       [&] {
         std::int32_t rec = 2;
         ASSERT_TRUE(Fnc_DenpyouDelete(rec));
         changeSlipEntry(0, 2, [](std::string& e) { e[kSlipDelFlag] = 0; });
       },
       "DHEADS1.QVX", CopyFault::KeysDamaged},
      {"a slip's line date key none of its dates",
       [&] { changeSlipEntry(4, 1, [](std::string& e) { e.replace(183, 10, "0020090131"); }); }, "DHEADS5.QVX",
       CopyFault::KeysDamaged},
      {"the product file random bytes",
       [&] {
         std::string bytes(1000, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         closeAll();
         testsupport::writeFileBytes(Gbl_GoodsPath, bytes);
       },
       "GOODS.QVX", CopyFault::ManagementDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.restore(pristine);
    openLedgers();
    c.make();
    expectJudgedOnBothSides(c.file.empty(), c.file, c.fault);
  }
}

// Slips saved before the invoice line date setting changed keep the line date of the old setting in
// their customer-and-billing-date key; slips saved since carry the new one. The records are whole:
// the folder backs up, and its backup restores with the slips marked for the slip key rebuild,
// which the other ledgers are not. The real rebuild then leaves a folder sound and unmarked, whose
// keys all hold the delivery date.
TEST_F(DataSetRule, SlipKeysSavedUnderAnotherLineDateRestoreMarkedForTheirRebuild) {
  folder.reopen();
  Folder::setValue1(KanriRec_SeikyuCalc, 2, 1);  // 納品日, the order date before
  slipstore::saveNew(slipstore::Slip{});
  slipstore::callUp(1);
  std::int32_t rec = 1;
  ASSERT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));  // saved again: the new kind's key
  expectJudgedOnBothSides(true, {}, CopyFault::None, SetCopy::DoneSlipKeysToRebuild);

  // The restore marks the slips alone, a mark of another ledger left beside the files it replaces
  // going with them.
  closeAll();
  testsupport::writeFileBytes(folder.file("GOODS.REBUILD"), "");  // a product import stopped
  ASSERT_EQ(restoreDataSet(copied), SetCopy::DoneSlipKeysToRebuild);
  EXPECT_TRUE(fs::exists(folder.file("DENPYO.REBUILD")));
  EXPECT_FALSE(fs::exists(folder.file("GOODS.REBUILD")));
  folder.reopen();
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Slips));
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));

  testsupport::RebuildRecorder progress;
  ASSERT_TRUE(Fnc_DenpyoSearchRebuild(progress));
  EXPECT_FALSE(fs::exists(folder.file("DENPYO.REBUILD")));
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Slips));
  const auto keys = Folder::entriesInDirectoryOrder(4);
  ASSERT_EQ(keys.size(), 4u);
  for (const std::string& e : keys) EXPECT_EQ(e.substr(183, 10), "0020090202");  // the delivery date
  closeAll();
  std::string concerned;
  bool toRebuild = true;
  fs::remove_all(backup);
  fs::create_directories(backup);
  ASSERT_EQ(backUpDataSet(backup, {}, &concerned), SetCopy::Done) << concerned;
  EXPECT_TRUE(dataBackupSound(backup, concerned, nullptr, &toRebuild)) << concerned;
  EXPECT_FALSE(toRebuild);
}
