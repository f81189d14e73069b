// Cost of one insertion and one deletion in a search table of 10k, 100k and 1M entries, against
// the same work on an indexed SQLite table (journal and syncing off, as our files are not synced
// either) in the same run; the program prints both ratios: ours at 1M against ours at 10k, and ours
// against SQLite at the same size.
//
// Three cases, each on a table of its own (no benchmark sees another's files):
// - best: the same record inserted and removed again, so no block ever fills, splits or shifts the
//   directory (the floor of an engine call);
// - realistic: blocks laid out 150 of 200 entries full; every step inserts a new random key and
//   removes the one inserted a thousand steps earlier, so blocks fill, split and empty as a
//   ledger's keys come and go;
// - worst: the same steps on blocks laid out full, so the first insertion into each block splits it;
//   every run starts again from the files as laid out.
// Record numbers are in random order against the keys (a ledger searched by name: its records
// were entered in another order than their keys). SQLite runs the same steps with the same keys.
// The keys are product names as the 25-byte key field holds them (bench/clerk_names.h): full-width,
// as a clerk types them through the input method (the default; many equal once cut), or
// BENCH_NAMES=half-width kana; BENCH_NAMES=uniform takes random 10-character texts of digits and
// capitals instead, the keys of the figures before 15 December 2026.
// Times are the process's CPU time (the kernel's share included): on a shared, loaded machine the
// wall clock measures the other processes as much as this one. Every case of both sides runs two
// seconds untimed before its timed runs (see casesAndSizes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/clerk_names.h"
#include "bench/median_reporter.h"
#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/session.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/staged_writes.h"

namespace {

namespace fs = std::filesystem;
using bench::openInto;
using bench::randomKey;
constexpr int kTable = 1;  // slip table 1, text keys
constexpr int kWindow = 1000;  // steps an inserted key stays before it is removed again
constexpr int kPayload = 200;  // bytes of a row besides its key, as an entry carries summary fields
constexpr int kSizes[] = {10000, 100000, 1000000};

// kSplits: the table of BM_IndexSplit, laid out full like the worst case.
enum Case { kBest = 0, kRealistic = 1, kWorst = 2, kSplits = 3 };
constexpr int kSplitSteps = 800;  // splits a repetition makes, in blocks not split before
constexpr const char* kCaseNames[] = {"best (same record in and out)", "realistic (blocks filling and splitting)",
                                      "worst (blocks laid out full)"};

const fs::path& benchRoot() { return bench::benchRoot("index"); }

// The kind of keys of this run (BENCH_NAMES), and a generator of them for a seed: the same seed
// gives the same keys to our files and to SQLite.
enum class Keys { Uniform, HalfWidth, FullWidth };
Keys keyKind() {
  static const Keys k = [] {
    const char* v = std::getenv("BENCH_NAMES");
    if (v && std::string_view(v) == "uniform") return Keys::Uniform;
    return bench::nameKindFromEnv() == bench::NameKind::HalfWidth ? Keys::HalfWidth : Keys::FullWidth;
  }();
  return k;
}
const char* keyKindLabel() {
  return keyKind() == Keys::Uniform ? "uniform keys" : keyKind() == Keys::HalfWidth ? "half-width names" : "full-width names";
}
class KeyDraw {
 public:
  explicit KeyDraw(unsigned seed, Keys kind = keyKind())
      : kind_(kind), rng_(seed),
        names_(seed, kind == Keys::HalfWidth ? bench::NameKind::HalfWidth : bench::NameKind::FullWidth) {}
  std::string next() { return kind_ == Keys::Uniform ? randomKey(rng_) : bench::keyOfName(names_.product()); }

