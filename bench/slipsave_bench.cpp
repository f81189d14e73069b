// Cost of saving a new 9-line slip into data folders holding 10k, 100k and 1M slips: the whole
// save (lock, counters, own number, 9 lines, header, billing day, five search tables, planned in
// memory, then its record appended to the data set's log and flushed, the files written, the log
// started afresh as it fills), against inserting the same header and lines with five indexes into
// SQLite.
// Durable: ours as it runs, SQLite with its write-ahead log (journal_mode=WAL,
// synchronous=FULL). Syncing off: ours with every flush skipped, against SQLite twice: with its
// log kept and synchronous=OFF (its log written, only not flushed), and
// with journal and syncing off - what each costs without the disk's flushes.
//
// The folders are laid out directly. Their search tables are complete: slip i has own number i,
// 伝票番号 i in 11 digits, order date 2000-01-01 + i / 50 days, delivery date three days later,
// customer i mod 200 + 1 billed on the order date; every table in blocks of 150 entries. The
// headers and lines of the stored slips are left blank (a sparse file): a new slip's save reads
// none of them. A saved slip goes to a random customer, so table 4 inserts in the middle of its
// blocks; its dates make three cases:
// - best: every saved slip dated a day after every stored one, so tables 2 and 3 append;
// - realistic: the day's slips all dated the last stored day, so each goes behind its equals;
// - worst: backdated to the first stored day, behind the 50 equal dates at the front of the tables.
// Every benchmark (case, durability, size) has a folder and a database of its own, removed when the
// next one starts. The program runs one case and size at a time, ours and the anchors' repetitions
// interleaved in a random order, so that the other users of the shared disk weigh on both alike,
// and prints each ratio to SQLite at 1M, of the wall clock and of the process's CPU time; for the
// durable saves also the median, 99th percentile and longest of the single saves of every
// repetition. After each durable save our program has its idle moment, as the programs' event
// loop has one after each save (the log is started afresh there once it is half full). SQLite's
// checkpoints run inside the commit that passes its log's threshold, so the durable save is
// measured both ways: the save alone (BM_SaveSlip, its idle moments timed apart and printed per
// save), and the save with the idle moment that follows it on the same clock
// (BM_SaveSlipWithIdle), whose medians and tail hold the fresh starts as SQLite's hold its
// checkpoints. SLIPSAVE_IDLE=0 leaves the idle moments out of the save alone, and the save that
// fills the log then starts it afresh itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/nine_line_slip.h"
#include "bench/median_reporter.h"
#include "bench/slip_anchor.h"
#include "common/foundation/write_ahead_log.h"
#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/core/program_idle.h"
#include "slip_entry/core/required.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_save.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPerBlock = 150;
constexpr int kCustomers = bench::kSlipCustomers;
constexpr int kPerDay = bench::kSlipsPerDay;
using bench::dateText;
using bench::digits;
using bench::storedSlip;
using Stored = bench::StoredSlip;

enum DateCase { kNewDay = 0, kSameDay = 1, kBackdated = 2 };
constexpr const char* kCaseNames[] = {"best (each slip a new date)", "realistic (the day's slips on one date)",
                                      "worst (backdated to the first date)"};

// The order day of the step-th slip saved into a folder of n slips.
int saveDay(DateCase c, std::int32_t n, std::int32_t step) {
  const int last = (n - 1) / kPerDay;
  return c == kNewDay ? last + 1 + step : c == kSameDay ? last : 0;
}

// The folder (or database) a benchmark of one case, durability and size works on.
std::string fixtureName(const char* kind, DateCase c, bool sync, std::int32_t n) {
  return std::string(kind) + "-case" + std::to_string(c) + (sync ? "-sync-" : "-nosync-") + std::to_string(n);
}

const fs::path& benchRoot() { return bench::benchRoot("slipsave"); }

Typ_DenpyoSearch entryOf(int t, const Stored& s) {
  Typ_DenpyoSearch e;
  e.RecNo = s.rec;
  e.DenpyoNo = Currency::fromUnits(s.rec);
  e.CompanyName = "株式会社ベンチ";
  e.AiteDenpyoNo = s.aite;
  e.HacchuDate = s.order;
  e.NouhinDate = s.delivery;
  e.Flag[1] = 9;
  switch (t) {
    case 0: e.KeyText = std::to_string(s.rec); break;
    case 1: e.KeyText = s.aite; break;
    case 2: e.KeyText = s.order; break;
    case 3: e.KeyText = s.delivery; break;
    default:
      e.KeyText = digits(s.customer, 10);
      e.KeyPart2 = "00" + s.billing;
      e.KeyPart3 = "00" + s.order;
  }
  return e;
}

