// Filling a table at once must leave exactly the files that inserting the same entries one at a
// time leaves: table, mirror, directory and counters, byte for byte, for every kind of table and
// order, with long runs of equal keys, blocks that fill, hand over and split.
#include "common/index/bulk_build.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/index/session.h"
#include "tests/common/index/index_fixture.h"

namespace {

using namespace indextest;

struct Files {
  std::string table, mirror, dir;
  std::int32_t blocks = 0, regions = 0;
  bool operator==(const Files&) const = default;
};

// A table kind: its description and how it numbers its slots in the read bank.
struct Kind {
  const char* name;
  std::function<idx::Table(bool)> table;
  std::int16_t denpyoNoKind = 1;  // slip table 0 compares numbers under kind 0
};

Files filesOf(const IndexFolder& f, const idx::Table& t) {
  const idx::Table r = [&] {
    idx::Table d = t;
    d.tableSlot -= SLOT_WRITE, d.mirrorSlot -= SLOT_WRITE, d.dirSlot -= SLOT_WRITE;
    return d;
  }();
  Files out{f.bytes(r.tableSlot), f.bytes(r.mirrorSlot), f.bytes(r.dirSlot)};
  const Typ_Kanri k = IndexFolder::kanri(t.counterRec);
  out.blocks = k.Value1[0];
  out.regions = k.Value1[1];
  return out;
}

// The entries in insertion order: record i + 1 with keys[i] (three-part keys "text|part2|part3").
std::vector<std::string> entriesOf(const idx::Table& t, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto rec = static_cast<std::int32_t>(i + 1);
    if (t.order == idx::Order::ThreePart) {
      const std::string& k = keys[i];
      const auto a = k.find('|'), b = k.find('|', a + 1);
      out.push_back(slipEntry(rec, k.substr(0, a), k.substr(a + 1, b - a - 1), k.substr(b + 1)));
    } else {
      out.push_back(entryFor(t, rec, keys[i]));
    }
  }
  return out;
}

// Entries made by `entries` from the table, inserted one by one or laid out at once.
using MakeEntries = std::function<std::vector<std::string>(const idx::Table&)>;

Files byEngine(const Kind& kind, const MakeEntries& entries) {
  IndexFolder f;
  Gbl_DenpyoNoKind = kind.denpyoNoKind;
  const idx::Table t = kind.table(true);
  const std::vector<std::string> all = entries(t);
  IndexFolder::setDataCount(t, static_cast<std::int32_t>(all.size()));
  for (const std::string& e : all)
    EXPECT_TRUE(idx::insert(t, e)) << "fault " << static_cast<int>(idx::lastFault());
  expectSound(kind.table(false));
  return filesOf(f, t);
}

Files byBulk(const Kind& kind, const MakeEntries& entries) {
  IndexFolder f;
  Gbl_DenpyoNoKind = kind.denpyoNoKind;
  const idx::Table t = kind.table(true);
  const std::vector<std::string> all = entries(t);
  IndexFolder::setDataCount(t, static_cast<std::int32_t>(all.size()));
  idx::BulkTable bulk(t);
  for (const std::string& e : all) bulk.add(e);
  RetryRule rule;
  EXPECT_TRUE(bulk.write(rule)) << "fault " << static_cast<int>(idx::lastFault());
  expectSound(kind.table(false));
  return filesOf(f, t);
}

Files byEngine(const Kind& kind, const std::vector<std::string>& keys) {
  return byEngine(kind, [&](const idx::Table& t) { return entriesOf(t, keys); });
}
Files byBulk(const Kind& kind, const std::vector<std::string>& keys) {
  return byBulk(kind, [&](const idx::Table& t) { return entriesOf(t, keys); });
}

const Kind kKinds[] = {
    {"product table 3 (names)", [](bool w) { return idx::productTable(3, w); }},
    {"customer table 1", [](bool w) { return idx::customerTable(1, w); }},
    {"slip table 0, numbers", [](bool w) { return idx::slipTable(0, w); }, 0},
    {"slip table 2 (dates)", [](bool w) { return idx::slipTable(2, w); }},
    {"slip table 4, three parts", [](bool w) { return idx::slipTable(4, w); }},
};

// Keys with many equals (runs far longer than a block), ascending stretches that append to the
// last block, unique keys below and above the runs, blanks around and inside keys, empty keys and
// double-byte names: every way of the insertion is taken many times (full blocks passing entries on
// or splitting either way, equal runs over several blocks, the last block handing over).
// Without double-byte characters the keys compare as their stored bytes, which the layout uses.
std::vector<std::string> mixedKeys(const Kind& kind, std::size_t n, std::uint32_t seed, bool doubleByte) {
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t m) { return std::uniform_int_distribution<std::size_t>(0, m - 1)(rng); };
  const bool three = std::string(kind.name).find("three") != std::string::npos;
  std::vector<std::string> common{"", " 棚A01", "棚A01", "ｶﾞﾘｶﾞﾘ君 ｿｰﾀﾞ", "ボールペン 黒", "12", "012", " 7 ", "-3", "abc"};
  if (!doubleByte) common = {"", " ﾀﾅA01", "ﾀﾅA01", "ｶﾞﾘｶﾞﾘ ｿｰﾀﾞ", "ﾎﾞｰﾙﾍﾟﾝ ｸﾛ", "12", "012", " 7 ", "-3", "abc"};
  std::vector<std::string> out;
  std::size_t ascending = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::string k;
    const std::size_t r = pick(20);
    if (i >= n / 2) {
      // The second half: a few keys repeated, a quarter of the records ascending among them (as texts).
      k = pick(4) ? std::to_string(pick(30)) : std::to_string(100000 + i);
    } else if (ascending > 0) {
      --ascending;
      k = std::to_string(1000000 + i);
    } else if (r < 6) {
      k = common[pick(common.size())];
    } else if (r < 12) {
      k = std::to_string(pick(30));
    } else if (r < 13) {
      ascending = pick(400);
      k = std::to_string(1000000 + i);
    } else if (r < 15) {
      k = (pick(2) ? "A" : "Z") + std::to_string(i);
    } else {
      k = std::to_string(pick(5000)) + (pick(3) == 0 ? " ﾎﾞｰﾙ" : "");
    }
    if (three) k += "|" + std::to_string(20090100 + pick(3)) + "|" + (pick(2) ? "" : std::to_string(pick(4)));
    out.push_back(k);
  }
  return out;
}

