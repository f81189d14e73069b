// The finders: position in a block, block of a key, place of a new block, block of a position,
// and the whole-table search, on hand-made tables.
#include <gtest/gtest.h>

#include "common/index/search_procs.h"
#include "tests/common/index/index_fixture.h"

using namespace indextest;

namespace {

// Pairs a key with the absolute position a finder must give for it. Positions start at 101 and a
// region takes 200 of them, so region 2 opens at 301 and region 3 at 501.
struct KeyCase {
  std::string key;
  std::int64_t expected;
};

}  // namespace

TEST(Locate, PositionInABlockIsBehindTheLastKeyNotGreater) {
  IndexFolder f;
  // Set before the numeric table is made: with kind 0 its keys compare as numbers, so "020" equals
  // "20" and "5" sorts before "10".
  Gbl_DenpyoNoKind = 0;
  idx::Table numeric = idx::slipTable(0, true);
  idx::Table text = idx::slipTable(1, true);
  idx::Table names = idx::customerTable(1, true);
  idx::Table full = idx::productTable(3, true);
  layOut(numeric, {{"10", "20", "20", "20", "30"}});
  layOut(text, {{"10", "20", "20", "20", "30"}});
  layOut(names, {{"A社", "B社", "B社", "D社"}});
  layOut(full, {{"A"}, repeat("K", 200)});  // block 2 at 301..500
  // The same keys give other positions as numbers and as texts: "5" comes first among the numbers
  // (101) but behind "30" among the texts (106). In the full block "K", equal to every entry,
  // gives the last position 500, while the greater "L" gives 501, which is already the next
  // region's first.
  struct Case {
    const char* what;
    idx::Table table;
    std::int32_t block;
    std::vector<KeyCase> keys;
  } cases[] = {
      {"numbers", numeric, 1, {{"20", 105}, {"5", 101}, {"25", 105}, {"30", 106}, {"35", 106}, {"020", 105}}},
      {"texts", text, 1, {{"5", 106}, {"20", 105}, {"1", 101}}},
      {"names", names, 1, {{"B社", 104}, {"AA", 101}, {"亜", 105}}},
      {"a full block of equal keys", full, 2, {{"K", 500}, {"L", 501}, {"J", 301}}},
  };
  for (const Case& c : cases) {
    for (const KeyCase& k : c.keys) {
      SCOPED_TRACE(std::string(c.what) + " / " + k.key);
      std::int64_t pos = 0;
      ASSERT_TRUE(idx::findInBlock(c.table, c.block, k.key, pos));
      EXPECT_EQ(pos, k.expected);
    }
  }
  // A directory record beyond the live ones reads as blank: position 0.
  std::int64_t pos = -1;
  ASSERT_TRUE(Fnc_SearchFindInBlock(1, 7, "20", pos, -1));
  EXPECT_EQ(pos, 0);
}

TEST(Locate, BlockOfAKeyAndPlaceOfANewBlock) {
  IndexFolder f;
  Gbl_DenpyoNoKind = 0;
  idx::Table three = idx::slipTable(0, true);   // numbers: [100..150] [200..250] [300..350]
  idx::Table shared = idx::slipTable(1, true);  // texts: [K..M] [M..P]
  idx::Table equal = idx::productTable(0, true);
  idx::Table empty = idx::customerTable(0, true);
  layOut(three, {{"100", "150"}, {"200", "250"}, {"300", "350"}});
  layOut(shared, {{"K", "M"}, {"M", "P"}});
  layOut(equal, {{"100", "250"}, {"250", "300"}});
  // The place is where a new block's directory record would go: one behind the found block, except
  // for a key below every block, where block 1 is found and the place is 1 as well. Of two blocks
  // that both hold the key the earlier is found, so "M" gives block 1 and place 2.
  struct Case {
    const char* what;
    idx::Table table;
    std::string key;
    std::int32_t block, place;
  } cases[] = {
      {"between two blocks: the earlier", three, "175", 1, 2},
      {"below every block", three, "50", 1, 1},
      {"above every block", three, "400", 3, 4},
      {"a block's low key", three, "200", 2, 3},
      {"inside the first block", three, "120", 1, 2},
      {"a key two blocks hold", shared, "M", 1, 2},
      {"texts: 250 in both", equal, "250", 1, 2},
      {"empty table", empty, "1", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " / " + c.key);
    // Neither starts with a possible result, since 0 is the right block for an empty table.
    std::int32_t block = -1, place = -1;
    ASSERT_TRUE(idx::findBlock(c.table, c.key, block));
    ASSERT_TRUE(idx::findNewBlockPlace(c.table, c.key, place));
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(place, c.place);
  }
}

