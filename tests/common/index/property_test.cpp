// Thousands of random insertions, removals and key changes with many equal keys; the table must be
// sound after every one of them and hold exactly the entries a plain map says it should, and the
// files must be byte for byte those that the general way (block images, one commit) writes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "common/foundation/before_image_journal.h"
#include "common/index/session.h"
#include "platform/core/fault_filesystem.h"
#include "tests/common/index/index_fixture.h"

using namespace indextest;

namespace {

struct Config {
  const char* name;
  std::function<idx::Table()> table;
  // An entry for record rec with a key drawn from few values (long runs of equal keys).
  std::function<std::string(std::int32_t rec, std::mt19937& rng)> entry;
};

std::string pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

const Config kConfigs[] = {
    {"slip partner numbers, mostly blank", [] { return idx::slipTable(1, true); },
     [](std::int32_t rec, std::mt19937& rng) {
       bool blank = std::bernoulli_distribution(0.35)(rng);
       return slipEntry(rec, blank ? "" : pick(rng, {"A", "B", "B", "C", "D1", "D2", "E", "ＡＢ", "亜"}));
     }},
    // Keys spread over many values, few of them equal: blocks fill, hand over and split on keys
    // that differ.
    {"slip partner numbers, spread", [] { return idx::slipTable(1, true); },
     [](std::int32_t rec, std::mt19937& rng) {
       return slipEntry(rec, std::to_string(std::uniform_int_distribution<int>(100, 999)(rng)));
     }},
    {"own slip numbers as numbers",
     [] {
       Gbl_DenpyoNoKind = 0;
       return idx::slipTable(0, true);
     },
     [](std::int32_t rec, std::mt19937& rng) {
       int n = std::uniform_int_distribution<int>(0, 40)(rng);
       std::string key = pick(rng, {std::to_string(n), std::to_string(n), "00" + std::to_string(n), "x", "1000"});
       return slipEntry(rec, key);
     }},
    {"customer and billing date", [] { return idx::slipTable(4, true); },
     [](std::int32_t rec, std::mt19937& rng) {
       return slipEntry(rec, pick(rng, {"0000000001", "0000000002", "0000000002", "0000000003"}),
                        pick(rng, {"0020090131", "0020090228", "0000000000"}), pick(rng, {"0020090101", "0020090115"}));
     }},
    {"customer names", [] { return idx::customerTable(1, true); },
     [](std::int32_t rec, std::mt19937& rng) {
       return customerEntry(rec, pick(rng, {"株式会社あ", "株式会社い", "ｶﾌﾞｼｷ", "", "Ａ商店", "Ａ商店", "Ａ商店本"}));
     }},
    // Freed places get the product blank entry, not zeros.
    {"product names", [] { return idx::productTable(1, true); },
     [](std::int32_t rec, std::mt19937& rng) {
       return productEntry(rec, pick(rng, {"ｱｲｽ", "ｱｲｽ", "ｱｲｽｸﾘｰﾑ", "", "ﾊﾞﾅﾅ", "茶"}));
     }},
};

// The journal of the folder's index files, under KANRI record 1.
journal::DataSet journalOf(const IndexFolder& f) {
  return {f.path() + "/INDEX.JNL", f.path() + "/KANRI.QVX", 1, Typ_Kanri::kSize};
}

// change() made as one save makes it: its writes staged between the journal's begin and commit,
// then written through the journal. The flushes skipped: what is compared is the bytes.
bool inSave(const IndexFolder& f, const std::function<bool()>& change) {
  plat::FaultFileSystem quick;
  quick.skipFlushes(true);
  plat::ScopedFileSystem use(quick);
  journal::Writer w(journalOf(f));
  return w.begin() == journal::Status::Ok && change() && w.commit();
}

// KANRI and the table's three files, one after another.
std::string tableFiles(const IndexFolder& f, const idx::Table& t) {
  return testsupport::readFileBytes(f.path() + "/KANRI.QVX") + f.bytes(t.tableSlot - SLOT_WRITE) +
         f.bytes(t.mirrorSlot - SLOT_WRITE) + f.bytes(t.dirSlot - SLOT_WRITE);
}

// The table holds exactly the model's entries, each where its mirror says.
void expectHolds(const idx::Table& t, const std::map<std::int32_t, std::string>& model) {
  std::int64_t held = 0;
  for (const Span& b : blocks(t)) held += b.end - b.start + 1;
  EXPECT_EQ(held, static_cast<std::int64_t>(model.size()));
  for (const auto& [rec, entry] : model) {
    std::int64_t pos = mirrorOf(t, rec);
    std::string stored;
    ASSERT_TRUE(idx::readEntry(t, pos, stored));
    EXPECT_EQ(stored, entry) << "record " << rec;
  }
}

}  // namespace

