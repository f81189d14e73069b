/*
 * Keeps the program's open files in one table and lets callers reach them by slot number, with
 * helpers for folders, INI values and Shift-JIS text beside it. Both open functions go through
 * openCommon, which fills a slot; locking, RetryRule and closing find the file again through
 * fileOf. A number is therefore usable only between a successful open and its close. The functions
 * that hand back an errCode clear it first, so false with errCode 0 means the arguments were
 * refused, not that the platform reported an error.
 */
#include "common/foundation/fileio.h"

#include <algorithm>


#include <array>
#include <cerrno>
#include <memory>

#include "platform/core/ini.h"
#include "platform/core/sjis.h"
#include "platform/core/sleep.h"

std::int32_t Gbl_RetryWait = 0;

namespace {

// File numbers 1..511; entry 0 unused.
std::array<std::unique_ptr<plat::RecordFile>, 512>& table() {
  // A null pointer marks a free slot, so releasing the pointer is what frees the number.
  static std::array<std::unique_ptr<plat::RecordFile>, 512> t;
  return t;
}

std::string trimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool openCommon(const std::string& rawPath, std::int16_t& fileNo, bool rangeFlag, std::int16_t access,
                std::int16_t lockKind, int recLen, std::int16_t& errCode) {
  errCode = 0;
  std::string path = trimBlanks(rawPath);
  if (path.empty()) return false;
  if (access < 1 || access > 3 || lockKind < 0 || lockKind > 4) return false;
  int lo = rangeFlag ? 256 : 1, hi = rangeFlag ? 511 : 255;
  auto& t = table();
  int slot = -1;
  // The lowest free number wins, so a number just closed may be handed out again by the next open.
  // A copy of it kept after the close could then name a different file.
  for (int i = lo; i <= hi; ++i)
    if (!t[i]) {
      slot = i;
      break;
    }
  if (slot < 0) {
    errCode = 67;  // too many files
    return false;
  }
  auto f = std::make_unique<plat::RecordFile>();
  // Sharing is always granted: coordination rests on record locks (lock kind 4 everywhere).
  int rc = f->open(path, static_cast<plat::RecordFile::Access>(access), recLen);
  if (rc != plat::kErrNone) {
    errCode = static_cast<std::int16_t>(rc);
    return false;
  }
  // The slot is filled only after the open succeeded; on failure the new object is dropped, the
  // slot stays free and the caller's fileNo is untouched.
  t[slot] = std::move(f);
  fileNo = static_cast<std::int16_t>(slot);
  return true;
}

}  // namespace

// The table keeps ownership: the pointer is good only until the number is closed. Out-of-range
// numbers give the same nullptr as free slots, which callers here turn into error 52.
plat::RecordFile* fileOf(std::int16_t fileNo) {
  if (fileNo <= 0 || fileNo >= 512) return nullptr;
  return table()[fileNo].get();
}

void closeAllFiles() {
  for (auto& f : table()) f.reset();
}

bool Fnc_FileOpenRandom(std::string_view, const std::string& path, std::int16_t& fileNo, bool rangeFlag,
                        std::int16_t access, std::int16_t lockKind, std::int16_t recordLength, std::int16_t& errCode) {
  // A length of 0 or less is taken as 128, the customary default of record files.
  return openCommon(path, fileNo, rangeFlag, access, lockKind, recordLength > 0 ? recordLength : 128, errCode);
}

bool Fnc_FileOpenBinary(std::string_view, const std::string& path, std::int16_t& fileNo, bool rangeFlag,
                        std::int16_t access, std::int16_t lockKind, std::int16_t& errCode) {
  // The record length passed on is 0, a value Fnc_FileOpenRandom never passes because it replaces
  // it with 128.
  return openCommon(path, fileNo, rangeFlag, access, lockKind, 0, errCode);
}

