// Thousands of random insertions, removals and key changes with many equal keys; the table must be
// sound after every one of them and hold exactly the entries a plain map says it should, and the
// files must be byte for byte those that the general way (block images, one commit) writes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/datapaths.h"
#include "common/index/session.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/recfile.h"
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

// The journal of the folder's index files, under KANRI record 1: any of the folder's files.
journal::DataSet journalOf(const IndexFolder& f) {
  std::vector<std::string> files = dataFileNames();
  files.push_back("KANRI.QVX");
  return {f.path() + "/INDEX.JNL", f.path() + "/KANRI.QVX", 1, Typ_Kanri::kSize, files, {}};
}

// change() made as one save makes it: its writes staged between the journal's begin and commit,
// on the real file system (which takes stores into the files' mappings, as a save's outside the
// stage do), then written through the journal, on `faults` where given (as armed). The flushes
// skipped: what is compared is the bytes.
bool asOneSave(const IndexFolder& f, const std::function<bool()>& change, plat::FaultFileSystem* faults = nullptr) {
  plat::NoFlushFileSystem quick;
  plat::ScopedFileSystem use(faults ? static_cast<plat::FileSystem&>(*faults) : quick);
  journal::Writer w(journalOf(f));
  if (w.begin() != journal::Status::Ok) return false;
  bool changed = false;
  {
    plat::ScopedFileSystem staging(quick);
    changed = change();
  }
  return changed && w.commit();
}

// KANRI and the table's three files, one after another, into `to` (its room kept).
void readTableFiles(const IndexFolder& f, const idx::Table& t, std::string& to) {
  to.clear();
  for (const std::string& path : {f.path() + "/KANRI.QVX", f.file(t.tableSlot - SLOT_WRITE), f.file(t.mirrorSlot - SLOT_WRITE),
                                  f.file(t.dirSlot - SLOT_WRITE)})
    to += testsupport::readFileBytes(path);
}

std::string tableFiles(const IndexFolder& f, const idx::Table& t) {
  std::string all;
  readTableFiles(f, t, all);
  return all;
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
// the table's three files after every step to `afterStep` (the step's number, the bytes). inSaves:
// every step is one save through the journal, where the engine's writes are staged rather than made
// in the files' mappings. The number of steps made.
int filesAfterEachStep(const Config& cfg, unsigned seed, const std::function<void(int, const std::string&)>& afterStep,
                       bool inSaves = false) {
  IndexFolder f;
  idx::Table t = cfg.table();
  auto step = [&](const std::function<bool()>& change) { return inSaves ? asOneSave(f, change) : change(); };
  std::mt19937 rng(seed);
  std::vector<std::int32_t> live;
  std::int32_t records = 0;
  std::string files;
  int steps = 0;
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
    readTableFiles(f, t, files);
    afterStep(steps++, files);
  }
  return steps;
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
  // The general way's files after each step, then the shifting run's compared with them as it goes.
  std::vector<std::string> general;
  {
    GeneralWay off;
    filesAfterEachStep(cfg, seed, [&](int, const std::string& files) { general.push_back(files); });
  }
  const std::int64_t splitsBefore = idx::detail::splitsInPlace();
  const std::int64_t handOversBefore = idx::detail::handOversInPlace();
  int firstDiffering = -1;
  const int steps = filesAfterEachStep(
      cfg, seed,
      [&](int op, const std::string& files) {
        if (firstDiffering < 0 && (std::size_t(op) >= general.size() || files != general[std::size_t(op)]))
          firstDiffering = op;
      },
      inSaves);
  // Every sequence hands entries over and splits a few blocks in place, inside saves as outside.
  EXPECT_GT(idx::detail::splitsInPlace() - splitsBefore, 0);
  EXPECT_GT(idx::detail::handOversInPlace() - handOversBefore, 0);
  ASSERT_EQ(std::size_t(steps), general.size());
  EXPECT_EQ(firstDiffering, -1) << "files differ after op " << firstDiffering;
}

}  // namespace

TEST_P(Random, ShiftingInPlaceWritesTheFilesTheGeneralWayWrites) {
  expectTheGeneralWaysFiles(GetParam(), 7u + static_cast<unsigned>(GetParam()), false);
}

