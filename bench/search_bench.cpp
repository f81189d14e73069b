// Cost of the searches on a product search table of 1M entries - an exact lookup (the number fields
// of the screens) and a listing of 100 hits from a typed text onward (the lookup dialogs) - against
// the same queries on an indexed SQLite table in the same run, and the rate of a product search-key
// rebuild (four tables per record) at 100k products against SQLite creating the same four indexes on
// a table already loaded with the same rows (journal and syncing off, as our files are not synced
// either). The program prints each ratio.
//
// Two key sets, each a table and a database of its own (no benchmark sees another's files):
// - uniform: random 10-character texts, the best case for a search that interpolates;
// - names: product-like names sharing long prefixes, their makers and lines drawn with a skewed
//   distribution (most names under a few makers), as a product ledger holds them;
// - full-width: the names a clerk types through the input method (bench/clerk_names.h), two bytes
//   a character, cut to what the 25-byte key holds; many of them equal, as one article's sizes and
//   packings share a name.
// The tables are laid out directly: keys in key order, 150 entries a block (blocks fill between
// 100 and 200), record numbers in random order against the keys. The searches are timed in the
// process's CPU time (on a shared, loaded machine the wall clock measures the other processes as
// much as this one); the rebuilds, which write, on the wall clock.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "bench/clerk_names.h"
#include "bench/median_reporter.h"
#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/rebuild.h"
#include "common/index/search.h"
#include "platform/core/progdir.h"

namespace {

namespace fs = std::filesystem;
using bench::openInto;
using bench::putBytes;
using bench::randomKey;
constexpr int kSearchEntries = 1'000'000;
constexpr int kRebuildRecords = 100'000;
constexpr int kKind = 3;  // product names
constexpr int kPerBlock = 150;

enum KeySet { kUniform = 0, kNames = 1, kFullWidth = 2 };
constexpr int kKeySets = 3;
constexpr const char* kKeySetNames[] = {"uniform keys", "product-like names", "full-width names"};
constexpr const char* kKeySetFiles[] = {"uniform", "names", "full-width"};  // the table's folder, the database

const fs::path& benchRoot() { return bench::benchRoot("search"); }

// The sorted, distinct keys of a key set, the same for our files and SQLite.
const std::vector<std::string>& tableKeys(KeySet set) {
  static const auto make = [](KeySet s) {
    std::vector<std::string> v;
    v.reserve(kSearchEntries);
    std::unordered_set<std::string> seen;
    std::mt19937 rng(1);
    bench::ProductNames names(1);
    bench::ClerkNames clerkNames(1);
    while (static_cast<int>(v.size()) < kSearchEntries) {
      if (s == kFullWidth) {
        v.push_back(bench::keyOfName(clerkNames.product()));
        continue;
      }
      std::string k = s == kUniform ? randomKey(rng) : names.next();
      if (seen.insert(k).second) v.push_back(std::move(k));
    }
    // UTF-8 compared byte by byte orders by code point, as the table orders its keys.
    std::sort(v.begin(), v.end());
    return v;
  };
  static const std::vector<std::string> all[kKeySets] = {make(kUniform), make(kNames), make(kFullWidth)};
  return all[set];
}

// Texts sought: existing keys for the exact lookup; for the listing, what a clerk types - the first
// three characters of a key, or a product name's maker and line.
const std::vector<std::string>& probes(KeySet set, bool exact) {
  static const auto make = [](KeySet s, bool hit) {
    std::mt19937 rng(hit ? 7 : 8);
    const auto& keys = tableKeys(s);
    std::vector<std::string> v(4096);
    // Listings start far enough from the end for 100 hits.
    for (auto& p : v) {
      p = keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1000)(rng)];
      if (hit) continue;
      if (s == kUniform)
        p.resize(3);
      else if (s == kFullWidth)
        p.resize(9);  // three characters
      else
        p.resize(p.find(' ', p.find(' ') + 1));
    }
    return v;
  };
  static const std::vector<std::string> all[kKeySets][2] = {{make(kUniform, false), make(kUniform, true)},
                                                            {make(kNames, false), make(kNames, true)},
                                                            {make(kFullWidth, false), make(kFullWidth, true)}};
  return all[set][exact];
}

