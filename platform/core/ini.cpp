#include "platform/core/ini.h"

#include <algorithm>
#include <cctype>

#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"

namespace plat::ini {
namespace {

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

// One line of the file: its text, and the bytes it was read from, its line end included (empty for
// a line a write makes or changes). A write gives every line it did not change its stored bytes
// back: a character with two codes, bytes that are no Shift-JIS and the file's own line ends stay
// as they were in lines nobody edited.
struct Line {
  Line(std::string t, std::string bytes = {}) : text(std::move(t)), stored(std::move(bytes)) {}
  std::string text, stored;
};

// What lies under the INI's name: a link planted there is neither read nor written through (a
// write would leave the INI text wherever it points), and reads as a file that cannot be read.
bool regularOrMissing(const std::string& path, plat::PathInfo& pi) {
  return plat::fs().info(path, pi, /*noFollow=*/true) == plat::kErrNone && (!pi.exists || pi.isFile);
}

// The file as UTF-8 lines without line ends; false when it cannot be read (a missing file reads as
// no lines, with missing set). A file removed between the look and the open (a clerk registering
// again, a copy put in its place) is missing too, not one that cannot be read. The bytes are cut at
// LF before they are decoded: LF is never the second byte of a character.
bool loadLines(const std::string& path, std::vector<Line>& lines, bool* missing = nullptr) {
  plat::PathInfo pi;
  const bool known = regularOrMissing(path, pi);
  if (missing) *missing = known && !pi.exists;
  if (!known || !pi.exists) return false;
  std::string bytes;
  // Not read whole into memory past the bound, and so not replaced by a write either: what it holds
  // under the value asked for may be damaged too.
  if (const int rc = plat::fs().readWhole(path, bytes, plat::kOpenRead, kMaxIniBytes); rc != plat::kErrNone) {
    if (missing) *missing = rc == plat::kErrFileNotFound;
    return false;
  }
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
    std::string_view body = std::string_view(bytes).substr(pos, (nl == std::string::npos ? end : nl) - pos);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    lines.emplace_back(sjis::decode(body), bytes.substr(pos, end - pos));
    pos = end;
  }
  return true;
}

bool saveLines(const std::string& path, const std::vector<Line>& lines) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.stored.empty()) {
      bytes += sjis::encode(l.text);
      bytes += "\r\n";
      continue;
    }
    bytes += l.stored;
    // The file's last line may end without a line end; a line written behind it needs one.
    if (l.stored.back() != '\n' && i + 1 < lines.size()) bytes += "\r\n";
  }
  // Every program reads the INI at its start: a write stopped anywhere leaves the old file or the
  // new one whole, with the permissions the old one had.
  plat::PathInfo pi;
  if (!regularOrMissing(path, pi)) return false;
  return plat::fs().replaceWhole(path, bytes, pi.exists ? pi.mode : plat::FileSystem::kModeAsMade) == plat::kErrNone;
}

// The lines a write starts from. A file that exists but cannot be read must not be replaced by one
// holding only the new key: the write fails and the file stays as it is.
bool loadForWrite(const std::string& path, std::vector<Line>& lines) {
  bool missing = false;
  return loadLines(path, lines, &missing) || missing;
}

bool isSectionLine(const std::string& line, std::string* name) {
  std::string t = trim(line);
  if (t.empty() || t[0] != '[') return false;
  if (name) {
    std::size_t close = t.find(']');
    *name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  return true;
}

bool isComment(const std::string& line) {
  std::string t = trim(line);
  return t.empty() || t[0] == ';';
}

// [first, last) line indices of the first section of that name; first is the header line.
bool findSection(const std::vector<Line>& lines, const std::string& section, std::size_t& first,
                 std::size_t& last) {
  std::string want = trim(section), name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (isSectionLine(lines[i].text, &name) && iequal(name, want)) {
      first = i;
      last = i + 1;
      while (last < lines.size() && !isSectionLine(lines[last].text, nullptr)) ++last;
      return true;
    }
  }
  return false;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
  if (isComment(line)) return false;
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = trim(std::string_view(line).substr(0, eq));
  value = trim(std::string_view(line).substr(eq + 1));
  return true;
}

