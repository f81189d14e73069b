// Comparison keys of entries and directory records, and the table order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/foundation/fileio.h"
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
using detail::kPart2Offset;
using detail::kPart3Offset;
using detail::kDirLowPart2;
using detail::kDirLowPart3;
using detail::kDirHighPart2;
using detail::kDirHighPart3;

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
  return decodeBytes(storedField(bytes, off, width));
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

// ---- keys in their stored bytes ----

namespace {

// One character's decoded form: its UTF-8 bytes. A character whose decoding is not one code point
// of its own (or depends on its neighbours) is marked, and keys holding it are compared decoded.
struct Glyph {
  std::uint8_t len = 0;
  char utf8[7] = {};
};
constexpr std::uint8_t kOddGlyph = 0xFF;
constexpr int kLeadBytes = 60;  // 0x81-0x9F, 0xE0-0xFC

int leadIndex(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }

std::size_t utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

// The code point of one whole UTF-8 character, 0 when the bytes are not one.
std::uint32_t codePointOf(const char* s, std::size_t len) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  if (len == 0 || utf8Length(static_cast<unsigned char>(s[0])) != len) return 0;
  std::uint32_t cp = len == 1 ? b(0) : b(0) & (0x7Fu >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  return cp;
}

struct GlyphTable {
  Glyph single[256];
  std::vector<Glyph> pairs;  // leadIndex * 256 + trail byte
  bool asciiSame = true;     // every byte below 0x80 decodes to itself, in any company
  // Single bytes whose order as bytes is the order of their characters: ASCII (where it decodes to
  // itself) and the half-width kana, which decode to U+FF61 onwards in byte order.
  bool ordered[256] = {};
  bool lead[256] = {};
  // The stored bytes of a character below U+10000 (one byte, or lead << 8 | trail), 0 for none: the
  // form the converter's encoding gives where several decode to the same character.
  std::vector<std::uint16_t> bytesOf;

  GlyphTable() : pairs(static_cast<std::size_t>(kLeadBytes) * 256) {
    const std::string kana = "\x82\xA0";  // a double-byte character, so that the converter runs
    const std::string kanaUtf8 = plat::sjis::decode(kana);
    auto glyphOf = [](const std::string& alone, const std::string& inCompany,
                      const std::string& expectCompany) {
      Glyph g;
      if (alone.empty() || alone.size() > sizeof g.utf8 || utf8Length(static_cast<unsigned char>(alone[0])) != alone.size() ||
          inCompany != expectCompany) {
        g.len = kOddGlyph;
        return g;
      }
      g.len = static_cast<std::uint8_t>(alone.size());
      std::memcpy(g.utf8, alone.data(), alone.size());
      return g;
    };
    for (int b = 1; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(b);
      if (plat::sjis::isLeadByte(c)) continue;
      const std::string one(1, static_cast<char>(c));
      const std::string withKana = plat::sjis::decode(kana + one);
      const std::string alone = withKana.size() > kanaUtf8.size() ? withKana.substr(kanaUtf8.size()) : std::string();
      single[b] = glyphOf(alone, plat::sjis::decode(kana + one + "A" + kana),
                          kanaUtf8 + alone + "A" + kanaUtf8);
      if (c < 0x80 && (single[b].len != 1 || single[b].utf8[0] != static_cast<char>(c))) asciiSame = false;
    }
    single[0].len = kOddGlyph;
    for (int b = 0x81; b <= 0xFC; ++b) {
      const auto c = static_cast<unsigned char>(b);
      if (!plat::sjis::isLeadByte(c)) continue;
      for (int tr = 1; tr < 256; ++tr) {
        std::string two{static_cast<char>(c), static_cast<char>(tr)};
        const std::string alone = plat::sjis::decode(two);
        pairs[static_cast<std::size_t>(leadIndex(c)) * 256 + static_cast<std::size_t>(tr)] =
            glyphOf(alone, plat::sjis::decode(kana + two + "A"), kanaUtf8 + alone + "A");
      }
      pairs[static_cast<std::size_t>(leadIndex(c)) * 256].len = kOddGlyph;
    }
    for (int b = 0; b < 256; ++b) lead[b] = plat::sjis::isLeadByte(static_cast<unsigned char>(b));
    for (int b = 1; b < 0x80; ++b) ordered[b] = asciiSame;
    for (int b = 0xA1; b <= 0xDF; ++b) {
      const std::uint32_t cp = 0xFF61 + static_cast<std::uint32_t>(b - 0xA1);
      const Glyph& g = single[b];
      ordered[b] = g.len == 3 && codePointOf(g.utf8, 3) == cp;
    }
    buildBytesOf();
  }

