// The floor that the slip files' layout, the lock rules and the crash-safe write set for one 9-line
// slip save at 1M stored slips, beside bench_slipsave, measured without the engine or the journal's
// code: what any program keeping these files byte for byte must do per save, and no more.
// - the data set's write lock taken and released, and a journal left by a writer that is gone
//   looked for;
// - one lock test per range read (the counters, the number check, and per search table its
//   counters record, directory, block and mirror), and the length of every file reached through
//   its mapping learnt before the first access (a store past the end of a file within its last
//   page would be lost, a read there would fault);
// - per search table the place of the new entry found (halving the directory and the block, or the
//   last entry read where it goes behind all), the entries behind it moved one entry further in a
//   shared mapping of the 341 MB table, the new entry stored, the moved entries' mirror values
//   stored, and the directory record (where a split moves them, the records behind it) rewritten;
// - the before-image of every byte so overwritten, and the length of every file that grows, copied
//   into one journal, checksummed with the journal's CRC-32 and written behind the idle header of
//   the journal file kept under its own name, then made live by its header before the first data
//   byte, and made idle once the data is written (or, as earlier versions did, written under a
//   spare name, given the journal's name and taken away);
// - every file lengthened by exactly what the real save adds (bench/slip_floor.h): the header,
//   the lines, the number check, each mirror and each appending table, in one of four ways the
//   kernel offers (written at the end; the length set and the bytes stored into the mapping; either
//   after space reserved ahead with the length kept), each measured: the floor is the cheapest.
// SQLite's save of the same slip (header and 9 lines, five indexes, one transaction) runs in the
// same program with its journal off and with its rollback journal kept, syncing off, its rounds
// interleaved with ours in a random order. CPU time of the process, per save.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/slip_anchor.h"
#include "bench/slip_floor.h"
#include "common/foundation/write_ahead_log.h"

namespace {

using namespace bench::slipfloor;
constexpr int kPerDay = bench::kSlipsPerDay, kCustomers = bench::kSlipCustomers;
constexpr int kKeyAt = 16, kKeyBytes = 32;  // where an entry's or a directory record's key lies
constexpr long kReserveChunk = 1 << 20;     // space reserved ahead at a time

void check(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::abort();
  }
}

std::string pathOf(const std::string& name) { return (bench::benchRoot("slipsave-floor") / name).string(); }

// How a file is made longer.
enum class Growth { Written, LengthSetStored, ReservedWritten, ReservedLengthSetStored };
constexpr const char* kGrowthNames[] = {"written at the end", "length set, stored into the mapping",
                                        "space reserved ahead, written at the end",
                                        "space reserved ahead, length set, stored"};

// A data file, mapped shared over its length and room to grow.
struct DataFile {
  int fd = -1;
  char* p = nullptr;
  long mapped = 0, length = 0, reservedTo = 0;
  DataFile(const std::string& name, long size, long room) : mapped(size + room), length(size), reservedTo(size) {
    fd = ::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0 && ftruncate(fd, size) == 0, "data file");
    p = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(mapped), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    check(p != MAP_FAILED, "mapping");
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() {
    munmap(p, static_cast<std::size_t>(mapped));
    ::close(fd);
  }
  void fill(long from, const std::string& bytes) {
    check(::pwrite(fd, bytes.data(), bytes.size(), from) == static_cast<ssize_t>(bytes.size()), "fill");
  }
  // Its pages mapped, as a program saving all day has them (a store still faults where writeback
  // has cleaned a page since).
  void mapPages() const { check(::madvise(p, static_cast<std::size_t>(length), MADV_POPULATE_READ) == 0, "pages"); }
  // The length asked without the times, as the save asks it: a query that includes them makes
  // the next write to the file take a fine time stamp and write its inode again.
  long lengthNow() const {
    struct statx sx{};
    check(::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &sx) == 0, "length");
    return static_cast<long>(sx.stx_size);
  }
  void lockTest(long start, long len) const {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    check(::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK, "lock test");
  }
  // `len` bytes written `gap` bytes past the end (the blank tail of the record before).
  void grow(long gap, const char* bytes, long len, Growth g) {
    const long at = length + gap, end = at + len;
    check(end <= mapped, "room to grow");
    if (g == Growth::ReservedWritten || g == Growth::ReservedLengthSetStored)
      for (reservedTo = std::max(reservedTo, length); end > reservedTo;) {
        check(::fallocate(fd, FALLOC_FL_KEEP_SIZE, reservedTo, kReserveChunk) == 0, "reserve");
        reservedTo += kReserveChunk;
      }
    if (g == Growth::Written || g == Growth::ReservedWritten) {
      check(::pwrite(fd, bytes, static_cast<std::size_t>(len), at) == len, "append");
    } else {
      check(::ftruncate(fd, end) == 0, "length");
      std::memcpy(p + at, bytes, static_cast<std::size_t>(len));
    }
    length = end;
  }
};

