/*
 * Turns what was typed into a date, time, date-and-time or year-month field (modes 1 to 4) into
 * one fixed form: yyyy/mm/dd, hh:mm:ss, both, or yyyy/mm. The trimmed text is first tried as it
 * stands by recognise; only when that refuses it does the mode's own helper complete it from its
 * length, a leading era mark and today's year and month. The candidate then goes through recognise
 * once more, so the helpers may build nonsense and leave the refusal to that second reading. The
 * output is emptied at the start and filled only on success.
 */
#include "common/foundation/datetime.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

// The rules count characters, not bytes (an era mark may be a kanji), so the work is done on code
// points.
using Chars = std::u32string;

// Decodes UTF-8 by the length the lead byte announces. After a broken start only one byte is
// skipped, so a sound character right behind it is still read.
Chars toChars(std::string_view s) {
  Chars out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // A broken sequence stands as one character that no rule accepts.
    out.push_back(ok ? cp : U'\uFFFD');
    i += ok ? len : 1;
  }
  return out;
}

// Widens byte by byte, which is right only for 7-bit text such as the snprintf results passed
// here.
Chars ascii(std::string_view s) { return Chars(s.begin(), s.end()); }

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// True for an empty text, so number tests for emptiness itself.
bool allDigits(const Chars& s) {
  for (char32_t c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Strips only the single-byte blank; a full-width one stays and makes the later reading fail.
Chars trim(const Chars& s) {
  std::size_t b = s.find_first_not_of(U' ');
  if (b == Chars::npos) return {};
  return s.substr(b, s.find_last_not_of(U' ') - b + 1);
}

// Characters a to b, counted from 1; shorter or empty where the text ends earlier.
Chars mid(const Chars& s, std::size_t a, std::size_t b) {
  if (a > s.size()) return {};
  return s.substr(a - 1, b - a + 1);
}

struct Moment {
  int year = 1899, month = 12, day = 30;  // a time alone stands on the zero date
  int hour = 0, minute = 0, second = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it indexes kDays. 2024/02/29 passes as 29 <= 28 + 1, 2023/02/29 does
// not.
bool dateExists(int y, int m, int d) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
}

// A number of 1 to maxDigits single-byte digits.
std::optional<int> number(const Chars& s, std::size_t maxDigits) {
  // The length cap, 4 at most among the callers, also keeps the sum below from overflowing.
  if (s.empty() || s.size() > maxDigits || !allDigits(s)) return std::nullopt;
  int v = 0;
  for (char32_t c : s) v = v * 10 + static_cast<int>(c - U'0');
  return v;
}

struct Era {
  char32_t letter, kanji;
  int year, month, day;  // its first day
};
// An era holds only its first day, no last one: H35 is still read, as 1989 + 35 - 1 = 2023.
constexpr Era kEras[] = {
    {U'M', U'明', 1868, 1, 1},   {U'T', U'大', 1912, 7, 30}, {U'S', U'昭', 1926, 12, 25},
    {U'H', U'平', 1989, 1, 8},   {U'R', U'令', 2019, 5, 1},
};

const Era* eraOf(char32_t c) {
  if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
  for (const Era& e : kEras)
    if (c == e.letter || c == e.kanji) return &e;
  return nullptr;
}

// A year as typed: digits (one or two take the two-digit-year window), or an era mark directly
// followed by the era year. The era, when there is one, is handed back for the first-day check.
std::optional<int> yearOf(const Chars& s, const Era*& era) {
  // Era year 1 is the year of the first day, hence the - 1: R6 gives 2019 + 6 - 1 = 2024. The mark
  // is a single character and digits must follow at once, so 令和6 and 令元 are refused.
  era = s.empty() ? nullptr : eraOf(s[0]);
  if (era) {
    auto n = number(s.substr(1), 2);
    if (!n || *n < 1) return std::nullopt;
    return era->year + *n - 1;
  }
  auto y = number(s, 4);
  if (!y) return std::nullopt;
  // The window goes by the number of characters typed, not by the value: 29 is 2029, 30 is 1930,
  // but 0029 stays the year 29.
  if (s.size() <= 2) return *y < 30 ? 2000 + *y : 1900 + *y;
  return *y;
}

bool setDate(Moment& m, int y, int mo, int d, const Era* era) {
  if (!dateExists(y, mo, d)) return false;
  // Compares year, month and day in that order, so R1/4/30 is refused and R1/5/1 accepted. On any
  // refusal m keeps its former value.
  if (era && std::array{y, mo, d} < std::array{era->year, era->month, era->day}) return false;
  m.year = y;
  m.month = mo;
  m.day = d;
  return true;
}

bool readDate(const Chars& s, int currentYear, Moment& m) {
  if (s.empty()) return false;
  const Era* era = nullptr;
  std::size_t nen = s.find(U'年'), gatsu = s.find(U'月'), nichi = s.find(U'日');
  if (nen != Chars::npos || gatsu != Chars::npos || nichi != Chars::npos) {
    // [year 年] month 月 day 日, nothing behind.
    if (gatsu == Chars::npos || nichi != s.size() - 1 || gatsu > nichi) return false;
    int y = currentYear;
    std::size_t monthStart = 0;
    if (nen != Chars::npos) {
      // With 年 behind 月 the length gatsu - monthStart below would wrap round, so the order is
      // settled first.
      if (nen > gatsu) return false;
      auto yy = yearOf(s.substr(0, nen), era);
      if (!yy) return false;
      y = *yy;
      monthStart = nen + 1;
    }
    auto mo = number(s.substr(monthStart, gatsu - monthStart), 2);
    auto d = number(s.substr(gatsu + 1, nichi - gatsu - 1), 2);
    return mo && d && setDate(m, y, *mo, *d, era);
  }
  // Numbers separated by single "/", "-" or blanks; an era mark sticks to the era year.
  std::array<Chars, 3> parts;
  std::size_t count = 0;
  Chars cur;
  for (char32_t c : s) {
    if (c == U'/' || c == U'-' || c == U' ') {
      // An empty cur means a leading or doubled separator. The count test refuses a fourth part
      // before it could be written past the end of parts. Different separators may be mixed, as in
      // 2024/5-1.
      if (cur.empty() || count == 2) return false;
      parts[count++] = cur;
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (cur.empty()) return false;
  parts[count++] = cur;
  if (count == 3) {
    auto y = yearOf(parts[0], era);
    auto mo = number(parts[1], 2), d = number(parts[2], 2);
    return y && mo && d && setDate(m, *y, *mo, *d, era);
  }
  if (count == 2) {
    auto mo = number(parts[0], 2), d = number(parts[1], 2);
    return mo && d && setDate(m, currentYear, *mo, *d, nullptr);
  }
  // A single run of digits such as 0501 is no date here; this refusal is what hands it on to the
  // completion by length.
  return false;
}

bool readTime(const Chars& s, Moment& m) {
  std::array<int, 3> v = {0, 0, 0};
  std::size_t count = 0, start = 0;
  for (;;) {
    std::size_t colon = s.find(U':', start);
    // Stops a fourth part before it is stored behind the end of v. Seconds may be missing and stay
    // 0, but hours alone are refused.
    if (count == 3) return false;
    auto n = number(s.substr(start, colon == Chars::npos ? Chars::npos : colon - start), 2);
    if (!n) return false;
    v[count++] = *n;
    if (colon == Chars::npos) break;
    start = colon + 1;
  }
  if (count < 2 || v[0] > 23 || v[1] > 59 || v[2] > 59) return false;
  m.hour = v[0];
  m.minute = v[1];
  m.second = v[2];
  return true;
}

// Reads a text as a date, a time, or a date and a time, the way the date fields accept it.
std::optional<Moment> recognise(const Chars& text, int currentYear) {
  Chars t = trim(text);
  Moment m;
  if (t.find(U':') == Chars::npos) return readDate(t, currentYear, m) ? std::optional(m) : std::nullopt;
  // The last blank parts date from time, as the date may hold blanks itself: "2024 5 1 10:30"
  // splits into "2024 5 1" and "10:30". Without a date part the Moment keeps its zero date.
  std::size_t blank = t.rfind(U' ');
  Chars timePart = blank == Chars::npos ? t : t.substr(blank + 1);
  Chars datePart = blank == Chars::npos ? Chars() : trim(t.substr(0, blank));
  if (!readTime(timePart, m)) return std::nullopt;
  if (!datePart.empty() && !readDate(datePart, currentYear, m)) return std::nullopt;
  return m;
}

std::string formatDate(const Moment& m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", m.year, m.month, m.day);
  return buf;
}

std::string formatTime(const Moment& m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", m.hour, m.minute, m.second);
  return buf;
}

// The cut at 7 characters relies on the four-digit year, which dateExists ensures.
std::string formatYearMonth(const Moment& m) { return formatDate(m).substr(0, 7); }

// The mode-1 completion of a short date. eraRow: a text not starting with a digit is read as
// mark, era year, MMDD; numberTest: a text of one or two characters must be digits.
std::optional<Chars> shortDate(const Chars& s, bool eraRow, bool numberTest, const Chars& Y, const Chars& M) {
  const Chars slash = U"/";
  // R060501 becomes R06/05/01, that is 2024/05/01. An empty text becomes "//", which readDate
  // refuses.
  if (eraRow && (s.empty() || !isDigit(s[0]))) return mid(s, 1, 3) + slash + mid(s, 4, 5) + slash + mid(s, 6, 7);
  switch (s.size()) {
    case 0:
    case 1:
    case 2:
      if (numberTest && !allDigits(s)) return std::nullopt;
      return Y + slash + M + slash + s;
    // With today in May 2024, 15 gives 2024/05/15 and 0501 gives 2024/05/01; 240501 becomes
    // 24/05/01 and takes the two-digit-year window. Lengths 3, 5 and 7 are ambiguous and refused.
    case 4: return Y + slash + mid(s, 1, 2) + slash + mid(s, 3, 4);
    case 6: return mid(s, 1, 2) + slash + mid(s, 3, 4) + slash + mid(s, 5, 6);
    case 8: return mid(s, 1, 4) + slash + mid(s, 5, 6) + slash + mid(s, 7, 8);
    default: return std::nullopt;
  }
}

// The mode-2 completion: two digits each for hours, minutes and seconds, missing parts 00.
Chars shortTime(const Chars& s) {
  // 9 gives 9:00:00 and 1230 gives 12:30:00. Digits are taken in pairs from the left, so 930
  // becomes 93:0:00 and fails the hour check afterwards.
  Chars r = s.empty() ? ascii("00") : mid(s, 1, 2);
  r += s.size() <= 2 ? ascii(":00") : U":" + mid(s, 3, 4);
  r += s.size() <= 4 ? ascii(":00") : U":" + mid(s, 5, 6);
  return r;
}

// Adds day 1 in the style of the separator found, since readDate needs a whole date. Bare digits
// count differently from shortDate: four are year and month (2405 gives 24/05/1), six a full year
// and month (202405).
std::optional<Chars> yearMonthCandidate(const Chars& t, const Chars& Y) {
  if (t.find(U'/') != Chars::npos) return t + U"/1";
  if (t.find(U'-') != Chars::npos) return t + U"-1";
  if (t.find(U'月') != Chars::npos) return t + U"1日";
  if (t.find(U' ') != Chars::npos) return t + U" 1";
  if (t.empty() || !isDigit(t[0])) return mid(t, 1, 3) + U"/" + mid(t, 4, 5) + U"/1";
  switch (t.size()) {
    case 1:
    case 2: return Y + U"/" + t + U"/1";
    case 4: return mid(t, 1, 2) + U"/" + mid(t, 3, 4) + U"/1";
    case 6: return mid(t, 1, 4) + U"/" + mid(t, 5, 6) + U"/1";
    default: return std::nullopt;
  }
}

// Two blanks in a row give an empty piece between them, which counts towards the caller's limit of
// pieces.
std::vector<Chars> splitAtBlanks(const Chars& t) {
  std::vector<Chars> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t blank = t.find(U' ', start);
    pieces.push_back(t.substr(start, blank == Chars::npos ? Chars::npos : blank - start));
    if (blank == Chars::npos) return pieces;
    start = blank + 1;
  }
}

YearMonth clockToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1};
}

}  // namespace

