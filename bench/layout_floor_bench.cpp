// The floor the search tables' file layout sets, measured without any engine around it, beside
// bench_index and bench_search. Every figure is the least work the layout leaves to any code that
// keeps it; what an engine call costs above it is the engine's own.
// - an insertion or removal (one engine call) at 10k and 1M entries, blocks 150 of 200 full, in
//   bench_index's realistic steps (a new random key inserted, the one inserted a thousand steps
//   earlier removed):
//   - locate: halving the directory (128-byte records, 25-byte low keys, in order) to the block,
//     then the block's entries (the 25 key bytes of each entry read) to the place, every step going
//     by the bytes it read, as a real search does (no read can start before the one before it);
//   - shift: the entries behind the place (75 on average, 19 KB) moved one entry in place, one
//     memmove, no copy out, and a new entry written into its place;
//   - mirror: the moved entries' mirror values stored at their random places of the mirror;
//   the three at once, per call, and each alone on random blocks. The out-and-back copy that an
//   engine writing through a block image makes is printed beside them.
// - a block split at 1M, as the worst case (blocks laid out full) makes one at every first
//   insertion into a full block: the directory records behind the new block moved one record up
//   (half of a directory of 5,000 to 10,000 records on average) and the new region of 200 blank
//   entries (51 KB) written past the end of a file.
// - an exact search at 1M: the locate above, then the hit's 256 bytes; and the three lock tests
//   (an open-file-description lock test each) a reader makes on the counters, the directory and
//   the block's region.
// - the system calls that an insertion or removal makes at any size, as the locking rules and the
//   mappings ask them: four lock tests (the counters, the mirror, the directory, the block's
//   region) and three lengths (table, mirror, directory). With them the floor's 1M / 10k ratio is
//   printed as a call sees it: the same calls at both sizes.
// Anonymous memory stands for the files' mappings, so the floor leaves out the page faults of
// stores into a file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr long kEntry = 256, kDir = 128, kCapacity = 200, kFilled = 150;
constexpr long kDirKey = 16, kEntryKey = 50, kKeyBytes = 25;

char* filled(long bytes, std::mt19937& rng) {
  auto* p = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (p == MAP_FAILED) std::abort();
  // Random bytes, so that the searches' comparisons go either way as the bytes say.
  for (long i = 0; i + 4 <= bytes; i += 4) {
    const std::uint32_t v = rng();
    std::memcpy(p + i, &v, 4);
  }
  return p;
}

// The process's CPU time (kernel share included), as the engine benchmarks time theirs.
double cpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double microsPer(double t0, long steps) { return (cpuMicros() - t0) / static_cast<double>(steps); }

