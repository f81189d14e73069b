// The searches over slip, customer and product tables built through the engine or laid out by
// hand: match modes, deleted slips, maximum and array sizing, numeric own numbers, the two-part
// key of the customer-and-billing-date table, runs of equal keys over several blocks, the first
// and last live slip and the highest own number of a month.
#include "common/index/search.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <random>

#include "tests/common/index/index_fixture.h"

using namespace indextest;

namespace {

using Keys = std::vector<std::string>;

struct Slip {
  std::int32_t rec;
  std::string key;
  bool deleted = false;
  std::string part2 = "";
  std::string part3 = "";
};

std::string slipEntryOf(const Slip& s) {
  Typ_DenpyoSearch e;
  e.KeyText = s.key;
  e.RecNo = s.rec;
  e.KeyPart2 = s.part2;
  e.KeyPart3 = s.part3;
  e.DelFlag = s.deleted ? 1 : 0;
  e.DenpyoNo = Currency::fromUnits(s.rec);
  e.CompanyName = " 社" + std::to_string(s.rec) + " ";
  e.ShopName = "店" + std::to_string(s.rec);
  e.AiteDenpyoNo = "A" + std::to_string(s.rec);
  e.HacchuDate = "20090101";
  e.NouhinDate = "20090102";
  e.JitsuNouhinDate = "20090103";
  return codec::encode(e);
}

void addSlips(int table, const std::vector<Slip>& slips) {
  const idx::Table t = idx::slipTable(table, true);
  for (const Slip& s : slips) {
    if (IndexFolder::kanri(t.dataSetRec).Value1[0] < s.rec) IndexFolder::setDataCount(t, s.rec);
    ASSERT_TRUE(idx::insert(t, slipEntryOf(s))) << s.key;
  }
}

void addAll(const idx::Table& t, const Keys& keys, std::int32_t firstRec = 1) {
  for (std::size_t i = 0; i < keys.size(); ++i) add(t, firstRec + static_cast<std::int32_t>(i), keys[i]);
}

Keys firstOf(const std::vector<std::string>& v, std::int32_t n) { return Keys(v.begin(), v.begin() + n); }

std::vector<std::int32_t> firstOf(const std::vector<std::int32_t>& v, std::int32_t n) {
  return std::vector<std::int32_t>(v.begin(), v.begin() + n);
}

Keys productSearch(int kind, int max, int mode, const std::string& text, bool* ok = nullptr) {
  LedgerHits h;
  std::int32_t n = -1;
  bool r = Fnc_SearchSyouhin(static_cast<std::int16_t>(kind), max, mode, text, h, n);
  if (ok) *ok = r;
  EXPECT_GE(n, 0);
  return firstOf(h.keyTexts, n);
}

// 120 products (P000 to P119) in product table 0 and 120 slips (own numbers 1 to 120) in slip
// table 0, each table in two blocks, 101..200 and 301..320.
void twoBlocksEach() {
  Keys keys;
  std::vector<Slip> slips;
  for (int i = 0; i < 120; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%03d", i);
    keys.push_back(buf);
    slips.push_back({i + 1, std::to_string(i + 1)});
  }
  addAll(idx::productTable(0, true), keys);
  addSlips(0, slips);
  ASSERT_EQ(blocks(idx::productTable(0, false)), (std::vector<Span>{{101, 200}, {301, 320}}));
  ASSERT_EQ(blocks(idx::slipTable(0, false)), (std::vector<Span>{{101, 200}, {301, 320}}));
}

// The files of the slots cut to `bytes` and opened again, as the program that meets them does.
void cutAndReopen(IndexFolder& f, std::initializer_list<int> slots, std::size_t bytes,
                  std::optional<IndexFolder>& reopened) {
  for (int slot : slots) testsupport::writeFileBytes(f.file(slot), f.bytes(slot).substr(0, bytes));
  Fnc_CloseAllFiles();
  reopened.emplace(f.path());
}

}  // namespace