// Through the platform's file system, as the programs' own bulk writes go: in the pieces it writes
// at once, which the page cache keeps them in.
void writeAt(int fd, std::int64_t offset, const std::string& bytes) {
  if (plat::fs().pwrite(fd, bytes.data(), bytes.size(), offset) != plat::kErrNone) std::abort();
}

// One search table of n slips in blocks of kPerBlock, in key order (ties by record number, as the
// engine places equal keys behind their equals).
void layOutTable(const fs::path& data, int t, std::int32_t n) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  if (t == 4)
    std::stable_sort(order.begin(), order.end(), [](std::int32_t a, std::int32_t b) {
      return storedSlip(a).customer < storedSlip(b).customer;
    });
  const std::string stem = "DHEADS" + std::to_string(t + 1);
  int table = ::open((data / (stem + ".QVX")).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  int dir = ::open((data / (stem + "S.QVX")).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  int mirrorFd = ::open((data / (stem + "M.QVX")).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (table < 0 || dir < 0 || mirrorFd < 0) std::abort();
  std::vector<std::int32_t> mirror(static_cast<std::size_t>(n));
  std::string dirBytes;
  const int blocks = (n + kPerBlock - 1) / kPerBlock;
  for (int b = 0; b < blocks; ++b) {
    const std::int64_t start = idx::regionStart(b + 1);
    const int first = b * kPerBlock, count = std::min(kPerBlock, n - first);
    std::string run;
    Typ_DenpyoSearch low, high;
    for (int j = 0; j < count; ++j) {
      const Typ_DenpyoSearch e = entryOf(t, storedSlip(order[static_cast<std::size_t>(first + j)]));
      run += codec::encode(e);
      mirror[static_cast<std::size_t>(e.RecNo - 1)] = static_cast<std::int32_t>(start + j);
      if (j == 0) low = e;
      high = e;
    }
    writeAt(table, (start - 1) * 256, run);
    Typ_DenpyoSearchInfo d;
    d.StartPos = static_cast<std::int32_t>(start);
    d.EndPos = static_cast<std::int32_t>(start + count - 1);
    d.LowKey = low.KeyText;
    d.HighKey = high.KeyText;
    d.LowKeyPart2 = low.KeyPart2;
    d.HighKeyPart2 = high.KeyPart2;
    d.LowKeyPart3 = low.KeyPart3;
    d.HighKeyPart3 = high.KeyPart3;
    dirBytes += codec::encode(d);
  }
  writeAt(mirrorFd, 0, std::string(reinterpret_cast<const char*>(mirror.data()), mirror.size() * 4));
  writeAt(dir, 0, dirBytes);
  ::close(table);
  ::close(dir);
  ::close(mirrorFd);
  Typ_Kanri counters;
  counters.Value1[0] = counters.Value1[1] = blocks;
  if (!records::writeAt(SLOT_KANRI, KanriRec_DenpyoTable + t, counters)) std::abort();
}

// The folder of n slips of one benchmark, made the first time and opened the way the slip entry
// program opens it; the previous benchmark's folder is removed (they are large at 1M).
void useFolder(std::int32_t n, const std::string& name) {
  static std::string current;
  if (current == name) return;
  Fnc_CloseAllFiles();
  clearDataPaths();
  if (!current.empty()) {
    fs::remove_all(benchRoot() / ("prog-" + current));
    fs::remove_all(benchRoot() / ("data-" + current));
  }
  const fs::path prog = benchRoot() / ("prog-" + name);
  const fs::path data = benchRoot() / ("data-" + name);
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  const bool fresh = fs::create_directory(prog);
  if (fresh) {
    fs::create_directory(data);
    Gbl_DenpyoNoKind = 0;
    if (!Fnc_KanriWrite({"ベンチ商事", "", ""}, data.string())) std::abort();
  }
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenDenpyoFiles()) std::abort();
  if (fresh) {
    Typ_Kanri k4;
    if (!records::readAt(SLOT_KANRI, KanriRec_Denpyo, k4)) std::abort();
    k4.Value1[kDenpyoHeadCount] = k4.Value1[kDenpyoNoCounter] = k4.Value1[kDenpyoLiveCount] = n;
    k4.Value1[kDenpyoLineCount] = 9 * n;
    if (!records::writeAt(SLOT_KANRI, KanriRec_Denpyo, k4)) std::abort();
    // Stored headers and lines: blank, without taking room.
    if (fileOf(Gbl_FileNo[SLOT_DHEAD])->truncate(std::int64_t{n} * 768) != 0) std::abort();
    if (fileOf(Gbl_FileNo[SLOT_DMEISAI])->truncate(std::int64_t{9} * n * 256) != 0) std::abort();
    for (int t = 0; t < 5; ++t) layOutTable(data, t, n);
    for (int t = 0; t < 5; ++t)
      if (!idx::checkTable(idx::slipTable(t, false)).empty()) std::abort();
    // SLIPSAVE_PAGE_CACHE=read-back: the folder's files flushed and dropped from the page cache,
    // then opened again, so that the saves find them as after a restart (read back as they are
    // needed) rather than as the layout's writes left them in the cache.
    if (const char* how = std::getenv("SLIPSAVE_PAGE_CACHE"); how && std::string_view(how) == "read-back") {
      Fnc_CloseAllFiles();
      bench::dropFromPageCache(data, /*readBack=*/false);
      if (!Fnc_OpenKanriFiles() || !Fnc_OpenDenpyoFiles()) std::abort();
    }
  }
  if (!records::readAt(SLOT_KANRI, KanriRec_Winfo, Gbl_Winfo)) std::abort();
  Gbl_KanriJisya = Typ_Kanri{};
  current = name;
}

// The slip the benchmark saves: after every stored date, a random customer, 9 lines.
void fillSlip(std::int32_t day, std::mt19937& rng) {
  bench::fillNineLineSlip(std::uniform_int_distribution<int>(1, kCustomers)(rng),
                          {dateText(day), dateText(day + 3), dateText(day)});
}

// For SLIPSAVE_SHOW_CALLS=1: the time the saves spend in each kind of file system call, on the
// clock around the call, per save (the save as a whole runs slower with it: each write asks the
// file's length first, to tell an append); in the durable saves the flushes too: the log's record,
// and where the log starts afresh, the data files side by side and its new header. A sampling profile cannot tell it: the engine's
// deep stacks do not unwind to the save within the stack that the samples copy, so a profile of
// the save alone loses the engine's samples and overstates its system calls.
class CallTimingFileSystem final : public plat::ForwardingFileSystem {
 public:
  using plat::ForwardingFileSystem::ForwardingFileSystem;
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    std::int64_t before = 0;
    target().size(fd, before, nullptr);  // not timed: it tells an append from a write in place
    std::size_t len = 0;
    for (int i = 0; i < count; ++i) len += iov[i].iov_len;
    const std::string& name = nameOf(fd);
    const bool log = name.ends_with(".JNL"), appended = !log && off >= before;
    // The log's header is written where it starts afresh; its records behind it.
    // A record that lengthens the log makes its flush write the file's inode as well.
    const bool lengthens = log && off + static_cast<std::int64_t>(len) > before;
    std::string kind = log && off == 0 ? "pwritev, log started afresh"
                       : lengthens     ? "pwritev, log record lengthening it"
                       : log           ? "pwritev, log record"
                       : appended      ? "pwritev, appended"
                                       : "pwritev, in place";
    if (log) lastLogWrite_[fd] = off == 0 ? "header" : lengthens ? "record lengthening it" : "record";
    if (!log) kind = perFile(kind, fd, appended ? " to " : " of ");
    return timed(kind, len, [&] { return target().pwritev(fd, iov, count, off); });
  }
  int dataSync(int fd) override {
    const auto j = lastLogWrite_.find(fd);
    const std::string kind = j != lastLogWrite_.end() ? "flush, log " + j->second : perFile("flush", fd);
    return timed(kind, 0, [&] { return target().dataSync(fd); });
  }
  int dataSyncAll(const int* fds, std::size_t count) override {
    return timed("flush, " + std::to_string(count) + " files side by side", 0,
                 [&] { return target().dataSyncAll(fds, count); });
  }
  int syncDir(const std::string& path) override {
    return timed("flush, folder", 0, [&] { return target().syncDir(path); });
  }
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    return timed("pread", len, [&] { return target().pread(fd, buf, len, off, got); });
  }
  int size(int fd, std::int64_t& bytes, bool* isDir) override {
    return timed(perFile("length", fd), 0, [&] { return target().size(fd, bytes, isDir); });
  }
  int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) override {
    return timed(perFile("lock test", fd), 0, [&] { return target().testLock(fd, start, len, held); });
  }
  int setLock(int fd, plat::LockType type, std::int64_t start, std::int64_t len) override {
    return timed("lock set or released", 0, [&] { return target().setLock(fd, type, start, len); });
  }
  int info(const std::string& path, plat::PathInfo& out, bool noFollow) override {
    return timed("path looked up", 0, [&] { return target().info(path, out, noFollow); });
  }
  int truncate(int fd, std::int64_t bytes) override {
    return timed("truncate", 0, [&] { return target().truncate(fd, bytes); });
  }
  // SLIPSAVE_SHOW_FILES=1: the appends, lengths and lock tests file by file.
  std::string perFile(std::string kind, int fd, const char* sep = " of ") {
    static const bool show = std::getenv("SLIPSAVE_SHOW_FILES") != nullptr;
    if (!show) return kind;
    const std::string& name = nameOf(fd);
    return kind + sep + name.substr(name.rfind('/') + 1);
  }
  // Prints and forgets what the saves of one benchmark spent.
  void show(const char* name, double saves) {
    double total = 0;
    for (const auto& [kind, k] : kinds_) total += k.ns;
    std::fprintf(stderr, "%s: %.1f us a save in file system calls\n", name, total / 1e3 / saves);
    for (const auto& [kind, k] : kinds_)
      std::fprintf(stderr, "  %-36s %6.2f us  %5.1f calls  %7.0f bytes\n", kind.c_str(), k.ns / 1e3 / saves,
                   static_cast<double>(k.calls) / saves, static_cast<double>(k.bytes) / saves);
    kinds_.clear();
  }

 private:
  struct Kind {
    double ns = 0;
    long calls = 0;
    double bytes = 0;
  };
  template <class Call>
  int timed(const std::string& kind, std::size_t bytes, Call call) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = call();
    const auto t1 = std::chrono::steady_clock::now();
    Kind& k = kinds_[kind];
    k.ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    ++k.calls;
    k.bytes += static_cast<double>(bytes);
    return rc;
  }
  // Most descriptors' files were opened before the benchmark put this file system in place: their
  // names are asked of the system once, and forgotten when the descriptor closes.
  int close(int fd) override {
    names_.erase(fd);
    lastLogWrite_.erase(fd);
    return target().close(fd);
  }
  int closeSoon(int fd) override {
    names_.erase(fd);
    lastLogWrite_.erase(fd);
    return target().closeSoon(fd);
  }
  const std::string& nameOf(int fd) {
    auto [it, fresh] = names_.try_emplace(fd);
    // A log is made under its spare name and renamed in, its descriptor kept: asked again until
    // then, so that its writes and flushes are told as the log's.
    if (fresh || it->second.ends_with(".new")) {
      char buf[4096];
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
      if (n > 0) it->second.assign(buf, static_cast<std::size_t>(n));
    }
    return it->second;
  }
  std::map<std::string, Kind> kinds_;
  std::map<int, std::string> names_;
  std::map<int, std::string> lastLogWrite_;  // by log descriptor: what its next flush makes last
};

