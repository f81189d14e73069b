/*
 * Helpers for reading numbers, comparing text and names, checking paths and handling small
 * Shift-JIS text files. The file functions build on each other: Fnc_ReadTextLine goes through
 * readTextFile and readFileBytes to Fnc_FileOpenText, which vets the path before the record layer
 * opens it. Fnc_FileOpenText hands an open file number to its caller, who has to close it; the
 * read and write helpers here do so themselves, also after a failure. Most functions report
 * failure by returning false, while the converters numberOf and Fnc_GetFieldText give 0 or empty
 * text instead.
 */
#include "menu/launcher_helpers.h"

#include <pwd.h>
#include <unistd.h>

#include <QString>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "platform/core/filecopy.h"
#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"

namespace {

// Anything at the path, folders included.
bool exists(const std::string& path) {
  plat::PathInfo pi;
  return plat::fs().info(path, pi) == plat::kErrNone && pi.exists;
}

// The number forms the launcher's files use: blanks, an optional sign, digits with at most one
// decimal point, an optional exponent, blanks.
bool readNumber(std::string_view text, double& value) {
  const std::string t = trimBlanks(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // At least one digit is needed, before or after the point: "5." and ".5" pass, "-" and "." do
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over, such as the unit in "12px", makes the whole text no number.
  if (i != t.size()) return false;
  value = std::strtod(t.c_str(), nullptr);
  // A well-formed number too large for a double, such as "1e999", becomes infinite in strtod and
  // is refused here.
  return std::isfinite(value);
}

// Full-width katakana to half width, with the voiced marks as separate characters.
QString halfKatakana(char16_t c) {
  static const char16_t* const kPlain =
      u"ｧｱｨｲｩｳｪｴｫｵｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁｯﾂﾂﾃﾃﾄﾄﾅﾆﾇﾈﾉﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜﾜｲｴｦﾝｳ";
  // Marks per katakana U+30A1..U+30F4: 0 none, 1 voiced, 2 semi-voiced.
  static const char kMark[] =
      "000000000001010101010101010101010100101010000001201201201201200000000000000000000001";
  // Both tables hold one entry for each code from U+30A1 to U+30F4, 84 in all, and share the index
  // k, so they have to be changed together. For ガ, U+30AC, k is 11: the plain letter is ｶ and mark
  // 1 adds U+FF9E, which makes two characters out of one.
  if (c >= 0x30A1 && c <= 0x30F4) {
    const int k = c - 0x30A1;
    QString s = QChar(kPlain[k]);
    if (kMark[k] == '1') s += QChar(0xFF9E);
    if (kMark[k] == '2') s += QChar(0xFF9F);
    return s;
  }
  switch (c) {
    case 0x30FB: return QStringLiteral("･");
    case 0x30FC: return QStringLiteral("ｰ");
    case 0x3001: return QStringLiteral("､");
    case 0x3002: return QStringLiteral("｡");
    case 0x300C: return QStringLiteral("｢");
    case 0x300D: return QStringLiteral("｣");
    case 0x309B: return QStringLiteral("ﾞ");
    case 0x309C: return QStringLiteral("ﾟ");
    case 0x3000: return QStringLiteral(" ");
    default: break;
  }
  // Full-width ASCII sits at a fixed distance from the plain characters: U+FF21 less 0xFEE0 is
  // 0x41, the letter A.
  if (c >= 0xFF01 && c <= 0xFF5E) return QString(QChar(c - 0xFEE0));
  return QString(QChar(c));
}

// Brings text to one form for comparison: hiragana goes to katakana, then to half width, and
// letters go to upper case at the end, after full-width ones have become ASCII. The result can be
// longer than the input, so positions in it do not match positions in the original.
QString fold(std::string_view text) {
  const QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString out;
  for (QChar ch : in) {
    char16_t c = ch.unicode();
    if (c >= 0x3041 && c <= 0x3096) c += 0x60;  // hiragana to katakana
    out += halfKatakana(c);
  }
  return out.toUpper();
}

// Windows wildcards: "*" any run, "?" one character, compared without regard to case.
bool wildMatchIgnoringCase(const QString& pattern, const QString& name) {
  // On a mismatch the match goes back to the latest "*" and lets it take one more character. For
  // "*.TXT" and "A.B.TXT" the first point matches, T then fails against B, and the star grows
  // until it covers "A.B". Earlier stars need no second try, since the latest one can absorb
  // whatever they would have.
  std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  const auto P = pattern.toUpper(), N = name.toUpper();
  while (n < static_cast<std::size_t>(N.size())) {
    if (p < static_cast<std::size_t>(P.size()) && (P[p] == u'?' || P[p] == N[n])) {
      ++p, ++n;
    } else if (p < static_cast<std::size_t>(P.size()) && P[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < static_cast<std::size_t>(P.size()) && P[p] == u'*') ++p;
  return p == static_cast<std::size_t>(P.size());
}

}  // namespace

// Joins the two with one slash between them: "/data" or "/data/" with "/MENU.DAT" gives
// "/data/MENU.DAT". An empty folder yields a path from the root, not a relative one.
bool Fnc_MakeFilePath(std::string_view folder, std::string_view fileName, std::string& path) {
  try {
    std::string result(trimBlanks(folder));
    if (result.empty() || result.back() != '/') result += '/';
    const std::string trimmedName = trimBlanks(fileName);
    // The view points into trimmedName, which therefore has to be a named variable that lives
    // until the path is put together.
    std::string_view name = trimmedName;
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    path = result + std::string(name);
    return true;
  } catch (...) {
    path.clear();
    return false;
  }
}

bool Fnc_IsNumericType(std::string_view text, std::string_view typeName) {
  double v = 0;
  if (!readNumber(text, v)) return false;
  const std::string type = fold(typeName).toStdString();
  // The whole-number types are checked after rounding: "32767.4" fits INTEGER, while "32767.5"
  // rounds to 32768 and does not. The money and floating types are checked on the unrounded value,
  // and an unknown type name gives false.
  const double whole = std::nearbyint(v);  // half to even, as the conversion rounds
  if (type == "INT" || type == "LONG" || type == "LNG") return whole >= -2147483648.0 && whole <= 2147483647.0;
  if (type == "SINT" || type == "INTEGER") return whole >= -32768.0 && whole <= 32767.0;
  if (type == "SMNY") return std::fabs(v) <= 214748.3647;
  if (type == "MNY" || type == "CURRENCY" || type == "CUR") return std::fabs(v) <= 922337203685477.5807;
  if (type == "SINGLE" || type == "SNG") return std::fabs(v) <= FLT_MAX;
  if (type == "DOUBLE" || type == "DBL") return true;
  return false;
}

// Text that is no number gives 0, the same as a written "0"; a caller that must tell them apart
// has to check the text first. "2.5" gives 2 and "3.5" gives 4.
std::int32_t numberOf(std::string_view text) {
  double v = 0;
  if (!readNumber(text, v)) return 0;
  return static_cast<std::int32_t>(std::nearbyint(v));
}

// True as soon as one folded character of letters occurs in text, so full-width "Ａ" matches "a".
// Empty text on either side gives false.
bool Fnc_HasCommonChar(std::string_view letters, std::string_view text) {
  const QString l = fold(letters), t = fold(text);
  for (QChar c : l)
    if (t.contains(c)) return true;
  return false;
}

// A field that cannot be fetched and a field that is empty look the same to the caller.
std::string Fnc_GetFieldText(std::string_view text, std::string_view delimiter, std::int32_t n) {
  std::string field;
  if (!Fnc_GetField(text, delimiter, n, field)) return {};
  return field;
}

// Wildcards are honoured in the last part of the path, where one matching file is enough. The path
// is used as given, without trimming, so callers with padded text trim it first, as
// Fnc_ReadIniText does.
bool Fnc_IsFile(std::string_view rawPath) {
  if (rawPath.empty() || rawPath.back() == '/') return false;
  const std::string path(rawPath);
  const std::size_t slash = path.find_last_of('/');
  // The folder to list: "." for a bare name, "/" for a name directly under the root, otherwise the
  // text before the last slash.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const QString last = QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
  if (last.isEmpty()) return false;
  if (!last.contains(u'*') && !last.contains(u'?')) {
    plat::PathInfo pi;
    return !last.startsWith(u'.') && plat::fs().info(path, pi) == plat::kErrNone && pi.isFile;
  }
  std::vector<std::string> names;
  if (!plat::listPlainFiles(folder, names)) return false;
  for (const auto& n : names)
    if (wildMatchIgnoringCase(last, QString::fromStdString(n))) return true;
  return false;
}

bool Fnc_GetUserName(std::string& userName) {
  // The account of the effective user comes first; the USER variable, which the environment can
  // set to anything, serves when the account has no name to give.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) {
    userName = pw->pw_name;
    return true;
  }
  if (const char* env = std::getenv("USER"); env && *env) {
    userName = env;
    return true;
  }
  userName.clear();
  return false;
}

// Checks the form of the path and does not look at the disk. A part may not begin or end with a
// point, so "/a/.b", "/a./b" and any "..", are refused while "/a.b/c" passes. The root alone is
// too short, and a trailing slash is refused as well.
bool Fnc_IsFullPath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  if (path.back() == '.' || path.back() == '/') return false;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    if (std::string_view(":,;*?<>\"|").find(c) != std::string_view::npos) return false;
    const char prev = path[i - 1];
    if (c == '/' && prev == '/') return false;
    if ((c == '.' && prev == '/') || (c == '/' && prev == '.')) return false;
  }
  return true;
}

