/*
 * Pins down which input each of the kinds 0 to 6 lets through, for both forms of
 * Fnc_InputCodeCheck: one takes a 16-bit key code, the other the text of a committed character.
 * Two tables hold one expected answer per kind and run every row against all seven. Between them,
 * whole strings are fed in one character at a time. No test depends on another.
 */
#include <gtest/gtest.h>

#include "common/foundation/keyfilter.h"

namespace {

// Shift-JIS key codes as the keyboard delivers them (lead byte high).
constexpr std::int16_t sjis(unsigned code) { return static_cast<std::int16_t>(code); }
// The cast wraps a code with a high lead byte to a negative number: 0x82A0 is 33440 and becomes
// -32096.
constexpr std::int16_t kHiraganaA = sjis(0x82A0);    // あ
constexpr std::int16_t kKanji = sjis(0x8ABF);        // 漢
constexpr std::int16_t kWideFive = sjis(0x8254);     // ５
// A single byte stays positive (177), and kind 1 takes it as it takes ASCII.
constexpr std::int16_t kHalfKanaA = sjis(0xB1);      // ｱ
constexpr std::int16_t kLoneLead = sjis(0x82);       // half a character
constexpr std::int16_t kBadPair = sjis(0x8120);      // a lead byte with no valid second byte
constexpr std::int16_t kNoLead = sjis(0x4142);       // two bytes without a lead byte

}  // namespace

TEST(InputCodeCheck, KeyCodesByKind) {
  // Columns: kinds 0 to 6; 1 = accepted.
  struct Case {
    std::int16_t key;
    const char* label;
    // Indexed by the kind itself: the row for "." has 1 at 0, 1, 4 and 6, so kinds 2, 3 and 5 must
    // refuse it.
    int accepted[7];
  } cases[] = {
      {13, "Enter", {1, 1, 1, 1, 1, 1, 1}},
      {8, "Backspace", {1, 1, 1, 1, 1, 1, 1}},
      {9, "Tab", {1, 1, 1, 1, 1, 1, 1}},
      {27, "Esc", {1, 1, 1, 1, 1, 1, 1}},
      {3, "Ctrl+C", {1, 1, 0, 0, 0, 0, 1}},
      {22, "Ctrl+V", {1, 1, 0, 0, 0, 0, 1}},
      {'0', "0", {1, 1, 0, 1, 1, 1, 1}},
      {'5', "5", {1, 1, 0, 1, 1, 1, 1}},
      {'9', "9", {1, 1, 0, 1, 1, 1, 1}},
      {'a', "a", {1, 1, 0, 0, 0, 0, 1}},
      {' ', "space", {1, 1, 0, 0, 0, 0, 1}},
      {'.', ".", {1, 1, 0, 0, 1, 0, 1}},
      {'-', "-", {1, 1, 0, 0, 1, 1, 1}},
      {'/', "/", {1, 1, 0, 0, 0, 1, 1}},
      {kHalfKanaA, "half-width katakana", {1, 1, 0, 0, 0, 0, 1}},
      {kHiraganaA, "hiragana", {1, 0, 1, 0, 0, 0, 1}},
      {kKanji, "kanji", {1, 0, 1, 0, 0, 0, 1}},
      {kWideFive, "full-width digit", {1, 0, 1, 0, 0, 0, 1}},
      {kLoneLead, "lone lead byte", {1, 0, 0, 0, 0, 0, 1}},
      {kBadPair, "invalid pair", {1, 0, 0, 0, 0, 0, 1}},
      {kNoLead, "pair without lead byte", {1, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases)
    for (std::int16_t kind = 0; kind <= 6; ++kind)
      EXPECT_EQ(Fnc_InputCodeCheck(kind, c.key), c.accepted[kind] == 1) << c.label << ", kind " << kind;
}

TEST(InputCodeCheck, DateKeysOneByOne) {
  // The closing hyphen passes too, since each call sees one character and nothing of those before
  // it.
  for (char ch : std::string("2009/1/5-"))
    EXPECT_TRUE(Fnc_InputCodeCheck(5, static_cast<std::int16_t>(ch))) << ch;
  for (char ch : std::string("-1.5.-"))
    EXPECT_TRUE(Fnc_InputCodeCheck(4, static_cast<std::int16_t>(ch))) << ch;  // position and count are not checked
}

// The text must be exactly one whole UTF-8 character. Empty, longer or broken text fails even for
// kinds 0 and 6, which accept the malformed key codes above.
TEST(InputCodeCheck, CommittedCharactersByKind) {
  struct Case {
    const char* character;
    int accepted[7];
  } cases[] = {
      {"5", {1, 1, 0, 1, 1, 1, 1}},
      {"/", {1, 1, 0, 0, 0, 1, 1}},
      {"\r", {1, 1, 1, 1, 1, 1, 1}},
      {"ｱ", {1, 1, 0, 0, 0, 0, 1}},
      {"あ", {1, 0, 1, 0, 0, 0, 1}},
      {"伝", {1, 0, 1, 0, 0, 0, 1}},
      {"５", {1, 0, 1, 0, 0, 0, 1}},
      {"№", {1, 0, 1, 0, 0, 0, 1}},
      {"?", {1, 1, 0, 0, 0, 0, 1}},
      {"😀", {1, 0, 0, 0, 0, 0, 1}},  // not in the code page: would be stored as "?"
      {"é", {1, 0, 0, 0, 0, 0, 1}},
      {"", {0, 0, 0, 0, 0, 0, 0}},
      {"12", {0, 0, 0, 0, 0, 0, 0}},
      {"あa", {0, 0, 0, 0, 0, 0, 0}},
      {"\xE3\x81", {0, 0, 0, 0, 0, 0, 0}},
      {"\x82", {0, 0, 0, 0, 0, 0, 0}},
  };
  // The bound must match the seven columns; another kind needs a column in each row.
  for (const auto& c : cases)
    for (std::int16_t kind = 0; kind <= 6; ++kind)
      EXPECT_EQ(Fnc_InputCodeCheck(kind, std::string_view(c.character)), c.accepted[kind] == 1)
          << "'" << c.character << "', kind " << kind;
}
