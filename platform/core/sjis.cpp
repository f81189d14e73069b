#include "platform/core/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace plat::sjis {
namespace {

// Eight bytes at a time: a save asks this of a few hundred fields, most of them ASCII.
bool isAscii(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    high |= w;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

// One converter per direction and thread: iconv_open is far too costly to repeat per field.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed for CP932");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

std::size_t utf8SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string encodeThroughIconv(std::string_view utf8) {
  thread_local Converter conv("CP932", "UTF-8");
  iconv_t cd = conv.get();
  std::string out;
  out.resize(utf8.size() * 2 + 8);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t oLeft = out.size();
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = o - out.data();
      out.resize(out.size() * 2);
      o = out.data() + used;
      oLeft = out.size() - used;
      continue;
    }
    // Not representable or malformed: one '?' for the whole character.
    size_t skip = std::min(utf8SeqLen(static_cast<unsigned char>(*in)), inLeft);
    in += skip;
    inLeft -= skip;
    if (oLeft == 0) {
      size_t used = o - out.data();
      out.resize(out.size() * 2);
      o = out.data() + used;
      oLeft = out.size() - used;
    }
    *o++ = '?';
    --oLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(o - out.data());
  return out;
}

namespace {

// What iconv makes of each character of the Basic Multilingual Plane, asked once per character and
// process (a save encodes a few dozen texts; one iconv call per text cost more than the rest of
// their encoding). 0: not asked yet; otherwise kAsked with the length (bits 16-17) and the bytes
// (the first in bits 8-15 for two), or kUnmappable ('?'), or kIconvOnly for anything the table
// cannot stand for (the text then goes through iconv whole, as it always did).
constexpr std::uint32_t kAsked = 1u << 31, kUnmappable = 1u << 30, kIconvOnly = 1u << 29;
std::array<std::atomic<std::uint32_t>, 0x10000> gToSjis{};

// One code (a character, a byte or a pair) through the converter, whole: 0 with its output in buf
// (n bytes); kAsked | kUnmappable where iconv refuses it from its first byte (and, where
// cutShortRefused, where the code stops short of a character); kAsked | kIconvOnly for anything else.
std::uint32_t convertOne(iconv_t cd, std::string_view code, char (&buf)[8], std::size_t& n, bool cutShortRefused) {
  char* in = const_cast<char*>(code.data());
  size_t inLeft = code.size();
  char* o = buf;
  size_t oLeft = sizeof buf;
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1))
    return (errno == EILSEQ || (cutShortRefused && errno == EINVAL)) && in == code.data() ? kAsked | kUnmappable
                                                                                         : kAsked | kIconvOnly;
  n = static_cast<std::size_t>(o - buf);
  return inLeft == 0 ? 0 : kAsked | kIconvOnly;
}

std::uint32_t askIconv(std::string_view character) {
  thread_local Converter conv("CP932", "UTF-8");
  char buf[8];
  std::size_t n = 0;
  if (const std::uint32_t refused = convertOne(conv.get(), character, buf, n, false)) return refused;
  const auto b0 = static_cast<unsigned char>(buf[0]), b1 = static_cast<unsigned char>(buf[1]);
  if (n == 1) return kAsked | (1u << 16) | b0;
  if (n == 2) return kAsked | (2u << 16) | (std::uint32_t{b0} << 8) | b1;
  return kAsked | kIconvOnly;
}

// The code point of the well-formed UTF-8 character of at most 3 bytes at the front of s, with
// its length; 0 bytes for anything else (malformed, a surrogate, beyond the plane).
std::size_t bmpCharacter(std::string_view s, std::uint32_t& cp) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = at(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = (c & 0x1Fu) << 6 | (at(1) & 0x3Fu);
    return 2;
  }
  if (c < 0xE0 || c > 0xEF) return 0;
  const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  if (!cont(1, lo, hi) || !cont(2)) return 0;
  cp = (c & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3Fu);
  return 3;
}

// The table's entry for the character cp, whose UTF-8 form is `character`, asked of iconv once.
std::uint32_t tableEntry(std::uint32_t cp, std::string_view character) {
  std::uint32_t v = gToSjis[cp].load(std::memory_order_relaxed);
  if (v == 0) {
    v = askIconv(character);
    gToSjis[cp].store(v, std::memory_order_relaxed);
  }
  return v;
}

constexpr std::size_t kThroughIconv = static_cast<std::size_t>(-1);

