#include "common/foundation/write_ahead_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace journal {
namespace {

// The before-image journal of earlier versions (still rolled back where one is found live, and the
// layout of the before-images a failed write puts back): magic, body length, CRC-32 of the body.
constexpr char kMagic[8] = {'B', 'I', 'J', 'N', 'L', '0', '0', '1'};
constexpr std::size_t kHeader = sizeof kMagic + 4 + 4;
// The header of a journal file that holds no live journal.
constexpr char kIdle[kHeader] = {'B', 'I', 'J', 'N', 'L', '0', '0', '0'};
// Bounds that no journal of a real write comes near; a damaged length must not make us allocate.
constexpr std::uint32_t kMaxPath = 4096;
constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 31;

// CRC-32 (the zlib polynomial), eight bytes a step: a save's journal holds tens of kilobytes of
// search-table entries, and a byte a step made the checksum a tenth of the save.
std::uint32_t crc32Tables(std::uint32_t c, const unsigned char* p, std::size_t n) {
  static const auto tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                  std::uint32_t{p[3]} << 24);
    c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
        tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
// The same CRC sixteen bytes a step by carry-less multiplication, where the processor has it (the
// checksum was still a twentieth of a save). Four 16-byte lanes are folded forward 64 bytes at a
// time, then into one lane, then 16 bytes at a time; the lane left over has the CRC of all that
// went before, and the table code finishes it and the tail.
__attribute__((target("pclmul,sse2"))) inline __m128i load16(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}
// x carried forward over the k's distance and added to the bytes there.
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) std::uint32_t crc32Folded(std::uint32_t c, const unsigned char* p,
                                                                  std::size_t n) {
  if (n < 64) return crc32Tables(c, p, n);
  // x^(4*128+32) and x^(4*128-32) mod P for folding 64 bytes, x^(128+32) and x^(128-32) for 16,
  // bit-reflected as the CRC is.
  const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x0 = fold(x0, by64, load16(p));
    x1 = fold(x1, by64, load16(p + 16));
    x2 = fold(x2, by64, load16(p + 32));
    x3 = fold(x3, by64, load16(p + 48));
  }
  x0 = fold(fold(fold(x0, by16, x1), by16, x2), by16, x3);
  for (; n >= 16; n -= 16, p += 16) x0 = fold(x0, by16, load16(p));
  alignas(16) unsigned char lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x0);
  return crc32Tables(crc32Tables(0, lane, sizeof lane), p, n);
}
#endif


