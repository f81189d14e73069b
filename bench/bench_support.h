#pragma once
// Fixture pieces the benchmarks share: a scratch folder removed when the program ends, random keys,
// files opened straight into the slots of the file table and written record-wise, and a search
// table laid out directly, without the engine.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "common/foundation/records_kanri.h"
#include "common/index/engine.h"
#include "platform/core/filesystem.h"
#include "platform/core/forwarding_filesystem.h"

namespace bench {

// A folder /tmp/bench-<tag>-XXXXXX, made at the first call (whose tag names it) and removed when
// the program ends.
inline const std::filesystem::path& benchRoot(const char* tag) {
  static struct Root {
    std::filesystem::path path;
    explicit Root(const char* tag) {
      std::string tmpl = std::string("/tmp/bench-") + tag + "-XXXXXX";
      if (!::mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Root() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } root(tag);
  return root.path;
}

// Writes every dirty page of the file system that holds path to disk and waits for it. A durable
// benchmark calls it once after laying out its fixtures unflushed, outside the timing: otherwise
// the first flush of a timed save writes out a whole fixture, and the saves of both sides wait
// behind the writeback of gigabytes for a while after.
inline void flushFileSystem(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || ::syncfs(fd) != 0) std::abort();
  ::close(fd);
}

// Flushes every file of a folder and drops it from the page cache, as a restart leaves the files
// of a data folder; with readBack, reads each back through a mapping, as a program opening the
// folder then finds them (readahead brings them in, in folios of up to 128 kB). The caller closes
// its own handles on them first: pages still mapped are not dropped.
inline void dropFromPageCache(const std::filesystem::path& folder, bool readBack) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (readBack && size > 0) {
      void* m = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
      if (m == MAP_FAILED) std::abort();
      volatile char sink = 0;
      for (off_t at = 0; at < size; at += 4096) sink = sink + static_cast<const char*>(m)[at];
      ::munmap(m, static_cast<std::size_t>(size));
    }
    ::close(fd);
  }
}

// Opens (creating) a SQLite database with journal and syncing off, as our files are not synced
// either, and runs the schema on it.
inline sqlite3* openAnchorDatabase(const std::filesystem::path& file, const char* schema) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  if (sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  return db;
}

// Ten characters of digits and capitals.
inline std::string randomKey(std::mt19937& rng) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string k(10, ' ');
  for (char& c : k) c = kChars[std::uniform_int_distribution<int>(0, 35)(rng)];
  return k;
}

// Product-like names as clerks type them in half-width kana: maker, line, flavour and size, the
// makers and lines drawn with a skewed (Zipf-like) distribution, so that many names share long
// prefixes and a few prefixes hold most of them. At most 24 characters, one byte each in Shift-JIS,
// so a name fits a 25-byte key.
class ProductNames {
 public:
  explicit ProductNames(unsigned seed) : rng_(seed) {}
  std::string next() {
    static const char* const kMakers[] = {"ﾐﾄﾞﾘﾔ", "ｱｵﾊﾞ", "ﾊﾙｶｾｲｶ", "ｻｸﾗﾄﾞｳ", "ﾀｶﾈ", "ﾓﾘﾉﾔ", "ﾋﾉﾃﾞ", "ｶﾜｾ",
                                          "ﾂｷｼﾞ", "ﾐﾅﾄ", "ｵｵｿﾞﾗ", "ｺﾄﾌﾞｷ", "ﾔﾏﾌﾞｷ", "ﾊﾅｻｷ", "ｼｵｻｲ", "ﾌｼﾞﾐ"};
    static const char* const kLines[] = {"ﾎﾟﾃﾄ", "ｾﾝﾍﾞｲ", "ﾁｮｺ", "ｸｯｷｰ", "ｶﾞﾑ", "ｱﾒ", "ｼﾞｭｰｽ", "ｺｰﾋｰ",
                                         "ｵﾁｬ", "ﾗｰﾒﾝ", "ｿｰｽ", "ｽｰﾌﾟ", "ｶﾚｰ", "ﾊﾟﾝ", "ｾﾞﾘｰ", "ﾌﾟﾘﾝ"};
    static const char* const kFlavours[] = {"ｳｽｼｵ", "ｺﾝｿﾒ", "ｼｮｳﾕ", "ﾐｿ", "ｲﾁｺﾞ", "ﾒﾛﾝ", "ﾏｯﾁｬ", "ｶﾗｸﾁ", "ｱﾏｸﾁ", "ﾌﾟﾚｰﾝ"};
    static const char* const kUnits[] = {"G", "ML", "P", "ｺ"};
    std::string s = kMakers[zipf16_(rng_)];
    s += ' ';
    s += kLines[zipf16_(rng_)];
    s += ' ';
    s += kFlavours[std::uniform_int_distribution<int>(0, 9)(rng_)];
    s += ' ';
    s += std::to_string(std::uniform_int_distribution<int>(1, 999)(rng_));
    s += kUnits[std::uniform_int_distribution<int>(0, 3)(rng_)];
    return s;
  }

