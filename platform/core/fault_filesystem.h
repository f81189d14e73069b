#pragma once
// A file system for tests: passes every call to the POSIX one, counts the calls that change files
// (writes, truncations, flushes, creations, renames, removals) and, at a chosen one, fails it or
// stops the program there. A stop is a simulated crash: the operation and every change after it are
// dropped and reported done, so nothing from that point on reaches the files; the test then closes
// everything and opens the folder as the next program would.
#include <map>
#include <string>
#include <vector>

#include "platform/core/filesystem.h"

namespace plat {

class FaultFileSystem final : public FileSystem {
 public:
  enum class Mode { None, Fail, Crash };

  // Operation k (from 1, counted from now) fails with `error`, or is where the program stops.
  void arm(Mode mode, int k, int error = kErrOther + 5 /* EIO */);
  // The same at the first operation described as `what` ("unlink DENPYO.JNL", see log()).
  void armAt(Mode mode, std::string what, int error = kErrOther + 5);
  // Flushes are counted (and fail or stop as armed) but not made: a test of the order of the
  // operations needs no disk flush, and is much faster without.
  void skipFlushes(bool skip) { skipFlushes_ = skip; }
  int operations() const { return count_; }
  bool crashed() const { return crashed_; }
  bool failed() const { return failedAt_ > 0; }
  // "write DHEAD.QVX", "sync DENPYO.JNL", ... one line per counted operation.
  const std::vector<std::string>& log() const { return log_; }
  void reset();

  int open(const std::string& path, unsigned flags, int& fd) override;
  int close(int fd) override;
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override;
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override;
  int truncate(int fd, std::int64_t bytes) override;
  int dataSync(int fd) override;
  int size(int fd, std::int64_t& bytes, bool* isDir) override;
  int setLock(int fd, LockType type, std::int64_t start, std::int64_t len) override;
  int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) override;
  int rename(const std::string& from, const std::string& to) override;
  // Logged as a rename ("rename <from>"): the two differ only in what they do where `to` is taken.
  int renameNoReplace(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int makeDir(const std::string& path) override;
  int syncDir(const std::string& path) override;
  int info(const std::string& path, PathInfo& out, bool noFollow = false) override;
  int setMode(int fd, unsigned mode) override;
  int listDir(const std::string& path, std::vector<std::string>& names) override;
  bool mappedWrites() const override { return false; }

 private:
  enum class Step { Do, Fail, Skip };
  Step step(const std::string& what);
  int renameThrough(const std::string& from, const std::string& to, bool keepTarget);
  std::string nameOf(int fd) const;

  FileSystem& real_ = posixFileSystem();
  Mode mode_ = Mode::None;
  std::string atWhat_;
  int at_ = 0, error_ = 0, count_ = 0, failedAt_ = 0;
  bool crashed_ = false, skipFlushes_ = false;
  std::map<int, std::string> names_;
  std::vector<std::string> log_;
};

// Puts a file system in place for the life of the object, then the one before it.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& f) : before_(&fs()) { setFileSystem(&f); }
  ~ScopedFileSystem() { setFileSystem(before_ == &posixFileSystem() ? nullptr : before_); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* before_;
};

}  // namespace plat
