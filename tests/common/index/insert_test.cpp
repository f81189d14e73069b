// Insertion: block placement, hand-overs between blocks, regions, counters, directory bounds.
#include <gtest/gtest.h>

#include <functional>

#include "tests/common/index/index_fixture.h"

using namespace indextest;

TEST(Insert, FirstEntryOpensBlockOneAtPosition101) {
  IndexFolder f;
  for (const idx::Table& t : {idx::slipTable(1, true), idx::productTable(3, true), idx::customerTable(2, true)}) {
    add(t, 1, "品");
    EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 101}}));
    EXPECT_EQ(IndexFolder::counters(t).blocks, 1);
    EXPECT_EQ(IndexFolder::counters(t).regions, 1);
    EXPECT_EQ(mirrorOf(t, 1), 101);
    expectSound(t);
  }
  // Positions 1 to 100 exist and are blank; a product table's blank carries what the product blank holds.
  std::string table = f.bytes(SLOT_DHEADS1 + 1);
  ASSERT_EQ(table.size(), 101u * 256);
  EXPECT_EQ(table.substr(0, 100 * 256), std::string(100 * 256, '\0'));
  EXPECT_EQ(f.bytes(SLOT_GOODSS1 + 3).substr(0, 256), blankSyouhinSearchBytes());
}

TEST(Insert, AscendingKeysFillTheLastBlockToOneHundredThenOpenTheNextRegion) {
  IndexFolder f;
  idx::Table t = idx::slipTable(2, true);
  for (int i = 1; i <= 250; ++i) add(t, i, "2009" + std::to_string(1000 + i));
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 200}, {301, 400}, {501, 550}}));
  EXPECT_EQ(IndexFolder::counters(t).regions, 3);
  expectSound(t);
}

TEST(Insert, KeyBelowAFullLastBlockTakesTheRoomOfItsLastEntry) {
  IndexFolder f;
  idx::Table t = idx::productTable(0, true);
  for (int i = 1; i <= 100; ++i) add(t, i, std::to_string(1000 + 2 * i));  // 1002 .. 1200, block 101..200
  add(t, 101, "1101");
  // 1200 opened block 2 at 301; the old block keeps 100 entries and now ends with 1198.
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 200}, {301, 301}}));
  EXPECT_EQ(keyAt(t, 301), "1200");
  EXPECT_EQ(mirrorOf(t, 100), 301);
  EXPECT_EQ(keyAt(t, 200), "1198");
  EXPECT_EQ(mirrorOf(t, 101), 151);
  expectSound(t);  // includes the exact high key of block 1
}

// A text table holding A x1, B x99, B x1, B x99, B x200, C x1, C x99, D x1, C x100 (records 1 to
// 601) is four blocks; one more B goes to a new block between two full ones, and the block it
// lands behind moves one directory record up.
TEST(Insert, FullBlockHandsOverToANewBlockPlacedBeforeIt) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  std::int32_t rec = 0;
  for (auto [key, n] : std::vector<std::pair<std::string, int>>{
           {"A", 1}, {"B", 99}, {"B", 1}, {"B", 99}, {"B", 200}, {"C", 1}, {"C", 99}, {"D", 1}, {"C", 100}})
    for (int i = 0; i < n; ++i) add(t, ++rec, key);
  ASSERT_EQ(blocks(t), (std::vector<Span>{{101, 300}, {301, 500}, {501, 700}, {701, 701}}));
  expectSound(t);

  add(t, 602, "B");
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 300}, {901, 901}, {301, 500}, {501, 700}, {701, 701}}));
  EXPECT_EQ(IndexFolder::counters(t).blocks, 5);
  EXPECT_EQ(IndexFolder::counters(t).regions, 5);
  EXPECT_EQ(mirrorOf(t, 602), 500);
  EXPECT_EQ(mirrorOf(t, 400), 901);  // the entry that stood at 500
  expectSound(t);
  for (std::int32_t r = 1; r <= 602; ++r) EXPECT_EQ(recAt(t, mirrorOf(t, r)), r) << r;
}