// Outside a save a block's tail moves inside the table's mapping, or is written back by pwrite where
// a program asks so: the files are the same either way.
TEST_P(Random, ShiftingInPlaceByWritesWritesTheFilesTheGeneralWayWrites) {
  struct ByWrites {
    ByWrites() { plat::RecordFile::setMoveWay(plat::RecordFile::MoveWay::Write); }
    ~ByWrites() { plat::RecordFile::setMoveWay(plat::RecordFile::MoveWay::Ahead); }
  } byWrites;
  expectTheGeneralWaysFiles(GetParam(), 13u + static_cast<unsigned>(GetParam()), false);
}

// Outside a save the common insertion and removal move a block's tail in place; inside one they
// stage it as any write. Both must leave the files the general way leaves.
TEST_P(Random, ShiftingInsideSavesWritesTheFilesTheGeneralWayWrites) {
  expectTheGeneralWaysFiles(GetParam(), 11u + static_cast<unsigned>(GetParam()), true);
}

namespace {

// What a change left: the table's files, its blocks' spans, and the hand-overs and splits the
// change made in place.
struct After {
  std::string files;
  std::vector<Span> spans;
  std::int64_t handOvers = 0, splits = 0;
  std::int32_t regions = 0;  // handed out
};

// Counts the hand-overs and splits made in place while it lives.
class InPlaceCount {
 public:
  void into(After& a) const {
    a.handOvers = idx::detail::handOversInPlace() - handOvers_;
    a.splits = idx::detail::splitsInPlace() - splits_;
  }

 private:
  std::int64_t handOvers_ = idx::detail::handOversInPlace(), splits_ = idx::detail::splitsInPlace();
};

// Keys "K000" to "K299" appended (blocks of 100), then "K050" with suffixes until block 1 is full,
// then `more` and the case's key (inside a save where `saved`).
After filesAfter(const std::vector<std::string>& more, const std::string& key, bool saved = false) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  std::int32_t rec = 0;
  auto add = [&](const std::string& k) {
    IndexFolder::setDataCount(t, ++rec);
    EXPECT_TRUE(idx::insert(t, slipEntry(rec, k))) << k << " fault " << static_cast<int>(idx::lastFault());
  };
  char k[16];  // room for any int, so that the compiler sees no cut
  for (int i = 0; i < 300; ++i) {
    std::snprintf(k, sizeof k, "K%03d", i);
    add(k);
  }
  for (int i = 0; i < 100; ++i) {
    std::snprintf(k, sizeof k, "K050%02d", i);
    add(k);
  }
  for (const std::string& m : more) add(m);
  After a;
  const InPlaceCount count;
  if (saved) {
    EXPECT_TRUE(asOneSave(f, [&] {
      add(key);
      return true;
    }));
  } else {
    add(key);
  }
  count.into(a);
  a.files = tableFiles(f, t);
  a.spans = blocks(t);
  return a;
}

}  // namespace

// An insertion into a full block before the last, each way it can go, leaves the files the general
// way leaves, outside a save and inside one: the block's last entry handed over to the next block,
// the new entry itself handed over (it sorts behind the full block's last), a key equal to the
// block's last, a next block that is full too (a new block between them).
TEST(ShiftingHandOver, WritesTheFilesTheGeneralWayWrites) {
  std::vector<std::string> fillNext;
  for (int i = 0; i < 100; ++i) fillNext.push_back("K150" + std::to_string(i));
  const struct {
    const char* what;
    std::vector<std::string> more;
    std::string key;
    std::vector<Span> after;  // the blocks' spans
    int handOvers, splits;    // done in place
  } cases[] = {
      {"the last entry handed over", {}, "K05000x", {{101, 300}, {301, 401}, {501, 600}}, 1, 0},
      {"the new entry handed over", {}, "K099z", {{101, 300}, {301, 401}, {501, 600}}, 1, 0},
      {"a key equal to the block's last", {}, "K099", {{101, 300}, {301, 401}, {501, 600}}, 0, 0},
      {"the next block full too", fillNext, "K05000x", {{101, 300}, {701, 701}, {301, 500}, {501, 600}}, 0, 1},
  };
  for (const auto& c : cases) {
    After general;
    {
      GeneralWay off;
      general = filesAfter(c.more, c.key);
    }
    for (const bool saved : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (saved ? ", inside a save" : ""));
      const After shifted = filesAfter(c.more, c.key, saved);
      EXPECT_EQ(shifted.spans, c.after);
      EXPECT_TRUE(shifted.files == general.files);
      EXPECT_EQ(shifted.handOvers, c.handOvers);
      EXPECT_EQ(shifted.splits, c.splits);
    }
  }
}