// A durable benchmark's fixture, laid out without flushes, is flushed once before its first timing.
void flushOnce(bool sync, const char* kind, DateCase c, std::int32_t n) {
  static std::set<std::string> flushed;
  if (sync && flushed.insert(fixtureName(kind, c, sync, n)).second) bench::flushFileSystem(benchRoot());
}

// faultsBefore: bench::pageFaults() as the timed loop began.
void perSave(benchmark::State& st, double faultsBefore) {
  st.counters["per_save_us"] = benchmark::Counter(static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                  benchmark::Counter::OneK::kIs1000);
  st.counters["faults_per_save"] =
      (bench::pageFaults() - faultsBefore) / static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
}

// The durable saves one by one, on the clock around each, by who saved, case and size: their 99th
// percentile and longest beside the medians of the repetitions. And the time our program's idle
// moments took (the log started afresh there), by the same names: the number of them that took
// longer than kFreshStartUs tells, near enough, how many started the log afresh (one with nothing
// to do looks at a list of kept logs).
constexpr double kFreshStartUs = 100;
struct Singles {
  std::vector<double> us;
  double idleUs = 0;
  long longIdles = 0;
};
std::map<std::string, Singles>& singles() {
  static std::map<std::string, Singles> m;
  return m;
}
std::string singlesName(const char* who, DateCase c, std::int32_t n) {
  return std::string(who) + "/case:" + std::to_string(c) + "/n:" + std::to_string(n);
}
double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// SLIPSAVE_IDLE=0: no idle moment between the durable saves, each save starting the log afresh
// itself where it fills (as before the programs did that at their idle moments).
bool idleBetweenSaves() {
  const char* v = std::getenv("SLIPSAVE_IDLE");
  return !v || std::strcmp(v, "0") != 0;
}

