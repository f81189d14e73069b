#include "platform/core/recfile.h"

#include "platform/core/staged_writes.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace plat {

namespace {

int setLock(int fd, short type, std::int64_t start, std::int64_t len) {
  const LockType t = type == F_RDLCK ? LockType::Read : type == F_WRLCK ? LockType::Write : LockType::Unlock;
  return fs().setLock(fd, t, start, len);
}

// Reads len bytes at off; what lies past the end of the file reads as zero.
int readFully(int fd, unsigned char* p, std::size_t len, std::int64_t off) { return fs().preadFull(fd, p, len, off); }

int pwriteAll(int fd, std::int64_t off, iovec* iov, int count) { return fs().pwritev(fd, iov, count, off); }

std::int64_t pageBytes() {
  static const auto page = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

RecordFile::~RecordFile() { close(); }

RecordFile::RecordFile(RecordFile&& o) noexcept { *this = std::move(o); }

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
  if (this != &o) {
    close();
    if (StagedWrites* st = activeStage(); st && o.fd_ >= 0) st->forgetHandle(o.path_, &o);
    fd_ = std::exchange(o.fd_, -1);
    recLen_ = o.recLen_;
    maxRecord_ = o.maxRecord_;
    writable_ = o.writable_;
    path_ = std::move(o.path_);
    staged_ = std::exchange(o.staged_, StageHint{});  // the note goes with the path
    size_ = std::exchange(o.size_, -1);
    epoch_ = o.epoch_;  // the length is as old as it was in the other handle
    sizeCall_ = std::exchange(o.sizeCall_, 0);
    testedEpoch_ = std::exchange(o.testedEpoch_, 0);
    testedFrom_ = o.testedFrom_;
    testedTo_ = o.testedTo_;
    wholeTested_ = o.wholeTested_;
    map_ = std::exchange(o.map_, nullptr);
    mapLen_ = std::exchange(o.mapLen_, 0);
    committedBefore_ = std::exchange(o.committedBefore_, false);
    writableAt_ = std::exchange(o.writableAt_, {});
  }
  return *this;
}

int RecordFile::open(const std::string& path, Access access, int recordLength) {
  if (fd_ >= 0) close();
  if (path.empty()) return kErrFileNotFound;
  unsigned flags = kOpenRead;
  // A write-only handle still opens for reading: the in-use mark is a read lock.
  if (access != Access::Read) flags = kOpenReadWrite | kOpenCreate;
  int fd = -1;
  if (int rc = fs().open(path, flags, fd); rc != kErrNone) return rc;
  std::int64_t bytes = 0;
  bool isDir = false;
  if (fs().size(fd, bytes, &isDir) == kErrNone && isDir) {
    fs().close(fd);
    return kErrAccess;
  }
  int rc = setLock(fd, F_RDLCK, kInUseByte, 1);
  if (rc != kErrNone) {
    fs().close(fd);
    return rc;
  }
  fd_ = fd;
  recLen_ = recordLength > 0 ? recordLength : 0;
  maxRecord_ = recLen_ > 0 ? kInUseByte / recLen_ : kInUseByte;
  writable_ = access != Access::Read;
  path_ = path;
  staged_ = {};
  return kErrNone;
}

int RecordFile::close() {
  unmap();
  size_ = -1;
  testedEpoch_ = 0;
  committedBefore_ = false;
  staged_ = {};
  if (fd_ < 0) return kErrNone;
  // A staged change that would have been written through this handle opens the file itself.
  if (StagedWrites* st = activeStage()) st->forgetHandle(path_, this);
  int fd = std::exchange(fd_, -1);
  // Closing the description releases every lock it holds, the in-use mark included.
  return fs().close(fd);
}

bool RecordFile::rangeOf(std::int64_t n, std::size_t len, std::int64_t& off) const {
  if (n < 1) return false;
  if (recLen_ > 0) {
    if (n > maxRecord_) return false;
    off = (n - 1) * static_cast<std::int64_t>(recLen_);
  } else {
    off = n - 1;
  }
  return off + static_cast<std::int64_t>(len) <= kInUseByte;
}

template <class Piece>
bool RecordFile::rangeOf(const Piece& p, std::int64_t& off) const {
  if (!rangeOf(p.n, p.skip + p.len, off)) return false;
  off += static_cast<std::int64_t>(p.skip);
  return true;
}

int RecordFile::testRange(std::int64_t off, std::int64_t len) const {
  if (len <= 0) return kErrNone;
  auto test = [&](std::int64_t from, std::int64_t bytes) -> int {
    bool held = false;
    if (int rc = fs().testLock(fd_, from, bytes, held); rc != kErrNone) return rc;
    return held ? kErrLocked : kErrNone;
  };
  if (!activeStage()) return test(off, len);
  // Inside a staged change its writer holds the data set's lock, and the change reaches the files
  // only at its commit, untested: a range tested free in this change stays answered for it, as the
  // ranges it writes do. A save reaches some files many times (the counters' records once for
  // every search table), so the second range of a file tests the whole file once, and where no
  // other program holds a lock anywhere in it the file needs no further test in this change.
  if (testedEpoch_ != stageEpoch()) {
    testedEpoch_ = stageEpoch();
    testedFrom_ = testedTo_ = 0;
    wholeTested_ = false;
  }
  const std::int64_t end = off + len;
  if (off >= testedFrom_ && end <= testedTo_) return kErrNone;
  if (testedFrom_ < testedTo_ && !wholeTested_) {
    wholeTested_ = true;
    const int rc = test(0, kInUseByte);
    if (rc == kErrNone) {
      testedFrom_ = 0;
      testedTo_ = kInUseByte;
      return kErrNone;
    }
    if (rc != kErrLocked) return rc;
  }
  // Some program holds a lock in the file: each range is tested on its own, the ranges found free
  // kept where they meet.
  const int rc = test(off, len);
  if (rc != kErrNone) return rc;
  if (testedFrom_ < testedTo_ && off <= testedTo_ && end >= testedFrom_) {
    testedFrom_ = std::min(testedFrom_, off);
    testedTo_ = std::max(testedTo_, end);
  } else if (testedFrom_ == testedTo_ || end - off > testedTo_ - testedFrom_) {
    testedFrom_ = off;
    testedTo_ = end;
  }
  return kErrNone;
}

int RecordFile::read(std::int64_t n, void* buf, std::size_t len) {
  if (fd_ < 0) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  auto* p = static_cast<unsigned char*>(buf);
  if (int rc = readFully(fd_, p, len, off); rc != kErrNone) return rc;
  if (StagedWrites* st = stage()) st->overlay(path_, off, p, len, &staged_);
  return kErrNone;
}

int RecordFile::write(std::int64_t n, const void* buf, std::size_t len) {
  if (fd_ < 0) return kErrBadFileMode;
  if (!writable_) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  if (StagedWrites* st = stage()) {
    const std::int64_t real = st->find(path_, &staged_) ? -1 : realSizeUnstaged();
    if (StagedWrites::File* f = st->write(path_, real, off, buf, len, &staged_)) {
      if (!f->handle) f->handle = this;
      size_ = f->size();
    } else {
      size_ = real;
    }
    return kErrNone;
  }
  iovec all{const_cast<void*>(buf), len};
  if (int rc = pwriteAll(fd_, off, &all, 1); rc != kErrNone) return rc;
  if (size_ >= 0) size_ = std::max(size_, off + static_cast<std::int64_t>(len));
  return kErrNone;
}

int RecordFile::writeGather(std::int64_t n, const iovec* pieces, int count) {
  if (fd_ < 0 || !writable_) return kErrBadFileMode;
  std::size_t len = 0;
  for (int i = 0; i < count; ++i) len += pieces[i].iov_len;
  if (stage()) {
    // A staged change keeps bytes, not pieces.
    std::string joined;
    joined.reserve(len);
    for (int i = 0; i < count; ++i) joined.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    return write(n, joined.data(), joined.size());
  }
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  if (int rc = fs().pwritev(fd_, pieces, count, off); rc != kErrNone) return rc;
  if (size_ >= 0) size_ = std::max(size_, off + static_cast<std::int64_t>(len));
  return kErrNone;
}

int RecordFile::lock(std::int64_t n) {
  if (fd_ < 0) return kErrBadFileMode;
  short type = writable_ ? F_WRLCK : F_RDLCK;
  if (n <= 0) return setLock(fd_, type, 0, kInUseByte);
  std::int64_t off = 0;
  if (!rangeOf(n, recLen_ > 0 ? recLen_ : 1, off)) return kErrBadRecordNumber;
  return setLock(fd_, type, off, recLen_ > 0 ? recLen_ : 1);
}

int RecordFile::unlock(std::int64_t n) {
  if (fd_ < 0) return kErrBadFileMode;
  if (n <= 0) return setLock(fd_, F_UNLCK, 0, kInUseByte);
  std::int64_t off = 0;
  if (!rangeOf(n, recLen_ > 0 ? recLen_ : 1, off)) return kErrBadRecordNumber;
  return setLock(fd_, F_UNLCK, off, recLen_ > 0 ? recLen_ : 1);
}

std::int64_t RecordFile::size() const {
  if (fd_ < 0 || !learnSize()) return -1;
  return size_;
}

std::int64_t RecordFile::recordCount() const {
  std::int64_t s = size();
  if (s < 0 || recLen_ <= 0) return s < 0 ? 0 : s;
  return (s + recLen_ - 1) / recLen_;
}

int RecordFile::truncate(std::int64_t bytes) {
  if (fd_ < 0) return kErrBadFileMode;
  if (StagedWrites* st = stage()) {
    st->truncate(path_, st->find(path_, &staged_) ? -1 : realSizeUnstaged(), bytes, &staged_);
    if (writable_) st->noteHandle(path_, this, &staged_);
    size_ = bytes;
    return kErrNone;
  }
  if (int rc = fs().truncate(fd_, bytes); rc != kErrNone) return rc;
  size_ = bytes;
  // The pages cut off leave the mapping; grown again, the file's new pages are not writable in it.
  forgetWritable(bytes, static_cast<std::int64_t>(mapLen_));
  return kErrNone;
}

// ---- batches ----

namespace {

// A store into a mapped page costs next to nothing and a system call about as much as copying a
// few kilobytes; larger pieces go out by pwrite, which also spares the mapping the page faults.
constexpr std::size_t kStoreLimit = 4096;
// Where no flush follows and no page is let go, pieces up to this are stored too (a block's moved
// tail). Larger ones (a split block's halves) cost more stored than written: measured on the
// customer ledger's worst save, storing them all took a quarter more time than writing them.
constexpr std::size_t kStoreLimitUnflushed = 32 * 1024;
constexpr std::size_t kMinMapping = std::size_t{1} << 20;
// Stores into pages this far apart or closer have their pages made writable by one call, those
// between included (a page already mapped costs the call next to nothing more).
constexpr std::int64_t kNearPages = 4;

RecordFile::MoveWay g_moveWay = RecordFile::MoveWay::Ahead;

// A copy to or from a mapping meets SIGBUS where the page lies past the end of its file: another
// program has cut the file short since this handle learnt its length (or, storing into a hole, the
// disk is full). The handler below turns that into a failed copy, which the caller then repeats
// by pread / pwrite; any other SIGBUS goes where it went before.
thread_local sigjmp_buf* tlsCopyJump = nullptr;
struct sigaction gPreviousBus{};

void onBus(int sig, siginfo_t* info, void* context) {
  // A SIGBUS sent by kill or raise carries a code <= 0; only a fault comes from a copy.
  const bool sent = info->si_code <= 0;
  if (sigjmp_buf* jump = tlsCopyJump; jump && !sent) {
    tlsCopyJump = nullptr;
    siglongjmp(*jump, 1);
  }
  if (gPreviousBus.sa_flags & SA_SIGINFO) {
    gPreviousBus.sa_sigaction(sig, info, context);
  } else if (gPreviousBus.sa_handler != SIG_DFL && gPreviousBus.sa_handler != SIG_IGN) {
    gPreviousBus.sa_handler(sig);
  } else if (!(sent && gPreviousBus.sa_handler == SIG_IGN)) {
    // The default action: the faulting access runs again and ends the program as it would have;
    // a sent signal, which would not come again, is raised once more.
    signal(SIGBUS, SIG_DFL);
    if (sent) raise(sig);
  }
}

// Files are mapped only once the handler is in place.
bool busHandlerInstalled() {
  static const bool installed = [] {
    struct sigaction sa{};
    sa.sa_sigaction = onBus;
    // No deferral: the jump out of the handler leaves the signal mask as it is, and SIGBUS must
    // not stay blocked after it.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, &gPreviousBus) == 0;
  }();
  return installed;
}

// Runs copy(0) .. copy(count - 1), each a copy to or from a mapping, under one guard; returns how
// many of them were done before one met a fault (count when none did).
template <class Copy>
std::size_t copyMapped(std::size_t count, Copy copy) {
  volatile std::size_t done = 0;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) == 0) {
    tlsCopyJump = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < count; i = done) {
      copy(i);
      done = i + 1;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  tlsCopyJump = nullptr;
  return done;
}

}  // namespace

