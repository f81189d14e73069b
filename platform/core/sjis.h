#pragma once
// Shift-JIS (code page 932) text: the encoding of every text field on disk and of the INI files.
// Inside the programs text is UTF-8 (std::string) or QString; these functions cross the border.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plat::sjis {

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// True for a byte that can stand second in a double-byte character (0x40-0x7E, 0x80-0xFC).
constexpr bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// UTF-8 to Shift-JIS. A character that code page 932 cannot hold becomes '?', as the Windows
// conversion does.
std::string encode(std::string_view utf8);

// Shift-JIS to UTF-8, leniently: an invalid byte becomes U+30FB (・) so that the rest of a damaged
// field still reads. A lead byte followed by a byte that cannot be a second byte (CR, LF, a comma,
// 0x7F), or standing last, is such a byte on its own: the byte after it is read as itself, so a
// damaged character never eats a line end or a separator, and a text decodes the same whether it
// is cut into lines before or after.
std::string decode(std::string_view sjis);
// The same into out, reusing its room: a record read decodes every text field into the field's own
// string.
void decodeInto(std::string_view sjis, std::string& out);
// What decode gives for an invalid byte: U+30FB (・) in UTF-8.
inline constexpr std::string_view kStandIn = "\xE3\x83\xBB";
// True when every byte belongs to a character of the code page: no byte that decode stands in for
// (a lone lead byte, a pair that names no character, a byte no character begins with).
bool isText(std::string_view sjis);

// The byte length of the text's Shift-JIS form.
std::size_t byteLength(std::string_view utf8);

// The longest prefix of a Shift-JIS byte string of at most n bytes that ends on a character
// boundary (a partial double-byte character is dropped, never split).
std::string_view cutBytes(std::string_view sjis, std::size_t n);

// Byte-counted prefix and suffix of a UTF-8 text, measured in Shift-JIS bytes; a character cut in
// half is dropped. n larger than the text gives the whole text.
std::string left(std::string_view utf8, std::size_t n);
std::string right(std::string_view utf8, std::size_t n);

// The field form of a text: Shift-JIS, cut to n bytes on a character boundary and padded with
// blanks to exactly n bytes.
std::string toField(std::string_view utf8, std::size_t n);
// The field form written into out[0, n) when the bytes of the text that reach into the field (its
// first n) are ASCII, which is its own Shift-JIS one byte a character, so the field is those bytes
// and blanks behind them whatever follows; false when one of them is not (out then holds some of
// them; toField writes the field). Inline: the record writers encode a few hundred short fields a
// save, most of them ASCII.
inline bool asciiToField(std::string_view utf8, char* out, std::size_t n) {
  const std::size_t k = utf8.size() < n ? utf8.size() : n;
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= k; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, utf8.data() + i, 8);
    std::memcpy(out + i, &w, 8);
    high |= w;
  }
  for (; i < k; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    out[i] = static_cast<char>(c);
    high |= c;
  }
  if ((high & 0x8080808080808080ull) != 0) return false;
  if (k < n) std::memset(out + k, ' ', n - k);  // a whole-width value (most are) needs none
  return true;
}
// toField's path for a text whose first n bytes are not all ASCII.
void encodedToField(std::string_view utf8, char* out, std::size_t n);
// The same field form written into out[0, n), without allocating: the record writers encode every
// edited text of a record straight into the record's bytes. An ASCII text is settled inline.
inline void toField(std::string_view utf8, char* out, std::size_t n) {
  if (!asciiToField(utf8, out, n)) encodedToField(utf8, out, n);
}

// The conversion through iconv alone, the whole text in one call. encode answers from a table
// filled from iconv one character at a time, which must give the same bytes: the tests compare
// the two over every character.
std::string encodeThroughIconv(std::string_view utf8);
// The same for decode, which answers from tables filled from iconv one code at a time.
std::string decodeThroughIconv(std::string_view sjis);

}  // namespace plat::sjis