// Encodes utf8 into out character by character from the table and stops once at least `limit`
// bytes are written (every character gives at most two, so out needs room for limit + 1 and for
// twice the text's length, whichever is less). Returns the bytes written, or kThroughIconv when a
// character needs iconv with the text around it.
std::size_t encodeByTable(std::string_view utf8, char* out, std::size_t limit) {
  std::size_t i = 0, k = 0;
  while (i < utf8.size() && k < limit) {
    std::uint32_t cp = 0;
    const std::size_t len = bmpCharacter(utf8.substr(i), cp);
    if (len == 0) return kThroughIconv;
    const std::uint32_t v = tableEntry(cp, utf8.substr(i, len));
    if (v & kIconvOnly) return kThroughIconv;
    if (v & kUnmappable) {
      out[k++] = '?';
    } else if ((v >> 16 & 3u) == 2) {
      out[k++] = static_cast<char>(v >> 8 & 0xFFu);
      out[k++] = static_cast<char>(v & 0xFFu);
    } else {
      out[k++] = static_cast<char>(v & 0xFFu);
    }
    i += len;
  }
  return k;
}

}  // namespace

std::string encode(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  std::string out(2 * utf8.size(), '\0');
  const std::size_t k = encodeByTable(utf8, out.data(), out.size());
  if (k == kThroughIconv) return encodeThroughIconv(utf8);
  out.resize(k);
  return out;
}

std::string decodeThroughIconv(std::string_view sjis) {
  thread_local Converter conv("UTF-8", "CP932");
  iconv_t cd = conv.get();
  std::string out;
  out.resize(sjis.size() * 3 / 2 + 8);
  char* in = const_cast<char*>(sjis.data());
  size_t inLeft = sjis.size();
  char* o = out.data();
  size_t oLeft = out.size();
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || oLeft < kStandIn.size()) {
      size_t used = o - out.data();
      out.resize(out.size() * 2 + 8);
      o = out.data() + used;
      oLeft = out.size() - used;
      if (errno == E2BIG) continue;
    }
    // Invalid byte, a pair of lead and trail byte that names no character, or half a character at
    // the end: replace it and go on behind it. A lead byte before a byte outside the trail range is
    // alone, so a text decodes the same whether it was cut into lines before or after.
    const auto c = static_cast<unsigned char>(in[0]);
    const size_t skip = isLeadByte(c) && inLeft >= 2 && isTrailByte(static_cast<unsigned char>(in[1])) ? 2 : 1;
    in += skip;
    inLeft -= skip;
    for (char k : kStandIn) *o++ = k;
    oLeft -= kStandIn.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(o - out.data());
  return out;
}

namespace {

// What iconv makes of each byte and of each pair that starts with a lead byte, asked once per code
// and process, as for the encoding: an export decodes every text field of tens of thousands of
// slips, and iconv's per-call cost was most of the reading. 0: not asked yet; otherwise kAsked
// with the UTF-8 length (bits 24-25) and bytes (bits 0-23, the first lowest), or kUnmappable (the
// stand-in), or kIconvOnly for anything the table cannot stand for (the text then goes through
// iconv whole).
std::array<std::atomic<std::uint32_t>, 0x100> gFromSjisByte{};
std::array<std::atomic<std::uint32_t>, 0x10000> gFromSjisPair{};

std::uint32_t askIconvToUtf8(std::string_view code) {
  thread_local Converter conv("UTF-8", "CP932");
  char buf[8];
  std::size_t n = 0;
  if (const std::uint32_t refused = convertOne(conv.get(), code, buf, n, true)) return refused;
  if (n == 0 || n > 3) return kAsked | kIconvOnly;
  std::uint32_t v = kAsked | static_cast<std::uint32_t>(n) << 24;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{static_cast<unsigned char>(buf[i])} << (8 * i);
  return v;
}

std::uint32_t fromSjisEntry(std::atomic<std::uint32_t>& slot, std::string_view code) {
  std::uint32_t v = slot.load(std::memory_order_relaxed);
  if (v == 0) {
    v = askIconvToUtf8(code);
    slot.store(v, std::memory_order_relaxed);
  }
  return v;
}

// Decodes into out (room for three bytes an input byte) code by code from the tables, with
// decodeThroughIconv's stand-ins; kThroughIconv when a code needs iconv with the text around it.
std::size_t decodeByTable(std::string_view sjis, char* out) {
  std::size_t i = 0, k = 0;
  const auto put = [&](std::uint32_t v) {
    if (v & kUnmappable) {
      std::memcpy(out + k, kStandIn.data(), kStandIn.size());
      k += kStandIn.size();
      return;
    }
    const std::size_t n = v >> 24 & 3u;
    for (std::size_t b = 0; b < n; ++b) out[k++] = static_cast<char>(v >> (8 * b) & 0xFFu);
  };
  while (i < sjis.size()) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (isLeadByte(c) && i + 1 < sjis.size()) {
      const auto next = static_cast<unsigned char>(sjis[i + 1]);
      const std::uint32_t v = fromSjisEntry(gFromSjisPair[std::size_t{c} << 8 | next], sjis.substr(i, 2));
      if (v & kIconvOnly) return kThroughIconv;
      put(v);
      i += (v & kUnmappable) && !isTrailByte(next) ? 1 : 2;
    } else {
      const std::uint32_t v = fromSjisEntry(gFromSjisByte[c], sjis.substr(i, 1));
      if (v & kIconvOnly) return kThroughIconv;
      put(v);
      ++i;
    }
  }
  return k;
}

}  // namespace

