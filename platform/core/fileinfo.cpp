#include "platform/core/fileinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool getFileTimes(const std::string& path, FileTimes& out) {
  struct statx sx{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ns = [](const struct statx_timestamp& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  out.accessNs = ns(sx.stx_atime);
  out.writeNs = ns(sx.stx_mtime);
  out.creationNs = (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : out.writeNs;
  return true;
}

bool canRead(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool setFileTimes(const std::string& path, const FileTimes& t) {
  // A time before 1970 with a fraction of a second is a second further back and a positive
  // fraction: C++ division rounds toward zero, which gave a negative fraction the kernel refuses,
  // and the copy of such a file failed.
  const auto spec = [](std::int64_t ns) {
    std::int64_t sec = ns / 1000000000, frac = ns % 1000000000;
    if (frac < 0) {
      --sec;
      frac += 1000000000;
    }
    struct timespec out{};
    out.tv_sec = static_cast<time_t>(sec);
    out.tv_nsec = static_cast<long>(frac);
    return out;
  };
  const struct timespec ts[2] = {spec(t.accessNs), spec(t.writeNs)};
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

bool isReadOnly(const std::string& path, bool& readOnly) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  readOnly = (st.st_mode & S_IWUSR) == 0;
  return true;
}

bool setReadOnly(const std::string& path, bool readOnly) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t m = st.st_mode & 07777;
  m = readOnly ? (m & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
  return ::chmod(path.c_str(), m) == 0;
}

}  // namespace plat