class Random : public ::testing::TestWithParam<int> {};

TEST_P(Random, InsertRemoveAndRekeyKeepTheTableSound) {
  const Config& cfg = kConfigs[GetParam()];
  SCOPED_TRACE(cfg.name);
  IndexFolder f;
  idx::Table t = cfg.table();
  std::mt19937 rng(20240611u + static_cast<unsigned>(GetParam()));
  std::map<std::int32_t, std::string> model;
  std::vector<std::int32_t> live;
  std::int32_t records = 0;
  constexpr int kOps = 3000;

  for (int op = 0; op < kOps; ++op) {
    // Grow for the first two thirds, then shrink: full blocks, hand-overs and dropped blocks all occur.
    double growth = op < kOps * 2 / 3 ? 0.75 : 0.3;
    double roll = std::uniform_real_distribution<double>(0, 1)(rng);
    std::string what;
    if (live.empty() || roll < growth) {
      std::int32_t rec = ++records;
      IndexFolder::setDataCount(t, records);
      std::string e = cfg.entry(rec, rng);
      ASSERT_TRUE(idx::insert(t, e)) << "op " << op << " fault " << static_cast<int>(idx::lastFault());
      model[rec] = e;
      live.push_back(rec);
      what = "insert " + std::to_string(rec);
    } else {
      std::size_t i = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
      std::int32_t rec = live[i];
      if (roll < growth + (1 - growth) * 0.6) {
        ASSERT_TRUE(idx::remove(t, rec)) << "op " << op << " fault " << static_cast<int>(idx::lastFault());
        model.erase(rec);
        live[i] = live.back();
        live.pop_back();
        what = "remove " + std::to_string(rec);
      } else {
        std::string e = cfg.entry(rec, rng);
        ASSERT_TRUE(idx::put(t, e)) << "op " << op << " fault " << static_cast<int>(idx::lastFault());
        model[rec] = e;
        what = "put " + std::to_string(rec);
      }
    }
    auto problems = idx::checkTable(t);
    ASSERT_TRUE(problems.empty()) << "after op " << op << " (" << what << "): " << ::testing::PrintToString(problems);
    if (op % 250 == 0) {
      ASSERT_NO_FATAL_FAILURE(expectHolds(t, model));
    }
  }
  expectHolds(t, model);
}

INSTANTIATE_TEST_SUITE_P(Tables, Random, ::testing::Range(0, static_cast<int>(std::size(kConfigs))));

