#include "common/foundation/write_ahead_log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common/foundation/write_ahead_log_format.h"
#include "common/foundation/write_ahead_log_reader.h"
#include "platform/core/filesystem.h"
#include "platform/core/program_idle.h"
#include "platform/core/recfile.h"

namespace journal {

using namespace detail;

void Writer::abandon() {
  if (!staging_) return;
  staging_ = false;
  plat::setActiveStage(nullptr);
  stage_.clear();
}

namespace {

// The kept log started afresh under the data set's lock, where it is still the file under the log's
// name and holds no record behind those this program knows: every record up to there is in the
// data files (this program's written by its saves, the others' settled by its last begin), which
// are flushed, then the new header written. Anything else - another program's record behind ours,
// a log another program started afresh - is left to the next write, whose begin settles it.
enum class Idle : std::uint8_t {
  Done,     // started afresh, or nothing of ours left in it
  Busy,     // the lock is held: tried again at the next idle moment
  Left,     // left to the next write (a record of another program's behind ours), or failed: not
            // tried again before it (a folder whose files cannot be flushed is not flushed at every
            // turn of the event loop)
  NotOurs,  // no longer the file under the log's name: let go
};
Idle idleCheckpoint(const DataSet& ds, KeptLog& k) {
  bool ours = true, left = false;
  const Status s = underLock(ds, [&] {
    plat::PathInfo pi;
    if (plat::fs().info(ds.journalPath, pi, /*noFollow=*/true) != plat::kErrNone) return Status::Failed;
    ours = pi.exists && pi.isFile && pi.device == k.device && pi.inode == k.inode;
    if (!ours) return Status::Ok;
    char head[kLogHeader], next[kRecordHead];
    std::size_t got = 0;
    if (plat::fs().pread(k.fd, head, sizeof head, 0, got) != plat::kErrNone) return Status::Failed;
    if (logGeneration(std::string_view(head, got)) != k.generation) {
      // Started afresh by another program: nothing of ours is left in it (the next begin reads it
      // anew, its generation being another).
      k.end = static_cast<std::int64_t>(kLogHeader);
      k.seq = 0;
      return Status::Ok;
    }
    if (pi.size - k.end >= static_cast<std::int64_t>(kRecordHead)) {
      if (plat::fs().preadFull(k.fd, next, sizeof next, k.end) != plat::kErrNone) return Status::Failed;
      const Head h = headOf(next);
      left = h.generation == k.generation && h.seq == k.seq + 1;
      if (left) return Status::Ok;
    }
    if (!flushForFreshStart(ds, k.fd, k.end, k.generation) || !restart(k.fd, k.generation)) return Status::Failed;
    k.end = static_cast<std::int64_t>(kLogHeader);
    k.seq = 0;
    return Status::Ok;
  });
  if (!ours) return Idle::NotOurs;
  if (s == Status::Busy) return Idle::Busy;
  return s == Status::Ok && !left ? Idle::Done : Idle::Left;
}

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
  // A program's idle moment: the logs past kLogIdleRoom started afresh where their locks are free.
  // Taken out for the while, so that no lock of this list is held across the flushes.
  void startAfreshWhenIdle() {
    if (plat::activeStage()) return;  // a write of this program is staged: its lock may be held
    std::vector<Kept> due;
    {
      std::lock_guard<std::mutex> lock(m_);
      for (auto it = files_.begin(); it != files_.end();)
        if (it->log.end > kLogIdleRoom && !it->idleLeft) {
          due.push_back(std::move(*it));
          it = files_.erase(it);
        } else {
          ++it;
        }
    }
    for (Kept& f : due) {
      const Idle done = idleCheckpoint(f.ds, f.log);
      if (done == Idle::NotOurs) {
        plat::fs().closeSoon(f.log.fd);
        continue;
      }
      give(f.ds, f.log, done == Idle::Left);
    }
  }
  // idleLeft: not to be tried at an idle moment before the data set's next write hands it back.
  void give(const DataSet& ds, const KeptLog& k, bool idleLeft = false) {
    int evicted = -1;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (files_.size() == kMax) {
        evicted = files_.front().log.fd;
        files_.erase(files_.begin());
      }
      files_.push_back({ds, k, idleLeft});
    }
    if (evicted >= 0) plat::fs().closeSoon(evicted);
  }

