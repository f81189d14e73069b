#pragma once
// The suite's file, INI and text primitives. Every program reaches its files through these: open
// files are named by 16-bit file numbers, and every record read or write follows the lock-and-retry
// rule (RetryRule below). Paths use '/' as the separator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/recfile.h"

// Pause before a statement that met another program's lock is tried again: 0 until the data
// folder is known, then 10 ms.
extern std::int32_t Gbl_RetryWait;

inline constexpr std::int16_t kErrLocked = plat::kErrLocked;  // 70

enum : std::int16_t { kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };
enum : std::int16_t { kLockNone = 0, kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3, kLockShared = 4 };

template <class T>
bool Fnc_ArrayBounds(const std::vector<T>& array, std::int32_t& lower, std::int32_t& upper) {
  lower = 0;
  upper = 0;
  if (array.empty()) return false;
  upper = static_cast<std::int32_t>(array.size()) - 1;
  return true;
}

// Creates every missing level of an absolute folder path. code: 0 made, 3 already there (both
// true); 1 bad path, 2 a file in the way, 4 a level could not be created (false).
bool Fnc_MakeFolder(const std::string& path, std::int32_t& code);
// True when the path names a file or folder; isFile tells which. A trailing '/' is ignored.
bool Fnc_PathExists(const std::string& path, bool& isFile);
// One INI value, trailing blanks removed; an absent file, section or key gives true and "". A file
// that is there but cannot be read (a read that failed, a link, a folder) gives false and "": taken
// for a blank value, it would stand for a value that was never read. missing, where given, tells an
// absent file (gone by the time it was read too) from a blank or absent value. notText, where given,
// tells a value whose stored bytes are no Shift-JIS text (plat::ini::readString).
bool Fnc_ReadIni(const std::string& iniPath, const std::string& section, const std::string& key, std::string& value,
                 bool* missing = nullptr, bool* notText = nullptr);

// rangeFlag: true draws the number from 256-511, false from 1-255. access 1-3, lockKind 0-4.
bool Fnc_FileOpenRandom(std::string_view label, const std::string& path, std::int16_t& fileNo, bool rangeFlag,
                        std::int16_t access, std::int16_t lockKind, std::int16_t recordLength, std::int16_t& errCode);
bool Fnc_FileOpenBinary(std::string_view label, const std::string& path, std::int16_t& fileNo, bool rangeFlag,
                        std::int16_t access, std::int16_t lockKind, std::int16_t& errCode);
bool Fnc_FileClose(std::int16_t& fileNo, std::int16_t& errCode);
// Locks one record, or the whole file when recNo <= 0; 7 immediate tries.
bool Fnc_RecordLock(std::int16_t fileNo, std::int64_t recNo, std::int16_t& errCode);
bool Fnc_RecordUnlock(std::int16_t fileNo, std::int64_t recNo, std::int16_t& errCode);
bool Fnc_IsFileOpen(std::int16_t fileNo);

bool Fnc_AnsiLen(std::string_view text, std::int32_t& length);
bool Fnc_AnsiLeft(std::string_view text, std::int32_t n, std::string& result);
bool Fnc_AnsiRight(std::string_view text, std::int32_t n, std::string& result);
// A ledger number (customer or product, a field of 8 Shift-JIS bytes) padded on the left with "0"
// to `digits` characters, as far as the field's bytes reach: a double-byte character takes two, and
// a longer pad would be cut back by the box and name another record. The text given is trimmed and
// not empty. nullopt: nothing to pad (the text has `digits` characters or more, or fills the field,
// or is no Shift-JIS).
std::optional<std::string> Fnc_ZeroPadNumber(std::string_view trimmed, int digits);
// folder + '/' + name with exactly one separator at the seam.
std::string Fnc_JoinPath(std::string_view folder, std::string_view name);
// Text up to its first NUL, trimmed of U+0020 by mode: 0 none, 1 both ends, 2 left, 3 right;
// any other mode gives "".
std::string Fnc_CutAtNulAndTrim(std::string_view text, int mode);
bool Fnc_SetRetryWait();

// The open file behind a number, or nullptr.
plat::RecordFile* fileOf(std::int16_t fileNo);
// Closes every file this program has open (program end).
void closeAllFiles();

// The lock-and-retry rule: one budget of 11 retries per procedure call, over all its statements.
// A statement that fails with 70 waits Gbl_RetryWait and runs again; a twelfth 70 or any other
// error ends the call.
class RetryRule {
 public:
  static constexpr int kMaxRetries = 11;
  template <class Op>
  int run(Op&& op) {
    for (;;) {
      int rc = op();
      if (rc == plat::kErrNone) return rc;
      if (rc != plat::kErrLocked || retries_ >= kMaxRetries) return rc;
      pause();
      ++retries_;
    }
  }
  // Record read and write by file number under this rule; the error code is handed back.
  int get(std::int16_t fileNo, std::int64_t recNo, void* buf, std::size_t len);
  int put(std::int16_t fileNo, std::int64_t recNo, const void* buf, std::size_t len);
  int retries() const { return retries_; }

 private:
  static void pause();
  int retries_ = 0;
};
