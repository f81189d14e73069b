#include "platform/core/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

int errorFromErrno(int e) {
  switch (e) {
    case 0: return kErrNone;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccess;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    default: return kErrOther + e;
  }
}

namespace {

int syncOne(int fd) { return ::fdatasync(fd) == 0 ? kErrNone : errorFromErrno(errno); }

// A file's kind, length, mode and identity, without its times. Asking for the change time (as
// stat does) marks it seen, and the file system then gives the next write to the file a time of
// its own to the nanosecond, which writes the inode again: a save learns the length of every file
// it is about to write, and that cost each of its writes about as much as the write itself.
int statWithoutTimes(int dirFd, const char* path, int flags, struct statx& sx) {
  constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO;
  if (::statx(dirFd, path, flags, kWanted, &sx) == 0) return kErrNone;
  if (errno != ENOSYS) return errorFromErrno(errno);
  // A kernel without statx: stat tells the same.
  struct stat st{};
  const int rc = (flags & AT_EMPTY_PATH) ? ::fstat(dirFd, &st)
                 : (flags & AT_SYMLINK_NOFOLLOW) ? ::lstat(path, &st)
                                                 : ::stat(path, &st);
  if (rc != 0) return errorFromErrno(errno);
  sx = {};
  sx.stx_mode = static_cast<std::uint16_t>(st.st_mode);
  sx.stx_size = static_cast<std::uint64_t>(st.st_size);
  sx.stx_ino = st.st_ino;
  sx.stx_dev_major = major(st.st_dev);
  sx.stx_dev_minor = minor(st.st_dev);
  return kErrNone;
}

// Threads that flush files side by side, kept for the program's life: the disk shares one cache
// flush among the files flushed together, and a thread made and ended for each file of every save
// cost several times the CPU of the flushes themselves (clone, stack mapped and unmapped, the TLB
// shootdowns that go with it). One flush runs at a time; the caller takes its share of the files.
class SyncWorkers {
 public:
  // The workers of this process: a child made by fork has none of its parent's threads, so it
  // starts its own (the parent's, whose lock the fork may have caught held, is never touched).
  static SyncWorkers& ofThisProcess() {
    static std::atomic<SyncWorkers*> current{nullptr};
    SyncWorkers* w = current.load();
    if (!w || w->pid_ != ::getpid()) {
      static std::mutex making;
      std::lock_guard<std::mutex> lock(making);
      w = current.load();
      // Never freed: the detached threads wait on it until the program ends (the parent's stays
      // reachable from the child's).
      if (!w || w->pid_ != ::getpid()) current.store(w = new SyncWorkers(w));
    }
    return *w;
  }

