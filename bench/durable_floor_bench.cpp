// What a durable 9-line slip save at 1M slips must wait for, measured without any engine around
// it, against SQLite's durable save (its write-ahead log, synchronous=FULL) of the same
// slip in the same run, in each workload of bench_slipsave (best, realistic, worst), the rounds of
// every variant interleaved in a random order so that the other users of the shared disk weigh on
// all alike.
//
// The floor makes the save's file operations and nothing else, in the order the crash rules ask:
//   1. the journal of the save's before-images written and flushed (whole before it is live), then
//      made live (before any data): behind the idle header of the journal file kept under its own
//      name, then that header made live and flushed again; or, as earlier versions did, under a
//      spare name, then given the journal's name and the folder flushed;
//   2. the bytes the real save writes (bench/slip_floor.h), written into the 19 files of a
//      1M-slip folder of their real lengths (header, lines, counters, the number check, and table,
//      directory and mirror of five search tables), every file that grows made longer by exactly
//      what the save adds, and all of them flushed side by side (the data before the journal goes);
//   3. the journal made idle by its header and flushed, or taken away and the folder flushed (its
//      going before the save is reported).
// The journal's size is the median of the real save's in the workload. The cheapest legal sequence
// is looked for among:
// - the journal file made, flushed, renamed in, then unlinked, its descriptor closed on another
//   thread once it is gone (closing an unlinked file's last descriptor frees, here discards, its
//   blocks): what the save did two versions ago;
// - one journal file kept: written over under its spare name, renamed in and renamed back (no file
//   made or freed a save; its length changes only while a journal is longer than any before): what
//   the save did before;
// - one journal file kept under the journal's own name: its body written behind the idle header and
//   flushed, the live header written and flushed, and after the data the idle header written and
//   flushed (no name changes, no folder flushed): what the save did last before it wrote a log;
// - the same, each data file's writeback started as soon as its bytes are written;
// - the same, space reserved a megabyte ahead (the length kept) in every file that grows, so that
//   a write past the end finds its blocks allocated.
// In all of them the moved entries' mirror values go out by pwrite, those that share a block or
// lie in neighbouring blocks in one call, as the save's commit writes them; beside them the same
// values stored through a mapping of the mirror, as the commit stored them before (a mirror
// written in large pieces is cached in large folios, and a store marks a whole folio dirty, so
// the flush writes up to 2 MB for it).
// Beside them two measures of what the wait is made of, which no save may do: the same bytes with
// none appended (no file grows, so no flush writes an inode), and the save's bytes in one file;
// and the floor of the log the save writes now: the
// save's after-images appended to one log file (written in place, its length kept) and flushed
// once, the data written without a flush (other programs see it at once), a checkpoint every 64
// saves flushing the data files and emptying the log, its share counted in each save.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/slip_anchor.h"
#include "bench/slip_floor.h"
#include "platform/core/filesystem.h"

namespace {

namespace fs = std::filesystem;
using namespace bench::slipfloor;

void check(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::abort();
  }
}

void syncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(fd >= 0 && ::fsync(fd) == 0, "folder flush");
  ::close(fd);
}

// How the journal file is had and the data step goes; the last two are measures only.
enum class Way {
  MadeAndUnlinked,
  KeptRenamed,
  Kept,
  KeptMirrorStored,
  KeptWritebackStarted,
  KeptReserved,
  KeptNoneGrows,
  KeptOneFile,
  LoggedAfterImages,
};

// The write-ahead log: its length, written once, and the saves between checkpoints.
constexpr long kLogBytes = 4L << 20;
constexpr int kCheckpointEvery = 64;

// The journal file's header: the body's length and checksum behind a live mark, or the idle one.
constexpr std::size_t kJournalHeader = 16;
constexpr char kIdleHeader[kJournalHeader] = {'B', 'I', 'J', 'N', 'L', '0', '0', '0'};

// One data file of the folder: its length now, and a mapping for the values stored at scattered
// places (a mirror's), which one write each would multiply.
struct DataFile {
  std::string name;
  int fd = -1;
  long length = 0, reservedTo = 0;
  char* p = nullptr;
  long mapped = 0;
};

