// Data maintenance at 100k records against SQLite in the same run: the slip search-key rebuild (the
// five slip tables and SCHECK from 100k headers in DHEAD) against SQLite loading the same rows and
// creating the same five indexes, and the CSV import of products (lines checked and written one by
// one through the ledger's journalled write, then the four product tables rebuilt) against SQLite
// loading the same rows and creating the four indexes. SQLite runs with journal and syncing off;
// our side runs without flushes (the journal is still written and removed per record). Wall clock,
// medians of three runs; the program prints the ratios.
//
// Each benchmark works in a data folder of its own, laid out at its first run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/median_reporter.h"
#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "management/maintenance/csv_import.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"

namespace {

namespace fs = std::filesystem;
using bench::openInto;
using bench::putBytes;

constexpr int kSlips = 100'000;

const fs::path& benchRoot() { return bench::benchRoot("maintenance"); }

struct NoProgress : RebuildProgress {
  void setCaption(const std::string&) override {}
  void setRange(int, int) override {}
  void setValue(int) override {}
  void processEvents() override {}
};

// A data folder of its own: the program folder with its INI naming the data folder, and KANRI with
// every record (a shorter one is damaged). Entered: the data paths point at it, nothing open.
void enterFolder(const std::string& name, bool create) {
  Fnc_CloseAllFiles();
  const fs::path prog = benchRoot() / name / "prog", data = benchRoot() / name / "data";
  setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  if (create) {
    fs::create_directories(prog);
    fs::create_directories(data);
    std::FILE* ini = std::fopen((prog / "DazuriZ3.INI").c_str(), "wb");
    std::fprintf(ini, "[FILE]\r\nFOLDER=%s\r\n", data.c_str());
    std::fclose(ini);
    openInto(SLOT_KANRI, data / "KANRI.QVX", 256);
    Typ_Kanri winfo, blank;
    putBytes(SLOT_KANRI, KanriRec_Last, codec::encode(blank));
    winfo.Item[kWinfoVersionItem] = kDataVersion;
    putBytes(SLOT_KANRI, KanriRec_Winfo, codec::encode(winfo));
    Fnc_CloseAllFiles();
  }
  if (!Fnc_SetDataPaths(true)) std::abort();
}

// ---- slip key rebuild ----

// The slips in record order: own numbers ascending, the partner's slip number random, order dates
// over one year with the day's slips on one date, delivery one to three days later, 300 customers
// (a few take most slips), billing at the month's end.
struct SlipRow {
  std::int64_t no;
  std::string aite, order, delivery, customer, billing;
};

std::string date(int dayOfYear) {
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int m = 0;
  while (m < 11 && dayOfYear >= kMonthDays[m]) dayOfYear -= kMonthDays[m++];
  char buf[32];
  std::snprintf(buf, sizeof buf, "2026%02d%02d", m + 1, dayOfYear + 1);
  return buf;
}

std::string monthEnd(const std::string& d) {
  static const char* kEnds[] = {"31", "28", "31", "30", "31", "30", "31", "31", "30", "31", "30", "31"};
  return d.substr(0, 6) + kEnds[std::stoi(d.substr(4, 2)) - 1];
}

const std::vector<SlipRow>& slipRows() {
  static const std::vector<SlipRow> rows = [] {
    std::vector<SlipRow> v;
    std::mt19937 rng(11);
    for (int n = 1; n <= kSlips; ++n) {
      SlipRow r;
      r.no = n;
      r.aite = std::to_string(std::uniform_int_distribution<int>(100000, 999999)(rng));
      const int day = (n - 1) * 365 / kSlips;
      r.order = date(day);
      r.delivery = date(std::min(364, day + std::uniform_int_distribution<int>(1, 3)(rng)));
      const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
      r.customer = std::to_string(1 + static_cast<int>(300 * u * u * u));
      r.billing = monthEnd(r.delivery);
      v.push_back(std::move(r));
    }
    return v;
  }();
  return rows;
}

void useSlipFolder() {
  static bool built = false;
  enterFolder("slips", !built);
  if (!built) {
    openInto(SLOT_KANRI, Gbl_KanriPath, 256);
    Typ_Kanri slips;
    slips.Value1[0] = kSlips;
    putBytes(SLOT_KANRI, KanriRec_Denpyo, codec::encode(slips));
    openInto(SLOT_DHEAD, Gbl_DheadPath, kDheadRecordLength);
    std::string all;
    all.reserve(static_cast<std::size_t>(kSlips) * kDheadRecordLength);
    for (const SlipRow& r : slipRows()) {
      Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
      h.DenpyoNo = Currency::fromUnits(r.no);
      h.TokuisakiRecNo = std::stoi(r.customer);
      h.CompanyName = "ﾏﾙﾔﾏ ｼｮｳｼﾞ";
      h.ShopName = "ﾎﾝﾃﾝ";
      h.AiteDenpyoNo = r.aite;
      h.HacchuDate = r.order;
      h.NouhinDate = r.delivery;
      h.SeikyuDate = r.billing;
      h.MeisaiRecNo[0] = static_cast<std::int32_t>(r.no);
      std::string rec = codec::encode(h);
      rec.resize(kDheadRecordLength, '\0');
      all += rec;
    }
    putBytes(SLOT_DHEAD, 1, all);
    Fnc_CloseAllFiles();
    built = true;
  }
  if (!Fnc_OpenKanriFiles()) std::abort();
}

void rate(benchmark::State& st, int records) {
  st.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * records, benchmark::Counter::kIsRate);
}

