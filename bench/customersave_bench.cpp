// Cost of saving one new customer into ledgers of 10k and 100k customers: the whole save (lock,
// count, duplicate check, the checks of the three tables, TOKUI and TOKUI2, the three search tables
// through the engine, the durable journal) through the files the customer program keeps open,
// against inserting the same row with its three indexes into SQLite with its own default
// durability (rollback journal, synchronous=FULL), as our save flushes its journal and files too.
//
// The ledgers are laid out directly: customer i has the number i in 6 digits, a company name from
// 400 realistic names and a shop name from 60, so tables 1 and 2 hold long runs of equal keys
// across blocks; table 0 in blocks of 100 (as ascending numbers leave it), tables 1 and 2 in blocks
// of 150. Three workloads:
//   realistic  the next number, a random company and shop of the lists (the middle of runs)
//   best       the next number, names after every stored one (every table appends)
//   worst      names before every stored one and a number below all (the front of full first
//              blocks: the most entries move, and a block splits)
// Each also without flushes on both sides (our journal and data files not synced, SQLite with
// synchronous=OFF), which measures the work itself where a busy disk's flushes drown it.
//
// As in bench_productsave: every repetition puts the ledger back as it was laid out, opens it as
// the program does and saves a hundred customers untimed, then times five hundred saves of a program
// that keeps its files open (LEDGERSAVE_REOPEN=1: a program just started, the folder opened again
// before every save); the fixtures flushed once after they are laid out and after each putting
// back; 100k / 10k for each workload and ours / SQLite at 100k printed with the spread of the
// repetitions (bench/ledger_save_report.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ledger_save_report.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "customer_ledger/core/customer_index.h"
#include "customer_ledger/core/customer_store.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/filesystem.h"
#include "platform/core/progdir.h"

namespace {

namespace fs = std::filesystem;

const fs::path& benchRoot() { return bench::benchRoot("customersave"); }

// The ledger's companies and shops, of the run's kind of names (BENCH_NAMES), from the benchmarks'
// shared generator.
const std::vector<std::string>& companies() {
  static const std::vector<std::string> names =
      bench::namePool(400, 5, bench::nameKindFromEnv(), [](bench::ClerkNames& c) { return c.company(); });
  return names;
}

const std::vector<std::string>& shops() {
  static const std::vector<std::string> names =
      bench::namePool(60, 6, bench::nameKindFromEnv(), [](bench::ClerkNames& c) { return c.shop(); });
  return names;
}

std::string number(long long i) {
  std::string s = std::to_string(i);
  return s.size() < 6 ? std::string(6 - s.size(), '0') + s : s;
}

Typ_Tokuisaki storedCustomer(std::int32_t i) {
  Typ_Tokuisaki t;
  t.TokuisakiNo = number(i);
  t.CompanyName = companies()[static_cast<std::size_t>(i * 7919LL % static_cast<long long>(companies().size()))];
  t.ShopName = shops()[static_cast<std::size_t>(i * 104729LL % static_cast<long long>(shops().size()))];
  return t;
}

// Table t of n customers in key order (ties by record number, as the engine keeps equal keys).
void layOutTable(int t, std::int32_t n) {
  std::vector<std::pair<std::string, std::int32_t>> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    const Typ_Tokuisaki c = storedCustomer(i);
    keys.emplace_back(Fnc_CutAtNulAndTrim(t == 0 ? c.TokuisakiNo : t == 1 ? c.CompanyName : c.ShopName, 1), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const idx::Table table = idx::customerTable(t, false);
  bench::layOutTable<Typ_SearchInfo>(
      table, n, t == 0 ? 100 : 150,
      [&](int j) {
        const std::int32_t rec = keys[static_cast<std::size_t>(j)].second;
        return customer::searchEntry(t, storedCustomer(rec), rec);
      },
      true, n);
}

// The folder of n customers, made the first time and opened the way the customer program opens it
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
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenTokuisakiFiles()) std::abort();
  if (fresh) {
    // Stored customers: blank, without taking room; a new customer's save reads none of them.
    if (fileOf(Gbl_FileNo[SLOT_TOKUI])->truncate(std::int64_t{n} * 256) != 0) std::abort();
    if (fileOf(Gbl_FileNo[SLOT_TOKUI2])->truncate(std::int64_t{n} * 512) != 0) std::abort();
    for (int t = 0; t < 3; ++t) layOutTable(t, n);
    for (int t = 0; t < 3; ++t)
      if (!idx::checkTable(idx::customerTable(t, false)).empty()) std::abort();
    bench::keepLaidOut(data);
    bench::flushFileSystem(data);  // no timed save writes the fixture out
  }
  current = n;
}

using bench::kBest;
using bench::kRealistic;
using bench::kWorst;

