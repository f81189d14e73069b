// Comparison keys of entries and directory records, and the table order.
#include <algorithm>
#include <cstring>

#include "common/index/session.h"
#include "platform/core/sjis.h"

namespace idx {
namespace {

using detail::field;
using detail::kDirHighKey;
using detail::kDirKeyWidth;
using detail::kDirLowKey;
using detail::kKeyOffset;
using detail::kPartWidth;

std::string joined(std::string a, const std::string& b, const std::string& c) {
  a += ' ';
  a += b;
  a += ' ';
  a += c;
  return a;
}

// A plain decimal number: optional sign, digits with an optional fraction. Leading zeros of the
// whole part and trailing zeros of the fraction are dropped so that equal values compare equal.
struct Number {
  int sign = 0;  // -1, 0, 1
  std::string_view whole, frac;
};

Number parseNumber(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  s = s.substr(b, e - b);
  Number n;
  int sign = 1;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
  std::size_t w0 = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view whole = s.substr(w0, i - w0), frac;
  if (i < s.size() && s[i] == '.') {
    std::size_t f0 = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    frac = s.substr(f0, i - f0);
  }
  if (i != s.size() || (whole.empty() && frac.empty())) return n;  // not a number: 0
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  if (whole.empty() && frac.empty()) return n;
  n.sign = sign;
  n.whole = whole;
  n.frac = frac;
  return n;
}

int compareNumbers(std::string_view a, std::string_view b) {
  Number x = parseNumber(a), y = parseNumber(b);
  if (x.sign != y.sign) return x.sign < y.sign ? -1 : 1;
  if (x.sign == 0) return 0;
  int mag = 0;
  if (x.whole.size() != y.whole.size())
    mag = x.whole.size() < y.whole.size() ? -1 : 1;
  else if (int c = x.whole.compare(y.whole); c != 0)
    mag = c;
  else
    mag = x.frac.compare(y.frac);
  mag = mag < 0 ? -1 : (mag > 0 ? 1 : 0);
  return x.sign * mag;
}

}  // namespace

std::string entryKey(const Table& t, std::string_view entry) {
  std::string key = field(entry, kKeyOffset, static_cast<std::size_t>(t.keyWidth));
  if (t.order != Order::ThreePart) return key;
  return joined(std::move(key), field(entry, detail::kPart2Offset, kPartWidth),
                field(entry, detail::kPart3Offset, kPartWidth));
}

std::string dirLowKey(const Table& t, std::string_view dir) {
  std::string key = field(dir, kDirLowKey, kDirKeyWidth);
  if (t.order != Order::ThreePart) return key;
  return joined(std::move(key), field(dir, detail::kDirLowPart2, kPartWidth),
                field(dir, detail::kDirLowPart3, kPartWidth));
}

std::string dirHighKey(const Table& t, std::string_view dir) {
  std::string key = field(dir, kDirHighKey, kDirKeyWidth);
  if (t.order != Order::ThreePart) return key;
  return joined(std::move(key), field(dir, detail::kDirHighPart2, kPartWidth),
                field(dir, detail::kDirHighPart3, kPartWidth));
}

int compareKeys(const Table& t, std::string_view a, std::string_view b) {
  if (t.order == Order::Numeric) return compareNumbers(a, b);
  // UTF-8 compared byte by byte orders by code point.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t entryRecNo(const Table& t, std::string_view entry) {
  return detail::getLong(entry, static_cast<std::size_t>(t.recNoOffset));
}

namespace detail {

// Fnc_CutAtNulAndTrim's rule, cut on a view of the stored bytes: this runs for every key compared,
// and a copy of the whole field before decoding slowed the searches measurably. Neither
// NUL nor blank can be the second byte of a double-byte character, so the cut works on Shift-JIS.
std::string field(std::string_view bytes, std::size_t off, std::size_t width) {
  if (bytes.size() < off + width) return {};
  std::string_view raw = bytes.substr(off, width);
  raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return plat::sjis::decode(raw);
}

std::int32_t getLong(std::string_view bytes, std::size_t off) {
  std::int32_t v = 0;
  if (bytes.size() >= off + 4) std::memcpy(&v, bytes.data() + off, 4);
  return v;
}

void setLong(std::string& bytes, std::size_t off, std::int64_t v) {
  auto x = static_cast<std::int32_t>(v);
  std::memcpy(bytes.data() + off, &x, 4);
}

std::int64_t regionOfStart(std::int64_t pos) {
  if (pos < kFirstPosition || (pos - 1) % 200 != 100) return 0;
  return (pos + 99) / 200;
}

}  // namespace detail
}  // namespace idx
