// Cost of the lock emulation: a record read or write through RecordFile (which first tests the
// range for another handle's lock) against a plain pread/pwrite of the same bytes, and a record
// lock + write + unlock as the settings writers do it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/recfile.h"

namespace {

constexpr int kRecLen = 256;
constexpr int kRecords = 4096;

// A scratch file removed when the program ends.
std::string benchFile() {
  static struct File {
    std::string path;
    File() {
      char tmpl[] = "/tmp/bench-recfile-XXXXXX";
      int fd = mkstemp(tmpl);
      if (fd < 0) std::abort();
      std::string buf(kRecLen * kRecords, 'x');
      [[maybe_unused]] auto r = ::write(fd, buf.data(), buf.size());
      ::close(fd);
      path = tmpl;
    }
    ~File() { ::unlink(path.c_str()); }
  } file;
  return file.path;
}

void BM_PlainPread(benchmark::State& st) {
  int fd = ::open(benchFile().c_str(), O_RDWR);
  char buf[kRecLen];
  std::int64_t n = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(::pread(fd, buf, kRecLen, (n++ % kRecords) * kRecLen));
  }
  ::close(fd);
}

void BM_RecordRead(benchmark::State& st) {
  plat::RecordFile f;
  f.open(benchFile(), plat::RecordFile::Access::ReadWrite, kRecLen);
  char buf[kRecLen];
  std::int64_t n = 0;
  for (auto _ : st) benchmark::DoNotOptimize(f.read(1 + (n++ % kRecords), buf, kRecLen));
}

void BM_PlainPwrite(benchmark::State& st) {
  int fd = ::open(benchFile().c_str(), O_RDWR);
  char buf[kRecLen] = {};
  std::int64_t n = 0;
  for (auto _ : st) benchmark::DoNotOptimize(::pwrite(fd, buf, kRecLen, (n++ % kRecords) * kRecLen));
  ::close(fd);
}

void BM_RecordWrite(benchmark::State& st) {
  plat::RecordFile f;
  f.open(benchFile(), plat::RecordFile::Access::ReadWrite, kRecLen);
  char buf[kRecLen] = {};
  std::int64_t n = 0;
  for (auto _ : st) benchmark::DoNotOptimize(f.write(1 + (n++ % kRecords), buf, kRecLen));
}

void BM_RecordLockWriteUnlock(benchmark::State& st) {
  plat::RecordFile f, other;
  f.open(benchFile(), plat::RecordFile::Access::ReadWrite, kRecLen);
  other.open(benchFile(), plat::RecordFile::Access::ReadWrite, kRecLen);  // a second handle, as in practice
  other.lock(kRecords);  // another lock in the file, so the range tests have something to look at
  char buf[kRecLen] = {};
  std::int64_t n = 0;
  for (auto _ : st) {
    std::int64_t r = 1 + (n++ % (kRecords - 1));
    f.lock(r);
    f.write(r, buf, kRecLen);
    f.unlock(r);
  }
}

}  // namespace

BENCHMARK(BM_PlainPread);
BENCHMARK(BM_RecordRead);
BENCHMARK(BM_PlainPwrite);
BENCHMARK(BM_RecordWrite);
BENCHMARK(BM_RecordLockWriteUnlock);
BENCHMARK_MAIN();
