// Data maintenance as a clerk meets it, against SQLite doing the same work in the same run: the
// product key rebuild of 100k products (the four tables) against SQLite's CREATE INDEX of the four
// keys on a loaded table, and the restore's look at a backup of those products (every table and
// every entry against its record) against that rebuild; the slip key rebuild of 100k headers (five
// tables and SCHECK) against SQLite loading the same rows and creating the five indexes; the CSV
// import of 10k and 100k products into an emptied ledger against SQLite reading the same file,
// loading its rows and creating the four indexes. Every measure runs on half-width kana names and on full-width ones
// (bench/clerk_names.h), the slip headers' customer names as well; the goals hold for the slower.
//
// A clerk runs each of these once, in a management program just started: so every run here is the
// first and only run of a freshly started process (this program started again with --child), in a
// data folder laid out afresh for it from a template that the program's own rebuild laid out, its
// files flushed to the disk before the child starts. The rounds alternate ours and the anchor's
// runs (the order turned every round), and the spread of the rounds is printed beside the medians.
// Each measure runs twice: as the programs run, flushing what they write (SQLite with its rollback
// journal and synchronous=FULL), and with no flush on either side (SQLite with journal and syncing
// off). The floor cases write the bytes of the rebuilt files alone, from memory taken fresh, as
// any rebuild writing these files must.
//
//   bench_maintenance [rounds] [filter]   rounds: 5 unless given; filter: 'a|b' runs the measures
//                                         whose names hold a or b
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/clerk_names.h"
#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/rebuild.h"
#include "management/maintenance/csv_import.h"
#include "management/maintenance/data_backup.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"