bool Fnc_FileOpenText(std::string_view rawPath, std::int16_t& fileNo, bool highRange, std::int16_t mode,
                      std::int16_t lockKind, std::int16_t recordLength, std::int16_t& errCode) {
  // False with errCode still 0 means that the arguments were refused before the disk was looked
  // at. fileNo is set on success alone.
  errCode = 0;
  const std::string path = trimBlanks(rawPath);
  if (path.empty()) return false;
  if (mode != kTextInput && mode != kTextOutput && mode != kTextAppend) return false;
  if (lockKind < kLockNone || lockKind > kLockShared) return false;
  if (mode == kTextInput) {
    // Input opens existing files only; the record layer would make a missing one.
    if (!exists(path)) {
      errCode = 53;  // file not found
      return false;
    }
  }
  // Only a plain file is one of the launcher's text files: a pipe put under a menu file's or
  // MenuInfo.DAT's name held the launcher in its open, waiting for a writer for ever, its window
  // never shown; a device is no text either. Looked at, not opened, as a missing file is.
  if (plat::PathInfo pi; plat::fs().info(path, pi, /*noFollow=*/true) == plat::kErrNone && pi.exists && !pi.isFile) {
    errCode = plat::kErrAccess;
    return false;
  }
  std::int16_t no = 0;
  const std::int16_t access = mode == kTextInput ? kAccessRead : kAccessReadWrite;
  if (!Fnc_FileOpenBinary("", path, no, highRange, access, kLockShared, errCode)) return false;
  if (mode == kTextOutput) {
    if (int rc = fileOf(no)->truncate(0); rc != 0) {
      // The close gets its own code variable so that the caller sees why the truncation failed,
      // not how the close went.
      std::int16_t ignored = 0;
      Fnc_FileClose(no, ignored);
      errCode = static_cast<std::int16_t>(rc);
      return false;
    }
  }
  fileNo = no;
  return true;
}

