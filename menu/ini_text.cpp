/*
 * Reads an INI file into one UTF-8 text with uniform line ends and looks values up in it.
 * Fnc_ReadIniText does the decoding and trimming once, and Fnc_GetIniValue relies on that shape:
 * it finds sections and keys by searching for CR LF directly followed by the name, so a line with
 * leading blanks would not be found.
 */
#include "menu/ini_text.h"

#include <QString>

#include "menu/launcher_helpers.h"
#include "platform/core/sjis.h"

namespace {

QString trimmedBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

// Upper case one UTF-16 unit at a time, so that every position in the copy is the same position
// in the original.
QString upperSameLength(const QString& s) {
  QString out = s;
  for (QChar& c : out) c = c.toUpper();
  return out;
}

}  // namespace

bool Fnc_ReadIniText(std::string_view path, std::string& iniText) {
  iniText.clear();
  const std::string trimmed = trimBlanks(path);
  if (trimmed.empty() || !Fnc_IsFile(trimmed)) return false;
  std::string bytes;
  if (!readTextFile(trimmed, bytes)) return false;
  // A line ends at CR LF, at a CR alone, or at a LF alone (files written on this platform).
  std::string out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // Lines are cut before decoding, which is sound because CR and LF do not occur as the second
    // byte of a Shift-JIS character.
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    if (!line.empty()) out += trimmedBlanks(QString::fromStdString(plat::sjis::decode(line))).toStdString() + "\r\n";
    start = end;
    // CR LF is taken as one line end by stepping over both in turn; a lone CR or LF passes just
    // one of the tests.
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  iniText = std::move(out);
  return true;
}

bool Fnc_GetIniValue(std::string_view iniText, std::string_view section, std::string_view key, std::string& value) {
  value.clear();
  try {
    const QString text = QString::fromUtf8(iniText.data(), static_cast<qsizetype>(iniText.size()));
    if (trimmedBlanks(text).isEmpty()) return true;
    const QString crlf = QStringLiteral("\r\n");
    // The added CR LF lets a section on the very first line match the same pattern as later ones.
    const QString original = crlf + text;
    // The search runs in the upper-case copy and the value is cut from the original at the same
    // positions, so its case survives.
    const QString w = upperSameLength(original);
    const QString header = crlf + u'[' + upperSameLength(QString::fromUtf8(section.data(), section.size())) + u']';
    const qsizetype headerAt = w.indexOf(header);
    if (headerAt < 0) return true;
    // Searching from headerAt + 1 keeps the section's own header from being taken as its end.
    qsizetype sectionEnd = w.indexOf(crlf + u'[', headerAt + 1);
    if (sectionEnd < 0) sectionEnd = w.size();
    const QString keyUpper = upperSameLength(QString::fromUtf8(key.data(), key.size()));
    const QString keyLine = crlf + keyUpper;
    qsizetype from = headerAt + header.size();
    for (;;) {
      const qsizetype at = w.indexOf(keyLine, from);
      if (at < 0) return true;
      const qsizetype after = at + keyLine.size();
      if (after < w.size() && w[after] != u' ' && w[after] != u'=') {
        from = at + 1;  // a longer key that begins with this one
        continue;
      }
      // The key search itself does not stop at the section's end, so a match in a later section is
      // turned down here.
      if (at >= sectionEnd) return true;
      qsizetype lineEnd = w.indexOf(crlf, after);
      if (lineEnd < 0) lineEnd = w.size();
      const qsizetype eq = w.indexOf(u'=', after);
      if (eq < 0 || eq > lineEnd) return true;  // no "=" on the key's own line
      const qsizetype start = eq + 1;
      qsizetype end = w.indexOf(crlf, start);
      // On a last line without CR LF, the value ends at character 26, the old end-of-file mark, if
      // there is one.
      if (end < 0) end = w.indexOf(QChar(26), start);
      if (end < 0) end = w.size();
      value = trimmedBlanks(original.mid(start, end - start)).toStdString();
      return true;
    }
  } catch (...) {
    value.clear();
    return false;
  }
}

bool Fnc_ClearIniText(std::string& iniText) {
  iniText.clear();
  return false;
}