template <class T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  template <class T>
  bool value(T& v) {
    if (s_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, s_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool view(std::string_view& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v = s_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool bytes(std::string& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v.assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == s_.size(); }
  // A count of what follows, which no whole body can hold more of than it has bytes.
  bool count(std::uint32_t& n) { return value(n) && n <= s_.size(); }
  // A file's name as logs and journals store it: its length, then its bytes (no NUL among them).
  bool name(std::string& v) {
    std::uint32_t len = 0;
    return value(len) && len != 0 && len <= kMaxPath && bytes(v, len) && v.find('\0') == std::string::npos;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

// Where a journal or log file is made before it is renamed in under its name (earlier versions
// wrote each journal there). Never read: a file there never held a record.
std::string spareOf(const std::string& journalPath) { return journalPath + ".new"; }

// The spare file goes once this version takes the file over (makes it, opens it, recovers it):
// never read, it would only take room.
bool removeSpare(const std::string& journalPath) {
  const int rc = plat::fs().unlink(spareOf(journalPath));
  return rc == plat::kErrNone || rc == plat::kErrFileNotFound;
}

// Lengths learnt by open handles are stale once files change under them.
void forgetLengths() { plat::setActiveStage(plat::activeStage()); }

// ---- The log of after-images ----------------------------------------------------------------

// The log's header: magic, generation, twelve bytes of zeros, CRC-32 of the 28 bytes before it.
constexpr char kLogMagic[8] = {'A', 'I', 'J', 'N', 'L', '0', '0', '1'};
constexpr std::size_t kLogHeader = 32;
// A record's head: generation, number (from 1), body length, its writer's slot, CRC-32 of the
// first 20 bytes and the body; then the body.
constexpr std::size_t kRecordHead = 24;

// Every program that keeps a log open holds a shared lock on one byte of it, at its own slot past
// the end of any log, for as long as it keeps the file: its records are in the data files (it
// wrote them before its write ended), unless it stopped - and then its lock is gone. The records
// of a writer that holds its lock are never redone; a stopped writer's, and all after them, are.
// So a program that opens the folder while others keep their logs writes nothing, and no record
// is ever redone over a file that changed after it while its writer was still there.
constexpr std::int64_t kPresenceBase = std::int64_t{1} << 41;

std::uint32_t processSlot() {
  static const std::uint32_t slot = [] {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
  }();
  return slot;
}

bool takePresence(int fd) {
  return plat::fs().setLock(fd, plat::LockType::Read, kPresenceBase + processSlot(), 1) == plat::kErrNone;
}

// The writer of the slot keeps its log open (through another open file than fd).
bool writerThere(int fd, std::uint32_t slot) {
  bool held = false;
  return plat::fs().testLock(fd, kPresenceBase + slot, 1, held) == plat::kErrNone && held;
}

std::uint32_t crcUpdate(std::uint32_t c, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__x86_64__)
  static const bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  if (folding) return crc32Folded(c, p, s.size());
#endif
  return crc32Tables(c, p, s.size());
}

std::uint32_t recordCrc(std::string_view head20, std::string_view body) {
  return crcUpdate(crcUpdate(0xFFFFFFFFu, head20), body) ^ 0xFFFFFFFFu;
}

// A generation no earlier log of this file had, and that bytes a clerk saved cannot foresee: a
// record is only read where it carries it.
std::uint64_t newGeneration() {
  static std::mutex m;
  static std::random_device device;
  std::lock_guard<std::mutex> lock(m);
  std::uint64_t g = 0;
  while (g == 0) g = (std::uint64_t{device()} << 32) ^ device();
  return g;
}

std::string logHeader(std::uint64_t generation) {
  std::string h(kLogHeader, '\0');
  std::memcpy(h.data(), kLogMagic, sizeof kLogMagic);
  std::memcpy(h.data() + 8, &generation, sizeof generation);
  const std::uint32_t crc = crc32(std::string_view(h).substr(0, kLogHeader - 4));
  std::memcpy(h.data() + kLogHeader - 4, &crc, sizeof crc);
  return h;
}

// The generation of a sound log header; 0 where the bytes are none.
std::uint64_t logGeneration(std::string_view head) {
  if (head.size() < kLogHeader || std::memcmp(head.data(), kLogMagic, sizeof kLogMagic) != 0) return 0;
  std::uint32_t crc = 0;
  std::memcpy(&crc, head.data() + kLogHeader - 4, sizeof crc);
  if (crc32(head.substr(0, kLogHeader - 4)) != crc) return 0;
  for (std::size_t i = 16; i < kLogHeader - 4; ++i)
    if (head[i] != 0) return 0;
  std::uint64_t g = 0;
  std::memcpy(&g, head.data() + 8, sizeof g);
  return g;
}

// The head of record `seq` of `generation`, written by this program, for a body of the given bytes.
void recordHead(char* out, std::uint64_t generation, std::uint32_t seq, std::string_view body) {
  const auto len = static_cast<std::uint32_t>(body.size());
  const std::uint32_t slot = processSlot();
  std::memcpy(out, &generation, 8);
  std::memcpy(out + 8, &seq, 4);
  std::memcpy(out + 12, &len, 4);
  std::memcpy(out + 16, &slot, 4);
  const std::uint32_t crc = recordCrc(std::string_view(out, 20), body);
  std::memcpy(out + 20, &crc, 4);
}

// Whole records found in a log's bytes: each body's place in `bytes` and its writer's slot, in order.
struct Records {
  std::vector<std::string_view> bodies;
  std::vector<std::uint32_t> slots;
  std::int64_t end = 0;   // the file offset where the last whole record ends
  std::uint32_t seq = 0;  // and its number
};

// A record's head, as read.
struct Head {
  std::uint64_t generation = 0;
  std::uint32_t seq = 0, length = 0, slot = 0, crc = 0;
};
Head headOf(const char* h) {
  Head r;
  std::memcpy(&r.generation, h, 8);
  std::memcpy(&r.seq, h + 8, 4);
  std::memcpy(&r.length, h + 12, 4);
  std::memcpy(&r.slot, h + 16, 4);
  std::memcpy(&r.crc, h + 20, 4);
  return r;
}

// The log's records are read one after another, the first with number seq + 1, each from
// `source(at, n, view)` (the n bytes at file offset at, which stay valid; false where they cannot
// be read) while `room` bytes lie behind `from`: the log ends at the first record that is torn, of another
// generation or out of turn. False where a read failed.
template <class Source>
bool readRecords(Source source, std::int64_t from, std::int64_t room, std::uint64_t generation, std::uint32_t seq,
                 Records& out) {
  out.bodies.clear();
  out.slots.clear();
  out.end = from;
  out.seq = seq;
  std::int64_t at = from;
  while (room - (at - from) >= static_cast<std::int64_t>(kRecordHead)) {
    std::string_view h;
    if (!source(at, kRecordHead, h)) return false;
    const Head head = headOf(h.data());
    const std::int64_t left = room - (at - from) - static_cast<std::int64_t>(kRecordHead);
    if (head.generation != generation || head.seq != out.seq + 1 || head.length > left) return true;
    std::string_view body;
    if (!source(at + static_cast<std::int64_t>(kRecordHead), head.length, body)) return false;
    if (recordCrc(h.substr(0, 20), body) != head.crc) return true;
    out.bodies.push_back(body);
    out.slots.push_back(head.slot);
    at += static_cast<std::int64_t>(kRecordHead + head.length);
    out.end = at;
    out.seq = head.seq;
  }
  return true;
}

// The records in bytes taken from the file at `base`.
void scanRecords(std::string_view bytes, std::int64_t base, std::uint64_t generation, std::uint32_t seq,
                 Records& out) {
  readRecords(
      [&](std::int64_t at, std::size_t n, std::string_view& v) {
        v = bytes.substr(static_cast<std::size_t>(at - base), n);
        return true;
      },
      base, static_cast<std::int64_t>(bytes.size()), generation, seq, out);
}

// The records of the log open at fd, `size` bytes long, from `from` on: a record's head first (one
// small read where none follows, a writer's usual case), then its body. The bodies are kept in
// `storage`, which out's views point into.
bool readRecordsOf(int fd, std::int64_t size, std::int64_t from, std::uint64_t generation, std::uint32_t seq,
                   Records& out, std::deque<std::string>& storage) {
  storage.clear();
  return readRecords(
      [&](std::int64_t at, std::size_t n, std::string_view& v) {
        std::string& b = storage.emplace_back(n, '\0');
        if (plat::fs().preadFull(fd, b.data(), n, at) != plat::kErrNone) return false;
        v = b;
        return true;
      },
      from, size - from, generation, seq, out);
}

// One file's part of a record: the length it is cut to first (-1: not cut), then the new bytes.
struct Change {
  std::string path;
  std::int64_t cut = -1;
  std::vector<std::pair<std::int64_t, std::string_view>> ranges;
};

// One file's part of a record, read at r: its name made the path of the data set's own file there.
bool decodeChange(Reader& r, const DataSet& ds, const std::string& folder, Change& c) {
  std::string name;
  if (!r.name(name)) return false;
  const std::string own = plat::nameInFolder(folder, name);
  if (own.empty() || std::find(ds.files.begin(), ds.files.end(), own) == ds.files.end()) return false;
  c.path = folder + "/" + own;
  std::uint32_t ranges = 0;
  if (!r.value(c.cut) || c.cut < -1 || c.cut >= plat::RecordFile::kInUseByte || !r.count(ranges)) return false;
  c.ranges.reserve(ranges);
  while (ranges-- > 0) {
    std::int64_t off = 0;
    std::uint32_t len = 0;
    std::string_view bytes;
    if (!r.value(off) || !r.value(len) || off < 0 || off > plat::RecordFile::kInUseByte - len || !r.view(bytes, len))
      return false;
    c.ranges.emplace_back(off, bytes);
  }
  return true;
}

// A record's body (the checksum holds, so it is as written; its bounds are checked all the same).
// False: the log is damaged.
bool decodeRecord(const DataSet& ds, std::string_view body, std::vector<Change>& out) {
  const std::string folder = plat::folderOf(ds.journalPath);
  Reader r(body);
  std::uint32_t files = 0;
  if (!r.count(files)) return false;
  out.assign(files, Change{});
  for (Change& c : out)
    if (!decodeChange(r, ds, folder, c)) return false;
  return r.atEnd();
}

// The data files a redo writes, each opened once, to be flushed together.
class OpenFiles {
 public:
  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() {
    for (const auto& [path, fd] : fds_) plat::fs().close(fd);
  }
  int fdOf(const std::string& path) {
    for (const auto& [p, fd] : fds_)
      if (p == path) return fd;
    int fd = -1;
    if (plat::fs().open(path, plat::kOpenReadWrite, fd) != plat::kErrNone) return -1;
    fds_.emplace_back(path, fd);
    return fd;
  }
  bool flush() {
    std::vector<int> fds;
    for (const auto& [p, fd] : fds_) fds.push_back(fd);
    return plat::fs().dataSyncAll(fds.data(), fds.size()) == plat::kErrNone;
  }

 private:
  std::vector<std::pair<std::string, int>> fds_;
};

// Writes a record's after-images into the data files (a file the record names is there: a writer
// makes no files, and whatever removes one empties the log first).
bool redo(const std::vector<Change>& changes, OpenFiles& files) {
  for (const Change& c : changes) {
    const int fd = files.fdOf(c.path);
    if (fd < 0) return false;
    if (c.cut >= 0 && plat::fs().truncate(fd, c.cut) != plat::kErrNone) return false;
    for (const auto& [off, bytes] : c.ranges)
      if (plat::fs().pwrite(fd, bytes.data(), bytes.size(), off) != plat::kErrNone) return false;
  }
  return true;
}

// Redoes every record of `bodies` from `from` on, in order. False with damaged set: a record names
// what is not the data set's.
bool redoAll(const DataSet& ds, const std::vector<std::string_view>& bodies, std::size_t from, OpenFiles& files,
             bool& damaged) {
  damaged = false;
  std::vector<Change> changes;
  for (std::size_t i = from; i < bodies.size(); ++i) {
    if (!decodeRecord(ds, bodies[i], changes)) {
      damaged = true;
      return false;
    }
    if (!redo(changes, files)) return false;
  }
  return true;
}

// Flushes every file of the data set that is there: whatever the log's records wrote, by this
// program or another, is then on the disk, and the log may start afresh.
bool flushDataSet(const DataSet& ds) {
  const std::string folder = plat::folderOf(ds.journalPath);
  std::vector<int> fds;
  bool ok = true;
  for (const std::string& name : ds.files) {
    int fd = -1;
    const int rc = plat::fs().open(folder + "/" + name, plat::kOpenRead, fd);
    if (rc == plat::kErrNone) {
      fds.push_back(fd);
    } else if (rc != plat::kErrFileNotFound) {
      ok = false;
    }
  }
  ok = ok && plat::fs().dataSyncAll(fds.data(), fds.size()) == plat::kErrNone;
  for (int fd : fds) plat::fs().close(fd);
  return ok;
}

// A new header, made to last: the log holds no record from here on.
bool restart(int fd, std::uint64_t& generation) {
  generation = newGeneration();
  const std::string h = logHeader(generation);
  return plat::fs().pwrite(fd, h.data(), h.size(), 0) == plat::kErrNone && plat::fs().dataSync(fd) == plat::kErrNone;
}

// ---- The before-image journal of earlier versions -------------------------------------------

bool oldIdle(std::string_view head) { return head.size() >= kHeader && std::memcmp(head.data(), kIdle, kHeader) == 0; }
bool oldLive(std::string_view head) {
  return head.size() >= kHeader && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

// A damaged log or journal, found under the lock: the data set's rebuild mark made to last first
// (the write it covered may be half on the disk, and no table can be trusted), then the file
// renamed aside, never applied. A stop between leaves the mark and the file, which the next opener
// finds damaged again.
Status setAsideDamaged(const DataSet& ds) {
  if (!ds.rebuildMark.empty()) {
    plat::PathInfo pi;
    if (plat::fs().info(ds.rebuildMark, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
    if (!pi.exists && (plat::fs().writeWhole(ds.rebuildMark, "") != plat::kErrNone ||
                       plat::fs().syncDir(plat::folderOf(ds.rebuildMark)) != plat::kErrNone))
      return Status::Failed;
  }
  return plat::setAside(ds.journalPath) ? Status::Damaged : Status::Failed;
}

// Rolls back an earlier version's live journal (the whole file's bytes), then makes the file a
// log with no record. The caller holds the lock.
Status rollBackOld(const DataSet& ds, int fd, const std::string& bytes, std::uint64_t& generation) {
  Images images;
  if (!decode(bytes, images) || !ownFiles(ds, images)) return setAsideDamaged(ds);
  const bool ok = rollBack(images);
  forgetLengths();
  if (!ok || !removeSpare(ds.journalPath)) return Status::Failed;
  // A log only once every file is back: a stop before leaves the journal live, to be rolled back again.
  return restart(fd, generation) ? Status::Ok : Status::Failed;
}

// The first of the records found whose writer is gone (records.bodies.size(): none).
std::size_t firstLeft(int fd, const Records& records) {
  for (std::size_t i = 0; i < records.slots.size(); ++i)
    if (!writerThere(fd, records.slots[i])) return i;
  return records.slots.size();
}

// Whether a record head of the log's chain names a writer that is gone. Every program opening the
// folder asks this while others save and keep their logs, holding up to a megabyte of records: the
// heads alone (a small read a record) tell that every writer is there, and nothing needs reading
// whole. A read that fails counts as gone, to be looked at under the lock.
bool aWriterGone(int fd, std::int64_t size, std::uint64_t generation) {
  std::int64_t at = static_cast<std::int64_t>(kLogHeader);
  for (std::uint32_t seq = 1; size - at >= static_cast<std::int64_t>(kRecordHead); ++seq) {
    char h[kRecordHead];
    if (plat::fs().preadFull(fd, h, sizeof h, at) != plat::kErrNone) return true;
    const Head head = headOf(h);
    if (head.generation != generation || head.seq != seq) return false;
    if (!writerThere(fd, head.slot)) return true;
    at += static_cast<std::int64_t>(kRecordHead + head.length);
  }
  return false;
}

// What settle() does with the records it reads.
enum class Settle {
  // A writer's begin, a program opening the folder: where any was redone, the files flushed and the
  // log started afresh (so that no record of a writer that is gone stays to be redone again).
  Recover,
  // Where the log holds any record, the files flushed and the log started afresh.
  Checkpoint,
};

// The log file open at fd, `size` bytes long, under the lock: its records after those `k` knows
// (all where it knows none of this generation) redone from the first whose writer is gone, then
// flushed and started afresh as `mode` says. An earlier version's live journal is rolled back, its
// idle one left as it is (generation 0). On return `k` says where the log's records end.
Status settle(const DataSet& ds, int fd, std::int64_t size, Settle mode, KeptLog& k) {
  std::string head(kLogHeader, '\0');
  std::size_t got = 0;
  if (size < static_cast<std::int64_t>(kHeader)) return setAsideDamaged(ds);
  if (plat::fs().pread(fd, head.data(), head.size(), 0, got) != plat::kErrNone) return Status::Failed;
  head.resize(got);
  if (oldIdle(head)) {
    k.generation = 0;
    return Status::Ok;
  }
  if (oldLive(head)) {
    std::string bytes(static_cast<std::size_t>(std::min<std::int64_t>(size, kHeader + (std::int64_t{1} << 31))), '\0');
    if (plat::fs().preadFull(fd, bytes.data(), bytes.size(), 0) != plat::kErrNone) return Status::Failed;
    k.end = static_cast<std::int64_t>(kLogHeader);
    k.seq = 0;
    return rollBackOld(ds, fd, bytes, k.generation);
  }
  const std::uint64_t generation = logGeneration(head);
  if (generation == 0) return setAsideDamaged(ds);
  if (generation != k.generation || k.end < static_cast<std::int64_t>(kLogHeader) || k.end > size) {
    k.generation = generation;
    k.end = static_cast<std::int64_t>(kLogHeader);
    k.seq = 0;
  }
  Records found;
  std::deque<std::string> storage;
  if (!readRecordsOf(fd, size, k.end, generation, k.seq, found, storage)) return Status::Failed;
  const std::size_t from = firstLeft(fd, found);
  const bool redoing = from < found.bodies.size();
  if (redoing) {
    bool damaged = false;
    OpenFiles files;
    const bool ok = redoAll(ds, found.bodies, from, files, damaged) && files.flush();
    forgetLengths();
    if (damaged) return setAsideDamaged(ds);
    if (!ok) return Status::Failed;
  }
  k.end = found.end;
  k.seq = found.seq;
  if ((mode == Settle::Recover && !redoing) || k.end == static_cast<std::int64_t>(kLogHeader)) return Status::Ok;
  // Every record is on the disk in its files (those redone flushed here, the others by their
  // writers' checkpoints or, where the writers are there, flushed with every file of the data set
  // now): the log starts afresh.
  if (!flushDataSet(ds) || !restart(fd, k.generation)) return Status::Failed;
  k.end = static_cast<std::int64_t>(kLogHeader);
  k.seq = 0;
  return Status::Ok;
}

// Under the lock, a log found under the data set's name: redone, flushed and started afresh as
// `mode` says.
Status recoverLocked(const DataSet& ds, Settle mode) {
  plat::PathInfo pi;
  if (plat::fs().info(ds.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
  if (!pi.exists) return Status::Ok;
  if (!pi.isFile) return setAsideDamaged(ds);  // a link or a folder planted under the log's name
  int fd = -1;
  if (plat::fs().open(ds.journalPath, plat::kOpenReadWrite, fd) != plat::kErrNone) return Status::Failed;
  Status s = Status::Failed;
  std::int64_t size = 0;
  KeptLog k;
  if (plat::fs().size(fd, size) == plat::kErrNone) s = settle(ds, fd, size, mode, k);
  plat::fs().close(fd);
  return s;
}

// The same, the data set's lock taken here (Busy where another program holds it).
Status underLock(const DataSet& ds, Settle mode) {
  // Never made here: a missing lock file is a folder the log cannot belong to as it stands.
  plat::PathInfo pi;
  if (plat::fs().info(ds.lockFile, pi) != plat::kErrNone || !pi.isFile) return Status::Failed;
  plat::RecordFile lock;
  int rc = lock.open(ds.lockFile, plat::RecordFile::Access::ReadWrite, ds.lockRecordLength);
  // Held for exclusive use by data maintenance, which restores or replaces files: not now.
  if (rc == plat::kErrLocked) return Status::Busy;
  if (rc != plat::kErrNone) return Status::Failed;
  rc = lock.lock(ds.lockRecord);
  if (rc == plat::kErrLocked) return Status::Busy;
  if (rc != plat::kErrNone) return Status::Failed;
  const Status s = recoverLocked(ds, mode);
  lock.unlock(ds.lockRecord);
  return s;
}

}  // namespace

bool notLive(std::string_view bytes) {
  if (oldIdle(bytes)) return true;
  const std::uint64_t g = logGeneration(bytes);
  if (g == 0) return false;
  Records found;
  scanRecords(bytes.substr(kLogHeader), static_cast<std::int64_t>(kLogHeader), g, 0, found);
  return found.bodies.empty();
}

bool sound(std::string_view bytes) { return oldIdle(bytes) || logGeneration(bytes) != 0; }

bool pendingAt(const std::string& path) {
  int fd = -1;
  const int rc = plat::fs().open(path, plat::kOpenRead, fd);
  if (rc == plat::kErrFileNotFound) return false;
  if (rc != plat::kErrNone) return true;
  std::int64_t size = 0;
  std::string head(kLogHeader, '\0');
  std::size_t got = 0;
  bool pending = true;
  if (plat::fs().size(fd, size) == plat::kErrNone &&
      plat::fs().pread(fd, head.data(), head.size(), 0, got) == plat::kErrNone) {
    head.resize(got);
    if (oldIdle(head)) {
      pending = false;
    } else if (const std::uint64_t g = logGeneration(head); g != 0) {
      pending = aWriterGone(fd, size, g);
      // Only then are the records read whole: a torn one is none, its writer's or not.
      if (pending) {
        Records found;
        std::deque<std::string> storage;
        pending = readRecordsOf(fd, size, static_cast<std::int64_t>(kLogHeader), g, 0, found, storage) &&
                  firstLeft(fd, found) < found.bodies.size();
      }
    }
  }
  plat::fs().close(fd);
  return pending;
}

bool ownFiles(const DataSet& ds, Images& images) {
  const std::string folder = plat::folderOf(ds.journalPath);
  for (FileImage& f : images) {
    const std::string name = plat::nameInFolder(folder, f.path);
    if (name.empty() || std::find(ds.files.begin(), ds.files.end(), name) == ds.files.end()) return false;
    f.path = folder + "/" + name;
  }
  return true;
}

std::uint32_t crc32(std::string_view s) { return crcUpdate(0xFFFFFFFFu, s) ^ 0xFFFFFFFFu; }

std::string encode(const Images& images) {
  std::string body;
  put(body, static_cast<std::uint32_t>(images.size()));
  for (const FileImage& f : images) {
    put(body, static_cast<std::uint32_t>(f.path.size()));
    body += f.path;
    put(body, f.lengthBefore);
    put(body, static_cast<std::uint32_t>(f.ranges.size()));
    for (const FileImage::Range& r : f.ranges) {
      put(body, r.offset);
      put(body, static_cast<std::uint32_t>(r.bytes.size()));
      body += r.bytes;
    }
  }
  std::string out(kMagic, sizeof kMagic);
  put(out, static_cast<std::uint32_t>(body.size()));
  put(out, crc32(body));
  return out + body;
}

bool decode(const std::string& bytes, Images& images) {
  images.clear();
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader head(std::string_view(bytes).substr(sizeof kMagic, 8));
  std::uint32_t bodyLen = 0, crc = 0;
  head.value(bodyLen);
  head.value(crc);
  // Past the body: what is left of a longer journal written earlier into the same file.
  if (bodyLen > kMaxBody || bytes.size() < kHeader + bodyLen) return false;
  const std::string_view body = std::string_view(bytes).substr(kHeader, bodyLen);
  if (crc32(body) != crc) return false;
  // The checksum holds, so the body is as written; its bounds are checked all the same.
  Reader r(body);
  std::uint32_t files = 0;
  if (!r.count(files)) return false;
  for (std::uint32_t i = 0; i < files; ++i) {
    FileImage f;
    std::uint32_t ranges = 0;
    if (!r.name(f.path)) return false;
    if (!r.value(f.lengthBefore) || f.lengthBefore < 0 || f.lengthBefore >= plat::RecordFile::kInUseByte) return false;
    if (!r.count(ranges)) return false;
    for (std::uint32_t k = 0; k < ranges; ++k) {
      FileImage::Range range;
      std::uint32_t len = 0;
      if (!r.value(range.offset) || !r.value(len) || !r.bytes(range.bytes, len)) return false;
      // Before-images lie inside the file as it was.
      if (range.offset < 0 || range.offset + static_cast<std::int64_t>(len) > f.lengthBefore) return false;
      f.ranges.push_back(std::move(range));
    }
    images.push_back(std::move(f));
  }
  return r.atEnd();
}

bool rollBack(const Images& images) {
  bool ok = true;
  std::vector<int> fds;
  for (const FileImage& f : images) {
    int fd = -1;
    // A file that is not there was never written by the journal's writer (it makes no files).
    const int rc = plat::fs().open(f.path, plat::kOpenReadWrite, fd);
    if (rc == plat::kErrFileNotFound && f.lengthBefore == 0) continue;
    if (rc != plat::kErrNone) {
      ok = false;
      continue;
    }
    fds.push_back(fd);
    for (const FileImage::Range& r : f.ranges)
      ok = ok && plat::fs().pwrite(fd, r.bytes.data(), r.bytes.size(), r.offset) == plat::kErrNone;
    std::int64_t now = 0;
    ok = ok && plat::fs().size(fd, now) == plat::kErrNone;
    if (ok && now != f.lengthBefore) ok = plat::fs().truncate(fd, f.lengthBefore) == plat::kErrNone;
  }
  ok = ok && plat::fs().dataSyncAll(fds.data(), fds.size()) == plat::kErrNone;
  for (int fd : fds) plat::fs().close(fd);
  return ok;
}

Status recoverHeld(const DataSet& ds) {
  if (ds.journalPath.empty()) return Status::Ok;
  return recoverLocked(ds, Settle::Checkpoint);
}

Status recoverOnOpen(const DataSet& ds) {
  if (ds.journalPath.empty()) return Status::Ok;
  plat::PathInfo pi;
  if (plat::fs().info(ds.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
  if (!pi.exists) return Status::Ok;
  // A log with no record to redo is told without the lock: the writers keep the file between their
  // writes, so it is nearly always there, and holds either no record (a program opened the folder
  // since the last write) or only records of writers that are still there. A writer appending now
  // holds the lock, and a log with a record to redo is looked at again under the lock below, as is
  // anything that is no plain file.
  if (pi.isFile && !pendingAt(ds.journalPath)) return Status::Ok;
  // The writer's lock tells a save in progress from one whose program has gone; taken here, it
  // also keeps another writer out while the records are redone.
  return underLock(ds, Settle::Recover);
}

void Writer::abandon() {
  if (!staging_) return;
  staging_ = false;
  plat::setActiveStage(nullptr);
  stage_.clear();
}

namespace {

// The log files kept open between writes, by the path they are written under: a few data sets a
// program (a program writing into ever new folders, as the tests do, must not gather them).
class KeptFiles {
 public:
  KeptLog take(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto it = files_.begin(); it != files_.end(); ++it)
      if (it->ds.journalPath == path) {
        const KeptLog k = it->log;
        files_.erase(it);
        return k;
      }
    return KeptLog{};
  }
  // A program closing its files: the logs it wrote records into are flushed with their data files
  // and started afresh where the data set's lock is free (the folder is left with nothing to redo,
  // whatever another program writes into it next), then closed.
  void closeAll() {
    std::vector<Kept> files;
    {
      std::lock_guard<std::mutex> lock(m_);
      files.swap(files_);
    }
    for (const Kept& f : files) {
      if (f.log.end > static_cast<std::int64_t>(kLogHeader)) underLock(f.ds, Settle::Checkpoint);
      plat::fs().close(f.log.fd);
    }
  }
  void give(const DataSet& ds, const KeptLog& k) {
    int evicted = -1;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (files_.size() == kMax) {
        evicted = files_.front().log.fd;
        files_.erase(files_.begin());
      }
      files_.push_back({ds, k});
    }
    if (evicted >= 0) plat::fs().closeSoon(evicted);
  }

 private:
  static constexpr std::size_t kMax = 8;
  struct Kept {
    DataSet ds;
    KeptLog log;
  };
  std::mutex m_;
  std::vector<Kept> files_;  // the longest unused first
};

KeptFiles& keptFiles() {
  // Never destroyed: a writer may hand its file back while the program ends.
  static KeptFiles* const files = new KeptFiles;
  return *files;
}

}  // namespace

void closeKeptLogs() { keptFiles().closeAll(); }

namespace {

// A log file left this much longer than its room (by a write far larger than the usual) is cut
// back when it starts afresh.
constexpr std::int64_t kKeepAtMost = 4 * kLogRoom;

}  // namespace

Status Writer::begin() {
  abandon();
  if (ds_.journalPath.empty()) return Status::Failed;
  if (kept_.fd < 0) kept_ = keptFiles().take(ds_.journalPath);
  // The name is looked up at every write: another program may have removed the file (data
  // maintenance empties or restores a data set with its log), set it aside, or made another
  // under the name. Under the data set's lock, which every program that does so holds, it stays
  // the file found here until the write is done.
  plat::PathInfo pi;
  if (plat::fs().info(ds_.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
  if (kept_.fd >= 0 && (!pi.exists || pi.device != kept_.device || pi.inode != kept_.inode)) drop();
  // A link or a folder planted under the log's name: no log of ours.
  if (pi.exists && !pi.isFile) return setAsideDamaged(ds_);
  if (pi.exists) {
    if (kept_.fd < 0) {
      int fd = -1;
      if (plat::fs().open(ds_.journalPath, plat::kOpenReadWrite, fd) != plat::kErrNone) return Status::Failed;
      kept_ = KeptLog{};
      kept_.fd = fd;
      kept_.device = pi.device;
      kept_.inode = pi.inode;
      if (!takePresence(fd) || !removeSpare(ds_.journalPath)) return Status::Failed;
    }
    // Another program writing the same data set shares the file, and may have grown it.
    kept_.length = pi.size;
    const Status s = settle(ds_, kept_.fd, pi.size, Settle::Recover, kept_);
    if (s == Status::Damaged) drop();  // renamed aside: the next write makes a new file
    if (s != Status::Ok) return s;
  }
  stage_.clear();
  plat::setActiveStage(&stage_);
  staging_ = true;
  return Status::Ok;
}

void Writer::keep() {
  if (kept_.fd < 0) return;
  keptFiles().give(ds_, kept_);
  kept_ = KeptLog{};
}

void Writer::drop() {
  if (kept_.fd >= 0) plat::fs().closeSoon(kept_.fd);
  kept_ = KeptLog{};
}

// Makes the log file where begin() found none: whole under the spare name with its header,
// flushed, then renamed in and its folder flushed, before any record is written into it. So the
// log's name never holds an empty file or a header of zeros that was meant: such a file there is
// a lost one. Under the data set's lock no other writer makes it meanwhile.
bool Writer::make() {
  const std::string spare = spareOf(ds_.journalPath);
  // Whatever lies under the spare name goes (a file a stop left, a link planted there).
  if (!removeSpare(ds_.journalPath)) return false;
  int fd = -1;
  if (plat::fs().open(spare, plat::kOpenReadWrite | plat::kOpenCreate | plat::kOpenExclusive, fd) != plat::kErrNone)
    return false;
  kept_.fd = fd;
  const std::uint64_t generation = newGeneration();
  const std::string h = logHeader(generation);
  plat::PathInfo pi;
  const bool made = takePresence(fd) && plat::fs().pwrite(fd, h.data(), h.size(), 0) == plat::kErrNone &&
                    plat::fs().dataSync(fd) == plat::kErrNone &&
                    plat::fs().rename(spare, ds_.journalPath) == plat::kErrNone &&
                    plat::fs().syncDir(plat::folderOf(ds_.journalPath)) == plat::kErrNone &&
                    plat::fs().info(ds_.journalPath, pi, /*noFollow=*/true) == plat::kErrNone && pi.exists;
  if (!made) {
    drop();
    removeSpare(ds_.journalPath);
    return false;
  }
  kept_.device = pi.device;
  kept_.inode = pi.inode;
  kept_.length = static_cast<std::int64_t>(kLogHeader);
  kept_.generation = generation;
  kept_.end = static_cast<std::int64_t>(kLogHeader);
  kept_.seq = 0;
  return true;
}

// An earlier version's idle journal file becomes a log: its header written over, flushed.
bool Writer::format() {
  if (!restart(kept_.fd, kept_.generation)) return false;
  kept_.end = static_cast<std::int64_t>(kLogHeader);
  kept_.seq = 0;
  kept_.length = std::max(kept_.length, static_cast<std::int64_t>(kLogHeader));
  return true;
}

// The log starts afresh: every data file of the set flushed (whatever the records wrote is on the
// disk), then a new header. A stop between leaves the records, redone again by the next opener.
bool Writer::checkpoint() {
  if (!flushDataSet(ds_)) return false;
  if (kept_.length > kKeepAtMost) {
    if (plat::fs().truncate(kept_.fd, static_cast<std::int64_t>(kLogHeader)) != plat::kErrNone) return false;
    kept_.length = static_cast<std::int64_t>(kLogHeader);
  }
  return format();
}

// Writes the record at the log's end and flushes it: from here on the write is made.
bool Writer::append(std::string_view record) {
  if (plat::fs().pwrite(kept_.fd, record.data(), record.size(), kept_.end) != plat::kErrNone) return false;
  kept_.length = std::max(kept_.length, kept_.end + static_cast<std::int64_t>(record.size()));
  return plat::fs().dataSync(kept_.fd) == plat::kErrNone;
}

// The record at the log's end is no record: its head zeroed, and that flushed, so that no redo
// ever writes a change the writer reported as not made.
void Writer::cancel() {
  const char zeros[kRecordHead] = {};
  if (plat::fs().pwrite(kept_.fd, zeros, sizeof zeros, kept_.end) == plat::kErrNone) plat::fs().dataSync(kept_.fd);
}

namespace {

// Before-images that lie this close together are read in one call, the bytes between them read
// and dropped: a search table's mirror takes one small write per moved entry, scattered a few
// hundred bytes apart, and a system call costs more than copying a page.
constexpr std::int64_t kReadGap = 4096;

// Bytes the commit lays out (the before-images, the record), in a buffer kept from write to write
// (a save's are tens of kilobytes): its bytes are never set before they are written, and the
// buffer grows only.
class Layout {
 public:
  Layout(std::string& buf, std::size_t room) : buf_(buf) {
    if (buf_.size() < room) buf_.resize(room);
  }
  ~Layout() {
    // A write far larger than the usual (a data initialisation's) does not keep its room.
    if (buf_.size() > kRoomKeptAtMost) std::string().swap(buf_);
  }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  // n bytes more at the end, to be written by the caller; valid until the next grow.
  char* grow(std::size_t n) {
    if (used_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, used_ + n));
    char* p = buf_.data() + used_;
    used_ += n;
    return p;
  }
  template <class T>
  void put(T v) {
    std::memcpy(grow(sizeof v), &v, sizeof v);
  }
  void append(std::string_view b) { std::memcpy(grow(b.size()), b.data(), b.size()); }
  template <class T>
  void putAt(std::size_t at, T v) {
    std::memcpy(buf_.data() + at, &v, sizeof v);
  }
  std::size_t size() const { return used_; }
  char* at(std::size_t i) { return buf_.data() + i; }
  std::string_view view() const { return {buf_.data(), used_}; }

 private:
  static constexpr std::size_t kRoomKeptAtMost = std::size_t{1} << 20;
  std::string& buf_;
  std::size_t used_ = 0;
};
thread_local std::string beforeBuffer, recordBuffer;

// One file of the change at the commit: the descriptor it is written through, and whether the
// commit opened it (and so closes it).
struct Target {
  int fd = -1;
  plat::RecordFile* handle = nullptr;  // the handle that staged the writes, or nullptr: opened here
  const plat::StagedWrites::File* planned = nullptr;
};

// Appends the ranges [from, to) in encode's layout (offset, length, the bytes now there), the
// bytes read through the handle in one batch. The lists are kept from save to save.
bool readRangesThrough(plat::RecordFile& handle, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                       Layout& out) {
  std::size_t total = 0;
  for (const auto& [from, to] : ranges) total += sizeof(std::int64_t) + sizeof(std::uint32_t) + std::size_t(to - from);
  char* p = out.grow(total);
  thread_local std::vector<std::int64_t> offsets;
  thread_local std::vector<plat::RecordFile::ReadPiece> pieces;
  offsets.clear();
  pieces.clear();
  for (const auto& [from, to] : ranges) {
    const auto len = static_cast<std::uint32_t>(to - from);
    std::memcpy(p, &from, sizeof from);
    std::memcpy(p + sizeof from, &len, sizeof len);
    p += sizeof from + sizeof len;
    offsets.push_back(from);
    pieces.push_back({0, p, len});
    p += len;
  }
  return handle.readCommitted(offsets, pieces) == plat::kErrNone;
}

// Appends (encode's layout) the file's length and the bytes now in every range the change
// writes: past a staged cut, the whole tail; else every extent, as far as the file reaches. They
// are what a write that fails among the data files puts back.
bool appendImage(Layout& out, const std::string& path, const Target& t, std::string& scratch) {
  const plat::StagedWrites::File& planned = *t.planned;
  std::int64_t lengthBefore = planned.realSize;
  if (!planned.realSizeKnown && plat::fs().size(t.fd, lengthBefore) != plat::kErrNone) return false;
  out.put(static_cast<std::uint32_t>(path.size()));
  out.append(path);
  out.put(lengthBefore);
  const std::size_t countAt = out.size();
  out.put(std::uint32_t{0});
  std::uint32_t ranges = 0;
  auto range = [&](std::int64_t from, std::int64_t to) -> char* {
    out.put(from);
    out.put(static_cast<std::uint32_t>(to - from));
    ++ranges;
    return out.grow(static_cast<std::size_t>(to - from));
  };
  if (planned.cut >= 0 && planned.cut < lengthBefore) {
    char* to = range(planned.cut, lengthBefore);
    if (plat::fs().preadFull(t.fd, to, static_cast<std::size_t>(lengthBefore - planned.cut), planned.cut) !=
        plat::kErrNone)
      return false;
  }
  // The extents in the file as it was, in offset order, read in runs. The list is kept from save
  // to save.
  thread_local std::vector<std::pair<std::int64_t, std::int64_t>> kept;
  kept.clear();
  for (const auto& [off, bytes] : planned.extents) {
    if (planned.cut >= 0 && off >= planned.cut) break;
    const std::int64_t to = std::min(off + static_cast<std::int64_t>(bytes.size()), lengthBefore);
    if (off < to) kept.emplace_back(off, to);
  }
  if (t.handle) {
    // The handle's mapping holds the file's pages (the change was planned reading them): every
    // range is copied out of it in one call, without a system call and without the bytes between
    // ranges, laid out for them first in one piece.
    if (!readRangesThrough(*t.handle, kept, out)) return false;
    out.putAt(countAt, ranges + static_cast<std::uint32_t>(kept.size()));
    return true;
  }
  for (std::size_t i = 0; i < kept.size();) {
    std::size_t k = i + 1;
    while (k < kept.size() && kept[k].first - kept[k - 1].second < kReadGap) ++k;
    const std::int64_t from = kept[i].first, to = kept[k - 1].second;
    if (k == i + 1) {
      if (plat::fs().preadFull(t.fd, range(from, to), static_cast<std::size_t>(to - from), from) != plat::kErrNone)
        return false;
    } else {
      scratch.resize(static_cast<std::size_t>(to - from));
      if (plat::fs().preadFull(t.fd, scratch.data(), scratch.size(), from) != plat::kErrNone) return false;
      for (std::size_t m = i; m < k; ++m)
        std::memcpy(range(kept[m].first, kept[m].second), scratch.data() + (kept[m].first - from),
                    static_cast<std::size_t>(kept[m].second - kept[m].first));
    }
    i = k;
  }
  out.putAt(countAt, ranges);
  return true;
}

// Appends a file's part of the record: its name, the length it is cut to, every staged extent.
void appendChange(Layout& out, const std::string& name, const plat::StagedWrites::File& planned) {
  out.put(static_cast<std::uint32_t>(name.size()));
  out.append(name);
  out.put(planned.cut);
  out.put(static_cast<std::uint32_t>(planned.extents.size()));
  for (const auto& [off, b] : planned.extents) {
    out.put(off);
    out.put(static_cast<std::uint32_t>(b.size()));
    out.append(b);
  }
}

}  // namespace

bool Writer::commit() {
  if (!staging_) return false;
  staging_ = false;
  plat::setActiveStage(nullptr);
  plat::StagedWrites stage = std::move(stage_);
  stage_.clear();
  if (stage.empty()) return true;

  // 1. The record, and the before-images a failed data write puts back, read under the lock from
  // the files as they are now. A file is written through the handle that staged its writes where
  // that is still open (the data set's files stay open through the save), else opened here.
  std::vector<Target> files;
  files.reserve(stage.files().size());
  auto closeAll = [&] {
    for (Target& t : files)
      if (!t.handle) plat::fs().close(t.fd);
  };
  // Room for every extent twice, so that neither buffer is copied as it grows (a cut's tail,
  // seldom met, may still make the before-images grow once).
  std::size_t room = kRecordHead + kHeader + 4;
  for (const auto& [path, planned] : stage.files()) {
    room += path.size() + 24;
    for (const auto& [off, b] : planned.extents) room += 12 + b.size();
  }
  Layout before(beforeBuffer, room), record(recordBuffer, room);
  before.append(std::string_view(kMagic, sizeof kMagic));
  before.put(std::uint64_t{0});  // a body's length and checksum: never read here
  before.put(static_cast<std::uint32_t>(stage.files().size()));
  record.grow(kRecordHead);  // the head, set once the body is laid out
  record.put(static_cast<std::uint32_t>(stage.files().size()));
  std::string scratch;
  const std::string folder = plat::folderOf(ds_.journalPath);
  for (const auto& [path, planned] : stage.files()) {
    // Named by its base name in the log's folder, and only a file of the data set: what the next
    // opener accepts. A change of any other file could not be redone, and is refused.
    const std::string name =
        plat::folderOf(path) == folder ? path.substr(path.find_last_of('/') + 1) : plat::nameInFolder(folder, path);
    if (name.empty() || std::find(ds_.files.begin(), ds_.files.end(), name) == ds_.files.end()) {
      closeAll();
      return false;
    }
    Target t;
    t.planned = &planned;
    t.handle = planned.handle;
    if (t.handle) {
      t.fd = t.handle->descriptor();
    } else if (plat::fs().open(path, plat::kOpenReadWrite, t.fd) != plat::kErrNone) {
      closeAll();
      return false;
    }
    files.push_back(t);
    if (!appendImage(before, name, t, scratch)) {
      closeAll();
      return false;
    }
    appendChange(record, name, planned);
  }

  // 2. The record appended to the log and flushed: a log made where there is none, an earlier
  // version's journal file made a log, a log that has no room left started afresh.
  bool ok = kept_.fd >= 0 ? kept_.generation != 0 || format() : make();
  if (ok && kept_.end > static_cast<std::int64_t>(kLogHeader) &&
      kept_.end + static_cast<std::int64_t>(record.size()) > kLogRoom)
    ok = checkpoint();
  if (!ok) {
    closeAll();
    return false;
  }
  recordHead(record.at(0), kept_.generation, kept_.seq + 1, record.view().substr(kRecordHead));
  if (!append(record.view())) {
    cancel();
    closeAll();
    return false;
  }

  // 3. The change, written into the data files without a flush.
  // Kept from save to save: a save writes about twenty files.
  thread_local std::vector<std::int64_t> offsets;
  thread_local std::vector<plat::RecordFile::WritePiece> pieces;
  for (Target& t : files) {
    const plat::StagedWrites::File& p = *t.planned;
    if (ok && p.cut >= 0) ok = plat::fs().truncate(t.fd, p.cut) == plat::kErrNone;
    if (!ok) break;
    if (t.handle) {
      // Through the handle, as its own writes go: the small pieces scattered over a table's
      // mirror are stored into its mapping instead of costing a system call each.
      offsets.clear();
      pieces.clear();
      for (const auto& [off, b] : p.extents) {
        offsets.push_back(off);
        pieces.push_back({0, b.data(), b.size()});
      }
      // The file's length now is known without asking: the cut just made, or else the length the
      // change learnt under the data set's lock, which this writer still holds and every other
      // writer waits for (and the stage took every write this program made since).
      const std::int64_t lengthNow = p.cut >= 0 ? p.cut : p.realSizeKnown ? p.realSize : -1;
      ok = t.handle->writeCommitted(offsets, pieces, lengthNow, lengthNow >= 0) == plat::kErrNone;
      continue;
    }
    for (const auto& [off, b] : p.extents) {
      if (!ok) break;
      ok = plat::fs().pwrite(t.fd, b.data(), b.size(), off) == plat::kErrNone;
    }
  }
  closeAll();
  forgetLengths();
  if (!ok) {
    // The bytes from before put back and flushed, then the record cancelled: the write is not made.
    // Where putting back fails the record stays, and the next opener makes the write whole.
    Images images;
    std::string bytes(before.view());
    const std::uint32_t bodyLen = static_cast<std::uint32_t>(bytes.size() - kHeader);
    std::memcpy(bytes.data() + sizeof kMagic, &bodyLen, sizeof bodyLen);
    const std::uint32_t crc = crc32(std::string_view(bytes).substr(kHeader));
    std::memcpy(bytes.data() + sizeof kMagic + 4, &crc, sizeof crc);
    const bool putBack = decode(bytes, images) && ownFiles(ds_, images) && rollBack(images);
    forgetLengths();
    if (putBack) {
      cancel();
      keep();
    } else {
      // The record is this program's, and its writes are half made: the file is let go, so that
      // whoever opens the folder next finds the record's writer gone and redoes it.
      drop();
    }
    return false;
  }
  kept_.end += static_cast<std::int64_t>(record.size());
  kept_.seq += 1;
  keep();
  return true;
}

}  // namespace journal