// A search table of n entries laid out as bench_index lays out its realistic one.
struct Table {
  explicit Table(long n) : n(n), blocks(n / kFilled), count(static_cast<std::size_t>(n / kFilled), kFilled), rng(1) {
    tableBytes = (blocks * kCapacity + 100) * kEntry;
    mirrorBytes = (n + 1000) * 4;
    dirBytes = blocks * kDir;
    table = filled(tableBytes, rng);
    mirror = filled(mirrorBytes, rng);
    dir = filled(dirBytes, rng);
    for (auto& r : recs) r = static_cast<std::uint32_t>(rng() % static_cast<unsigned>(n));
    // Keys in order, spread evenly over the keys a search draws, so that halving lands anywhere.
    const double perBlock = 4294967296.0 / static_cast<double>(blocks);
    for (long b = 0; b < blocks; ++b) {
      putKey(dir + b * kDir + kDirKey, static_cast<std::uint32_t>(static_cast<double>(b) * perBlock));
      for (long j = 0; j < kCapacity; ++j)
        putKey(blockStart(b) + j * kEntry + kEntryKey,
               static_cast<std::uint32_t>((static_cast<double>(b) + static_cast<double>(j) / kFilled) * perBlock));
    }
  }
  // The first four bytes of a key, most significant first, as byte-wise comparison orders them.
  static void putKey(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (24 - 8 * i));
  }
  ~Table() {
    munmap(table, static_cast<std::size_t>(tableBytes));
    munmap(mirror, static_cast<std::size_t>(mirrorBytes));
    munmap(dir, static_cast<std::size_t>(dirBytes));
  }
  char* blockStart(long b) const { return table + (b * kCapacity + 100) * kEntry; }

  // The block and the place in it of a key (behind its equals), each step going by the bytes it
  // read.
  long locate(const char* key, long& place) const {
    long lo = 0, hi = blocks;
    while (hi - lo > 1) {
      const long m = (lo + hi) / 2;
      char k[kKeyBytes];
      std::memcpy(k, dir + m * kDir + kDirKey, kKeyBytes);
      (std::memcmp(k, key, kKeyBytes) <= 0 ? lo : hi) = m;
    }
    const char* block = blockStart(lo);
    long a = 0, b = count[static_cast<std::size_t>(lo)];
    while (a < b) {
      const long m = (a + b) / 2;
      char k[kKeyBytes];
      std::memcpy(k, block + m * kEntry + kEntryKey, kKeyBytes);
      if (std::memcmp(k, key, kKeyBytes) <= 0)
        a = m + 1;
      else
        b = m;
    }
    place = a;
    return lo;
  }

  // The mirror values of moved entries, each at its record's random place (the places drawn
  // ahead: an engine reads them from the entries it moves).
  void storeMirror(long moved, std::int32_t value) {
    for (long k = 0; k < moved; ++k) {
      std::memcpy(mirror + static_cast<long>(recs[next]) * 4, &value, 4);
      next = (next + 1) & (recs.size() - 1);
    }
  }

  // An insertion: the entries behind place moved one entry further in place (one memmove, no copy
  // out), the new entry written into its place, the moved entries' mirror values stored.
  void insertAt(long block, long place, const char* entry, std::int32_t value) {
    char* start = blockStart(block);
    long& c = count[static_cast<std::size_t>(block)];
    const long moved = c - place;
    std::memmove(start + (place + 1) * kEntry, start + place * kEntry, static_cast<std::size_t>(moved * kEntry));
    std::memcpy(start + place * kEntry, entry, kEntry);
    ++c;
    storeMirror(moved, value);
  }

  // A removal: the entries behind place moved one entry back, their mirror values stored.
  void removeAt(long block, long place, std::int32_t value) {
    char* start = blockStart(block);
    long& c = count[static_cast<std::size_t>(block)];
    const long moved = c - place - 1;
    std::memmove(start + place * kEntry, start + (place + 1) * kEntry, static_cast<std::size_t>(moved * kEntry));
    --c;
    storeMirror(moved, value);
  }

  long n, blocks, tableBytes, mirrorBytes, dirBytes;
  char *table, *mirror, *dir;
  std::vector<long> count;  // entries in each block
  std::vector<std::uint32_t> recs = std::vector<std::uint32_t>(1 << 20);  // random records
  std::size_t next = 0;
  std::mt19937 rng;
};

struct CallFloor {
  double locate, shift, mirror, all, outAndBack;
};