TEST(Search, MatchModesOnTextKeys) {
  IndexFolder f;
  // Inserted out of order, across two blocks (the last block hands over at 100 entries).
  Keys keys{"13", "11", "125", "12", "120", "2", "12", ""};
  for (int i = 0; i < 120; ++i) keys.push_back("X" + std::to_string(100 + i));
  addAll(idx::productTable(0, true), keys);
  ASSERT_EQ(blocks(idx::productTable(0, false)).size(), 2u);
  struct Case {
    int mode, max;
    std::string text;
    Keys expected;
  } cases[] = {
      {0, 1, "12", {"12"}},
      {0, 1, "1", {}},
      {0, 1, "", {""}},
      {0, 1, "X219", {"X219"}},
      {0, 1, "X2190", {}},
      {1, 0, "12", {"12", "12", "120", "125"}},  // stops at 13
      {1, 2, "12", {"12", "12"}},
      {1, 0, "X21", {"X210", "X211", "X212", "X213", "X214", "X215", "X216", "X217", "X218", "X219"}},
      {2, 4, "12", {"12", "12", "120", "125"}},
      {2, 3, "", {"", "11", "12"}},
      {2, 0, "X218", {"X218", "X219"}},
      {2, 3, "11a", {"12", "12", "120"}},
      {2, 0, "Y", {}},
      {7, 5, "", {}},  // no such mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " text '" + c.text + "'");
    bool ok = false;
    EXPECT_EQ(productSearch(0, c.max, c.mode, c.text, &ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(Search, ResultsCarryTheEntriesFieldsInTheirArrays) {
  IndexFolder f;
  const idx::Table names = idx::customerTable(1, true);
  IndexFolder::setDataCount(names, 3);
  for (auto [rec, company, shop] : std::vector<std::tuple<int, const char*, const char*>>{
           {1, "山田商事", "本店"}, {2, "山田商事", ""}, {3, "", "駅前店"}}) {
    Typ_TokuisakiSearch e;
    e.KeyText = company;
    e.RecNo = rec;
    e.CompanyName = company;
    e.ShopName = shop;
    ASSERT_TRUE(idx::insert(names, codec::encode(e)));
  }
  LedgerHits h;
  std::int32_t n = 0;
  ASSERT_TRUE(Fnc_SearchTokuisaki(1, 0, 2, "", h, n));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(h.keyTexts, (Keys{"", "山田商事", "山田商事"}));
  EXPECT_EQ(h.names, (Keys{"駅前店", "山田商事 本店", "山田商事"}));
  EXPECT_EQ(h.recNos, (std::vector<std::int32_t>{3, 1, 2}));

  DenpyoHits d;
  addSlips(1, {{5, "P-5"}});
  ASSERT_TRUE(Fnc_SearchDenpyo(1, 1, 0, "P-5", d, n, 1));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(d.keyTexts[0], "P-5");
  EXPECT_EQ(d.denpyoNos[0], Currency::fromUnits(5));
  EXPECT_EQ(d.companyNames[0], "社5");
  EXPECT_EQ(d.shopNames[0], "店5");
  EXPECT_EQ(d.aiteDenpyoNos[0], "A5");
  EXPECT_EQ(d.hacchuDates[0], "20090101");
  EXPECT_EQ(d.nouhinDates[0], "20090102");
  EXPECT_EQ(d.jitsuNouhinDates[0], "20090103");
  EXPECT_EQ(d.recNos[0], 5);
}

TEST(Search, ArraysAreSizedByTheMaximum) {
  IndexFolder f;
  addAll(idx::productTable(1, true), {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
  const std::vector<std::string> stale(7, "old");
  struct Case {
    const char* what;
    int max, mode;
    std::string text;
    std::int32_t hits;
    std::size_t size;
  } cases[] = {
      {"maximum given: exactly that many", 3, 2, "", 3, 3},
      {"maximum above the hits", 20, 2, "H", 3, 20},
      {"no maximum: grown to the hits", 0, 2, "C", 8, 8},
      {"exact hit without maximum: one element", 0, 0, "E", 1, 1},
      {"no hit without maximum: grown to nothing", 0, 0, "EE", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LedgerHits h{stale, stale, std::vector<std::int32_t>(7, 99)};
    std::int32_t n = -1;
    ASSERT_TRUE(Fnc_SearchSyouhin(1, c.max, c.mode, c.text, h, n));
    EXPECT_EQ(n, c.hits);
    EXPECT_EQ(h.keyTexts.size(), c.size);
    EXPECT_EQ(h.names.size(), c.size);
    EXPECT_EQ(h.recNos.size(), c.size);
    if (c.max > 0 && c.size > static_cast<std::size_t>(n)) {
      EXPECT_EQ(h.keyTexts.back(), "");  // old contents dropped
    }
  }
  // An empty table leaves the arrays as they were.
  LedgerHits h{stale, stale, {}};
  std::int32_t n = -1;
  ASSERT_TRUE(Fnc_SearchSyouhin(2, 3, 2, "", h, n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(h.keyTexts, stale);
  std::int32_t block = -1;
  ASSERT_TRUE(Fnc_FindSyouhinKeyBlock(2, "A", block));
  EXPECT_EQ(block, 0);
}

TEST(Search, DeletedSlipsAreSkippedOrCounted) {
  IndexFolder f;
  // Partner numbers: a deleted and a live slip share P2; P3 exists only on a deleted slip; the run
  // of P5 starts with two deleted slips at the end of block 1 and goes on into block 2.
  const idx::Table t = idx::slipTable(1, true);
  layOut(t, {{"P1", "P2", "P2", "P3", "P4", "P5", "P5"}, {"P5", "P6"}});  // records 1-7, 8-9
  for (std::int64_t pos : {102, 104, 106, 107}) {
    std::string bytes;
    ASSERT_TRUE(idx::readEntry(t, pos, bytes));
    Typ_DenpyoSearch e;
    codec::decode(bytes, e);
    e.DelFlag = 1;
    ASSERT_TRUE(records::writeAt(t.tableSlot, pos, e));
  }
  struct Case {
    std::string text;
    int mode, skip;
    std::vector<std::int32_t> recs;
  } cases[] = {
      {"P2", 0, 1, {3}}, {"P2", 0, 0, {2}},    {"P3", 0, 1, {}},           {"P3", 0, 0, {4}},      {"P5", 0, 1, {8}},
      {"P5", 0, 0, {6}}, {"P5", 2, 1, {8, 9}}, {"P5", 2, 0, {6, 7, 8, 9}}, {"P", 1, 1, {1, 3, 5}},  // maximum 3 below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " mode " + std::to_string(c.mode) + " skip " + std::to_string(c.skip));
    DenpyoHits d;
    std::int32_t n = -1;
    ASSERT_TRUE(Fnc_SearchDenpyo(1, c.mode == 1 ? 3 : 0, c.mode, c.text, d, n, static_cast<std::int16_t>(c.skip)));
    EXPECT_EQ(firstOf(d.recNos, n), c.recs);
  }
}

TEST(Search, OwnNumbersCompareAsNumbersOnlyWhileTheyAreCounters) {
  struct Case {
    std::int16_t allocation;
    Keys stored;
    std::string text;
    int mode;
    Keys expected;
  } cases[] = {
      {0, {"10", "70", "7", "9"}, "007", 0, {"7"}},
      {0, {"10", "70", "7", "9"}, "abc", 2, {"7", "9", "10", "70"}},  // not a number: from 0
      {0, {"10", "70", "7", "9"}, "8", 2, {"9", "10", "70"}},
      {1, {"10", "007", "70", "7"}, "007", 0, {"007"}},
      {1, {"10", "007", "70", "7"}, "7", 0, {"7"}},
      {1, {"10", "007", "70", "7"}, "1", 2, {"10", "7", "70"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.allocation) + " / " + c.text + " mode " + std::to_string(c.mode));
    IndexFolder f;
    Gbl_DenpyoNoKind = c.allocation;
    std::vector<Slip> slips;
    for (std::size_t i = 0; i < c.stored.size(); ++i) slips.push_back({static_cast<std::int32_t>(i) + 1, c.stored[i]});
    addSlips(0, slips);
    DenpyoHits d;
    std::int32_t n = -1;
    ASSERT_TRUE(Fnc_SearchDenpyo(0, 0, c.mode, c.text, d, n, 1));
    EXPECT_EQ(firstOf(d.keyTexts, n), c.expected);
  }
}

TEST(Search, CustomerAndBillingDateTableMatchesWhateverTheLineDate) {
  IndexFolder f;
  addSlips(4, {{1, "0000000002", false, "0020090131", "0020090105"},
               {2, "0000000001", false, "0020090131", "0020090110"},
               {3, "0000000002", false, "0020090131", "0020090101"},
               {4, "0000000002", false, "0020090228", "0020090201"},
               {5, "0000000002", true, "0020090131", "0020090120"},
               {6, "0000000002", false, "0020090131", "0020090115"}});
  struct Case {
    std::string text;
    int mode, max;
    std::vector<std::int32_t> recs;
  } cases[] = {
      {"0000000002 0020090131", 0, 1, {3}},        // lowest line date first
      {"0000000002 0020090131", 1, 0, {3, 1, 6}},  // the customer's slips of that day, deleted one skipped
      {"0000000002 0020090131", 2, 0, {3, 1, 6, 4}}, {"0000000002 0020090201", 0, 1, {}}, {"0000000001", 1, 0, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " mode " + std::to_string(c.mode));
    DenpyoHits d;
    std::int32_t n = -1;
    ASSERT_TRUE(Fnc_SearchDenpyo(4, c.max, c.mode, c.text, d, n, 1));
    EXPECT_EQ(firstOf(d.recNos, n), c.recs);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_EQ(d.keyTexts[i].size(), 10u);  // the customer part only
  }
}

TEST(Search, ARunOfEqualKeysOverThreeBlocksIsFoundFromItsFirstEntry) {
  {
    IndexFolder f;
    // 450 equal names over three blocks, laid out the way long use leaves them. A search for M
    // first probes block 3, whose low key is M: the run must still be met in block 1.
    Keys b1{"A"};
    for (int i = 0; i < 50; ++i) b1.push_back("M");
    const idx::Table t = idx::customerTable(1, true);
    layOut(t, {b1, repeat("M", 200), repeat("M", 200), {"N"}, {"P", "Q"}});
    expectSound(t);
    struct FinderCase {
      std::string text;
      std::int32_t block;
    } finder[] = {{"M", 1}, {"N", 3}, {"0", 1}, {"A", 1}, {"Z", 5}};
    for (const FinderCase& c : finder) {
      std::int32_t block = 0;
      ASSERT_TRUE(Fnc_FindTokuisakiKeyBlock(1, c.text, block));
      EXPECT_EQ(block, c.block) << c.text;
    }

    LedgerHits h;
    std::int32_t n = 0;
    ASSERT_TRUE(Fnc_SearchTokuisaki(1, 0, 2, "M", h, n));
    ASSERT_EQ(n, 453);
    EXPECT_EQ(h.recNos.front(), 2);  // the first M, record 2 at position 102
    EXPECT_EQ(h.keyTexts[449], "M");
    EXPECT_EQ(h.keyTexts[450], "N");
    ASSERT_TRUE(Fnc_SearchTokuisaki(1, 0, 1, "M", h, n));
    EXPECT_EQ(n, 450);
    ASSERT_TRUE(Fnc_SearchTokuisaki(1, 0, 0, "M", h, n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(h.recNos[0], 2);
  }

  // The same through the engine: 450 equal keys inserted among others.
  IndexFolder g;
  std::int32_t n = 0;
  const idx::Table s = idx::slipTable(2, true);
  std::vector<Slip> slips;
  for (int i = 1; i <= 450; ++i) slips.push_back({i, "20090105"});
  for (int i = 451; i <= 500; ++i) slips.push_back({i, i % 2 ? "20090101" : "20090201"});
  addSlips(2, slips);
  expectSound(s);
  ASSERT_GE(blocks(idx::slipTable(2, false)).size(), 3u);
  DenpyoHits d;
  ASSERT_TRUE(Fnc_SearchDenpyo(2, 0, 1, "20090105", d, n, 1));
  ASSERT_EQ(n, 450);
  // Equal keys keep no record order across blocks; the run must be complete.
  const std::int32_t firstOfRun = d.recNos[0];
  std::vector<std::int32_t> recs = firstOf(d.recNos, n), all(450);
  std::sort(recs.begin(), recs.end());
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(recs, all);
  ASSERT_TRUE(Fnc_SearchDenpyo(2, 0, 2, "20090102", d, n, 1));
  EXPECT_EQ(n, 475);
  EXPECT_EQ(d.recNos[0], firstOfRun);  // the run and the 25 slips of February
  ASSERT_TRUE(Fnc_SearchDenpyo(2, 0, 0, "20090105", d, n, 1));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(d.recNos[0], firstOfRun);
}

TEST(Search, AFailedReadIsNotReportedAsNoHit) {
  IndexFolder f;
  addAll(idx::productTable(0, true), {"A", "B"});
  const std::int16_t dir = Gbl_FileNo[SLOT_GOODSS1S];
  Gbl_FileNo[SLOT_GOODSS1S] = 0;  // the directory cannot be read
  LedgerHits h;
  std::int32_t n = -1, block = -1;
  EXPECT_FALSE(Fnc_SearchSyouhin(0, 1, 0, "A", h, n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(Fnc_FindSyouhinKeyBlock(0, "A", block));
  EXPECT_EQ(block, -1);
  Gbl_FileNo[SLOT_GOODSS1S] = dir;
  EXPECT_TRUE(Fnc_SearchSyouhin(0, 1, 0, "A", h, n));
  EXPECT_EQ(n, 1);
}

// A search table whose file ends inside a block (a copy cut short, a disk that lost its blocks)
// has lost the entries there. A search, a listing or a read that comes to that block fails as
// damage (so the screens say the keys are damaged), where it read the lost entries as blank ones
// and answered "not found", ended a list early or named no record, without a word. What the file
// still holds before that block is found as before.
TEST(Search, ATableCutShortInsideABlockIsDamage) {
  struct Case {
    const char* what;
    std::size_t bytes;  // the search tables' files are cut to this length
  } cases[] = {
      {"cut behind position 305, inside the second block", 305 * 256},
      {"cut inside the second block's last entry", 320 * 256 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    ASSERT_NO_FATAL_FAILURE(twoBlocksEach());
    std::optional<IndexFolder> reopened;
    cutAndReopen(f, {SLOT_GOODSS1, SLOT_DHEADS1}, c.bytes, reopened);
    const idx::Table products = idx::productTable(0, false);

    LedgerHits h;
    std::int32_t n = -1;
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 1, 0, "P115", h, n));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 1, 0, "P101", h, n));  // held by the file, in a block that is not
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 0, 2, "P090", h, n));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_EQ(firstOf(h.keyTexts, n),
              (Keys{"P090", "P091", "P092", "P093", "P094", "P095", "P096", "P097", "P098", "P099"}));
    EXPECT_TRUE(Fnc_SearchSyouhin(0, 1, 0, "P010", h, n));
    EXPECT_EQ(firstOf(h.keyTexts, n), Keys{"P010"});

    DenpyoHits d;
    EXPECT_FALSE(Fnc_SearchDenpyo(0, 1, 0, "118", d, n, 1));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    std::int32_t rec = -1;
    EXPECT_FALSE(Fnc_GetFirstLastDenpyo(0, rec));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_TRUE(Fnc_GetFirstLastDenpyo(1, rec));
    EXPECT_EQ(rec, 1);

    // A read of a position the file has lost (a ledger window paging on from the record before it).
    std::string e;
    EXPECT_FALSE(idx::readEntry(products, 320, e));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_TRUE(idx::readEntry(products, 150, e));
    EXPECT_EQ(idx::entryRecNo(products, e), 50);
  }
}

// The same for a block directory whose file ends before its last counted block: the blocks it has
// lost read as blank records, which the searches pass over, so their keys were not found and the
// lists ended short without a word. A search, and a read of a lost block, now fail as damage.
TEST(Search, ADirectoryCutShortIsDamage) {
  IndexFolder f;
  ASSERT_NO_FATAL_FAILURE(twoBlocksEach());
  std::optional<IndexFolder> reopened;
  cutAndReopen(f, {SLOT_GOODSS1S, SLOT_DHEADS1S}, 128 + 60, reopened);  // block 2's record lost in part

  LedgerHits h;
  std::int32_t n = -1, block = -1, rec = -1;
  EXPECT_FALSE(Fnc_SearchSyouhin(0, 1, 0, "P115", h, n));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_FALSE(Fnc_SearchSyouhin(0, 0, 2, "P090", h, n));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_FALSE(Fnc_FindSyouhinKeyBlock(0, "P115", block));
  EXPECT_EQ(block, -1);
  DenpyoHits d;
  EXPECT_FALSE(Fnc_SearchDenpyo(0, 1, 0, "118", d, n, 1));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_FALSE(Fnc_GetFirstLastDenpyo(0, rec));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  // A ledger window paging from the last entry of block 1 reads block 2's record.
  idx::Block b;
  EXPECT_FALSE(idx::readBlock(idx::productTable(0, false), 2, b));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
  EXPECT_TRUE(idx::readBlock(idx::productTable(0, false), 1, b));
  EXPECT_EQ(b.endPos, 200);
}

// A directory record whose block starts among positions 1 to 100, which no block ever takes
// (a record the disk damaged), is damage: the searches, the listings and the first and last live
// slip say so, where the walk failed as a read error (the lookup lists then said the data was not
// found) or read the blank positions there as entries naming no slip.
TEST(Search, ABlockStartingWhereNoRegionStartsIsDamage) {
  struct Case {
    const char* what;
    std::int32_t start, end;  // block 2's directory record of both tables is given these
  } cases[] = {
      {"at position 1", 1, 20},
      {"at position 100", 100, 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    ASSERT_NO_FATAL_FAILURE(twoBlocksEach());
    Typ_SearchInfo p;
    ASSERT_TRUE(records::readAt(SLOT_GOODSS1S, 2, p));
    p.StartPos = c.start;
    p.EndPos = c.end;
    ASSERT_TRUE(records::writeAt(SLOT_GOODSS1S, 2, p));
    Typ_DenpyoSearchInfo d;
    ASSERT_TRUE(records::readAt(SLOT_DHEADS1S, 2, d));
    d.StartPos = c.start;
    d.EndPos = c.end;
    ASSERT_TRUE(records::writeAt(SLOT_DHEADS1S, 2, d));

    LedgerHits h;
    std::int32_t n = -1;
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 1, 0, "P115", h, n));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 0, 2, "P090", h, n));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_EQ(n, 10);  // the rows of block 1 are kept
    DenpyoHits dh;
    EXPECT_FALSE(Fnc_SearchDenpyo(0, 1, 0, "118", dh, n, 1));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    std::int32_t rec = -1;
    EXPECT_FALSE(Fnc_GetFirstLastDenpyo(0, rec));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_EQ(rec, 0);
    EXPECT_TRUE(Fnc_GetFirstLastDenpyo(1, rec));  // block 1 is sound
    EXPECT_EQ(rec, 1);
  }
}

TEST(Search, FirstAndLastLiveSlip) {
  std::int32_t rec = -1;
  {
    IndexFolder f;
    ASSERT_TRUE(Fnc_GetFirstLastDenpyo(1, rec));
    EXPECT_EQ(rec, 0);
    std::vector<Slip> slips;
    for (int i = 1; i <= 150; ++i) slips.push_back({i, std::to_string(i), i < 3 || i > 120});
    addSlips(0, slips);
    ASSERT_GE(blocks(idx::slipTable(0, false)).size(), 2u);
    ASSERT_TRUE(Fnc_GetFirstLastDenpyo(1, rec));
    EXPECT_EQ(rec, 3);
    ASSERT_TRUE(Fnc_GetFirstLastDenpyo(0, rec));
    EXPECT_EQ(rec, 120);
  }

  IndexFolder g;
  addSlips(0, {{1, "1", true}, {2, "2", true}});
  for (std::int16_t first : {1, 0}) {
    rec = -1;
    ASSERT_TRUE(Fnc_GetFirstLastDenpyo(first, rec));
    EXPECT_EQ(rec, 0);
  }
}

TEST(Search, HighestOwnNumberOfAMonth) {
  auto month = [](const char* prefix, int from, int to) {
    Keys k;
    for (int i = from; i <= to; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s%04d", prefix, i);
      k.push_back(buf);
    }
    return k;
  };
  auto join = [](Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<Keys> blocks;
    std::string expected;
  } cases[] = {
      {"inside one block", {join(month("0811", 1, 50), month("0812", 1, 7))}, "08120007"},
      {"at the end of a block", {month("0812", 1, 9), month("0901", 1, 3)}, "08120009"},
      {"only earlier months", {month("0810", 1, 5), month("0811", 1, 5)}, "08110005"},
      {"only later months", {month("0901", 1, 5)}, ""},
      {"no blocks", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    Gbl_DenpyoNoKind = 1;
    if (!c.blocks.empty()) layOut(idx::slipTable(0, true), c.blocks);
    std::string number = "unchanged";
    ASSERT_TRUE(Fnc_GetMaxDenpyoNo("0812", number));
    EXPECT_EQ(number, c.expected);
  }
  // A directory whose high key lags behind the block's entries: the entry at the block's end counts.
  IndexFolder f;
  Gbl_DenpyoNoKind = 1;
  const idx::Table t = idx::slipTable(0, true);
  layOut(t, {month("0812", 1, 9), month("0901", 1, 2)});
  Typ_DenpyoSearchInfo d;
  ASSERT_TRUE(records::readAt(SLOT_DHEADS1S, 1, d));
  d.HighKey = "08120004";
  ASSERT_TRUE(records::writeAt(SLOT_DHEADS1S, 1, d));
  std::string number;
  ASSERT_TRUE(Fnc_GetMaxDenpyoNo("0812", number));
  EXPECT_EQ(number, "08120009");
  std::int32_t block = -1;
  ASSERT_TRUE(Fnc_FindDenpyoPrefixBlock("0812", block));
  EXPECT_EQ(block, 1);
}

TEST(Search, BlockFinderAgreesWithAWalkOverLongDirectories) {
  // Directories of several hundred blocks with skewed keys (long runs, shared prefixes, numbers
  // out of proportion), each text checked against the last block whose low key lies below it.
  struct Table {
    const char* what;
    std::int16_t allocation;
    std::function<std::string(std::mt19937&, int)> key;  // the i-th key in order
    int slipTable;                                       // -1: product names
  } tables[] = {
      {"names with long runs", 0,
       [](std::mt19937&, int i) { return std::string(i < 900 ? "あ" : "か") + std::to_string(i / 300); }, -1},
      {"random codes", 0,
       [](std::mt19937& rng, int) {
         std::string k = "49";
         for (int j = 0; j < 8; ++j) k += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
         return k;
       },
       -1},
      {"own numbers as counters", 0, [](std::mt19937&, int i) { return std::to_string(std::int64_t{i} * i * i + 5); }, 0},
  };
  for (const Table& tc : tables) {
    SCOPED_TRACE(tc.what);
    IndexFolder f;
    Gbl_DenpyoNoKind = tc.allocation;
    const idx::Table t = tc.slipTable < 0 ? idx::productTable(3, true) : idx::slipTable(tc.slipTable, true);
    std::mt19937 rng(5);
    std::vector<std::string> keys;
    for (int i = 0; i < 1500; ++i) keys.push_back(tc.key(rng, i));
    std::sort(keys.begin(), keys.end(),
              [&](const std::string& a, const std::string& b) { return idx::compareKeys(t, a, b) < 0; });
    std::vector<std::vector<std::string>> blocks;
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t size = std::uniform_int_distribution<std::size_t>(1, 6)(rng);
      blocks.emplace_back(keys.begin() + i, keys.begin() + std::min(keys.size(), i + size));
      i += size;
    }
    layOut(t, blocks);
    std::vector<std::string> texts{"", "0", "~", "\xE3\x82\x93"};
    for (std::size_t i = 0; i < keys.size(); i += 7) {
      texts.push_back(keys[i]);
      texts.push_back(keys[i] + "0");
      texts.push_back(keys[i].substr(0, keys[i].size() - 1));
    }
    for (const std::string& text : texts) {
      std::int32_t expected = 1;
      for (std::size_t b = 0; b < blocks.size(); ++b)
        if (idx::compareKeys(t, blocks[b].front(), text) < 0) expected = static_cast<std::int32_t>(b) + 1;
      std::int32_t block = 0;
      if (tc.slipTable < 0)
        ASSERT_TRUE(Fnc_FindSyouhinKeyBlock(3, text, block));
      else
        ASSERT_TRUE(Fnc_FindDenpyoKeyBlock(static_cast<std::int16_t>(tc.slipTable), text, block));
      ASSERT_EQ(block, expected) << "text '" << text << "'";
    }
  }
}