namespace {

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

// Blocks of the given sizes laid out in regions 1, 2, ...; entry j of block b has the key
// K(1000 b + 4 j + 2), so that K(1000 b + 4 j) sorts just before it and K(1000 b + 4 j + 2) equals
// it; where equalRun > 0, block 2 opens with that many keys equal to block 1's last. Returns the
// next record number.
std::int32_t layOutSized(const idx::Table& t, const std::vector<int>& sizes, int equalRun = 0) {
  std::vector<std::vector<std::string>> keys(sizes.size());
  for (std::size_t b = 0; b < sizes.size(); ++b)
    for (int j = 0; j < sizes[b]; ++j)
      keys[b].push_back(b == 1 && j < equalRun ? splitKey(1, sizes[0] - 1, true)
                                               : splitKey(static_cast<int>(b) + 1, j, true));
  return layOut(t, keys);
}

// How a change reaches the files: moved in place through the mappings; on a file system that
// takes no stores into the mappings, so that the moves are written instead; or inside a save,
// every write staged and then written through the journal.
enum class Way { InPlace, Unmapped, Saved };
const char* wayName(Way w) {
  return w == Way::InPlace ? "" : w == Way::Unmapped ? ", no stores into mappings" : ", inside a save";
}

// Blocks laid out as layOutSized lays them out, then one insertion of the key, made the given way:
// what it left.
After afterInsertion(const std::string& table, const std::vector<int>& sizes, const std::string& key, Way way,
                     int equalRun = 0) {
  IndexFolder f;
  const idx::Table t = tableNamed(table);
  const std::int32_t rec = layOutSized(t, sizes, equalRun);
  After a;
  const InPlaceCount count;
  if (way == Way::Unmapped) {
    plat::FaultFileSystem noStores;
    plat::ScopedFileSystem use(noStores);
    add(t, rec, key);
  } else if (way == Way::Saved) {
    EXPECT_TRUE(asOneSave(f, [&] {
      add(t, rec, key);
      return true;
    }));
  } else {
    add(t, rec, key);
  }
  count.into(a);
  expectSound(t);
  a.files = tableFiles(f, t);
  a.spans = blocks(t);
  a.regions = IndexFolder::counters(t).regions;
  return a;
}

// Five blocks in regions 1 to 5, the first four full, the last holding lastSize entries; one
// insertion of a key just before the entry at `place` of `block`, or equal to it.
struct SplitCase {
  const char* table;
  int lastSize, block, place;
  bool equal;  // the key equals that of the entry at `place`, else it sorts just before it
  Way way = Way::InPlace;
};

// The general way's result depends on the layout and the key, not on the way the shifting run
// reaches the files: made once for the cases that differ only in that.
using GeneralKey = std::tuple<std::string, int, int, int, bool>;
using GeneralResults = std::map<GeneralKey, After>;
const After& generalWay(GeneralResults& made, const GeneralKey& key, const std::function<After()>& make) {
  auto it = made.find(key);
  if (it == made.end()) {
    GeneralWay off;
    it = made.emplace(key, make()).first;
  }
  return it->second;
}

After afterSplitCase(const SplitCase& c, Way way) {
  return afterInsertion(c.table, {200, 200, 200, 200, c.lastSize}, splitKey(c.block, c.place, c.equal), way);
}

}  // namespace

