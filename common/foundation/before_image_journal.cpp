#include "common/foundation/before_image_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace journal {
namespace {

constexpr char kMagic[8] = {'B', 'I', 'J', 'N', 'L', '0', '0', '1'};
constexpr std::size_t kHeader = sizeof kMagic + 4 + 4;  // magic, body length, CRC-32 of the body
// The header of a journal file that holds no live journal: what the file is made with, and written
// over the live header once the write is whole (or rolled back), the body left behind it.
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
  bool bytes(std::string& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v.assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

// Where a journal file is made before it is renamed in under the journal's name (earlier versions
// wrote each journal there). Never read: a journal there never went live.
std::string spareOf(const std::string& journalPath) { return journalPath + ".new"; }

// The spare file goes once this version takes the journal file over (makes it, opens it, rolls a
// journal in it back): never read, it would only take room.
bool removeSpare(const std::string& journalPath) {
  const int rc = plat::fs().unlink(spareOf(journalPath));
  return rc == plat::kErrNone || rc == plat::kErrFileNotFound;
}

// Lengths learnt by open handles are stale once files change under them.
void forgetLengths() { plat::setActiveStage(plat::activeStage()); }

enum class Found { NotLive, Whole, Damaged, Unreadable };

// What the journal file open at fd, `size` bytes long, holds. Its header alone tells a file with
// no live journal (the usual case: one small read); a live one is read to the end of its body, and
// its names made the paths of the data set's files. An empty file is no state a journal file is
// ever left in under its name: its blocks were lost.
Found readJournal(const DataSet& ds, int fd, std::int64_t size, Images& images) {
  if (size < static_cast<std::int64_t>(kHeader)) return Found::Damaged;
  char head[kHeader];
  if (plat::fs().preadFull(fd, head, sizeof head, 0) != plat::kErrNone) return Found::Unreadable;
  if (notLive(std::string_view(head, sizeof head))) return Found::NotLive;
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return Found::Damaged;
  std::uint32_t bodyLen = 0;
  std::memcpy(&bodyLen, head + sizeof kMagic, sizeof bodyLen);
  if (bodyLen > kMaxBody || size < static_cast<std::int64_t>(kHeader + bodyLen)) return Found::Damaged;
  std::string bytes(kHeader + bodyLen, '\0');
  if (plat::fs().preadFull(fd, bytes.data(), bytes.size(), 0) != plat::kErrNone) return Found::Unreadable;
  return decode(bytes, images) && ownFiles(ds, images) ? Found::Whole : Found::Damaged;
}

// The header that makes the journal file hold no live journal, made to last.
bool makeIdle(int fd) {
  return plat::fs().pwrite(fd, kIdle, sizeof kIdle, 0) == plat::kErrNone && plat::fs().dataSync(fd) == plat::kErrNone;
}

// A damaged journal, found under the lock: the data set's rebuild mark made to last first (the
// write the journal covered may be half on the disk, and no table can be trusted), then the journal
// renamed aside, never applied. A stop between leaves the mark and the journal, which the next
// opener finds damaged again.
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

// Rolls back the journal file open at fd where it holds a live journal, and makes it idle; the
// caller holds the lock. A damaged one is marked and set aside.
Status recoverHeld(const DataSet& ds, int fd, std::int64_t size) {
  Images images;
  switch (readJournal(ds, fd, size, images)) {
    case Found::NotLive: return Status::Ok;
    case Found::Unreadable: return Status::Failed;
    case Found::Damaged: return setAsideDamaged(ds);
    case Found::Whole: break;
  }
  const bool ok = rollBack(images);
  forgetLengths();
  if (!ok || !removeSpare(ds.journalPath)) return Status::Failed;
  // Made idle only once every file is back: a stop before leaves it live, to be rolled back again.
  return makeIdle(fd) ? Status::Ok : Status::Failed;
}

}  // namespace

bool notLive(std::string_view head) {
  return head.size() >= kHeader && std::memcmp(head.data(), kIdle, kHeader) == 0;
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

std::uint32_t crc32(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__x86_64__)
  static const bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  if (folding) return crc32Folded(0xFFFFFFFFu, p, s.size()) ^ 0xFFFFFFFFu;
#endif
  return crc32Tables(0xFFFFFFFFu, p, s.size()) ^ 0xFFFFFFFFu;
}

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
  if (!r.value(files) || files > body.size()) return false;
  for (std::uint32_t i = 0; i < files; ++i) {
    FileImage f;
    std::uint32_t pathLen = 0, ranges = 0;
    if (!r.value(pathLen) || pathLen == 0 || pathLen > kMaxPath || !r.bytes(f.path, pathLen)) return false;
    if (f.path.find('\0') != std::string::npos) return false;
    if (!r.value(f.lengthBefore) || f.lengthBefore < 0 || f.lengthBefore >= plat::RecordFile::kInUseByte) return false;
    if (!r.value(ranges) || ranges > body.size()) return false;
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

Status recoverOnOpen(const DataSet& ds) {
  if (ds.journalPath.empty()) return Status::Ok;
  plat::PathInfo pi;
  if (plat::fs().info(ds.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
  if (!pi.exists) return Status::Ok;
  // A journal file that holds no live journal is told by its header alone, without the lock: the
  // writers keep the file between their writes, so it is nearly always there and idle. A writer
  // making it live now holds the lock, and a live one is looked at again under the lock below, as
  // is anything that is no plain file.
  if (pi.isFile) {
    int fd = -1;
    const int rc = plat::fs().open(ds.journalPath, plat::kOpenRead, fd);
    if (rc == plat::kErrFileNotFound) return Status::Ok;
    if (rc != plat::kErrNone) return Status::Failed;
    char head[kHeader];
    const bool idle =
        plat::fs().preadFull(fd, head, sizeof head, 0) == plat::kErrNone && notLive(std::string_view(head, sizeof head));
    plat::fs().close(fd);
    if (idle) return Status::Ok;
  }
  // The writer's lock tells a save in progress from one whose program has gone; taken here, it
  // also keeps another writer out while the files are put back.
  // Never made here: a missing lock file is a folder the journal cannot belong to as it stands.
  if (plat::fs().info(ds.lockFile, pi) != plat::kErrNone || !pi.isFile) return Status::Failed;
  plat::RecordFile lock;
  int rc = lock.open(ds.lockFile, plat::RecordFile::Access::ReadWrite, ds.lockRecordLength);
  // Held for exclusive use by data maintenance, which restores or replaces files: not now.
  if (rc == plat::kErrLocked) return Status::Busy;
  if (rc != plat::kErrNone) return Status::Failed;
  rc = lock.lock(ds.lockRecord);
  if (rc == plat::kErrLocked) return Status::Busy;
  if (rc != plat::kErrNone) return Status::Failed;
  int fd = -1;
  Status s = Status::Failed;
  if (plat::fs().info(ds.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) {
    // s stays Failed
  } else if (!pi.exists) {
    s = Status::Ok;  // rolled back and removed meanwhile (by a program built before the file was kept)
  } else if (!pi.isFile) {
    s = setAsideDamaged(ds);  // a link or a folder planted under the journal's name
  } else if (plat::fs().open(ds.journalPath, plat::kOpenReadWrite, fd) == plat::kErrNone) {
    std::int64_t size = 0;
    if (plat::fs().size(fd, size) == plat::kErrNone) s = recoverHeld(ds, fd, size);
    plat::fs().close(fd);
  }
  lock.unlock(ds.lockRecord);
  return s;
}

void Writer::abandon() {
  if (!staging_) return;
  staging_ = false;
  plat::setActiveStage(nullptr);
  stage_.clear();
}

namespace {

// The journal files kept open between writes, by the path they are written under: a few data sets
// a program (a program writing into ever new folders, as the tests do, must not gather them).
class KeptFiles {
 public:
  template <class Kept>
  Kept take(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto it = files_.begin(); it != files_.end(); ++it)
      if (it->path == path) {
        Kept k{it->fd, it->device, it->inode, it->length};
        files_.erase(it);
        return k;
      }
    return Kept{};
  }
  template <class Kept>
  void give(const std::string& path, const Kept& k) {
    int evicted = -1;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (files_.size() == kMax) {
        evicted = files_.front().fd;
        files_.erase(files_.begin());
      }
      files_.push_back({path, k.fd, k.device, k.inode, k.length});
    }
    if (evicted >= 0) plat::fs().closeSoon(evicted);
  }

 private:
  static constexpr std::size_t kMax = 8;
  struct File {
    std::string path;
    int fd;
    std::uint64_t device, inode;
    std::int64_t length;
  };
  std::mutex m_;
  std::vector<File> files_;  // the longest unused first
};

KeptFiles& keptFiles() {
  // Never destroyed: a writer may hand its file back while the program ends.
  static KeptFiles* const files = new KeptFiles;
  return *files;
}

// A kept file left this much longer than the journal written into it (by a write far larger than
// the usual) is cut back to the journal's length.
constexpr std::int64_t kKeepAtMost = std::int64_t{1} << 20;

}  // namespace

Status Writer::begin() {
  abandon();
  if (ds_.journalPath.empty()) return Status::Failed;
  if (kept_.fd < 0) kept_ = keptFiles().take<Kept>(ds_.journalPath);
  // The name is looked up at every write: another program may have removed the file (data
  // maintenance empties or restores a data set with its journal), set it aside, or made another
  // under the name. Under the data set's lock, which every program that does so holds, it stays
  // the file found here until the write is done.
  plat::PathInfo pi;
  if (plat::fs().info(ds_.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
  if (kept_.fd >= 0 && (!pi.exists || pi.device != kept_.device || pi.inode != kept_.inode)) drop();
  // A link or a folder planted under the journal's name: no journal of ours.
  if (pi.exists && !pi.isFile) return setAsideDamaged(ds_);
  if (pi.exists) {
    if (kept_.fd < 0) {
      int fd = -1;
      if (plat::fs().open(ds_.journalPath, plat::kOpenReadWrite, fd) != plat::kErrNone) return Status::Failed;
      kept_ = Kept{fd, pi.device, pi.inode, 0};
      if (!removeSpare(ds_.journalPath)) return Status::Failed;
    }
    // Another program writing the same data set shares the file, and may have grown it.
    kept_.length = pi.size;
    const Status s = recoverHeld(ds_, kept_.fd, pi.size);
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
  keptFiles().give(ds_.journalPath, kept_);
  kept_ = Kept{};
}

void Writer::drop() {
  if (kept_.fd >= 0) plat::fs().closeSoon(kept_.fd);
  kept_ = Kept{};
}

// Makes the journal file where begin() found none: whole under the spare name with the idle
// header, flushed, then renamed in and its folder flushed, before any journal in it can be live.
// So the journal's name never holds an empty file or a header of zeros that was meant: such a file
// there is a lost one. Under the data set's lock no other writer makes it meanwhile.
bool Writer::make() {
  const std::string spare = spareOf(ds_.journalPath);
  // Whatever lies under the spare name goes (a file a stop left, a link planted there).
  if (!removeSpare(ds_.journalPath)) return false;
  int fd = -1;
  if (plat::fs().open(spare, plat::kOpenReadWrite | plat::kOpenCreate | plat::kOpenExclusive, fd) != plat::kErrNone)
    return false;
  kept_.fd = fd;
  plat::PathInfo pi;
  const bool made = plat::fs().pwrite(fd, kIdle, sizeof kIdle, 0) == plat::kErrNone &&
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
  kept_.length = static_cast<std::int64_t>(kHeader);
  return true;
}

// Writes the journal into the kept file and makes it live: the body first, behind the header that
// still says no journal is live, then (the body whole, and flushed where flushes are made) the
// header in a write of its own. A stop inside the long write of the body leaves the old header;
// the header's one small write lands whole or not at all.
bool Writer::arm(std::string_view bytes) {
  if (kept_.fd < 0 && !make()) return false;
  const auto length = static_cast<std::int64_t>(bytes.size());
  const std::string_view body = bytes.substr(kHeader);
  bool ok = plat::fs().pwrite(kept_.fd, body.data(), body.size(), kHeader) == plat::kErrNone;
  // Never cut to the journal's length (past the body the file holds nothing that is read), only
  // where a write far larger than the usual left it long.
  if (ok && kept_.length > std::max(length, kKeepAtMost)) {
    ok = plat::fs().truncate(kept_.fd, length) == plat::kErrNone;
    kept_.length = length;
  } else if (ok) {
    kept_.length = std::max(kept_.length, length);
  }
  ok = ok && plat::fs().dataSync(kept_.fd) == plat::kErrNone;
  ok = ok && plat::fs().pwrite(kept_.fd, bytes.data(), kHeader, 0) == plat::kErrNone;
  return ok && plat::fs().dataSync(kept_.fd) == plat::kErrNone;
}

// The journal stops being live: its header overwritten, the file kept for the next write.
bool Writer::disarm() { return kept_.fd < 0 || makeIdle(kept_.fd); }

// Puts the before-images back after a failed write: armed says whether the journal is surely live
// on the disk (if not, it is made live again first, so that a stop while putting back still finds
// it).
bool Writer::undo(const Images& images, bool armed, std::string_view bytes) {
  if (!armed && !arm(bytes)) {
    disarm();
    return false;
  }
  const bool ok = rollBack(images);
  forgetLengths();
  // Where putting back failed, the journal stays live for the next opener.
  if (ok) disarm();
  return false;
}

namespace {

// Before-images that lie this close together are read in one call, the bytes between them read
// and dropped: a search table's mirror takes one small write per moved entry, scattered a few
// hundred bytes apart, and a system call costs more than copying a page.
constexpr std::int64_t kReadGap = 4096;

// The journal as the commit lays it out, in a buffer kept from write to write (a save's journal is
// tens of kilobytes): its bytes are never set before they are written, and the buffer grows only.
class JournalBytes {
 public:
  explicit JournalBytes(std::size_t room) {
    if (buf_.size() < room) buf_.resize(room);
  }
  ~JournalBytes() {
    // A write far larger than the usual (a rebuild's) does not keep its room.
    if (buf_.size() > kRoomKeptAtMost) std::string().swap(buf_);
  }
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
  std::string_view view() const { return {buf_.data(), used_}; }

 private:
  static constexpr std::size_t kRoomKeptAtMost = std::size_t{1} << 20;
  static thread_local std::string buf_;
  std::size_t used_ = 0;
};
thread_local std::string JournalBytes::buf_;

// One file of the change at the commit: the descriptor it is written through, and whether the
// commit opened it (and so closes it).
struct Target {
  int fd = -1;
  plat::RecordFile* handle = nullptr;  // the handle that staged the writes, or nullptr: opened here
  const plat::StagedWrites::File* planned = nullptr;
};

// Appends to the journal the ranges [from, to) in encode's layout (offset, length, the bytes now
// there), the bytes read through the handle in one batch. The lists are kept from save to save.
bool readRangesThrough(plat::RecordFile& handle, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                       JournalBytes& out) {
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

// Appends to the journal (encode's layout) the file's length and the bytes now in every range
// the change writes: past a staged cut, the whole tail; else every extent, as far as the file
// reaches. The bytes are read straight into the journal, extents close together in one read.
bool appendImage(JournalBytes& out, const std::string& path, const Target& t, std::string& scratch) {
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
    // ranges, straight into the journal, laid out for them first in one piece.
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

}  // namespace

bool Writer::commit() {
  if (!staging_) return false;
  staging_ = false;
  plat::setActiveStage(nullptr);
  plat::StagedWrites stage = std::move(stage_);
  stage_.clear();
  if (stage.empty()) return true;

  // 1. The before-images, read under the lock from the files as they are now, straight into the
  // journal. A file is written through the handle that staged its writes where that is still
  // open (the data set's files stay open through the save), else opened here.
  std::vector<Target> files;
  files.reserve(stage.files().size());
  auto closeAll = [&] {
    for (Target& t : files)
      if (!t.handle) plat::fs().close(t.fd);
  };
  // Room for every extent's before-image, so that the journal is not copied as it grows (a cut's
  // tail, seldom met, may still make it grow once).
  std::size_t room = kHeader + 4;
  for (const auto& [path, planned] : stage.files()) {
    room += path.size() + 16;
    for (const auto& [off, b] : planned.extents) room += 12 + b.size();
  }
  JournalBytes journal(room);
  journal.append(std::string_view(kMagic, sizeof kMagic));
  journal.put(std::uint64_t{0});  // the body's length and checksum, set below
  journal.put(static_cast<std::uint32_t>(stage.files().size()));
  std::string scratch;
  const std::string folder = plat::folderOf(ds_.journalPath);
  for (const auto& [path, planned] : stage.files()) {
    // Named by its base name in the journal's folder, and only a file of the data set: what the
    // next opener accepts. A change of any other file could not be put back, and is refused.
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
    if (!appendImage(journal, name, t, scratch)) {
      closeAll();
      return false;
    }
  }
  journal.putAt(sizeof kMagic, static_cast<std::uint32_t>(journal.size() - kHeader));
  journal.putAt(sizeof kMagic + 4, crc32(journal.view().substr(kHeader)));
  const std::string_view bytes = journal.view();

  // 2. The journal, flushed with its folder before the first data write.
  if (!arm(bytes)) {
    closeAll();
    disarm();
    return false;
  }
  auto undoFromJournal = [&](bool armed) {
    Images images;
    decode(std::string(bytes), images);
    ownFiles(ds_, images);
    return undo(images, armed, bytes);
  };

  // 3. The change, and every file it wrote flushed.
  bool ok = true;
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
  std::vector<int> fds;
  fds.reserve(files.size());
  for (const Target& t : files) fds.push_back(t.fd);
  ok = ok && plat::fs().dataSyncAll(fds.data(), fds.size()) == plat::kErrNone;
  closeAll();
  forgetLengths();
  if (!ok) return undoFromJournal(true);

  // 4. The journal no longer live (its header overwritten, the file kept for the next write), and
  // that made to last.
  if (plat::fs().pwrite(kept_.fd, kIdle, sizeof kIdle, 0) != plat::kErrNone) return undoFromJournal(true);
  if (plat::fs().dataSync(kept_.fd) != plat::kErrNone) return undoFromJournal(false);
  keep();
  return true;
}

}  // namespace journal
