// The floor that the slip files' layout and the crash-safe write rule set for one 9-line slip save
// at 1M stored slips, beside bench_slipsave, measured without the engine or the journal's code:
// what any program keeping these files byte for byte must do per save, and no more.
// - each of the five search tables: the entries behind the new one's place moved one entry further
//   in a shared mapping of a table file of its size at 1M (341 MB), the new entry stored, the
//   mirror value of each moved entry (and the new one) stored, and the block's directory record
//   (and, where a block splits, the directory behind it) rewritten;
// - the before-image of every byte so overwritten copied into one journal buffer, checksummed
//   with the journal's CRC-32, and written as a journal file before the first data byte, which is
//   removed once the data is written (the file made, written and removed: the least the rule asks
//   with syncing off);
// - the header and 9 lines appended to their files (the bytes the real save writes: 708 and
//   2,218), the counters record and the date counter rewritten.
// The entries moved, mirror stores and directory bytes per table are the averages a real save
// makes in each workload of bench_slipsave (see kWorkloads). SQLite's save of the same slip (header and 9 lines, five indexes, one transaction) runs
// in the same program with its journal off and with its rollback journal kept, syncing off.
// CPU time of the process, per save.
#include <fcntl.h>
#include <sys/mman.h>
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
#include "common/foundation/before_image_journal.h"

namespace {

constexpr int kEntry = 256, kDirRecord = 128, kRegion = 200, kPerBlock = 150;
constexpr long kSlips = 1000000;
constexpr long kBlocks = (kSlips + kPerBlock - 1) / kPerBlock;
constexpr long kTableBytes = (kBlocks * kRegion + 100) * kEntry;
constexpr long kMirrorBytes = (kSlips + 1000) * 4;
constexpr long kDirBytes = kBlocks * kDirRecord;
constexpr int kPerDay = bench::kSlipsPerDay, kCustomers = bench::kSlipCustomers;

// What one save does to one search table, on average over a workload.
enum class Where : std::uint8_t { End, Start, Anywhere };
struct TableWork {
  double moved;     // entries moved one place
  double dirBytes;  // directory bytes rewritten (one record; a split moves the records behind it)
  Where where;      // the block: the table's last (the new entry appended past the file's end,
                    // so neither it nor its mirror value has a before-image), first, or any
};
struct Workload {
  const char* name;
  TableWork tables[5];
};

// Counted from the staged changes of the real save at 1M (8,000 to 13,000 saves of each workload,
// every range each save wrote and the part of it inside the file as it was): tables 1 and 2 (own
// number, partner's number) append; the date tables append in the best and realistic workloads
// (the realistic slip goes behind its equals, which end the table) and insert behind the first
// date's slips in the worst (where the first block splits every 50 saves or so and the directory
// behind it moves); the customer table inserts behind the
// customer's slips, in a block anywhere in the table, its mirror values anywhere in the mirror.
const Workload kWorkloads[] = {
    {"best (each slip a new date)",
     {{0, 128, Where::End}, {0, 128, Where::End}, {0, 128, Where::End}, {0, 128, Where::End},
      {85.5, 158, Where::Anywhere}}},
    {"realistic (the day's slips on one date)",
     {{0, 128, Where::End}, {0, 128, Where::End}, {0, 129, Where::End}, {0, 129, Where::End},
      {58.6, 133, Where::Anywhere}}},
    {"worst (backdated to the first date)",
     {{0, 128, Where::End}, {0, 128, Where::End}, {45.2, 4456, Where::Start}, {45.2, 4456, Where::Start},
      {66.2, 131, Where::Anywhere}}},
};

double cpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::string pathOf(const std::string& name) { return (bench::benchRoot("slipsave-floor") / name).string(); }

// A data file of `bytes`, mapped shared. Filled: written through first, so that its pages are in
// the page cache as a stored folder's are (else a hole, whose first store allocates its page);
// mapped with its pages at hand, as a program saving all day has them.
struct Mapped {
  int fd = -1;
  char* p = nullptr;
  long bytes = 0;
  Mapped(const std::string& name, long size, bool filled) : bytes(size) {
    fd = ::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, size) != 0) std::abort();
    const std::string chunk(1 << 20, '\x20');
    for (long at = 0; filled && at < size; at += static_cast<long>(chunk.size()))
      if (::pwrite(fd, chunk.data(), static_cast<std::size_t>(std::min<long>(size - at, 1 << 20)), at) < 0)
        std::abort();
    p = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0));
    if (p == MAP_FAILED) std::abort();
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() {
    munmap(p, static_cast<std::size_t>(bytes));
    ::close(fd);
  }
};

