#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/core/sjis.h"

using namespace plat::sjis;

TEST(Sjis, RoundTripsJapaneseAndAscii) {
  for (std::string s : {"abc", "伝票", "ｶﾀｶﾅ混じり", "～－￥", "自社伝票№"}) {
    EXPECT_EQ(decode(encode(s)), s) << s;
  }
  EXPECT_EQ(encode("伝票").size(), 4u);
  EXPECT_EQ(encode("ｱ").size(), 1u);  // half-width katakana is one byte
}

TEST(Sjis, UnencodableBecomesQuestionMark) { EXPECT_EQ(encode("a😀b"), "a?b"); }

TEST(Sjis, CutsNeverSplitACharacter) {
  struct Case {
    const char* text;
    std::size_t n;
    const char* left;
    const char* right;
  } cases[] = {
      {"伝票番号", 4, "伝票", "番号"},
      {"伝票番号", 3, "伝", "号"},
      {"a伝b", 2, "a", "b"},
      {"a伝b", 3, "a伝", "伝b"},
      {"abc", 10, "abc", "abc"},
      {"伝", 1, "", ""},
      {"", 3, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(left(c.text, c.n), c.left) << c.text << " " << c.n;
    EXPECT_EQ(right(c.text, c.n), c.right) << c.text << " " << c.n;
  }
  EXPECT_EQ(toField("伝票", 3), std::string("\x93\x60", 2) + " ");
}

TEST(Sjis, DecodingIsLenient) {
  std::string half = encode("伝");
  EXPECT_EQ(decode(std::string("ab") + half[0]), "ab・");        // half a character at the end
  EXPECT_EQ(decode(std::string("a\x80z")), "a・z");               // an invalid byte
  EXPECT_EQ(decode(std::string("ab\0\0", 4)), std::string("ab\0\0", 4));  // NULs kept for the caller
}

// A lead byte whose next byte cannot finish the character, or that stands last, is one ・; the next
// byte is read as itself, so a damaged character at a line end or before a separator never takes
// the line end or the separator with it. A well-formed pair that names no character is one ・.
// None of them is text (isText); the characters of the code page are, the stand-in's own code, the
// half-width katakana and the user-defined area included.
TEST(Sjis, ALoneLeadByteNeverTakesTheByteBehindIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    bool isText = false;
  } cases[] = {
      {"before CR LF", "a\x93\r\nb", "a・\r\nb"},
      {"before LF", "a\x93\nb", "a・\nb"},
      {"before a comma", "a\x93,b,c", "a・,b,c"},
      {"before 0x7F", "a\x93\x7F" "b", "a・\x7F" "b"},
      {"before a blank", "\xE0 x", "・ x"},
      {"before a NUL", std::string("\x81\0z", 3), std::string("・\0z", 5)},
      {"before a byte above the trail range", "\x93\xFD" "a", "・・a"},
      {"lead byte at the end", "ab\x93", "ab・"},
      {"a pair naming no character", "\x85\x40z", "・z"},
      {"a byte no character begins with", "a\xA0", "a・"},
      {"lowest and highest trail byte", "\x89\x40\x88\xFC", "院蔭", true},
      {"the stand-in itself, half-width katakana", "\x81\x45\xB1", "・ｱ", true},
      {"the user-defined area", "\xF0\x40", "\xEE\x80\x80", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.text) << c.what;
    EXPECT_EQ(isText(c.bytes), c.isText) << c.what;
  }
}

namespace {

std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The field form as it was made before the table: the whole text through iconv, then cut.
std::string fieldThroughIconv(std::string_view utf8, std::size_t n) {
  std::string b = encodeThroughIconv(utf8);
  std::string out(cutBytes(b, n));
  out.resize(n, ' ');
  return out;
}

}  // namespace

// The encoder answers from a table it fills from iconv one character at a time; every text must
// still come out as iconv makes it of the whole text, unmappable characters ('?') and malformed
// input included. The byte length, counted from the same table without making the bytes, must be
// the length of iconv's bytes.
TEST(Sjis, TableEncoderGivesIconvsBytesForEveryCharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"ASCII", "A~\\", "A~\\"},
      {"half-width kana", "ｱﾟ｡", "\xB1\xDF\xA1"},
      {"JIS X 0208 kanji", "伝票", "\x93\x60\x95\x5B"},
      {"NEC special row", "①№", "\x87\x40\x87\x82"},
      {"IBM extension", "纊", "\xFA\x5C"},
      {"two codes, one character", "≒", "\x81\xE0"},
      {"unmappable", "a😀b©", "a?b?"},
      {"malformed UTF-8", "a\xE3\x81z", ""},
      {"a lone surrogate", "a\xED\xA0\x80z", ""},
  };
  for (const Case& c : cases) {
    const std::string mixed = "ｶ" + c.text + "漢";
    EXPECT_EQ(encode(mixed), encodeThroughIconv(mixed)) << c.what;
    EXPECT_EQ(byteLength(mixed), encodeThroughIconv(mixed).size()) << c.what;
    EXPECT_EQ(byteLength(c.text), encodeThroughIconv(c.text).size()) << c.what;
    if (!c.bytes.empty()) {
      EXPECT_EQ(encode(c.text), c.bytes) << c.what;
    }
  }
  // Every character a clerk can type and every one code page 932 lacks: alone, between others,
  // in runs of 128 (iconv restarts behind each unmappable one, so one text of them all would take
  // minutes), and in texts cut at widths that fall inside double-byte characters.
  int differing = 0;
  std::string run;
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string ch = utf8Of(cp);
    run += ch;
    std::vector<std::string> texts{ch, "ｱ" + ch + "a" + ch};
    if (cp % 128 == 0) texts.push_back(std::exchange(run, {}));
    for (const std::string& s : texts) {
      const std::string bytes = encodeThroughIconv(s);
      if ((encode(s) != bytes || byteLength(s) != bytes.size()) && ++differing <= 5)
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp) << " in " << s.size() << " bytes";
    }
  }
  EXPECT_EQ(differing, 0);
  std::string mixed;
  for (char32_t cp : {0x41, 0xFF71, 0x4F1D, 0x2460, 0x7E8A, 0x1F600, 0xA9, 0x3042})
    for (int i = 0; i < 12; ++i) mixed += utf8Of(cp + static_cast<char32_t>(i));
  for (const std::string& s : {mixed, std::string("伝票ｱ") + utf8Of(0x1F600) + "番号"})
    for (std::size_t n : {0, 1, 2, 3, 5, 8, 9, 25, 255, 300, 1000})
      EXPECT_EQ(toField(s, n), fieldThroughIconv(s, n)) << n;
}

