// Cost of the searches on a search table of 1M entries - an exact lookup (the number fields of the
// screens) and a listing of 100 hits from a typed text onward (the lookup dialogs) - against the
// same queries on an indexed SQLite table, and the rate of a product search-key rebuild (four
// tables per record) at 100k products against loading the same rows into a SQLite table with the
// same four indexes (journal and syncing off, one transaction, as our files are not synced either).
//
// The search table is laid out directly: random 10-character names in key order, 150 entries a
// block (blocks fill between 100 and 200), record numbers in random order against the keys.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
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

const fs::path& benchRoot() { return bench::benchRoot("search"); }

// The sorted keys of the table, the same for our files and SQLite.
const std::vector<std::string>& tableKeys() {
  static const std::vector<std::string> keys = [] {
    std::mt19937 rng(1);
    std::vector<std::string> v(kSearchEntries);
    for (auto& k : v) k = randomKey(rng);
    std::sort(v.begin(), v.end());
    return v;
  }();
  return keys;
}

// Texts sought: existing keys for the exact lookup, random prefixes for the listing.
const std::vector<std::string>& probes(bool existing) {
  static const auto make = [](bool hit) {
    std::mt19937 rng(hit ? 7 : 8);
    std::vector<std::string> v(4096);
    // Listings start from the start of an existing key far enough from the end for 100 hits.
    for (auto& p : v) {
      p = tableKeys()[std::uniform_int_distribution<std::size_t>(0, tableKeys().size() - 1000)(rng)];
      if (!hit) p.resize(3);
    }
    return v;
  };
  static const std::vector<std::string> hits = make(true), prefixes = make(false);
  return existing ? hits : prefixes;
}

// Opens (building it the first time) product table 3 of 1M entries in the read bank.
void useSearchTable() {
  static bool built = false;
  const idx::Table t = idx::productTable(kKind, false);
  if (built && Gbl_FileNo[t.tableSlot] != 0) return;
  Fnc_CloseAllFiles();
  fs::path dir = benchRoot() / "search";
  fs::create_directory(dir);
  openInto(SLOT_KANRI, dir / "KANRI.QVX", 256);
  openInto(t.tableSlot, dir / "GOODSS4.QVX", 256);
  openInto(t.mirrorSlot, dir / "GOODSS4M.QVX", 4);
  openInto(t.dirSlot, dir / "GOODSS4S.QVX", 128);
  if (built) return;
  const auto& keys = tableKeys();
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
  built = true;
}

void BM_SearchExact(benchmark::State& st) {
  useSearchTable();
  LedgerHits hits;
  std::size_t i = 0;
  for (auto _ : st) {
    std::int32_t count = 0;
    const std::string& text = probes(true)[i++ % probes(true).size()];
    if (!Fnc_SearchSyouhin(kKind, 1, 0, text, hits, count) || count != 1) st.SkipWithError("exact search missed");
    benchmark::DoNotOptimize(hits.recNos.data());
  }
}

void BM_SearchList100(benchmark::State& st) {
  useSearchTable();
  LedgerHits hits;
  std::size_t i = 0;
  for (auto _ : st) {
    std::int32_t count = 0;
    const std::string& text = probes(false)[i++ % probes(false).size()];
    if (!Fnc_SearchSyouhin(kKind, 100, 2, text, hits, count) || count != 100) st.SkipWithError("listing short");
    benchmark::DoNotOptimize(hits.recNos.data());
  }
}

// ---- SQLite: the same rows, key and name text with the record number, an index on the key ----

