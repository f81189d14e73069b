#pragma once
// INI files as the Windows profile functions treat them: section and key names compared without
// regard to case, blanks around names and values ignored, the first occurrence wins, a value in
// matching quotes loses them. Files are Shift-JIS with CR LF; texts here are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

// The longest file read as an INI. The suite's INI files hold a few lines; one longer than this is
// damaged (a disk that lost its blocks, a file grown by a stray writer), and is read as a file that
// cannot be read rather than whole into memory, where one of gigabytes ended every program's start.
inline constexpr std::int64_t kMaxIniBytes = std::int64_t{1} << 20;

// The value, or def when the file, section or key is absent. A value longer than maxBytes
// Shift-JIS bytes is cut there (the profile call's buffer). unreadable, where given, tells a file
// that is there but could not be read (a read that failed, a link, a folder) from a missing one:
// both give def; so does a file longer than kMaxIniBytes, which counts as one that cannot be read.
// missing, where given, tells the missing file: nothing under the name, or nothing left there by
// the time it was opened. notText, where given, tells a value whose stored bytes are no Shift-JIS
// text (sjis::isText), which reads with the stand-in in place of what it cannot read.
std::string readString(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& def = {}, std::size_t maxBytes = 32766, bool* unreadable = nullptr,
                       bool* missing = nullptr, bool* notText = nullptr);

// True when the INI can hold the text as it is: every character has a Shift-JIS code that reads
// back as that character, and no line end or NUL is in it. Where Windows stores '?' for such a
// character, a write here refuses the text, so that no reader finds another name than was written.
bool holds(std::string_view text);

// Sets key=value in section, creating the file and the section when missing. A missing value
// (nullopt) deletes the key. False when the file cannot be written, or is a link, or when the INI
// cannot hold a name or the value; the old file then stays whole.
bool writeString(const std::string& path, const std::string& section, const std::string& key,
                 const std::optional<std::string>& value);

// Deletes a whole section.
bool deleteSection(const std::string& path, const std::string& section);

// The lines of a section ("key=value" as stored, comments and blank lines left out).
std::vector<std::string> readSection(const std::string& path, const std::string& section);

// Replaces every line of the section with the given lines, creating file and section when missing;
// false, nothing written, as writeString.
bool writeSection(const std::string& path, const std::string& section, const std::vector<std::string>& lines);

}  // namespace plat::ini