template <class Piece>
int RecordFile::prepareBatch(std::span<const Piece> pieces) {
  if (fd_ < 0) return kErrBadFileMode;
  std::int64_t lo = 0, hi = 0, off = 0;
  std::size_t used = 0;
  for (const Piece& p : pieces) {
    if (!rangeOf(p, off)) return kErrBadRecordNumber;
    if (p.len == 0) continue;
    const std::int64_t end = off + static_cast<std::int64_t>(p.len);
    lo = used ? std::min(lo, off) : off;
    hi = used ? std::max(hi, end) : end;
    ++used;
  }
  int rc = testRange(lo, hi - lo);
  if (rc != kErrLocked || used < 2) return rc;
  // Someone's lock lies in the span: it only counts where a piece meets it.
  for (const Piece& p : pieces) {
    rangeOf(p, off);
    if (int r = testRange(off, static_cast<std::int64_t>(p.len)); r != kErrNone) return r;
  }
  return kErrNone;
}

namespace {
// The call scope running on this thread (0: none), and the last one handed out.
thread_local std::uint64_t tlsCallScope = 0;
thread_local std::uint64_t tlsCallScopes = 0;
}  // namespace

bool RecordFile::learnSize() const {
  std::int64_t bytes = 0;
  if (fs().size(fd_, bytes) != kErrNone) return false;
  epoch_ = stageEpoch();
  sizeCall_ = tlsCallScope;
  const StagedWrites* st = stage();
  size_ = st ? st->sizeOf(path_, bytes, &staged_) : bytes;
  return true;
}