void BM_SaveNewCustomer(benchmark::State& st) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  const auto load = static_cast<bench::LedgerWorkload>(st.range(1));
  const bool reopen = bench::reopenEverySave();
  useFolder(n, false, true);
  bench::NoFlush noFlush;
  if (st.range(2) == 0) plat::setFileSystem(&noFlush);
  std::mt19937 rng(7);
  Typ_Kanri count;
  records::readAt(SLOT_KANRI, KanriRec_Tokuisaki, count);
  long long next = count.Value1[0] + 1;
  static long long low = 0;  // below the last repetition's too
  std::string no;
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  const auto prepare = [&] {
    if (reopen) useFolder(n, true);
    t = Typ_Tokuisaki{};
    t2 = Typ_Tokuisaki2{};
    no = number(next++);
    switch (load) {
      case kRealistic:
        t.CompanyName = companies()[std::uniform_int_distribution<std::size_t>(0, companies().size() - 1)(rng)];
        t.ShopName = shops()[std::uniform_int_distribution<std::size_t>(0, shops().size() - 1)(rng)];
        break;
      case kBest:
        t.CompanyName = "ﾟ" + no;  // after every stored name, full-width or half-width
        t.ShopName = "ﾟ" + no;
        break;
      case kWorst:
        no = "!" + std::to_string(1000000 - ++low);  // below every stored number, each below the last
        t.CompanyName = "\"" + no;                   // before every stored name
        t.ShopName = "\"" + no;
        break;
    }
    t2.Tel[0] = "03-1234-5678";
  };
  const auto save = [&] {
    std::int32_t rec = 0;
    return customer::saveCustomer(rec, no, t, t2) == customer::SaveOutcome::Saved;
  };
  bench::timeSaves(st, prepare, save);
  plat::setFileSystem(nullptr);
}

// ---- SQLite: the same customers with their three indexes ----

sqlite3* useDatabase(std::int32_t n) {
  static std::map<std::int32_t, sqlite3*> open;
  if (auto it = open.find(n); it != open.end()) return it->second;
  const fs::path file = benchRoot() / ("customers" + std::to_string(n) + ".sqlite");
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db,
               "CREATE TABLE customer(rec INTEGER PRIMARY KEY, no TEXT, company TEXT, shop TEXT, body BLOB);"
               "CREATE INDEX customer1 ON customer(no); CREATE INDEX customer2 ON customer(company);"
               "CREATE INDEX customer3 ON customer(shop);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO customer VALUES(?, ?, ?, ?, ?)", -1, &ins, nullptr);
  const std::string body(Typ_Tokuisaki::kSize + Typ_Tokuisaki2::kSize, 'c');
  for (std::int32_t i = 1; i <= n; ++i) {
    const Typ_Tokuisaki c = storedCustomer(i);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, Fnc_CutAtNulAndTrim(c.TokuisakiNo, 1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, Fnc_CutAtNulAndTrim(c.CompanyName, 1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, Fnc_CutAtNulAndTrim(c.ShopName, 1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 5, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  bench::flushFileSystem(benchRoot());
  open[n] = db;
  return db;
}

void BM_SqliteSaveNewCustomer(benchmark::State& st) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  sqlite3* db = useDatabase(n);
  sqlite3_exec(db, st.range(1) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO customer VALUES(NULL, ?, ?, ?, ?)", -1, &ins, nullptr);
  const std::string body(Typ_Tokuisaki::kSize + Typ_Tokuisaki2::kSize, 'c');
  std::mt19937 rng(7);
  long long next = n + 1;
  const auto insert = [&] {
    const std::string no = number(next++);
    const std::string& company = companies()[std::uniform_int_distribution<std::size_t>(0, companies().size() - 1)(rng)];
    const std::string& shop = shops()[std::uniform_int_distribution<std::size_t>(0, shops().size() - 1)(rng)];
    sqlite3_bind_text(ins, 1, no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, company.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, shop.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 4, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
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
  b->ArgNames({"customers", "workload", "flush"})->Unit(benchmark::kMicrosecond)->Iterations(bench::kTimedSaves);
}

void sqliteLedgers(benchmark::internal::Benchmark* b) {
  for (int flush : {1, 0})
    for (int n : {10000, 100000}) b->Args({n, flush});
  b->ArgNames({"customers", "flush"})->Unit(benchmark::kMicrosecond)->Iterations(bench::kTimedSaves);
}

}  // namespace

BENCHMARK(BM_SaveNewCustomer)->Apply(ledgers);
BENCHMARK(BM_SqliteSaveNewCustomer)->Apply(sqliteLedgers);

int main(int argc, char** argv) {
  return bench::runLedgerSaveBenchmarks(argc, argv, "BM_SaveNewCustomer", "BM_SqliteSaveNewCustomer", "customers",
                                        "customer save");
}