// The key set whose table the read bank holds open (-1: none). The search benchmarks keep it open
// from one run to the next, as the SQLite anchors keep their connections: a table opened again
// starts with an empty mapping, and every block's first touch is a page fault. SEARCH_REOPEN=1
// opens it again for every run, to show that cost. Whatever closes the files forgets it.
int g_openSet = -1;

void closeAllFiles() {
  Fnc_CloseAllFiles();
  g_openSet = -1;
}

// Opens product table 3 of a key set in the read bank, laying it out the first time, unless it is
// open already: a benchmark finds its own table, whatever ran before it.
void useSearchTable(KeySet set) {
  static bool built[kKeySets] = {};
  const idx::Table t = idx::productTable(kKind, false);
  if (g_openSet == set && !std::getenv("SEARCH_REOPEN")) return;
  closeAllFiles();
  fs::path dir = benchRoot() / kKeySetFiles[set];
  fs::create_directory(dir);
  openInto(SLOT_KANRI, dir / "KANRI.QVX", 256);
  openInto(t.tableSlot, dir / "GOODSS4.QVX", 256);
  openInto(t.mirrorSlot, dir / "GOODSS4M.QVX", 4);
  openInto(t.dirSlot, dir / "GOODSS4S.QVX", 128);
  g_openSet = set;
  if (built[set]) return;
  const auto& keys = tableKeys(set);
  const int n = kSearchEntries;
  std::mt19937 rng(2);
  std::vector<std::int32_t> recs(n);
  std::iota(recs.begin(), recs.end(), 1);
  std::shuffle(recs.begin(), recs.end(), rng);
  bench::layOutTable<Typ_SearchInfo>(
      t, n, kPerBlock,
      [&](int i) {
        Typ_SyouhinSearch e;
        e.KeyText = keys[i];
        e.RecNo = recs[i];
        e.Hinmei = keys[i];
        return e;
      },
      /*padRegions=*/false, n);
  built[set] = true;
}

