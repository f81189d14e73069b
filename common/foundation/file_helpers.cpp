#include "common/foundation/file_helpers.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "common/foundation/fileio.h"
#include "platform/core/fileinfo.h"
#include "platform/core/ini.h"
#include "platform/core/recfile.h"

namespace {

constexpr std::int64_t kNsPerSec = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds east of UTC now. One offset for both directions keeps a time read and written back exact,
// whatever season the file's time falls in.
std::int64_t utcOffsetNow() {
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  if (!localtime_r(&now, &lt)) return 0;
  return lt.tm_gmtoff;
}

Typ_SystemTime toLocal(std::int64_t utcNs) {
  const std::int64_t localNs = utcNs + utcOffsetNow() * kNsPerSec;
  const std::int64_t secs = floorDiv(localNs, kNsPerSec);
  const std::int64_t ms = (localNs - secs * kNsPerSec) / kNsPerMs;
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  Typ_SystemTime st;
  st.wYear = static_cast<std::int16_t>(tm.tm_year + 1900);
  st.wMonth = static_cast<std::int16_t>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<std::int16_t>(tm.tm_wday);
  st.wDay = static_cast<std::int16_t>(tm.tm_mday);
  st.wHour = static_cast<std::int16_t>(tm.tm_hour);
  st.wMinute = static_cast<std::int16_t>(tm.tm_min);
  st.wSecond = static_cast<std::int16_t>(tm.tm_sec);
  st.wMilliseconds = static_cast<std::int16_t>(ms);
  return st;
}

bool toUtcNs(const Typ_SystemTime& st, std::int64_t& utcNs) {
  if (st.wYear < 1601 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour < 0 ||
      st.wHour > 23 || st.wMinute < 0 || st.wMinute > 59 || st.wSecond < 0 || st.wSecond > 59 ||
      st.wMilliseconds < 0 || st.wMilliseconds > 999)
    return false;
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  const std::time_t secs = timegm(&tm);
  if (tm.tm_mday != st.wDay) return false;  // 31 February and the like
  utcNs = (static_cast<std::int64_t>(secs) - utcOffsetNow()) * kNsPerSec + st.wMilliseconds * kNsPerMs;
  return true;
}

bool canOpenForReading(const std::string& path) {
  int fd = -1;
  if (plat::fs().open(path, plat::kOpenRead, fd) != plat::kErrNone) return false;
  plat::fs().close(fd);
  // A data file that another program has open is being written: its times and contents are not
  // to be taken while that lasts.
  return !plat::isFileInUse(path);
}

std::int64_t& timeOfKind(plat::FileTimes& t, std::int16_t kind) {
  return kind == kFileTimeCreation ? t.creationNs : kind == kFileTimeAccess ? t.accessNs : t.writeNs;
}

bool isTimeKind(std::int16_t kind) { return kind >= kFileTimeCreation && kind <= kFileTimeWrite; }

// '*' any run of characters, '?' any one character; everything else itself.
bool wildMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* n = name;; ++n) {
      if (wildMatch(pattern + 1, n)) return true;
      if (*n == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern == '?' || *pattern == *name) return wildMatch(pattern + 1, name + 1);
  return false;
}

// Copies the bytes and, with CopiedMode::Source, the permission bits (the copy carries read-only like
// the source) into a new file beside the destination, flushed, then puts it in the destination's
// place in one step. The error of the first step that failed, kErrNone when the copy is in place.
// The bytes go a piece at a time: a slip line file of years runs to gigabytes, more than a clerk's
// machine may have free.
int copyContents(const std::string& source, const std::string& destination, CopiedMode mode) {
  plat::FileSystem& fs = plat::fs();
  plat::PathInfo pi;
  if (int rc = fs.info(source, pi); rc != plat::kErrNone || !pi.isFile)
    return rc != plat::kErrNone ? rc : plat::kErrFileNotFound;
  int from = -1;
  if (int rc = fs.open(source, plat::kOpenRead, from); rc != plat::kErrNone) return rc;
  std::int64_t bytes = 0;
  bool isDir = false;
  int rc = fs.size(from, bytes, &isDir);
  if (rc == plat::kErrNone && isDir) rc = plat::kErrAccess;
  if (rc == plat::kErrNone)
    rc = fs.replaceWith(destination, [&](int to) {
      constexpr std::int64_t kPiece = std::int64_t{1} << 20;
      std::string piece(static_cast<std::size_t>(std::min(bytes, kPiece)), '\0');
      // Up to the length the source had when it was opened, as a whole read takes it; a source cut
      // meanwhile ends the copy where it ends.
      for (std::int64_t at = 0; at < bytes;) {
        std::size_t got = 0;
        const auto want = static_cast<std::size_t>(std::min(kPiece, bytes - at));
        if (const int read = fs.pread(from, piece.data(), want, at, got); read != plat::kErrNone) return read;
        if (got == 0) break;
        if (const int written = fs.pwrite(to, piece.data(), got, at); written != plat::kErrNone) return written;
        at += static_cast<std::int64_t>(got);
      }
      return static_cast<int>(plat::kErrNone);
    }, mode == CopiedMode::Source ? pi.mode : plat::FileSystem::kModeAsMade);
  fs.close(from);
  return rc;
}

}  // namespace