// A full block whose entry goes to a new block, at every place in it, is split in place and leaves
// the files the general way leaves: the first block, one between others, the one before the last
// (its next block full), the last block at its hand-over size and full, with the directory moved
// up one record where the new block goes between, and the new region past the end of the table
// padded with blank entries (product blanks for the products); also where the file system takes
// no stores into the mappings and the moves are written instead, and inside a save, where every
// write is staged. The only full block not split in place is one whose last key equals the new
// key: an earlier block of equal keys may take it.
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
          if (every && few) cases.push_back({table, lastSize, block, place, false, Way::Unmapped});
          if (few) cases.push_back({table, lastSize, block, place, false, Way::Saved});
          if (place < size && few) cases.push_back({table, lastSize, block, place, true, Way::Saved});
        }
      }
    }
  }
  int splits = 0, saved = 0;
  GeneralResults generals;
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << ", last block " << c.lastSize << ", block " << c.block
                                      << ", place " << c.place << (c.equal ? ", equal key" : "") << wayName(c.way));
    const After shifted = afterSplitCase(c, c.way);
    const After& general = generalWay(generals, {c.table, c.lastSize, c.block, c.place, c.equal},
                                      [&] { return afterSplitCase(c, Way::InPlace); });
    ASSERT_TRUE(shifted.files == general.files);
    // The key just before a block's first entry goes to the end of the block before it. A new
    // region is a split: the last block's, or a full block's whose next block is full too (else it
    // hands an entry over).
    const int into = c.place == 0 && c.block > 1 && !c.equal ? c.block - 1 : c.block;
    const bool split = into == 5 || into + 1 < 5 || c.lastSize == idx::kBlockCapacity;
    EXPECT_EQ(general.regions, split ? 6 : 5);
    const bool equalsLast = c.equal && into < 5 && c.place == idx::kBlockCapacity - 1;
    EXPECT_EQ(shifted.splits, split && !equalsLast ? 1 : 0);
    EXPECT_EQ(shifted.handOvers, !split && !equalsLast ? 1 : 0);
    splits += split;
    saved += split && c.way == Way::Saved;
  }
  EXPECT_GT(splits, 600);
  EXPECT_GT(saved, 200);
}

namespace {

// Blocks of 200, 150, 200, 200 and 150 entries (the first and the fourth full, each with a next
// block that has room, the fourth's the last block); where equalRun > 0 the second block opens with
// that many keys equal to the first block's last. One insertion of a key just before the entry at
// `place` of `block`, or equal to it.
struct HandOverCase {
  const char* table;
  int block, place;
  bool equal;
  int equalRun;
  Way way;
};

After afterHandOverCase(const HandOverCase& c, Way way) {
  return afterInsertion(c.table, {200, 150, 200, 200, 150}, splitKey(c.block, c.place, c.equal), way, c.equalRun);
}

}  // namespace

// An insertion into a full block whose next block has room, at every kind of place in it, hands
// the larger of the new entry and the block's last over in place and leaves the files the general
// way leaves: the last entry handed over from a place at the block's start, in it, just before its
// last; the new entry handed over; into a next block that is the last block, and into one that
// opens with keys equal to the entry handed over (which goes behind them); outside a save, where
// the file system takes no stores into the mappings, and inside a save, where the two shifts are
// staged one after the other. A key equal to the block's last keeps the general way.
TEST(ShiftingHandOver, WritesTheFilesTheGeneralWayWritesAtEveryPlace) {
  std::vector<HandOverCase> cases;
  for (const char* table : {"slips", "products", "customers"})
    for (int block : {1, 4})
      for (int equalRun : {0, 3}) {
        if (block == 4 && equalRun > 0) continue;
        for (int place : {0, 1, 2, 100, 197, 198, 199, 200})
          for (bool equal : {false, true})
            for (Way way : {Way::InPlace, Way::Unmapped, Way::Saved})
              // Behind the full block's last a key that no entry equals goes into the next block
              // where that opens with keys equal to the last.
              if (!(place == 200 && (equal || equalRun > 0))) cases.push_back({table, block, place, equal, equalRun, way});
      }
  int handOvers = 0, saved = 0;
  GeneralResults generals;
  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << ", block " << c.block << ", place " << c.place
                                      << (c.equal ? ", equal key" : "") << ", equal run " << c.equalRun
                                      << wayName(c.way));
    const After shifted = afterHandOverCase(c, c.way);
    const After& general = generalWay(generals, {c.table, c.equalRun, c.block, c.place, c.equal},
                                      [&] { return afterHandOverCase(c, Way::InPlace); });
    ASSERT_TRUE(shifted.files == general.files);
    // A hand-over keeps the full block full and lengthens the next by one.
    const auto size = [](const Span& s) { return s.end - s.start + 1; };
    const auto b = static_cast<std::size_t>(c.block);
    const bool handedOver = general.spans.size() == 5 && size(general.spans[b - 1]) == idx::kBlockCapacity &&
                            size(general.spans[b]) == 151;
    const bool equalsLast = c.equal && c.place == idx::kBlockCapacity - 1;
    EXPECT_EQ(shifted.handOvers, handedOver && !equalsLast ? 1 : 0);
    handOvers += handedOver;
    saved += handedOver && !equalsLast && c.way == Way::Saved;
  }
  EXPECT_GT(handOvers, 60);
  EXPECT_GT(saved, 20);
}