  const Glyph& of(std::uint16_t bytes) const {
    return bytes < 0x100 ? single[bytes]
                         : pairs[static_cast<std::size_t>(leadIndex(static_cast<unsigned char>(bytes >> 8))) * 256 +
                                 (bytes & 0xFF)];
  }

 private:
  void buildBytesOf() {
    bytesOf.assign(0x10000, 0);
    std::vector<std::uint8_t> forms(0x10000, 0);
    auto note = [&](std::uint16_t bytes) {
      const Glyph& g = of(bytes);
      if (g.len == kOddGlyph) return;
      const std::uint32_t cp = codePointOf(g.utf8, g.len);
      if (cp == 0 || cp >= 0x10000) return;
      if (forms[cp] == 0) bytesOf[cp] = bytes;
      if (forms[cp] < 2) ++forms[cp];
    };
    for (int b = 1; b < 256; ++b)
      if (!lead[b]) note(static_cast<std::uint16_t>(b));
    for (int b = 0x81; b <= 0xFC; ++b)
      if (lead[b])
        for (int tr = 1; tr < 256; ++tr) note(static_cast<std::uint16_t>(b << 8 | tr));
    // A character several byte forms decode to (the duplicates of the vendor extensions, and the
    // mark that invalid bytes decode to) takes the form that encoding it gives.
    for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
      if (forms[cp] < 2) continue;
      const std::string utf8(of(bytesOf[cp]).utf8, of(bytesOf[cp]).len);
      const std::string enc = plat::sjis::encode(utf8);
      std::uint16_t bytes = 0;
      if (enc.size() == 1) bytes = static_cast<unsigned char>(enc[0]);
      if (enc.size() == 2) bytes = static_cast<std::uint16_t>(static_cast<unsigned char>(enc[0]) << 8 | static_cast<unsigned char>(enc[1]));
      if (bytes != 0 && (enc.size() == 2) == lead[static_cast<unsigned char>(enc[0])] && of(bytes).len == utf8.size() &&
          std::memcmp(of(bytes).utf8, utf8.data(), utf8.size()) == 0)
        bytesOf[cp] = bytes;
    }
  }
};

const GlyphTable& glyphs() {
  static const GlyphTable table;
  return table;
}

// The characters of a stored key one after another, as UTF-8; a blank between the fields.
class GlyphStream {
 public:
  explicit GlyphStream(const StoredKey& k) : k_(k), g_(glyphs()) {}
  // False at the end, or where a character cannot be compared here (odd() then tells).
  bool next(const char*& out, std::size_t& len) {
    for (;;) {
      if (part_ >= k_.parts) return false;
      const std::string_view s = k_.part[part_];
      if (i_ >= s.size()) {
        if (++part_ >= k_.parts) return false;
        i_ = 0;
        out = " ";
        len = 1;
        return true;
      }
      const auto b = static_cast<unsigned char>(s[i_]);
      if (b < 0x80 && g_.asciiSame) {
        out = s.data() + i_++;
        len = 1;
        return true;
      }
      const Glyph* g;
      if (plat::sjis::isLeadByte(b)) {
        if (i_ + 1 >= s.size()) {  // half a character at the end reads as the stand-in
          i_ = s.size();
          out = plat::sjis::kStandIn.data();
          len = plat::sjis::kStandIn.size();
          return true;
        }
        g = &g_.pairs[static_cast<std::size_t>(leadIndex(b)) * 256 + static_cast<unsigned char>(s[i_ + 1])];
        i_ += 2;
      } else {
        g = &g_.single[b];
        ++i_;
      }
      if (g->len == kOddGlyph) {
        odd_ = true;
        return false;
      }
      out = g->utf8;
      len = g->len;
      return true;
    }
  }
  bool odd() const { return odd_; }