void BM_SlipKeyRebuild100k(benchmark::State& st) {
  useSlipFolder();
  NoProgress progress;
  for (auto _ : st)
    if (!Fnc_DenpyoSearchRebuild(progress)) st.SkipWithError("rebuild failed");
  Fnc_CloseAllFiles();
  rate(st, kSlips);
}

// Opens a fresh anchor database in the benchmark's folder.
sqlite3* anchor(const char* name, const char* schema) {
  static int round = 0;
  const fs::path file = benchRoot() / (std::string(name) + std::to_string(round++) + ".sqlite");
  return bench::openAnchorDatabase(file, schema);
}
void dropAnchor(sqlite3* db) {
  const std::string file = sqlite3_db_filename(db, "main");
  sqlite3_close(db);
  fs::remove(file);
}

// One run of an anchor: the rows loaded into a fresh table through the insert statement (bind
// fills in row i), then the indexes created; the database removed untimed.
template <class Bind>
void loadAndIndex(benchmark::State& st, const char* name, const char* schema, const char* insert, std::size_t rows,
                  Bind bind, const char* indexes) {
  sqlite3* db = anchor(name, schema);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, insert, -1, &ins, nullptr);
  for (std::size_t i = 0; i < rows; ++i) {
    bind(ins, i);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, indexes, nullptr, nullptr, nullptr) != SQLITE_OK)
    st.SkipWithError("create index failed");
  st.PauseTiming();
  dropAnchor(db);
  st.ResumeTiming();
}

void BM_SqliteSlipLoadAndIndex100k(benchmark::State& st) {
  const std::vector<SlipRow>& rows = slipRows();
  for (auto _ : st)
    loadAndIndex(
        st, "slips",
        "CREATE TABLE d(id INTEGER PRIMARY KEY, no INTEGER, aite TEXT, hacchu TEXT, nouhin TEXT, tokui TEXT,"
        " seikyu TEXT, line TEXT); BEGIN",
        "INSERT INTO d VALUES(?, ?, ?, ?, ?, ?, ?, ?)", rows.size(),
        [&](sqlite3_stmt* ins, std::size_t i) {
          const SlipRow& r = rows[i];
          sqlite3_bind_int64(ins, 1, r.no);
          sqlite3_bind_int64(ins, 2, r.no);
          int col = 3;
          for (const std::string* f : {&r.aite, &r.order, &r.delivery, &r.customer, &r.billing, &r.order})
            sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
        },
        "CREATE INDEX d1 ON d(no); CREATE INDEX d2 ON d(aite); CREATE INDEX d3 ON d(hacchu);"
        "CREATE INDEX d4 ON d(nouhin); CREATE INDEX d5 ON d(tokui, seikyu, line);");
  rate(st, kSlips);
}

// ---- CSV import of products ----

struct ProductRow {
  std::string no, name, code1, code2;
};