// A save whose table update hands an entry over or splits a block in place (the table growing
// into a new region, the directory by a record), stopped at each of its writes to the data files
// once its record is in the log: the next program to open the folder redoes the record, and the
// files hold the save whole.
TEST(ShiftingInsideASave, StoppedAmongItsDataWritesIsMadeWholeByTheNextOpener) {
  const struct {
    const char* what;
    std::vector<int> sizes;
    int block, place;
    std::int64_t handOvers, splits;  // in place
  } cases[] = {
      {"a hand-over", {200, 150, 200, 200, 150}, 1, 100, 1, 0},
      {"a split between blocks", {200, 200, 200, 200, 150}, 2, 100, 0, 1},
      {"a split of the last block", {200, 200, 200, 200, 150}, 5, 75, 0, 1},
  };
  const idx::Table t = idx::slipTable(1, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = splitKey(c.block, c.place, false);
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    // The save made whole once: where its record is written to the log and flushed.
    std::string whole;
    {
      IndexFolder f;
      const std::int32_t rec = layOutSized(t, c.sizes);
      IndexFolder::setDataCount(t, rec);
      After a;
      const InPlaceCount count;
      ASSERT_TRUE(asOneSave(f, [&] { return idx::insert(t, entryFor(t, rec, key)); }, &faults));
      count.into(a);
      EXPECT_EQ(a.handOvers, c.handOvers);
      EXPECT_EQ(a.splits, c.splits);
      whole = tableFiles(f, t);
    }
    const std::vector<std::string> log = faults.log();
    std::vector<int> logWrites;  // the record (operations from 1)
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i] == "write INDEX.JNL") logWrites.push_back(static_cast<int>(i) + 1);
    ASSERT_EQ(logWrites.size(), 1u) << ::testing::PrintToString(log);
    ASSERT_EQ(log[static_cast<std::size_t>(logWrites[0])], "sync INDEX.JNL");
    int dataWrites = 0, leftHalfDone = 0;
    for (int k = logWrites[0] + 2; k <= static_cast<int>(log.size()); ++k) {
      SCOPED_TRACE("stopped at " + std::to_string(k) + ": " + log[static_cast<std::size_t>(k - 1)]);
      dataWrites += log[static_cast<std::size_t>(k - 1)].starts_with("write ");
      IndexFolder f;
      const std::int32_t rec = layOutSized(t, c.sizes);
      IndexFolder::setDataCount(t, rec);
      const std::string before = tableFiles(f, t);
      faults.reset();
      faults.arm(plat::FaultFileSystem::Mode::Crash, k);
      asOneSave(f, [&] { return idx::insert(t, entryFor(t, rec, key)); }, &faults);
      ASSERT_TRUE(faults.crashed());
      {
        // The stopped program's files close with it.
        plat::ScopedFileSystem use(faults);
        journal::closeKeptLogs();
      }
      const std::string stopped = tableFiles(f, t);
      leftHalfDone += stopped != before && stopped != whole;
      EXPECT_TRUE(testsupport::liveJournalAt(journalOf(f).journalPath));
      EXPECT_EQ(journal::recoverOnOpen(journalOf(f)), journal::Status::Ok);
      EXPECT_TRUE(tableFiles(f, t) == whole);
      EXPECT_FALSE(testsupport::liveJournalAt(journalOf(f).journalPath));
    }
    // The table, its mirror and its directory, and the counters where a block is added.
    EXPECT_GE(dataWrites, 3);
    EXPECT_GT(leftHalfDone, 0);
  }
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
