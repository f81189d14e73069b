#include "platform/core/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace plat::sjis {
namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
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

std::string encode(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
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

std::string decode(std::string_view sjis) {
  if (isAscii(sjis)) return std::string(sjis);
  thread_local Converter conv("UTF-8", "CP932");
  iconv_t cd = conv.get();
  std::string out;
  out.resize(sjis.size() * 3 / 2 + 8);
  char* in = const_cast<char*>(sjis.data());
  size_t inLeft = sjis.size();
  char* o = out.data();
  size_t oLeft = out.size();
  static constexpr std::string_view kBad = "\xE3\x83\xBB";  // U+30FB
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || oLeft < kBad.size()) {
      size_t used = o - out.data();
      out.resize(out.size() * 2 + 8);
      o = out.data() + used;
      oLeft = out.size() - used;
      if (errno == E2BIG) continue;
    }
    if (errno == EINVAL) break;  // half a character at the end: dropped
    // Invalid byte (or pair): replace it and go on behind it.
    unsigned char c = static_cast<unsigned char>(*in);
    size_t skip = (isLeadByte(c) && inLeft >= 2) ? 2 : 1;
    in += skip;
    inLeft -= skip;
    for (char k : kBad) *o++ = k;
    oLeft -= kBad.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(o - out.data());
  return out;
}

std::size_t byteLength(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  return encode(utf8).size();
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
  std::string b = encode(utf8);
  std::string out(cutBytes(b, n));
  out.resize(n, ' ');
  return out;
}

}  // namespace plat::sjis