 private:
  const StoredKey& k_;
  const GlyphTable& g_;
  int part_ = 0;
  std::size_t i_ = 0;
  bool odd_ = false;
};

int signOf(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

bool allAscii(const StoredKey& k) {
  for (int p = 0; p < k.parts; ++p)
    for (char c : k.part[p])
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The key's text against a UTF-8 text, byte by byte as the decoded texts compare; `odd` when the
// key holds a character that only the decoder can read.
int againstText(const StoredKey& a, std::string_view text, std::size_t maxChars, bool& odd) {
  GlyphStream x(a);
  const char* g = nullptr;
  std::size_t len = 0, pos = 0;
  for (std::size_t n = 0; n < maxChars && x.next(g, len); ++n) {
    const std::size_t rest = text.size() - pos;
    if (rest < len) {
      int c = std::memcmp(g, text.data() + pos, rest);
      return c != 0 ? signOf(c) : 1;
    }
    if (int c = std::memcmp(g, text.data() + pos, len); c != 0) return signOf(c);
    pos += len;
  }
  odd = x.odd();
  return pos < text.size() ? -1 : 0;
}

}  // namespace

namespace {

// Decodes into `to`, which has room for three bytes per byte (no character grows by more) and four
// more; the length written, or npos where a character needs the converter.
std::size_t decodeTo(std::string_view sjis, char* to) {
  const GlyphTable& g = glyphs();
  char* o = to;
  for (std::size_t i = 0; i < sjis.size();) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    if (b < 0x80 && g.asciiSame) {
      *o++ = static_cast<char>(b);
      ++i;
      continue;
    }
    const Glyph* c;
    if (plat::sjis::isLeadByte(b)) {
      if (i + 1 >= sjis.size()) {  // half a character at the end reads as the stand-in
        std::memcpy(o, plat::sjis::kStandIn.data(), plat::sjis::kStandIn.size());
        o += plat::sjis::kStandIn.size();
        break;
      }
      c = &g.pairs[static_cast<std::size_t>(leadIndex(b)) * 256 + static_cast<unsigned char>(sjis[i + 1])];
      i += 2;
    } else {
      c = &g.single[b];
      ++i;
    }
    if (c->len == kOddGlyph || c->len > 3) return std::string_view::npos;
    std::memcpy(o, c->utf8, 4);  // a fixed-size copy; the bytes past the character are overwritten next
    o += c->len;
  }
  return static_cast<std::size_t>(o - to);
}

}  // namespace

void decodeInto(std::string_view sjis, std::string& out) {
  // Fields are short: decoded on the stack, then appended at their length (one allocation at most).
  constexpr std::size_t kStack = 256;
  std::size_t n;
  if (sjis.size() <= kStack) {
    char buf[kStack * 3 + 4];
    n = decodeTo(sjis, buf);
    if (n != std::string_view::npos) {
      out.append(buf, n);
      return;
    }
  } else {
    const std::size_t at = out.size();
    out.resize(at + sjis.size() * 3 + 4);
    n = decodeTo(sjis, out.data() + at);
    out.resize(n == std::string_view::npos ? at : at + n);
    if (n != std::string_view::npos) return;
  }
  out += plat::sjis::decode(sjis);
}

void fieldInto(std::string_view bytes, std::size_t off, std::size_t width, std::string& out) {
  out.clear();
  decodeInto(storedField(bytes, off, width), out);
}

void textFieldInto(std::string_view raw, std::string& out) {
  out.clear();
  const std::size_t nul = raw.find('\0');
  // Bytes up to the NUL decode as they do followed by it: the NUL is never a second byte, and a lead
  // byte before it reads as the stand-in either way.
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  decodeInto(raw, out);
  cutAndTrim(out);
}

