// Removal: shrinking and dropping blocks, exact directory bounds, the mirror, the counters, and
// calls that would touch another block.
#include <gtest/gtest.h>

#include <functional>

#include "tests/common/index/index_fixture.h"

using namespace indextest;

namespace {

std::vector<std::string> numbered(const std::string& prefix, int from, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(from + i));
  return v;
}

}  // namespace

TEST(Remove, TheOnlyEntryOfABlockTakesTheBlockOutOfTheDirectory) {
  IndexFolder f;
  idx::Table t = idx::slipTable(3, true);
  layOut(t, {{"A1", "A2"}, {"B"}, {"C1", "C2", "C3"}});  // records 1-2, 3, 4-6
  ASSERT_TRUE(idx::remove(t, 3));
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 102}, {501, 503}}));
  EXPECT_EQ(IndexFolder::counters(t).blocks, 2);
  EXPECT_EQ(IndexFolder::counters(t).regions, 3);  // the region stays handed out
  EXPECT_EQ(mirrorOf(t, 3), 0);
  EXPECT_EQ(f.bytes(SLOT_DHEADS1 + 3).substr(300 * 256, 256), std::string(256, '\0'));
  EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 3).substr(2 * 128, 128), std::string(128, '\0'));  // old record 3 blank
  expectSound(t);

  // The next new block opens the region after the highest one handed out, not the freed one:
  // the last block takes 97 more keys, the 98th opens region 4.
  for (int i = 0; i < 98; ++i) add(t, 7 + i, "D" + std::to_string(100 + i));
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 102}, {501, 600}, {701, 701}}));
  expectSound(t);
}

// A removal looks first where this thread last found the entry's block; once blocks before it
// have left the directory, that record holds another block or none, and the block is found anew.
TEST(Remove, TheBlockIsFoundAfterBlocksBeforeItLeftTheDirectory) {
  IndexFolder f;
  idx::Table t = idx::slipTable(3, true);
  // Records 1-2, 3-4, ..., 11-12 in regions 1 to 6.
  layOut(t, {{"A1", "A2"}, {"B1", "B2"}, {"C1", "C2"}, {"D1", "D2"}, {"E1", "E2"}, {"F1", "F2"}});
  ASSERT_TRUE(idx::remove(t, 9));  // E1: its block is directory record 5
  for (std::int32_t rec : {1, 2, 3, 4}) ASSERT_TRUE(idx::remove(t, rec));  // blocks A and B leave
  ASSERT_TRUE(idx::remove(t, 10));  // E2: now record 3, record 5 is past the directory's end
  EXPECT_EQ(blocks(t), (std::vector<Span>{{501, 502}, {701, 702}, {1101, 1102}}));
  EXPECT_EQ(mirrorOf(t, 10), 0);
  expectSound(t);
}

TEST(Remove, FirstAndLastEntriesLeaveExactBoundsBehind) {
  struct Case {
    const char* what;
    std::int32_t rec;       // record removed (block 2 holds records 3..152)
    Span block;             // block 2 afterwards
    std::int64_t blanked;   // position written blank
    std::int32_t movedRec;  // a record whose entry moved down
    std::int64_t movedTo;
  } cases[] = {
      {"first of 150: 149 move down", 3, {301, 449}, 450, 152, 449},
      {"last of 150: nothing moves", 152, {301, 449}, 450, 151, 449},
      {"middle", 77, {301, 449}, 450, 78, 375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    idx::Table t = idx::productTable(1, true);
    layOut(t, {{"A", "B"}, numbered("K", 100, 150), {"Z"}});
    ASSERT_TRUE(idx::remove(t, c.rec));
    EXPECT_EQ(blocks(t)[1], c.block);
    EXPECT_EQ(mirrorOf(t, c.rec), 0);
    EXPECT_EQ(mirrorOf(t, c.movedRec), c.movedTo);
    EXPECT_EQ(mirrorOf(t, 2), 102);  // other blocks untouched
    EXPECT_EQ(f.bytes(SLOT_GOODSS1 + 1).substr(static_cast<std::size_t>(c.blanked - 1) * 256, 256),
              blankSyouhinSearchBytes());
    expectSound(t);  // low and high keys equal the entries now at StartPos and EndPos
  }
}

TEST(Remove, AnEmptiedTableStartsAgainAtPosition101) {
  IndexFolder f;
  idx::Table t = idx::customerTable(0, true);
  layOut(t, {{"1"}, {"2"}, {"3"}}, {1, 4, 2});
  for (std::int32_t r = 1; r <= 3; ++r) ASSERT_TRUE(idx::remove(t, r));
  EXPECT_EQ(IndexFolder::counters(t).blocks, 0);
  EXPECT_EQ(IndexFolder::counters(t).regions, 4);
  expectSound(t);
  add(t, 2, "9");
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 101}}));
  EXPECT_EQ(IndexFolder::counters(t).regions, 1);
  expectSound(t);
}

