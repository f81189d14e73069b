// The single-step procedures (shifts, directory gap, run move, block finder's descriptor), and the
// engine meeting other programs: a record lock in the way, a second writer at the same time.
#include <gtest/gtest.h>

#include "common/index/search_procs.h"
#include "platform/core/sleep.h"
#include "tests/common/index/index_fixture.h"
#include "tests/support/child.h"

using namespace indextest;

namespace {

// Keys 01..10 at 101..110 in slip table 1, records 1..10.
idx::Table tenEntries() {
  idx::Table t = idx::slipTable(1, true);
  std::vector<std::string> keys;
  // Table 1 compares its keys as texts, where "2" would sort behind "10"; the leading zero keeps
  // key order and record order the same.
  for (int i = 1; i <= 10; ++i) keys.push_back(i < 10 ? "0" + std::to_string(i) : "10");
  // The extra block puts a live entry at 301, so that a run can be asked to cross into another
  // block.
  layOut(t, {keys, {"11"}});
  return t;
}

std::vector<std::int32_t> recsAt(const idx::Table& t, std::int64_t from, std::int64_t to) {
  std::vector<std::int32_t> v;
  for (std::int64_t p = from; p <= to; ++p) v.push_back(recAt(t, p));
  return v;
}

}  // namespace

TEST(Procs, RunMoveShiftsTheEntriesBetweenAndTheirMirrorValues) {
  // Moving from 105 to 108 takes the entries at 106..108 one position down and overwrites record
  // 5, which the caller has to keep; 108 is then free for it. From 108 to 105 the entries at
  // 105..107 go one up and record 8 is the one overwritten.
  struct Case {
    std::int64_t from, to;
    std::vector<std::int32_t> records;  // at 101..110 afterwards
  } cases[] = {
      {105, 108, {1, 2, 3, 4, 6, 7, 8, 8, 9, 10}},  // 108 still holds its entry for the caller
      {108, 105, {1, 2, 3, 4, 5, 5, 6, 7, 9, 10}},
      {105, 105, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    IndexFolder f;
    idx::Table t = tenEntries();
    std::string dir = f.bytes(SLOT_DHEADS1S + 1);
    ASSERT_TRUE(Fnc_SearchMoveRun(1, c.from, c.to));
    EXPECT_EQ(recsAt(t, 101, 110), c.records);
    for (std::int64_t p = 101; p <= 110; ++p) {
      // The target's record stands there twice for the moment: after 105 to 108, record 8 is at
      // 107 and 108, and its mirror value already says 107.
      if (p == c.to && c.from != c.to) continue;  // the caller's to overwrite
      EXPECT_EQ(mirrorOf(t, recAt(t, p)), p) << p;
    }
    // The block's span is unchanged by a run move, and its directory record is left to the caller
    // even if a boundary key moves.
    EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 1), dir);
  }
  IndexFolder f;
  tenEntries();
  EXPECT_FALSE(Fnc_SearchMoveRun(4, 101, 102));  // table 4 has no run move
  EXPECT_FALSE(Fnc_SearchMoveRun(1, 105, 301));  // another block
}