 private:
  Keys kind_;
  std::mt19937 rng_;
  bench::ClerkNames names_;
};

// The keys a run inserts, the same for our files and SQLite.
const std::string& newKey(std::size_t i) {
  static const std::vector<std::string> keys = [] {
    KeyDraw draw(7);
    std::vector<std::string> v(1 << 16);
    for (auto& k : v) k = draw.next();
    return v;
  }();
  return keys[i % keys.size()];
}

// The sliding window of one fixture: which step comes next. Record n + 1 + step % kWindow is the
// one a step inserts, after removing the one that held its number a window earlier.
struct Steps {
  std::size_t next = 0;
  std::int32_t recOf(std::int32_t n, std::size_t step) const { return n + 1 + static_cast<std::int32_t>(step % kWindow); }
};

// ---- our files ----

void closeSlots() {
  for (int slot : {int{SLOT_KANRI}, SLOT_KANRI + SLOT_WRITE, SLOT_DHEADS1 + kTable + SLOT_WRITE,
                   SLOT_DHEADS1M + kTable + SLOT_WRITE, SLOT_DHEADS1S + kTable + SLOT_WRITE}) {
    std::int16_t err = 0;
    if (Gbl_FileNo[slot]) Fnc_FileClose(Gbl_FileNo[slot], err);
    Gbl_FileNo[slot] = 0;
  }
}

// The keys of a table of n entries, in order, as its layout draws them (seed 1, as SQLite's rows).
// UTF-8 compared byte by byte orders by code point, as the table orders its keys.
std::vector<std::string> sortedKeys(int n, Keys kind = keyKind()) {
  KeyDraw draw(1, kind);
  std::vector<std::string> keys(static_cast<std::size_t>(n));
  for (auto& k : keys) k = draw.next();
  std::sort(keys.begin(), keys.end());
  return keys;
}

fs::path tableDir(int n, Case c) { return benchRoot() / ("case" + std::to_string(c) + "-" + std::to_string(n)); }
fs::path pristineDir(int n, Case c) { return benchRoot() / ("as-laid-out-case" + std::to_string(c) + "-" + std::to_string(n)); }
constexpr const char* kTableFiles[] = {"KANRI.QVX", "DHEADS2.QVX", "DHEADS2M.QVX", "DHEADS2S.QVX"};

// Writes a file's bytes over another's, which stays the same file (so a handle open on it keeps
// its mapping), and cuts it to the same length. Through the platform's file system, as the
// programs' own bulk writes go: in the pieces it writes at once, which the page cache keeps them in.
void copyInPlace(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY), out = ::open(to.c_str(), O_WRONLY);
  if (in < 0 || out < 0) std::abort();
  std::vector<char> buf(std::size_t{1} << 20);
  off_t at = 0;
  ssize_t got = 0;
  while ((got = ::pread(in, buf.data(), buf.size(), at)) > 0) {
    if (plat::fs().pwrite(out, buf.data(), static_cast<std::size_t>(got), at) != plat::kErrNone) std::abort();
    at += got;
  }
  if (got < 0 || ::ftruncate(out, at) != 0) std::abort();
  ::close(in);
  ::close(out);
}

// Opens the table of n entries of one case in the slots of slip table 1, laying it out in a folder
// of its own the first time.
//
// The files stay open from one run of a benchmark to the next, as SQLite's connection does: a
// program keeps its files open, and a table opened again starts with an empty mapping, every block's
// first touch a page fault. INDEX_REOPEN=1 opens them again for every run, to show that cost.
idx::Table useTable(int n, Case c) {
  idx::Table t = idx::slipTable(kTable, true);
  static std::pair<int, int> openNow{-1, -1};
  if (openNow == std::pair{n, static_cast<int>(c)} && !std::getenv("INDEX_REOPEN")) return t;
  openNow = {-1, -1};
  closeSlots();
  const fs::path dir = tableDir(n, c);
  const bool fresh = fs::create_directory(dir);
  openInto(SLOT_KANRI, dir / "KANRI.QVX", 256);
  openInto(SLOT_KANRI + SLOT_WRITE, dir / "KANRI.QVX", 256);
  openInto(t.tableSlot, dir / "DHEADS2.QVX", 256);
  openInto(t.mirrorSlot, dir / "DHEADS2M.QVX", 4);
  openInto(t.dirSlot, dir / "DHEADS2S.QVX", 128);
  openNow = {n, static_cast<int>(c)};
  if (!fresh) return t;

  // The splits' steps insert behind a stored key a key that differs from every other: uniform keys.
  const std::vector<std::string> keys = sortedKeys(n, c == kSplits ? Keys::Uniform : keyKind());
  std::mt19937 rng(1);
  std::vector<std::int32_t> recs(static_cast<std::size_t>(n));
  std::iota(recs.begin(), recs.end(), 1);
  std::shuffle(recs.begin(), recs.end(), rng);
  bench::layOutTable<Typ_DenpyoSearchInfo>(
      t, n, c == kWorst || c == kSplits ? idx::kBlockCapacity : 150,
      [&](int i) {
        Typ_DenpyoSearch e;
        e.KeyText = keys[static_cast<std::size_t>(i)];
        e.RecNo = recs[static_cast<std::size_t>(i)];
        e.CompanyName = "株式会社ベンチ";
        return e;
      },
      // Records n + 1 .. n + kWindow are the ones the steps add (the splits' steps: six repetitions).
      /*padRegions=*/true, n + (c == kSplits ? 6 * kSplitSteps : kWindow));
  if (c == kWorst) {
    fs::create_directory(pristineDir(n, c));
    for (const char* f : kTableFiles) fs::copy_file(dir / f, pristineDir(n, c) / f);
  }
  // INDEX_PAGE_CACHE=read-back: the files dropped from the page cache and read back through a
  // mapping before the timing, as the engine finds them after a restart (in the folios readahead
  // makes, up to 128 kB, where the layout's writes left them in folios of 64 kB).
  if (const char* how = std::getenv("INDEX_PAGE_CACHE"); how && std::string_view(how) == "read-back") {
    openNow = {-1, -1};
    closeSlots();
    bench::dropFromPageCache(dir, /*readBack=*/true);
    return useTable(n, c);
  }
  return t;
}

