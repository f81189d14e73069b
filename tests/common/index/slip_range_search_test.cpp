/*
 * Checks the range search over slip tables: which records lie between two keys, in what order, and
 * how many lines they add up to. A test opens an IndexFolder, fills a table by insertion or by a
 * fixed block layout, then compares the hits with expected record numbers. Most queries go through
 * search(), which trims the list to the reported count. The global number kind decides how table 0
 * orders its keys, so it must be set before that table is filled.
 */
#include "common/index/slip_range_search.h"

#include <gtest/gtest.h>

#include "common/foundation/filesets.h"
#include "tests/common/index/index_fixture.h"

using indextest::IndexFolder;

namespace {

using V = std::vector<std::int32_t>;

struct IndexedSlip {
  std::int32_t rec;
  const char* key;
  bool deleted = false;
  bool printed = false;
  int lines = 1;
};

// Inserts the slips into table t through the engine (write bank), as the slip store does.
void addSlips(int t, std::initializer_list<IndexedSlip> slips) {
  const idx::Table table = idx::slipTable(t, true);
  for (const IndexedSlip& s : slips) {
    // The count is only ever raised, so slips may come in any record order: 9, 10, 2 leaves it at
    // 10.
    if (IndexFolder::kanri(table.dataSetRec).Value1[0] < s.rec) IndexFolder::setDataCount(table, s.rec);
    Typ_DenpyoSearch e;
    e.KeyText = s.key;
    e.RecNo = s.rec;
    if (t == 0) e.DenpyoNo = Currency::fromUnits(std::atoll(s.key));
    e.DelFlag = s.deleted ? 1 : 0;
    e.Flag[0] = s.printed ? 1 : 0;
    // Stored in one byte, so a slip can carry at most 255 lines here.
    e.Flag[1] = static_cast<std::uint8_t>(s.lines);
    ASSERT_TRUE(idx::insert(table, codec::encode(e))) << s.rec;
  }
  indextest::expectSound(table);
}

struct Result {
  V recs;
  std::int64_t lines;
};

// The count and total start at -1 and 123 so that a value the search fails to write shows up.
// EXPECT is used because ASSERT cannot return from a function that yields a value.
Result search(int t, const std::string& lower, const std::string& upper, int filter = 2) {
  V list;
  std::int32_t count = -1;
  Currency total{123};
  EXPECT_TRUE(Fnc_SearchDenpyoRange(static_cast<std::int16_t>(t), lower, upper, list, count,
                                    static_cast<std::int16_t>(filter), total));
  EXPECT_GE(count, 0);
  // A negative count would turn into a huge size, hence the floor at 0.
  list.resize(static_cast<std::size_t>(std::max(count, 0)));
  return {list, total.raw / Currency::kScale};
}

// Sets the global number kind for one scope and puts the old value back even when an assertion
// leaves the test early.
class NumberKind {
 public:
  explicit NumberKind(std::int16_t k) : saved_(Gbl_DenpyoNoKind) { Gbl_DenpyoNoKind = k; }
  ~NumberKind() { Gbl_DenpyoNoKind = saved_; }

 private:
  std::int16_t saved_;
};

}  // namespace

TEST(SlipRangeSearch, EmptyDirectoryFindsNothingAndKeepsTheCallersList) {
  IndexFolder folder;
  for (int t = 0; t <= 4; ++t) {
    // The count and total must be reset to 0, while the 77 must survive.
    V list{77};
    std::int32_t count = -1;
    Currency total{5};
    EXPECT_TRUE(Fnc_SearchDenpyoRange(static_cast<std::int16_t>(t), "", "zzzz", list, count, 2, total)) << t;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total.raw, 0);
    EXPECT_EQ(list, V{77});
  }
}

