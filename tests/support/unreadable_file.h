#pragma once
// A file that is there but cannot be read, for as long as the object lives: its opens for reading
// are refused as a permission the clerk lacks is (Open), or its reads fail as a bad sector's do
// (Read, EIO), or every open of it is refused, for writing too, as where the clerk may not write it
// (AnyOpen). A file of mode 000 would not do where the tests run as root, who reads it all the
// same. Every other call, and every other file, goes to the file system that was in place.
#include <cerrno>
#include <set>
#include <string>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"

namespace testsupport {

class UnreadableFile : public plat::ForwardingFileSystem {
 public:
  enum class Fails { Open, Read, AnyOpen };
  UnreadableFile(std::string path, Fails fails)
      : ForwardingFileSystem(plat::fs()), path_(std::move(path)), fails_(fails), scope_(*this) {}

  int open(const std::string& path, unsigned flags, int& fd) override {
    const bool ours = path == path_ && (fails_ == Fails::AnyOpen || !(flags & plat::kOpenReadWrite));
    if (ours && fails_ != Fails::Read) {
      fd = -1;
      return plat::kErrAccess;
    }
    const int rc = ForwardingFileSystem::open(path, flags, fd);
    if (rc == plat::kErrNone && ours) reading_.insert(fd);
    return rc;
  }
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    if (reading_.contains(fd)) {
      got = 0;
      return plat::kErrOther + EIO;
    }
    return ForwardingFileSystem::pread(fd, buf, len, off, got);
  }
  int close(int fd) override {
    reading_.erase(fd);
    return ForwardingFileSystem::close(fd);
  }
  int closeSoon(int fd) override {
    reading_.erase(fd);
    return ForwardingFileSystem::closeSoon(fd);
  }

 private:
  std::string path_;
  Fails fails_;
  std::set<int> reading_;
  plat::ScopedFileSystem scope_;
};

}  // namespace testsupport
