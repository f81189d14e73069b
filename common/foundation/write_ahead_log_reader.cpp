#include "common/foundation/write_ahead_log_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <span>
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
  // A record failed its check where a whole one of the same generation, numbered later, lies
  // behind it: no torn end (a record is appended only once the one before it is flushed, so a
  // torn one is always the last) but damage, which dropped the records behind it.
  bool damaged = false;
};

// Bytes the search for a record behind a failed one reads at a time.
constexpr std::size_t kScanPiece = std::size_t{1} << 16;

// Whether a whole record of `generation` numbered after `seq` starts anywhere in [from, end) of
// what `piece(at, n, buffer)` reads (the n bytes at file offset at, into buffer; false where they
// cannot be read). Read and checked in pieces: nothing is allocated for a body its head claims.
// 1: there is one; 0: none; -1: a read failed.
template <class Piece>
int recordBehind(Piece piece, std::int64_t from, std::int64_t end, std::uint64_t generation, std::uint32_t seq) {
  thread_local std::string window, body;
  char wanted[sizeof generation];
  std::memcpy(wanted, &generation, sizeof generation);
  constexpr auto kHead = static_cast<std::int64_t>(kRecordHead);
  for (std::int64_t at = from; end - at >= kHead;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kScanPiece + kHead - 1));
    window.resize(n);
    if (!piece(at, n, window.data())) return -1;
    // Every place where a head may start in this piece; the last kHead - 1 bytes begin the next.
    const std::size_t starts = n - kRecordHead + 1;
    for (std::size_t p = 0; p < starts;) {
      const void* hit = memmem(window.data() + p, starts - p + sizeof wanted - 1, wanted, sizeof wanted);
      if (!hit) break;
      p = static_cast<std::size_t>(static_cast<const char*>(hit) - window.data());
      const Head head = headOf(window.data() + p);
      const std::int64_t bodyAt = at + static_cast<std::int64_t>(p) + kHead;
      if (head.seq > seq && head.length <= end - bodyAt) {
        std::uint32_t crc = crcUpdate(0xFFFFFFFFu, std::string_view(window.data() + p, 20));
        for (std::int64_t done = 0; done < head.length;) {
          const auto m = static_cast<std::size_t>(std::min<std::int64_t>(head.length - done, kScanPiece));
          body.resize(m);
          if (!piece(bodyAt + done, m, body.data())) return -1;
          crc = crcUpdate(crc, body);
          done += static_cast<std::int64_t>(m);
        }
        if ((crc ^ 0xFFFFFFFFu) == head.crc) return 1;
      }
      ++p;
    }
    at += static_cast<std::int64_t>(starts);
  }
  return 0;
}

// The log's records are read one after another, the first with number seq + 1, each from
// `source(at, n, view)` (the n bytes at file offset at, which stay valid; false where they cannot
// be read) while `room` bytes lie behind `from`: the log ends at the first record that is torn, of
// another generation or out of turn, unless a whole record of this generation numbered later lies
// behind it (looked for through `piece`, as recordBehind reads, where `lookBehind` says): then the
// log is damaged. False where a read failed.
template <class Source, class Piece>
bool readRecords(Source source, Piece piece, std::int64_t from, std::int64_t room, std::uint64_t generation,
                 std::uint32_t seq, bool lookBehind, Records& out) {
  out.bodies.clear();
  out.slots.clear();
  out.end = from;
  out.seq = seq;
  out.damaged = false;
  const std::int64_t end = from + room;
  std::int64_t at = from;
  auto endsHere = [&] {
    if (!lookBehind) return true;
    const int behind = recordBehind(piece, at, end, generation, out.seq);
    out.damaged = behind == 1;
    return behind >= 0;
  };
  while (end - at >= static_cast<std::int64_t>(kRecordHead)) {
    std::string_view h;
    if (!source(at, kRecordHead, h)) return false;
    const Head head = headOf(h.data());
    const std::int64_t left = end - at - static_cast<std::int64_t>(kRecordHead);
    if (head.generation != generation || head.seq != out.seq + 1 || head.length > left) return endsHere();
    std::string_view body;
    if (!source(at + static_cast<std::int64_t>(kRecordHead), head.length, body)) return false;
    if (recordCrc(h.substr(0, 20), body) != head.crc) return endsHere();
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
      [&](std::int64_t at, std::size_t n, char* to) {
        std::memcpy(to, bytes.data() + (at - base), n);
        return true;
      },
      base, static_cast<std::int64_t>(bytes.size()), generation, seq, /*lookBehind=*/true, out);
}