// The decoder answers from tables it fills from iconv one code at a time; every field must still
// read as iconv makes it of the whole field, stand-ins and lone lead bytes included: every byte and
// every pair, each alone and between others, and random fields of the bytes that matter most (lead
// and trail bytes, line ends, bytes no code uses).
TEST(Sjis, TableDecoderGivesIconvsTextForEveryCode) {
  int differing = 0;
  const auto check = [&](const std::string& s) {
    if (decode(s) != decodeThroughIconv(s) && ++differing <= 5) {
      std::string hex;
      for (unsigned char c : s) hex += " " + std::to_string(c);
      ADD_FAILURE() << "bytes" << hex;
    }
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    check("\xB1" + std::string(1, static_cast<char>(a)) + "a");
    for (int b = 0; b < 256; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      check(pair);
      if (plat::sjis::isLeadByte(static_cast<unsigned char>(a))) check("x" + pair + "\x93\x60");
    }
  }
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  const unsigned char pool[] = {'a', '\r', '\n', ',', 0x00, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xB1, 0xDF,
                                0xE0, 0xEF, 0xF0, 0xFC, 0xFD, 0xFF, 0x40, 0x5C, 0x93, 0x60};
  for (int t = 0; t < 20000; ++t) {
    std::string s(next() % 24, '\0');
    for (char& c : s) c = static_cast<char>(next() % 2 ? pool[next() % sizeof pool] : next() & 0xFF);
    check(s);
  }
  EXPECT_EQ(differing, 0);
  std::string reused = "an earlier, longer value of the field";
  decodeInto("\x93\x60\x95\x5B", reused);
  EXPECT_EQ(reused, "伝票");
}

// The field writer takes the bytes that reach into the field as they are when they are ASCII, in
// words of eight; anything else goes the character-by-character way. Both must give what iconv
// makes of the whole text, cut and padded: texts ending on both sides of a word, a non-ASCII byte
// at every place of the first two words, and texts whose ASCII front fills the field with
// characters behind it that are double-byte, unmappable or malformed.
TEST(Sjis, FieldsOfAsciiAndOtherTextsAreIconvsCutAndPadded) {
  std::vector<std::string> texts;
  for (std::size_t len : {0, 1, 7, 8, 9, 15, 16, 17, 25, 40}) {
    std::string ascii;
    for (std::size_t i = 0; i < len; ++i) ascii += static_cast<char>('!' + i % 90);
    texts.push_back(ascii);
    texts.push_back(std::string(len, '\0'));  // a blank field read back: NULs, its whole width
    texts.push_back(std::string(len, ' '));
  }
  for (std::size_t at = 0; at < 17; ++at) {
    for (const char* other : {"伝", "ｱ", "≒", "😀", "\xE3\x81"}) {
      std::string s = "0123456789abcdefgh";
      s.replace(at, 1, other);
      texts.push_back(s);
    }
  }
  for (const char* tail : {"伝票", "ｶﾀｶﾅ", "😀", "\xE3\x81", "\xFF"}) texts.push_back("ABCDEFGHIJKLMNOPQRST" + std::string(tail));
  for (const std::string& s : texts)
    for (std::size_t n : {0, 1, 2, 7, 8, 9, 16, 17, 20, 21, 25, 30}) {
      std::string viaWriter(n + 2, '#');  // the bytes behind the field stay untouched
      toField(s, viaWriter.data(), n);
      EXPECT_EQ(viaWriter.substr(0, n), fieldThroughIconv(s, n)) << '"' << s << "\" in " << n;
      EXPECT_EQ(viaWriter.substr(n), "##") << '"' << s << "\" in " << n;
      std::string inline_(n, '#');
      if (asciiToField(s, inline_.data(), n)) {
        EXPECT_EQ(inline_, fieldThroughIconv(s, n)) << '"' << s << "\" in " << n;
      }
    }
}
