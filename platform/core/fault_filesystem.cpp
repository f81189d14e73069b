/*
 * Changing calls go through step(), which logs and counts them and answers whether to carry them
 * out, fail them or drop them; each method then calls the real file system, returns the armed
 * error, or reports success with nothing done. Reads, sizes, listings, locks and closes pass
 * straight through, even after a simulated crash, so they see the files as the dropped changes
 * left them. Descriptors carry no name, so open, close and rename keep a map from descriptor to
 * path, from which the log lines of writes, truncations and flushes are made.
 */
#include "platform/core/fault_filesystem.h"

#include <unistd.h>

namespace plat {

void FaultFileSystem::arm(Mode mode, int k, int error) {
  // Comes first, since it clears the mode and position set below and restarts the count that k is
  // measured against.
  reset();
  mode_ = mode;
  at_ = k;
  error_ = error;
}

void FaultFileSystem::armAt(Mode mode, std::string what, int error) {
  reset();
  mode_ = mode;
  // at_ stays 0 from the reset; a non-empty description is what makes step() match by text instead
  // of by number.
  atWhat_ = std::move(what);
  error_ = error;
}

// The descriptor names stay, as files may still be open across a reset, and so does the choice to
// skip flushes.
void FaultFileSystem::reset() {
  mode_ = Mode::None;
  atWhat_.clear();
  at_ = count_ = failedAt_ = 0;
  crashed_ = false;
  log_.clear();
}

std::string FaultFileSystem::nameOf(int fd) const {
  std::string path;
  if (auto it = names_.find(fd); it != names_.end()) {
    path = it->second;
  } else {
    // Opened before this file system was put in place (a handle the journal's commit writes
    // through): the system knows its name.
    char buf[4096];
    // readlink adds no terminating zero, so the name is built from the length it returns.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    if (n <= 0) return "?";
    path.assign(buf, static_cast<std::size_t>(n));
  }
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FaultFileSystem::Step FaultFileSystem::step(const std::string& what) {
  // After the stop nothing is counted or logged: the operation that stopped the program is the
  // log's last line.
  if (crashed_) return Step::Skip;
  ++count_;
  log_.push_back(what);
  // With arm(Mode::Fail, 3), operations 1 and 2 go ahead, the third fails and the fourth goes
  // ahead again, its count being past 3. By description, failedAt_ limits the failure to the first
  // match, so a retry of the same operation succeeds.
  if (atWhat_.empty() ? count_ != at_ : what != atWhat_ || (failedAt_ > 0)) return Step::Do;
  if (mode_ == Mode::Fail) {
    failedAt_ = count_;
    return Step::Fail;
  }
  if (mode_ == Mode::Crash) {
    crashed_ = true;
    return Step::Skip;
  }
  return Step::Do;
}

int FaultFileSystem::open(const std::string& path, unsigned flags, int& fd) {
  fd = -1;
  // Opening a file that is there changes nothing; only a creation counts.
  if (flags & kOpenCreate) {
    PathInfo pi;
    real_.info(path, pi);
    // Emptying a file that is there counts as well, and is logged as a create.
    if (!pi.exists || (flags & kOpenTruncate)) {
      switch (step("create " + path.substr(path.find_last_of('/') + 1))) {
        case Step::Do: break;
        case Step::Fail: return error_;
        case Step::Skip:
          // The program has stopped: a file it would make is not made; one that is there opens.
          if (!pi.exists) return error_;
          // Without this flag the existing file keeps its bytes, as the truncation comes after the
          // stop.
          flags &= ~static_cast<unsigned>(kOpenTruncate);
          break;
      }
    }
  }
  int rc = real_.open(path, flags, fd);
  if (rc == kErrNone) names_[fd] = path;
  return rc;
}

int FaultFileSystem::close(int fd) {
  // The system may give the number to the next file opened, which must not be logged under this
  // name.
  names_.erase(fd);
  return real_.close(fd);
}

int FaultFileSystem::pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) {
  return real_.pread(fd, buf, len, off, got);
}

int FaultFileSystem::pwritev(int fd, const iovec* iov, int count, std::int64_t off) {
  switch (step("write " + nameOf(fd))) {
    case Step::Do: return real_.pwritev(fd, iov, count, off);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::truncate(int fd, std::int64_t bytes) {
  switch (step("truncate " + nameOf(fd))) {
    case Step::Do: return real_.truncate(fd, bytes);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::dataSync(int fd) {
  switch (step("sync " + nameOf(fd))) {
    // The choice to skip flushes is looked at after step(), so operation numbers are the same with
    // or without it.
    case Step::Do: return skipFlushes_ ? kErrNone : real_.dataSync(fd);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::size(int fd, std::int64_t& bytes, bool* isDir) { return real_.size(fd, bytes, isDir); }

int FaultFileSystem::setLock(int fd, LockType type, std::int64_t start, std::int64_t len) {
  return real_.setLock(fd, type, start, len);
}

int FaultFileSystem::testLock(int fd, std::int64_t start, std::int64_t len, bool& held) {
  return real_.testLock(fd, start, len, held);
}

int FaultFileSystem::rename(const std::string& from, const std::string& to) { return renameThrough(from, to, false); }

int FaultFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  return renameThrough(from, to, true);
}

int FaultFileSystem::renameThrough(const std::string& from, const std::string& to, bool keepTarget) {
  switch (step("rename " + from.substr(from.find_last_of('/') + 1))) {
    case Step::Do: {
      const int rc = keepTarget ? real_.renameNoReplace(from, to) : real_.rename(from, to);
      // A descriptor open on the file follows it: its writes are logged under the new name.
      if (rc == kErrNone)
        for (auto& [fd, path] : names_)
          if (path == from) path = to;
      return rc;
    }
    case Step::Fail: return error_;
    // The names stay as they were, since the file has not moved.
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::unlink(const std::string& path) {
  switch (step("unlink " + path.substr(path.find_last_of('/') + 1))) {
    case Step::Do: return real_.unlink(path);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::makeDir(const std::string& path) {
  // Logged with the whole path, unlike the other operations, so armAt() needs the full path here.
  switch (step("mkdir " + path)) {
    case Step::Do: return real_.makeDir(path);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::syncDir(const std::string& path) {
  switch (step("syncdir " + path.substr(path.find_last_of('/') + 1))) {
    case Step::Do: return skipFlushes_ ? kErrNone : real_.syncDir(path);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::info(const std::string& path, PathInfo& out, bool noFollow) {
  return real_.info(path, out, noFollow);
}

int FaultFileSystem::setMode(int fd, unsigned mode) {
  switch (step("chmod " + nameOf(fd))) {
    case Step::Do: return real_.setMode(fd, mode);
    case Step::Fail: return error_;
    case Step::Skip: return kErrNone;
  }
  return kErrNone;
}

int FaultFileSystem::listDir(const std::string& path, std::vector<std::string>& names) {
  return real_.listDir(path, names);
}

}  // namespace plat