TEST(Remove, NothingChangesWhenTheCallDoesNotMatchTheFiles) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  layOut(t, {{"A", "B", "C"}, {"D", "E"}});  // records 1-3 at 101-103, 4-5 at 301-302
  auto snapshot = [&] {
    return f.bytes(SLOT_DHEADS1 + 1) + f.bytes(SLOT_DHEADS1M + 1) + f.bytes(SLOT_DHEADS1S + 1) +
           testsupport::readFileBytes(f.path() + "/KANRI.QVX");
  };
  const std::string before = snapshot();
  struct Case {
    const char* what;
    std::function<bool()> call;
    idx::Fault fault;
  } cases[] = {
      {"position outside the named block", [&] { return idx::removeAt(t, 301, 1); }, idx::Fault::BadArgument},
      {"block beyond the directory", [&] { return idx::removeAt(t, 301, 3); }, idx::Fault::BadArgument},
      {"free position", [&] { return idx::removeAt(t, 104, 1); }, idx::Fault::BadArgument},
      {"record number 0", [&] { return idx::remove(t, 0); }, idx::Fault::BadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(idx::lastFault(), c.fault);
    EXPECT_EQ(snapshot(), before);
  }
  // A mirror value that leads to another record's entry: nothing is removed.
  std::int32_t wrong = 302;
  RetryRule r;
  ASSERT_EQ(r.put(Gbl_FileNo[t.mirrorSlot], 2, &wrong, 4), 0);
  const std::string damaged = snapshot();
  EXPECT_FALSE(idx::remove(t, 2));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_EQ(snapshot(), damaged);
  // A record without an entry is no error.
  IndexFolder::setDataCount(t, 9);
  EXPECT_TRUE(idx::remove(t, 9));
}

TEST(Remove, MovedEntriesKeepTheirBytesAndOnlyTheirOwnMirrorValuesChange) {
  IndexFolder f;
  idx::Table t = idx::customerTable(1, true);
  // Record 385 has a record number whose bytes (81 01 00 00) are no Shift-JIS text, and a company
  // name that starts with a double-byte character.
  std::vector<std::string> keys{"A社", "B社", "C社", "D社"};
  layOut(t, {keys}, {}, 383);  // records 383..386 at 101..104
  IndexFolder::setDataCount(t, 2000);
  std::string image385 = f.bytes(SLOT_TOKUIS1 + 1).substr(102 * 256, 256);
  // A stale value of another record pointing at a moved position, and one past the mirror's end
  // (record 2000): neither is touched.
  std::int32_t stale = 104;
  RetryRule r;
  ASSERT_EQ(r.put(Gbl_FileNo[t.mirrorSlot], 10, &stale, 4), 0);
  const std::size_t mirrorLength = f.bytes(SLOT_TOKUIS1M + 1).size();
  ASSERT_TRUE(idx::remove(t, 383));
  EXPECT_EQ(f.bytes(SLOT_TOKUIS1 + 1).substr(101 * 256, 256), image385);
  EXPECT_EQ(mirrorOf(t, 385), 102);
  EXPECT_EQ(mirrorOf(t, 10), 104);
  EXPECT_EQ(f.bytes(SLOT_TOKUIS1M + 1).size(), mirrorLength);
}
