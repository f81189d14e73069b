// What a durable 9-line slip save at 1M slips must wait for, measured without any engine around
// it, against SQLite's durable save (its defaults: rollback journal, synchronous=FULL) of the same
// slip in the same run, the rounds of every variant interleaved in a random order so that the
// other users of the shared disk weigh on all alike.
//
// The floor makes the save's file operations and nothing else, in the order the crash rules ask:
//   1. the journal of the save's before-images written to a new file, flushed, renamed to its
//      name, the folder flushed (the journal whole before its name, its name before any data);
//   2. the bytes a real save writes, written into the 19 files of a 1M-slip folder (header, lines,
//      counters, the number check, and table, directory and mirror of five search tables), and all
//      of them flushed side by side (the data before the journal goes);
//   3. the journal unlinked and the folder flushed (its going before the save is reported).
// The sizes are those of the median realistic save (the day's slips on one date, at 1M), learnt
// from 3,121 saves of bench_slipsave run with SLIPSAVE_SHOW_JOURNALS=1 (it decodes each journal
// and stats the files once the data is written): a journal of 16,476 bytes (tenth to ninetieth
// percentile 2.9 to 30 kB); 768 bytes appended to the headers and 2,304 to the lines; a 256-byte
// entry appended to tables 1 to 4; 51 entries (13,056 bytes) shifted in a block of table 5 and
// 50 mirror values of 4 bytes changed over 39 kB of its mirror; 4 bytes appended to every mirror
// (the new slip's); one 128-byte directory record of each table; 240 bytes of the counters; 4 of
// the number check. So 11 of the 19 files grow. The files have the lengths of a 1M folder (sparse,
// with the blocks written around every place a save writes, so that a write in place meets
// allocated blocks as in a folder written whole).
//
// Variants beside the floor, to show what the wait is made of:
// - writeback started: each data file's writeback started as soon as its bytes are written;
// - journal closed soon: its descriptor kept open until it is gone, then closed on another thread;
// - measures of what the layout costs, which no save may do: the same writes with none appended
//   (no file grows, so no flush writes an inode), and the save's bytes in place in a single file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/slip_anchor.h"
#include "platform/core/filesystem.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kSlips = 1000000;
constexpr int kHeadBytes = 768, kLineBytes = 256, kEntryBytes = 256, kDirBytes = 128;
constexpr int kShiftedBytes = 13056;
constexpr std::size_t kJournalBytes = 16476;

// One data file and what a save writes to it: bytes appended, and bytes in place in pieces spread
// evenly over a span starting at a fraction of its length.
struct DataFile {
  std::string name;
  std::int64_t length;
  int appended;
  int inPlace;
  int pieces;
  std::int64_t span;
  double at;
};

std::vector<DataFile> folderFiles() {
  const std::int64_t table = std::int64_t{kSlips} / 150 * 200 * kEntryBytes + 150 * kEntryBytes;
  std::vector<DataFile> f = {
      {"DHEAD.QVX", std::int64_t{kSlips} * kHeadBytes, kHeadBytes, 0, 0, 0, 0},
      {"DMEISAI.QVX", std::int64_t{kSlips} * 9 * kLineBytes, 9 * kLineBytes, 0, 0, 0, 0},
      {"KANRI.QVX", 9456, 0, 240, 1, 240, 0.08},
      {"SCHECK.QVX", 80000, 0, 4, 1, 4, 0.99995},
  };
  for (int t = 1; t <= 5; ++t) {
    const std::string stem = "DHEADS" + std::to_string(t);
    // Tables 1 to 4 take the new entry at their end; table 5 (by customer) shifts 51 entries of a
    // block, whose 50 other mirror values change.
    if (t < 5)
      f.push_back({stem + ".QVX", table, kEntryBytes, 0, 0, 0, 0});
    else
      f.push_back({stem + ".QVX", table, 0, kShiftedBytes, 1, kShiftedBytes, 0.55});
    f.push_back({stem + "S.QVX", std::int64_t{kSlips} / 150 * kDirBytes, 0, kDirBytes, 1, kDirBytes, t < 5 ? 0.999 : 0.55});
    f.push_back({stem + "M.QVX", std::int64_t{kSlips} * 4, 4, t < 5 ? 0 : 200, t < 5 ? 0 : 50, 39204, 0.55});
  }
  return f;
}

double cpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double wallMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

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

// How the data step goes: as the layout makes it (in 19 files, 13 of which grow), each file's
// writeback started as soon as it is written, and two measures of what the wait is made of that no
// save may take: every write in place (no file grows), or the same bytes in place in one file.
enum class Data { Flushed, WritebackStarted, NoneGrows, OneFile, JournalClosedSoon };

// The folder of 1M slips and the file operations of a save on it.
class Folder {
 public:
  explicit Folder(const fs::path& dir) : dir_(dir.string()), files_(folderFiles()), journal_(kJournalBytes, 'j') {
    fs::create_directory(dir);
    const std::string around(128 * 1024, 'x');
    for (const DataFile& f : files_) {
      const int fd = ::open((dir / f.name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      check(fd >= 0 && ::ftruncate(fd, f.length) == 0, "data file");
      // Blocks written around the places a save writes in place, and before the end.
      for (const std::int64_t place : {placeOf(f), f.length}) {
        const std::int64_t from = std::max<std::int64_t>(0, std::min(place - 64 * 1024, f.length - 128 * 1024));
        const auto len = static_cast<std::size_t>(std::min<std::int64_t>(128 * 1024, f.length - from));
        check(::pwrite(fd, around.data(), len, from) == static_cast<ssize_t>(len), "data file");
      }
      check(::fsync(fd) == 0, "data file");
      fds_.push_back(fd);
      ends_.push_back(f.length);
    }
    syncFolder(dir_);
  }
  ~Folder() {
    for (int fd : fds_) ::close(fd);
  }

  // Wall time spent in each step: the journal written and flushed, its name made to last, the
  // data written and flushed, the journal's going made to last.
  static constexpr int kSteps = 4;
  double stepMicros[kSteps] = {};

  void save(Data data) {
    double t = wallMicros();
    auto step = [&](int k) {
      const double now = wallMicros();
      stepMicros[k] += now - t;
      t = now;
    };
    // 1. The journal whole, then its name.
    const std::string fresh = dir_ + "/DENPYO.JNL.new", name = dir_ + "/DENPYO.JNL";
    int j = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(j >= 0 && ::pwrite(j, journal_.data(), journal_.size(), 0) == static_cast<ssize_t>(journal_.size()) &&
              ::fdatasync(j) == 0,
          "journal");
    // The save keeps the journal open until it is gone and closes it on another thread: closing an
    // unlinked file's last descriptor frees (here: discards) its blocks.
    const bool closeSoon = data == Data::JournalClosedSoon;
    if (!closeSoon) ::close(j);
    step(0);
    check(::rename(fresh.c_str(), name.c_str()) == 0, "journal name");
    syncFolder(dir_);
    step(1);
    // 2. The data, every file flushed.
    const std::string bytes(kShiftedBytes, 'd');
    if (data == Data::OneFile) {
      int total = 0;
      for (const DataFile& f : files_) total += f.appended + f.inPlace;
      const std::string all(static_cast<std::size_t>(total), 'd');
      check(::pwrite(fds_[0], all.data(), all.size(), files_[0].length - total) == total, "data");
      check(::fdatasync(fds_[0]) == 0, "data flush");
    } else {
      for (std::size_t i = 0; i < files_.size(); ++i) {
        const DataFile& f = files_[i];
        for (int k = 0; k < f.pieces; ++k) {
          const int piece = f.inPlace / f.pieces;
          const std::int64_t at = placeOf(f) + (f.pieces > 1 ? (f.span - piece) * k / (f.pieces - 1) : 0);
          check(::pwrite(fds_[i], bytes.data(), static_cast<std::size_t>(piece), at) == piece, "data");
        }
        if (f.appended > 0) {
          // Where no file may grow, the appended bytes go in place before the end.
          const bool grows = data != Data::NoneGrows;
          const std::int64_t at = grows ? ends_[i] : f.length - f.appended;
          check(::pwrite(fds_[i], bytes.data(), static_cast<std::size_t>(f.appended), at) == f.appended, "data");
          if (grows) ends_[i] += f.appended;
        }
        if (data == Data::WritebackStarted) plat::fs().startWriteback(fds_[i]);
      }
      check(plat::fs().dataSyncAll(fds_.data(), fds_.size()) == plat::kErrNone, "data flush");
    }
    step(2);
    // 3. The journal gone, and its going on the disk.
    check(::unlink(name.c_str()) == 0, "journal removal");
    syncFolder(dir_);
    if (closeSoon) plat::fs().closeSoon(j);
    step(3);
  }

 private:
  static std::int64_t placeOf(const DataFile& f) {
    const auto p = std::min(static_cast<std::int64_t>(static_cast<double>(f.length) * f.at), f.length - f.span);
    return std::max<std::int64_t>(0, p / 256 * 256);
  }
  std::string dir_;
  std::vector<DataFile> files_;
  std::vector<int> fds_;
  std::vector<std::int64_t> ends_;
  std::string journal_;
};

struct Variant {
  const char* name;
  std::function<void()> save;
  std::vector<double> wall, cpu;  // per save, one figure a round
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int savesPerRound = argc > 2 ? std::atoi(argv[2]) : 40;
  const fs::path root = bench::benchRoot("durable-floor");
  std::fprintf(stderr, "laying out a 1M-slip folder and database...\n");
  Folder folder(root / "data");
  bench::SqliteSlips db(root / "slips.sqlite", kSlips, kHeadBytes, kLineBytes);
  db.use(bench::SqliteSlips::Mode::Durable);
  std::mt19937 rng(3);
  const int lastDay = (kSlips - 1) / bench::kSlipsPerDay;
  std::vector<Variant> variants = {
      {"floor (journal, its name, the data of 19 files side by side, the journal gone)",
       [&] { folder.save(Data::Flushed); }, {}, {}},
      {"floor, each file's writeback started as soon as it is written",
       [&] { folder.save(Data::WritebackStarted); }, {}, {}},
      {"floor, the journal closed after its going, on another thread",
       [&] { folder.save(Data::JournalClosedSoon); }, {}, {}},
      {"measure: the same, no file grows (every write in place)", [&] { folder.save(Data::NoneGrows); }, {}, {}},
      {"measure: the same bytes in place in one file, one data flush", [&] { folder.save(Data::OneFile); }, {}, {}},
      {"SQLite durable save (defaults), the day's slips on one date",
       [&] {
         if (!db.save(lastDay, std::uniform_int_distribution<int>(1, bench::kSlipCustomers)(rng))) std::abort();
       },
       {}, {}},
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
  // The floor's own saves, outside the interleaved rounds, step by step.
  Folder& f = folder;
  for (double& s : f.stepMicros) s = 0;
  constexpr int kStepSaves = 100;
  for (int s = 0; s < kStepSaves; ++s) f.save(Data::Flushed);
  const double anchor = median(variants.back().wall);
  std::printf("durable 9-line slip save at 1M, %d rounds of %d saves interleaved, medians per save:\n", rounds,
              savesPerRound);
  for (const Variant& v : variants) {
    const auto [lo, hi] = std::minmax_element(v.wall.begin(), v.wall.end());
    std::printf("  %-82s wall %7.0f us (rounds %.0f-%.0f), CPU %5.0f us, wall / SQLite %.2f\n", v.name, median(v.wall),
                *lo, *hi, median(v.cpu), median(v.wall) / anchor);
  }
  std::printf("  the floor's steps (mean of %d saves after the rounds): journal written and flushed %.0f us, renamed and "
              "the folder flushed %.0f us, the data written and flushed %.0f us, the journal unlinked and the folder "
              "flushed %.0f us\n",
              kStepSaves, f.stepMicros[0] / kStepSaves, f.stepMicros[1] / kStepSaves, f.stepMicros[2] / kStepSaves,
              f.stepMicros[3] / kStepSaves);
  return 0;
}