TEST(Insert, FullBlockPassesItsLastEntryToANextBlockWithRoom) {
  IndexFolder f;
  idx::Table t = idx::customerTable(1, true);
  std::vector<std::string> full;
  for (int i = 0; i < 200; ++i) full.push_back("K" + std::to_string(100 + i));  // K100 .. K299
  std::int32_t next = layOut(t, {full, {"M1", "M2"}, {"X"}});
  add(t, next, "K150x");
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 300}, {301, 303}, {501, 501}}));
  EXPECT_EQ(keyAt(t, 301), "K299");
  EXPECT_EQ(mirrorOf(t, 200), 301);
  expectSound(t);
  // A key behind the full block's last goes to the next block at once.
  add(t, next + 1, "L");
  EXPECT_EQ(keyAt(t, 302), "L");
  EXPECT_EQ(blocks(t)[0], (Span{101, 300}));
  expectSound(t);
}

TEST(Insert, AKeyBetweenTwoFullBlocksOpensANewBlockBetweenThem) {
  IndexFolder f;
  idx::Table t = idx::slipTable(2, true);
  std::vector<std::string> a, b;
  for (int i = 0; i < 200; ++i) a.push_back("2009" + std::to_string(1000 + i));  // 20091000 .. 20091199
  for (int i = 0; i < 200; ++i) b.push_back("2010" + std::to_string(1000 + i));
  std::int32_t next = layOut(t, {a, b, {"2011"}});
  const std::string first = f.bytes(SLOT_DHEADS1 + 2).substr(100 * 256, 400 * 256);
  add(t, next, "20095");  // above block 1's last, below block 2's first
  EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 300}, {701, 701}, {301, 500}, {501, 501}}));
  EXPECT_EQ(mirrorOf(t, next), 701);
  EXPECT_EQ(f.bytes(SLOT_DHEADS1 + 2).substr(100 * 256, 400 * 256), first);  // the full blocks are untouched
  expectSound(t);
}

TEST(Insert, EqualKeysLookBackForABlockWithRoom) {
  IndexFolder f;
  idx::Table t = idx::productTable(1, true);
  // Block 1 ends with K and has room; blocks 2 and 3 are full of K; block 4 is full of Z.
  std::vector<std::string> b1{"A", "K"};
  std::int32_t next = layOut(t, {b1, repeat("K", 200), repeat("K", 200), repeat("Z", 200), {"ZZ"}});
  add(t, next, "K");
  EXPECT_EQ(blocks(t)[0], (Span{101, 103}));
  EXPECT_EQ(mirrorOf(t, next), 103);
  expectSound(t);
}

TEST(Insert, ARecordWithALiveEntryIsRefusedAndPutReplacesIt) {
  IndexFolder f;
  idx::Table t = idx::customerTable(0, true);
  add(t, 1, "00000010");
  add(t, 2, "00000020");
  std::string before = f.bytes(SLOT_TOKUIS1);
  EXPECT_FALSE(idx::insert(t, customerEntry(1, "00000030")));
  EXPECT_EQ(idx::lastFault(), idx::Fault::BadArgument);
  EXPECT_EQ(f.bytes(SLOT_TOKUIS1), before);

  // Same key (up to trailing blanks): rewritten in place. Another key: moved.
  Typ_TokuisakiSearch e = codec::decoded<Typ_TokuisakiSearch>(customerEntry(1, "00000010  "));
  e.ShopName = "本店";
  ASSERT_TRUE(idx::put(t, codec::encode(e)));
  EXPECT_EQ(mirrorOf(t, 1), 101);
  EXPECT_EQ(codec::decoded<Typ_TokuisakiSearch>(f.bytes(SLOT_TOKUIS1).substr(100 * 256, 256)).ShopName.substr(0, 6),
            "本店");
  ASSERT_TRUE(idx::put(t, customerEntry(1, "00000030")));
  EXPECT_EQ(mirrorOf(t, 2), 101);
  EXPECT_EQ(mirrorOf(t, 1), 102);
  expectSound(t);
  // A record number outside the data set is refused.
  EXPECT_FALSE(idx::insert(t, customerEntry(3, "x")));
  EXPECT_FALSE(idx::insert(t, customerEntry(0, "x")));
  EXPECT_EQ(idx::lastFault(), idx::Fault::BadArgument);
}