// The folder of 1M slips and the file operations of a save on it.
class Folder {
 public:
  explicit Folder(const fs::path& dir) : dir_(dir.string()) {
    fs::create_directory(dir);
    add("DHEAD.QVX", kHeadBytes);
    add("DMEISAI.QVX", kLinesBytes);
    add("KANRI.QVX", kKanriBytes);
    add("SCHECK.QVX", kCheckBytes);
    for (int t = 1; t <= 5; ++t) {
      const std::string stem = "DHEADS" + std::to_string(t);
      add(stem + ".QVX", kTableBytes);
      add(stem + "S.QVX", kDirBytes);
      add(stem + "M.QVX", kMirrorBytes);
    }
    // Written through where a save writes in place (small files whole, the tables' first and last
    // 4 MB and a band around their middle, where table 5's blocks are drawn), so that a write in
    // place meets allocated blocks as in a folder written whole; the headers and lines sparse.
    const std::string fill(4 << 20, 'x');
    for (std::size_t i = 2; i < files_.size(); ++i) {
      DataFile& f = files_[i];
      // Table 5's new entries land in a block anywhere: that table is written whole.
      if (i == 4 + 3 * 4) {
        for (long at = 0; at < f.length; at += static_cast<long>(fill.size()))
          check(::pwrite(f.fd, fill.data(), static_cast<std::size_t>(std::min<long>(f.length - at, 4 << 20)), at) > 0, "data file");
      }
      const long band = std::min<long>(f.length, 4 << 20);
      for (const long at : {0L, f.length / 2 - band / 2, f.length - band})
        check(::pwrite(f.fd, fill.data(), static_cast<std::size_t>(band), at) == band, "data file");
      check(::fsync(f.fd) == 0, "data file");
    }
    for (int t = 0; t < 5; ++t) {
      DataFile& m = mirror(t);
      m.mapped = m.length + (64L << 20);
      m.p = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(m.mapped), PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0));
      check(m.p != MAP_FAILED, "mapping");
    }
    syncFolder(dir_);
    journalFd_ = ::open(kept_().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(journalFd_ >= 0, "journal");
    ownFd_ = ::open(live().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(ownFd_ >= 0 && ::pwrite(ownFd_, kIdleHeader, kJournalHeader, 0) == static_cast<ssize_t>(kJournalHeader) && ::fsync(ownFd_) == 0, "journal");
    logFd_ = ::open((dir_ + "/DENPYO.LOG").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const std::string zeros(kLogBytes, '\0');
    check(logFd_ >= 0 && ::pwrite(logFd_, zeros.data(), zeros.size(), 0) == kLogBytes && ::fsync(logFd_) == 0, "log");
    syncFolder(dir_);
    for (DataFile& f : files_) fds_.push_back(f.fd);
  }
  ~Folder() {
    for (DataFile& f : files_) {
      if (f.p) munmap(f.p, static_cast<std::size_t>(f.mapped));
      ::close(f.fd);
    }
    if (journalFd_ >= 0) ::close(journalFd_);
    if (ownFd_ >= 0) ::close(ownFd_);
    if (logFd_ >= 0) ::close(logFd_);
  }

  // Wall time spent in each step.
  enum Step { kJournal, kNamed, kWritten, kFlushed, kGone, kSteps };
  double stepMicros[kSteps] = {};

  void save(const SaveWork& w, Way way) {
    double t = wallMicros();
    auto step = [&](Step k) {
      const double now = wallMicros();
      stepMicros[k] += now - t;
      t = now;
    };
    ++saved_;
    if (way == Way::LoggedAfterImages) {
      // 1. The after-images (the journal's ranges with the bytes appended) behind the log's last
      // record, in place in the log written whole, and flushed: the save is made to last.
      const long record = w.journalMedian + kAppendedBytes;
      if (logAt_ + record > kLogBytes) logAt_ = kJournalHeader;
      check(::pwrite(logFd_, bytes_.data(), static_cast<std::size_t>(record), logAt_) == record && ::fdatasync(logFd_) == 0,
            "log");
      logAt_ += record;
      step(kJournal);
      // 2. The data written, not flushed: the page cache shows it to every program at once.
      write(w, way);
      step(kWritten);
      // 3. Every kCheckpointEvery saves the data files flushed and the log emptied by its header.
      if (saved_ % kCheckpointEvery == 0) {
        check(plat::fs().dataSyncAll(fds_.data(), fds_.size()) == plat::kErrNone, "checkpoint");
        check(::pwrite(logFd_, kIdleHeader, kJournalHeader, 0) == static_cast<ssize_t>(kJournalHeader) &&
                  ::fdatasync(logFd_) == 0,
              "log emptied");
        logAt_ = kJournalHeader;
      }
      step(kFlushed);
      return;
    }
    const bool made = way == Way::MadeAndUnlinked;
    const bool renamed = made || way == Way::KeptRenamed;
    const std::string journal(std::max<std::size_t>(static_cast<std::size_t>(w.journalMedian), kJournalHeader + 1), 'j');
    const std::string spareName = made ? spare() : kept_();
    int j = renamed ? journalFd_ : ownFd_;
    if (renamed) {
      // 1. The journal whole under its spare name, then its name.
      if (made) {
        j = ::open(spareName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        check(j >= 0, "journal");
      }
      check(::pwrite(j, journal.data(), journal.size(), 0) == static_cast<ssize_t>(journal.size()) && ::fdatasync(j) == 0,
            "journal");
      step(kJournal);
      check(::rename(spareName.c_str(), renamedLive().c_str()) == 0, "journal name");
      syncFolder(dir_);
      step(kNamed);
    } else {
      // 1. The body behind the idle header, flushed; then the header that makes it live, flushed.
      const std::size_t body = journal.size() - kJournalHeader;
      check(::pwrite(j, journal.data() + kJournalHeader, body, kJournalHeader) == static_cast<ssize_t>(body) &&
                ::fdatasync(j) == 0,
            "journal");
      step(kJournal);
      check(::pwrite(j, journal.data(), kJournalHeader, 0) == static_cast<ssize_t>(kJournalHeader) && ::fdatasync(j) == 0, "journal made live");
      step(kNamed);
    }
    // 2. The data, every file flushed.
    if (way == Way::KeptOneFile)
      writeOneFile(w);
    else
      write(w, way);
    step(kWritten);
    check(plat::fs().dataSyncAll(fds_.data(), fds_.size()) == plat::kErrNone, "data flush");
    step(kFlushed);
    // 3. The journal gone, and its going on the disk.
    if (!renamed) {
      check(::pwrite(j, kIdleHeader, kJournalHeader, 0) == static_cast<ssize_t>(kJournalHeader) && ::fdatasync(j) == 0, "journal made idle");
    } else if (!made) {
      check(::rename(renamedLive().c_str(), kept_().c_str()) == 0, "journal set aside");
      syncFolder(dir_);
    } else {
      check(::unlink(renamedLive().c_str()) == 0, "journal removal");
      syncFolder(dir_);
      plat::fs().closeSoon(j);
    }
    step(kGone);
  }

  // Every file as long as the saves made it.
  void checkLengths() const {
    for (const DataFile& f : files_) {
      struct stat st{};
      check(::fstat(f.fd, &st) == 0 && st.st_size == f.length, "a file's length");
    }
  }

 private:
  void add(const std::string& name, long length) {
    DataFile f;
    f.name = name;
    f.length = length;
    f.fd = ::open((fs::path(dir_) / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(f.fd >= 0 && ::ftruncate(f.fd, length) == 0, "data file");
    files_.push_back(f);
  }
  DataFile& head() { return files_[0]; }
  DataFile& lines() { return files_[1]; }
  DataFile& kanri() { return files_[2]; }
  DataFile& numberCheck() { return files_[3]; }
  DataFile& table(int t) { return files_[4 + 3 * static_cast<std::size_t>(t)]; }
  DataFile& dir(int t) { return files_[5 + 3 * static_cast<std::size_t>(t)]; }
  DataFile& mirror(int t) { return files_[6 + 3 * static_cast<std::size_t>(t)]; }
  // What a save appends (header, lines, a mirror value each, a table's entry for four): in the
  // log's after-images, not in the journal's before-images.
  static constexpr long kAppendedBytes = kHeadGap + kHeadWritten + kLinesGap + kLinesWritten + 5 * 4 + 4 * kEntry;
  // The journal file of the save now, kept under the journal's own name; the ways of earlier
  // versions rename theirs in and out under a name of their own, so that they leave it be.
  std::string live() const { return dir_ + "/DENPYO.JNL"; }
  std::string renamedLive() const { return dir_ + "/RENAMED.JNL"; }
  std::string spare() const { return dir_ + "/RENAMED.JNL.new"; }
  std::string kept_() const { return dir_ + "/RENAMED.JNL.old"; }

  void put(DataFile& f, long at, long len) {
    check(::pwrite(f.fd, bytes_.data(), static_cast<std::size_t>(len), at) == len, "data");
  }
  // `len` bytes `gap` past the end: the file grows by both; where no file may grow (a measure), they
  // go in place before the end instead.
  void append(DataFile& f, long gap, long len, bool grows) {
    if (!grows) return put(f, f.length - gap - len, len);
    if (reserve_) {
      // Space reserved a megabyte ahead, the length kept: the write then finds its blocks.
      f.reservedTo = std::max(f.reservedTo, f.length);
      while (f.length + gap + len > f.reservedTo) {
        check(::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, f.reservedTo, 1 << 20) == 0, "reserve");
        f.reservedTo += 1 << 20;
      }
    }
    put(f, f.length + gap, len);
    f.length += gap + len;
  }
  long count(int t, int k, double mean) {
    carry_[t][k] += mean;
    const long n = static_cast<long>(carry_[t][k]);
    carry_[t][k] -= static_cast<double>(n);
    return n;
  }

  void write(const SaveWork& w, Way way) {
    const bool grows = way != Way::KeptNoneGrows;
    reserve_ = way == Way::KeptReserved;
    const bool newBlock = saved_ % kNewBlockEvery == 0;
    append(head(), kHeadGap, kHeadWritten, grows);
    append(lines(), kLinesGap, kLinesWritten, grows);
    put(kanri(), 768, w.kanriInPlace);
    if (w.checkAppends)
      append(numberCheck(), 0, 4, grows);
    else
      put(numberCheck(), kCheckBytes - 4, 4);
    std::mt19937& rng = rng_;
    for (int t = 0; t < 5; ++t) {
      const TableSave& ts = w.tables[t];
      DataFile &tab = table(t), &d = dir(t), &m = mirror(t);
      const bool skips = ts.appendSkipEvery > 0 && saved_ % ts.appendSkipEvery == 0;
      // In place: the moved entries and the new one (in the last block, the table's first, or any).
      const long moved = count(t, 0, ts.inPlaceEntries);
      const long block = ts.where == Where::Anywhere ? static_cast<long>(rng() % (kBlocks - 1)) : ts.where == Where::Start ? 0 : kBlocks - 1;
      const long blockAt = ((2 * (block + 1) - 1) * 100) * kEntry;
      if (moved > 0) put(tab, blockAt + (kPerBlock - moved) * kEntry, moved * kEntry);
      if (ts.where == Where::End && skips) put(tab, tab.length - kEntry, kEntry);
      if (ts.appendedEntry > 0 && !skips)
        append(tab, 0, ts.newBlocks && newBlock ? kNewBlockBytes : ts.appendedEntry, grows);
      // The directory: the block's record, and the records behind a split moved.
      const long dirBytes = std::max<long>(count(t, 2, ts.dirInPlace / kDirRecord), 1) * kDirRecord;
      put(d, std::min(block * kDirRecord, d.length - dirBytes), dirBytes);
      if ((ts.newBlocks && newBlock) || (ts.dirAppendEvery > 0 && saved_ % ts.dirAppendEvery == 0))
        append(d, 0, kDirRecord, grows);
      // The mirror: the moved entries' values (side by side at the front for the first date's
      // slips, a customer's 800 bytes apart: by one pwrite from the first to the last, as the
      // commit joins values that share a block or lie in neighbouring ones, or stored through the
      // mapping after its length is learnt, as it did before), and the new slip's value at the end.
      const long values = count(t, 1, ts.mirrorValues);
      if (ts.where == Where::Start && values > 0) {
        put(m, 0, values * 4);
      } else if (values > 0 && way != Way::KeptMirrorStored) {
        const long from = static_cast<long>(rng() % (kSlips - (kPerBlock + 1) * kMirrorStride / 4)) * 4;
        put(m, from, (values - 1) * kMirrorStride + 4);
      } else if (values > 0) {
        // Asked without the times, as the save asks it (see bench_slipsave_floor).
        struct statx sx{};
        check(::statx(m.fd, "", AT_EMPTY_PATH, STATX_SIZE, &sx) == 0 &&
                  static_cast<long>(sx.stx_size) == m.length,
              "mirror length");
        const long from = static_cast<long>(rng() % (kSlips - (kPerBlock + 1) * kMirrorStride / 4)) * 4;
        for (long k = 0; k < values; ++k) std::memcpy(m.p + from + k * kMirrorStride, &saved_, 4);
      }
      append(m, 0, 4, grows);
      if (way == Way::KeptWritebackStarted) {
        plat::fs().startWriteback(tab.fd);
        plat::fs().startWriteback(d.fd);
        plat::fs().startWriteback(m.fd);
      }
    }
    if (way == Way::KeptWritebackStarted)
      for (int i = 0; i < 4; ++i) plat::fs().startWriteback(files_[static_cast<std::size_t>(i)].fd);
  }

  // The measure: every byte the save writes, in place at the end of one file.
  void writeOneFile(const SaveWork& w) {
    long total = kHeadWritten + kLinesWritten + w.kanriInPlace + 4;
    for (const TableSave& ts : w.tables)
      total += static_cast<long>((ts.inPlaceEntries + (ts.appendedEntry ? 1 : 0)) * kEntry + ts.mirrorValues * 4 +
                                 ts.dirInPlace + 4);
    put(lines(), lines().length - total, total);
  }

  std::string dir_;
  std::vector<DataFile> files_;
  std::vector<int> fds_;
  int journalFd_ = -1, ownFd_ = -1, logFd_ = -1;
  long logAt_ = kJournalHeader;
  long saved_ = 0;
  bool reserve_ = false;
  double carry_[5][3] = {};
  std::mt19937 rng_{11};
  std::string bytes_ = std::string(kNewBlockBytes + 4096 + 64 * 1024, 'd');
};

struct Variant {
  const char* name;
  std::function<void()> save;
  bool floor;                     // a legal sequence (else a measure, or the anchor)
  std::vector<double> wall, cpu;  // per save, one figure a round
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int savesPerRound = argc > 2 ? std::atoi(argv[2]) : 20;
  const fs::path root = bench::benchRoot("durable-floor");
  std::fprintf(stderr, "laying out a 1M-slip folder and database...\n");
  Folder folder(root / "data");
  bench::SqliteSlips db(root / "slips.sqlite", static_cast<std::int32_t>(kSlips), 768, 256);
  db.use(bench::SqliteSlips::Mode::Durable);
  bench::flushFileSystem(root);  // both laid out unflushed: no timed save writes a fixture out
  std::mt19937 rng(3);
  const int lastDay = static_cast<int>((kSlips - 1) / bench::kSlipsPerDay);
  int newDay = lastDay;
  for (int c = 0; c < 3; ++c) {
    const SaveWork& w = kSaveWork[c];
    // bench_slipsave's dates: a new date each slip, the last stored date, or the first.
    auto sqliteDay = [&] { return c == 0 ? ++newDay : c == 1 ? lastDay : 0; };
    std::vector<Variant> variants = {
        {"journal file made and unlinked, closed on another thread (as the save did two versions ago)",
         [&] { folder.save(w, Way::MadeAndUnlinked); }, true, {}, {}},
        {"journal file kept, renamed in and aside (as the save did before)", [&] { folder.save(w, Way::KeptRenamed); },
         true, {}, {}},
        {"journal file kept under its name, made live and idle by its header (as the save did before the log)",
         [&] { folder.save(w, Way::Kept); }, true, {}, {}},
        {"the same, the mirror values stored through a mapping (as the save did before)",
         [&] { folder.save(w, Way::KeptMirrorStored); }, true, {}, {}},
        {"the same, each data file's writeback started as it is written",
         [&] { folder.save(w, Way::KeptWritebackStarted); }, true, {}, {}},
        {"the same, space reserved ahead where a file grows (its length kept)",
         [&] { folder.save(w, Way::KeptReserved); }, true, {}, {}},
        {"measure: kept, no file grows (every write in place)", [&] { folder.save(w, Way::KeptNoneGrows); }, false, {}, {}},
        {"measure: kept, the same bytes in place in one file, one data flush", [&] { folder.save(w, Way::KeptOneFile); },
         false, {}, {}},
        {"log: after-images logged and flushed once, data unflushed, a checkpoint every 64 saves",
         [&] { folder.save(w, Way::LoggedAfterImages); }, false, {}, {}},
        {"SQLite durable save (WAL, synchronous=FULL)",
         [&] {
           if (!db.save(sqliteDay(), std::uniform_int_distribution<int>(1, bench::kSlipCustomers)(rng))) std::abort();
         },
         false, {}, {}},
    };
    std::vector<std::size_t> order(variants.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (Variant& v : variants) v.save();  // each once, outside the figures
    for (int r = 0; r < rounds; ++r) {
      std::shuffle(order.begin(), order.end(), rng);
      for (std::size_t i : order) {
        Variant& v = variants[i];
        const double w0 = wallMicros(), c0 = cpuMicros();
        for (int s = 0; s < savesPerRound; ++s) v.save();
        v.wall.push_back((wallMicros() - w0) / savesPerRound);
        v.cpu.push_back((cpuMicros() - c0) / savesPerRound);
      }
    }
    const double anchor = median(variants.back().wall);
    std::size_t best = 0;
    for (std::size_t i = 0; i < variants.size(); ++i)
      if (variants[i].floor && median(variants[i].wall) < median(variants[best].wall)) best = i;
    std::printf("durable 9-line slip save at 1M, %s: floor %.0f us, SQLite %.0f us: ratio %.2f (%d rounds of %d saves "
                "interleaved, medians per save)\n",
                w.name, median(variants[best].wall), anchor, median(variants[best].wall) / anchor, rounds, savesPerRound);
    for (const Variant& v : variants) {
      const auto [lo, hi] = std::minmax_element(v.wall.begin(), v.wall.end());
      std::printf("  %-84s wall %6.0f us (rounds %.0f-%.0f), CPU %5.0f us, wall / SQLite %.2f%s\n", v.name,
                  median(v.wall), *lo, *hi, median(v.cpu), median(v.wall) / anchor, &v == &variants[best] ? "  <- the floor" : "");
    }
    // The floor's own saves, after the rounds, step by step.
    for (double& s : folder.stepMicros) s = 0;
    const int stepSaves = 3 * savesPerRound;
    for (int s = 0; s < stepSaves; ++s) variants[best].save();
    const double* st = folder.stepMicros;
    std::printf("  its steps (mean of %d saves): journal written and flushed %.0f us, made live (header or name) and flushed %.0f us, "
                "the data written %.0f us and flushed %.0f us, the journal made idle or taken away, and flushed %.0f us\n",
                stepSaves, st[0] / stepSaves, st[1] / stepSaves, st[2] / stepSaves, st[3] / stepSaves, st[4] / stepSaves);
    // The log's steps, over whole checkpoint periods.
    for (double& s : folder.stepMicros) s = 0;
    const int logSaves = 2 * kCheckpointEvery;
    for (int s = 0; s < logSaves; ++s) folder.save(w, Way::LoggedAfterImages);
    std::printf("  the log's steps (mean of %d saves): after-images logged and flushed %.0f us, the data written %.0f us, "
                "the checkpoint's share %.0f us\n",
                logSaves, st[0] / logSaves, st[2] / logSaves, st[3] / logSaves);
  }
  folder.checkLengths();
  return 0;
}
