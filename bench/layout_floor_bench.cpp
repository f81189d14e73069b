// The floor the search tables' file layout sets, measured without any engine around it, beside
// bench_index and bench_search:
// - a block shift: the tail of a 150-entry block (75 entries, 19 KB) copied out and written back
//   one entry further, and the mirror values of the 75 moved entries stored at random places of
//   the mirror; table and mirror sized for 10k and 1M entries. An insertion makes one, a removal
//   one.
// - an exact search at 1M: thirteen directory records (halving 6,667 records of 128 bytes) and the
//   25 key bytes of eight entries of one block (halving 150), then the hit's 256 bytes, each at a
//   place no earlier search chose; and the three lock tests (an open-file-description lock test
//   each) a reader makes on the counters, the directory and the block's region.
// Anonymous memory stands for the files' mappings, so the floor leaves out the page faults of
// stores into a file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

char* filled(long bytes) {
  auto* p = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (p == MAP_FAILED) std::abort();
  std::memset(p, 1, static_cast<std::size_t>(bytes));
  return p;
}

// The process's CPU time (kernel share included), as the engine benchmarks time theirs.
double cpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double microsPer(double t0, int steps) { return (cpuMicros() - t0) / steps; }

double shiftFloor(long n) {
  const long blocks = n / 150, tableBytes = (blocks * 200 + 100) * 256, mirrorBytes = (n + 1000) * 4;
  char* table = filled(tableBytes);
  char* mirror = filled(mirrorBytes);
  std::mt19937 rng(1);
  std::vector<char> image(201 * 256);
  constexpr int kSteps = 200000;
  const double t0 = cpuMicros();
  for (int s = 0; s < kSteps; ++s) {
    char* start = table + (static_cast<long>(rng() % blocks) * 200 + 100) * 256;
    std::memcpy(image.data(), start + 75 * 256, 75 * 256);
    std::memcpy(start + 76 * 256, image.data(), 75 * 256);
    for (int k = 0; k < 75; ++k) std::memcpy(mirror + (rng() % n) * 4, &s, 4);
  }
  const double us = microsPer(t0, kSteps);
  munmap(table, static_cast<std::size_t>(tableBytes));
  munmap(mirror, static_cast<std::size_t>(mirrorBytes));
  return us;
}

void searchFloor(double& reads, double& locks) {
  const long blocks = 6667, tableBytes = (blocks * 200 + 100) * 256, dirBytes = blocks * 128;
  char* table = filled(tableBytes);
  char* dir = filled(dirBytes);
  std::mt19937 rng(1);
  char buf[256];
  long sink = 0;
  constexpr int kSteps = 300000;
  double t0 = cpuMicros();
  for (int s = 0; s < kSteps; ++s) {
    long lo = 0, hi = blocks;
    for (int k = 0; k < 13; ++k) {
      const long m = (lo + hi) / 2;
      std::memcpy(buf, dir + m * 128, 128);
      ((rng() & 1) ? lo : hi) = m;
      sink += buf[20];
    }
    char* block = table + (lo * 200 + 100) * 256;
    long a = 0, b = 150;
    for (int k = 0; k < 8; ++k) {
      const long m = (a + b) / 2;
      std::memcpy(buf, block + m * 256 + 50, 25);
      ((rng() & 1) ? a : b) = m;
      sink += buf[3];
    }
    std::memcpy(buf, block + a * 256, 256);
    sink += buf[9];
  }
  reads = microsPer(t0, kSteps);
  const std::string path = (bench::benchRoot("floor") / "locks").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0 || ftruncate(fd, 4096) != 0) std::abort();
  t0 = cpuMicros();
  for (int s = 0; s < kSteps; ++s)
    for (int k = 0; k < 3; ++k) {
      struct flock f {};
      f.l_type = F_RDLCK;
      f.l_whence = SEEK_SET;
      f.l_start = k * 256;
      f.l_len = 256;
      if (fcntl(fd, F_OFD_GETLK, &f) != 0) std::abort();
      sink += f.l_type;
    }
  locks = microsPer(t0, kSteps);
  close(fd);
  munmap(table, static_cast<std::size_t>(tableBytes));
  munmap(dir, static_cast<std::size_t>(dirBytes));
  if (sink == 42) std::puts("");
}

}  // namespace

int main() {
  const double small = shiftFloor(10000), big = shiftFloor(1000000);
  std::printf("block shift floor: %.2f us at 10k, %.2f us at 1M: 1M / 10k = %.2f\n", small, big, big / small);
  double reads = 0, locks = 0;
  searchFloor(reads, locks);
  std::printf("exact search floor at 1M: reads %.2f us, three lock tests %.2f us, together %.2f us\n", reads, locks,
              reads + locks);
  return 0;
}