bool Fnc_FileClose(std::int16_t& fileNo, std::int16_t& errCode) {
  errCode = 0;
  // A successful close sets fileNo to 0, so closing the same variable twice ends here with errCode
  // 0.
  if (fileNo == 0) return false;
  plat::RecordFile* f = fileOf(fileNo);
  if (!f) {
    errCode = 52;  // bad file number
    return false;
  }
  int rc = f->close();
  // The slot is freed even when the close reported an error. fileNo then keeps its old value, but
  // the file is no longer open under it.
  table()[fileNo].reset();
  if (rc != plat::kErrNone) {
    errCode = static_cast<std::int16_t>(rc);
    return false;
  }
  fileNo = 0;
  return true;
}

bool Fnc_RecordLock(std::int16_t fileNo, std::int64_t recNo, std::int16_t& errCode) {
  errCode = 0;
  if (fileNo <= 0) return false;
  plat::RecordFile* probe = fileOf(fileNo);
  if (probe && !probe->isRecordMode()) return false;
  int rc = plat::kErrNone;
  // Any error is tried again, not only a lock held elsewhere, and there is no pause between tries.
  // A number with no open file also runs through the loop and ends with 52.
  for (int attempt = 0; attempt < 7; ++attempt) {
    plat::RecordFile* f = fileOf(fileNo);
    rc = f ? f->lock(recNo) : 52;
    if (rc == plat::kErrNone) return true;
  }
  errCode = static_cast<std::int16_t>(rc);
  return false;
}

bool Fnc_RecordUnlock(std::int16_t fileNo, std::int64_t recNo, std::int16_t& errCode) {
  errCode = 0;
  if (fileNo <= 0) return false;
  plat::RecordFile* f = fileOf(fileNo);
  if (!f) {
    errCode = 52;
    return false;
  }
  if (!f->isRecordMode()) return false;
  int rc = f->unlock(recNo);
  if (rc != plat::kErrNone) {
    errCode = static_cast<std::int16_t>(rc);
    return false;
  }
  return true;
}

bool Fnc_IsFileOpen(std::int16_t fileNo) { return fileOf(fileNo) != nullptr; }

bool Fnc_PathExists(const std::string& rawPath, bool& isFile) {
  isFile = false;
  std::string path = trimBlanks(rawPath);
  // The length test keeps the root "/" from becoming an empty path.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  plat::PathInfo pi;
  if (plat::fs().info(path, pi) != plat::kErrNone || !pi.exists) return false;
  isFile = !pi.isDir;
  return true;
}

bool Fnc_MakeFolder(const std::string& rawPath, std::int32_t& code) {
  code = 0;
  std::string path = trimBlanks(rawPath);
  bool isFile = false;
  if (Fnc_PathExists(path, isFile)) {
    code = isFile ? 2 : 3;
    return !isFile;
  }
  // Only absolute paths are accepted; the root is '/'.
  if (path.empty() || path[0] != '/') {
    code = 1;
    return false;
  }
  std::string built;
  std::size_t pos = 1;
  // pos may equal the length, where substr still gives an empty level. "/a//b/" yields "a", "",
  // "b", "", and the empty ones are skipped, so "/a" and then "/a/b" are made. Levels made before
  // a failure stay.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    std::string level = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    pos = next == std::string::npos ? path.size() + 1 : next + 1;
    if (level.empty()) continue;
    built += "/" + level;
    if (Fnc_PathExists(built, isFile)) {
      if (isFile) {
        code = 2;
        return false;
      }
      continue;
    }
    // Another program may make the same level meanwhile: what counts is that it is there.
    if (plat::fs().makeDir(built) != plat::kErrNone && !(Fnc_PathExists(built, isFile) && !isFile)) {
      code = 4;
      return false;
    }
  }
  code = 0;
  return true;
}

