// Search tables at their edges through the real save: a blank key where a full block and its full
// neighbour hand over to a new block, and a table whose record leads through its mirror to its own
// entry at a position no block holds (a change half made), which every writer must refuse, and
// own numbers drawn from a table whose entries the disk gave back as zeros.
#include <gtest/gtest.h>

#include "common/foundation/write_ahead_log.h"
#include "platform/core/fault_filesystem.h"
#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_index.h"
#include "slip_entry/core/slip_save.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"

using slipstore::Folder;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

class DamagedTable : public ::testing::Test {
 protected:
  testsupport::MessageBoxRecorder boxes;
  // Hundreds of saves need no disk flushes to show the order of a table.
  plat::FaultFileSystem noFlush;
  DamagedTable() { noFlush.skipFlushes(true); }
  // The entry at the position of the own-number table (table 0) zeroed, as a disk gives a lost
  // page back, outside the log (emptied first).
  static void zeroOwnNumberEntry(Folder& f, std::int64_t pos) {
    journal::closeKeptLogs();
    std::string table = testsupport::readFileBytes(f.file("DHEADS1.QVX"));
    table.replace(static_cast<std::size_t>(pos - 1) * 256, 256, std::string(256, '\0'));
    testsupport::writeFileBytes(f.file("DHEADS1.QVX"), table);
  }
  // A new slip saved: refused as a failed save, nothing written (compared, not printed: the files
  // are too long to print).
  void expectNewSlipRefused(Folder& f, const Snapshot& damaged) {
    slipstore::newSlip(Slip{});
    std::int32_t rec = 0;
    EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    ASSERT_TRUE(boxes.last());
    EXPECT_EQ(boxes.last()->text, kMsgSaveFailed);
    EXPECT_TRUE(f.snapshot() == damaged);
  }
  // Slip 2's mirror value in table 1 set to the position, outside the log (the caller emptied it).
  static void leadSlip2sMirrorTo(Folder& f, std::int32_t pos) {
    std::string mirror = testsupport::readFileBytes(f.file("DHEADS2M.QVX"));
    mirror.replace(4, 4, reinterpret_cast<const char*>(&pos), 4);
    testsupport::writeFileBytes(f.file("DHEADS2M.QVX"), mirror);
  }
  // Slip 2 called up, its 伝票番号 changed and saved: refused, nothing written, and the clerk sent
  // to the key rebuild, which mends the damage.
  void expectResaveRefused(Folder& f, const Snapshot& damaged) {
    slipstore::callUp(2);
    Gbl_DenpyoHead[kDenpyoWorking].AiteDenpyoNo = "ZZ";
    std::int32_t rec = 2;
    EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    EXPECT_EQ(boxes.last()->text, testsupport::kKeysDamaged);
    EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
    EXPECT_EQ(f.snapshot(), damaged);
  }
};

constexpr int kAiteTable = 1;  // search table of the 伝票番号

}  // namespace

// With the automatic 伝票番号 off: 100 blank, one "B", 300 blank. The 300 blanks fill the first
// block and the next (which holds "B" and the entries behind it); the new block that takes the
// overflow must come before the block of "B", not behind it.
TEST_F(DamagedTable, BlankKeyNewBlockGoesBeforeLargerKeys) {
  Folder f;
  plat::ScopedFileSystem use(noFlush);
  Folder::setWinfo(kWinfoAutoAiteDenpyoNo, 0);
  Slip blank, b;
  b.aite = "B";
  for (int i = 0; i < 100; ++i) slipstore::saveNew(blank);
  slipstore::saveNew(b);
  for (int i = 0; i < 300; ++i) slipstore::saveNew(blank);
  const idx::Table t = idx::slipTable(kAiteTable, false);
  const auto problems = idx::checkTable(t);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // Walking the blocks in directory order gives every blank before "B".
  std::vector<std::string> keys;
  for (const std::string& e : Folder::entriesInDirectoryOrder(kAiteTable)) keys.push_back(idx::entryKey(t, e));
  ASSERT_EQ(keys.size(), 401u);
  EXPECT_EQ(keys.back(), "B");
}

// Slip 2's mirror in table 1 leads to its own entry at 103, behind the block's end (102): a put, a
// re-save, a deletion and the engine's own calls all fail as damaged, and nothing is written.
TEST_F(DamagedTable, OwnEntryNoBlockHoldsIsDamage) {
  Folder f;
  slipstore::saveNew(Slip{});
  slipstore::saveNew(Slip{});
  const idx::Table t = idx::slipTable(kAiteTable, false);
  ASSERT_EQ(Folder::positionOf(kAiteTable, 2), 102);
  const std::string entry2 = Folder::entryOf(kAiteTable, 2);
  {
    // The half-made change: the entry and the mirror written, the directory not. Written outside
    // the log, so the saves' log is emptied first, as their program leaves it on closing; its next
    // fresh start would otherwise write the saves' bytes over the damage again.
    journal::closeKeptLogs();
    std::string table = testsupport::readFileBytes(f.file("DHEADS2.QVX"));
    table.resize(103 * 256, '\0');
    table.replace(102 * 256, 256, entry2);
    testsupport::writeFileBytes(f.file("DHEADS2.QVX"), table);
    leadSlip2sMirrorTo(f, 103);
  }
  f.reopen();
  const Snapshot damaged = f.snapshot();

  std::string changed = entry2;
  changed.replace(50, 25, std::string("ZZ") + std::string(23, ' '));
  EXPECT_FALSE(idx::put(t, changed));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_FALSE(idx::insert(t, changed));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_FALSE(idx::remove(t, 2));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  StoredEntry stored;
  EXPECT_FALSE(findStoredEntry(t, 2, stored));
  EXPECT_EQ(f.snapshot(), damaged);

  std::int32_t rec = 2;
  expectResaveRefused(f, damaged);

  // The deletion, as the re-save, sends the clerk to the key rebuild.
  rec = 2;
  EXPECT_FALSE(Fnc_DenpyouDelete(rec));
  EXPECT_EQ(boxes.last()->text, testsupport::kKeysDamaged);
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  EXPECT_EQ(f.snapshot(), damaged);

  // Slip 1 is not touched by the damage.
  slipstore::callUp(1);
  Gbl_DenpyoHead[kDenpyoWorking].CompanyName = "別社";
  rec = 1;
  EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
}