TEST(Procs, ShiftsMoveEntriesAndMirrorValuesButLeaveTheDirectory) {
  // Through the end, the entries at 108..110 go to 109..111 and the block needs a free position
  // behind it. Before the end, only 108 and 109 move, record 10 is overwritten and 111 stays free.
  // In both, 108 keeps a copy of record 8 for the caller to overwrite.
  struct Case {
    const char* what;
    // Held as a function because the table it works on is laid out only inside the loop, afresh
    // for each case.
    std::function<bool()> call;
    std::vector<std::int32_t> records;  // at 101..111 afterwards (111 is a free position before)
  } cases[] = {
      {"through the end", [] { return Fnc_SearchShiftThroughEnd(1, 1, 108); }, {1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10}},
      {"before the end", [] { return Fnc_SearchShiftBeforeEnd(1, 1, 108); }, {1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 0}},
      {"behind the last: nothing",
       [] { return Fnc_SearchShiftThroughEnd(1, 1, 111); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    idx::Table t = tenEntries();
    std::string dir = f.bytes(SLOT_DHEADS1S + 1);
    ASSERT_TRUE(c.call());
    EXPECT_EQ(recsAt(t, 101, 111), c.records);
    // Starts at 109, as 108 may hold the leftover copy of record 8, whose mirror value already
    // names 109.
    for (std::int64_t p = 109; p <= 111; ++p) {
      std::int32_t rec = c.records[static_cast<std::size_t>(p - 101)];
      if (rec == 0) continue;
      EXPECT_EQ(mirrorOf(t, rec), p);
    }
    EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 1), dir);
  }
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  layOut(t, {repeat("K", 200)});
  EXPECT_FALSE(Fnc_SearchShiftThroughEnd(1, 1, 150));  // a full block would run into the next region
  EXPECT_EQ(idx::lastFault(), idx::Fault::BadArgument);
}

TEST(Procs, DirectoryGapAndEmptyTableDescriptor) {
  IndexFolder f;
  idx::Table t = idx::slipTable(3, true);
  layOut(t, {{"A"}, {"B"}, {"C"}});
  // The gap procedure goes by the counted blocks, so the count has to include the new block before
  // the records are moved.
  IndexFolder::setCounters(t, 4, 4);  // the caller has counted the new block
  std::string before = f.bytes(SLOT_DHEADS1S + 3);
  ASSERT_TRUE(Fnc_SearchBlockDirOpenGap(3, 5));  // behind the end: nothing moves
  EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 3), before);
  ASSERT_TRUE(Fnc_SearchBlockDirOpenGap(3, 2));
  std::string after = f.bytes(SLOT_DHEADS1S + 3);
  // Directory records are 128 bytes, record n starting at (n - 1) * 128: records 3 and 4 now hold
  // what 2 and 3 held.
  EXPECT_EQ(after.substr(2 * 128, 2 * 128), before.substr(128, 2 * 128));  // B and C one record up
  EXPECT_EQ(after.substr(128, 128), before.substr(128, 128));              // record 2 keeps B until overwritten

  // An empty table: block 0 and a descriptor 101..101 with the key; table 4 keeps only its first part.
  Typ_DenpyoSearchInfo info;
  // A marker in a field the descriptor call must not touch.
  info.Reserved1 = 7;
  std::int32_t block = -1;
  ASSERT_TRUE(Fnc_SearchFindBlockInfo(4, "0000000001 0020090131 0020090101", block, info, -1));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(info.StartPos, 101);
  EXPECT_EQ(info.EndPos, 101);
  EXPECT_EQ(Fnc_CutAtNulAndTrim(info.LowKey, 1), "0000000001");
  EXPECT_EQ(info.HighKey, info.LowKey);
  EXPECT_EQ(info.Reserved1, 7);
  // A live table gives the chosen record.
  Typ_SearchInfo cinfo;
  layOut(idx::customerTable(0, true), {{"1", "2"}, {"5"}});
  ASSERT_TRUE(Fnc_TokuisakiSearchFindBlockInfo(0, "3", block, cinfo, 0));
  // "3" falls between the blocks 1..2 and 5..5, so the earlier one is chosen, whose two entries
  // end at 102.
  EXPECT_EQ(block, 1);
  EXPECT_EQ(cinfo.EndPos, 102);
}