namespace {

// Runs a random sequence of insertions, removals and key changes (the table growing to several
// hundred entries, so blocks fill, hand over, split and empty) and returns the bytes of KANRI and
// the table's three files after every step. inSaves: every step is one save through the journal,
// where the engine's writes are staged rather than made in the files' mappings.
std::vector<std::string> filesAfterEachStep(const Config& cfg, unsigned seed, bool inSaves = false) {
  IndexFolder f;
  idx::Table t = cfg.table();
  auto step = [&](const std::function<bool()>& change) { return inSaves ? inSave(f, change) : change(); };
  std::mt19937 rng(seed);
  std::vector<std::int32_t> live;
  std::int32_t records = 0;
  std::vector<std::string> out;
  constexpr int kOps = 1500;
  for (int op = 0; op < kOps; ++op) {
    const double growth = op < kOps * 2 / 3 ? 0.7 : 0.25;
    const double roll = std::uniform_real_distribution<double>(0, 1)(rng);
    bool ok = true;
    if (live.empty() || roll < growth) {
      const std::int32_t rec = ++records;
      IndexFolder::setDataCount(t, records);
      const std::string e = cfg.entry(rec, rng);
      ok = step([&] { return idx::insert(t, e); });
      live.push_back(rec);
    } else {
      const std::size_t i = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
      if (roll < growth + (1 - growth) * 0.6) {
        ok = step([&] { return idx::remove(t, live[i]); });
        live[i] = live.back();
        live.pop_back();
      } else {
        const std::string e = cfg.entry(live[i], rng);
        ok = step([&] { return idx::put(t, e); });
      }
    }
    EXPECT_TRUE(ok) << "op " << op;
    if (!ok) break;
    out.push_back(tableFiles(f, t));
  }
  return out;
}

struct GeneralWay {
  GeneralWay() { idx::detail::setShifting(false); }
  ~GeneralWay() { idx::detail::setShifting(true); }
};

// The common insertion and removal, outside saves or inside them, against the general way
// (outside saves) on the same random sequence: the files after every step must be the same.
void expectTheGeneralWaysFiles(int param, unsigned seed, bool inSaves) {
  const Config& cfg = kConfigs[param];
  SCOPED_TRACE(cfg.name);
  const std::int64_t splitsBefore = idx::detail::splitsInPlace();
  const std::int64_t handOversBefore = idx::detail::handOversInPlace();
  const std::vector<std::string> shifted = filesAfterEachStep(cfg, seed, inSaves);
  // Every sequence hands entries over and splits a few blocks in place, inside saves as outside.
  EXPECT_GT(idx::detail::splitsInPlace() - splitsBefore, 0);
  EXPECT_GT(idx::detail::handOversInPlace() - handOversBefore, 0);
  std::vector<std::string> general;
  {
    GeneralWay off;
    general = filesAfterEachStep(cfg, seed);
  }
  ASSERT_EQ(shifted.size(), general.size());
  for (std::size_t op = 0; op < shifted.size(); ++op)
    ASSERT_TRUE(shifted[op] == general[op]) << "files differ after op " << op;
}

}  // namespace

TEST_P(Random, ShiftingInPlaceWritesTheFilesTheGeneralWayWrites) {
  expectTheGeneralWaysFiles(GetParam(), 7u + static_cast<unsigned>(GetParam()), false);
}

// Outside a save the common insertion and removal move a block's tail inside the table's mapping;
// inside one they stage it as any write. Both must leave the files the general way leaves.
TEST_P(Random, ShiftingInsideSavesWritesTheFilesTheGeneralWayWrites) {
  expectTheGeneralWaysFiles(GetParam(), 11u + static_cast<unsigned>(GetParam()), true);
}

namespace {

// Keys "K000" to "K299" appended (blocks of 100), then "K050" with suffixes until block 1 is full,
// then `more` and the case's key: the table's files afterwards, and its blocks' spans.
std::pair<std::string, std::vector<Span>> filesAfter(const std::vector<std::string>& more, const std::string& key) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  std::int32_t rec = 0;
  auto add = [&](const std::string& k) {
    IndexFolder::setDataCount(t, ++rec);
    EXPECT_TRUE(idx::insert(t, slipEntry(rec, k))) << k << " fault " << static_cast<int>(idx::lastFault());
  };
  char k[8];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(k, sizeof k, "K%03d", i);
    add(k);
  }
  for (int i = 0; i < 100; ++i) {
    std::snprintf(k, sizeof k, "K050%02d", i);
    add(k);
  }
  for (const std::string& m : more) add(m);
  add(key);
  return {testsupport::readFileBytes(f.path() + "/KANRI.QVX") + f.bytes(t.tableSlot - SLOT_WRITE) +
              f.bytes(t.mirrorSlot - SLOT_WRITE) + f.bytes(t.dirSlot - SLOT_WRITE),
          blocks(t)};
}

}  // namespace