RecordFile::CallScope::CallScope() : outer_(tlsCallScope) { tlsCallScope = ++tlsCallScopes; }
RecordFile::CallScope::~CallScope() { tlsCallScope = outer_; }

bool RecordFile::learnSizeInCall() const {
  if (tlsCallScope != 0 && sizeCall_ == tlsCallScope && size_ >= 0 && epoch_ == stageEpoch() && !activeStage())
    return true;
  return learnSize();
}

std::int64_t RecordFile::sizeInCall() const {
  if (fd_ < 0 || !learnSizeInCall()) return -1;
  return size_;
}

std::int64_t RecordFile::realSizeUnstaged() const {
  // Learnt in this stage while it held nothing of the file, the length is the file's own: its
  // writers wait for the data set's lock, which the stage's writer holds. A second system call
  // for it (the engine asks the length just before it writes) would tell nothing new.
  if (epoch_ == stageEpoch() && size_ >= 0) return size_;
  return size();
}

std::int64_t RecordFile::knownSize() const {
  // A length learnt before a stage began or ended may be the stage's or stale.
  if (epoch_ != stageEpoch()) return -1;
  return size_;
}

StagedWrites* RecordFile::stage() const {
  StagedWrites* st = activeStage();
  if (epoch_ != stageEpoch()) {
    size_ = -1;
    epoch_ = stageEpoch();
  }
  return st;
}

