#include <gtest/gtest.h>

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
  EXPECT_EQ(decode(std::string("ab") + half[0]), "ab");          // half a character at the end
  EXPECT_EQ(decode(std::string("a\x80z")), "a・z");               // an invalid byte
  EXPECT_EQ(decode(std::string("ab\0\0", 4)), std::string("ab\0\0", 4));  // NULs kept for the caller
}
