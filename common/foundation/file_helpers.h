#pragma once
// The file helpers of the management program, the backup and restore and the launcher: a file's
// times and attributes, an existence test, a copy that keeps the source's times and attributes, and
// an INI writer. They show no messages; every one reports success as its result.
//
// Times cross the interface in local time, as the clerk reads them; the conversion uses the offset
// from UTC in force now, so a time read and written back is the same instant. Attributes are the
// bits the stored callers test: kAttrReadOnly (1) is the absence of the owner's write bit,
// kAttrDirectory (16) a folder, kAttrNormal (128) anything with neither. A file's creation time
// cannot be set here.
#include <cstdint>
#include <string>

// Time kinds.
enum : std::int16_t { kFileTimeCreation = 0, kFileTimeAccess = 1, kFileTimeWrite = 2 };

inline constexpr std::int32_t kAttrReadOnly = 0x1;
inline constexpr std::int32_t kAttrDirectory = 0x10;
inline constexpr std::int32_t kAttrNormal = 0x80;

// A point in time as the clerk reads it (local time), to the millisecond.
struct Typ_SystemTime {
  std::int16_t wYear = 0;
  std::int16_t wMonth = 0;
  std::int16_t wDayOfWeek = 0;  // 0 = Sunday
  std::int16_t wDay = 0;
  std::int16_t wHour = 0;
  std::int16_t wMinute = 0;
  std::int16_t wSecond = 0;
  std::int16_t wMilliseconds = 0;
  friend bool operator==(const Typ_SystemTime&, const Typ_SystemTime&) = default;
};

// The time of the kind asked for; false when the file cannot be opened for reading, which includes a
// file that another program holds open.
bool Fnc_GetFileTime(const std::string& fileName, std::int16_t kind, Typ_SystemTime& time);
// Replaces the time of the kind asked for; false when the file cannot be opened for reading and then
// for writing (a read-only file cannot). The creation time is kept by the file system: asking to
// set it changes nothing and is not a failure.
bool Fnc_SetFileTime(const std::string& fileName, std::int16_t kind, const Typ_SystemTime& time);
// Sets the attribute bits; only kAttrReadOnly can be changed on this platform. False for a missing
// file or the value -1 (the attributes of a file that could not be reached).
bool Fnc_SetFileAttr(const std::string& fileName, std::int32_t attributes);
// Always true; attributes -1 when the file does not exist.
bool Fnc_GetFileAttr(const std::string& fileName, std::int32_t& attributes);
// True when a file or folder of that name exists; '*' and '?' in the last part of the name match
// any entry of the folder.
bool Fnc_FileExists(const std::string& fileName);
// Copies the file and gives the copy the source's times and attributes (read-only included). With
// failIfExists 0 an existing destination is replaced, unless it is read-only or open in any
// program; otherwise an existing destination fails the copy. The first failing step ends the copy
// with false and nothing is undone; the destination is replaced whole or not at all.
bool Fnc_CopyFileKeepTime(const std::string& source, const std::string& destination, std::int32_t failIfExists);
// What a copy's permission bits are: the source's, read-only included, or those a program gives a
// file it makes in the destination's folder (whatever the source's: a backup on a disc is read-only,
// and a data file restored from it must still be written by every program).
enum class CopiedMode { Source, AsMade };
// The same; error receives the platform error of the step that failed (kErrLocked: the destination
// is open in another program; kErrReadOnlyFs also for a read-only destination file), kErrNone on
// success.
bool Fnc_CopyFileKeepTime(const std::string& source, const std::string& destination, std::int32_t failIfExists,
                          int& error, CopiedMode mode = CopiedMode::Source);
// Writes key = value into the section, creating the file and the section when missing; false for a
// blank key (nothing written) or when the file cannot be written.
bool Fnc_WriteIni(const std::string& iniPath, const std::string& section, const std::string& key,
                  const std::string& value);