// A data set emptied by setting its counts to 0 while its index files stayed (an initialisation
// stopped before its deletions): the old records' mirror values still lead to their old entries.
// The checker names each of them; a put of a record the write counts in again reads its value as
// blank, where a put that takes it for a record counted before finds what looks like a change half
// made and writes nothing.
TEST(Insert, RecordsCountedInAgainReadTheMirrorValuesLeftBeyondTheCountAsBlank) {
  IndexFolder f;
  for (const idx::Table& t : {idx::slipTable(1, true), idx::productTable(3, true), idx::customerTable(2, true)}) {
    for (int r = 1; r <= 3; ++r) add(t, r, "K" + std::to_string(r));
    IndexFolder::setCounters(t, 0, 0);
    IndexFolder::setDataCount(t, 0);
    EXPECT_EQ(idx::checkTable(t).size(), 3u) << ::testing::PrintToString(idx::checkTable(t));
    for (int r = 1; r <= 3; ++r) {
      SCOPED_TRACE(r);
      IndexFolder::setDataCount(t, r);
      const std::string entry = entryFor(t, r, "N" + std::to_string(r));
      // Record 1's new block holds 101 alone; record 2's old entry at 102 lies outside every block.
      if (r == 2) {
        EXPECT_FALSE(idx::put(t, entry));
        EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
      }
      ASSERT_TRUE(idx::put(t, entry, idx::Counted::Now));
      EXPECT_EQ(mirrorOf(t, r), 100 + r);
      EXPECT_EQ(idx::checkTable(t).size(), static_cast<std::size_t>(3 - r));
    }
    EXPECT_EQ(blocks(t), (std::vector<Span>{{101, 103}}));
    expectSound(t);
  }
}