void cutAndTrim(std::string& s) {
  s.erase(std::min(s.find('\0'), s.size()));
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  s.erase(e);
  s.erase(0, b);
}

std::string decodeBytes(std::string_view sjis) {
  std::string s;
  decodeInto(sjis, s);
  return s;
}

std::string_view storedField(std::string_view bytes, std::size_t off, std::size_t width) {
  if (bytes.size() < off + width) return {};
  // Fields are a few dozen bytes, mostly blanks behind a short key, and a search cuts three of
  // them out of every record it compares: eight bytes at a time, no library call.
  const char* p = bytes.data() + off;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull,
                          kBlanks = 0x2020202020202020ull;
  auto word = [&](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, p + at, sizeof w);
    return w;
  };
  std::size_t e = 0;
  while (e + 8 <= width) {
    const std::uint64_t w = word(e);
    if ((w - kOnes) & ~w & kHighs) break;  // a NUL among these eight
    e += 8;
  }
  while (e < width && p[e] != '\0') ++e;
  while (e >= 8 && word(e - 8) == kBlanks) e -= 8;
  while (e > 0 && p[e - 1] == ' ') --e;
  std::size_t b = 0;
  while (b < e && p[b] == ' ') ++b;
  return std::string_view(p + b, e - b);
}

namespace {

// The key whose fields lie at these offsets; the later parts only in the three-part order.
StoredKey storedKeyAt(const Table& t, std::string_view bytes, std::size_t keyOff, std::size_t keyWidth,
                      std::size_t part2Off, std::size_t part3Off, int parts) {
  StoredKey k;
  k.part[0] = storedField(bytes, keyOff, keyWidth);
  k.parts = 1;
  if (t.order != Order::ThreePart) return k;
  k.part[1] = storedField(bytes, part2Off, kPartWidth);
  if (parts > 2) k.part[2] = storedField(bytes, part3Off, kPartWidth);
  k.parts = parts;
  return k;
}

}  // namespace

StoredKey entryStored(const Table& t, std::string_view entry, bool twoPart) {
  return storedKeyAt(t, entry, kKeyOffset, static_cast<std::size_t>(t.keyWidth), kPart2Offset, kPart3Offset,
                     twoPart ? 2 : 3);
}

StoredKey dirLowStored(const Table& t, std::string_view dir, bool twoPart) {
  return storedKeyAt(t, dir, kDirLowKey, kDirKeyWidth, kDirLowPart2, kDirLowPart3, twoPart ? 2 : 3);
}

StoredKey dirHighStored(const Table& t, std::string_view dir) {
  return storedKeyAt(t, dir, kDirHighKey, kDirKeyWidth, kDirHighPart2, kDirHighPart3, 3);
}

std::string decodedKey(const StoredKey& k) {
  std::string s;
  for (int p = 0; p < k.parts; ++p) {
    if (p > 0) s += ' ';
    decodeInto(k.part[p], s);
  }
  return s;
}

namespace {

// Keys of ASCII bytes (numbers, dates, codes: most of the slips' keys) compare as their bytes do,
// each byte one character whose UTF-8 form is itself, with a blank between the fields. False where
// that does not decide it: a byte of another kind, or a field's end met by a blank of the other
// key's field, after which the two run on out of step; the character stream decides those.
bool compareAscii(const StoredKey& a, const StoredKey& b, int& out) {
  if (a.parts != b.parts || !glyphs().asciiSame) return false;
  for (int p = 0; p < a.parts; ++p) {
    const std::string_view x = a.part[p], y = b.part[p];
    const std::size_t n = std::min(x.size(), y.size());
    std::size_t i = 0;
    while (i < n && x[i] == y[i]) {
      if (static_cast<unsigned char>(x[i]) >= 0x80) return false;
      ++i;
    }
    if (i < n) {
      const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
      if (cx >= 0x80 || cy >= 0x80) return false;
      out = cx < cy ? -1 : 1;
      return true;
    }
    if (x.size() == y.size()) continue;
    // The shorter field is over: the key ends there, or goes on with the blank before its next.
    const int longer = x.size() > y.size() ? 1 : -1;
    const auto c = static_cast<unsigned char>((longer > 0 ? x : y)[n]);
    if (c >= 0x80) return false;
    if (p + 1 == a.parts) {
      out = longer;
      return true;
    }
    if (c == ' ') return false;
    out = c > ' ' ? longer : -longer;
    return true;
  }
  out = 0;
  return true;
}

}  // namespace

