#include "common/foundation/write_ahead_log_reader.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "common/foundation/before_image_journal.h"
#include "common/foundation/write_ahead_log_format.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace journal {
namespace detail {
namespace {

// Whole records found in a log's bytes: each body's place in `bytes` and its writer's slot, in order.
struct Records {
  std::vector<std::string_view> bodies;
  std::vector<std::uint32_t> slots;
  std::int64_t end = 0;   // the file offset where the last whole record ends
  std::uint32_t seq = 0;  // and its number
};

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

}  // namespace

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

bool restart(int fd, std::uint64_t& generation) {
  generation = newGeneration();
  const std::string h = logHeader(generation);
  return plat::fs().pwrite(fd, h.data(), h.size(), 0) == plat::kErrNone && plat::fs().dataSync(fd) == plat::kErrNone;
}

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

namespace {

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

}  // namespace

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

namespace {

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


}  // namespace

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

}  // namespace detail

using namespace detail;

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

}  // namespace journal