std::string trimBlanks(std::string_view text) { return Fnc_CutAtNulAndTrim(text, 1); }

// Changes the ASCII letters alone. The bytes of other characters in UTF-8 are 0x80 and above and
// pass through unchanged.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool readTextFile(std::string_view path, std::string& bytes) { return readFileBytes(path, kMaxTextFileBytes, bytes); }

// After a failed read, bytes may already have its full size without holding the file's contents,
// so callers have to go by the result. A file longer than maxBytes fails before memory is taken
// for it.
bool readFileBytes(std::string_view path, std::int64_t maxBytes, std::string& bytes) {
  bytes.clear();
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenText(path, no, false, kTextInput, kLockShared, 0, err)) return false;
  plat::RecordFile* f = fileOf(no);
  const std::int64_t size = f->size();
  // A menu file or INI is a few kilobytes, a button's picture not much more: one grown past any of
  // them (a damaged disk, a file dropped in its place) is one that cannot be read, not a whole read
  // that ends the launcher.
  bool ok = size >= 0 && size <= maxBytes;
  if (ok) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    // Record positions count from 1, so this reads from the start of the file. An empty file
    // succeeds without a read.
    ok = size == 0 || f->read(1, bytes.data(), bytes.size()) == 0;
  }
  // The file is closed also when reading failed.
  Fnc_FileClose(no, err);
  return ok;
}

bool Fnc_WriteTextFile(std::string_view path, std::string_view text) {
  std::int16_t no = 0, err = 0;
  // Opening for output empties the file, so from here on the old contents are gone even if the
  // write fails.
  if (!Fnc_FileOpenText(path, no, false, kTextOutput, kLockWrite, 0, err)) return false;
  const std::string bytes = plat::sjis::encode(text) + "\r\n";
  const bool ok = fileOf(no)->write(1, bytes.data(), bytes.size()) == 0;
  const bool closed = Fnc_FileClose(no, err);
  // The close runs whether or not the write succeeded, and its own failure makes the result false
  // too.
  return ok && closed;
}

bool Fnc_ReadTextLine(std::string_view path, std::string& line) {
  line.clear();
  std::string bytes;
  if (!readTextFile(path, bytes)) return false;
  // Without a line end, find_first_of gives npos and substr takes the whole file as the line. An
  // empty file gives an empty line and true.
  line = plat::sjis::decode(bytes.substr(0, bytes.find_first_of("\r\n")));
  return true;
}

// Finds the real spelling of a path on a case-sensitive disk, one folder at a time:
// "/Data/menu.dat" becomes "/data/MENU.DAT" if that is what exists. An exact name is preferred at
// each level; otherwise the first entry in listing order that matches is taken.
std::string findIgnoringCase(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  std::string found = path.front() == '/' ? "/" : "";
  std::size_t start = path.front() == '/' ? 1 : 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      std::string next = found + part;
      if (!exists(next)) {
        // Any entry, folders included, of the folder read so far.
        const QString want = QString::fromStdString(part).toUpper();
        bool matched = false;
        std::vector<std::string> names;
        if (plat::fs().listDir(found.empty() ? "." : found, names) == plat::kErrNone)
          for (const std::string& name : names)
            if (QString::fromStdString(name).toUpper() == want) {
              next = found + name;
              matched = true;
              break;
            }
        // With one part unmatched the path goes back as it was given, not half corrected.
        if (!matched) return path;
      }
      found = next;
      // The slash is put back between parts, so that found names the folder to list in the next
      // turn.
      if (end < path.size()) found += '/';
    }
    start = end + 1;
  }
  return found;
}