// How the durable saves meet the idle moment that follows each: timed apart from the save (the
// save alone, as the clerk waits for it), or on the save's own clock (the save with its share of
// the idle work, as SQLite's saves hold their checkpoints).
enum class Idle { Apart, OnTheSavesClock };

void saveSlips(benchmark::State& st, bool sync, Idle how = Idle::Apart) {
  const auto c = static_cast<DateCase>(st.range(0));
  const auto n = static_cast<std::int32_t>(st.range(1));
  useFolder(n, fixtureName("folder", c, sync, n));
  flushOnce(sync, "folder", c, n);
  static plat::NoFlushFileSystem noFlush;
  static CallTimingFileSystem timingNoSync(noFlush), timingDurable;
  CallTimingFileSystem* timing = std::getenv("SLIPSAVE_SHOW_CALLS") ? sync ? &timingDurable : &timingNoSync : nullptr;
  plat::FileSystem* use = nullptr;  // the POSIX one
  if (timing)
    use = timing;
  else if (!sync)
    use = &noFlush;
  plat::setFileSystem(use);
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  std::mt19937 rng(3);
  Typ_Kanri k4;
  records::readAt(SLOT_KANRI, KanriRec_Denpyo, k4);
  std::int32_t step = k4.Value1[kDenpyoHeadCount] - n;
  const bool onTheSavesClock = how == Idle::OnTheSavesClock;
  Singles& one = singles()[singlesName(onTheSavesClock ? "ours with idle" : "ours", c, n)];
  // The program's event loop goes idle after every save (the clerk reads the slip's number and
  // types the next). The save alone: what it does there is timed apart, outside the save. The save
  // with its idle share: the idle moment right after the save, on the save's clock.
  const bool idle = sync && (onTheSavesClock || idleBetweenSaves());
  auto idleMoment = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    plat::runIdle();
    const double us = 1e6 * secondsSince(t0);
    one.idleUs += us;
    if (us > kFreshStartUs) ++one.longIdles;
  };
  // The rows share the folder: a log the save alone's rows left past its room is settled here,
  // outside the timing, so that no save of this row pays for theirs.
  if (onTheSavesClock) plat::runIdle();
  const double faults = bench::pageFaults();
  for (auto _ : st) {
    st.PauseTiming();
    if (idle && !onTheSavesClock) idleMoment();
    fillSlip(saveDay(c, n, step++), rng);
    st.ResumeTiming();
    std::int32_t rec = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (!Fnc_DenpyouWrite4(rec, nullptr, "20240315")) st.SkipWithError("save failed");
    if (idle && onTheSavesClock) idleMoment();
    if (sync) one.us.push_back(1e6 * secondsSince(t0));
  }
  plat::setMessageBoxHook({});
  plat::setFileSystem(nullptr);
  if (timing) timing->show(kCaseNames[c], static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1)));
  perSave(st, faults);
}