// Index behind the last non-blank line of the section, where a new key goes.
std::size_t insertionPoint(const std::vector<Line>& lines, std::size_t first, std::size_t last) {
  std::size_t at = last;
  while (at > first + 1 && trim(lines[at - 1].text).empty()) --at;
  return at;
}

}  // namespace

bool holds(std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  return sjis::decode(sjis::encode(text)) == text;
}

std::string readString(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& def, std::size_t maxBytes, bool* unreadable, bool* missing,
                       bool* notText) {
  if (notText) *notText = false;
  std::vector<Line> lines;
  bool absent = false;
  const bool loaded = loadLines(path, lines, &absent);
  if (unreadable) *unreadable = !loaded && !absent;
  if (missing) *missing = absent;
  if (!loaded) return def;
  std::size_t first = 0, last = 0;
  if (!findSection(lines, section, first, last)) return def;
  std::string want = trim(key), k, v;
  for (std::size_t i = first + 1; i < last; ++i) {
    if (keyOf(lines[i].text, k, v) && iequal(k, want)) {
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      if (sjis::byteLength(v) > maxBytes) v = sjis::left(v, maxBytes);
      // The key is the name asked for, so whatever is no text on its line is in the value.
      if (notText) *notText = !sjis::isText(lines[i].stored);
      return v;
    }
  }
  return def;
}

bool writeString(const std::string& path, const std::string& section, const std::string& key,
                 const std::optional<std::string>& value) {
  if (!holds(section) || !holds(key) || (value && !holds(*value))) return false;
  std::vector<Line> lines;
  if (!loadForWrite(path, lines)) return false;
  std::size_t first = 0, last = 0;
  std::string want = trim(key), k, v;
  if (!findSection(lines, section, first, last)) {
    if (!value) return true;
    if (!lines.empty() && !trim(lines.back().text).empty()) lines.emplace_back("");
    lines.push_back("[" + trim(section) + "]");
    lines.push_back(want + "=" + *value);
    return saveLines(path, lines);
  }
  for (std::size_t i = first + 1; i < last; ++i) {
    if (keyOf(lines[i].text, k, v) && iequal(k, want)) {
      if (value)
        lines[i] = Line(k + "=" + *value);
      else
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      return saveLines(path, lines);
    }
  }
  if (!value) return true;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertionPoint(lines, first, last)), want + "=" + *value);
  return saveLines(path, lines);
}

bool deleteSection(const std::string& path, const std::string& section) {
  std::vector<Line> lines;
  bool missing = false;
  if (!loadLines(path, lines, &missing)) return missing;
  std::size_t first = 0, last = 0;
  if (!findSection(lines, section, first, last)) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last));
  return saveLines(path, lines);
}

std::vector<std::string> readSection(const std::string& path, const std::string& section) {
  std::vector<Line> lines;
  std::vector<std::string> out;
  if (!loadLines(path, lines)) return out;
  std::size_t first = 0, last = 0;
  if (!findSection(lines, section, first, last)) return out;
  for (std::size_t i = first + 1; i < last; ++i)
    if (!isComment(lines[i].text)) out.push_back(trim(lines[i].text));
  return out;
}

bool writeSection(const std::string& path, const std::string& section, const std::vector<std::string>& body) {
  if (!holds(section) || !std::all_of(body.begin(), body.end(), [](const std::string& l) { return holds(l); }))
    return false;
  std::vector<Line> lines;
  if (!loadForWrite(path, lines)) return false;
  std::size_t first = 0, last = 0;
  if (!findSection(lines, section, first, last)) {
    if (!lines.empty() && !trim(lines.back().text).empty()) lines.emplace_back("");
    lines.push_back("[" + trim(section) + "]");
    lines.insert(lines.end(), body.begin(), body.end());
    return saveLines(path, lines);
  }
  std::size_t end = insertionPoint(lines, first, last);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first + 1), lines.begin() + static_cast<std::ptrdiff_t>(end));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first + 1), body.begin(), body.end());
  return saveLines(path, lines);
}

}  // namespace plat::ini