std::string keyOf(long block, long j) {
  char k[kKeyBytes + 1];
  std::snprintf(k, sizeof k, "%032ld", block * 1000 + j);
  return {k, kKeyBytes};
}

// Where entry j of block b lies (blocks in regions of 200 entries, the first behind 100 entries).
long entryAt(long b, long j) { return ((2 * (b + 1) - 1) * 100 + j) * kEntry; }

// The 1M folder's files. Every table's directory holds its blocks' low keys, and the blocks that
// a save searches hold their entries' keys in order (table 5 whole, tables 3 and 4 their first and
// last blocks); the mirrors and the other tables' untouched blocks as the fixture's are: written
// through, the headers and lines sparse as bench_slipsave's.
struct Folder {
  std::vector<std::unique_ptr<DataFile>> tables, dirs, mirrors;
  DataFile kanri{"KANRI", kKanriBytes, 0}, numberCheck{"SCHECK", kCheckBytes, 8L << 20};
  DataFile head{"DHEAD", kHeadBytes, 1L << 30}, lines{"DMEISAI", kLinesBytes, 3L << 30};
  Folder() {
    std::fprintf(stderr, "laying out a 1M-slip folder and database...\n");
    const std::string blank(kMirrorBytes, '\x20');
    kanri.fill(0, std::string(kKanriBytes, '\x20'));
    numberCheck.fill(0, std::string(kCheckBytes, '\x20'));
    kanri.mapPages();
    numberCheck.mapPages();
    for (int t = 0; t < 5; ++t) {
      tables.push_back(std::make_unique<DataFile>("DHEADS" + std::to_string(t + 1), kTableBytes, 1L << 30));
      dirs.push_back(std::make_unique<DataFile>("DHEADS" + std::to_string(t + 1) + "S", kDirBytes, 8L << 20));
      mirrors.push_back(std::make_unique<DataFile>("DHEADS" + std::to_string(t + 1) + "M", kMirrorBytes, 8L << 20));
      mirrors[t]->fill(0, blank);
      std::string dir(kDirBytes, '\x20');
      for (long b = 0; b < kBlocks; ++b) {
        const auto first = static_cast<std::int32_t>(entryAt(b, 0) / kEntry + 1);
        std::memcpy(dir.data() + b * kDirRecord, &first, 4);
        std::memcpy(dir.data() + b * kDirRecord + kKeyAt, keyOf(b, 0).data(), kKeyBytes);
      }
      dirs[t]->fill(0, dir);
      for (long b = 0; b < kBlocks; ++b) {
        if (t < 2 && b + 1 < kBlocks) continue;
        if (t < 4 && b > 0 && b + 1 < kBlocks) continue;
        std::string region(static_cast<std::size_t>(kRegion) * kEntry, '\x20');
        const long count = b + 1 < kBlocks ? kPerBlock : kSlips - (kBlocks - 1) * kPerBlock;
        for (long j = 0; j < count; ++j) std::memcpy(region.data() + j * kEntry + kKeyAt, keyOf(b, j).data(), kKeyBytes);
        tables[t]->fill(entryAt(b, 0), region.substr(0, static_cast<std::size_t>(b + 1 < kBlocks ? kRegion : count) * kEntry));
      }
      dirs[t]->mapPages();
      mirrors[t]->mapPages();
    }
    tables[4]->mapPages();
  }
};