void BM_SaveSlip(benchmark::State& st) { saveSlips(st, true); }
void BM_SaveSlipWithIdle(benchmark::State& st) { saveSlips(st, true, Idle::OnTheSavesClock); }
void BM_SaveSlipNoSync(benchmark::State& st) { saveSlips(st, false); }

// ---- SQLite: the same slips, header and lines, with the five indexes ----

// The database of n slips of one benchmark; the previous benchmark's is closed and removed.
bench::SqliteSlips& useDatabase(std::int32_t n, const std::string& name) {
  static std::string current;
  static std::unique_ptr<bench::SqliteSlips> db;
  if (current == name) return *db;
  if (db) {
    db.reset();
    fs::remove(benchRoot() / (current + ".sqlite"));
  }
  current = name;
  db = std::make_unique<bench::SqliteSlips>(benchRoot() / (name + ".sqlite"), n, Typ_DenpyoHead::kSize,
                                            Typ_DenpyoMeisai::kSize);
  return *db;
}

using Anchor = bench::SqliteSlips::Mode;

void sqliteSaveSlips(benchmark::State& st, Anchor mode) {
  const auto c = static_cast<DateCase>(st.range(0));
  const auto n = static_cast<std::int32_t>(st.range(1));
  const bool sync = mode == Anchor::Durable;
  bench::SqliteSlips& db =
      useDatabase(n, fixtureName(mode == Anchor::JournalNoSync ? "slips-journal" : "slips", c, sync, n));
  flushOnce(sync, "slips", c, n);
  db.use(mode);
  std::mt19937 rng(3);
  Singles& one = singles()[singlesName("sqlite", c, n)];
  const double faults = bench::pageFaults();
  for (auto _ : st) {
    const int customer = std::uniform_int_distribution<int>(1, kCustomers)(rng);
    const auto t0 = std::chrono::steady_clock::now();
    if (!db.save(saveDay(c, n, db.saved(n)), customer)) st.SkipWithError("insert failed");
    if (sync) one.us.push_back(1e6 * secondsSince(t0));
  }
  perSave(st, faults);
}