// The realistic steps of bench_index at n entries: each inserts a new random key and, after the
// first thousand, removes the key inserted a thousand steps earlier; per engine call.
CallFloor callFloor(long n) {
  Table t(n);
  constexpr long kSteps = 200000, kWindow = 1000;
  std::mt19937 keys(3);
  // The entries of the window: each a new key at the key's offset.
  std::vector<std::vector<char>> window(kWindow, std::vector<char>(kEntry, ' '));
  auto newEntry = [&](long s) {
    char* key = window[static_cast<std::size_t>(s % kWindow)].data();
    for (long i = 0; i < kKeyBytes; ++i) key[kEntryKey + i] = static_cast<char>(keys());
    return key;
  };
  CallFloor f{};
  long sink = 0, calls = 0;

  double t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    long place = 0;
    sink += t.locate(newEntry(s) + kEntryKey, place) + place;
  }
  f.locate = microsPer(t0, kSteps);

  for (auto& e : window) std::fill(e.begin(), e.end(), ' ');
  t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    long place = 0;
    if (s >= kWindow) {
      // The key a window ago lies just before the place a search for it ends at.
      const char* old = window[static_cast<std::size_t>(s % kWindow)].data();
      const long b = t.locate(old + kEntryKey, place);
      t.removeAt(b, place - 1, static_cast<std::int32_t>(s));
      ++calls;
    }
    const char* entry = newEntry(s);
    const long b = t.locate(entry + kEntryKey, place);
    t.insertAt(b, place, entry, static_cast<std::int32_t>(s));
    ++calls;
  }
  f.all = microsPer(t0, calls);

  // The parts alone, on random blocks and places: the move of half a block's entries, their mirror
  // stores, and the move copied out and back, as an engine writing through a block image makes it.
  t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    char* start = t.blockStart(static_cast<long>(t.rng() % static_cast<unsigned>(t.blocks)));
    const long place = static_cast<long>(t.rng() % kFilled), moved = kFilled - place;
    std::memmove(start + (place + 1) * kEntry, start + place * kEntry, static_cast<std::size_t>(moved * kEntry));
  }
  f.shift = microsPer(t0, kSteps);
  t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) t.storeMirror(kFilled - static_cast<long>(t.rng() % kFilled), static_cast<std::int32_t>(s));
  f.mirror = microsPer(t0, kSteps);
  std::vector<char> image(kCapacity * kEntry);
  t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    char* start = t.blockStart(static_cast<long>(t.rng() % static_cast<unsigned>(t.blocks)));
    const long place = static_cast<long>(t.rng() % kFilled), moved = kFilled - place;
    std::memcpy(image.data(), start + place * kEntry, static_cast<std::size_t>(moved * kEntry));
    std::memcpy(start + (place + 1) * kEntry, image.data(), static_cast<std::size_t>(moved * kEntry));
  }
  f.outAndBack = microsPer(t0, kSteps);
  if (sink == 42) std::puts("");
  return f;
}

// A split at 1M: the directory behind the new block moved one record up, and the new region's
// blank entries written past the end of the table file.
void splitFloor(long dirRecords, double& dirMove, double& region) {
  std::mt19937 rng(5);
  const long bytes = (dirRecords + 1) * kDir;
  char* dir = filled(bytes, rng);
  constexpr long kSteps = 20000;
  double t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    const long at = static_cast<long>(rng() % static_cast<unsigned>(dirRecords));
    std::memmove(dir + (at + 1) * kDir, dir + at * kDir, static_cast<std::size_t>((dirRecords - at) * kDir));
  }
  dirMove = microsPer(t0, kSteps);
  munmap(dir, static_cast<std::size_t>(bytes));

  const std::string path = (bench::benchRoot("floor") / "regions").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  const std::string blanks(static_cast<std::size_t>(kCapacity * kEntry), ' ');
  constexpr long kRegions = 2000;  // 102 MB
  t0 = cpuMicros();
  for (long s = 0; s < kRegions; ++s)
    if (pwrite(fd, blanks.data(), blanks.size(), static_cast<off_t>(s) * kCapacity * kEntry) !=
        static_cast<ssize_t>(blanks.size()))
      std::abort();
  region = microsPer(t0, kRegions);
  close(fd);
  unlink(path.c_str());
}

// An open-file-description lock test of a range, as the engine makes one: the type it finds.
int lockTest(int fd, short type, off_t at, off_t len) {
  struct flock f {};
  f.l_type = type;
  f.l_whence = SEEK_SET;
  f.l_start = at;
  f.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &f) != 0) std::abort();
  return f.l_type;
}