// The records of the log open at fd, `size` bytes long, from `from` on: a record's head first (one
// small read where none follows, a writer's usual case), then its body. The bodies are kept in
// `storage`, which out's views point into.
bool readRecordsOf(int fd, std::int64_t size, std::int64_t from, std::uint64_t generation, std::uint32_t seq,
                   bool lookBehind, Records& out, std::deque<std::string>& storage) {
  storage.clear();
  return readRecords(
      [&](std::int64_t at, std::size_t n, std::string_view& v) {
        std::string& b = storage.emplace_back(n, '\0');
        if (plat::fs().preadFull(fd, b.data(), n, at) != plat::kErrNone) return false;
        v = b;
        return true;
      },
      [&](std::int64_t at, std::size_t n, char* to) { return plat::fs().preadFull(fd, to, n, at) == plat::kErrNone; },
      from, size - from, generation, seq, lookBehind, out);
}

// One file's part of a record: the length it is cut to first (-1: not cut), then the new bytes.
struct Change {
  std::string path;
  std::int64_t cut = -1;
  std::vector<std::pair<std::int64_t, std::string_view>> ranges;
};

// One file's part of a record, read at r: its name made the path of the data set's own file there.
// Offsets and lengths are checked so that no sum of them can overflow.
bool decodeChange(Reader& r, const DataSet& ds, const std::string& folder, Change& c) {
  std::string name;
  if (!r.name(name)) return false;
  const std::string own = plat::nameInFolder(folder, name);
  if (own.empty() || std::find(ds.files.begin(), ds.files.end(), own) == ds.files.end()) return false;
  c.path = folder + "/" + own;
  const std::int64_t room = fileRoom(ds, own);
  std::uint32_t ranges = 0;
  if (!r.value(c.cut) || c.cut < -1 || c.cut > room || !r.count(ranges)) return false;
  c.ranges.reserve(ranges);
  while (ranges-- > 0) {
    std::int64_t off = 0;
    std::uint32_t len = 0;
    std::string_view bytes;
    if (!r.value(off) || !r.value(len) || off < 0 || len > room || off > room - len || !r.view(bytes, len))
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

// Pieces in the same page or the next go out as one write, with the file's bytes between them read
// first: a save's record holds hundreds of small runs (entries moved along a block, their mirror
// values, a table's counters), a write call each made the redo of a few saves take a second, and
// a page is written to the disk whole in any case. No page that no piece touches is written (and
// so flushed) with them.
constexpr std::int64_t kPage = 4096;

// The base name of a data set's management file, whose bytes between two pieces are never written.
std::string lockNameOf(const DataSet& ds) { return ds.lockFile.substr(ds.lockFile.find_last_of('/') + 1); }

// Writes the pieces (offset, bytes) into the file open at fd as writing them one by one in their
// order would: a piece that begins past the end of the one before it, in the same page or the next,
// joins its write, the bytes between them read from the file first and written back as they are.
// Not where `join` is false (the management file, which every data set writes under a lock of its
// own: bytes between two pieces may be another data set's, written meanwhile by its writer); there
// only pieces that meet end to end join. `span`: room for the bytes of a write, kept from call to call.
bool writeGathered(int fd, std::span<const std::pair<std::int64_t, std::string_view>> pieces, bool join,
                   std::string& span) {
  for (std::size_t i = 0; i < pieces.size();) {
    const std::int64_t from = pieces[i].first;
    std::int64_t to = from + static_cast<std::int64_t>(pieces[i].second.size());
    std::size_t j = i + 1, inPieces = pieces[i].second.size();
    for (; j < pieces.size() && pieces[j].first >= to &&
           (join ? pieces[j].first / kPage <= (to - 1) / kPage + 1 : pieces[j].first == to);
         ++j) {
      to = pieces[j].first + static_cast<std::int64_t>(pieces[j].second.size());
      inPieces += pieces[j].second.size();
    }
    if (j == i + 1) {
      if (plat::fs().pwrite(fd, pieces[i].second.data(), pieces[i].second.size(), from) != plat::kErrNone) return false;
      i = j;
      continue;
    }
    span.resize(static_cast<std::size_t>(to - from));
    // Bytes past the file's end read as zeros, as the hole that writing the pieces alone leaves.
    if (inPieces < span.size() && plat::fs().preadFull(fd, span.data(), span.size(), from) != plat::kErrNone)
      return false;
    for (std::size_t k = i; k < j; ++k)
      std::memcpy(span.data() + (pieces[k].first - from), pieces[k].second.data(), pieces[k].second.size());
    if (plat::fs().pwrite(fd, span.data(), span.size(), from) != plat::kErrNone) return false;
    i = j;
  }
  return true;
}

// Writes a record's after-images into the data files (a file the record names is there: a writer
// makes no files, and whatever removes one empties the log first): per file its cut, then its runs,
// near ones gathered into one write.
bool redo(const DataSet& ds, const std::vector<Change>& changes, OpenFiles& files) {
  const std::string lockName = lockNameOf(ds);
  std::string span;
  for (const Change& c : changes) {
    const int fd = files.fdOf(c.path);
    if (fd < 0) return false;
    if (c.cut >= 0 && plat::fs().truncate(fd, c.cut) != plat::kErrNone) return false;
    if (!writeGathered(fd, c.ranges, c.path.substr(c.path.find_last_of('/') + 1) != lockName, span)) return false;
  }
  return true;
}

// Redoes every record of `bodies` from `from` on, in order. False with damaged set: a record names
// what is not the data set's, or reaches past what its files can hold; then none is redone.
bool redoAll(const DataSet& ds, const std::vector<std::string_view>& bodies, std::size_t from, OpenFiles& files,
             bool& damaged) {
  std::vector<std::vector<Change>> records(bodies.size() - std::min(from, bodies.size()));
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!decodeRecord(ds, bodies[from + i], records[i])) {
      damaged = true;
      return false;
    }
  damaged = false;
  for (const std::vector<Change>& changes : records)
    if (!redo(ds, changes, files)) return false;
  return true;
}

// What a record wrote into one file that no newer record wrote over: the pieces [off, off + n) of
// the newest bytes, below the file's length now or a newer record's cut (limit).
struct Newest {
  int fd = -1;
  std::int64_t limit = 0;
  std::map<std::int64_t, std::int64_t> covered;  // the ranges taken, start to end
  std::vector<std::pair<std::int64_t, std::string_view>> pieces;
};

// Of the bytes at off, those no newer record wrote, below the limit, taken as the newest.
void takeUncovered(Newest& f, std::int64_t off, std::string_view bytes) {
  const std::int64_t from = off, to = std::min(off + static_cast<std::int64_t>(bytes.size()), f.limit);
  if (from >= to) return;
  auto& covered = f.covered;
  auto it = covered.upper_bound(from);
  if (it != covered.begin() && std::prev(it)->second > from) --it;
  for (std::int64_t at = from; at < to;) {
    if (it != covered.end() && it->first <= at) {
      at = std::max(at, it->second);
      ++it;
      continue;
    }
    const std::int64_t gapEnd = it != covered.end() ? std::min(to, it->first) : to;
    f.pieces.emplace_back(at, bytes.substr(static_cast<std::size_t>(at - off), static_cast<std::size_t>(gapEnd - at)));
    at = gapEnd;
  }
  auto lo = covered.lower_bound(from);
  if (lo != covered.begin() && std::prev(lo)->second >= from) --lo;
  std::int64_t start = from, end = to;
  while (lo != covered.end() && lo->first <= end) {
    start = std::min(start, lo->first);
    end = std::max(end, lo->second);
    lo = covered.erase(lo);
  }
  covered.emplace(start, end);
}

// The newest pieces written into their file, near ones joined where `join` says (writeGathered).
bool writeNewest(Newest& f, bool join) {
  std::sort(f.pieces.begin(), f.pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string span;
  return writeGathered(f.fd, f.pieces, join, span);
}

// Every record of the log open at fd, from its header to `end` (all of `generation`), written into
// the data files once more before they are flushed for the log to start afresh. A data write the
// disk fails in the background is told by one flush only, the first of any program's to come, and
// its pages then count as written: a later flush meets nothing, and the fresh start after it would
// drop a write that is on no disk. Written again, the pages are to be written again, and the flush
// that follows makes them or fails. Each byte is written with the value of the newest record that
// holds it, and none past where its file ends now or where a newer record cut it: a reader in
// another program meanwhile sees no byte but the ones the file holds.
bool rewriteRecords(const DataSet& ds, int fd, std::int64_t end, std::uint64_t generation) {
  constexpr auto kStart = static_cast<std::int64_t>(kLogHeader);
  if (end <= kStart) return true;
  std::string bytes(static_cast<std::size_t>(end - kStart), '\0');
  if (plat::fs().preadFull(fd, bytes.data(), bytes.size(), kStart) != plat::kErrNone) return false;
  Records found;
  scanRecords(bytes, kStart, generation, 0, found);
  if (found.damaged || found.end != end) return false;
  std::vector<std::vector<Change>> records(found.bodies.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!decodeRecord(ds, found.bodies[i], records[i])) return false;
  std::map<std::string, Newest> files;
  OpenFiles open;
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    for (auto c = r->rbegin(); c != r->rend(); ++c) {
      auto it = files.find(c->path);
      if (it == files.end()) {
        Newest f;
        f.fd = open.fdOf(c->path);
        if (f.fd < 0 || plat::fs().size(f.fd, f.limit) != plat::kErrNone) return false;
        it = files.emplace(c->path, std::move(f)).first;
      }
      // A record cuts its file before it writes into it: its ranges are newer than its cut.
      for (auto g = c->ranges.rbegin(); g != c->ranges.rend(); ++g) takeUncovered(it->second, g->first, g->second);
      if (c->cut >= 0) it->second.limit = std::min(it->second.limit, c->cut);
    }
  const std::string lockName = lockNameOf(ds);
  for (auto& [path, f] : files)
    if (!writeNewest(f, path.substr(path.find_last_of('/') + 1) != lockName)) return false;
  return true;
}

}  // namespace

bool flushForFreshStart(const DataSet& ds, int fd, std::int64_t end, std::uint64_t generation) {
  return rewriteRecords(ds, fd, end, generation) && flushDataSet(ds);
}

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
  // A file of the set made since the folder was last flushed (a program opening the set makes a
  // missing table) is on the disk only once its name is: else the log that would redo its records
  // goes, and a power cut loses the file with every record in it.
  return ok && plat::fs().syncDir(folder) == plat::kErrNone;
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
    // The chain ends here: at a torn last record, or at a damaged one with whole records behind
    // it, which is looked at under the lock.
    if (head.generation != generation || head.seq != seq)
      return recordBehind(
                 [&](std::int64_t from, std::size_t n, char* to) {
                   return plat::fs().preadFull(fd, to, n, from) == plat::kErrNone;
                 },
                 at, size, generation, seq - 1) != 0;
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
    k.end = static_cast<std::int64_t>(kLogHeader);
    k.seq = 0;
    return rollBackOld(ds, fd, size, k.generation);
  }
  const std::uint64_t generation = logGeneration(head);
  if (generation == 0 || size > kLogAtMost) return setAsideDamaged(ds);
  // Damage behind the records is looked for by a reader that comes to this generation afresh. A
  // writer that knows it up to its own last record looks no further than the next head: what a
  // disk loses of flushed bytes, it loses when the machine stops, and no writer outlives that.
  const bool afresh = generation != k.generation || k.end < static_cast<std::int64_t>(kLogHeader) || k.end > size;
  if (afresh) {
    k.generation = generation;
    k.end = static_cast<std::int64_t>(kLogHeader);
    k.seq = 0;
  }
  Records found;
  std::deque<std::string> storage;
  if (!readRecordsOf(fd, size, k.end, generation, k.seq, afresh, found, storage)) return Status::Failed;
  // Where a record failed its check with a whole one behind it, the records before it are still
  // whole, each a write that was reported made: they are redone (and flushed) before the log is set
  // aside, and nothing at the damage or behind it is.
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
  if (found.damaged) return setAsideDamaged(ds);
  k.end = found.end;
  k.seq = found.seq;
  if ((mode == Settle::Recover && !redoing) || k.end == static_cast<std::int64_t>(kLogHeader)) return Status::Ok;
  // Every record is on the disk in its files (those redone flushed here, the others by their
  // writers' checkpoints or, where the writers are there, flushed with every file of the data set
  // now): the log starts afresh.
  if (!flushForFreshStart(ds, fd, k.end, generation) || !restart(fd, k.generation)) return Status::Failed;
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
  return underLock(ds, [&] { return recoverLocked(ds, mode); });
}

