// Cost of inserting and removing one entry in a search table of 10k, 100k and 1M entries, against
// the same work in SQLite (one row with an indexed key inserted and deleted, journal and syncing
// off, as our files are not synced either), and the whole-mirror scan that a shift would cost if
// the mirror were renumbered by scanning it.
//
// The tables are laid out directly: random 10-character keys in key order, 150 entries a block
// (blocks fill between 100 and 200), the rest of each region blank. Record numbers either in random order against the keys (a
// ledger searched by name: its records were entered in another order than their keys) or in key
// order (slips by own number or date: entered in about the order of their keys).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"

namespace {

namespace fs = std::filesystem;
using bench::openInto;
using bench::randomKey;
constexpr int kTable = 1;  // slip table 1, text keys
constexpr int kPerBlock = 150;
constexpr int kPayload = 200;  // bytes of a row besides its key, as an entry carries summary fields

const fs::path& benchRoot() { return bench::benchRoot("index"); }

const std::vector<std::string>& probeKeys() {
  static const std::vector<std::string> keys = [] {
    std::mt19937 rng(7);
    std::vector<std::string> v(4096);
    for (auto& k : v) k = randomKey(rng);
    return v;
  }();
  return keys;
}

// ---- our files ----

void closeSlots() {
  for (int slot : {int{SLOT_KANRI}, SLOT_KANRI + SLOT_WRITE, SLOT_DHEADS1 + kTable + SLOT_WRITE,
                   SLOT_DHEADS1M + kTable + SLOT_WRITE, SLOT_DHEADS1S + kTable + SLOT_WRITE}) {
    std::int16_t err = 0;
    if (Gbl_FileNo[slot]) Fnc_FileClose(Gbl_FileNo[slot], err);
    Gbl_FileNo[slot] = 0;
  }
}

// Opens (building it the first time) the table of n entries in the slots of slip table 1.
idx::Table useTable(int n, bool recordsInKeyOrder) {
  static std::string current;
  idx::Table t = idx::slipTable(kTable, true);
  std::string name = (recordsInKeyOrder ? "o" : "r") + std::to_string(n);
  if (current == name) return t;
  closeSlots();
  fs::path dir = benchRoot() / name;
  bool fresh = fs::create_directory(dir);
  openInto(SLOT_KANRI, dir / "KANRI.QVX", 256);
  openInto(SLOT_KANRI + SLOT_WRITE, dir / "KANRI.QVX", 256);
  openInto(t.tableSlot, dir / "DHEADS2.QVX", 256);
  openInto(t.mirrorSlot, dir / "DHEADS2M.QVX", 4);
  openInto(t.dirSlot, dir / "DHEADS2S.QVX", 128);
  current = name;
  if (!fresh) return t;

  std::mt19937 rng(1);
  std::vector<std::string> keys(static_cast<std::size_t>(n));
  for (auto& k : keys) k = randomKey(rng);
  std::sort(keys.begin(), keys.end());
  std::vector<std::int32_t> recs(static_cast<std::size_t>(n));
  std::iota(recs.begin(), recs.end(), 1);
  if (!recordsInKeyOrder) std::shuffle(recs.begin(), recs.end(), rng);

  bench::layOutTable<Typ_DenpyoSearchInfo>(
      t, n, kPerBlock,
      [&](int i) {
        Typ_DenpyoSearch e;
        e.KeyText = keys[static_cast<std::size_t>(i)];
        e.RecNo = recs[static_cast<std::size_t>(i)];
        e.CompanyName = "株式会社ベンチ";
        return e;
      },
      /*padRegions=*/true, n + 1);  // record n + 1 is the one the benchmark adds and removes
  return t;
}

std::string probeEntry(std::int32_t rec, std::size_t i) {
  Typ_DenpyoSearch e;
  e.KeyText = probeKeys()[i % probeKeys().size()];
  e.RecNo = rec;
  e.CompanyName = "株式会社ベンチ";
  return codec::encode(e);
}

void BM_IndexInsertRemove(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  idx::Table t = useTable(n, st.range(1) != 0);
  std::size_t i = 0;
  for (auto _ : st) {
    if (!idx::insert(t, probeEntry(n + 1, i++)) || !idx::remove(t, n + 1)) st.SkipWithError("engine call failed");
  }
  st.counters["per_op_us"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void BM_IndexInsert(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  idx::Table t = useTable(n, false);
  std::size_t i = 0;
  for (auto _ : st) {
    if (!idx::insert(t, probeEntry(n + 1, i++))) st.SkipWithError("insert failed");
    st.PauseTiming();
    idx::remove(t, n + 1);
    st.ResumeTiming();
  }
}

void BM_IndexRemove(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  idx::Table t = useTable(n, false);
  std::size_t i = 0;
  for (auto _ : st) {
    st.PauseTiming();
    idx::insert(t, probeEntry(n + 1, i++));
    st.ResumeTiming();
    if (!idx::remove(t, n + 1)) st.SkipWithError("remove failed");
  }
}

// What one shift costs on top when the mirror is renumbered by reading it whole, in groups of
// 1000 Longs (reading only; the groups that change would also be written).
void BM_MirrorScan(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  idx::Table t = useTable(n, false);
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

// ---- SQLite ----

sqlite3* useDatabase(int n) {
  static std::map<int, sqlite3*> open;
  if (auto it = open.find(n); it != open.end()) return it->second;
  fs::path file = benchRoot() / ("db" + std::to_string(n) + ".sqlite");
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT NOT NULL, v BLOB);"
               "CREATE INDEX tk ON t(k);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, k, v) VALUES(?, ?, ?)", -1, &ins, nullptr);
  std::mt19937 rng(1);
  std::string payload(kPayload, 'x');
  for (int i = 1; i <= n; ++i) {
    std::string k = randomKey(rng);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 3, payload.data(), kPayload, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  open[n] = db;
  return db;
}

void BM_SqliteInsertDelete(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  sqlite3* db = useDatabase(n);
  sqlite3_stmt *ins = nullptr, *del = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, k, v) VALUES(?, ?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE id = ?", -1, &del, nullptr);
  std::string payload(kPayload, 'x');
  std::size_t i = 0;
  for (auto _ : st) {
    const std::string& k = probeKeys()[i++ % probeKeys().size()];
    sqlite3_bind_int(ins, 1, n + 1);
    sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 3, payload.data(), kPayload, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) st.SkipWithError("insert failed");
    sqlite3_reset(ins);
    sqlite3_bind_int(del, 1, n + 1);
    if (sqlite3_step(del) != SQLITE_DONE) st.SkipWithError("delete failed");
    sqlite3_reset(del);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(del);
  st.counters["per_op_us"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 100000, 1000000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

// Second argument: 0 record numbers in random order against the keys, 1 in key order.
void sizesAndOrders(benchmark::internal::Benchmark* b) {
  for (int ordered : {0, 1})
    for (int n : {10000, 100000, 1000000}) b->Args({n, ordered});
  b->ArgNames({"n", "in_key_order"});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_IndexInsertRemove)->Apply(sizesAndOrders);
BENCHMARK(BM_IndexInsert)->Apply(sizes);
BENCHMARK(BM_IndexRemove)->Apply(sizes);
BENCHMARK(BM_SqliteInsertDelete)->Apply(sizes);
BENCHMARK(BM_MirrorScan)->Apply(sizes);

BENCHMARK_MAIN();