void searchFloor(double& reads, double& locks) {
  Table t(1000000);
  std::mt19937 keys(4);
  std::vector<char> key(kKeyBytes);
  char buf[kEntry];
  long sink = 0;
  constexpr long kSteps = 300000;
  double t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    for (char& c : key) c = static_cast<char>(keys());
    long place = 0;
    const long b = t.locate(key.data(), place);
    std::memcpy(buf, t.blockStart(b) + std::min(place, kFilled - 1) * kEntry, kEntry);
    sink += buf[9];
  }
  reads = microsPer(t0, kSteps);
  const std::string path = (bench::benchRoot("floor") / "locks").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0 || ftruncate(fd, 4096) != 0) std::abort();
  t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s)
    for (int k = 0; k < 3; ++k) sink += lockTest(fd, F_RDLCK, k * 256, 256);
  locks = microsPer(t0, kSteps);
  close(fd);
  unlink(path.c_str());
  if (sink == 42) std::puts("");
}

// Four lock tests and three lengths, as one engine call makes them on the counters' file, the
// table, its mirror and its directory.
double callSystemCalls() {
  const auto dir = bench::benchRoot("floor");
  enum { kCounters, kTable, kMirror, kDirectory, kFiles };
  int fds[kFiles];
  for (int i = 0; i < kFiles; ++i) {
    fds[i] = open((dir / ("calls" + std::to_string(i))).c_str(), O_RDWR | O_CREAT, 0600);
    if (fds[i] < 0 || ftruncate(fds[i], 1 << 20) != 0) std::abort();
  }
  long sink = 0;
  auto test = [&](int fd, off_t at, off_t len) { sink += lockTest(fd, F_WRLCK, at, len); };
  constexpr long kSteps = 200000;
  const double t0 = cpuMicros();
  for (long s = 0; s < kSteps; ++s) {
    test(fds[kCounters], 768, 7664);
    test(fds[kMirror], 0, 1 << 20);
    test(fds[kDirectory], 0, 1 << 20);
    test(fds[kTable], (s % 20) * 51200, 51200);
    for (int f : {kTable, kMirror, kDirectory}) sink += lseek(fds[f], 0, SEEK_END);
  }
  const double calls = microsPer(t0, kSteps);
  for (int i = 0; i < kFiles; ++i) {
    close(fds[i]);
    unlink((dir / ("calls" + std::to_string(i))).c_str());
  }
  if (sink == 42) std::puts("");
  return calls;
}

}  // namespace

int main() {
  const CallFloor small = callFloor(10000), big = callFloor(1000000);
  for (const auto& [name, f] : {std::pair{"10k", small}, std::pair{"1M", big}})
    std::printf("insertion or removal floor at %s: locate %.2f us, shift in place %.2f, mirror stores %.2f; "
                "the three in one loop %.2f us (a shift copied out and back instead: %.2f)\n",
                name, f.locate, f.shift, f.mirror, f.all, f.outAndBack);
  std::printf("insertion or removal floor: 1M / 10k = %.2f\n", big.all / small.all);
  const double calls = callSystemCalls();
  std::printf("system calls of an insertion or removal (4 lock tests, 3 lengths): %.2f us; with them the floor's "
              "1M / 10k = %.2f\n",
              calls, (calls + big.all) / (calls + small.all));
  for (long d : {5000L, 10000L}) {
    double dirMove = 0, region = 0;
    splitFloor(d, dirMove, region);
    std::printf("split floor at 1M, directory of %ld records: directory moved %.2f us, new region written %.2f us, "
                "together %.2f us\n",
                d, dirMove, region, dirMove + region);
  }
  double reads = 0, locks = 0;
  searchFloor(reads, locks);
  std::printf("exact search floor at 1M: reads %.2f us, three lock tests %.2f us, together %.2f us\n", reads, locks,
              reads + locks);
  return 0;
}