  int run(const int* fds, std::size_t count) {
    std::lock_guard<std::mutex> one(oneAtATime_);
    std::vector<int> rc(count, kErrNone);
    {
      std::lock_guard<std::mutex> lock(m_);
      // As many workers as files beside the caller's, made the first time they are needed.
      // Where no thread can be made (a limit reached), the caller flushes what is left itself.
      try {
        while (workers_ + 1 < count && workers_ < kMaxWorkers) {
          std::thread([this] { work(); }).detach();
          ++workers_;
        }
      } catch (const std::system_error&) {
      }
      fds_ = fds;
      rc_ = rc.data();
      count_ = count;
      next_ = 0;
      left_ = count;
      ++job_;
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(m_);
    takeShare(lock);
    done_.wait(lock, [this] { return left_ == 0; });
    fds_ = nullptr;
    rc_ = nullptr;
    count_ = 0;
    lock.unlock();
    for (int r : rc)
      if (r != kErrNone) return r;
    return kErrNone;
  }

 private:
  static constexpr std::size_t kMaxWorkers = 31;

  // Flushes files of the job until none is left to take; called with m_ held, returns with it held.
  void takeShare(std::unique_lock<std::mutex>& lock) {
    while (fds_ && next_ < count_) {
      const std::size_t i = next_++;
      const int fd = fds_[i];
      int* rc = rc_;
      lock.unlock();
      const int r = syncOne(fd);
      lock.lock();
      rc[i] = r;
      if (--left_ == 0) done_.notify_all();
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(m_);
    std::uint64_t seen = job_;
    for (;;) {
      wake_.wait(lock, [&] { return job_ != seen; });
      seen = job_;
      takeShare(lock);
    }
  }

  explicit SyncWorkers(SyncWorkers* parents) : parents_(parents) {}

  [[maybe_unused]] SyncWorkers* const parents_;  // only read by a leak checker, which must find them held
  const pid_t pid_ = ::getpid();
  std::mutex oneAtATime_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::size_t workers_ = 0;
  const int* fds_ = nullptr;
  int* rc_ = nullptr;
  std::size_t count_ = 0, next_ = 0, left_ = 0;
  std::uint64_t job_ = 0;
};

int syncSideBySide(const int* fds, std::size_t count) { return SyncWorkers::ofThisProcess().run(fds, count); }

// Pages of a shared mapping made writable ahead (MADV_POPULATE_WRITE). A kernel before 5.14 does
// not know it and says EINVAL: from then on the call is not made again (a save asks it for every
// run of pages it stores into), and the stores fault as they come.
int populateWritable(void* at, std::size_t len) {
  static std::atomic<bool> unknown{false};
  if (unknown.load(std::memory_order_relaxed)) return kErrOther + ENOSYS;
  if (::madvise(at, len, MADV_POPULATE_WRITE) == 0) return kErrNone;
  const int e = errno;
  if (e == EINVAL) unknown.store(true, std::memory_order_relaxed);
  return errorFromErrno(e);
}

// A thread that closes descriptors handed to it, kept for the program's life (made the first time,
// again in a child made by fork, which has none of its parent's threads).
class Closer {
 public:
  static Closer& ofThisProcess() {
    static std::atomic<Closer*> current{nullptr};
    Closer* c = current.load();
    if (!c || c->pid_ != ::getpid()) {
      static std::mutex making;
      std::lock_guard<std::mutex> lock(making);
      c = current.load();
      // Never freed, as the flush threads' state.
      if (!c || c->pid_ != ::getpid()) current.store(c = new Closer);
    }
    return *c;
  }

  void add(int fd) {
    std::unique_lock<std::mutex> lock(m_);
    if (!started_) {
      try {
        std::thread([this] { work(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        lock.unlock();
        ::close(fd);  // no thread to be had: closed here
        return;
      }
    }
    fds_.push_back(fd);
    lock.unlock();
    wake_.notify_one();
  }

 private:
  void work() {
    std::vector<int> closing;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [this] { return !fds_.empty(); });
        closing.swap(fds_);
      }
      for (int fd : closing) ::close(fd);
      closing.clear();
    }
  }

  const pid_t pid_ = ::getpid();
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<int> fds_;
  bool started_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, unsigned flags, int& fd) override {
    fd = -1;
    if (path.empty()) return kErrFileNotFound;
    int f = O_CLOEXEC | ((flags & kOpenReadWrite) ? O_RDWR : O_RDONLY);
    if (!(flags & kOpenFollowLink)) f |= O_NOFOLLOW;
    if (flags & kOpenCreate) f |= O_CREAT;
    if (flags & kOpenExclusive) f |= O_EXCL;
    if (flags & kOpenTruncate) f |= O_TRUNC;
    fd = ::open(path.c_str(), f, 0666);
    if (fd >= 0) return kErrNone;
    const int e = errno;
    if (e == ENOENT) {
      // A missing folder and a missing file get different messages from the callers.
      const std::string dir = folderOf(path);
      struct stat st{};
      if (dir != path && ::stat(dir.c_str(), &st) != 0) return kErrPathNotFound;
    }
    return errorFromErrno(e);
  }

  int close(int fd) override { return ::close(fd) == 0 ? kErrNone : errorFromErrno(errno); }

  int closeSoon(int fd) override {
    if (fd < 0) return errorFromErrno(EBADF);
    Closer::ofThisProcess().add(fd);
    return kErrNone;
  }

  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    got = 0;
    auto* p = static_cast<unsigned char*>(buf);
    while (got < len) {
      ssize_t r = ::pread(fd, p + got, len - got, off + static_cast<std::int64_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errorFromErrno(errno);
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return kErrNone;
  }

  int pwritev(int fd, const iovec* in, int count, std::int64_t off) override {
    // Nearly always written whole at once: the pieces are copied (to be advanced past what a short
    // write took) only when they are not.
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += in[i].iov_len;
    if (total > kWriteAtOnce) return pwritevRest(fd, in, count, off, 0);
    if (count <= IOV_MAX) {
      ssize_t r = -1;
      do r = ::pwritev(fd, in, count, off);
      while (r < 0 && errno == EINTR);
      if (r < 0) return errorFromErrno(errno);
      if (static_cast<std::size_t>(r) == total) return kErrNone;
      return pwritevRest(fd, in, count, off, static_cast<std::size_t>(r));
    }
    return pwritevRest(fd, in, count, off, 0);
  }

  // The most one system call writes, up to the next multiple of it in the file. The page cache
  // keeps a file's bytes in pieces (folios) as large as the write that brought them in, up to 2 MB,
  // and every later write into such a piece walks the records of all its blocks, twice: after a
  // key rebuild had written its tables a megabyte at a time, each slip save's few bytes into a
  // table's mirror cost 24 us instead of 7. Capped, a data file written by a rebuild, an import or
  // an initialisation stays in pieces of 64 kB at most, as the files a program reads back after a
  // restart are; the extra calls cost a rebuild about a microsecond a 64 kB.
  static constexpr std::size_t kWriteAtOnce = std::size_t{64} << 10;

  // The bytes of the pieces from `done` on, no call past a multiple of kWriteAtOnce in the file.
  static int pwritevRest(int fd, const iovec* in, int count, std::int64_t off, std::size_t done) {
    std::vector<iovec> iov(in, in + count);
    iovec* v = iov.data();
    auto skip = [&](std::size_t bytes) {
      off += static_cast<std::int64_t>(bytes);
      while (count > 0 && bytes >= v->iov_len) {
        bytes -= v->iov_len;
        ++v;
        --count;
      }
      if (count > 0) {
        v->iov_base = static_cast<char*>(v->iov_base) + bytes;
        v->iov_len -= bytes;
      }
    };
    skip(done);
    std::vector<iovec> part;
    while (count > 0) {
      // The pieces up to the next boundary, the last cut there.
      std::size_t room = kWriteAtOnce - static_cast<std::size_t>(off) % kWriteAtOnce;
      part.clear();
      for (int i = 0; i < count && i < IOV_MAX && room > 0; ++i) {
        const std::size_t take = std::min(v[i].iov_len, room);
        part.push_back({v[i].iov_base, take});
        room -= take;
      }
      ssize_t r = ::pwritev(fd, part.data(), static_cast<int>(part.size()), off);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errorFromErrno(errno);
      }
      if (r == 0) return kErrOther + EIO;  // no progress: never loop for ever
      skip(static_cast<std::size_t>(r));
    }
    return kErrNone;
  }

  int truncate(int fd, std::int64_t bytes) override {
    return ::ftruncate(fd, bytes) == 0 ? kErrNone : errorFromErrno(errno);
  }

  int dataSync(int fd) override { return syncOne(fd); }

  int startWriteback(int fd) override {
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 ? kErrNone : errorFromErrno(errno);
  }

  int prepareStores(void* at, std::size_t len) override { return populateWritable(at, len); }

  int dataSyncAll(const int* fds, std::size_t count) override {
    if (count <= 1) return FileSystem::dataSyncAll(fds, count);
    return syncSideBySide(fds, count);
  }

  int size(int fd, std::int64_t& bytes, bool* isDir) override {
    // The length alone is the end of the file as lseek finds it: no attributes gathered or copied
    // out, about half the cost of statx, and it marks no time seen either. The position it moves
    // is used by nothing: every read and write here names its offset. Only where it cannot answer
    // (a pipe, a folder on tmpfs, which has no end to seek to) or the kind is asked (a folder's end
    // is no length) does statx tell.
    if (!isDir) {
      const off_t end = ::lseek(fd, 0, SEEK_END);
      if (end >= 0) {
        bytes = static_cast<std::int64_t>(end);
        return kErrNone;
      }
      if (errno != ESPIPE && errno != EINVAL) return errorFromErrno(errno);
    }
    struct statx sx{};
    if (int rc = statWithoutTimes(fd, "", AT_EMPTY_PATH, sx); rc != kErrNone) return rc;
    bytes = static_cast<std::int64_t>(sx.stx_size);
    if (isDir) *isDir = S_ISDIR(sx.stx_mode);
    return kErrNone;
  }

  int setLock(int fd, LockType type, std::int64_t start, std::int64_t len) override {
    struct flock fl{};
    fl.l_type = type == LockType::Read ? F_RDLCK : type == LockType::Write ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return kErrNone;
    const int e = errno;
    // Only here do EAGAIN and EACCES mean another program's lock.
    if (e == EAGAIN || e == EACCES) return kErrLocked;
    return errorFromErrno(e);
  }

  int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) override {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return errorFromErrno(errno);
    held = fl.l_type != F_UNLCK;
    return kErrNone;
  }

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? kErrNone : errorFromErrno(errno);
  }
  int renameNoReplace(const std::string& from, const std::string& to) override {
#ifdef RENAME_NOREPLACE
    const int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    const long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* no replace */);
#endif
    if (rc == 0) return kErrNone;
    // A kernel without the call is as a file system that refuses the flag.
    return errorFromErrno(errno == ENOSYS ? EINVAL : errno);
  }
  int unlink(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? kErrNone : errorFromErrno(errno);
  }
  int makeDir(const std::string& path) override {
    return ::mkdir(path.c_str(), 0777) == 0 ? kErrNone : errorFromErrno(errno);
  }
  int syncDir(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errorFromErrno(errno);
    int rc = ::fsync(fd) == 0 ? kErrNone : errorFromErrno(errno);
    ::close(fd);
    return rc;
  }
  int info(const std::string& path, PathInfo& out, bool noFollow) override {
    out = PathInfo{};
    struct statx sx{};
    if (int rc = statWithoutTimes(AT_FDCWD, path.c_str(), noFollow ? AT_SYMLINK_NOFOLLOW : 0, sx); rc != kErrNone)
      return rc == kErrFileNotFound || rc == kErrPathNotFound ? kErrNone : rc;
    out.exists = true;
    out.isDir = S_ISDIR(sx.stx_mode);
    out.isFile = S_ISREG(sx.stx_mode);
    out.isLink = S_ISLNK(sx.stx_mode);
    out.size = static_cast<std::int64_t>(sx.stx_size);
    out.mode = sx.stx_mode & 07777;
    out.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.inode = static_cast<std::uint64_t>(sx.stx_ino);
    return kErrNone;
  }
  int setMode(int fd, unsigned mode) override {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? kErrNone : errorFromErrno(errno);
  }
  int listDir(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return errorFromErrno(errno);
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return kErrNone;
  }
};