TEST(Insert, KeysOrderAsTheTableSaysEveryStepOfTheWay) {
  struct Case {
    const char* what;
    idx::Table table;
    std::vector<std::string> keys;      // inserted in this order
    std::vector<std::string> expected;  // keys by position afterwards
  };
  Gbl_DenpyoNoKind = 0;
  idx::Table numeric = idx::slipTable(0, true);
  Gbl_DenpyoNoKind = 1;
  idx::Table text = idx::slipTable(0, true);
  Case cases[] = {
      {"numbers", numeric, {"10", "9", "x", "100", "0009"}, {"x", "9", "0009", "10", "100"}},
      {"own numbers as texts (kind 1)", text, {"10", "9", "100"}, {"10", "100", "9"}},
      {"code points, not Shift-JIS bytes", idx::productTable(3, true), {"ｱ", "亜", "A"}, {"A", "亜", "ｱ"}},
      {"a prefix first", idx::customerTable(1, true), {"AB", "A", "ABC"}, {"A", "AB", "ABC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    std::int32_t rec = 0;
    for (const auto& k : c.keys) add(c.table, ++rec, k);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(keyAt(c.table, 101 + static_cast<std::int64_t>(i)), c.expected[i]);
    expectSound(c.table);
  }
}

TEST(Insert, SlipTableFourOrdersByItsThreePartsAndKeepsThemInTheDirectory) {
  IndexFolder f;
  idx::Table t = idx::slipTable(4, true);
  IndexFolder::setDataCount(t, 4);
  ASSERT_TRUE(idx::insert(t, slipEntry(1, "0000000002", "0020090131", "0020090120")));
  ASSERT_TRUE(idx::insert(t, slipEntry(2, "0000000001", "0020090228", "0020090201")));
  ASSERT_TRUE(idx::insert(t, slipEntry(3, "0000000002", "0020090131", "0020090105")));
  ASSERT_TRUE(idx::insert(t, slipEntry(4, "0000000002", "0020090115", "0020090110")));
  EXPECT_EQ(recAt(t, 101), 2);
  EXPECT_EQ(recAt(t, 102), 4);
  EXPECT_EQ(recAt(t, 103), 3);
  EXPECT_EQ(recAt(t, 104), 1);
  idx::Block b;
  ASSERT_TRUE(idx::readBlock(t, 1, b));
  auto d = codec::decoded<Typ_DenpyoSearchInfo>(b.dir);
  EXPECT_EQ(d.LowKeyPart2, "0020090228");
  EXPECT_EQ(d.HighKeyPart3, "0020090120");
  expectSound(t);
}

TEST(Insert, MirrorValuesOfRecordsFarApartAreAllRenumbered) {
  IndexFolder f;
  idx::Table t = idx::productTable(3, true);
  IndexFolder::setDataCount(t, 90000);
  std::int32_t recs[] = {1, 3, 30000, 60000, 90000};
  const char* keys[] = {"B", "C", "D", "E", "F"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(idx::insert(t, productEntry(recs[i], keys[i])));
  // A value between them that is not an entry's stays as it is.
  std::int32_t other = 777;
  RetryRule r;
  ASSERT_EQ(r.put(Gbl_FileNo[t.mirrorSlot], 2, &other, 4), 0);
  ASSERT_TRUE(idx::insert(t, productEntry(45000, "A")));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mirrorOf(t, recs[i]), 102 + i);
  EXPECT_EQ(mirrorOf(t, 45000), 101);
  EXPECT_EQ(mirrorOf(t, 2), 777);
  EXPECT_EQ(f.bytes(SLOT_GOODSS1M + 3).size(), 90000u * 4);
  expectSound(t);
}

namespace {

void rewriteDir(const idx::Table& t, std::int32_t index, const std::function<void(Typ_DenpyoSearchInfo&)>& change) {
  idx::Block b;
  ASSERT_TRUE(idx::readBlock(t, index, b));
  Typ_DenpyoSearchInfo d = codec::decoded<Typ_DenpyoSearchInfo>(b.dir);
  change(d);
  std::string raw = codec::encode(d);
  RetryRule r;
  ASSERT_EQ(r.put(Gbl_FileNo[t.dirSlot], index, raw.data(), raw.size()), 0);
}

}  // namespace

TEST(Insert, FilesThatContradictThemselvesAreRefusedUntouched) {
  struct Case {
    const char* what;
    std::function<void(const idx::Table&)> damage;
  } cases[] = {
      {"StartPos off a region start",
       [](const idx::Table& t) { rewriteDir(t, 1, [](Typ_DenpyoSearchInfo& d) { d.StartPos = 150; }); }},
      {"a block of 250 entries",
       [](const idx::Table& t) { rewriteDir(t, 1, [](Typ_DenpyoSearchInfo& d) { d.EndPos = d.StartPos + 249; }); }},
      {"fewer regions than blocks", [](const idx::Table& t) { IndexFolder::setCounters(t, 2, 1); }},
      {"the record after a full block is blank",
       [](const idx::Table& t) { rewriteDir(t, 2, [](Typ_DenpyoSearchInfo& d) { d = Typ_DenpyoSearchInfo{}; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    idx::Table t = idx::slipTable(1, true);
    std::vector<std::string> full;
    for (int i = 0; i < 200; ++i) full.push_back("K" + std::to_string(100 + i));
    std::int32_t next = layOut(t, {full, {"Z"}});
    c.damage(t);
    IndexFolder::setDataCount(t, next);
    auto snapshot = [&] {
      return f.bytes(SLOT_DHEADS1 + 1) + f.bytes(SLOT_DHEADS1M + 1) + f.bytes(SLOT_DHEADS1S + 1) +
             testsupport::readFileBytes(f.path() + "/KANRI.QVX");
    };
    const std::string before = snapshot();
    EXPECT_FALSE(idx::insert(t, slipEntry(next, "K150")));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(idx::checkTable(t).empty());
  }
}