Status underLock(const DataSet& ds, const std::function<Status()>& locked) {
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
  const Status s = locked();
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
  return !found.damaged && found.bodies.empty();
}

bool sound(std::string_view bytes) { return oldIdle(bytes) || logGeneration(bytes) != 0; }

std::int64_t longestLog() { return kLogAtMost; }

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
    } else if (const std::uint64_t g = logGeneration(head); g != 0 && size <= kLogAtMost) {
      pending = aWriterGone(fd, size, g);
      // Only then are the records read whole: a torn one is none, its writer's or not.
      if (pending) {
        Records found;
        std::deque<std::string> storage;
        pending = readRecordsOf(fd, size, static_cast<std::int64_t>(kLogHeader), g, 0, true, found, storage) &&
                  (found.damaged || firstLeft(fd, found) < found.bodies.size());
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

namespace journal {

std::int64_t fileRoom(const DataSet& ds, std::string_view name) {
  // The in-use mark's byte is no record's, and a file that reaches it is no data file.
  constexpr std::int64_t kBelowMark = plat::RecordFile::kInUseByte - 1;
  const auto i = static_cast<std::size_t>(std::find(ds.files.begin(), ds.files.end(), name) - ds.files.begin());
  if (i < ds.fileRooms.size() && ds.fileRooms[i] > 0) return std::min(ds.fileRooms[i], kBelowMark);
  return ds.longestRecord > 0 ? std::min(ds.longestRecord * kMostRecords, kBelowMark) : kBelowMark;
}

}  // namespace journal