namespace {

namespace fs = std::filesystem;
using bench::openInto;
using bench::putBytes;

constexpr int kProducts = 100'000;
constexpr int kSlips = 100'000;

struct NoProgress : RebuildProgress {
  void setCaption(const std::string&) override {}
  void setRange(int, int) override {}
  void setValue(int) override {}
  void processEvents() override {}
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_maintenance: %s\n", what.c_str());
  std::exit(2);
}

// ---- the data ----

// The products in record order: numbers in order, code 1 a 13-digit article code, code 2 a short
// shelf code shared by about 200 products, and a product-like name, the same name often under
// several numbers, so every table but the first holds runs of equal keys.
struct ProductRow {
  std::string no, name, code1, code2;
};
using bench::NameKind;
std::vector<ProductRow> productRows(int n, NameKind kind) {
  std::vector<ProductRow> v;
  v.reserve(static_cast<std::size_t>(n));
  std::mt19937 rng(3);
  bench::ClerkNames names(3, kind);
  for (int i = 1; i <= n; ++i)
    v.push_back({std::to_string(i), names.product(),
                 "49" + std::to_string(std::uniform_int_distribution<long long>(10000000000LL, 99999999999LL)(rng)),
                 "T" + std::to_string(std::uniform_int_distribution<int>(1, 500)(rng))});
  return v;
}

// The file a clerk imports: number, name, spec, the two codes, colour, pieces, size, unit, prices.
std::string productCsv(const std::vector<ProductRow>& rows) {
  std::string text;
  for (const ProductRow& r : rows)
    text += r.no + "," + r.name + ",ｺｸｻﾝ," + r.code1 + "," + r.code2 + ",ｱｶ,12,M,ｺ,120,198\r\n";
  return plat::sjis::encode(text);
}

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

// The customer names a slip header copies: one per customer number, of the kind asked.
std::vector<std::pair<std::string, std::string>> customerNames(NameKind kind) {
  std::vector<std::pair<std::string, std::string>> v;
  bench::ClerkNames names(11, kind);
  for (int c = 0; c <= 300; ++c) {
    std::string company = names.company();
    v.push_back({std::move(company), names.shop()});
  }
  return v;
}

std::vector<SlipRow> slipRows() {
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
}

// ---- folders ----

// A run's folder: prog/ with the INI naming data/, which holds the data files.
void writeIni(const fs::path& dir) {
  fs::create_directories(dir / "prog");
  fs::create_directories(dir / "data");
  std::FILE* ini = std::fopen((dir / "prog" / "DazuriZ3.INI").c_str(), "wb");
  if (!ini) die("cannot write the INI");
  std::fprintf(ini, "[FILE]\r\nFOLDER=%s\r\n", (dir / "data").c_str());
  std::fclose(ini);
}

// Points the data paths at the folder's data files, nothing open.
void enter(const fs::path& dir) {
  Fnc_CloseAllFiles();
  setenv(plat::kProgramDirEnv, (dir / "prog").c_str(), 1);
  if (!Fnc_SetDataPaths(true)) die("data paths of " + dir.string());
}

// KANRI with every record (a shorter one is damaged) and the data version; counts set by the caller.
void layOutKanri(const fs::path& dir, const std::map<std::int32_t, std::int32_t>& counts) {
  openInto(SLOT_KANRI, dir / "data" / "KANRI.QVX", 256);
  Typ_Kanri winfo, blank;
  putBytes(SLOT_KANRI, KanriRec_Last, codec::encode(blank));
  winfo.Item[kWinfoVersionItem] = kDataVersion;
  putBytes(SLOT_KANRI, KanriRec_Winfo, codec::encode(winfo));
  for (const auto& [rec, n] : counts) {
    Typ_Kanri k;
    k.Value1[0] = n;
    putBytes(SLOT_KANRI, rec, codec::encode(k));
  }
  Fnc_CloseAllFiles();
}

// n products in GOODS, their four tables laid out by the program's own rebuild.
void layOutProducts(const fs::path& dir, int n, NameKind kind) {
  writeIni(dir);
  layOutKanri(dir, {{KanriRec_Syouhin, n}});
  openInto(SLOT_GOODS, dir / "data" / "GOODS.QVX", 256);
  std::string all;
  for (const ProductRow& r : productRows(n, kind)) {
    Typ_Syouhin s = Fnc_ClearSyouhin();
    s.SyouhinNo = r.no;
    s.SyouhinCode1 = r.code1;
    s.SyouhinCode2 = r.code2;
    s.Hinmei = r.name;
    std::string rec = codec::encode(s);
    rec.resize(256, '\0');
    all += rec;
  }
  putBytes(SLOT_GOODS, 1, all);
  enter(dir);
  NoProgress progress;
  if (!openKanriFile() || !Fnc_SyouhinSearchRebuild(progress)) die("laying out the product tables");
  Fnc_CloseAllFiles();
}

// 100k slip headers in DHEAD, their five tables and SCHECK laid out by the program's own rebuild.
void layOutSlips(const fs::path& dir, NameKind kind) {
  writeIni(dir);
  layOutKanri(dir, {{KanriRec_Denpyo, kSlips}});
  openInto(SLOT_DHEAD, dir / "data" / "DHEAD.QVX", kDheadRecordLength);
  std::string all;
  const auto names = customerNames(kind);
  for (const SlipRow& r : slipRows()) {
    Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
    h.DenpyoNo = Currency::fromUnits(r.no);
    h.TokuisakiRecNo = std::stoi(r.customer);
    h.CompanyName = names[static_cast<std::size_t>(h.TokuisakiRecNo)].first;
    h.ShopName = names[static_cast<std::size_t>(h.TokuisakiRecNo)].second;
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
  enter(dir);
  NoProgress progress;
  if (!openKanriFile() || !Fnc_DenpyoSearchRebuild(progress)) die("laying out the slip tables");
  Fnc_CloseAllFiles();
}

// The products' folder with the clerk's backup of it in backup/, taken by the program's own backup
// (the ledgers that hold nothing backed up empty).
void layOutProductsBackup(const fs::path& dir, const fs::path& products) {
  fs::copy(products, dir, fs::copy_options::recursive);
  writeIni(dir);
  fs::create_directories(dir / "backup");
  enter(dir);
  if (!openKanriFile()) die("KANRI");
  Fnc_CloseAllFiles();
  if (backUpDataSet((dir / "backup").string()) != SetCopy::Done) die("backing up the products' folder");
}

// A folder whose product ledger is empty: the import's initialisation finds nothing to delete.
void layOutEmpty(const fs::path& dir) {
  writeIni(dir);
  layOutKanri(dir, {});
}

// ---- SQLite ----

sqlite3* openDatabase(const fs::path& file, bool durable) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("sqlite open");
  const char* pragmas = durable ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                                : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;";
  if (sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr) != SQLITE_OK) die("sqlite pragmas");
  return db;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) die(std::string("sqlite: ") + (err ? err : sql));
}