bool RecordFile::mapUpTo(std::int64_t end) {
  if (end <= 0) return false;
  if (static_cast<std::uint64_t>(end) <= mapLen_) return true;
  if (!busHandlerInstalled()) return false;
  // Room to grow, so that a file lengthened by its writers is seldom mapped again; the part past
  // the file's end is address space only.
  const auto page = static_cast<std::size_t>(pageBytes());
  std::size_t want = std::max(static_cast<std::size_t>(end) + static_cast<std::size_t>(end) / 2, kMinMapping);
  want = (want + page - 1) / page * page;
  const int prot = PROT_READ | (writable_ ? PROT_WRITE : 0);
  void* m = map_ ? mremap(map_, mapLen_, want, MREMAP_MAYMOVE) : mmap(nullptr, want, prot, MAP_SHARED, fd_, 0);
  if (m == MAP_FAILED) {
    unmap();
    return false;
  }
  map_ = static_cast<unsigned char*>(m);
  mapLen_ = want;
  return true;
}

void RecordFile::unmap() {
  if (map_) munmap(map_, mapLen_);
  map_ = nullptr;
  mapLen_ = 0;
  writableAt_.clear();
}

int RecordFile::readAt(std::int64_t off, void* buf, std::size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  const std::int64_t end = off + static_cast<std::int64_t>(len);
  if (len == 0) return kErrNone;
  // No need to ask for the length first: the shared pages hold what every writer wrote, their
  // bytes past the end of the file read as zero, and a page wholly past the end (the file is
  // shorter than this handle knew, or it has not grown that far) faults, whereupon pread reads
  // what is there.
  if (!(mapUpTo(end) && copyMapped(1, [&](std::size_t) { std::memcpy(p, map_ + off, len); }) == 1)) {
    learnSize();
    if (int rc = readFully(fd_, p, len, off); rc != kErrNone) return rc;
  }
  if (const StagedWrites* st = stage()) st->overlay(path_, off, p, len, &staged_);
  return kErrNone;
}

int RecordFile::readBatch(std::span<const ReadPiece> pieces) {
  if (int rc = prepareBatch(pieces); rc != kErrNone) return rc;
  for (const ReadPiece& p : pieces) {
    std::int64_t off = 0;
    rangeOf(p, off);
    if (int rc = readAt(off, p.buf, p.len); rc != kErrNone) return rc;
  }
  return kErrNone;
}

int RecordFile::writeBatch(std::span<const WritePiece> pieces) {
  if (fd_ >= 0 && !writable_) return kErrBadFileMode;
  if (int rc = prepareBatch(pieces); rc != kErrNone) return rc;
  return writePieces(pieces);
}

// The pieces of a write batch whose range has been tested.
// The pieces of a write batch inside a stage, all in one pass over the file's staged pieces (an
// index change's mirror values, scattered). Apart from writePieces, whose path outside a stage
// (every write of the engine's own) stays as small as it was.
[[gnu::noinline]] int RecordFile::stagePieces(StagedWrites& st, std::span<const WritePiece> pieces) {
  const std::int64_t real = st.find(path_, &staged_) ? -1 : realSizeUnstaged();
  constexpr std::size_t kInline = 64;
  StagedWrites::Piece inlinePieces[kInline];
  thread_local std::vector<StagedWrites::Piece> more;
  StagedWrites::Piece* staged = inlinePieces;
  if (pieces.size() > kInline) {
    more.resize(pieces.size());
    staged = more.data();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    rangeOf(pieces[i], staged[i].off);
    staged[i].buf = pieces[i].buf;
    staged[i].len = pieces[i].len;
  }
  if (StagedWrites::File* f = st.writeAll(path_, real, {staged, pieces.size()}, &staged_)) {
    if (!f->handle) f->handle = this;
    size_ = f->size();
  } else {
    size_ = st.sizeOf(path_, -1, &staged_);
  }
  return kErrNone;
}

int RecordFile::writePieces(std::span<const WritePiece> pieces, std::size_t minStore) {
  if (StagedWrites* st = stage()) return stagePieces(*st, pieces);
  constexpr std::size_t kInline = 256;
  std::int64_t inlineOffs[kInline];
  std::vector<std::int64_t> moreOffs;
  std::int64_t* offs = inlineOffs;
  if (pieces.size() > kInline) {
    moreOffs.resize(pieces.size());
    offs = moreOffs.data();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) rangeOf(pieces[i], offs[i]);
  return writeAtOffsets(offs, pieces, minStore);
}

int RecordFile::readCommitted(std::int64_t off, void* buf, std::size_t len) {
  if (fd_ < 0 || off < 0 || activeStage()) return kErrBadFileMode;
  return readAt(off, buf, len);
}

int RecordFile::readCommitted(std::span<const std::int64_t> offsets, std::span<const ReadPiece> pieces) {
  if (fd_ < 0 || offsets.size() != pieces.size() || activeStage()) return kErrBadFileMode;
  std::int64_t top = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (offsets[i] < 0) return kErrBadFileMode;
    top = std::max(top, offsets[i] + static_cast<std::int64_t>(pieces[i].len));
  }
  // As readAt reads one range, under one guard for them all.
  std::size_t done = 0;
  if (top > 0 && mapUpTo(top))
    done = copyMapped(pieces.size(), [&](std::size_t k) {
      if (pieces[k].len > 0) std::memcpy(pieces[k].buf, map_ + offsets[k], pieces[k].len);
    });
  if (done == pieces.size()) return kErrNone;
  // A page wholly past the file's end (it is shorter than this handle knew): pread reads what is
  // there, from the range that met it on.
  learnSize();
  for (std::size_t k = done; k < pieces.size(); ++k)
    if (int rc = readFully(fd_, static_cast<unsigned char*>(pieces[k].buf), pieces[k].len, offsets[k]); rc != kErrNone)
      return rc;
  return kErrNone;
}