int compareStored(const Table& t, const StoredKey& a, const StoredKey& b) {
  if (t.order == Order::Numeric) {
    if (allAscii(a) && allAscii(b)) return compareNumbers(a.part[0], b.part[0]);
    return compareKeys(t, decodedKey(a), decodedKey(b));
  }
  if (int c = 0; compareAscii(a, b, c)) return c;
  GlyphStream x(a), y(b);
  const char *g = nullptr, *h = nullptr;
  std::size_t m = 0, n = 0;
  for (;;) {
    const bool more = x.next(g, m), moreB = y.next(h, n);
    if (x.odd() || y.odd()) return compareKeys(t, decodedKey(a), decodedKey(b));
    if (!more || !moreB) return more ? 1 : (moreB ? -1 : 0);
    // Each piece is one whole UTF-8 character, none the beginning of another.
    if (m == 1 && n == 1) {
      if (*g != *h) return static_cast<unsigned char>(*g) < static_cast<unsigned char>(*h) ? -1 : 1;
      continue;
    }
    if (int c = std::memcmp(g, h, std::min(m, n)); c != 0) return signOf(c);
    if (m != n) return m < n ? -1 : 1;
  }
}

int compareStored(const Table& t, const StoredKey& a, std::string_view text) {
  if (t.order == Order::Numeric) {
    if (allAscii(a)) return compareNumbers(a.part[0], text);
    return compareKeys(t, decodedKey(a), text);
  }
  bool odd = false;
  int c = againstText(a, text, std::string_view::npos, odd);
  return odd ? compareKeys(t, decodedKey(a), text) : c;
}

int compareLeading(const StoredKey& a, std::size_t maxChars, std::string_view text) {
  bool odd = false;
  int c = againstText(a, text, maxChars, odd);
  if (!odd) return c;
  // Decoded, the first maxChars characters of the text.
  const std::string key = decodedKey(a);
  std::size_t i = 0;
  for (std::size_t n = maxChars; i < key.size() && n > 0; --n) {
    ++i;
    while (i < key.size() && (static_cast<unsigned char>(key[i]) & 0xC0) == 0x80) ++i;
  }
  return signOf(std::string_view(key).substr(0, i).compare(text));
}

// ---- text keys encoded once ----

TextKey::TextKey(std::string_view text) : text_(text) {
  const GlyphTable& g = glyphs();
  if (!g.asciiSame) return;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8Length(static_cast<unsigned char>(text[i]));
    if (n == 0 || i + n > text.size()) return;
    const std::uint32_t cp = codePointOf(text.data() + i, n);
    if (cp == 0 || cp >= 0x10000) return;
    const std::uint16_t b = g.bytesOf[cp];
    if (b == 0) return;
    // The stored form must decode to exactly these bytes (no other spelling of the character).
    const Glyph& glyph = g.of(b);
    if (glyph.len != n || std::memcmp(glyph.utf8, text.data() + i, n) != 0) return;
    const std::size_t w = b < 0x100 ? 1 : 2;
    if (len_ + w > sizeof bytes_) return;
    if (w == 2) bytes_[len_++] = static_cast<char>(b >> 8);
    bytes_[len_++] = static_cast<char>(b & 0xFF);
    ++chars_;
    i += n;
  }
  encoded_ = true;
}