// Slip 2's mirror in table 1 leads to slip 3's entry (an older copy of the mirror put back, a
// renumbering of the earlier version cut short): its own entry, under its old number "B", stands
// elsewhere. A re-save took that for no entry and wrote a second one, so that "B" went on finding
// slip 2 under its new number, and a range of partner numbers listed it twice. It now fails as
// damaged and writes nothing, as the removal always did, and says that the keys need a rebuild.
TEST_F(DamagedTable, MirrorLeadingToAnotherSlipsEntryIsDamage) {
  Folder f;
  Folder::setWinfo(kWinfoAutoAiteDenpyoNo, 0);
  for (const char* aite : {"A", "B", "C"}) {
    Slip s;
    s.aite = aite;
    slipstore::saveNew(s);
  }
  const idx::Table t = idx::slipTable(kAiteTable, false);
  ASSERT_EQ(Folder::positionOf(kAiteTable, 3), 103);
  {
    journal::closeKeptLogs();  // written outside the log: emptied first, as for the damage above
    leadSlip2sMirrorTo(f, 103);
  }
  f.reopen();
  const Snapshot damaged = f.snapshot();

  std::string entry2;  // where it stands, at 102
  ASSERT_TRUE(idx::readEntry(t, 102, entry2));
  ASSERT_EQ(idx::entryRecNo(t, entry2), 2);
  entry2.replace(50, 25, std::string("ZZ") + std::string(23, ' '));
  EXPECT_FALSE(idx::put(t, entry2));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_EQ(f.snapshot(), damaged);

  expectResaveRefused(f, damaged);
}

// A save looks for the rebuild mark once and keeps the answer for its own tables only: a mark
// left between two saves (a rebuild stopped in another program) refuses the next save, untouched
// files and all, and a save once the mark is gone goes ahead.
TEST_F(DamagedTable, RebuildMarkLeftBetweenSavesRefusesTheNextSave) {
  Folder f;
  slipstore::saveNew(Slip{});
  testsupport::leaveRebuildMark(idx::Ledger::Slips);
  const Snapshot marked = f.snapshot();
  slipstore::newSlip(Slip{});
  std::int32_t rec = 0;
  EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  EXPECT_EQ(f.snapshot(), marked);
  ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(idx::Ledger::Slips)));
  EXPECT_EQ(slipstore::saveNew(Slip{}), 2);
}

// Own numbers by year and month: the entry that holds the month's highest number given back by
// the disk as zeros (no key, no slip) is damage. The save is refused with "登録に失敗しました。"
// and writes nothing; its empty key was taken for a month without numbers, and the new slip got
// the month's first number, which a slip already holds, so that the one number called up either.
TEST_F(DamagedTable, ZeroedEntryOfTheMonthsHighestNumberRefusesANewNumber) {
  Folder f(1);
  for (int i = 0; i < 3; ++i) slipstore::saveNew(Slip{});  // 24030001 .. 24030003
  ASSERT_EQ(Folder::positionOf(0, 3), 103);
  zeroOwnNumberEntry(f, 103);
  f.reopen();
  const Snapshot damaged = f.snapshot();
  expectNewSlipRefused(f, damaged);
}

// Past serial 9999 the save looks for a free serial of the month: a zeroed entry among the month's
// numbers is damage there too. Its empty key ended the month early, and the serial it held, or
// the first of the month, was given to the new slip while a slip held it.
TEST_F(DamagedTable, ZeroedEntryAmongAFullMonthsNumbersRefusesANewNumber) {
  Folder f(1);
  for (int i = 0; i < 3; ++i) slipstore::saveNew(Slip{});  // 24030001 .. 24030003 at 101 .. 103
  ASSERT_EQ(Folder::positionOf(0, 2), 102);
  zeroOwnNumberEntry(f, 102);
  f.reopen();
  {  // 24039999, as a year-month wrap of another program left it, header and all
    const std::int32_t rec = 4;
    Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
    h.DenpyoNoText = "24039999";
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
    Folder::setValue1(KanriRec_Denpyo, kDenpyoHeadCount, rec);
    Typ_DenpyoSearch e;
    e.KeyText = "24039999";
    e.RecNo = rec;
    ASSERT_TRUE(idx::insert(idx::slipTable(0, false), codec::encode(e)));
  }
  const Snapshot damaged = f.snapshot();
  expectNewSlipRefused(f, damaged);
}