std::string entry(std::int32_t rec, const std::string& key) {
  Typ_DenpyoSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.CompanyName = "株式会社ベンチ";
  return codec::encode(e);
}

// The entry of step i for record rec, encoded ahead (SQLite is handed its keys made too): the
// engine call alone is timed.
const std::string& stepEntry(std::int32_t rec, std::size_t i) {
  static std::vector<std::string> made = [] {
    std::vector<std::string> v(1 << 16);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = entry(0, newKey(k));
    return v;
  }();
  std::string& e = made[i % made.size()];
  std::memcpy(e.data() + 75, &rec, 4);  // RecNo
  return e;
}

// faultsBefore, dirtiedBefore: bench::pageFaults() and bench::pagesDirtied() as the timed loop began.
void perOp(benchmark::State& st, double faultsBefore, double dirtiedBefore) {
  st.counters["per_op_us"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
  st.counters["faults_per_op"] = (bench::pageFaults() - faultsBefore) /
                                 (2.0 * static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1)));
  if (const double now = bench::pagesDirtied(); now >= 0 && dirtiedBefore >= 0)
    st.counters["dirtied_per_op"] = (now - dirtiedBefore) /
                                    (2.0 * static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1)));
}

void BM_IndexInsertRemove(benchmark::State& st) {
  const Case c = static_cast<Case>(st.range(0));
  const int n = static_cast<int>(st.range(1));
  idx::Table t = useTable(n, c);
  stepEntry(0, 0);  // made before the timing
  static std::map<std::pair<int, int>, Steps> steps;
  Steps& s = steps[{c, n}];
  // The worst workload's steps split its full blocks: after its first runs they would measure the
  // realistic workload. Each run starts from the files as laid out again, written back in place
  // (the handles stay open), its steps from the first.
  if (c == kWorst) {
    for (const char* f : kTableFiles) copyInPlace(pristineDir(n, c) / f, tableDir(n, c) / f);
    s = Steps{};
    // The handles forget the lengths they knew, as they do when a save begins: outside a save the
    // engine keeps a length from one call to the next.
    plat::setActiveStage(nullptr);
  }
  idx::Counters before{}, after{};
  if (!idx::readCounters(t, before)) st.SkipWithError("counters unreadable");
  // INDEX_MOVE_WAY=mapping or write: every tail moved that way (a plain memmove, faulting in its pages, or
  // by pwrite) instead of into pages made writable ahead.
  if (const char* w = std::getenv("INDEX_MOVE_WAY"))
    plat::RecordFile::setMoveWay(std::string_view(w) == "mapping" ? plat::RecordFile::MoveWay::Mapping
                                 : std::string_view(w) == "write" ? plat::RecordFile::MoveWay::Write
                                                                  : plat::RecordFile::MoveWay::Ahead);
  const double faults = bench::pageFaults(), dirtied = bench::pagesDirtied();
  for (auto _ : st) {
    const std::size_t i = s.next++;
    bool ok;
    if (c == kBest) {
      ok = idx::insert(t, stepEntry(n + 1, i)) && idx::remove(t, n + 1);
    } else {
      const std::int32_t rec = s.recOf(n, i);
      ok = (i < kWindow || idx::remove(t, rec)) && idx::insert(t, stepEntry(rec, i));
    }
    if (!ok) st.SkipWithError("engine call failed");
  }
  perOp(st, faults, dirtied);
  // Blocks made (splits, and a last block handing over) per engine call: what the worst case's
  // full blocks cost on top, see bench_layout_floor's split floor.
  if (idx::readCounters(t, after))
    st.counters["new_blocks_per_op"] = static_cast<double>(after.regions - before.regions) /
                                       (2.0 * static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1)));
}