 private:
  static std::discrete_distribution<int> zipf(int n) {
    std::vector<double> w;
    for (int r = 1; r <= n; ++r) w.push_back(1.0 / r);
    return std::discrete_distribution<int>(w.begin(), w.end());
  }
  std::mt19937 rng_;
  std::discrete_distribution<int> zipf16_ = zipf(16);
};

// Opens (creating) a file of recLen-byte records into a slot.
inline void openInto(int slot, const std::filesystem::path& file, int recLen) {
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("bench", file.string(), no, true, 3, 4, static_cast<std::int16_t>(recLen), err)) std::abort();
  Gbl_FileNo[slot] = no;
}

// The page faults this process has taken so far. A first touch of a page of a mapping, or the
// first store into a clean page of a shared one, is a fault; on some virtual machines a fault costs
// as much as five to ten system calls, so the benchmarks report how many a step takes.
inline double pageFaults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

// The pages the whole machine has turned from clean to dirty so far (/proc/vmstat nr_dirtied): a
// page written for the first time since the system last wrote it back, or since it was read in.
// On a quiet machine the difference over a timed loop is the loop's own. -1 where unreadable.
inline double pagesDirtied() {
  std::FILE* f = std::fopen("/proc/vmstat", "r");
  if (!f) return -1;
  char name[64];
  unsigned long long v = 0;
  double found = -1;
  while (std::fscanf(f, "%63s %llu", name, &v) == 2)
    if (std::strcmp(name, "nr_dirtied") == 0) {
      found = static_cast<double>(v);
      break;
    }
  std::fclose(f);
  return found;
}

// Writes bytes (whole records) from record rec on through a slot.
inline void putBytes(int slot, std::int64_t rec, const std::string& bytes) {
  RetryRule r;
  if (int e = r.put(Gbl_FileNo[slot], rec, bytes.data(), bytes.size()); e != 0) {
    std::fprintf(stderr, "bench: writing slot %d failed: error %d\n", slot, e);
    std::abort();
  }
}

// Lays out table t, whose files and KANRI are open in its slots, with the n entries entryAt(0) ..
// entryAt(n - 1) in key order, perBlock a block from region 1 on, and writes its mirror, directory
// (Info records with the low and high KeyText of each block) and block counters, and dataCount as
// the data set's record count. With padRegions every region but the last is filled up with blank
// entries, as the engine leaves a file it has grown.
template <class Info, class EntryAt>
void layOutTable(const idx::Table& t, int n, int perBlock, EntryAt entryAt, bool padRegions, std::int32_t dataCount) {
  std::vector<std::int32_t> mirror(static_cast<std::size_t>(n));
  std::string dirBytes;
  const int blocks = (n + perBlock - 1) / perBlock;
  for (int b = 0; b < blocks; ++b) {
    const std::int64_t start = idx::regionStart(b + 1);
    const int first = b * perBlock, count = std::min(perBlock, n - first);
    std::string run;
    Info d;
    for (int j = 0; j < count; ++j) {
      const auto e = entryAt(first + j);
      run += codec::encode(e);
      mirror[static_cast<std::size_t>(e.RecNo - 1)] = static_cast<std::int32_t>(start + j);
      if (j == 0) d.LowKey = e.KeyText;
      if (j == count - 1) d.HighKey = e.KeyText;
      // The billing-date table keeps the further key parts of both ends in its directory too.
      if constexpr (requires { d.LowKeyPart2; e.KeyPart2; }) {
        if (j == 0) d.LowKeyPart2 = e.KeyPart2, d.LowKeyPart3 = e.KeyPart3;
        if (j == count - 1) d.HighKeyPart2 = e.KeyPart2, d.HighKeyPart3 = e.KeyPart3;
      }
    }
    if (padRegions && b + 1 < blocks)
      run.append(static_cast<std::size_t>(idx::kBlockCapacity - count) * idx::kEntrySize, '\0');
    putBytes(t.tableSlot, start, run);
    d.StartPos = static_cast<std::int32_t>(start);
    d.EndPos = static_cast<std::int32_t>(start + count - 1);
    dirBytes += codec::encode(d);
  }
  putBytes(t.mirrorSlot, 1, std::string(reinterpret_cast<const char*>(mirror.data()), mirror.size() * 4));
  putBytes(t.dirSlot, 1, dirBytes);
  Typ_Kanri counters, dataSet;
  counters.Value1[0] = counters.Value1[1] = blocks;
  dataSet.Value1[0] = dataCount;
  putBytes(t.kanriSlot, t.counterRec, codec::encode(counters));
  putBytes(t.kanriSlot, t.dataSetRec, codec::encode(dataSet));
}

// The POSIX file system without its flushes.
using NoFlush = plat::NoFlushFileSystem;

}  // namespace bench