bool Fnc_GetFileTime(const std::string& fileName, std::int16_t kind, Typ_SystemTime& time) {
  if (!isTimeKind(kind) || !canOpenForReading(fileName)) return false;
  plat::FileTimes t;
  if (!plat::getFileTimes(fileName, t)) return false;
  time = toLocal(timeOfKind(t, kind));
  return true;
}

bool Fnc_SetFileTime(const std::string& fileName, std::int16_t kind, const Typ_SystemTime& time) {
  if (!isTimeKind(kind) || !canOpenForReading(fileName)) return false;
  bool readOnly = false;
  if (!plat::isReadOnly(fileName, readOnly) || readOnly) return false;
  if (kind == kFileTimeCreation) return true;  // kept by the file system; nothing to change
  std::int64_t ns = 0;
  plat::FileTimes t;
  if (!toUtcNs(time, ns) || !plat::getFileTimes(fileName, t)) return false;
  timeOfKind(t, kind) = ns;
  return plat::setFileTimes(fileName, t);
}

bool Fnc_SetFileAttr(const std::string& fileName, std::int32_t attributes) {
  if (attributes == -1) return false;
  return plat::setReadOnly(fileName, (attributes & kAttrReadOnly) != 0);
}

bool Fnc_GetFileAttr(const std::string& fileName, std::int32_t& attributes) {
  attributes = -1;
  plat::PathInfo pi;
  if (fileName.empty() || plat::fs().info(fileName, pi) != plat::kErrNone || !pi.exists) return true;
  bool readOnly = false;
  plat::isReadOnly(fileName, readOnly);
  std::int32_t bits = (readOnly ? kAttrReadOnly : 0) | (pi.isDir ? kAttrDirectory : 0);
  attributes = bits != 0 ? bits : kAttrNormal;
  return true;
}

bool Fnc_FileExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  const std::size_t slash = fileName.find_last_of('/');
  const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (last.find_first_of("*?") == std::string::npos) {
    plat::PathInfo pi;
    return plat::fs().info(fileName, pi, /*noFollow=*/true) == plat::kErrNone && pi.exists;
  }
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
  std::vector<std::string> names;
  if (plat::fs().listDir(folder, names) != plat::kErrNone) return false;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return wildMatch(last.c_str(), name.c_str()); });
}

bool Fnc_CopyFileKeepTime(const std::string& source, const std::string& destination, std::int32_t failIfExists) {
  int error = plat::kErrNone;
  return Fnc_CopyFileKeepTime(source, destination, failIfExists, error);
}

bool Fnc_CopyFileKeepTime(const std::string& source, const std::string& destination, std::int32_t failIfExists,
                          int& error, CopiedMode mode) {
  error = plat::kErrOther;
  if (source.empty() || destination.empty()) return false;
  if (!Fnc_FileExists(source)) {
    error = plat::kErrFileNotFound;
    return false;
  }
  std::int32_t attributes = 0;
  Fnc_GetFileAttr(source, attributes);

  Typ_SystemTime times[3];
  for (std::int16_t kind : {kFileTimeCreation, kFileTimeAccess, kFileTimeWrite})
    if (!Fnc_GetFileTime(source, kind, times[kind])) return false;

  plat::PathInfo dest;
  if (plat::fs().info(destination, dest) == plat::kErrNone && dest.exists) {
    bool readOnly = false;
    if (failIfExists != 0 || dest.isDir || !plat::isReadOnly(destination, readOnly)) return false;
    if (readOnly) {
      error = plat::kErrReadOnlyFs;
      return false;
    }
  }
  {
    // No program may have the destination open while it is replaced.
    plat::ExclusiveUse exclusive;
    if (error = exclusive.acquire(destination); error != plat::kErrNone) return false;
    if (error = copyContents(source, destination, mode); error != plat::kErrNone) return false;
  }
  error = plat::kErrOther;

  const bool sourceAttributes = mode == CopiedMode::Source;
  if (sourceAttributes && (attributes & kAttrReadOnly) && !Fnc_SetFileAttr(destination, 0)) return false;
  for (std::int16_t kind : {kFileTimeCreation, kFileTimeAccess, kFileTimeWrite})
    if (!Fnc_SetFileTime(destination, kind, times[kind])) return false;
  if (sourceAttributes && !Fnc_SetFileAttr(destination, attributes)) return false;
  error = plat::kErrNone;
  return true;
}

bool Fnc_WriteIni(const std::string& iniPath, const std::string& section, const std::string& key,
                  const std::string& value) {
  if (Fnc_CutAtNulAndTrim(key, 1).empty()) return false;
  // The writer creates a missing file and section itself.
  return plat::ini::writeString(iniPath, section, key, value);
}