constexpr char kProductSchema[] =
    "CREATE TABLE g(id INTEGER PRIMARY KEY, no TEXT, name TEXT, spec TEXT, code1 TEXT, code2 TEXT, iro TEXT,"
    " irisu INTEGER, size TEXT, tani TEXT, cost INTEGER, sale INTEGER)";
constexpr char kProductIndexes[] =
    "CREATE INDEX g1 ON g(no); CREATE INDEX g2 ON g(code1); CREATE INDEX g3 ON g(code2); CREATE INDEX g4 ON g(name);";

// The loaded, unindexed product table of the key rebuild's anchor.
void layOutProductTable(const fs::path& dir, NameKind kind) {
  fs::create_directories(dir);
  sqlite3* db = openDatabase(dir / "anchor.sqlite", false);
  exec(db, kProductSchema);
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO g VALUES(?, ?, ?, 'ｺｸｻﾝ', ?, ?, 'ｱｶ', 120, 'M', 'ｺ', 1200000, 1980000)", -1, &ins,
                     nullptr);
  int id = 0;
  for (const ProductRow& r : productRows(kProducts, kind)) {
    sqlite3_bind_int(ins, 1, ++id);
    int col = 2;
    for (const std::string* f : {&r.no, &r.name, &r.code1, &r.code2})
      sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// ---- the measures ----

// What a child runs, timed: the data folder (or the anchor's folder) prepared for it, and the
// files it needs beside (the CSV files in the root).
struct Run {
  fs::path dir, root;
  bool durable = true;
  NameKind names = NameKind::HalfWidth;
};

// The CSV file of n products of the run's kind of names, in the root.
std::string csvFile(const fs::path& root, int n, NameKind kind) {
  return (root / ("products" + std::to_string(n) + (kind == NameKind::FullWidth ? "-fw" : "") + ".csv")).string();
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Ours: the management program opens KANRI as its windows do, then runs the maintenance.
double ourRun(const Run& r, const std::function<bool()>& work) {
  enter(r.dir);
  if (!openKanriFile()) die("KANRI");
  bench::NoFlush noFlush;
  std::optional<plat::ScopedFileSystem> quiet;
  if (!r.durable) quiet.emplace(noFlush);
  const auto t0 = std::chrono::steady_clock::now();
  if (!work()) die("the run failed");
  const double s = seconds(t0);
  Fnc_CloseAllFiles();
  return s;
}

double productRebuild(const Run& r) {
  NoProgress progress;
  return ourRun(r, [&] { return Fnc_SyouhinSearchRebuild(progress); });
}

// What a restore looks at before it replaces anything, the whole backup: the management file, every
// file's records as it counts them, every search table and each entry against its record.
double restoreCheck(const Run& r) {
  return ourRun(r, [&] {
    std::string concerned;
    return dataBackupSound((r.dir / "backup").string(), concerned);
  });
}

// The clerk's restore of that backup over the folder: looked at, copied, looked at again, put in place.
double dataRestore(const Run& r) {
  return ourRun(r, [&] {
    Fnc_CloseAllFiles();
    return restoreDataSet((r.dir / "backup").string()) == SetCopy::Done;
  });
}

double slipRebuild(const Run& r) {
  NoProgress progress;
  return ourRun(r, [&] { return Fnc_DenpyoSearchRebuild(progress); });
}

// The clerk's import: the file's products replace the ledger's (initialise on).
double productImport(const Run& r, int n) {
  NoProgress progress;
  CsvImportOptions o;
  o.kind = kCsvProducts;
  o.initialise = true;
  const std::string csv = csvFile(r.root, n, r.names);
  return ourRun(r, [&] { return Fnc_InportData(csv, o, progress).result == CsvImport::Done; });
}

double sqliteCreateIndex(const Run& r) {
  sqlite3* db = openDatabase(r.dir / "anchor.sqlite", r.durable);
  const auto t0 = std::chrono::steady_clock::now();
  exec(db, kProductIndexes);
  const double s = seconds(t0);
  sqlite3_close(db);
  return s;
}

double sqliteSlips(const Run& r) {
  const std::vector<SlipRow> rows = slipRows();
  const auto names = customerNames(r.names);
  sqlite3* db = openDatabase(r.dir / "anchor.sqlite", r.durable);
  const auto t0 = std::chrono::steady_clock::now();
  exec(db,
       "CREATE TABLE d(id INTEGER PRIMARY KEY, no INTEGER, aite TEXT, hacchu TEXT, nouhin TEXT, tokui TEXT,"
       " seikyu TEXT, line TEXT, company TEXT, shop TEXT); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO d VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (const SlipRow& s : rows) {
    sqlite3_bind_int64(ins, 1, s.no);
    sqlite3_bind_int64(ins, 2, s.no);
    int col = 3;
    const auto& [company, shop] = names[static_cast<std::size_t>(std::stoi(s.customer))];
    for (const std::string* f : {&s.aite, &s.order, &s.delivery, &s.customer, &s.billing, &s.order, &company, &shop})
      sqlite3_bind_text(ins, col++, f->data(), static_cast<int>(f->size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  exec(db,
       "CREATE INDEX d1 ON d(no); CREATE INDEX d2 ON d(aite); CREATE INDEX d3 ON d(hacchu);"
       "CREATE INDEX d4 ON d(nouhin); CREATE INDEX d5 ON d(tokui, seikyu, line);");
  const double s = seconds(t0);
  sqlite3_close(db);
  return s;
}

// SQLite reading the CSV file: cut into lines and fields (no quotes in this file), each line's
// eleven columns bound as they stand, then the four indexes.
double sqliteImport(const Run& r, int n) {
  sqlite3* db = openDatabase(r.dir / "anchor.sqlite", r.durable);
  const auto t0 = std::chrono::steady_clock::now();
  std::string bytes;
  if (plat::fs().readWhole(csvFile(r.root, n, r.names), bytes) != plat::kErrNone)
    die("reading the CSV file");
  exec(db, kProductSchema);
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO g VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  std::int64_t id = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::size_t lineEnd = end > at && bytes[end - 1] == '\r' ? end - 1 : end;
    sqlite3_bind_int64(ins, 1, ++id);
    int col = 2;
    for (std::size_t f = at; col <= 12 && f <= lineEnd;) {
      std::size_t comma = bytes.find(',', f);
      if (comma == std::string::npos || comma > lineEnd) comma = lineEnd;
      if (col == 8 || col == 11 || col == 12)
        sqlite3_bind_int64(ins, col, std::strtoll(bytes.c_str() + f, nullptr, 10));
      else
        sqlite3_bind_text(ins, col, bytes.data() + f, static_cast<int>(comma - f), SQLITE_STATIC);
      ++col;
      f = comma + 1;
    }
    if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(ins);
    at = end + 1;
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  exec(db, kProductIndexes);
  const double s = seconds(t0);
  sqlite3_close(db);
  if (id != n) die("the anchor read " + std::to_string(id) + " lines");
  return s;
}

// The floor of a run that writes these files (the table files, mirrors and directories, and for an
// import the master file, as the template holds them): their bytes written from a buffer of 1 MB,
// each file once from its start, over the files (fresh: into new files), flushed together when
// durable. No layout, no keys: what the files' layout alone costs.
double writeFloor(const Run& r, const std::vector<std::string>& prefixes, bool fresh) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(r.dir / "data")) {
    const std::string name = e.path().filename().string();
    for (const std::string& p : prefixes)
      if (name.rfind(p, 0) == 0) files.push_back(e.path());
  }
  std::vector<std::uintmax_t> sizes;
  for (const fs::path& f : files) sizes.push_back(fs::file_size(f));
  if (fresh)
    for (const fs::path& f : files) fs::remove(f);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<char> buf(std::size_t{1} << 20, ' ');
  std::vector<int> fds;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int fd = ::open(files[i].c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) die("open " + files[i].string());
    for (std::uintmax_t done = 0; done < sizes[i];) {
      const std::size_t piece = std::min<std::uintmax_t>(sizes[i] - done, buf.size());
      if (::pwrite(fd, buf.data(), piece, static_cast<off_t>(done)) != static_cast<ssize_t>(piece)) die("pwrite");
      done += piece;
    }
    if (::ftruncate(fd, static_cast<off_t>(sizes[i])) != 0) die("ftruncate");
    fds.push_back(fd);
  }
  if (r.durable)
    for (int fd : fds) ::fdatasync(fd);
  const double s = seconds(t0);
  for (int fd : fds) ::close(fd);
  return s;
}

// A measure: what runs, in which template, over how many records.
struct Measure {
  std::string name;
  std::string templ;  // template folder under the root ("" for a fresh one)
  int records;
  std::function<double(const Run&)> run;
};

int importSizes[] = {10'000, 100'000};
constexpr NameKind kKinds[] = {NameKind::HalfWidth, NameKind::FullWidth};

// A measure's name ends in its kind of names; a template's name in "-fw" for full-width ones.
std::string kindTag(NameKind k) { return std::string(" [") + bench::nameKindLabel(k) + "]"; }
std::string templ(const std::string& base, NameKind k) { return k == NameKind::FullWidth ? base + "-fw" : base; }

std::vector<Measure> measures() {
  std::vector<Measure> m;
  for (const NameKind kind : kKinds)
    for (const bool durable : {true, false}) {
      const std::string tag = (durable ? "" : " no flush") + kindTag(kind);
      auto with = [durable, kind](auto f) {
        return [durable, kind, f](const Run& r) {
          Run d = r;
          d.durable = durable;
          d.names = kind;
          return f(d);
        };
      };
      m.push_back({"product key rebuild" + tag, templ("products", kind), kProducts, with(productRebuild)});
      m.push_back(
          {"SQLite CREATE INDEX x4" + tag, templ("anchor-products", kind), kProducts, with(sqliteCreateIndex)});
      m.push_back({"floor: product tables written" + tag, templ("products", kind), kProducts,
                   with([](const Run& r) { return writeFloor(r, {"GOODSS"}, false); })});
      // The look writes nothing, and the restore is what the clerk waits for after it, as the
      // program runs: each measured once for both flush settings.
      if (durable) {
        m.push_back({"restore check of 100k products" + kindTag(kind), templ("products-backup", kind), kProducts,
                     with(restoreCheck)});
        m.push_back({"data restore of 100k products" + kindTag(kind), templ("products-backup", kind), kProducts,
                     with(dataRestore)});
      }
      m.push_back({"slip key rebuild" + tag, templ("slips", kind), kSlips, with(slipRebuild)});
      m.push_back({"SQLite load + CREATE INDEX x5" + tag, "", kSlips, with(sqliteSlips)});
      m.push_back({"floor: slip tables written" + tag, templ("slips", kind), kSlips,
                   with([](const Run& r) { return writeFloor(r, {"DHEADS", "SCHECK"}, false); })});
      // The clerk's import replaces the ledger's products by the file's: into a ledger of as many
      // products laid out by the program, and the first import into an empty folder.
      for (const int n : importSizes) {
        const std::string k = std::to_string(n / 1000) + "k";
        const std::string t = templ(n == kProducts ? "products" : "products" + k, kind);
        m.push_back({"CSV import of " + k + " products over " + k + tag, t, n,
                     with([n](const Run& r) { return productImport(r, n); })});
        m.push_back({"CSV import of " + k + " products, first" + tag, "empty", n,
                     with([n](const Run& r) { return productImport(r, n); })});
        m.push_back({"SQLite reads " + k + " CSV lines, loads, CREATE INDEX x4" + tag, "", n,
                     with([n](const Run& r) { return sqliteImport(r, n); })});
        m.push_back({"floor: " + k + " product files written new" + tag, t, n,
                     with([](const Run& r) { return writeFloor(r, {"GOODS"}, true); })});
      }
    }
  return m;
}

// ---- the child ----

int child(const std::string& name, const fs::path& dir, const fs::path& root) {
  for (const Measure& m : measures())
    if (m.name == name) {
      rusage before{}, after{};
      ::getrusage(RUSAGE_SELF, &before);
      const double s = m.run(Run{dir, root});
      ::getrusage(RUSAGE_SELF, &after);
      std::printf("%.9f %ld\n", s, (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt));
      return 0;
    }
  die("no measure " + name);
}

// ---- the driver ----

// The templates the measures copy (those `needs` names) and the CSV files.
void layOutTemplates(const fs::path& root, const std::function<bool(const std::string&)>& needs) {
  for (const NameKind kind : kKinds) {
    if (needs(templ("products", kind)) || needs(templ("products-backup", kind)))
      layOutProducts(root / ("template-" + templ("products", kind)), kProducts, kind);
    if (needs(templ("products-backup", kind)))
      layOutProductsBackup(root / ("template-" + templ("products-backup", kind)),
                           root / ("template-" + templ("products", kind)));
    if (needs(templ("products10k", kind)))
      layOutProducts(root / ("template-" + templ("products10k", kind)), 10'000, kind);
    if (needs(templ("slips", kind))) layOutSlips(root / ("template-" + templ("slips", kind)), kind);
    if (needs(templ("anchor-products", kind)))
      layOutProductTable(root / ("template-" + templ("anchor-products", kind)), kind);
    for (const int n : importSizes) {
      const std::string bytes = productCsv(productRows(n, kind));
      std::FILE* f = std::fopen(csvFile(root, n, kind).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  if (needs("empty")) layOutEmpty(root / "template-empty");
  Fnc_CloseAllFiles();
}

struct Result {
  double seconds = 0;
  long faults = 0;
};

// Runs a measure in a child started afresh on a copy of its template; the copy is flushed first.
Result runChild(const std::string& self, const Measure& m, const fs::path& root) {
  const fs::path dir = root / "run";
  fs::remove_all(dir);
  if (m.templ.empty()) fs::create_directories(dir);
  else fs::copy(root / ("template-" + m.templ), dir, fs::copy_options::recursive);
  if (fs::exists(dir / "prog")) writeIni(dir);
  bench::flushFileSystem(dir);
  int out[2];
  if (::pipe(out) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(self.c_str(), self.c_str(), "--child", m.name.c_str(), dir.c_str(), root.c_str(), nullptr);
    std::_Exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t k; (k = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(k));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text.c_str(), "%lf %ld", &r.seconds, &r.faults) != 2)
    die("child " + m.name + " failed");
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3], argv[4]);
  // For a profile of one run: the templates laid out in a folder of one's own, which is kept.
  if (argc == 3 && std::strcmp(argv[1], "--layout") == 0) {
    layOutTemplates(argv[2], [](const std::string&) { return true; });
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string filter = argc > 2 ? argv[2] : "";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path& root = bench::benchRoot("maintenance");

  // The filter: parts separated by '|', a measure runs when its name holds one of them.
  auto chosen = [&](const std::string& name) {
    if (filter.empty()) return true;
    for (std::size_t from = 0;;) {
      const std::size_t bar = filter.find('|', from);
      const std::string part = filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      if (!part.empty() && name.find(part) != std::string::npos) return true;
      if (bar == std::string::npos) return false;
      from = bar + 1;
    }
  };
  std::vector<Measure> all;
  for (Measure& m : measures())
    if (chosen(m.name)) all.push_back(std::move(m));
  auto needs = [&](const std::string& t) {
    return std::any_of(all.begin(), all.end(), [&](const Measure& m) { return m.templ == t; });
  };
  std::printf("laying out the templates ...\n");
  std::fflush(stdout);
  layOutTemplates(root, needs);

  std::map<std::string, std::vector<Result>> results;
  for (int round = 0; round < rounds; ++round) {
    // Every round in another order, so that the machine's other users weigh on all alike.
    std::vector<const Measure*> order;
    for (const Measure& m : all) order.push_back(&m);
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(round + 1)));
    for (const Measure* m : order) results[m->name].push_back(runChild(self, *m, root));
    std::printf("round %d of %d done\n", round + 1, rounds);
    std::fflush(stdout);
  }
  fs::remove_all(root / "run");

  std::printf("\n%-52s %10s %10s %10s %12s %9s\n", "measure (first run of a fresh process)", "median ms", "min ms",
              "max ms", "records/s", "faults");
  for (const Measure& m : all) {
    std::vector<double> s, f;
    for (const Result& r : results[m.name]) s.push_back(r.seconds), f.push_back(static_cast<double>(r.faults));
    std::printf("%-52s %10.1f %10.1f %10.1f %12.0f %9.0f\n", m.name.c_str(), 1e3 * median(s),
                1e3 * *std::min_element(s.begin(), s.end()), 1e3 * *std::max_element(s.begin(), s.end()),
                m.records / median(s), median(f));
  }
  // Ours against the anchor: the ratio of the medians, and its spread over the rounds (each round's
  // own pair). The goal is judged on the slower kind of names.
  auto ratio = [&](const std::string& ours, const std::string& anchor, double goal) -> double {
    if (!results.count(ours) || !results.count(anchor)) return -1;
    std::vector<double> a, b, per;
    for (std::size_t i = 0; i < results[ours].size(); ++i) {
      a.push_back(results[ours][i].seconds);
      b.push_back(results[anchor][i].seconds);
      per.push_back(b.back() / a.back());
    }
    const double r = median(b) / median(a);
    std::printf("%s ÷ %s: records/s ratio %.2f (rounds %.2f to %.2f; goal >= %.1f)\n", ours.c_str(), anchor.c_str(), r,
                *std::min_element(per.begin(), per.end()), *std::max_element(per.begin(), per.end()), goal);
    return r;
  };
  auto both = [&](const std::string& ours, const std::string& anchor, double goal) {
    double slower = -1;
    for (const NameKind kind : kKinds) {
      const double r = ratio(ours + kindTag(kind), anchor + kindTag(kind), goal);
      if (r >= 0) slower = slower < 0 ? r : std::min(slower, r);
    }
    if (slower >= 0)
      std::printf("  %s, the slower kind of names: %.2f (goal >= %.1f: %s)\n", ours.c_str(), slower, goal,
                  slower >= goal ? "met" : "not met");
  };
  std::printf("\n");
  // The restore's look at a backup against the key rebuild of the same products: no slower.
  both("restore check of 100k products", "product key rebuild", 1.0);
  for (const std::string tag : {"", " no flush"}) {
    both("product key rebuild" + tag, "SQLite CREATE INDEX x4" + tag, 1.0);
    both("slip key rebuild" + tag, "SQLite load + CREATE INDEX x5" + tag, 1.0);
    for (const int n : importSizes) {
      const std::string k = std::to_string(n / 1000) + "k", anchor = "SQLite reads " + k + " CSV lines, loads, CREATE INDEX x4" + tag;
      both("CSV import of " + k + " products over " + k + tag, anchor, 0.5);
      both("CSV import of " + k + " products, first" + tag, anchor, 0.5);
    }
  }
  // What the files' layout alone costs, as a share of each run.
  std::printf("\n");
  auto share = [&](const std::string& floor, const std::string& run) {
    if (!results.count(floor) || !results.count(run)) return;
    std::vector<double> a, b;
    for (const Result& r : results[floor]) a.push_back(r.seconds);
    for (const Result& r : results[run]) b.push_back(r.seconds);
    std::printf("%s: %.0f ms, %.0f %% of %s\n", floor.c_str(), 1e3 * median(a), 100 * median(a) / median(b), run.c_str());
  };
  for (const NameKind kind : kKinds)
    for (const char* tag : {"", " no flush"}) {
      const std::string t = std::string(tag) + kindTag(kind);
      share("floor: product tables written" + t, "product key rebuild" + t);
      share("floor: slip tables written" + t, "slip key rebuild" + t);
      for (const int n : importSizes) {
        const std::string k = std::to_string(n / 1000) + "k";
        share("floor: " + k + " product files written new" + t, "CSV import of " + k + " products, first" + t);
      }
    }
  return 0;
}