bool Fnc_ReadIni(const std::string& iniPath, const std::string& section, const std::string& key, std::string& value,
                 bool* missing, bool* notText) {
  bool unreadable = false;
  std::string v = plat::ini::readString(iniPath, section, key, "", 32766, &unreadable, missing, notText);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  // The caller's value is overwritten even when the result is false.
  value = std::move(v);
  return !unreadable;
}

// "/a/" with "/b", "/a" with "b" and "/a" with "/b" all give "/a/b"; an empty folder with "b"
// gives "/b".
std::string Fnc_JoinPath(std::string_view folder, std::string_view name) {
  bool f = !folder.empty() && folder.back() == '/';
  bool n = !name.empty() && name.front() == '/';
  if (f && n) return std::string(folder) + std::string(name.substr(1));
  if (f || n) return std::string(folder) + std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

std::string Fnc_CutAtNulAndTrim(std::string_view text, int mode) {
  // The cut comes before the trim, so blanks just ahead of the NUL count as trailing ones.
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t b = 0, e = text.size();
  switch (mode) {
    case 0: break;
    case 1:
      while (b < e && text[b] == ' ') ++b;
      while (e > b && text[e - 1] == ' ') --e;
      break;
    case 2:
      while (b < e && text[b] == ' ') ++b;
      break;
    case 3:
      while (e > b && text[e - 1] == ' ') --e;
      break;
    default: return {};
  }
  return std::string(text.substr(b, e - b));
}

bool Fnc_AnsiLen(std::string_view text, std::int32_t& length) {
  length = static_cast<std::int32_t>(plat::sjis::byteLength(text));
  return true;
}

bool Fnc_AnsiLeft(std::string_view text, std::int32_t n, std::string& result) {
  // Refused before the cast, which would turn a negative count into a huge one; result is left as
  // it was.
  if (n < 0) return false;
  result = plat::sjis::left(text, static_cast<std::size_t>(n));
  return true;
}

bool Fnc_AnsiRight(std::string_view text, std::int32_t n, std::string& result) {
  if (n < 0) return false;
  result = plat::sjis::right(text, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> Fnc_ZeroPadNumber(std::string_view trimmed, int digits) {
  constexpr int kNumberBytes = 8;
  // Characters, not bytes, as the box counts them.
  const auto chars = static_cast<int>(std::count_if(trimmed.begin(), trimmed.end(), [](char c) {
    // Skips UTF-8 continuation bytes, so each character counts once by its first byte.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  digits = std::min(digits, kNumberBytes);
  if (chars >= digits) return std::nullopt;
  std::int32_t bytes = 0;
  if (!Fnc_AnsiLen(trimmed, bytes)) return std::nullopt;
  // "12" to 8 digits gets min(6, 6) = 6 zeros. One double-byte character and "1" are 2 characters
  // but 3 bytes, so min(6, 5) = 5 zeros fill the 8 bytes exactly.
  const int zeros = std::min(digits - chars, kNumberBytes - bytes);
  if (zeros <= 0) return std::nullopt;
  return std::string(static_cast<std::size_t>(zeros), '0') + std::string(trimmed);
}

bool Fnc_SetRetryWait() {
  Gbl_RetryWait = 10;
  return true;
}

void RetryRule::pause() { plat::sleepMs(Gbl_RetryWait); }

// The file is looked up on each try, and 52 ends the run at once since only a lock error is
// retried. get and put on one RetryRule share its budget: 4 retries spent here leave 7 for later
// calls.
int RetryRule::get(std::int16_t fileNo, std::int64_t recNo, void* buf, std::size_t len) {
  return run([&] {
    plat::RecordFile* f = fileOf(fileNo);
    return f ? f->read(recNo, buf, len) : 52;
  });
}

int RetryRule::put(std::int16_t fileNo, std::int64_t recNo, const void* buf, std::size_t len) {
  return run([&] {
    plat::RecordFile* f = fileOf(fileNo);
    return f ? f->write(recNo, buf, len) : 52;
  });
}
