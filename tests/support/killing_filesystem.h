#pragma once
// The real file system with the process killed (SIGKILL) as it comes to its k-th operation that
// changes a file, before making it, as a power cut or kill -9 leaves a writer; flushes are counted
// but not made (the process dies, the machine does not). Writes go by pwrite, never through a
// mapping, so that each is an operation here. For a child process of a crash test, which reports
// operations() when it lives through its work, so that the test knows when k has passed them all.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/core/forwarding_filesystem.h"

namespace testsupport {

class KillingFileSystem final : public plat::ForwardingFileSystem {
 public:
  explicit KillingFileSystem(int k) : k_(k) {}
  int operations() const { return count_; }

  int open(const std::string& path, unsigned flags, int& fd) override {
    plat::PathInfo pi;
    if ((flags & plat::kOpenCreate) && (target().info(path, pi) != plat::kErrNone || !pi.exists)) step();
    return ForwardingFileSystem::open(path, flags, fd);
  }
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    step();
    return ForwardingFileSystem::pwritev(fd, iov, count, off);
  }
  int truncate(int fd, std::int64_t bytes) override {
    step();
    return ForwardingFileSystem::truncate(fd, bytes);
  }
  int dataSync(int) override {
    step();
    return plat::kErrNone;
  }
  int dataSyncAll(const int*, std::size_t) override {
    step();
    return plat::kErrNone;
  }
  int rename(const std::string& from, const std::string& to) override {
    step();
    return ForwardingFileSystem::rename(from, to);
  }
  int renameNoReplace(const std::string& from, const std::string& to) override {
    step();
    return ForwardingFileSystem::renameNoReplace(from, to);
  }
  int unlink(const std::string& path) override {
    step();
    return ForwardingFileSystem::unlink(path);
  }
  int syncDir(const std::string&) override {
    step();
    return plat::kErrNone;
  }
  bool mappedWrites() const override { return false; }

 private:
  void step() {
    if (++count_ == k_) ::kill(::getpid(), SIGKILL);
  }
  int k_, count_ = 0;
};

}  // namespace testsupport