// Before-images in the journal's layout: offset, length, bytes.
void image(std::string& journal, long off, const char* bytes, std::size_t len) {
  journal.append(reinterpret_cast<const char*>(&off), sizeof off);
  const auto n = static_cast<std::uint32_t>(len);
  journal.append(reinterpret_cast<const char*>(&n), sizeof n);
  journal.append(bytes, len);
}

// How the journal file is had: made under its spare name, renamed in and unlinked each save (as
// the save did two versions ago); or one file kept under the journal's own name, its body written
// behind the idle header, then the live header, and after the data the idle header again (as the
// save does now).
enum class JournalFile { Made, Kept };
// The journal file's header: the body's length and checksum behind a live mark, or the idle one.
constexpr std::size_t kJournalHeader = 16;
constexpr ssize_t kHeaderBytes = kJournalHeader;
constexpr char kIdleHeader[kJournalHeader] = {'B', 'I', 'J', 'N', 'L', '0', '0', '0'};

// The steps of a save whose wall time the parts run adds up.
enum Step { kRules, kLocate, kImages, kJournal, kInPlace, kAppends, kGone, kSteps };
constexpr const char* kStepNames[] = {
    "lock, journal looked for, lengths, lock tests", "places found", "before-images and CRC",
    "journal written and made live", "moves and stores in place", "files lengthened", "journal gone or idle, unlock"};

struct Floor {
  Folder folder;
  int journalFd = -1;
  // The kept journal file under the journal's name; the saves that make theirs use names of their
  // own, so that they leave it be.
  std::string live = pathOf("DENPYO.JNL"), madeSpare = pathOf("MADE.JNL.new"), madeLive = pathOf("MADE.JNL");
  std::mt19937 rng{7};
  long saved = 0;                     // saves made, for the appends that come one in so many
  double steps[kSteps] = {};          // wall time per step, when asked for
  volatile long sink = 0;             // what the searches found, so that they are made
  std::string journal, entry = std::string(kEntry, 'e'), dirRecord = std::string(kDirRecord, 'd');
  std::string headBytes = std::string(kHeadWritten, 'h'), lineBytes = std::string(kLinesWritten, 'l');
  std::string newBlock = std::string(kNewBlockBytes, 'n');
  // Lengths the files must have, checked at the end.
  std::vector<long> expected;

  ~Floor() {
    if (journalFd >= 0) ::close(journalFd);
  }