int RecordFile::writeCommitted(std::span<const std::int64_t> offsets, std::span<const WritePiece> pieces,
                               std::int64_t lengthBefore, bool lengthHeld) {
  if (fd_ < 0 || !writable_ || offsets.size() != pieces.size() || activeStage()) return kErrBadFileMode;
  const bool held = lengthHeld && lengthBefore >= 0;
  // The commit flushes the file next, and then every piece goes out by pwrite, none through the
  // mapping; pieces that share a block of the file go out together, with the bytes between them.
  // - A store into a page that the last flush cleaned takes a write fault (15 to 80 us on some
  //   virtual machines, several times a pwrite), and the flush write-protects the page again with
  //   a TLB shootdown to every processor running one of this program's threads. A product save at
  //   100k products stored into some 100 scattered mirror pages a save and took 100 faults.
  // - A file cached in large folios (written in large pieces, as a rebuild writes it, or read
  //   ahead) is marked dirty a whole folio at a time by a store: the flush wrote 2 MB for each 4
  //   bytes stored, where a pwrite marks only the blocks it writes.
  // The mapping keeps serving the reads: the page cache it shares holds what pwrite wrote.
  if (fs().flushes()) return writeAtOffsets(offsets.data(), pieces, SIZE_MAX, false, lengthBefore, held, true);
  // Where no flush follows, larger pieces go into the mapping too, a block's moved tail of tens of
  // kilobytes: a store into pages the change was planned reading costs a fraction of the file
  // system's write path (25 kB in a large table: about 8 us against 13 us by pwrite, 0.6 against
  // 3.3 where the pages are still mapped writable from the saves before), and such a piece makes
  // the length worth learning on its own. So is a single small piece inside the file (a counters
  // record, a directory's record), through a handle kept open from an earlier commit: learning the
  // length costs a fifth of a pwrite through the file system, whose write path walks every block
  // of the page-cache folio the bytes lie in (a file written in large pieces, or read ahead, is
  // cached in folios of up to 2 MB: 5 us for 4 bytes there, against 0.1 us stored). Through a
  // handle opened for this change the first store into a page takes a write fault, which costs
  // more than the pwrite.
  const std::size_t minStore = committedBefore_ ? 1 : 2;
  committedBefore_ = true;
  return writeAtOffsets(offsets.data(), pieces, minStore, true, lengthBefore, held);
}

