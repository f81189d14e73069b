// The invoice run's finding: the slips of one billing date for each of 10,000 customers, one
// Fnc_SearchSeikyuDenpyo call per customer, as a print command over all customers makes them. One
// iteration is the whole run over the 10,000 customers. Against it, the same per-customer query on
// an indexed SQLite table (index on customer and date; journal and sync off).
//
//   realistic: 12 billing dates a customer, 3 slips each (360,000 entries), one date asked;
//   best:      one date, one slip a customer (10,000 entries);
//   worst:     the realistic table asked for a 31-day range (31 lookups a customer).
//
// The table is laid out directly in key order, 150 entries a block, one deleted slip in ten.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/foundation/filesets.h"
#include "common/index/index_records.h"
#include "common/index/billing_slip_finder.h"

namespace {

namespace fs = std::filesystem;
constexpr int kCustomers = 10'000;
constexpr int kPerBlock = 150;

struct Shape {
  const char* name;
  int dates, slipsPerDate;
};
constexpr Shape kRealistic{"realistic", 12, 3}, kBest{"best", 1, 1};

std::string dateOf(int month) {  // the 20th of month 1..12 of 2009
  char buf[24];  // room for any int, so that the compiler sees no cut
  std::snprintf(buf, sizeof buf, "2009%02d20", month);
  return buf;
}

std::string customerKey(int c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010d", c);
  return buf;
}

int entries(const Shape& s) { return kCustomers * s.dates * s.slipsPerDate; }

// Entry i of the table in key order: customer, date, slip.
Typ_DenpyoSearch entryAt(const Shape& s, int i) {
  const int perCustomer = s.dates * s.slipsPerDate;
  const int c = i / perCustomer + 1, d = (i % perCustomer) / s.slipsPerDate + 1;
  Typ_DenpyoSearch e;
  e.KeyText = customerKey(c);
  e.KeyPart2 = "00" + dateOf(s.dates == 1 ? 6 : d);
  e.KeyPart3 = e.KeyPart2;
  e.RecNo = i + 1;
  e.DelFlag = i % 10 == 9 ? 1 : 0;
  return e;
}

const fs::path& root() { return bench::benchRoot("billing"); }

void useTable(const Shape& s) {
  static const Shape* open = nullptr;
  if (open == &s) return;
  Fnc_CloseAllFiles();
  const fs::path dir = root() / s.name;
  const bool built = fs::exists(dir);
  fs::create_directories(dir);
  const idx::Table t = idx::slipTable(4, false);
  bench::openInto(SLOT_KANRI, dir / "KANRI.QVX", 256);
  bench::openInto(t.tableSlot, dir / "DHEADS5.QVX", 256);
  bench::openInto(t.mirrorSlot, dir / "DHEADS5M.QVX", 4);
  bench::openInto(t.dirSlot, dir / "DHEADS5S.QVX", 128);
  if (!built)
    bench::layOutTable<Typ_DenpyoSearchInfo>(t, entries(s), kPerBlock, [&](int i) { return entryAt(s, i); },
                                             /*padRegions=*/false, entries(s));
  open = &s;
}

void runOurs(benchmark::State& st, const Shape& s, const std::string& from, const std::string& to, int expected) {
  useTable(s);
  std::vector<std::int32_t> list;
  for (auto _ : st) {
    long total = 0;
    for (int c = 1; c <= kCustomers; ++c) {
      std::int32_t count = 0;
      if (!Fnc_SearchSeikyuDenpyo(c, from, list, count, to)) st.SkipWithError("finder failed");
      total += count;
    }
    if (total != expected) st.SkipWithError("wrong number of slips");
    benchmark::DoNotOptimize(list.data());
  }
  st.counters["customers/s"] = benchmark::Counter(double(kCustomers) * double(st.iterations()), benchmark::Counter::kIsRate);
}

// Live slips of one date over all customers: nine of every ten.
int liveSlips(const Shape& s, int dates) {
  int n = 0;
  for (int i = 0; i < entries(s); ++i) {
    const Typ_DenpyoSearch e = entryAt(s, i);
    if (e.DelFlag == 0 && (dates == 12 || e.KeyPart2 == "00" + dateOf(6))) ++n;
  }
  return n;
}

void BM_BillingDate_Realistic(benchmark::State& st) { runOurs(st, kRealistic, "2009/06/20", "", liveSlips(kRealistic, 1)); }
void BM_BillingDate_Best(benchmark::State& st) { runOurs(st, kBest, "2009/06/20", "", liveSlips(kBest, 1)); }
void BM_BillingRange31Days_Worst(benchmark::State& st) {
  runOurs(st, kRealistic, "2009/06/01", "2009/07/01", liveSlips(kRealistic, 1));
}

// ---- SQLite: the same slips, an index on (customer, date) ----

sqlite3* database(const Shape& s) {
  static sqlite3* dbs[2] = {nullptr, nullptr};
  sqlite3*& db = dbs[&s == &kBest ? 1 : 0];
  if (db) return db;
  if (sqlite3_open((root() / (std::string(s.name) + ".sqlite")).c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE s(cust INTEGER, date TEXT, del INTEGER, rec INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO s VALUES(?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < entries(s); ++i) {
    const Typ_DenpyoSearch e = entryAt(s, i);
    const std::string date = e.KeyPart2.substr(2);
    sqlite3_bind_int(ins, 1, std::stoi(e.KeyText));
    sqlite3_bind_text(ins, 2, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 3, e.DelFlag);
    sqlite3_bind_int(ins, 4, e.RecNo);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE INDEX sc ON s(cust, date)", nullptr, nullptr, nullptr);
  return db;
}

void runSqlite(benchmark::State& st, const Shape& s, const char* from, const char* to, int expected) {
  sqlite3* db = database(s);
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT rec FROM s INDEXED BY sc WHERE cust = ? AND date BETWEEN ? AND ? AND del = 0 "
                         "ORDER BY date, rowid",
                         -1, &q, nullptr) != SQLITE_OK)
    std::abort();
  std::vector<std::int32_t> list;
  for (auto _ : st) {
    long total = 0;
    for (int c = 1; c <= kCustomers; ++c) {
      list.clear();
      sqlite3_bind_int(q, 1, c);
      sqlite3_bind_text(q, 2, from, -1, SQLITE_STATIC);
      sqlite3_bind_text(q, 3, to, -1, SQLITE_STATIC);
      while (sqlite3_step(q) == SQLITE_ROW) list.push_back(sqlite3_column_int(q, 0));
      sqlite3_reset(q);
      total += static_cast<long>(list.size());
    }
    if (total != expected) st.SkipWithError("wrong number of slips");
    benchmark::DoNotOptimize(list.data());
  }
  sqlite3_finalize(q);
  st.counters["customers/s"] = benchmark::Counter(double(kCustomers) * double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_Sqlite_BillingDate_Realistic(benchmark::State& st) {
  runSqlite(st, kRealistic, "20090620", "20090620", liveSlips(kRealistic, 1));
}
void BM_Sqlite_BillingDate_Best(benchmark::State& st) { runSqlite(st, kBest, "20090620", "20090620", liveSlips(kBest, 1)); }
void BM_Sqlite_BillingRange31Days_Worst(benchmark::State& st) {
  runSqlite(st, kRealistic, "20090601", "20090701", liveSlips(kRealistic, 1));
}

}  // namespace

BENCHMARK(BM_BillingDate_Best)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_BillingDate_Best)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillingDate_Realistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_BillingDate_Realistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillingRange31Days_Worst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_BillingRange31Days_Worst)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