FileSystem* g_current = nullptr;

}  // namespace

int FileSystem::dataSyncAll(const int* fds, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (int rc = dataSync(fds[i]); rc != kErrNone) return rc;
  return kErrNone;
}

int FileSystem::startWriteback(int) { return kErrNone; }

int FileSystem::prepareStores(void*, std::size_t) { return kErrOther + ENOSYS; }

int FileSystem::closeSoon(int fd) { return close(fd); }

int FileSystem::renameNoReplace(const std::string&, const std::string&) { return kErrOther + EINVAL; }

int FileSystem::pwrite(int fd, const void* buf, std::size_t len, std::int64_t off) {
  iovec v{const_cast<void*>(buf), len};
  return pwritev(fd, &v, 1, off);
}

int FileSystem::preadFull(int fd, void* buf, std::size_t len, std::int64_t off) {
  std::size_t got = 0;
  if (int rc = pread(fd, buf, len, off, got); rc != kErrNone) return rc;
  if (got < len) std::memset(static_cast<char*>(buf) + got, 0, len - got);
  return kErrNone;
}

int FileSystem::readWhole(const std::string& path, std::string& out, unsigned flags, std::int64_t maxBytes) {
  out.clear();
  int fd = -1;
  if (int rc = open(path, flags & kOpenFollowLink, fd); rc != kErrNone) return rc;
  std::int64_t bytes = 0;
  bool isDir = false;
  // A folder opens for reading too; its end is no length to read up to.
  int rc = size(fd, bytes, &isDir);
  if (rc == kErrNone && isDir) rc = kErrAccess;
  if (rc == kErrNone && maxBytes >= 0 && bytes > maxBytes) rc = kErrOther + EFBIG;
  if (rc == kErrNone) {
    out.resize(static_cast<std::size_t>(bytes));
    std::size_t got = 0;
    rc = pread(fd, out.data(), out.size(), 0, got);
    out.resize(got);
  }
  close(fd);
  return rc;
}