int RecordFile::writeAtOffsets(const std::int64_t* offs, std::span<const WritePiece> pieces, std::size_t minStore,
                               bool storeLarge, std::int64_t storeWithin, bool withinHeld, bool joinNearby) {
  auto endOf = [&](std::size_t i) { return offs[i] + static_cast<std::int64_t>(pieces[i].len); };
  const std::size_t storeLimit = storeLarge ? kStoreLimitUnflushed : kStoreLimit;

  // Stores into the mapping need the file's true length: a store past its end within the last
  // page would be lost. It is learnt once, where two or more pieces make it worth a system call
  // (or minStore says one does: learning it costs less than a pwrite through the file system).
  std::size_t small = 0;
  // A piece that lengthens the file goes out by pwrite in any case: a file whose pieces all do
  // (a table's or a mirror's new entries) spares the system call.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].len > 0 && pieces[i].len <= storeLimit && (storeWithin < 0 || endOf(i) <= storeWithin))
      small += pieces[i].len > kStoreLimit ? minStore : 1;
  // A length held under the data set's lock is the file's as it stands: a system call spared a
  // file, eight or nine a slip save.
  auto holdLength = [&] {
    epoch_ = stageEpoch();
    size_ = storeWithin;
    return true;
  };
  bool store = small >= std::max<std::size_t>(minStore, 1) && fs().mappedWrites() &&
               (withinHeld ? holdLength() : learnSizeInCall());
  if (store) {
    std::int64_t top = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].len <= storeLimit) top = std::max(top, std::min(endOf(i), size_));
    store = mapUpTo(top);
  }
  // size_ grows as the pieces written by pwrite lengthen the file, the mapping does not: a piece
  // must lie inside both.
  auto storable = [&](std::size_t i) {
    return store && pieces[i].len > 0 && pieces[i].len <= storeLimit && endOf(i) <= size_ &&
           static_cast<std::uint64_t>(endOf(i)) <= mapLen_;
  };

  // What is not stored goes out by pwritev, pieces that follow one another in the file together.
  // With joinNearby (pieces in rising order, apart), a piece that begins less than a block behind
  // the run's end, in the run's last block or the next, joins the run too, the bytes between
  // read from the file: one system call instead of several, and no block written that a piece
  // does not write into.
  constexpr std::size_t kRunMax = 64;
  iovec run[kRunMax];
  std::size_t runCount = 0;
  std::int64_t runAt = 0, runEnd = 0;
  thread_local std::vector<unsigned char> between;  // the runs' bytes between pieces
  std::size_t betweenUsed = 0;
  const std::int64_t block = pageBytes();
  if (joinNearby && between.size() < kRunMax / 2 * static_cast<std::size_t>(block))
    between.resize(kRunMax / 2 * static_cast<std::size_t>(block));
  auto joins = [&](std::size_t i) {
    return joinNearby && runCount > 0 && runCount + 2 <= kRunMax && offs[i] > runEnd && offs[i] - runEnd < block &&
           offs[i] / block <= (runEnd - 1) / block + 1;
  };
  auto flush = [&]() -> int {
    if (runCount == 0) return kErrNone;
    int rc = pwriteAll(fd_, runAt, run, static_cast<int>(runCount));
    runCount = 0;
    betweenUsed = 0;
    if (rc == kErrNone && size_ >= 0) size_ = std::max(size_, runEnd);
    return rc;
  };
  std::size_t i = 0;
  while (i < pieces.size()) {
    if (pieces[i].len == 0) {
      ++i;
      continue;
    }
    if (storable(i)) {
      if (int rc = flush(); rc != kErrNone) return rc;  // in order, should pieces overlap
      std::size_t j = i;
      while (j < pieces.size() && storable(j)) ++j;
      const std::size_t first = i;
      // Pages not known writable are made so first, pieces close together in one call: a store
      // faulting into each page costs several times a call for the lot on some virtual machines
      // (12 us a page, against 4 to 12 us a call for 1 to 13 pages), and a ledger of 100k records
      // meets a few such pages a save. Where the moves before made them writable, nothing is asked.
      if (g_moveWay == MoveWay::Ahead)
        for (std::size_t k = i; k < j;) {
          const std::int64_t from = offs[k];
          std::int64_t to = endOf(k);
          for (++k; k < j && offs[k] >= from && offs[k] - to < kNearPages * pageBytes(); ++k) to = std::max(to, endOf(k));
          makeWritable(from, to);
        }
      i += copyMapped(j - i, [&](std::size_t k) {
        std::memcpy(map_ + offs[first + k], pieces[first + k].buf, pieces[first + k].len);
      });
      if (i == j) continue;
      // Cut short meanwhile, or no room on the disk for a hole: pwrite tells.
      learnSize();
    }
    if (joins(i)) {
      unsigned char* gap = between.data() + betweenUsed;
      const auto len = static_cast<std::size_t>(offs[i] - runEnd);
      if (int rc = readAt(runEnd, gap, len); rc != kErrNone) return rc;
      betweenUsed += len;
      run[runCount++] = {gap, len};
    } else if (runCount == kRunMax || (runCount > 0 && offs[i] != runEnd)) {
      if (int rc = flush(); rc != kErrNone) return rc;
    }
    if (runCount == 0) runAt = offs[i];
    run[runCount++] = {const_cast<void*>(pieces[i].buf), pieces[i].len};
    runEnd = endOf(i);
    ++i;
  }
  return flush();
}

int RecordFile::window(std::int64_t n, std::size_t len, Window& w) {
  w = Window{};
  if (fd_ < 0) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  w.file_ = this;
  w.from_ = off;
  w.to_ = off + static_cast<std::int64_t>(len);
  return kErrNone;
}

int RecordFile::Window::read(std::int64_t n, void* buf, std::size_t len) const {
  if (!file_) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!file_->rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (off < from_ || off + static_cast<std::int64_t>(len) > to_) return file_->read(n, buf, len);
  return file_->readAt(off, buf, len);
}

int RecordFile::Window::readPart(std::int64_t n, std::size_t skip, void* buf, std::size_t len) const {
  if (!file_) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!file_->rangeOf(n, skip + len, off)) return kErrBadRecordNumber;
  off += static_cast<std::int64_t>(skip);
  if (off < from_ || off + static_cast<std::int64_t>(len) > to_) {
    // Outside the window: tested as a read of the whole piece is.
    if (int rc = file_->testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  }
  return file_->readAt(off, buf, len);
}

int RecordFile::Window::readParts(std::int64_t n, std::int64_t count, std::size_t skip, void* buf,
                                  std::size_t len) const {
  if (!file_) return kErrBadFileMode;
  if (count <= 0) return kErrNone;
  auto* to = static_cast<unsigned char*>(buf);
  RecordFile& f = *file_;
  std::int64_t first = 0, last = 0;
  const bool inside = f.recLen_ > 0 && skip + len <= static_cast<std::size_t>(f.recLen_) &&
                      f.rangeOf(n, skip + len, first) && f.rangeOf(n + count - 1, skip + len, last) &&
                      first >= from_ && last + static_cast<std::int64_t>(skip + len) <= to_;
  const auto end = static_cast<std::uint64_t>(last) + skip + len;
  // Inside the window and the mapping, with no stage to overlay: one guarded pass. Anything else
  // record by record, as readPart reads it.
  if (inside && !f.stage() && f.mapUpTo(static_cast<std::int64_t>(end))) {
    const auto step = static_cast<std::uint64_t>(f.recLen_);
    const unsigned char* from = f.map_ + static_cast<std::uint64_t>(first) + skip;
    if (copyMapped(1, [&](std::size_t) {
          for (std::int64_t k = 0; k < count; ++k) std::memcpy(to + k * len, from + k * step, len);
        }) == 1)
      return kErrNone;
  }
  for (std::int64_t k = 0; k < count; ++k)
    if (int rc = readPart(n + k, skip, to + k * len, len); rc != kErrNone) return rc;
  return kErrNone;
}

