#pragma once
// File attributes and times. Read-only is the absence of the owner's write bit (checked from the
// mode, since root ignores permission bits). The creation time is read where the file system keeps
// it (statx birth time), else the write time stands in; it cannot be set on Linux.
#include <cstdint>
#include <string>

namespace plat {

struct FileTimes {
  std::int64_t creationNs = 0;  // nanoseconds since the epoch, UTC
  std::int64_t accessNs = 0;
  std::int64_t writeNs = 0;
};

bool getFileTimes(const std::string& path, FileTimes& out);
// True where this user may read the file: the times of a file that could not be opened for reading
// are not to be had on the desktop the programs came from, and callers that compare them keep to
// that.
bool canRead(const std::string& path);
// Sets access and write time; the creation time is ignored.
bool setFileTimes(const std::string& path, const FileTimes& t);

bool isReadOnly(const std::string& path, bool& readOnly);
bool setReadOnly(const std::string& path, bool readOnly);

}  // namespace plat