int FileSystem::writeWhole(const std::string& path, const std::string& bytes) {
  int fd = -1;
  if (int rc = open(path, kOpenReadWrite | kOpenCreate | kOpenTruncate, fd); rc != kErrNone) return rc;
  int rc = pwrite(fd, bytes.data(), bytes.size(), 0);
  if (rc == kErrNone) rc = dataSync(fd);
  close(fd);
  return rc;
}

int FileSystem::replaceWhole(const std::string& path, const std::string& bytes, unsigned mode) {
  return replaceWith(path, [&](int fd) { return pwrite(fd, bytes.data(), bytes.size(), 0); }, mode);
}

int FileSystem::replaceWith(const std::string& path, const std::function<int(int fd)>& fill, unsigned mode) {
  removeStrandedTemporaries(path);
  // A name of our own beside the file; a name already taken (a link planted there, what a live
  // writer is filling) is passed over, never opened.
  std::string fresh;
  int fd = -1, rc = kErrNone;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    fresh = temporaryBeside(path);
    rc = open(fresh, kOpenReadWrite | kOpenCreate | kOpenExclusive, fd);
    if (rc != kErrNone) fd = -1;
    if (rc != kErrNone && rc != kErrExists) return rc;
  }
  if (fd < 0) return rc;
  rc = fill(fd);
  if (rc == kErrNone && mode != kModeAsMade) rc = setMode(fd, mode);
  if (rc == kErrNone) rc = dataSync(fd);
  if (const int closed = close(fd); rc == kErrNone) rc = closed;
  if (rc == kErrNone) rc = rename(fresh, path);
  if (rc != kErrNone) {
    unlink(fresh);
    return rc;
  }
  return syncDir(folderOf(path));
}