// Slip tables run from 0 to 4, product tables from 0 to 3 and customer tables from 0 to 2; the
// calls use the first number above each range, and -1 below it.
TEST(Procs, TableNumbersOutsideTheirRangeFail) {
  IndexFolder f;
  std::int64_t pos = 0;
  std::int32_t n = 0;
  Typ_SearchInfo info;
  Typ_DenpyoSearchInfo dinfo;
  EXPECT_FALSE(Fnc_SearchFindInBlock(5, 1, "A", pos, 0));
  EXPECT_FALSE(Fnc_SearchFindBlockInfo(-1, "A", n, dinfo, 0));
  EXPECT_FALSE(Fnc_SyouhinSearchFindBlockBinary(4, "A", n, 0));
  EXPECT_FALSE(Fnc_TokuisakiSearchFindBlockInfo(3, "A", n, info, 0));
  EXPECT_FALSE(Fnc_TokuisakiBlockDirOpenGap(3, 1));
  EXPECT_FALSE(Fnc_SyouhinSearchShiftThroughEnd(4, 1, 101));
  EXPECT_FALSE(Fnc_SearchDeleteEntry(5, 101, 1));
}

// ---- other programs ----

namespace {

// Counts the engine's pauses between lock attempts and lets a test act during one of them through
// onPause, so that no test depends on real timing.
struct SleepCounter {
  int pauses = 0;
  std::function<void()> onPause;
  SleepCounter() {
    plat::setSleepHook([this](int) {
      ++pauses;
      if (onPause) onPause();
    });
    Fnc_SetRetryWait();
  }
  // The hook holds a pointer to this object, so it has to be removed before the object is gone.
  ~SleepCounter() { plat::setSleepHook({}); }
};

}  // namespace

// Holds the lock on one KANRI record of the folder until told to let go.
TEST_CHILD(holdKanriRecord) {
  const auto& args = testsupport::childArgs();
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("t", args.at(0) + "/KANRI.QVX", no, true, 3, 4, 256, err)) return 1;
  if (!Fnc_RecordLock(no, std::stoi(args.at(1)), err)) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  Fnc_RecordUnlock(no, std::stoi(args.at(1)), err);
  testsupport::childSay("released");
  // Stays alive after unlocking, so that the parent's success comes from the release itself and
  // not from the process ending.
  testsupport::childListen();
  return 0;
}

TEST(OtherPrograms, ALockHeldBrieflyIsWaitedForAndOneHeldLongerFailsTheCall) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, false);
  layOut(idx::slipTable(1, true), {{"A", "B"}});
  for (bool releaseInTime : {true, false}) {
    SCOPED_TRACE(releaseInTime);
    // The record locked is the one with the table's own counters, which findBlock has to get past
    // before it can search.
    auto child = testsupport::startChild("holdKanriRecord", {f.path(), std::to_string(t.counterRec)});
    ASSERT_TRUE(child.waitForLine("locked"));
    SleepCounter sleeps;
    sleeps.onPause = [&] {
      // Waiting for "released" inside the fifth pause makes sure that the next attempt finds the
      // record free, hence exactly five pauses.
      if (releaseInTime && sleeps.pauses == 5) {
        child.say("release");
        ASSERT_TRUE(child.waitForLine("released"));
      }
    };
    std::int32_t block = -1;
    EXPECT_EQ(idx::findBlock(t, "B", block), releaseInTime);
    EXPECT_EQ(block, releaseInTime ? 1 : -1);
    // With the lock kept, the call gives up after eleven pauses, reports Io and leaves the block
    // number at -1.
    EXPECT_EQ(sleeps.pauses, releaseInTime ? 5 : 11);
    if (!releaseInTime) {
      EXPECT_EQ(idx::lastFault(), idx::Fault::Io);
      // The child listens twice before it ends, so it needs this line even though the call has
      // already failed.
      child.say("release");
    }
    child.say("end");
    EXPECT_EQ(child.wait(), 0);
  }
}