const std::vector<ProductRow>& productRows(int n) {
  static std::vector<ProductRow> rows;
  if (static_cast<int>(rows.size()) != n) {
    rows.clear();
    std::mt19937 rng(5);
    bench::ProductNames names(5);
    for (int i = 1; i <= n; ++i)
      rows.push_back({std::to_string(i), names.next(),
                      "49" + std::to_string(std::uniform_int_distribution<long long>(10000000000LL, 99999999999LL)(rng)),
                      "T" + std::to_string(std::uniform_int_distribution<int>(1, 500)(rng))});
  }
  return rows;
}

// The file a clerk imports: number, name, spec, the two codes, colour, pieces, size, unit, prices.
std::string productCsv(int n) {
  const fs::path file = benchRoot() / ("products" + std::to_string(n) + ".csv");
  if (!fs::exists(file)) {
    std::string text;
    for (const ProductRow& r : productRows(n))
      text += r.no + "," + r.name + ",ｺｸｻﾝ," + r.code1 + "," + r.code2 + ",ｱｶ,12,M,ｺ,120,198\r\n";
    const std::string bytes = plat::sjis::encode(text);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return file.string();
}

void BM_CsvImportProducts(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  static bool built = false;
  enterFolder("import", !built);
  built = true;
  const std::string csv = productCsv(n);
  bench::NoFlush noFlush;
  plat::ScopedFileSystem use(noFlush);
  NoProgress progress;
  CsvImportOptions o;
  o.kind = kCsvProducts;
  o.initialise = true;  // every run imports into an emptied ledger
  for (auto _ : st)
    if (Fnc_InportData(csv, o, progress) != CsvImport::Done) st.SkipWithError("import failed");
  Fnc_CloseAllFiles();
  rate(st, n);
}

void BM_SqliteProductLoadAndIndex(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::vector<ProductRow>& rows = productRows(n);
  for (auto _ : st)
    loadAndIndex(
        st, "products",
        "CREATE TABLE g(id INTEGER PRIMARY KEY, no TEXT, name TEXT, spec TEXT, code1 TEXT, code2 TEXT, iro TEXT,"
        " irisu INTEGER, size TEXT, tani TEXT, cost INTEGER, sale INTEGER); BEGIN",
        "INSERT INTO g VALUES(?, ?, ?, 'ｺｸｻﾝ', ?, ?, 'ｱｶ', 120, 'M', 'ｺ', 1200000, 1980000)", rows.size(),
        [&](sqlite3_stmt* ins, std::size_t i) {
          const ProductRow& r = rows[i];
          sqlite3_bind_int64(ins, 1, static_cast<std::int64_t>(i) + 1);
          int col = 2;
          for (const std::string* f : {&r.no, &r.name, &r.code1, &r.code2})
            sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
        },
        "CREATE INDEX g1 ON g(no); CREATE INDEX g2 ON g(code1); CREATE INDEX g3 ON g(code2); CREATE INDEX g4 ON g(name);");
  rate(st, n);
}

void once(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

// The import's size: its lines are written one by one, so 100k takes minutes; IMPORT_RECORDS sets it.
int importRecords() {
  const char* v = std::getenv("IMPORT_RECORDS");
  return v ? std::atoi(v) : 100'000;
}

}  // namespace

BENCHMARK(BM_SlipKeyRebuild100k)->Apply(once);
BENCHMARK(BM_SqliteSlipLoadAndIndex100k)->Apply(once);
BENCHMARK(BM_CsvImportProducts)->Apply(once)->Arg(importRecords());
BENCHMARK(BM_SqliteProductLoadAndIndex)->Apply(once)->Arg(importRecords());

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper keeper("records_per_s");
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto ratio = [&](const char* what, const char* ours, const char* anchor) {
    const double a = keeper.median(ours), b = keeper.median(anchor);
    if (a > 0 && b > 0)
      std::printf("%s: %.0f records/s against SQLite load + CREATE INDEX %.0f: ratio %.3f (goal >= 1.0)\n", what, a, b,
                  a / b);
  };
  ratio("slip key rebuild of 100k", "BM_SlipKeyRebuild100k", "BM_SqliteSlipLoadAndIndex100k");
  ratio(("CSV import of " + std::to_string(importRecords()) + " products").c_str(), "BM_CsvImportProducts",
        "BM_SqliteProductLoadAndIndex");
  benchmark::Shutdown();
  return 0;
}