// A split alone, at 1M on blocks laid out full: every step inserts a key into a block that has not
// split before and whose next block is full too, so that each makes a new block, the directory
// records behind it moved up one. In place (range 1) and the general way through block images and
// one commit (range 0), each on a run of blocks of its own.
void BM_IndexSplit(benchmark::State& st) {
  const bool inPlace = st.range(0) == 1;
  constexpr int n = 1000000;
  idx::Table t = useTable(n, kSplits);
  static std::vector<std::string> keys;
  static std::vector<int> order;  // the blocks of the layout (from 0) in the order the steps split them
  static std::size_t next = 0;
  if (keys.empty()) {
    keys = sortedKeys(n, Keys::Uniform);
    // Every block but the last has a full next block.
    order.resize(n / idx::kBlockCapacity - 1);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
  }
  std::mt19937 rng(static_cast<unsigned>(next));
  idx::detail::setShifting(inPlace);
  idx::Counters before{}, after{};
  if (!idx::readCounters(t, before)) st.SkipWithError("counters unreadable");
  const double faults = bench::pageFaults();
  for (auto _ : st) {
    if (next >= order.size()) {
      st.SkipWithError("no block left to split");
      break;
    }
    // Just behind one of the block's entries, before its last.
    const int b = order[next];
    const std::size_t j = static_cast<std::size_t>(b) * idx::kBlockCapacity + rng() % (idx::kBlockCapacity - 1);
    const std::int32_t rec = n + 1 + static_cast<std::int32_t>(next++);
    if (!idx::insert(t, entry(rec, keys[j] + "a"))) st.SkipWithError("engine call failed");
  }
  idx::detail::setShifting(true);
  st.counters["faults_per_op"] = (bench::pageFaults() - faults) / static_cast<double>(st.iterations());
  if (idx::readCounters(t, after) && after.blocks - before.blocks != st.iterations())
    st.SkipWithError("a step did not split");
}

// What one shift costs on top when the mirror is renumbered by reading it whole, in groups of
// 1000 Longs (reading only; the groups that change would also be written).
void BM_MirrorScan(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  idx::Table t = useTable(n, kRealistic);
  std::vector<std::int32_t> group(1000);
  for (auto _ : st) {
    RetryRule r;
    for (std::int64_t rec = 1; rec <= n; rec += 1000) {
      std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(1000, n - rec + 1));
      if (r.get(Gbl_FileNo[t.mirrorSlot], rec, group.data(), count * 4) != 0) st.SkipWithError("read failed");
      benchmark::DoNotOptimize(group.data());
    }
  }
}

// ---- SQLite: a row with its key indexed and a payload, the same keys and steps ----