TEST(OtherPrograms, ReadersDoNotWaitWhileAnotherProgramSaves) {
  IndexFolder f;
  layOut(idx::slipTable(1, true), {{"A", "B"}, {"C"}});
  // This is the record that writers lock for a whole save, as addSlips does; the searches below
  // must not depend on it.
  auto child = testsupport::startChild("holdKanriRecord", {f.path(), std::to_string(KanriRec_Denpyo)});
  ASSERT_TRUE(child.waitForLine("locked"));
  SleepCounter sleeps;
  idx::Table t = idx::slipTable(1, false);
  std::int32_t block = 0;
  std::int64_t pos = 0;
  idx::Block b;
  EXPECT_TRUE(idx::findBlock(t, "C", block));
  EXPECT_TRUE(idx::blockOfPosition(t, 102, block));
  EXPECT_TRUE(idx::findInBlock(t, 1, "B", pos));
  EXPECT_TRUE(idx::locate(t, "B", pos));
  EXPECT_TRUE(idx::readBlock(t, 2, b));
  EXPECT_TRUE(idx::positionOf(t, 3, pos));
  // A single pause would mean that some search had tried for the writers' lock.
  EXPECT_EQ(sleeps.pauses, 0);
  child.say("release");
  child.say("end");
  EXPECT_EQ(child.wait(), 0);
}

// Adds `count` slips to slip table 1, each under the slip data set's lock: take the lock, draw the
// next record number, insert, let go.
TEST_CHILD(addSlips) {
  const auto& args = testsupport::childArgs();
  IndexFolder f(args.at(0));
  const int count = std::stoi(args.at(1));
  idx::Table t = idx::slipTable(1, true);
  const std::int16_t kanri = Gbl_FileNo[SLOT_KANRI + SLOT_WRITE];
  for (int i = 0; i < count; ++i) {
    std::int16_t err = 0;
    int waited = 0;
    while (!Fnc_RecordLock(kanri, KanriRec_Denpyo, err)) {
      // Gives up after 60000 pauses of one millisecond, so that a lock that does not come free
      // ends in exit code 3 instead of an endless loop.
      if (++waited > 60000) return 3;
      plat::sleepMs(1);
    }
    Typ_Kanri k;
    // Read only once the lock is held: a count read earlier could be out of date, and both
    // programs would draw the same number.
    if (!records::readAt(SLOT_KANRI + SLOT_WRITE, KanriRec_Denpyo, k)) return 4;
    // Value1[0] is the last number given out, so the first slip of an empty folder becomes record
    // 1.
    std::int32_t rec = ++k.Value1[0];
    if (!records::writeAt(SLOT_KANRI + SLOT_WRITE, KanriRec_Denpyo, k)) return 5;
    // Only 23 different keys occur (record 4 gets 28 % 23 = 5), so both programs keep inserting
    // into the same runs of equal keys.
    if (!idx::insert(t, slipEntry(rec, std::to_string((rec * 7) % 23)))) return 6;
    Fnc_RecordUnlock(kanri, KanriRec_Denpyo, err);
  }
  return 0;
}

TEST(OtherPrograms, TwoProgramsInsertingUnderTheLockLoseNothing) {
  IndexFolder f;
  constexpr int kEach = 300;
  auto a = testsupport::startChild("addSlips", {f.path(), std::to_string(kEach)});
  auto b = testsupport::startChild("addSlips", {f.path(), std::to_string(kEach)});
  EXPECT_EQ(a.wait(120000), 0);
  EXPECT_EQ(b.wait(120000), 0);
  idx::Table t = idx::slipTable(1, true);
  std::int32_t n = 0;
  ASSERT_TRUE(idx::readDataCount(t, n));
  EXPECT_EQ(n, 2 * kEach);
  expectSound(t);
  // Going from record to mirror to entry and back shows an entry that one program lost or moved
  // without its mirror value.
  for (std::int32_t r = 1; r <= n; ++r) EXPECT_EQ(recAt(t, mirrorOf(t, r)), r);
  // The spans must add up to 600 as well, which rules out surplus entries that no mirror value
  // leads to.
  std::int64_t held = 0;
  for (const Span& s : blocks(t)) held += s.end - s.start + 1;
  EXPECT_EQ(held, 2 * kEach);
}
