#include "platform/core/recfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace plat {

int errorFromErrno(int e) {
  switch (e) {
    case 0: return kErrNone;
    case EAGAIN:
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EACCES: return kErrLocked;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EPERM:
    case EROFS: return kErrAccess;
    default: return kErrOther + e;
  }
}

namespace {

int setLock(int fd, short type, std::int64_t start, std::int64_t len) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return kErrNone;
  int e = errno;
  if (e == EAGAIN || e == EACCES) return kErrLocked;
  return kErrOther + e;
}

}  // namespace

RecordFile::~RecordFile() { close(); }

RecordFile::RecordFile(RecordFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), recLen_(o.recLen_), writable_(o.writable_), path_(std::move(o.path_)) {}

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    recLen_ = o.recLen_;
    writable_ = o.writable_;
    path_ = std::move(o.path_);
  }
  return *this;
}

int RecordFile::open(const std::string& path, Access access, int recordLength) {
  if (fd_ >= 0) close();
  if (path.empty()) return kErrFileNotFound;
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    // A write-only handle still opens for reading: the in-use mark is a read lock.
    case Access::Write:
    case Access::ReadWrite: flags |= O_RDWR | O_CREAT; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      // Tell a missing folder from a missing file, as the callers' messages differ.
      std::string dir = path.substr(0, path.find_last_of('/'));
      struct stat st{};
      if (!dir.empty() && dir != path && ::stat(dir.c_str(), &st) != 0) return kErrPathNotFound;
    }
    return errorFromErrno(e);
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrAccess;
  }
  int rc = setLock(fd, F_RDLCK, kInUseByte, 1);
  if (rc != kErrNone) {
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  recLen_ = recordLength > 0 ? recordLength : 0;
  writable_ = access != Access::Read;
  path_ = path;
  return kErrNone;
}

int RecordFile::close() {
  if (fd_ < 0) return kErrNone;
  int fd = std::exchange(fd_, -1);
  // Closing the description releases every lock it holds, the in-use mark included.
  if (::close(fd) != 0) return errorFromErrno(errno);
  return kErrNone;
}

bool RecordFile::rangeOf(std::int64_t n, std::size_t len, std::int64_t& off) const {
  if (n < 1) return false;
  if (recLen_ > 0) {
    if (n > (kInUseByte / recLen_)) return false;
    off = (n - 1) * static_cast<std::int64_t>(recLen_);
  } else {
    off = n - 1;
  }
  return off + static_cast<std::int64_t>(len) <= kInUseByte;
}

int RecordFile::testRange(std::int64_t off, std::int64_t len) const {
  if (len <= 0) return kErrNone;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off;
  fl.l_len = len;
  fl.l_pid = 0;
  if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return kErrOther + errno;
  return fl.l_type == F_UNLCK ? kErrNone : kErrLocked;
}

int RecordFile::read(std::int64_t n, void* buf, std::size_t len) {
  if (fd_ < 0) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    ssize_t r = ::pread(fd_, p + done, len - done, off + static_cast<std::int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return kErrOther + errno;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  if (done < len) std::memset(p + done, 0, len - done);
  return kErrNone;
}

int RecordFile::write(std::int64_t n, const void* buf, std::size_t len) {
  if (fd_ < 0) return kErrBadFileMode;
  if (!writable_) return kErrBadFileMode;
  std::int64_t off = 0;
  if (!rangeOf(n, len, off)) return kErrBadRecordNumber;
  if (int rc = testRange(off, static_cast<std::int64_t>(len)); rc != kErrNone) return rc;
  auto* p = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    ssize_t r = ::pwrite(fd_, p + done, len - done, off + static_cast<std::int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return kErrOther + errno;
    }
    done += static_cast<std::size_t>(r);
  }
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
  if (fd_ < 0) return -1;
  struct stat st{};
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::int64_t RecordFile::recordCount() const {
  std::int64_t s = size();
  if (s < 0 || recLen_ <= 0) return s < 0 ? 0 : s;
  return (s + recLen_ - 1) / recLen_;
}

int RecordFile::truncate(std::int64_t bytes) {
  if (fd_ < 0) return kErrBadFileMode;
  if (::ftruncate(fd_, bytes) != 0) return kErrOther + errno;
  return kErrNone;
}

ExclusiveUse::~ExclusiveUse() { release(); }

int ExclusiveUse::acquire(const std::string& path) {
  release();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrNone : errorFromErrno(errno);
  int rc = setLock(fd, F_WRLCK, RecordFile::kInUseByte, 1);
  if (rc != kErrNone) {
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  return kErrNone;
}

void ExclusiveUse::release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool isFileInUse(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = RecordFile::kInUseByte;
  fl.l_len = 1;
  bool inUse = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return inUse;
}

}  // namespace plat