TEST(Locate, BlockOfAPosition) {
  IndexFolder f;
  idx::Table t = idx::slipTable(2, true);
  std::vector<std::string> b1, b2, b3;
  for (int i = 0; i < 50; ++i) b1.push_back("A" + std::to_string(100 + i));
  for (int i = 0; i < 100; ++i) b2.push_back("B" + std::to_string(100 + i));
  for (int i = 0; i < 20; ++i) b3.push_back("C" + std::to_string(100 + i));
  layOut(t, {b1, b2, b3});  // 101..150, 301..400, 501..520
  idx::Table same = idx::slipTable(3, true);
  // Blocks 2 and 3 cannot be told apart by their low key, so position 502 must be matched by the
  // span 501..503.
  layOut(same, {{"A", "K"}, repeat("K", 5), repeat("K", 3), {"Z"}});  // blocks 2 and 3 both start with K
  // Position 200 lies in block 1's region 101..300 but behind its last entry at 150, so no block
  // holds it; 521 is likewise one behind the end. Position 0 is outside the numbering and gives a
  // different fault.
  struct Case {
    idx::Table table;
    std::int64_t pos;
    std::int32_t block;  // 0: no block holds it
    idx::Fault fault;
  } cases[] = {
      {t, 350, 2, idx::Fault::None},     {t, 520, 3, idx::Fault::None},     {t, 101, 1, idx::Fault::None},
      {t, 200, 0, idx::Fault::NotFound}, {t, 521, 0, idx::Fault::NotFound}, {t, 0, 0, idx::Fault::BadArgument},
      {same, 502, 3, idx::Fault::None},  {same, 301, 2, idx::Fault::None},  {same, 102, 1, idx::Fault::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    // A failing call must leave the caller's block number as it was, which 99 shows.
    std::int32_t block = 99;
    EXPECT_EQ(idx::blockOfPosition(c.table, c.pos, block), c.block != 0);
    EXPECT_EQ(block, c.block != 0 ? c.block : 99);
    // A success has to reset the fault too: the case after BadArgument expects None.
    EXPECT_EQ(idx::lastFault(), c.fault);
  }
}

TEST(Locate, WholeTableSearchGoesBlockByBlock) {
  IndexFolder f;
  Gbl_DenpyoNoKind = 0;
  std::int64_t pos = 0;
  ASSERT_TRUE(Fnc_SearchBinaryFind(0, "20", pos, 0));
  EXPECT_EQ(pos, 101);  // empty table
  layOut(idx::slipTable(0, true), {{"10", "20", "20", "20", "30"}, {"40", "50"}});
  // The block is chosen first, then the place in it: "35" falls between the blocks and goes behind
  // the last entry of the earlier one (106), not to 301.
  for (KeyCase k : std::vector<KeyCase>{{"20", 105}, {"5", 101}, {"25", 105}, {"35", 106}, {"45", 302}, {"99", 303}}) {
    SCOPED_TRACE(k.key);
    ASSERT_TRUE(Fnc_SearchBinaryFind(0, k.key, pos, 0));
    EXPECT_EQ(pos, k.expected);
  }
  // This search refuses slip table 4, although Fnc_SearchFindBlockInfo accepts it.
  EXPECT_FALSE(Fnc_SearchBinaryFind(4, "1", pos, 0));
}

TEST(Locate, KeysEqualUpToBlanksAndWhatFollowsANul) {
  IndexFolder f;
  idx::Table t = idx::customerTable(2, true);
  std::string withNul = customerEntry(2, "");
  // Copied by count, because the NUL inside the literal would end a string copy before "xyz".
  std::memcpy(withNul.data() + 50, "B\0xyz", 5);
  // Raised before the inserts, so that records 1 to 3 lie within the count.
  IndexFolder::setDataCount(t, 3);
  ASSERT_TRUE(idx::insert(t, customerEntry(1, "  B  ")));
  ASSERT_TRUE(idx::insert(t, withNul));
  ASSERT_TRUE(idx::insert(t, customerEntry(3, "B")));
  EXPECT_EQ(idx::compareKeys(t, keyAt(t, 101), keyAt(t, 102)), 0);
  EXPECT_EQ(recAt(t, 103), 3);  // behind its equals
  expectSound(t);
}