void RecordFile::Window::prefetch(std::int64_t n, std::size_t skip, std::size_t len) const {
  std::int64_t off = 0;
  if (!file_ || !file_->map_ || len == 0 || !file_->rangeOf(n, skip + len, off)) return;
  const auto from = static_cast<std::uint64_t>(off) + skip;
  if (from + len > file_->mapLen_) return;
  // A prefetch of an address whose page is not there is dropped, not faulted.
  for (std::uint64_t at = from & ~std::uint64_t{63}; at < from + len; at += 64) __builtin_prefetch(file_->map_ + at);
}

void RecordFile::Window::prefetchRecords(std::span<const std::int32_t> records) const {
  if (!file_ || !file_->map_ || file_->recLen_ <= 0) return;
  const auto recLen = static_cast<std::uint64_t>(file_->recLen_);
  for (const std::int32_t n : records) {
    // Inside the mapping only; a prefetch of an address whose page is not there is dropped.
    if (n < 1 || static_cast<std::uint64_t>(n) * recLen > file_->mapLen_) continue;
    __builtin_prefetch(file_->map_ + (static_cast<std::uint64_t>(n) - 1) * recLen);
  }
}

bool RecordFile::Window::covers(std::int64_t n, std::size_t len) const {
  std::int64_t off = 0;
  return file_ && file_->rangeOf(n, len, off) && off >= from_ && off + static_cast<std::int64_t>(len) <= to_;
}

int RecordFile::Window::storeScattered(std::span<const WritePiece> pieces) const {
  if (!file_) return kErrBadFileMode;
  RecordFile& f = *file_;
  constexpr std::size_t kMax = 512;
  auto asBatch = [&] { return f.writeBatch(pieces, {this, 1}); };
  if (pieces.empty() || pieces.size() > kMax || f.fd_ < 0 || !f.writable_ || f.stage() || !fs().mappedWrites())
    return asBatch();
  std::int64_t offs[kMax];
  std::int64_t top = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const WritePiece& p = pieces[i];
    if (!f.rangeOf(p, offs[i])) return asBatch();
    const std::int64_t end = offs[i] + static_cast<std::int64_t>(p.len);
    if (p.len == 0 || p.len > kStoreLimit || offs[i] < from_ || end > to_) return asBatch();
    top = std::max(top, end);
  }
  // As writeAtOffsets stores them: inside the true length, learnt now, and the mapping.
  if (!f.learnSizeInCall() || top > f.size_ || !f.mapUpTo(top)) return asBatch();
  const std::size_t done = copyMapped(pieces.size(), [&](std::size_t k) {
    std::memcpy(f.map_ + offs[k], pieces[k].buf, pieces[k].len);
  });
  if (done == pieces.size()) return kErrNone;
  // Cut short meanwhile: the rest as writeAtOffsets writes it after a failed store.
  f.learnSize();
  return f.writeAtOffsets(offs + done, pieces.subspan(done), 1);
}

int RecordFile::writeBatch(std::span<const WritePiece> pieces, std::span<const Window> tested) {
  auto covered = [&](const WritePiece& p) {
    std::int64_t off = 0;
    if (p.len == 0) return true;
    if (!rangeOf(p, off)) return false;
    const std::int64_t end = off + static_cast<std::int64_t>(p.len);
    return std::any_of(tested.begin(), tested.end(),
                       [&](const Window& w) { return w.file_ == this && off >= w.from_ && end <= w.to_; });
  };
  // The span of the pieces first: most batches lie inside one window (the mirror values an index
  // change writes lie all over one), and then no piece needs looking at on its own.
  std::int64_t lo = 0, hi = 0, off = 0;
  bool any = false;
  for (const WritePiece& p : pieces) {
    // Bad record numbers fail the batch before anything is written, as writeBatch fails them.
    if (!rangeOf(p, off)) return writeBatch(pieces);
    if (p.len == 0) continue;
    const std::int64_t end = off + static_cast<std::int64_t>(p.len);
    lo = any ? std::min(lo, off) : off;
    hi = any ? std::max(hi, end) : end;
    any = true;
  }
  const bool spanCovered =
      std::any_of(tested.begin(), tested.end(), [&](const Window& w) { return w.file_ == this && lo >= w.from_ && hi <= w.to_; });
  if (!spanCovered && !std::all_of(pieces.begin(), pieces.end(), covered)) return writeBatch(pieces);
  if (fd_ < 0 || !writable_) return kErrBadFileMode;
  // A record or two rewritten under the caller's lock (an index's directory record) go into the
  // mapping too.
  return writePieces(pieces, 1);
}

ExclusiveUse::~ExclusiveUse() { release(); }

int ExclusiveUse::acquire(const std::string& path) {
  release();
  int fd = -1;
  if (int rc = fs().open(path, kOpenReadWrite, fd); rc != kErrNone) return rc == kErrFileNotFound ? kErrNone : rc;
  int rc = setLock(fd, F_WRLCK, RecordFile::kInUseByte, 1);
  if (rc != kErrNone) {
    fs().close(fd);
    return rc;
  }
  fd_ = fd;
  return kErrNone;
}

void ExclusiveUse::release() {
  if (fd_ >= 0) fs().close(std::exchange(fd_, -1));
}

