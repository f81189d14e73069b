/*
 * Decides whether a typed character may enter a text box of a given kind. The UTF-8 overload
 * checks that it was given a single character, turns it into a Shift-JIS code and passes that to
 * the code overload, which holds the test by kind. No state is kept between calls, and an
 * exception counts as a refusal.
 */
#include "common/foundation/keyfilter.h"

#include <optional>
#include <string>

#include "common/foundation/fileio.h"
#include "platform/core/sjis.h"

namespace {

// The character behind a key code, or nothing for a lone lead byte, a pair without a lead byte or
// trail byte, or a pair the code page does not define (the decoder marks those with U+30FB, which
// is 0x8145).
std::optional<std::string> characterOf(std::uint16_t code) {
  std::string bytes;
  if (code < 0x100) {
    if (plat::sjis::isLeadByte(static_cast<unsigned char>(code))) return std::nullopt;
    bytes.push_back(static_cast<char>(code));
  } else {
    if (!plat::sjis::isLeadByte(static_cast<unsigned char>(code >> 8)) ||
        !plat::sjis::isTrailByte(static_cast<unsigned char>(code & 0xFF)))
      return std::nullopt;
    bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
  }
  std::string ch = plat::sjis::decode(bytes);
  if (ch.empty() || (ch == plat::sjis::kStandIn && code != 0x8145)) return std::nullopt;
  return ch;
}

bool isDigit(std::uint16_t code) { return code >= '0' && code <= '9'; }

// Exactly one well-formed UTF-8 sequence.
bool isOneCharacter(std::string_view s) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: 0xE3 masked with 0xF0 is 0xE0, so 3 bytes; a stray
  // continuation byte such as 0x82 gives 0.
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || s.size() != len) return false;
  for (std::size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// Must match the default branch of the switch below.
bool takesEverything(std::int16_t kind) { return kind < 1 || kind > 5; }

}  // namespace

bool Fnc_InputCodeCheck(std::int16_t IntPara_StringKind, std::int16_t IntPara_KeyAscii) {
  try {
    // Double-byte codes arrive negative: 0x82A0 comes as -32096, which would otherwise pass for a
    // single byte in characterOf.
    const auto code = static_cast<std::uint16_t>(IntPara_KeyAscii);
    if (code == 13 || code == 8 || code == 9 || code == 27) return true;
    switch (IntPara_StringKind) {
      case 1:
      case 2: {
        auto ch = characterOf(code);
        std::int32_t length = 0;
        // The kind number doubles as the byte length wanted.
        return ch && Fnc_AnsiLen(*ch, length) && length == IntPara_StringKind;
      }
      case 3: return isDigit(code);
      case 4: return isDigit(code) || code == '.' || code == '-';
      case 5: return isDigit(code) || code == '/' || code == '-';
      default: return true;
    }
  } catch (...) {
    return false;
  }
}

bool Fnc_InputCodeCheck(std::int16_t IntPara_StringKind, std::string_view character) {
  try {
    if (!isOneCharacter(character)) return false;
    std::string sjis = plat::sjis::encode(character);
    // A typed "?" also encodes to "?", so it is told apart here and goes on to the normal test.
    if (sjis == "?" && character != "?") return takesEverything(IntPara_StringKind);  // not in the code page
    std::uint16_t code = static_cast<unsigned char>(sjis[0]);
    // Bytes 0x82 and 0xA0 become 0x82A0.
    if (sjis.size() == 2) code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(sjis[1]));
    else if (sjis.size() != 1) return false;
    return Fnc_InputCodeCheck(IntPara_StringKind, static_cast<std::int16_t>(code));
  } catch (...) {
    return false;
  }
}
