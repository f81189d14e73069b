// The engine's rule for a sound table, at its own level: directory keys judged as the searches use
// them (every key a sound table holds is found; a refused low key is one a search passes entries
// over by), and the table against its records (every record with its entry, the other line date's
// key counted apart, the deleted mark).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/index/engine.h"
#include "common/index/search.h"
#include "tests/common/index/index_fixture.h"

namespace {

using namespace indextest;

constexpr std::size_t kDirLow = 16, kDirHigh = 41;

// Directory record `block`'s low or high key set to `key`, as a writer that never raises a bound
// leaves it.
void setDirKey(const idx::Table& t, std::int32_t block, std::size_t at, const std::string& key) {
  idx::Block b;
  ASSERT_TRUE(idx::readBlock(t, block, b));
  std::string field = key;
  field.resize(25, ' ');
  b.dir.replace(at, 25, field);
  RetryRule r;
  ASSERT_EQ(r.put(Gbl_FileNo[t.dirSlot], block, b.dir.data(), b.dir.size()), 0);
}

bool productFound(const std::string& key) {
  LedgerHits hits;
  std::int32_t count = 0;
  return Fnc_SearchSyouhin(0, 1, 0, key, hits, count) && count == 1;
}

}  // namespace

TEST(CheckTable, DirectoryKeysAreJudgedAsTheSearchesUseThem) {
  const std::vector<std::string> keys{"B", "C", "E", "F", "H", "I"};
  const struct {
    const char* what;
    std::int32_t block;
    std::size_t at;
    const char* key;
    bool sound;
    const char* missed;  // a key a search no longer finds ("" for none)
  } cases[] = {
      {"block 2's low key at a key removed before its first", 2, kDirLow, "D", true, ""},
      {"block 2's low key equal to block 1's last", 2, kDirLow, "C", true, ""},
      {"block 1's high key at a key removed behind its last", 1, kDirHigh, "D", true, ""},
      {"block 1's high key below its first, entries put behind it", 1, kDirHigh, "A", true, ""},
      {"block 1's low key above its first, an entry put in front of it", 1, kDirLow, "BB", true, ""},
      {"block 1's low key below its first", 1, kDirLow, "A", true, ""},
      {"the last block's high key anywhere", 3, kDirHigh, "A", true, ""},
      {"block 2's low key below block 1's last", 2, kDirLow, "BB", false, "C"},
      {"block 3's low key blank", 3, kDirLow, "", false, "F"},
      {"block 2's low key above its first", 2, kDirLow, "EE", false, ""},
      {"block 1's low key above its last", 1, kDirLow, "D", false, ""},
      {"block 1's high key above block 2's low key", 1, kDirHigh, "EE", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    const idx::Table t = idx::productTable(0, false);
    layOut(t, {{"B", "C"}, {"E", "F"}, {"H", "I"}});
    setDirKey(t, c.block, c.at, c.key);
    EXPECT_EQ(idx::checkTable(t).empty(), c.sound) << ::testing::PrintToString(idx::checkTable(t));
    for (const std::string& k : keys) EXPECT_EQ(productFound(k), k != c.missed) << k;
  }
}

// Table 4 of the slips: records 1 to 3, each keyed by customer, billing date and line date. A
// record without its entry, a key of another record, or a mark not the record's is a problem; a
// line date of another setting is counted apart, and a record whose mark is open takes either.
TEST(CheckTable, EntriesAreLookedAtAgainstTheirRecords) {
  IndexFolder f;
  const idx::Table t = idx::slipTable(4, false);
  // The key fields a record makes: 25 + 10 + 10 bytes, line date d.
  auto fields = [](std::int32_t rec, const std::string& d) {
    std::string s = "000000000" + std::to_string(rec);
    s.resize(25, ' ');
    return s + "0020090228" + "00" + d;
  };
  for (std::int32_t rec = 1; rec <= 3; ++rec)
    add(t, rec, "000000000" + std::to_string(rec));  // keys as KeyText alone, parts set below
  // Each entry's parts as record 1 and 2 hold them now; record 3's under another line date.
  auto setParts = [&](std::int32_t rec, const std::string& d, std::uint8_t mark) {
    const std::int64_t pos = mirrorOf(t, rec);
    std::string e;
    ASSERT_TRUE(idx::readEntry(t, pos, e));
    e.replace(173, 10, "0020090228");
    e.replace(183, 10, "00" + d);
    e[162] = static_cast<char>(mark);
    RetryRule r;
    ASSERT_EQ(r.put(Gbl_FileNo[t.tableSlot], pos, e.data(), e.size()), 0);
  };
  setParts(1, "20090130", 0);
  setParts(2, "20090130", 1);
  setParts(3, "20090202", 0);
  const std::string own[] = {fields(1, "20090130"), fields(2, "20090130"), fields(3, "20090130"),
                             fields(4, "20090130")};
  const std::string other = "0020090202", third = "0020090203";
  const struct {
    const char* what;
    std::int32_t count;  // the data set's records
    std::function<idx::RecordEntry(std::int32_t)> record;
    std::size_t problems;
    std::int64_t otherSetting;
  } cases[] = {
      {"as the records make them",
       3, [&](std::int32_t r) {
         return idx::RecordEntry{.keyFields = own[r - 1], .otherPart3 = {other, third}, .mark = std::uint8_t(r == 2)};
       }, 0, 1},
      {"record 3's line date none of its own",
       3, [&](std::int32_t r) {
         return idx::RecordEntry{.keyFields = own[r - 1], .otherPart3 = {third, {}}, .mark = std::uint8_t(r == 2)};
       }, 1, 0},
      {"record 2 live", 3, [&](std::int32_t r) {
         return idx::RecordEntry{.keyFields = own[r - 1], .otherPart3 = {other, {}}};
       }, 1, 1},
      {"record 2 live, its mark open", 3, [&](std::int32_t r) {
         return idx::RecordEntry{.keyFields = own[r - 1], .otherPart3 = {other, {}}, .anyMark = r == 2};
       }, 0, 1},
      {"a fourth record counted, without its entry", 4, [&](std::int32_t r) {
         return idx::RecordEntry{.keyFields = own[r - 1], .otherPart3 = {other, {}}, .mark = std::uint8_t(r == 2)};
       }, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder::setDataCount(t, c.count);
    const idx::TableCheck judged = idx::checkTable(t, c.record);
    EXPECT_EQ(judged.problems.size(), c.problems) << ::testing::PrintToString(judged.problems);
    EXPECT_EQ(judged.keyedUnderOtherSetting, c.otherSetting);
  }
}
