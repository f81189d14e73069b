/*
 * Wraps another file system by reference: a call made on the wrapper goes straight to the target
 * with its arguments and result unchanged. A subclass overrides the calls it wants to differ and
 * reaches the wrapped object through target() for the rest. The wrapper keeps no state beyond that
 * reference, so wrappers can be stacked, each one the target of the next.
 */
#pragma once
// A file system that hands every call on to another one, for the tests and benchmarks that change
// a call or two of the real file system and keep the rest; and the one such change they share, a
// run without the disk's flushes.
#include "platform/core/filesystem.h"

namespace plat {

class ForwardingFileSystem : public FileSystem {
 public:
  // The target is borrowed, not owned: it must outlive this object.
  explicit ForwardingFileSystem(FileSystem& target = posixFileSystem()) : target_(target) {}

  int open(const std::string& path, unsigned flags, int& fd) override { return target_.open(path, flags, fd); }
  int close(int fd) override { return target_.close(fd); }
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    return target_.pread(fd, buf, len, off, got);
  }
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    return target_.pwritev(fd, iov, count, off);
  }
  int truncate(int fd, std::int64_t bytes) override { return target_.truncate(fd, bytes); }
  int dataSync(int fd) override { return target_.dataSync(fd); }
  // Handed on whole: whatever the target calls to do this runs on the target itself, not on this
  // object. A subclass that changes dataSync must therefore override this too, or grouped flushes
  // go past its change.
  int dataSyncAll(const int* fds, std::size_t count) override { return target_.dataSyncAll(fds, count); }
  int startWriteback(int fd) override { return target_.startWriteback(fd); }
  int closeSoon(int fd) override { return target_.closeSoon(fd); }
  int prepareStores(void* at, std::size_t len) override { return target_.prepareStores(at, len); }
  int size(int fd, std::int64_t& bytes, bool* isDir) override { return target_.size(fd, bytes, isDir); }
  int setLock(int fd, LockType type, std::int64_t start, std::int64_t len) override {
    return target_.setLock(fd, type, start, len);
  }
  int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) override {
    return target_.testLock(fd, start, len, held);
  }
  int rename(const std::string& from, const std::string& to) override { return target_.rename(from, to); }
  int renameNoReplace(const std::string& from, const std::string& to) override {
    return target_.renameNoReplace(from, to);
  }
  int unlink(const std::string& path) override { return target_.unlink(path); }
  int makeDir(const std::string& path) override { return target_.makeDir(path); }
  int syncDir(const std::string& path) override { return target_.syncDir(path); }
  int info(const std::string& path, PathInfo& out, bool noFollow) override {
    return target_.info(path, out, noFollow);
  }
  int setMode(int fd, unsigned mode) override { return target_.setMode(fd, mode); }
  int listDir(const std::string& path, std::vector<std::string>& names) override {
    return target_.listDir(path, names);
  }
  bool mappedWrites() const override { return target_.mappedWrites(); }
  bool flushes() const override { return target_.flushes(); }

 protected:
  // For subclasses, whose overrides can add to a call and still let the target do the work.
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

// Every flush skipped, and said so: the writes' cost without the disk's.
class NoFlushFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Succeeds without looking at the descriptor, so even a bad one gives kErrNone here.
  int dataSync(int) override { return kErrNone; }
  int dataSyncAll(const int*, std::size_t) override { return kErrNone; }
  int startWriteback(int) override { return kErrNone; }
  int syncDir(const std::string&) override { return kErrNone; }
  // Must agree with the overrides above: a caller that asks learns that their success puts nothing
  // on the disk.
  bool flushes() const override { return false; }
};

}  // namespace plat