void perQuery(benchmark::State& st) {
  st.counters["per_query_us"] = benchmark::Counter(static_cast<double>(st.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::OneK::kIs1000);
}

void BM_SearchExact(benchmark::State& st) {
  const KeySet set = static_cast<KeySet>(st.range(0));
  useSearchTable(set);
  LedgerHits hits;
  std::size_t i = 0;
  const auto& texts = probes(set, true);
  for (auto _ : st) {
    std::int32_t count = 0;
    if (!Fnc_SearchSyouhin(kKind, 1, 0, texts[i++ % texts.size()], hits, count) || count != 1)
      st.SkipWithError("exact search missed");
    benchmark::DoNotOptimize(hits.recNos.data());
  }
  perQuery(st);
}

void BM_SearchList100(benchmark::State& st) {
  const KeySet set = static_cast<KeySet>(st.range(0));
  useSearchTable(set);
  LedgerHits hits;
  std::size_t i = 0;
  const auto& texts = probes(set, false);
  for (auto _ : st) {
    std::int32_t count = 0;
    if (!Fnc_SearchSyouhin(kKind, 100, 2, texts[i++ % texts.size()], hits, count) || count != 100)
      st.SkipWithError("listing short");
    benchmark::DoNotOptimize(hits.recNos.data());
  }
  perQuery(st);
}

// ---- SQLite: the same rows, key and name text with the record number, an index on the key ----

sqlite3* searchDatabase(KeySet set) {
  static sqlite3* dbs[kKeySets] = {};
  if (dbs[set]) return dbs[set];
  sqlite3* d = bench::openAnchorDatabase(
      benchRoot() / (std::string(kKeySetFiles[set]) + ".sqlite"),
      "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT NOT NULL, name TEXT); CREATE INDEX tk ON t(k);"
      "CREATE INDEX tkn ON t(k, name); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(d, "INSERT INTO t(id, k, name) VALUES(?, ?, ?)", -1, &ins, nullptr);
  std::mt19937 rng(2);
  std::vector<std::int32_t> recs(kSearchEntries);
  std::iota(recs.begin(), recs.end(), 1);
  std::shuffle(recs.begin(), recs.end(), rng);
  for (int i = 0; i < kSearchEntries; ++i) {
    const std::string& k = tableKeys(set)[i];
    sqlite3_bind_int(ins, 1, recs[i]);
    sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 3, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
  return dbs[set] = d;
}

// Runs the query for each probe and copies the rows out, as the search fills its arrays.
void sqliteQuery(benchmark::State& st, const char* sql, bool exact, int expected) {
  const KeySet set = static_cast<KeySet>(st.range(0));
  sqlite3* db = searchDatabase(set);
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) std::abort();
  LedgerHits hits;
  std::size_t i = 0;
  const auto& texts = probes(set, exact);
  for (auto _ : st) {
    const std::string& text = texts[i++ % texts.size()];
    sqlite3_bind_text(q, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    hits.keyTexts.assign(static_cast<std::size_t>(expected), {});
    hits.names.assign(static_cast<std::size_t>(expected), {});
    hits.recNos.assign(static_cast<std::size_t>(expected), 0);
    int count = 0;
    while (sqlite3_step(q) == SQLITE_ROW && count < expected) {
      hits.keyTexts[count] = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      hits.names[count] = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
      hits.recNos[count] = sqlite3_column_int(q, 2);
      ++count;
    }
    sqlite3_reset(q);
    if (count != expected) st.SkipWithError("query short");
    benchmark::DoNotOptimize(hits.recNos.data());
  }
  sqlite3_finalize(q);
  perQuery(st);
}

void BM_SqliteExact(benchmark::State& st) {
  sqliteQuery(st, "SELECT k, name, id FROM t INDEXED BY tk WHERE k = ? ORDER BY k LIMIT 1", true, 1);
}

void BM_SqliteList100(benchmark::State& st) {
  sqliteQuery(st, "SELECT k, name, id FROM t INDEXED BY tk WHERE k >= ? ORDER BY k LIMIT 100", false, 100);
}

// The same with an index that holds the listed columns, so no row is looked up (our entries carry
// their names the same way).
void BM_SqliteList100Covering(benchmark::State& st) {
  sqliteQuery(st, "SELECT k, name, id FROM t INDEXED BY tkn WHERE k >= ? ORDER BY k LIMIT 100", false, 100);
}

// ---- rebuild ----

struct NoProgress : RebuildProgress {
  void setCaption(const std::string&) override {}
  void setRange(int, int) override {}
  void setValue(int) override {}
  void processEvents() override {}
};

// The products of the rebuild in record order: numbers in order, code 1 a 13-digit article code,
// code 2 a short shelf code shared by many products, and a product-like name of the run's kind
// (BENCH_NAMES), the same name often under several numbers (sizes and packings of one article), so
// every table holds runs of equal keys but the first.
const std::vector<Typ_Syouhin>& rebuildProducts() {
  static const std::vector<Typ_Syouhin> rows = [] {
    std::vector<Typ_Syouhin> v;
    std::mt19937 rng(3);
    bench::ClerkNames names(3, bench::nameKindFromEnv());
    for (int n = 1; n <= kRebuildRecords; ++n) {
      Typ_Syouhin s;
      s.SyouhinNo = std::to_string(n);
      s.SyouhinCode1 = "49" + std::to_string(std::uniform_int_distribution<long long>(10000000000LL, 99999999999LL)(rng));
      s.SyouhinCode2 = "T" + std::to_string(std::uniform_int_distribution<int>(1, 500)(rng));
      s.Hinmei = names.product();
      v.push_back(std::move(s));
    }
    return v;
  }();
  return rows;
}

// A data folder with 100k products in GOODS, opened as the management program has it.
void useRebuildFolder() {
  static bool built = false;
  closeAllFiles();
  const fs::path prog = benchRoot() / "prog", data = benchRoot() / "data";
  if (!built) {
    fs::create_directories(prog);
    fs::create_directories(data);
    std::FILE* ini = std::fopen((prog / "DazuriZ3.INI").c_str(), "wb");
    std::fprintf(ini, "[FILE]\r\nFOLDER=%s\r\n", data.c_str());
    std::fclose(ini);
    setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    openInto(SLOT_KANRI, data / "KANRI.QVX", 256);
    // A management file short of its last record is a damaged one, which the programs refuse.
    Typ_Kanri winfo, products, blank;
    putBytes(SLOT_KANRI, KanriRec_Last, codec::encode(blank));
    winfo.Item[kWinfoVersionItem] = kDataVersion;
    products.Value1[0] = kRebuildRecords;
    putBytes(SLOT_KANRI, KanriRec_Winfo, codec::encode(winfo));
    putBytes(SLOT_KANRI, KanriRec_Syouhin, codec::encode(products));
    openInto(SLOT_GOODS, data / "GOODS.QVX", 256);
    std::string all;
    for (const Typ_Syouhin& s : rebuildProducts()) {
      std::string rec = codec::encode(s);
      rec.resize(256, '\0');
      all += rec;
    }
    putBytes(SLOT_GOODS, 1, all);
    closeAllFiles();
    if (!Fnc_SetDataPaths(true)) std::abort();
    built = true;
  }
  if (!Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) std::abort();
}

void recordsPerSecond(benchmark::State& st) {
  st.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kRebuildRecords, benchmark::Counter::kIsRate);
}

void BM_Rebuild100k(benchmark::State& st) {
  useRebuildFolder();
  NoProgress progress;
  for (auto _ : st)
    if (!Fnc_SyouhinSearchRebuild(progress)) st.SkipWithError("rebuild failed");
  recordsPerSecond(st);
}

// The anchor: the rows loaded into a table without indexes (not timed), then the four indexes
// created on it.
void BM_SqliteCreateIndex100k(benchmark::State& st) {
  int round = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const fs::path file = benchRoot() / ("build" + std::to_string(round++) + ".sqlite");
    sqlite3* db = bench::openAnchorDatabase(
        file, "CREATE TABLE g(id INTEGER PRIMARY KEY, no TEXT, code1 TEXT, code2 TEXT, name TEXT); BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO g VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr);
    int n = 0;
    for (const Typ_Syouhin& s : rebuildProducts()) {
      sqlite3_bind_int(ins, 1, ++n);
      int col = 2;
      for (const std::string* f : {&s.SyouhinNo, &s.SyouhinCode1, &s.SyouhinCode2, &s.Hinmei})
        sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    st.ResumeTiming();
    if (sqlite3_exec(db,
                     "CREATE INDEX g1 ON g(no); CREATE INDEX g2 ON g(code1); CREATE INDEX g3 ON g(code2);"
                     "CREATE INDEX g4 ON g(name);",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      st.SkipWithError("create index failed");
    st.PauseTiming();
    sqlite3_close(db);
    fs::remove(file);
    st.ResumeTiming();
  }
  recordsPerSecond(st);
}

void keySets(benchmark::internal::Benchmark* b) {
  b->Arg(kUniform)->Arg(kNames)->Arg(kFullWidth)->ArgName("keys");
  b->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

void once(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_SearchExact)->Apply(keySets);
BENCHMARK(BM_SqliteExact)->Apply(keySets);
BENCHMARK(BM_SearchList100)->Apply(keySets);
BENCHMARK(BM_SqliteList100)->Apply(keySets);
BENCHMARK(BM_SqliteList100Covering)->Apply(keySets);
BENCHMARK(BM_Rebuild100k)->Apply(once);
BENCHMARK(BM_SqliteCreateIndex100k)->Apply(once);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper queries("per_query_us");
  benchmark::RunSpecifiedBenchmarks(&queries);
  auto us = [&](const char* name, int set) {
    // The counter holds seconds.
    return 1e6 * queries.median(std::string(name) + "/keys:" + std::to_string(set) + "/");
  };
  for (int set : {kUniform, kNames, kFullWidth}) {
    const double exact = us("BM_SearchExact", set), anchor = us("BM_SqliteExact", set);
    if (exact > 0 && anchor > 0)
      std::printf("exact search, %s: %.2f us against SQLite %.2f: ratio %.2f (goal <= 0.5)\n", kKeySetNames[set], exact,
                  anchor, exact / anchor);
    const double list = us("BM_SearchList100", set), plain = us("BM_SqliteList100", set),
                 covering = us("BM_SqliteList100Covering", set);
    if (list > 0 && covering > 0)
      std::printf("100-hit listing, %s: %.1f us against SQLite %.1f covering (%.1f plain): ratio %.2f (goal <= 1.0)\n",
                  kKeySetNames[set], list, covering, plain, list / covering);
  }
  const double ours = queries.median("BM_Rebuild100k", "records_per_s"),
               sqlite = queries.median("BM_SqliteCreateIndex100k", "records_per_s");
  if (ours > 0 && sqlite > 0)
    std::printf("product key rebuild of 100k [%s names]: %.0f records/s against SQLite CREATE INDEX %.0f: ratio %.3f "
                "(goal >= 1.0)\n",
                bench::nameKindLabel(bench::nameKindFromEnv()), ours, sqlite, ours / sqlite);
  benchmark::Shutdown();
  return 0;
}