struct Appended {
  int fd = -1;
  long end = 0;
  explicit Appended(const std::string& name) {
    fd = ::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
  }
  ~Appended() { ::close(fd); }
  void append(const char* bytes, std::size_t len) {
    if (::pwrite(fd, bytes, len, end) != static_cast<ssize_t>(len)) std::abort();
    end += static_cast<long>(len);
  }
};

// Before-images in the journal's layout: offset, length, bytes.
void image(std::string& journal, long off, const char* bytes, std::size_t len) {
  journal.append(reinterpret_cast<const char*>(&off), sizeof off);
  const auto n = static_cast<std::uint32_t>(len);
  journal.append(reinterpret_cast<const char*>(&n), sizeof n);
  journal.append(bytes, len);
}

// The folder's files, made once: the tables whose insertions land anywhere filled whole.
struct Folder {
  std::vector<std::unique_ptr<Mapped>> tables, mirrors, dirs;
  Mapped kanri{"kanri", 64 * 256, true}, counter{"counter", 80000, true};
  Folder() {
    for (int t = 0; t < 5; ++t) {
      tables.push_back(std::make_unique<Mapped>("table" + std::to_string(t), kTableBytes, t == 4));
      mirrors.push_back(std::make_unique<Mapped>("mirror" + std::to_string(t), kMirrorBytes, true));
      dirs.push_back(std::make_unique<Mapped>("dir" + std::to_string(t), kDirBytes, true));
    }
  }
};

// journaled false: the layout's part alone (the moves and stores, no journal).
double floorSave(const Workload& w, int saves, bool journaled) {
  static Folder folder;
  auto& tables = folder.tables;
  auto& mirrors = folder.mirrors;
  auto& dirs = folder.dirs;
  Mapped& kanri = folder.kanri;
  Mapped& counter = folder.counter;
  Appended head("head"), lines("lines");
  // The header's and lines' bytes as the real save writes them (their blank tails are not written).
  const std::string headBytes(708, 'h'), lineBytes(2218, 'l'), entry(kEntry, 'e');
  const std::string journalPath = pathOf("journal");
  std::string journal;
  std::mt19937 rng(7);
  double carry[5] = {};
  const double t0 = cpuMicros();
  for (int s = 0; s < saves; ++s) {
    // Where each table's insertion lands and how much it moves.
    long at[5], moved[5], dirAt[5], dirLen[5];
    for (int t = 0; t < 5; ++t) {
      const TableWork& tw = w.tables[t];
      carry[t] += tw.moved;
      moved[t] = static_cast<long>(carry[t]);
      carry[t] -= static_cast<double>(moved[t]);
      const long block = tw.where == Where::Anywhere ? static_cast<long>(rng() % kBlocks)
                         : tw.where == Where::Start  ? 0
                                                     : kBlocks - 1;
      at[t] = (block * kRegion + 100 + (kPerBlock - std::min<long>(moved[t], kPerBlock))) * kEntry;
      dirLen[t] = static_cast<long>(tw.dirBytes);
      dirAt[t] = std::min(block * kDirRecord, kDirBytes - dirLen[t]);
    }
    // 1. The journal: every byte the save overwrites, as it is now, and its checksum.
    journal.assign(16, '\0');
    if (journaled) {
    for (int t = 0; t < 5; ++t) {
      const long imaged = w.tables[t].where == Where::End ? moved[t] : moved[t] + 1;
      if (imaged > 0) image(journal, at[t], tables[t]->p + at[t], static_cast<std::size_t>(imaged * kEntry));
      for (long k = 0; k < imaged; ++k) {
        const long m = static_cast<long>(rng() % kSlips) * 4;
        image(journal, m, mirrors[t]->p + m, 4);
      }
      image(journal, dirAt[t], dirs[t]->p + dirAt[t], static_cast<std::size_t>(dirLen[t]));
    }
    image(journal, 3 * 256, kanri.p + 3 * 256, 250);
    image(journal, 79996, counter.p + 79996, 4);
    const std::uint32_t crc = journal::crc32(std::string_view(journal).substr(16));
    std::memcpy(journal.data() + 8, &crc, sizeof crc);
    const int jfd = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (jfd < 0 || ::pwrite(jfd, journal.data(), journal.size(), 0) != static_cast<ssize_t>(journal.size())) std::abort();
    ::close(jfd);
    }
    // 2. The data: entries moved one place and the new one stored, mirror values, directory,
    // header and lines appended, counters.
    for (int t = 0; t < 5; ++t) {
      char* p = tables[t]->p + at[t];
      std::memmove(p + kEntry, p, static_cast<std::size_t>(moved[t] * kEntry));
      std::memcpy(p, entry.data(), kEntry);
      for (long k = 0; k <= moved[t]; ++k) {
        const std::int32_t v = static_cast<std::int32_t>(s + k);
        std::memcpy(mirrors[t]->p + static_cast<long>(rng() % kSlips) * 4, &v, 4);
      }
      std::memmove(dirs[t]->p + dirAt[t], dirs[t]->p + dirAt[t] + (dirLen[t] > kDirRecord ? kDirRecord : 0),
                   static_cast<std::size_t>(dirLen[t] - (dirLen[t] > kDirRecord ? kDirRecord : 0)));
    }
    head.append(headBytes.data(), headBytes.size());
    lines.append(lineBytes.data(), lineBytes.size());
    std::memset(kanri.p + 3 * 256, s & 0xFF, 250);
    std::memcpy(counter.p + 79996, &s, sizeof s);
    // 3. The journal removed.
    if (journaled && ::unlink(journalPath.c_str()) != 0) std::abort();
  }
  return (cpuMicros() - t0) / saves;
}

