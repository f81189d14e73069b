// Cost of saving one new product into ledgers of 10k and 100k products: the whole save (lock,
// count, duplicate check, the checks of the four tables, GOODS, the four search tables through the
// engine, the durable journal) through the files the product program keeps open, against
// inserting the same row with its four indexes into SQLite with its own default durability
// (rollback journal, synchronous=FULL), as our save flushes its journal and files too.
//
// The ledgers are laid out directly: product i has the number i in 6 digits, a name from 1,040
// full-width names (品名; BENCH_NAMES=half-width: half-width kana names), a JAN code for two products in three and an empty code
// otherwise (商品コード1), and a maker's code from 300 for half of them (商品コード2), so tables 1 to
// 3 hold long runs of equal keys across blocks (the empty codes most of all), and the entries of a
// block belong to products all over the ledger, as years of registering leave them: an entry
// moved in a block rewrites its product's mirror value on a page of its own at 100k. Table 0 in
// blocks of 100 (as ascending numbers leave it), tables 1 to 3 in blocks of 150. Three workloads:
//   realistic  the next number and random keys drawn as the stored ones are
//   best       the next number, keys after every stored one (every table appends)
//   worst      keys before every stored one and a number below all (the front of full first
//              blocks: the most entries move, and a block splits)
// Each also without flushes on both sides (our journal and data files not synced, SQLite with
// synchronous=OFF), which measures the work itself where a busy disk's flushes drown it.
//
// The save is timed in a program that has been saving for a while and keeps its files open and
// mapped, in a ledger of the size its case names: every repetition puts the ledger back as it was
// laid out, opens it as the program does, saves a hundred products untimed and then times five
// hundred (bench::kUntimedSaves, bench::kTimedSaves). LEDGERSAVE_REOPEN=1 times a program just
// started instead: the folder is opened again before every save, outside the timing. The fixtures
// are flushed once after they are laid out and after each putting back. The program prints 100k /
// 10k for each workload and ours / SQLite at 100k, with the spread of the repetitions
// (bench/ledger_save_report.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/clerk_names.h"
#include "bench/ledger_save_report.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"
#include "product_ledger/core/product_index.h"
#include "product_ledger/core/product_store.h"

namespace {

namespace fs = std::filesystem;

const fs::path& benchRoot() { return bench::benchRoot("productsave"); }

// The ledger's product names, of the run's kind (BENCH_NAMES), from the benchmarks' shared
// generator.
const std::vector<std::string>& names() {
  static const std::vector<std::string> all =
      bench::namePool(1040, 5, bench::nameKindFromEnv(), [](bench::ClerkNames& c) { return c.product(); });
  return all;
}

std::string number(long long i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06lld", i);
  return buf;
}

// A JAN-like code for two products in three, else empty; a maker's code from 300 for every other.
std::string jan(long long i) {
  if (i % 3 == 0) return {};
  char buf[24];
  std::snprintf(buf, sizeof buf, "49%011lld", (i * 1000003LL) % 100000000000LL);
  return buf;
}
std::string makerCode(long long i) {
  if (i % 2 == 0) return {};
  char buf[24];
  std::snprintf(buf, sizeof buf, "K-%04lld", (i * 7919LL) % 300);
  return buf;
}

Typ_Syouhin storedProduct(std::int32_t i) {
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.SyouhinNo = number(i);
  g.Hinmei = names()[static_cast<std::size_t>(i * 104729LL % static_cast<long long>(names().size()))];
  g.SyouhinCode1 = jan(i);
  g.SyouhinCode2 = makerCode(i);
  return g;
}

std::string keyOf(int t, const Typ_Syouhin& g) {
  const std::string& f = t == 0 ? g.SyouhinNo : t == 1 ? g.SyouhinCode1 : t == 2 ? g.SyouhinCode2 : g.Hinmei;
  return Fnc_CutAtNulAndTrim(f, 1);
}

// Table t of n products in key order (ties by record number, as the engine keeps equal keys). The
// keys' UTF-8 order is their code point order, the engine's.
void layOutTable(int t, std::int32_t n) {
  std::vector<std::pair<std::string, std::int32_t>> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) keys.emplace_back(keyOf(t, storedProduct(i)), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bench::layOutTable<Typ_SearchInfo>(
      idx::productTable(t, false), n, t == 0 ? 100 : 150,
      [&](int j) {
        const std::int32_t rec = keys[static_cast<std::size_t>(j)].second;
        return product::searchEntry(t, storedProduct(rec), rec);
      },
      true, n);
}

// The folder of n products, made the first time and opened the way the product program opens it
// (again, when it was not the folder open last, or when again is set).
// laidOut: the ledger put back as it was laid out first, opened as a program just started opens it.
void useFolder(std::int32_t n, bool again = false, bool laidOut = false) {
  static std::int32_t current = -1;
  if (current == n && !again && !laidOut) return;
  Fnc_CloseAllFiles();
  clearDataPaths();
  const fs::path prog = benchRoot() / ("prog" + std::to_string(n));
  const fs::path data = benchRoot() / ("data" + std::to_string(n));
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  const bool fresh = fs::create_directory(prog);
  if (fresh) {
    fs::create_directory(data);
    if (!Fnc_KanriWrite({"ベンチ商事", "", ""}, data.string())) std::abort();
  } else if (laidOut) {
    bench::putBackLaidOut(data);
  }
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) std::abort();
  if (fresh) {
    // Stored products: blank, without taking room; a new product's save reads none of them.
    if (fileOf(Gbl_FileNo[SLOT_GOODS])->truncate(std::int64_t{n} * 256) != 0) std::abort();
    for (int t = 0; t < 4; ++t) layOutTable(t, n);
    for (int t = 0; t < 4; ++t)
      if (!idx::checkTable(idx::productTable(t, false)).empty()) std::abort();
    bench::keepLaidOut(data);
    bench::flushFileSystem(data);  // no timed save writes the fixture out
  }
  current = n;
}