// An insertion into a full block before the last, each way it can go, leaves the files the general
// way leaves: the block's last entry handed over to the next block, the new entry itself handed
// over (it sorts behind the full block's last), a key equal to the block's last, a next block
// that is full too (a new block between them).
TEST(ShiftingHandOver, WritesTheFilesTheGeneralWayWrites) {
  std::vector<std::string> fillNext;
  for (int i = 0; i < 100; ++i) fillNext.push_back("K150" + std::to_string(i));
  const struct {
    const char* what;
    std::vector<std::string> more;
    std::string key;
    std::vector<Span> after;  // the blocks' spans
  } cases[] = {
      {"the last entry handed over", {}, "K05000x", {{101, 300}, {301, 401}, {501, 600}}},
      {"the new entry handed over", {}, "K099z", {{101, 300}, {301, 401}, {501, 600}}},
      {"a key equal to the block's last", {}, "K099", {{101, 300}, {301, 401}, {501, 600}}},
      {"the next block full too", fillNext, "K05000x", {{101, 300}, {701, 701}, {301, 500}, {501, 600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto shifted = filesAfter(c.more, c.key);
    std::pair<std::string, std::vector<Span>> general;
    {
      GeneralWay off;
      general = filesAfter(c.more, c.key);
    }
    EXPECT_EQ(shifted.second, c.after);
    EXPECT_TRUE(shifted.first == general.first);
  }
}

namespace {

// Five blocks laid out in regions 1 to 5, the first four full, the last holding lastSize entries;
// entry j of block b has the key K(1000 b + 4 j + 2), so that K(1000 b + 4 j) sorts just before it
// and K(1000 b + 4 j + 2) equals it. Then one insertion of the key: the table's files afterwards,
// and the regions the table has handed out.
struct SplitCase {
  const char* table;
  int lastSize, block, place;
  bool equal;  // the key equals that of the entry at `place`, else it sorts just before it
  // A file system that takes no stores into the files' mappings: the moves are written instead.
  bool unmapped = false;
};

idx::Table tableNamed(const std::string& name) {
  if (name == "products") return idx::productTable(1, true);
  if (name == "customers") return idx::customerTable(1, true);
  return idx::slipTable(1, true);
}

std::string splitKey(int block, int place, bool equal) {
  char k[16];
  std::snprintf(k, sizeof k, "K%06d", 1000 * block + 4 * place + (equal ? 2 : 0));
  return k;
}

std::pair<std::string, std::int32_t> filesAfterSplit(const SplitCase& c) {
  IndexFolder f;
  const idx::Table t = tableNamed(c.table);
  std::vector<std::vector<std::string>> keys(5);
  for (int b = 1; b <= 5; ++b)
    for (int j = 0; j < (b == 5 ? c.lastSize : idx::kBlockCapacity); ++j) keys[b - 1].push_back(splitKey(b, j, true));
  const std::int32_t rec = layOut(t, keys);
  if (c.unmapped) {
    plat::FaultFileSystem noStores;
    plat::ScopedFileSystem use(noStores);
    add(t, rec, splitKey(c.block, c.place, c.equal));
  } else {
    add(t, rec, splitKey(c.block, c.place, c.equal));
  }
  expectSound(t);
  return {testsupport::readFileBytes(f.path() + "/KANRI.QVX") + f.bytes(t.tableSlot - SLOT_WRITE) +
              f.bytes(t.mirrorSlot - SLOT_WRITE) + f.bytes(t.dirSlot - SLOT_WRITE),
          IndexFolder::counters(t).regions};
}

}  // namespace

// A full block whose entry goes to a new block, at every place in it, is split in place and leaves
// the files the general way leaves: the first block, one between others, the one before the last
// (its next block full), the last block at its hand-over size and full, with the directory moved
// up one record where the new block goes between, and the new region past the end of the table
// padded with blank entries (product blanks for the products); also where the file system takes
// no stores into the mappings and the moves are written instead. The only full block not split in
// place is one whose last key equals the new key: an earlier block of equal keys may take it.
TEST(ShiftingSplit, WritesTheFilesTheGeneralWayWritesAtEveryPlace) {
  std::vector<SplitCase> cases;
  for (const char* table : {"slips", "products", "customers"}) {
    const bool every = std::string(table) == "slips";
    for (int lastSize : {150, 200}) {
      for (int block : {1, 2, 4, 5}) {
        const int size = block == 5 ? lastSize : idx::kBlockCapacity;
        for (int place = 0; place <= size; ++place) {
          const bool few = place <= 2 || place == size / 2 || place >= size - 2;
          if (!(few || (every && lastSize == 150 && (block == 1 || block == 5)))) continue;
          cases.push_back({table, lastSize, block, place, false});
          if (place < size && few) cases.push_back({table, lastSize, block, place, true});
          if (every && few) cases.push_back({table, lastSize, block, place, false, true});
        }
      }
    }
  }
  int splits = 0;
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << ", last block " << c.lastSize << ", block " << c.block
                                      << ", place " << c.place << (c.equal ? ", equal key" : "")
                                      << (c.unmapped ? ", no stores into mappings" : ""));
    const std::int64_t before = idx::detail::splitsInPlace();
    const auto shifted = filesAfterSplit(c);
    const std::int64_t inPlace = idx::detail::splitsInPlace() - before;
    std::pair<std::string, std::int32_t> general;
    {
      GeneralWay off;
      general = filesAfterSplit(c);
    }
    ASSERT_TRUE(shifted.first == general.first);
    // The key just before a block's first entry goes to the end of the block before it. A new
    // region is a split: the last block's, or a full block's whose next block is full too (else it
    // hands an entry over).
    const int into = c.place == 0 && c.block > 1 && !c.equal ? c.block - 1 : c.block;
    const bool split = into == 5 || into + 1 < 5 || c.lastSize == idx::kBlockCapacity;
    EXPECT_EQ(general.second, split ? 6 : 5);
    const bool equalsLast = c.equal && into < 5 && c.place == idx::kBlockCapacity - 1;
    EXPECT_EQ(inPlace, split && !equalsLast ? 1 : 0);
    splits += split;
  }
  EXPECT_GT(splits, 600);
}

namespace {

// Three blocks laid out in regions 1 to 3: 150 entries, 199 (one insertion fills it to its
// region's end) and a last block of 60, whose region ends with the table file, so that an
// insertion there reaches past the file's end. Entry j of block b has the key K(1000 b + 4 j + 2).
// Then one insertion of a key just before entry `place` (behind the block's last where place is
// its size), or the removal of entry `place`: the table's files afterwards.
struct ShiftCase {
  const char* table;
  int block, place;
  bool remove;
  bool unmapped;  // a file system that takes no stores into the files' mappings
};

constexpr int kShiftSizes[] = {150, 199, 60};

std::string filesAfterShift(const ShiftCase& c) {
  IndexFolder f;
  const idx::Table t = tableNamed(c.table);
  std::vector<std::vector<std::string>> keys(3);
  std::int32_t firstRec[3] = {};
  for (int b = 1; b <= 3; ++b) {
    firstRec[b - 1] = b == 1 ? 1 : firstRec[b - 2] + kShiftSizes[b - 2];
    for (int j = 0; j < kShiftSizes[b - 1]; ++j) keys[b - 1].push_back(splitKey(b, j, true));
  }
  const std::int32_t rec = layOut(t, keys);
  auto change = [&] {
    if (c.remove) {
      EXPECT_TRUE(idx::remove(t, firstRec[c.block - 1] + c.place)) << "fault " << static_cast<int>(idx::lastFault());
    } else {
      add(t, rec, splitKey(c.block, c.place, false));
    }
  };
  if (c.unmapped) {
    plat::FaultFileSystem noStores;
    plat::ScopedFileSystem use(noStores);
    change();
  } else {
    change();
  }
  expectSound(t);
  return testsupport::readFileBytes(f.path() + "/KANRI.QVX") + f.bytes(t.tableSlot - SLOT_WRITE) +
         f.bytes(t.mirrorSlot - SLOT_WRITE) + f.bytes(t.dirSlot - SLOT_WRITE);
}

}  // namespace

// The common insertion and removal move the tail behind their place inside the table's mapping
// and then read it where it stands: at every kind of place (a tail that is the whole block, one
// entry, none), into a block that the insertion fills to its region's end, and into the last
// block, whose tail reaches past the end of the file (where it is written instead of moved), they
// leave the files the general way leaves, also where the file system takes no stores into the
// mappings.
TEST(ShiftingInsertRemove, WritesTheFilesTheGeneralWayWritesAtEveryPlace) {
  std::vector<ShiftCase> cases;
  for (const char* table : {"slips", "products", "customers"})
    for (int block = 1; block <= 3; ++block) {
      const int size = kShiftSizes[block - 1];
      for (int place : {0, 1, size / 2, size - 2, size - 1, size})
        for (bool remove : {false, true})
          for (bool unmapped : {false, true})
            if (!(remove && place == size)) cases.push_back({table, block, place, remove, unmapped});
    }
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << ", block " << c.block << ", place " << c.place
                                      << (c.remove ? ", removal" : ", insertion")
                                      << (c.unmapped ? ", no stores into mappings" : ""));
    const std::string shifted = filesAfterShift(c);
    std::string general;
    {
      GeneralWay off;
      general = filesAfterShift(c);
    }
    ASSERT_TRUE(shifted == general);
  }
}