void decodeInto(std::string_view sjis, std::string& out) {
  if (isAscii(sjis)) {
    out.assign(sjis);
    return;
  }
  out.resize(3 * sjis.size());
  const std::size_t k = decodeByTable(sjis, out.data());
  if (k == kThroughIconv) {
    out = decodeThroughIconv(sjis);
    return;
  }
  out.resize(k);
}

bool isText(std::string_view sjis) {
  for (std::size_t i = 0; i < sjis.size();) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A lead byte takes its trail byte with it, as decode takes it; 0x8145 is the stand-in itself.
    const bool pair = isLeadByte(c) && i + 1 < sjis.size() && isTrailByte(static_cast<unsigned char>(sjis[i + 1]));
    const std::size_t len = pair ? 2 : 1;
    const std::string_view code = sjis.substr(i, len);
    if (code != "\x81\x45" && decode(code) == kStandIn) return false;
    i += len;
  }
  return true;
}

std::string decode(std::string_view sjis) {
  std::string out;
  decodeInto(sjis, out);
  return out;
}

std::size_t byteLength(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  // Counted from the table the encoding goes by, without making the bytes: an export asks this of
  // every cell it writes.
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = 0;
    const std::size_t len = bmpCharacter(utf8.substr(i), cp);
    const std::uint32_t v = len == 0 ? kIconvOnly : tableEntry(cp, utf8.substr(i, len));
    if (v & kIconvOnly) return encode(utf8).size();
    n += (v & kUnmappable) ? 1 : (v >> 16 & 3u);
    i += len;
  }
  return n;
}

std::string_view cutBytes(std::string_view s, std::size_t n) {
  if (n >= s.size()) return s;
  std::size_t i = 0;
  while (i < n) {
    std::size_t w = isLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return s.substr(0, i);
}

std::string left(std::string_view utf8, std::size_t n) {
  std::string b = encode(utf8);
  if (n >= b.size()) return std::string(utf8);
  return decode(cutBytes(b, n));
}

std::string right(std::string_view utf8, std::size_t n) {
  std::string b = encode(utf8);
  if (n >= b.size()) return std::string(utf8);
  // Walk the character boundaries from the front: the suffix starts at the first boundary at or
  // behind size - n, so a double-byte character cut in half is dropped.
  std::size_t start = b.size() - n, i = 0;
  while (i < start) i += isLeadByte(static_cast<unsigned char>(b[i])) ? 2 : 1;
  if (i >= b.size()) return {};
  return decode(std::string_view(b).substr(i));
}

std::string toField(std::string_view utf8, std::size_t n) {
  std::string out(n, ' ');
  toField(utf8, out.data(), n);
  return out;
}

void encodedToField(std::string_view utf8, char* out, std::size_t n) {
  // Two bytes beyond the width are enough to cut where the whole text's bytes would be cut.
  char local[320];
  std::string longer;
  std::string_view bytes;
  char* buf = local;
  if (n + 4 > sizeof local) {
    longer.resize(n + 4);
    buf = longer.data();
  }
  const std::size_t k = encodeByTable(utf8, buf, n + 2);
  if (k == kThroughIconv) {
    longer = encodeThroughIconv(utf8);
    bytes = longer;
  } else {
    bytes = std::string_view(buf, k);
  }
  const std::string_view cut = cutBytes(bytes, n);
  if (!cut.empty()) std::memcpy(out, cut.data(), cut.size());
  std::memset(out + cut.size(), ' ', n - cut.size());
}

}  // namespace plat::sjis