using bench::kBest;
using bench::kRealistic;
using bench::kWorst;

void BM_SaveNewProduct(benchmark::State& st) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  const auto load = static_cast<bench::LedgerWorkload>(st.range(1));
  const bool reopen = bench::reopenEverySave();
  useFolder(n, false, true);
  bench::NoFlush noFlush;
  if (st.range(2) == 0) plat::setFileSystem(&noFlush);
  std::mt19937 rng(7);
  Typ_Kanri count;
  records::readAt(SLOT_KANRI, KanriRec_Syouhin, count);
  long long next = count.Value1[0] + 1;
  static long long low = 0;  // below the last repetition's too
  std::string no;
  Typ_Syouhin g;
  const auto prepare = [&] {
    if (reopen) useFolder(n, true);
    g = Fnc_ClearSyouhin();
    no = number(next);
    switch (load) {
      case kRealistic: {
        const long long like = std::uniform_int_distribution<long long>(1, n)(rng);
        g.Hinmei = names()[std::uniform_int_distribution<std::size_t>(0, names().size() - 1)(rng)];
        g.SyouhinCode1 = jan(like);
        g.SyouhinCode2 = makerCode(like);
        break;
      }
      case kBest:
        g.Hinmei = "ﾟ" + no;  // after every stored key, full-width or half-width
        g.SyouhinCode1 = "9" + no;
        g.SyouhinCode2 = "Z" + no;
        break;
      case kWorst:
        no = "!" + std::to_string(1000000 - ++low);  // below every stored number, each below the last
        g.Hinmei = "\"" + no;                        // before every stored key but the empty codes
        g.SyouhinCode1 = "";
        g.SyouhinCode2 = "";
        break;
    }
    ++next;
    g.Tani = "本";
    g.Irisu = 120;
  };
  const auto save = [&] {
    std::int32_t rec = 0;
    return product::saveProduct(rec, no, g) == product::SaveOutcome::Saved;
  };
  bench::timeSaves(st, prepare, save);
  plat::setFileSystem(nullptr);
}

// ---- SQLite: the same products with their four indexes ----

sqlite3* useDatabase(std::int32_t n) {
  static std::map<std::int32_t, sqlite3*> open;
  if (auto it = open.find(n); it != open.end()) return it->second;
  const fs::path file = benchRoot() / ("products" + std::to_string(n) + ".sqlite");
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db,
               "CREATE TABLE product(rec INTEGER PRIMARY KEY, no TEXT, code1 TEXT, code2 TEXT, name TEXT, body BLOB);"
               "CREATE INDEX product1 ON product(no); CREATE INDEX product2 ON product(code1);"
               "CREATE INDEX product3 ON product(code2); CREATE INDEX product4 ON product(name);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO product VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  const std::string body(Typ_Syouhin::kSize, 'p');
  for (std::int32_t i = 1; i <= n; ++i) {
    const Typ_Syouhin g = storedProduct(i);
    sqlite3_bind_int(ins, 1, i);
    for (int t = 0; t < 4; ++t) sqlite3_bind_text(ins, 2 + t, keyOf(t, g).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 6, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  bench::flushFileSystem(benchRoot());
  open[n] = db;
  return db;
}

void BM_SqliteSaveNewProduct(benchmark::State& st) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  sqlite3* db = useDatabase(n);
  sqlite3_exec(db, st.range(1) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO product VALUES(NULL, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  const std::string body(Typ_Syouhin::kSize, 'p');
  std::mt19937 rng(7);
  long long next = n + 1;
  const auto insert = [&] {
    const long long like = std::uniform_int_distribution<long long>(1, n)(rng);
    const std::string no = number(next++);
    const std::string code1 = jan(like), code2 = makerCode(like);
    const std::string& name = names()[std::uniform_int_distribution<std::size_t>(0, names().size() - 1)(rng)];
    sqlite3_bind_text(ins, 1, no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, code1.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, code2.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 5, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    const bool done = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    return done;
  };
  for (int i = 0; i < bench::kUntimedSaves; ++i)
    if (!insert()) return st.SkipWithError("insert failed");
  for (auto _ : st)
    if (!insert()) st.SkipWithError("insert failed");
  sqlite3_finalize(ins);
}

void ledgers(benchmark::internal::Benchmark* b) {
  for (int flush : {1, 0})
    for (int load : {kRealistic, kBest, kWorst})
      for (int n : {10000, 100000}) b->Args({n, load, flush});
  b->ArgNames({"products", "workload", "flush"})->Unit(benchmark::kMicrosecond)->Iterations(bench::kTimedSaves);
}

void sqliteLedgers(benchmark::internal::Benchmark* b) {
  for (int flush : {1, 0})
    for (int n : {10000, 100000}) b->Args({n, flush});
  b->ArgNames({"products", "flush"})->Unit(benchmark::kMicrosecond)->Iterations(bench::kTimedSaves);
}

}  // namespace

BENCHMARK(BM_SaveNewProduct)->Apply(ledgers);
BENCHMARK(BM_SqliteSaveNewProduct)->Apply(sqliteLedgers);

int main(int argc, char** argv) {
  std::printf("names: %s\n", bench::nameKindLabel(bench::nameKindFromEnv()));
  return bench::runLedgerSaveBenchmarks(argc, argv, "BM_SaveNewProduct", "BM_SqliteSaveNewProduct", "products",
                                        "product save");
}
