#pragma once
// A file that another program removes while this one is about to read it: right after the
// program's look number `afterLooks` at its name (info), the file is really removed, so that every
// call after that look finds nothing there, as it would behind another clerk's removal. A race the
// test cannot time made to fall at one chosen point. Every other call, and every other file, goes
// to the file system that was in place.
#include <string>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"

namespace testsupport {

class VanishingFile : public plat::ForwardingFileSystem {
 public:
  VanishingFile(std::string path, int afterLooks)
      : ForwardingFileSystem(plat::fs()), path_(std::move(path)), afterLooks_(afterLooks), scope_(*this) {}

  int info(const std::string& path, plat::PathInfo& out, bool noFollow) override {
    const int rc = ForwardingFileSystem::info(path, out, noFollow);
    if (path == path_ && ++looks_ == afterLooks_) target().unlink(path_);
    return rc;
  }
  // Whether the program looked often enough for the file to go.
  bool vanished() const { return looks_ >= afterLooks_; }

 private:
  std::string path_;
  int afterLooks_;
  int looks_ = 0;
  plat::ScopedFileSystem scope_;
};

}  // namespace testsupport