// ---- SQLite: the same slip in one transaction, bench_slipsave's anchor ----

// The workload's dates as bench_slipsave saves them: a new date each slip, the last stored date,
// or the first.
double sqliteSave(bench::SqliteSlips& db, int workload, bool journalKept, int saves, long& next) {
  db.use(journalKept ? bench::SqliteSlips::Mode::JournalNoSync : bench::SqliteSlips::Mode::NoJournalNoSync);
  std::mt19937 rng(3);
  const int last = static_cast<int>((kSlips - 1) / kPerDay);
  const double t0 = cpuMicros();
  for (int s = 0; s < saves; ++s, ++next) {
    const int day = workload == 0 ? last + 1 + static_cast<int>(next - kSlips) : workload == 1 ? last : 0;
    if (!db.save(day, std::uniform_int_distribution<int>(1, kCustomers)(rng))) std::abort();
  }
  return (cpuMicros() - t0) / saves;
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

}  // namespace

int main() {
  constexpr int kSaves = 4000;
  bench::SqliteSlips db(bench::benchRoot("slipsave-floor") / "slips.sqlite", static_cast<std::int32_t>(kSlips), 768, 256);
  long next = kSlips + 1;
  for (int c = 0; c < 3; ++c) {
    double f[3], bare[3], off[3], kept[3];
    for (int r = 0; r < 3; ++r) {
      f[r] = floorSave(kWorkloads[c], kSaves, true);
      bare[r] = floorSave(kWorkloads[c], kSaves, false);
      off[r] = sqliteSave(db, c, false, kSaves, next);
      kept[r] = sqliteSave(db, c, true, kSaves, next);
    }
    const double floorUs = median3(f[0], f[1], f[2]), bareUs = median3(bare[0], bare[1], bare[2]),
                 offUs = median3(off[0], off[1], off[2]),
                 keptUs = median3(kept[0], kept[1], kept[2]);
    std::printf("9-line slip save floor at 1M, %s: %.1f us CPU (the layout's moves alone %.1f); SQLite journal "
                "off %.1f us: ratio %.2f; SQLite rollback journal kept %.1f us: ratio %.2f\n",
                kWorkloads[c].name, floorUs, bareUs, offUs, floorUs / offUs, keptUs, floorUs / keptUs);
  }
  return 0;
}