void BM_SqliteSaveSlip(benchmark::State& st) { sqliteSaveSlips(st, Anchor::Durable); }
void BM_SqliteSaveSlipJournalNoSync(benchmark::State& st) { sqliteSaveSlips(st, Anchor::JournalNoSync); }
void BM_SqliteSaveSlipNoSync(benchmark::State& st) { sqliteSaveSlips(st, Anchor::NoJournalNoSync); }

// The three cases at 1M, the best also at 10k and 100k.
void casesAndSizes(benchmark::internal::Benchmark* b) {
  b->Args({kNewDay, 10000})->Args({kNewDay, 100000});
  for (int c : {kNewDay, kSameDay, kBackdated}) b->Args({c, 1000000});
  b->ArgNames({"case", "n"});
  // CPU time of the whole process: the flushes of a durable save run on several threads.
  b->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(0.5)->Repetitions(3);
  b->ReportAggregatesOnly(true);
}

// The durable saves wait on the shared disk, whose flushes now and then take ten times as long:
// more and longer repetitions, so that the median is not one such spell.
void durableCasesAndSizes(benchmark::internal::Benchmark* b) {
  casesAndSizes(b);
  b->MinTime(1.0)->Repetitions(9);
}

}  // namespace

BENCHMARK(BM_SaveSlip)->Apply(durableCasesAndSizes);
BENCHMARK(BM_SaveSlipWithIdle)->Apply(durableCasesAndSizes);
BENCHMARK(BM_SqliteSaveSlip)->Apply(durableCasesAndSizes);
BENCHMARK(BM_SaveSlipNoSync)->Apply(casesAndSizes);
BENCHMARK(BM_SqliteSaveSlipJournalNoSync)->Apply(casesAndSizes);
BENCHMARK(BM_SqliteSaveSlipNoSync)->Apply(casesAndSizes);