TEST(BulkBuildTest, SmallCasesGiveTheFilesOfOneByOneInsertion) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  std::vector<Case> cases{
      {"empty", {}},
      {"one record", {"K"}},
      {"blanks around and inside keys", {" b", "a ", "a  b", " ", "b", "a b", ""}},
      {"exactly a last block that hands over", std::vector<std::string>(idx::kLastBlockSplit, "same")},
      {"one past it", std::vector<std::string>(idx::kLastBlockSplit + 1, "same")},
      {"exactly a full block", {}},
      {"descending", {}},
      {"digits only, equal numbers written apart", {}},
  };
  for (int i = 0; i < idx::kBlockCapacity; ++i) cases[5].keys.push_back(std::to_string(1000 - i % 7));
  for (int i = 0; i < 700; ++i) cases[6].keys.push_back(std::to_string(100000 - i));
  const char* const kNumbers[] = {"012", "12", "0", "", "00", "7", "0007", "100", "99", "1000000"};
  for (int i = 0; i < 3000; ++i) cases[7].keys.push_back(kNumbers[(i * 7 + i / 13) % 10]);
  for (const Kind& kind : kKinds)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      std::vector<std::string> keys = c.keys;
      if (std::string(kind.name).find("three") != std::string::npos)
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] += "|" + std::string(i % 2 ? "2009" : "") + "| 1";
      EXPECT_EQ(byBulk(kind, keys), byEngine(kind, keys));
    }
}

TEST(BulkBuildTest, TwentyThousandRecordsWithManyEqualKeysGiveTheSameFiles) {
  for (const Kind& kind : kKinds)
    for (bool doubleByte : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (doubleByte ? ", double-byte keys" : ", single-byte keys"));
      const std::vector<std::string> keys = mixedKeys(kind, 20000, 1995, doubleByte);
      const Files engine = byEngine(kind, keys);
      ASSERT_GT(engine.blocks, 100);
      const Files bulk = byBulk(kind, keys);
      EXPECT_EQ(bulk.blocks, engine.blocks);
      EXPECT_EQ(bulk.regions, engine.regions);
      EXPECT_EQ(bulk.dir.size(), engine.dir.size());
      EXPECT_TRUE(bulk.dir == engine.dir);
      EXPECT_EQ(bulk.mirror.size(), engine.mirror.size());
      EXPECT_TRUE(bulk.mirror == engine.mirror);
      EXPECT_EQ(bulk.table.size(), engine.table.size());
      EXPECT_TRUE(bulk.table == engine.table);
    }
}

TEST(BulkBuildTest, RecordNumbersTheEngineRefusesWriteNothing) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> recs;
    std::int32_t count;
  } cases[] = {
      {"a record twice", {1, 2, 1}, 3},
      {"record 0", {0}, 3},
      {"beyond the data count", {1, 4}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    const idx::Table t = idx::productTable(0, true);
    add(t, 1, "old");
    IndexFolder::setDataCount(t, c.count);
    const Files before = filesOf(f, t);
    idx::BulkTable bulk(t);
    for (std::int32_t r : c.recs) bulk.add(productEntry(r, "k"));
    RetryRule rule;
    EXPECT_FALSE(bulk.write(rule));
    EXPECT_EQ(idx::lastFault(), idx::Fault::BadArgument);
    EXPECT_EQ(filesOf(f, t), before);
  }
}

}  // namespace

TEST(BulkBuildTest, EveryDoubleByteCodeOrdersAsOneByOneInsertionOrdersIt) {
  // Stored key bytes as they stand (codes the converter gives back in another form, unassigned
  // ones and half-width kana among them): every code of the two-byte ranges alone, between ASCII
  // and kana, after a full-width letter, and twelve of a code with the blank that ends a name.
  std::vector<std::string> keys;
  for (const std::string& c : everyDoubleByteCode()) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += c;
    keys.insert(keys.end(), {c, "A" + c + "\xB1", "\x82\x60" + c, twelve + " "});
  }
  auto entries = [&](const idx::Table& t) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string e = entryFor(t, static_cast<std::int32_t>(i + 1), "");
      std::string key = keys[i].substr(0, static_cast<std::size_t>(t.keyWidth));
      key.resize(static_cast<std::size_t>(t.keyWidth), ' ');
      e.replace(idx::detail::kKeyOffset, key.size(), key);
      out.push_back(std::move(e));
    }
    return out;
  };
  for (const Kind& kind : kKinds) {
    if (std::string(kind.name).find("numbers") != std::string::npos) continue;
    SCOPED_TRACE(kind.name);
    const Files engine = byEngine(kind, entries), bulk = byBulk(kind, entries);
    EXPECT_EQ(bulk.blocks, engine.blocks);
    EXPECT_TRUE(bulk.dir == engine.dir);
    EXPECT_TRUE(bulk.mirror == engine.mirror);
    EXPECT_TRUE(bulk.table == engine.table);
  }
}
