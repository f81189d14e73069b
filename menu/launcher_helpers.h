#pragma once
// The launcher's own small helpers: path joining, the typed number test, the group-letter test,
// fields, one-line text files, the user name and the full-path test. None shows a message; each
// reports failure through its result. Texts are UTF-8 here and Shift-JIS in the files.
//
// Paths use "/" where the launcher's files were written with "\": a full path begins with "/", and
// there are no drive or network forms.
#include <cstdint>
#include <string>
#include <string_view>

// Open modes and lock kinds of Fnc_FileOpenText.
enum : std::int16_t { kTextInput = 1, kTextOutput = 2, kTextAppend = 8 };

// folder trimmed, one "/" unless it ends with one, then the file name trimmed with one leading "/"
// dropped. False, path empty, only on a failure.
bool Fnc_MakeFilePath(std::string_view folder, std::string_view fileName, std::string& path);
// True when the text is a number that converts to the named type ("INT", "LONG", "LNG", "SINT",
// "INTEGER", "SMNY", "MNY", "CURRENCY", "CUR", "SINGLE", "SNG", "DOUBLE", "DBL", any case) without
// overflow; integer types round a fraction to the nearest whole number (half to even).
bool Fnc_IsNumericType(std::string_view text, std::string_view typeName);
// Converts a text that passed Fnc_IsNumericType(text, "INTEGER") or "LONG" as the test did.
std::int32_t numberOf(std::string_view text);
// True when a character of `letters` occurs in `text`, both folded (hiragana to katakana, full
// width to half width, lower to upper case).
bool Fnc_HasCommonChar(std::string_view letters, std::string_view text);
// The n-th field (from 1) of the text cut at the delimiter; the foundation's Fnc_GetField rule.
std::string Fnc_GetFieldText(std::string_view text, std::string_view delimiter, std::int32_t n);
// True when an ordinary, not hidden file answers to the path; "*" and "?" in its last part match.
bool Fnc_IsFile(std::string_view path);
// The login name of the user running the launcher.
bool Fnc_GetUserName(std::string& userName);
// True for a full path: "/" first, not ending in "." or "/", no empty component, no "." next to a
// "/", none of : , ; * ? < > " |.
bool Fnc_IsFullPath(std::string_view path);
// Opens a text file under a file number of the foundation's table (high range 256-511, else
// 1-255). mode: kTextInput, kTextOutput (replaces), kTextAppend; lockKind 0 to 4. Bad arguments
// answer false with error number 0; a failed open false with its error number, fileNo untouched.
// Anything but a plain file under the name (a pipe, a folder, a link) is a failed open.
bool Fnc_FileOpenText(std::string_view path, std::int16_t& fileNo, bool highRange, std::int16_t mode,
                      std::int16_t lockKind, std::int16_t recordLength, std::int16_t& errCode);
// Replaces the file by one line: the text and CR LF, in Shift-JIS.
bool Fnc_WriteTextFile(std::string_view path, std::string_view text);
// The first line of the file (to CR LF, CR or LF), decoded from Shift-JIS; empty and false when
// the file cannot be read.
bool Fnc_ReadTextLine(std::string_view path, std::string& line);

// Every byte of a file, opened for input and shared; false when it cannot be opened or read, or
// is longer than maxBytes.
bool readFileBytes(std::string_view path, std::int64_t maxBytes, std::string& bytes);
// The same for a text file, at most kMaxTextFileBytes long.
inline constexpr std::int64_t kMaxTextFileBytes = std::int64_t{1} << 20;
bool readTextFile(std::string_view path, std::string& bytes);
// The text without the blanks (the space character) at either end.
std::string trimBlanks(std::string_view text);
// ASCII letters in upper case: the launcher's keywords (EXIT, MENU, TRUE) are ASCII.
std::string upperAscii(std::string text);
// A path in the launcher's folder found as Windows finds it, without regard to case: each part
// that does not exist as written is matched against the entries of its folder ignoring case. The
// path as written when nothing matches.
std::string findIgnoringCase(const std::string& path);