namespace {

// True when the field's bytes end on a whole character. A run of lead-range bytes at the end, after
// a byte that cannot lead or the start, pairs up from its start: an odd run ends with a lead byte
// alone, which the decoder reads as the stand-in.
bool endsWhole(const GlyphTable& g, std::string_view s) {
  std::size_t n = s.size(), run = 0;
  while (run < n && g.lead[static_cast<unsigned char>(s[n - 1 - run])]) ++run;
  return run % 2 == 0;
}

// The stored bytes of key a (its parts joined with a blank, as its text joins them) against the
// stored form of a text, as their decoded texts compare. `slow` where only the decoded comparison
// can tell (a character that does not decode on its own, or two byte forms of one character).
// leading: only as many characters of a as the text has are compared.
int compareBytes(const GlyphTable& g, const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb,
                 bool leading, bool& slow) {
  const std::size_t n = std::min(na, nb);
  std::size_t m = 0;
  while (m < n && a[m] == b[m]) ++m;
  if (m == na && m == nb) return 0;
  // The character holding the first difference starts at c: the bytes before m are alike in both,
  // and so are their character boundaries.
  std::size_t run = 0;
  while (run < m && g.lead[a[m - 1 - run]]) ++run;
  const std::size_t c = run % 2 ? m - 1 : m;
  auto glyphAt = [&](const unsigned char* s, std::size_t at) -> const Glyph& {
    return g.lead[s[at]] ? g.pairs[static_cast<std::size_t>(leadIndex(s[at])) * 256 + s[at + 1]] : g.single[s[at]];
  };
  // Both sequences end on whole characters, so a lead byte at c has its trail byte in both.
  if (c >= nb) {
    if (leading) return 0;
    if (glyphAt(a, c).len == kOddGlyph) slow = true;
    return 1;
  }
  if (c >= na) return -1;  // every character of the text's form decodes on its own
  if (c == m && g.ordered[a[c]] && g.ordered[b[c]]) return a[c] < b[c] ? -1 : 1;
  const Glyph &x = glyphAt(a, c), &y = glyphAt(b, c);
  if (x.len == kOddGlyph) {
    slow = true;
    return 0;
  }
  for (std::size_t i = 0; i < x.len && i < y.len; ++i)
    if (x.utf8[i] != y.utf8[i]) return static_cast<unsigned char>(x.utf8[i]) < static_cast<unsigned char>(y.utf8[i]) ? -1 : 1;
  if (x.len != y.len) return x.len < y.len ? -1 : 1;
  slow = true;  // one character in two byte forms: the rest is compared decoded
  return 0;
}

// Key a against the text's stored form; `slow` as above, also where the key cannot be laid out.
int compareWithBytes(const StoredKey& a, const TextKey& text, bool leading, bool& slow) {
  const GlyphTable& g = glyphs();
  const auto* tb = reinterpret_cast<const unsigned char*>(text.bytes().data());
  for (int p = 0; p < a.parts; ++p)
    if (!endsWhole(g, a.part[p])) {
      slow = true;
      return 0;
    }
  if (a.parts == 1) {
    const auto* ab = reinterpret_cast<const unsigned char*>(a.part[0].data());
    return compareBytes(g, ab, a.part[0].size(), tb, text.bytes().size(), leading, slow);
  }
  unsigned char joined[64];
  std::size_t len = 0;
  for (int p = 0; p < a.parts; ++p) {
    const std::size_t w = a.part[p].size();
    if (len + w + 1 > sizeof joined) {
      slow = true;
      return 0;
    }
    if (p > 0) joined[len++] = ' ';
    std::memcpy(joined + len, a.part[p].data(), w);
    len += w;
  }
  return compareBytes(g, joined, len, tb, text.bytes().size(), leading, slow);
}

}  // namespace

int compareStored(const Table& t, const StoredKey& a, const TextKey& text) {
  if (t.order != Order::Numeric && text.encoded()) {
    bool slow = false;
    const int c = compareWithBytes(a, text, false, slow);
    if (!slow) return c;
  }
  return compareStored(t, a, text.text());
}

int compareLeading(const StoredKey& a, std::size_t maxChars, const TextKey& text) {
  if (text.encoded() && maxChars == text.chars()) {
    bool slow = false;
    const int c = compareWithBytes(a, text, true, slow);
    if (!slow) return c;
  }
  return compareLeading(a, maxChars, text.text());
}

}  // namespace detail
}  // namespace idx