sqlite3* useDatabase(int n, Case c) {
  static std::map<std::pair<int, int>, sqlite3*> open;
  if (auto it = open.find({c, n}); it != open.end()) return it->second;
  sqlite3* db = bench::openAnchorDatabase(
      benchRoot() / ("db-case" + std::to_string(c) + "-" + std::to_string(n) + ".sqlite"),
      "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT NOT NULL, v BLOB); CREATE INDEX tk ON t(k); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, k, v) VALUES(?, ?, ?)", -1, &ins, nullptr);
  KeyDraw draw(1);
  std::string payload(kPayload, 'x');
  for (int i = 1; i <= n; ++i) {
    std::string k = draw.next();
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 3, payload.data(), kPayload, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  open[{c, n}] = db;
  return db;
}

// SQLite has no blocks to lay out full, so it runs the best and the realistic steps.
void BM_SqliteInsertDelete(benchmark::State& st) {
  const Case c = static_cast<Case>(st.range(0));
  const int n = static_cast<int>(st.range(1));
  sqlite3* db = useDatabase(n, c);
  sqlite3_stmt *ins = nullptr, *del = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, k, v) VALUES(?, ?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE id = ?", -1, &del, nullptr);
  const std::string payload(kPayload, 'x');
  static std::map<std::pair<int, int>, Steps> steps;
  Steps& s = steps[{c, n}];
  auto run = [&](sqlite3_stmt* q) {
    if (sqlite3_step(q) != SQLITE_DONE) st.SkipWithError("statement failed");
    sqlite3_reset(q);
  };
  const double faults = bench::pageFaults(), dirtied = bench::pagesDirtied();
  for (auto _ : st) {
    const std::size_t i = s.next++;
    const std::int32_t rec = c == kBest ? n + 1 : s.recOf(n, i);
    const std::string& k = newKey(i);
    if (c != kBest && i >= kWindow) {
      sqlite3_bind_int(del, 1, rec);
      run(del);
    }
    sqlite3_bind_int(ins, 1, rec);
    sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 3, payload.data(), kPayload, SQLITE_STATIC);
    run(ins);
    if (c == kBest) {
      sqlite3_bind_int(del, 1, rec);
      run(del);
    }
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(del);
  perOp(st, faults, dirtied);
}

void casesAndSizes(benchmark::internal::Benchmark* b, int cases) {
  for (int c = 0; c < cases; ++c)
    for (int n : kSizes) b->Args({c, n});
  b->ArgNames({"case", "n"});
  // Both sides run 2 s untimed first. Our first calls at 1M make the pages of the 341 MB table
  // writable in the mapping, a block's tail at a time, for about two seconds; without the warm-up
  // the median repetition fell anywhere in that stretch (0.08 to 1.2 pages made writable a call),
  // as Google Benchmark's sizing runs happened to last. INDEX_REOPEN=1 shows a program just
  // started.
  b->Unit(benchmark::kMicrosecond)->MinWarmUpTime(2.0)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_IndexInsertRemove)->Apply([](auto* b) { casesAndSizes(b, 3); });
BENCHMARK(BM_SqliteInsertDelete)->Apply([](auto* b) { casesAndSizes(b, 2); });
BENCHMARK(BM_IndexSplit)
    ->ArgName("in_place")
    ->DenseRange(0, 1)
    ->Iterations(kSplitSteps)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirrorScan)->Arg(1000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper reporter("per_op_us");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto us = [&](const char* name, int c, int n) {
    // The counter holds seconds.
    return 1e6 * reporter.median(std::string(name) + "/case:" + std::to_string(c) + "/n:" + std::to_string(n) + "/");
  };
  for (int c = 0; c < 3; ++c) {
    const double small = us("BM_IndexInsertRemove", c, 10000), big = us("BM_IndexInsertRemove", c, 1000000);
    const double anchor = us("BM_SqliteInsertDelete", c == kBest ? kBest : kRealistic, 1000000);
    if (small > 0 && big > 0)
      std::printf("%s, %s: %.2f us at 1M, %.2f at 10k: 1M / 10k = %.2f (goal <= 1.3)\n", kCaseNames[c],
                  keyKindLabel(), big, small, big / small);
    if (big > 0 && anchor > 0)
      std::printf("%s, %s: %.2f us at 1M against SQLite %.2f: ratio %.2f (goal <= 1.0)\n", kCaseNames[c],
                  keyKindLabel(), big, anchor, big / anchor);
    // How flat the anchor itself keeps in the same run: what the memory of this machine allows.
    const double anchorSmall = us("BM_SqliteInsertDelete", c == kBest ? kBest : kRealistic, 10000);
    if (c != kWorst && anchorSmall > 0 && anchor > 0)
      std::printf("%s, %s: SQLite %.2f us at 1M, %.2f at 10k: 1M / 10k = %.2f\n", kCaseNames[c], keyKindLabel(),
                  anchor, anchorSmall, anchor / anchorSmall);
  }
  const double inPlace = 1e6 * reporter.median("BM_IndexSplit/in_place:1/", bench::MedianKeeper::kCpuSeconds),
               general = 1e6 * reporter.median("BM_IndexSplit/in_place:0/", bench::MedianKeeper::kCpuSeconds);
  if (inPlace > 0 && general > 0)
    std::printf("split at 1M (blocks laid out full): %.1f us in place, %.1f the general way: ratio %.2f\n", inPlace,
                general, inPlace / general);
  benchmark::Shutdown();
  return 0;
}