FileSystem& posixFileSystem() {
  // Never destroyed: files held open in static storage are closed through it at program end,
  // whatever the order of destruction.
  static PosixFileSystem* const posix = new PosixFileSystem;
  return *posix;
}

FileSystem& fs() { return g_current ? *g_current : posixFileSystem(); }

void setFileSystem(FileSystem* f) { g_current = f; }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

constexpr std::string_view kTemporaryMark = ".copy-";

// The number a name holds when it is written as std::to_string writes one (digits only, no leading
// zero) and is at most `max`.
bool canonicalNumber(std::string_view digits, unsigned long long max, unsigned long long& value) {
  if (digits.empty() || digits.size() > 20 || digits.front() == '0') return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > max) return false;
  }
  return true;
}

// The process that made `name` as a temporary of the file `base` ("<base>.copy-<pid>-<n>" as
// temporaryBeside writes it, nothing before or after), 0 where the name is no such temporary.
pid_t writerOfTemporary(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + kTemporaryMark.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), kTemporaryMark.size()) != kTemporaryMark)
    return 0;
  const std::string_view numbers = name.substr(base.size() + kTemporaryMark.size());
  const std::size_t dash = numbers.find('-');
  unsigned long long pid = 0, serial = 0;
  if (dash == std::string_view::npos || !canonicalNumber(numbers.substr(0, dash), INT_MAX, pid) ||
      !canonicalNumber(numbers.substr(dash + 1), UINT_MAX, serial))
    return 0;
  return static_cast<pid_t>(pid);
}

// Only "no such process" tells a writer gone: a process of another user (EPERM) may be a clerk's
// program writing the same file.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string temporaryBeside(const std::string& path) {
  static std::atomic<unsigned> serial{0};
  return path + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

void removeStrandedTemporaries(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return;
  std::vector<std::string> names;
  if (fs().listDir(folderOf(path), names) != kErrNone) return;
  for (const std::string& name : names) {
    const pid_t writer = writerOfTemporary(name, base);
    if (writer <= 0 || !processGone(writer)) continue;
    // Spelt as its writer spelt it: the path and what the name adds to the path's own.
    const std::string stranded = path + name.substr(base.size());
    PathInfo pi;
    if (fs().info(stranded, pi, /*noFollow=*/true) != kErrNone || !pi.isFile) continue;
    // Should a link take the file's place between the look and the removal, the removal takes the
    // link's name alone: nothing is removed through a link.
    fs().unlink(stranded);
  }
}

std::string nameInFolder(const std::string& folder, const std::string& recorded) {
  if (recorded.empty() || recorded.find('\0') != std::string::npos) return {};
  const std::size_t slash = recorded.find_last_of('/');
  if (slash == std::string::npos) return recorded == "." || recorded == ".." ? std::string() : recorded;
  const std::string name = recorded.substr(slash + 1);
  if (recorded.front() != '/' || name.empty() || name == "." || name == "..") return {};
  const std::string dir = slash == 0 ? std::string("/") : recorded.substr(0, slash);
  if (dir == folder) return name;
  // Spelt otherwise (through a link, with '..' on the way): the same folder only if it is the same
  // directory on the disk.
  PathInfo recordedDir, own;
  if (fs().info(dir, recordedDir) != kErrNone || fs().info(folder, own) != kErrNone) return {};
  if (!recordedDir.isDir || !own.isDir) return {};
  return recordedDir.device == own.device && recordedDir.inode == own.inode ? name : std::string();
}

bool setAside(const std::string& path) {
  const std::string bad = path + ".bad";
  std::string to = bad;
  PathInfo pi;
  for (int n = 2; fs().info(to, pi, /*noFollow=*/true) == kErrNone && pi.exists; ++n) {
    if (n > 999) return false;
    to = bad + std::to_string(n);
  }
  if (fs().rename(path, to) != kErrNone) return false;
  fs().syncDir(folderOf(path));
  return true;
}

}  // namespace plat