 private:
  static constexpr std::size_t kMax = 8;
  struct Kept {
    DataSet ds;
    KeptLog log;
    bool idleLeft = false;
  };
  std::mutex m_;
  std::vector<Kept> files_;  // the longest unused first
};

KeptFiles& keptFiles() {
  // Never destroyed: a writer may hand its file back while the program ends.
  static KeptFiles* const files = [] {
    plat::atIdle(startLogsAfreshWhenIdle);
    return new KeptFiles;
  }();
  return *files;
}

}  // namespace

void closeKeptLogs() { keptFiles().closeAll(); }

void startLogsAfreshWhenIdle() { keptFiles().startAfreshWhenIdle(); }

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
      // A kept file without this program's presence would make its records look like those of a
      // program gone: let go of it, and the next write opens it again.
      if (!takePresence(fd) || !removeSpare(ds_.journalPath)) {
        drop();
        return Status::Failed;
      }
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

// The log starts afresh: every data file of the set flushed, its records written again first
// (whatever the records wrote is on the disk), then a new header. A stop between leaves the records, redone again by the next opener.
bool Writer::checkpoint() {
  if (!flushForFreshStart(ds_, kept_.fd, kept_.end, kept_.generation)) return false;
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

// Behind the record of `failed` bytes at the log's end, whose data writes failed and could not be
// put back, a record that writes the bytes from before back: the before-images laid out as encode
// lays them out (body), which is a record's body with each file cut to its length before. A stop
// before it is flushed leaves the failed record alone, to be redone as any record whose writer
// stopped. False where it could not be written (the files may then end as the failed record
// leaves them).
bool Writer::undo(std::size_t failed, std::string_view body) {
  const std::int64_t at = kept_.end + static_cast<std::int64_t>(failed);
  if (body.size() > static_cast<std::size_t>(kRecordAtMost) ||
      at + static_cast<std::int64_t>(kRecordHead + body.size()) > kLogAtMost)
    return false;
  std::string r(kRecordHead, '\0');
  r.append(body);
  recordHead(r.data(), kept_.generation, kept_.seq + 2, body);
  kept_.end = at;
  kept_.seq += 1;
  return append(r);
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
// are what a write that fails among the data files puts back. `rangesAt` receives where in `out`
// the ranges begin, `lengthBefore` the file's length.
bool appendImage(Layout& out, const std::string& path, const Target& t, std::string& scratch, std::size_t& rangesAt,
                 std::int64_t& lengthBefore) {
  const plat::StagedWrites::File& planned = *t.planned;
  lengthBefore = planned.realSize;
  if (!planned.realSizeKnown && plat::fs().size(t.fd, lengthBefore) != plat::kErrNone) return false;
  out.put(static_cast<std::uint32_t>(path.size()));
  out.append(path);
  out.put(lengthBefore);
  const std::size_t countAt = out.size();
  out.put(std::uint32_t{0});
  rangesAt = out.size();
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

}  // namespace

// Where from i on the n bytes at a and b first differ (n where they do not), eight at a time.
std::size_t detail::firstDiffering(const char* a, const char* b, std::size_t i, std::size_t n) {
  static_assert(std::endian::native == std::endian::little, "the lowest byte of a word is the first");
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// A run of same bytes that ends a changed one is kSameGap long or more, or reaches the end; one of
// fifteen bytes or more holds a whole word at a multiple of eight. So the words are compared, not
// the bytes: a block whose entries moved differs in most of its bytes, with a same byte every few
// (blanks, zeros), each of which a byte-by-byte walk stopped at. A same word found is widened to
// its run, a few bytes back (the word before it differs) and on to the next byte that differs.
std::size_t detail::changedRunEnd(const char* now, const char* was, std::size_t from, std::size_t n, std::size_t& next) {
  static_assert(kSameGap >= 15, "a run that ends a changed one must hold a whole word");
  // The word that holds `from` differs in it.
  for (std::size_t w = (from / 8 + 1) * 8; w + 8 <= n; w += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, now + w, 8);
    std::memcpy(&y, was + w, 8);
    if (x != y) continue;
    std::size_t same = w;
    while (now[same - 1] == was[same - 1]) --same;  // stops at `from` at the latest
    const std::size_t differs = firstDiffering(now, was, w + 8, n);
    if (differs == n || differs - same >= kSameGap) {
      next = differs;
      return same;
    }
    w = differs / 8 * 8;  // on from the word after the one that holds `differs`
  }
  // No long run: only a short one at the end, which holds no whole word, can end the run.
  std::size_t same = n;
  while (same > from && now[same - 1] == was[same - 1]) --same;
  next = n;
  return same;
}

namespace {

// Appends a range for every run of the n bytes `now` (for file offset off) that differs from what
// was there (`was`), runs less than kSameGap apart joined; gives how many.
std::uint32_t appendDiffering(Layout& out, std::int64_t off, const char* now, const char* was, std::size_t n) {
  std::uint32_t ranges = 0;
  for (std::size_t from = firstDiffering(now, was, 0, n); from < n;) {
    std::size_t next = n;
    const std::size_t to = changedRunEnd(now, was, from, n, next);
    out.put(off + static_cast<std::int64_t>(from));
    out.put(static_cast<std::uint32_t>(to - from));
    out.append(std::string_view(now + from, to - from));
    ++ranges;
    from = next;
  }
  return ranges;
}

// Appends a file's part of the record: its name, the length it is cut to, and the bytes the change
// writes. Where the file is not cut, only the bytes that differ from what the file holds now
// (`before`, the before-images appendImage laid out, for a file `lengthBefore` long): a save
// rewrites whole blocks and entries to change a few records and keys in them, and the record is
// what the save waits for. A redo writes those bytes over the file as the records before left it,
// in order, which gives the file the change made it; bytes past the file's end go in whole.
void appendChange(Layout& out, const std::string& name, const plat::StagedWrites::File& planned, const char* before,
                  std::int64_t lengthBefore) {
  out.put(static_cast<std::uint32_t>(name.size()));
  out.append(name);
  out.put(planned.cut);
  const std::size_t countAt = out.size();
  out.put(std::uint32_t{0});
  std::uint32_t ranges = 0;
  for (const auto& [off, b] : planned.extents) {
    std::size_t kept = 0;  // of the extent, the bytes inside the file as it is: their image is in `before`
    if (planned.cut < 0 && off < lengthBefore) {
      kept = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(b.size()), lengthBefore - off));
      before += sizeof(std::int64_t) + sizeof(std::uint32_t);
      ranges += appendDiffering(out, off, b.data(), before, kept);
      before += kept;
    }
    if (kept < b.size()) {
      out.put(off + static_cast<std::int64_t>(kept));
      out.put(static_cast<std::uint32_t>(b.size() - kept));
      out.append(b.substr(kept));
      ++ranges;
    }
  }
  out.putAt(countAt, ranges);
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
    std::size_t rangesAt = 0;
    std::int64_t lengthBefore = 0;
    if (!appendImage(before, name, t, scratch, rangesAt, lengthBefore)) {
      closeAll();
      return false;
    }
    appendChange(record, name, planned, before.at(rangesAt), lengthBefore);
  }

  // A change longer than any log is read back (and no real write comes near it) is refused.
  if (record.size() - kRecordHead > static_cast<std::size_t>(kRecordAtMost)) {
    closeAll();
    return false;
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

  // 3. The change, written into the data files without a flush. Whole extents, not the record's
  // changed runs alone: the pieces of a block go out as one write in any case (with the bytes between
  // them), and the runs, split across blocks, made a third more system calls for the same bytes.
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
      // The record is this program's, and its writes are half made. A record of the bytes from
      // before follows it, so that whoever redoes the two ends with every file as it was: the write
      // reported not made is never made later (a slip saved again would be there twice). The file
      // is let go, so that whoever writes or opens the folder next finds their writer gone and
      // redoes them: closed now, not soon, for the lock is free as soon as this returns, and a
      // writer that found this program still there would count the records as written and plan
      // its own write on the files half changed.
      undo(record.size(), std::string_view(bytes).substr(kHeader));
      plat::fs().close(kept_.fd);
      kept_ = KeptLog{};
    }
    return false;
  }
  kept_.end += static_cast<std::int64_t>(record.size());
  kept_.seq += 1;
  keep();
  return true;
}

}  // namespace journal