bool isFileInUse(const std::string& path) {
  int fd = -1;
  if (fs().open(path, kOpenRead, fd) != kErrNone) return false;
  bool held = false;
  const bool inUse = fs().testLock(fd, RecordFile::kInUseByte, 1, held) == kErrNone && held;
  fs().close(fd);
  return inUse;
}

namespace {

// A coarse clock for the pages made writable: ticks of 4 s, 1 to 255 and round again (0 is "not
// known writable"). The system writes a file's dirty pages back some 30 s after it was first
// dirtied, and write-protects them in every mapping as it does; a page made writable more than
// kFreshTicks ticks ago is made so again rather than trusted.
constexpr int kTickSeconds = 4, kFreshTicks = 4;

std::uint8_t tickNow() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint8_t>(s.count() / kTickSeconds % 255 + 1);
}

bool fresh(std::uint8_t at, std::uint8_t now) { return at != 0 && (now + 255 - at) % 255 < kFreshTicks; }

}  // namespace

void RecordFile::forgetWritable(std::int64_t from, std::int64_t to) {
  const std::int64_t page = pageBytes();
  const auto first = static_cast<std::size_t>(from / page);
  const auto last = std::min(writableAt_.size(), static_cast<std::size_t>((to + page - 1) / page));
  for (std::size_t p = first; p < last; ++p) writableAt_[p] = 0;
}

void RecordFile::makeWritable(std::int64_t from, std::int64_t to) {
  const std::int64_t page = pageBytes();
  const auto first = static_cast<std::size_t>(from / page), last = static_cast<std::size_t>((to + page - 1) / page);
  if (first >= last) return;
  if (writableAt_.size() < last) writableAt_.resize(std::max(last, mapLen_ / static_cast<std::size_t>(page)));
  const std::uint8_t now = tickNow();
  std::size_t p = first, q = last;
  while (p < q && fresh(writableAt_[p], now)) ++p;
  if (p == q) return;
  // From the first page not known writable to the last: pages between them that are writable
  // already cost the call next to nothing.
  while (fresh(writableAt_[q - 1], now)) --q;
  // Where the system cannot, the stores fault as they come.
  if (fs().prepareStores(map_ + static_cast<std::int64_t>(p) * page, (q - p) * static_cast<std::size_t>(page)) !=
      kErrNone)
    return;
  std::fill(writableAt_.begin() + static_cast<std::ptrdiff_t>(p), writableAt_.begin() + static_cast<std::ptrdiff_t>(q), now);
}

int RecordFile::moveRecords(std::int64_t from, std::int64_t to, std::int64_t count, std::span<const Window> tested,
                            bool& moved, const WritePiece* then) {
  moved = false;
  if (fd_ < 0 || !writable_) return kErrBadFileMode;
  if (count <= 0 || from == to) return kErrNone;
  std::int64_t src = 0, dst = 0;
  const auto len = static_cast<std::size_t>(count) * static_cast<std::size_t>(std::max(recLen_, 1));
  if (!rangeOf(from, len, src) || !rangeOf(to, len, dst)) return kErrBadRecordNumber;
  // Inside a stage every write is staged: the caller's own path does that.
  if (stage() || !fs().mappedWrites()) return kErrNone;
  const std::int64_t lo = std::min(src, dst), hi = std::max(src, dst) + static_cast<std::int64_t>(len);
  std::int64_t thenAt = 0;
  if (then && (!rangeOf(*then, thenAt) || thenAt < lo || thenAt + static_cast<std::int64_t>(then->len) > hi))
    return kErrNone;
  const bool covered =
      std::any_of(tested.begin(), tested.end(), [&](const Window& w) { return w.file_ == this && lo >= w.from_ && hi <= w.to_; });
  if (!covered)
    if (int rc = testRange(lo, hi - lo); rc != kErrNone) return rc;
  // A store past the file's end within its last page would be lost: the true length first.
  if (!learnSizeInCall() || hi > size_ || !mapUpTo(hi)) return kErrNone;
  if (g_moveWay != MoveWay::Write) {
    // The pages the move writes: the destination, and the record stored after it (inside the span).
    if (g_moveWay == MoveWay::Ahead) {
      makeWritable(dst, dst + static_cast<std::int64_t>(len));
      if (then) makeWritable(thenAt, thenAt + static_cast<std::int64_t>(then->len));
    }
    const bool done = copyMapped(1, [&](std::size_t) {
      std::memmove(map_ + dst, map_ + src, len);
      if (then) std::memcpy(map_ + thenAt, then->buf, then->len);
    }) == 1;
    if (!done) {
      learnSize();
      return kErrOther + EIO;
    }
  } else {
    // The span as it is, moved and stored into in memory, then written over itself: only reads
    // touch the mapping.
    thread_local std::string span;
    span.resize(static_cast<std::size_t>(hi - lo));
    if (copyMapped(1, [&](std::size_t) { std::memcpy(span.data(), map_ + lo, span.size()); }) != 1) {
      learnSize();
      return kErrOther + EIO;
    }
    std::memmove(span.data() + (dst - lo), span.data() + (src - lo), len);
    if (then) std::memcpy(span.data() + (thenAt - lo), then->buf, then->len);
    iovec whole{span.data(), span.size()};
    if (int rc = pwriteAll(fd_, lo, &whole, 1); rc != kErrNone) return rc;
  }
  moved = true;
  return kErrNone;
}

void RecordFile::setMoveWay(MoveWay way) { g_moveWay = way; }

}  // namespace plat