TEST(SlipRangeSearch, DatesFiltersDeletedSlipsAndLineTotals) {
  IndexFolder folder;
  addSlips(2, {{1, "20240105", false, false, 3},
               {2, "20240103", false, true, 2},
               {3, "20240104", true, false, 9},
               {4, "20240104", false, false, 4},
               {5, "20240110", false, true, 1},
               {6, "20240102", false, false, 6}});
  struct Case {
    const char* name;
    const char* lower;
    const char* upper;
    int filter;
    // In key order, not record order. For 3 to 5 January that is 2, 4, 1 with 2 + 4 + 3 = 9 lines;
    // the deleted record 3 would add 9 more.
    V want;
    std::int64_t lines;
  };
  const Case cases[] = {
      {"slashes, all slips", "2024/01/03", "2024/01/05", 2, {2, 4, 1}, 9},
      {"hyphens, same result", "2024-01-03", "2024-01-05", 2, {2, 4, 1}, 9},
      {"no separators, same result", "20240103", "20240105", 2, {2, 4, 1}, 9},
      {"new issue only: printed slips left out", "2024/01/01", "2024/12/31", 0, {6, 4, 1}, 13},
      {"reissue only: unprinted slips left out", "2024/01/01", "2024/12/31", 1, {2, 5}, 3},
      {"deleted slip inside the range skipped, the next still found", "2024/01/04", "2024/01/04", 2, {4}, 4},
      {"reversed bounds", "2024/01/05", "2024/01/03", 2, {}, 0},
      {"range below every key", "2023/01/01", "2023/12/31", 2, {}, 0},
      {"range above every key", "2025/01/01", "2025/12/31", 2, {}, 0},
      {"empty upper bound in a text table", "", "", 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = search(2, c.lower, c.upper, c.filter);
    EXPECT_EQ(r.recs, c.want);
    EXPECT_EQ(r.lines, c.lines);
  }
}

TEST(SlipRangeSearch, OwnNumbersCompareAsNumbersOnlyWhileSerial) {
  struct Case {
    std::int16_t kind;
    const char* lower;
    const char* upper;
    V want;
  };
  // Serial numbers: 9..10 is two slips; as text "10" sorts before "9", so 9..10 holds nothing.
  const Case cases[] = {
      {0, "9", "10", {9, 10}},
      {0, "2", "99", {2, 9, 10}},
      {0, "abc", "2", {2}},  // a bound that is no number counts as 0
      {0, "", "", {}},       // an empty upper bound counts as 0
      {1, "9", "10", {}},
      {1, "10", "9", {10, 2, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " " + c.lower + ".." + c.upper);
    IndexFolder folder;
    // Set before the inserts, so that the table is sorted and searched under the same order.
    NumberKind kind(c.kind);
    addSlips(0, {{9, "9"}, {10, "10"}, {2, "2"}});
    EXPECT_EQ(search(0, c.lower, c.upper).recs, c.want);
  }
}

TEST(SlipRangeSearch, EqualKeysOverSeveralBlocksAreFoundFromTheFirst) {
  IndexFolder folder;
  const idx::Table t = idx::slipTable(1, true);
  // The run of "B" begins in the first block, fills the second and ends in the third.
  std::vector<std::vector<std::string>> blocks{{"A", "B", "B"}, indextest::repeat("B", 5), {"B", "C"}};
  // Records are numbered through the blocks: A is 1, the run of B is 2 to 9, C is 10. Starting at
  // the second block, whose low key is also B, would lose records 2 and 3.
  const std::int32_t next = indextest::layOut(t, blocks);
  ASSERT_EQ(next, 11);
  EXPECT_EQ(search(1, "B", "B").recs, (V{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(search(1, "B", "C").recs, (V{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(search(1, "A", "A").recs, (V{1}));
}

TEST(SlipRangeSearch, BillingTableJoinsItsPartsWithoutABlank) {
  IndexFolder folder;
  const idx::Table t = idx::slipTable(4, true);
  IndexFolder::setDataCount(t, 3);
  ASSERT_TRUE(idx::insert(t, indextest::slipEntry(1, "0000000007", "0020240110", "0020240110")));
  ASSERT_TRUE(idx::insert(t, indextest::slipEntry(2, "0000000007", "0020240120", "0020240120")));
  ASSERT_TRUE(idx::insert(t, indextest::slipEntry(3, "0000000008", "0020240101", "0020240101")));
  // With a blank after the customer number, record 2 would sort below the lower bound and be
  // missed. Record 3 equals the upper bound, so bounds are inclusive.
  EXPECT_EQ(search(4, "00000000070020240115", "00000000080020240101").recs, (V{2, 3}));
  // The lower bound is a bare prefix; the upper one ends in 9, above the 0 that starts each date,
  // so it takes in both slips of customer 7.
  EXPECT_EQ(search(4, "0000000007", "00000000079").recs, (V{1, 2}));
}