int main(int argc, char** argv) {
  // Ours and the anchor's repetitions interleaved in a random order, so that the other users of
  // the shared disk weigh on both alike, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin() + 1, args.end(),
                   [](const char* a) { return std::strstr(a, "random_interleaving") != nullptr; }))
    args.insert(args.begin() + 1, interleave);
  const bool filtered = std::any_of(args.begin() + 1, args.end(),
                                    [](const char* a) { return std::strstr(a, "benchmark_filter") != nullptr; });
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  bench::MedianKeeper reporter("per_save_us");
  if (filtered) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    // One case and size at a time, ours and its anchors together: interleaving them all would
    // lay out a folder and a database of each (6 GB at 1M) to keep them at once.
    // SLIPSAVE_ROWS=durable or nosync runs only those rows.
    const char* rows = std::getenv("SLIPSAVE_ROWS");
    const std::string only = rows ? rows : "";
    for (const char* group : {"BM_(Sqlite)?SaveSlip(WithIdle)?/",
                              "BM_(SaveSlipNoSync|SqliteSaveSlipJournalNoSync|SqliteSaveSlipNoSync)/"}) {
      if ((only == "durable" && std::strstr(group, "NoSync")) || (only == "nosync" && !std::strstr(group, "NoSync")))
        continue;
      for (const char* args : {"case:0/n:10000/", "case:0/n:100000/", "case:0/n:1000000/", "case:1/n:1000000/",
                               "case:2/n:1000000/"})
        benchmark::RunSpecifiedBenchmarks(&reporter, std::string(group) + args);
    }
  }
  // Per save in microseconds: the wall clock (the counter) and the process's CPU time.
  auto figures = [&](const std::string& name) {
    return std::pair{1e6 * reporter.median(name), 1e6 * reporter.median(name, bench::MedianKeeper::kCpuSeconds)};
  };
  auto line = [&](const char* what, const char* anchorName, int c, const std::string& ours, const std::string& anchor) {
    const auto [oursWall, oursCpu] = figures(ours);
    const auto [anchorWall, anchorCpu] = figures(anchor);
    if (oursWall > 0 && anchorWall > 0 && oursCpu > 0 && anchorCpu > 0)
      std::printf("9-line slip save at 1M, %s, %s: wall %.0f us against %s %.0f: ratio %.2f; CPU %.0f against %.0f: "
                  "ratio %.2f (goal <= 1.0)\n",
                  what, kCaseNames[c], oursWall, anchorName, anchorWall, oursWall / anchorWall, oursCpu, anchorCpu,
                  oursCpu / anchorCpu);
  };
  for (int c : {kNewDay, kSameDay, kBackdated}) {
    const std::string args = "/case:" + std::to_string(c) + "/n:1000000/";
    line("syncing off", "SQLite (journal off)", c, "BM_SaveSlipNoSync" + args, "BM_SqliteSaveSlipNoSync" + args);
    line("syncing off", "SQLite (WAL, syncing off)", c, "BM_SaveSlipNoSync" + args,
         "BM_SqliteSaveSlipJournalNoSync" + args);
  }
  for (int c : {kNewDay, kSameDay, kBackdated}) {
    const std::string args = "/case:" + std::to_string(c) + "/n:1000000/";
    line("durable, the save alone", "SQLite (WAL, synchronous=FULL)", c, "BM_SaveSlip" + args,
         "BM_SqliteSaveSlip" + args);
    line("durable, the save with its idle share", "SQLite (WAL, synchronous=FULL)", c, "BM_SaveSlipWithIdle" + args,
         "BM_SqliteSaveSlip" + args);
  }
  // The single durable saves of every repetition: median, 99th percentile and longest.
  auto at = [](std::vector<double>& v, double q) {
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
  };
  // Ours both ways against the same SQLite saves, whose checkpoints are inside them.
  for (int c : {kNewDay, kSameDay, kBackdated}) {
    auto& m = singles();
    const auto anchor = m.find(singlesName("sqlite", static_cast<DateCase>(c), 1000000));
    if (anchor == m.end() || anchor->second.us.empty()) continue;
    std::vector<double>& b = anchor->second.us;
    const double medianAnchor = at(b, 0.5), p99Anchor = at(b, 0.99);
    for (const char* who : {"ours", "ours with idle"}) {
      const auto ours = m.find(singlesName(who, static_cast<DateCase>(c), 1000000));
      if (ours == m.end() || ours->second.us.empty()) continue;
      std::vector<double>& a = ours->second.us;
      const bool withIdle = std::strcmp(who, "ours") != 0;
      const double median = at(a, 0.5), p99 = at(a, 0.99);
      std::printf("9-line slip save at 1M, durable, %s, single saves, %s: ours median %.0f p99 %.0f max %.0f us "
                  "(%zu saves; the idle moments %s %.1f us a save, %ld of them over %.0f us); SQLite (WAL) median "
                  "%.0f p99 %.0f max %.0f us (%zu saves): median ratio %.2f, p99 ratio %.2f (goal <= 1.0)\n",
                  kCaseNames[c], withIdle ? "the save with its idle share" : "the save alone", median, p99,
                  *std::max_element(a.begin(), a.end()), a.size(), withIdle ? "inside them" : "apart from them",
                  ours->second.idleUs / static_cast<double>(a.size()), ours->second.longIdles, kFreshStartUs,
                  medianAnchor, p99Anchor, *std::max_element(b.begin(), b.end()), b.size(), median / medianAnchor,
                  p99 / p99Anchor);
    }
  }
  benchmark::Shutdown();
  return 0;
}