sqlite3* searchDatabase() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open((benchRoot() / "search.sqlite").c_str(), &d) != SQLITE_OK) std::abort();
    sqlite3_exec(d, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(d,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT NOT NULL, name TEXT); CREATE INDEX tk ON t(k);"
                 "CREATE INDEX tkn ON t(k, name);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO t(id, k, name) VALUES(?, ?, ?)", -1, &ins, nullptr);
    std::mt19937 rng(2);
    std::vector<std::int32_t> recs(kSearchEntries);
    std::iota(recs.begin(), recs.end(), 1);
    std::shuffle(recs.begin(), recs.end(), rng);
    for (int i = 0; i < kSearchEntries; ++i) {
      const std::string& k = tableKeys()[i];
      sqlite3_bind_int(ins, 1, recs[i]);
      sqlite3_bind_text(ins, 2, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_bind_text(ins, 3, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// Runs the query for each probe and copies the rows out, as the search fills its arrays.
void sqliteQuery(benchmark::State& st, const char* sql, bool existing, int expected) {
  sqlite3* db = searchDatabase();
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) std::abort();
  LedgerHits hits;
  std::size_t i = 0;
  for (auto _ : st) {
    const std::string& text = probes(existing)[i++ % probes(existing).size()];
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

// The products of the rebuild, random texts in record order.
Typ_Syouhin product(std::mt19937& rng, int n) {
  Typ_Syouhin s;
  s.SyouhinNo = std::to_string(n);
  s.SyouhinCode1 = randomKey(rng);
  s.SyouhinCode2 = randomKey(rng);
  s.Hinmei = randomKey(rng);
  return s;
}

// A data folder with 100k products in GOODS, opened as the management program has it.
void useRebuildFolder() {
  static bool built = false;
  Fnc_CloseAllFiles();
  const fs::path prog = benchRoot() / "prog", data = benchRoot() / "data";
  if (!built) {
    fs::create_directories(prog);
    fs::create_directories(data);
    std::FILE* ini = std::fopen((prog / "DazuriZ3.INI").c_str(), "wb");
    std::fprintf(ini, "[FILE]\r\nFOLDER=%s\r\n", data.c_str());
    std::fclose(ini);
    setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    openInto(SLOT_KANRI, data / "KANRI.QVX", 256);
    Typ_Kanri winfo, products;
    winfo.Item[kWinfoVersionItem] = kDataVersion;
    products.Value1[0] = kRebuildRecords;
    putBytes(SLOT_KANRI, KanriRec_Winfo, codec::encode(winfo));
    putBytes(SLOT_KANRI, KanriRec_Syouhin, codec::encode(products));
    openInto(SLOT_GOODS, data / "GOODS.QVX", 256);
    std::mt19937 rng(3);
    std::string all;
    for (int n = 1; n <= kRebuildRecords; ++n) {
      std::string rec = codec::encode(product(rng, n));
      rec.resize(256, '\0');
      all += rec;
    }
    putBytes(SLOT_GOODS, 1, all);
    Fnc_CloseAllFiles();
    if (!Fnc_SetDataPaths(true)) std::abort();
    built = true;
  }
  if (!Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) std::abort();
}

void BM_Rebuild100k(benchmark::State& st) {
  useRebuildFolder();
  NoProgress progress;
  for (auto _ : st)
    if (!Fnc_SyouhinSearchRebuild(progress)) st.SkipWithError("rebuild failed");
  st.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kRebuildRecords, benchmark::Counter::kIsRate);
}

void BM_SqliteBuild100k(benchmark::State& st) {
  std::vector<Typ_Syouhin> rows;
  std::mt19937 rng(3);
  for (int n = 1; n <= kRebuildRecords; ++n) rows.push_back(product(rng, n));
  int round = 0;
  for (auto _ : st) {
    const fs::path file = benchRoot() / ("build" + std::to_string(round++) + ".sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE g(id INTEGER PRIMARY KEY, no TEXT, code1 TEXT, code2 TEXT, name TEXT);"
                 "CREATE INDEX g1 ON g(no); CREATE INDEX g2 ON g(code1); CREATE INDEX g3 ON g(code2);"
                 "CREATE INDEX g4 ON g(name); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO g VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr);
    for (int n = 1; n <= kRebuildRecords; ++n) {
      const Typ_Syouhin& s = rows[n - 1];
      sqlite3_bind_int(ins, 1, n);
      int col = 2;
      for (const std::string* f : {&s.SyouhinNo, &s.SyouhinCode1, &s.SyouhinCode2, &s.Hinmei})
        sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) st.SkipWithError("insert failed");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    st.PauseTiming();
    fs::remove(file);
    st.ResumeTiming();
  }
  st.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kRebuildRecords, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SearchExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchList100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteList100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteList100Covering)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SqliteBuild100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