  // The last block whose low key is at most `key`, by halving the directory.
  long findBlock(const DataFile& dir, const std::string& key) const {
    long lo = 0, hi = kBlocks - 1;
    while (lo < hi) {
      const long mid = (lo + hi + 1) / 2;
      if (std::memcmp(dir.p + mid * kDirRecord + kKeyAt, key.data(), kKeyBytes) <= 0)
        lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  }
  // The place behind the entries of block b whose keys are at most `key`, by halving the block.
  long findPlace(const DataFile& table, long b, const std::string& key) const {
    long lo = 0, hi = kPerBlock;
    while (lo < hi) {
      const long mid = (lo + hi) / 2;
      if (std::memcmp(table.p + entryAt(b, mid) + kKeyAt, key.data(), kKeyBytes) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // Whether this save appends nothing to a table that grows on other saves.
  bool skips(const TableSave& ts) const { return ts.appendSkipEvery > 0 && saved % ts.appendSkipEvery == 0; }

  void save(const SaveWork& w, JournalFile jf, Growth g, bool timed, double carry[5][3]) {
    Folder& f = folder;
    double t = timed ? wallMicros() : 0;
    auto step = [&](Step k) {
      if (!timed) return;
      const double now = wallMicros();
      steps[k] += now - t;
      t = now;
    };
    ++saved;
    // The data set's write lock, and a journal of a writer that is gone looked for.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 768;
    lock.l_len = 256;
    check(::fcntl(f.kanri.fd, F_OFD_SETLK, &lock) == 0, "write lock");
    if (jf == JournalFile::Made) {
      check(::open(madeLive.c_str(), O_RDONLY | O_CLOEXEC) < 0, "no journal left");
    } else {
      // The name still the kept file, and its header idle.
      struct stat st{};
      char head[kJournalHeader];
      check(::stat(live.c_str(), &st) == 0 && ::pread(journalFd, head, kJournalHeader, 0) == kHeaderBytes &&
                std::memcmp(head, kIdleHeader, kJournalHeader) == 0,
            "no journal left");
    }
    // The lengths of the files reached through their mappings, and a lock test per range read.
    long lengths = f.kanri.lengthNow() + f.numberCheck.lengthNow();
    f.kanri.lockTest(768, 240);
    f.numberCheck.lockTest(kCheckBytes - 4, 4);
    long moved[5], values[5], dirBytes[5], block[5], place[5], mirrorAt[5];
    for (int i = 0; i < 5; ++i) {
      const TableSave& ts = w.tables[i];
      // Means carried over from save to save, so that the counts add up to the workload's.
      auto count = [&](int k, double mean) {
        carry[i][k] += mean;
        const long n = static_cast<long>(carry[i][k]);
        carry[i][k] -= static_cast<double>(n);
        return n;
      };
      moved[i] = ts.where == Where::End ? 1 : std::min<long>(count(0, ts.inPlaceEntries), kPerBlock + 1);
      values[i] = count(1, ts.mirrorValues);
      dirBytes[i] = std::max<long>(count(2, ts.dirInPlace / kDirRecord), 1) * kDirRecord;
      mirrorAt[i] = static_cast<long>(rng() % (kSlips - (kPerBlock + 1) * kMirrorStride / 4)) * 4;
      block[i] = ts.where == Where::Anywhere ? static_cast<long>(rng() % (kBlocks - 1)) : ts.where == Where::Start ? 0 : kBlocks - 1;
      // The table's counters record, its directory and block are read; its mirror only where
      // moved entries' values are stored (the new slip's value is written at its place, past the
      // end, without reading).
      lengths += f.tables[i]->lengthNow() + f.dirs[i]->lengthNow();
      f.kanri.lockTest(768 + 256 * (5 + i), 240);
      f.dirs[i]->lockTest(0, f.dirs[i]->length);
      f.tables[i]->lockTest(entryAt(block[i], 0), kRegion * kEntry);
      if (values[i] > 0) {
        lengths += f.mirrors[i]->lengthNow();
        f.mirrors[i]->lockTest(0, f.mirrors[i]->length);
      }
    }
    sink = sink + lengths;
    step(kRules);
    // The places: where the new entry goes behind every other, the last block's last entry read;
    // elsewhere the directory and the block halved.
    for (int i = 0; i < 5; ++i) {
      const DataFile& table = *f.tables[i];
      if (w.tables[i].where == Where::End) {
        const long last = f.dirs[i]->length - kDirRecord;
        sink = sink + (std::memcmp(f.dirs[i]->p + last + kKeyAt, table.p + table.length - kEntry + kKeyAt, kKeyBytes) < 0);
        // A save that appends nothing puts its entry in place before the end.
        place[i] = table.length - kEntry;
        if (!skips(w.tables[i])) moved[i] = 0;
      } else {
        const long pos = kPerBlock - std::max<long>(moved[i] - 1, 0);
        const std::string key = keyOf(block[i], pos - 1);
        const long b = findBlock(*f.dirs[i], key);
        sink = sink + b + findPlace(table, b, key);
        place[i] = entryAt(block[i], pos);
      }
    }
    step(kLocate);
    // The journal: every byte the save overwrites as it is now, the lengths of the files that grow.
    const bool growsNewBlock = saved % kNewBlockEvery == 0;
    journal.assign(16, '\0');
    for (int i = 0; i < 5; ++i) {
      const TableSave& ts = w.tables[i];
      if (moved[i] > 0) image(journal, place[i], f.tables[i]->p + place[i], static_cast<std::size_t>(moved[i] * kEntry));
      if (ts.where == Where::Start)
        image(journal, 0, f.mirrors[i]->p, static_cast<std::size_t>(values[i] * 4));
      else
        for (long k = 0; k < values[i]; ++k) {
          const long m = mirrorAt[i] + k * kMirrorStride;
          image(journal, m, f.mirrors[i]->p + m, 4);
        }
      const long dirAt = std::min(block[i] * kDirRecord, f.dirs[i]->length - dirBytes[i]);
      image(journal, dirAt, f.dirs[i]->p + dirAt, static_cast<std::size_t>(dirBytes[i]));
      journal.append(reinterpret_cast<const char*>(&f.tables[i]->length), 8);
      journal.append(reinterpret_cast<const char*>(&f.dirs[i]->length), 8);
      journal.append(reinterpret_cast<const char*>(&f.mirrors[i]->length), 8);
    }
    image(journal, 768, f.kanri.p + 768, static_cast<std::size_t>(w.kanriInPlace));
    if (!w.checkAppends) image(journal, kCheckBytes - 4, f.numberCheck.p + kCheckBytes - 4, 4);
    journal.append(reinterpret_cast<const char*>(&f.head.length), 8);
    journal.append(reinterpret_cast<const char*>(&f.lines.length), 8);
    journal.append(reinterpret_cast<const char*>(&f.numberCheck.length), 8);
    const std::uint64_t bytes = journal.size();
    std::memcpy(journal.data(), &bytes, 8);
    const std::uint32_t crc = journal::crc32(std::string_view(journal).substr(12));
    std::memcpy(journal.data() + 8, &crc, sizeof crc);
    step(kImages);
    // Written whole before it is live: under the spare name, then named; or behind the idle header,
    // then the live header. A crash before either leaves no journal.
    if (jf == JournalFile::Made) {
      const int fd = ::open(madeSpare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      check(fd >= 0 && ::pwrite(fd, journal.data(), journal.size(), 0) == static_cast<ssize_t>(journal.size()), "journal");
      ::close(fd);
      check(::rename(madeSpare.c_str(), madeLive.c_str()) == 0, "journal name");
    } else {
      const std::size_t body = journal.size() - kJournalHeader;
      check(::pwrite(journalFd, journal.data() + kJournalHeader, body, kJournalHeader) == static_cast<ssize_t>(body) &&
                ::pwrite(journalFd, journal.data(), kJournalHeader, 0) == kHeaderBytes,
            "journal");
    }
    step(kJournal);
    // The data in place: entries moved one place and the new one stored, mirror values, directory,
    // counters.
    for (int i = 0; i < 5; ++i) {
      const TableSave& ts = w.tables[i];
      if (moved[i] > 0) {
        char* p = f.tables[i]->p + place[i];
        std::memmove(p + kEntry, p, static_cast<std::size_t>((moved[i] - 1) * kEntry));
        std::memcpy(p, entry.data(), kEntry);
        if (moved[i] > 1) std::memcpy(p + kKeyAt, p + kEntry + kKeyAt, kKeyBytes);  // keeps the block in key order
      }
      for (long k = 0; k < values[i]; ++k) {
        const auto v = static_cast<std::int32_t>(saved + k);
        const long m = ts.where == Where::Start ? k * 4 : mirrorAt[i] + k * kMirrorStride;
        std::memcpy(f.mirrors[i]->p + m, &v, 4);
      }
      char* d = f.dirs[i]->p + std::min(block[i] * kDirRecord, f.dirs[i]->length - dirBytes[i]);
      // The records behind a split moved one place; the block's record rewritten (its end and high
      // key; its low key stays, which keeps the directory in order).
      std::memmove(d + kDirRecord, d, static_cast<std::size_t>(dirBytes[i] - kDirRecord));
      char record[kDirRecord];
      std::memcpy(record, d, kDirRecord);
      record[4] = static_cast<char>(saved);
      std::memcpy(d, record, kDirRecord);
    }
    std::memset(f.kanri.p + 768, static_cast<int>(saved & 0x7F), static_cast<std::size_t>(w.kanriInPlace));
    if (!w.checkAppends) std::memcpy(f.numberCheck.p + kCheckBytes - 4, &saved, 4);
    step(kInPlace);
    // Every file lengthened by what the real save adds to it.
    f.head.grow(kHeadGap, headBytes.data(), kHeadWritten, g);
    f.lines.grow(kLinesGap, lineBytes.data(), kLinesWritten, g);
    if (w.checkAppends) f.numberCheck.grow(0, reinterpret_cast<const char*>(&saved), 4, g);
    for (int i = 0; i < 5; ++i) {
      const TableSave& ts = w.tables[i];
      f.mirrors[i]->grow(0, reinterpret_cast<const char*>(&saved), 4, g);
      if (ts.appendedEntry > 0 && !skips(ts)) {
        if (ts.newBlocks && growsNewBlock)
          f.tables[i]->grow(0, newBlock.data(), kNewBlockBytes, g);
        else
          f.tables[i]->grow(0, entry.data(), ts.appendedEntry, g);
      }
      if ((ts.newBlocks && growsNewBlock) || (ts.dirAppendEvery > 0 && saved % ts.dirAppendEvery == 0))
        f.dirs[i]->grow(0, dirRecord.data(), kDirRecord, g);
    }
    step(kAppends);
    // The journal taken away or made idle once the data is written, and the lock let go.
    if (jf == JournalFile::Made)
      check(::unlink(madeLive.c_str()) == 0, "journal removal");
    else
      check(::pwrite(journalFd, kIdleHeader, kJournalHeader, 0) == kHeaderBytes, "journal made idle");
    lock.l_type = F_UNLCK;
    check(::fcntl(f.kanri.fd, F_OFD_SETLK, &lock) == 0, "unlock");
    step(kGone);
  }

  double saves(const SaveWork& w, JournalFile jf, Growth g, int n, bool timed = false) {
    double carry[5][3] = {};
    // The kept file is made once, by the first of its saves.
    if (jf == JournalFile::Kept && journalFd < 0) {
      journalFd = ::open(live.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      check(journalFd >= 0 && ::pwrite(journalFd, kIdleHeader, kJournalHeader, 0) == kHeaderBytes, "journal");
    }
    const double t0 = cpuMicros();
    for (int s = 0; s < n; ++s) save(w, jf, g, timed, carry);
    return (cpuMicros() - t0) / n;
  }

  // Every file as long as the saves made it (kept in `length`): no method may leave it otherwise.
  void checkLengths() const {
    const Folder& f = folder;
    std::vector<const DataFile*> all = {&f.kanri, &f.numberCheck, &f.head, &f.lines};
    for (int i = 0; i < 5; ++i) all.insert(all.end(), {f.tables[i].get(), f.dirs[i].get(), f.mirrors[i].get()});
    for (const DataFile* d : all) check(d->lengthNow() == d->length, "a file's length");
  }
};

// ---- SQLite: the same slip in one transaction, bench_slipsave's anchor ----

// The workload's dates as bench_slipsave saves them: a new date each slip, the last stored date,
// or the first.
double sqliteSave(bench::SqliteSlips& db, int workload, bool journalKept, int saves, long& next, std::mt19937& rng) {
  db.use(journalKept ? bench::SqliteSlips::Mode::JournalNoSync : bench::SqliteSlips::Mode::NoJournalNoSync);
  const int last = static_cast<int>((kSlips - 1) / kPerDay);
  const double t0 = cpuMicros();
  for (int s = 0; s < saves; ++s, ++next) {
    const int day = workload == 0 ? last + 1 + static_cast<int>(next - kSlips) : workload == 1 ? last : 0;
    if (!db.save(day, std::uniform_int_distribution<int>(1, kCustomers)(rng))) std::abort();
  }
  return (cpuMicros() - t0) / saves;
}

}  // namespace

int main(int argc, char** argv) {
  const int saves = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  Floor floor;
  bench::SqliteSlips db(bench::benchRoot("slipsave-floor") / "slips.sqlite", static_cast<std::int32_t>(kSlips), 768, 256);
  long next = kSlips + 1;
  std::mt19937 rng(3);
  // Each file's pages at hand, as a program saving all day has them, and the kept journal made.
  for (int c = 0; c < 3; ++c) floor.saves(kSaveWork[c], JournalFile::Made, Growth::Written, 200);
  for (int c = 0; c < 3; ++c) {
    const SaveWork& w = kSaveWork[c];
    // Ours in every way of the journal file and of growth, and the two anchors, rounds interleaved.
    struct Variant {
      std::string name;
      JournalFile jf;
      Growth g;
      int anchor;  // 0: ours, 1: SQLite journal off, 2: SQLite rollback journal kept
      std::vector<double> us;
    };
    std::vector<Variant> variants;
    for (JournalFile jf : {JournalFile::Kept, JournalFile::Made})
      for (Growth g : {Growth::Written, Growth::LengthSetStored, Growth::ReservedWritten, Growth::ReservedLengthSetStored})
        variants.push_back({std::string(jf == JournalFile::Kept ? "journal file kept" : "journal file made") + ", " +
                                kGrowthNames[static_cast<int>(g)],
                            jf, g, 0, {}});
    variants.push_back({"SQLite journal off", JournalFile::Kept, Growth::Written, 1, {}});
    variants.push_back({"SQLite rollback journal kept", JournalFile::Kept, Growth::Written, 2, {}});
    std::vector<std::size_t> order(variants.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int r = 0; r < rounds; ++r) {
      std::shuffle(order.begin(), order.end(), rng);
      for (std::size_t i : order) {
        Variant& v = variants[i];
        v.us.push_back(v.anchor == 0 ? floor.saves(w, v.jf, v.g, saves)
                                     : sqliteSave(db, c, v.anchor == 2, saves, next, rng));
      }
    }
    const double off = median(variants[variants.size() - 2].us), kept = median(variants.back().us);
    std::size_t best = 0;
    for (std::size_t i = 0; i + 2 < variants.size(); ++i)
      if (median(variants[i].us) < median(variants[best].us)) best = i;
    std::printf("9-line slip save floor at 1M, %s: %.1f us CPU; SQLite journal off %.1f us: ratio %.2f; SQLite "
                "rollback journal kept %.1f us: ratio %.2f\n",
                w.name, median(variants[best].us), off, median(variants[best].us) / off, kept,
                median(variants[best].us) / kept);
    for (const Variant& v : variants)
      std::printf("  %-75s %6.1f us CPU (rounds %.1f-%.1f)%s\n", v.name.c_str(), median(v.us),
                  *std::min_element(v.us.begin(), v.us.end()), *std::max_element(v.us.begin(), v.us.end()),
                  &v == &variants[best] ? "  <- the floor" : "");
    // The floor's steps, on the wall clock, in saves of their own after the rounds.
    for (double& s : floor.steps) s = 0;
    const Variant& b = variants[best];
    const double cpu = floor.saves(w, b.jf, b.g, saves, true);
    std::printf("  its steps (wall clock, mean of %d saves; %.1f us CPU a save with the clock read):", saves, cpu);
    for (int k = 0; k < kSteps; ++k) std::printf("%s %s %.2f us", k ? ";" : "", kStepNames[k], floor.steps[k] / saves);
    std::printf("\n");
  }
  floor.checkLengths();
  return 0;
}