bool Fnc_CreateDateTime(std::string_view input, std::string& output, std::int16_t mode) {
  return Fnc_CreateDateTime(input, output, mode, clockToday());
}

// The current month comes from the caller, so the result depends on the arguments alone. A refusal
// returns false with output empty, even when an exception such as a failed allocation is caught.
bool Fnc_CreateDateTime(std::string_view input, std::string& output, std::int16_t mode, YearMonth today) {
  try {
    // Taken before output is touched: callers normalise a field in place.
    const Chars t = trim(toChars(input));
    output.clear();
    if (mode < 1 || mode > 4) return false;

    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d", today.year);
    const Chars Y = ascii(buf);
    std::snprintf(buf, sizeof buf, "%02d", today.month);
    const Chars M = ascii(buf);
    auto read = [&](const Chars& s) { return recognise(s, today.year); };

    std::optional<Chars> dateCand, timeCand;
    if (auto typed = read(t)) {
      if (mode == 4) {
        // Up to five characters are taken as year and month although they also read as month and
        // day: 12/5 becomes 12/5/1 and gives 2012/05, not December of this year.
        dateCand = t.size() > 5 ? ascii(formatDate(*typed)) : t + U"/1";
      } else {
        dateCand = ascii(formatDate(*typed));
        timeCand = ascii(formatTime(*typed));
      }
    } else if (mode == 1) {
      dateCand = shortDate(t, true, true, Y, M);
    } else if (mode == 2) {
      timeCand = shortTime(t);
    } else if (mode == 3) {
      if (t.empty()) return false;
      std::vector<Chars> pieces = splitAtBlanks(t);
      // The last piece is the time, the one to three before it the date: "24 5 1 1030" gives
      // 2024/05/01 10:30:00. A text that already reads as a whole never gets here: "5 1 10" is the
      // date 2005/01/10 at 00:00:00.
      if (pieces.size() < 2 || pieces.size() > 4) return false;
      Chars dateText, timeText = trim(pieces.back());
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) dateText += pieces[i] + U" ";
      dateText = trim(dateText);
      if (read(dateText))
        dateCand = dateText;
      else
        dateCand = shortDate(dateText, pieces.size() == 2, false, Y, M);
      timeCand = read(timeText) ? timeText : shortTime(timeText);
    } else {
      dateCand = yearMonthCandidate(t, Y);
    }

    // Formatted texts pass this second reading unchanged, as their years have four digits and
    // escape the window.
    std::optional<Moment> date = dateCand ? read(*dateCand) : std::nullopt;
    std::optional<Moment> time = timeCand ? read(*timeCand) : std::nullopt;
    std::string result;
    int year = 1899;  // a time alone
    switch (mode) {
      case 1:
        if (!date) return false;
        result = formatDate(*date);
        year = date->year;
        break;
      case 2:
        if (!time) return false;
        result = formatTime(*time);
        break;
      case 3:
        if (!date || !time) return false;
        result = formatDate(*date) + " " + formatTime(*time);
        year = date->year;
        break;
      default:
        if (!date) return false;
        result = formatYearMonth(*date);
        year = date->year;
        break;
    }
    // The lower bound lets the zero date of 1899 through but shuts out earlier years that
    // dateExists allows: M32 is 1899 and passes, M31 is refused.
    if (year < 1899 || year > 9999) return false;
    output = std::move(result);
    return true;
  } catch (...) {
    output.clear();
    return false;
  }
}
