// Keys compared in their stored Shift-JIS bytes must order exactly as their decoded texts do: the
// finders compare stored bytes, the table check and every caller's text keys the decoded texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/index/session.h"
#include "platform/core/sjis.h"

namespace {

using idx::detail::compareLeading;
using idx::detail::compareStored;
using idx::detail::decodedKey;
using idx::detail::entryStored;

// A 256-byte entry whose key fields hold the given bytes (padded with blanks as stored).
std::string entryWith(const idx::Table& t, const std::string& key, const std::string& p2 = {},
                      const std::string& p3 = {}) {
  std::string e(idx::kEntrySize, '\0');
  auto put = [&](int off, int width, const std::string& v) {
    std::string f = v.substr(0, static_cast<std::size_t>(width));
    f.resize(static_cast<std::size_t>(width), ' ');
    e.replace(static_cast<std::size_t>(off), f.size(), f);
  };
  put(idx::detail::kKeyOffset, t.keyWidth, key);
  put(idx::detail::kPart2Offset, idx::detail::kPartWidth, p2);
  put(idx::detail::kPart3Offset, idx::detail::kPartWidth, p3);
  return e;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Every pair of entries: stored against stored, stored against the other's decoded text, and the
// leading characters against a text, each as the decoded texts compare.
void expectSameOrder(const idx::Table& t, const std::vector<std::string>& entries) {
  for (const std::string& a : entries) {
    const auto ka = entryStored(t, a);
    const std::string da = idx::entryKey(t, a);
    // The table's decoding is the converter's.
    std::string joined;
    for (int p = 0; p < ka.parts; ++p) joined += (p ? " " : "") + plat::sjis::decode(ka.part[p]);
    ASSERT_EQ(da, joined);
    ASSERT_EQ(decodedKey(ka), da);
    for (const std::string& b : entries) {
      const auto kb = entryStored(t, b);
      const std::string db = idx::entryKey(t, b);
      const int want = sign(idx::compareKeys(t, da, db));
      ASSERT_EQ(compareStored(t, ka, kb), want) << "[" << da << "] [" << db << "]";
      ASSERT_EQ(compareStored(t, ka, db), want) << "[" << da << "] [" << db << "]";
      // The text encoded once, as the searches compare it.
      const idx::detail::TextKey tb(db);
      ASSERT_EQ(compareStored(t, ka, tb), want) << "[" << da << "] [" << db << "]";
      ASSERT_EQ(compareLeading(ka, tb.chars(), tb), compareLeading(ka, tb.chars(), db)) << "[" << da << "] [" << db << "]";
      for (std::size_t n : {1u, 2u, 5u}) {
        std::string lead;
        std::size_t i = 0;
        for (std::size_t c = n; i < da.size() && c > 0; --c) {
          ++i;
          while (i < da.size() && (static_cast<unsigned char>(da[i]) & 0xC0) == 0x80) ++i;
        }
        ASSERT_EQ(compareLeading(ka, n, db), sign(da.substr(0, i).compare(db))) << "[" << da << "] [" << db << "] " << n;
      }
    }
  }
}

TEST(StoredKeys, OrderAsTheirDecodedTexts) {
  const std::vector<std::string> keys = {
      "",
      " ",
      "A",
      "A ",
      " A",
      "A B",
      "AB",
      "a",
      "\x5C",                      // backslash / yen sign
      "\x7E",                      // tilde / overline
      "\xB1\xB2\xB3",              // half-width kana
      "\xB1\xB2",                  // a prefix of it
      "\xB1\xDE",                  // half-width kana with a voiced mark
      "\x83\x41\x83\x43",          // full-width katakana
      "\x83\x41",                  // a prefix of it
      "\x82\xA0",                  // hiragana
      "\x88\x9F",                  // a kanji (JIS order differs from code point order)
      "\x98\x9F",                  // a kanji of the second level
      "\x87\x90",                  // a duplicate of a symbol elsewhere in the code page
      "\x81\xE0",                  // that symbol
      "\xED\x40",                  // a vendor extension kanji
      "\xFA\x40",                  // an extension character
      "\x82\x60\x42",              // full-width A, then B
      "\x81\x40",                  // full-width blank: not trimmed
      "\x81\x40X",
      "A\x81",                     // half a character at the end
      "A\x81\x20",                 // a lead byte before a blank
      "\x80",                      // bytes outside the code page
      "\xA0",
      "\xFD\xFE\xFF",
      "\x85\x40",                  // an unassigned double-byte code
      "\x81\x7F",                  // a lead byte with an invalid trail byte
      "A\0B",                      // cut at the NUL
      "0123456789ABCDEFGHIJKLMNO", // the whole field
  };
  idx::Table text = idx::productTable(3, false);
  std::vector<std::string> entries;
  for (const std::string& k : keys) entries.push_back(entryWith(text, k));
  // The keys above hold NULs inside string literals only where written with std::string's length.
  entries.push_back(entryWith(text, std::string("A\0B", 3)));
  expectSameOrder(text, entries);

  idx::Table customer = idx::customerTable(1, false);
  entries.clear();
  for (const std::string& k : keys) entries.push_back(entryWith(customer, k));
  expectSameOrder(customer, entries);
}

TEST(StoredKeys, JoinedPartsOrderAsTheirJoinedTexts) {
  // Three-part keys compare as "key part2 part3": a blank inside the first part meets the blank
  // that joins the parts.
  idx::Table t = idx::slipTable(4, false);
  const std::vector<std::vector<std::string>> parts = {
      {"A", "B", "C"},  {"A B", "C", ""}, {"A", "", "B"},    {"A", "B", ""},         {"A", "\xB1", "1"},
      {"A\x81", "B", "C"}, {"", "", ""}, {"A", "B C", ""}, {"\x83\x41", "2009", "1"}, {"A!", "", ""},
      // Digits as the billing table holds them, a field's end against a longer field's next byte
      // (above and below the joining blank), and a difference behind a character of two bytes.
      {"0000000012", "0020240315", "0020240301"}, {"0000000012", "0020240315", "002024030"},
      {"0000000012", "002024031", "0020240301"}, {"000000001", "20", ""}, {"0000000012", "", ""},
      {"A\x1F", "", ""}, {"A", "\x1F", ""}, {"A", "", "\x1F"}, {"A\x7F", "B", ""}, {"\x83\x41" "1", "B", ""},
      {"\x83\x41" "2", "B", ""}, {"1\xB1", "", ""}, {"1", "\xB1", ""},
  };
  std::vector<std::string> entries;
  for (const auto& p : parts) entries.push_back(entryWith(t, p[0], p[1], p[2]));
  expectSameOrder(t, entries);
}

// A field is cut at its first NUL and trimmed of blanks at both ends, wherever the NUL and the
// blanks fall against the eight-byte steps the cutting takes, whatever lies around the field.
TEST(StoredKeys, FieldsCutAtTheirFirstNulAndTrimmed) {
  auto reference = [](const std::string& bytes, std::size_t off, std::size_t width) {
    std::string f = bytes.substr(off, width);
    f = f.substr(0, f.find('\0'));
    const std::size_t b = f.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : f.substr(b, f.find_last_not_of(' ') - b + 1);
  };
  std::mt19937 rng(11);
  const char kinds[] = {' ', ' ', ' ', 'A', '\0', '\x81', '\x20', '7'};
  for (std::size_t width : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 40u}) {
    for (int round = 0; round < 400; ++round) {
      // Around the field: bytes that must never be read into it.
      std::string bytes = "ZZZZZ";
      const std::size_t off = bytes.size();
      for (std::size_t i = 0; i < width; ++i) bytes += kinds[rng() % sizeof kinds];
      if (round % 4 == 0 && width > 0) bytes[off + width - 1] = 'Q';      // nothing to trim at the end
      if (round % 4 == 1) bytes.replace(off, width, std::string(width, ' '));  // all blanks
      bytes += "YYYYYYYYY";
      const std::string_view cut = idx::detail::storedField(bytes, off, width);
      ASSERT_EQ(std::string(cut), reference(bytes, off, width)) << "width " << width << " round " << round;
      // The view lies inside the field.
      if (!cut.empty()) {
        ASSERT_GE(cut.data(), bytes.data() + off);
        ASSERT_LE(cut.data() + cut.size(), bytes.data() + off + width);
      }
    }
  }
  // A field reaching past the bytes given is empty.
  EXPECT_TRUE(idx::detail::storedField("ABC", 1, 3).empty());
}

TEST(StoredKeys, NumericOrderReadsTheStoredDigits) {
  idx::Table t = idx::slipTable(0, false);
  t.order = idx::Order::Numeric;
  std::vector<std::string> entries;
  for (const char* k : {"", "0", "007", "7", "7.0", "-3", "+3", "12", "x", "1x", "\x82\x4F", "1\x81", "99999999"})
    entries.push_back(entryWith(t, k));
  expectSameOrder(t, entries);
}

TEST(StoredKeys, TextsEncodedOnceCompareAsTheText) {
  // Texts a clerk types against stored keys: those with a stored form are compared byte by byte,
  // the rest as text; both must give what the decoded comparison gives.
  const std::vector<std::string> stored = {
      "", "A", "AB", "ABC", "AB\xB1", "\xB1\xB2\xB3", "\xB1\xB2", "\xB1\xDE", "\x83\x41\x83\x43", "\x82\xA0",
      "\x88\x9F", "\x81\xE0", "\x87\x90", "\xED\x40", "\xFA\x5C", "\x81\x45", "\x85\x40", "\x80", "\xA0" "B",
      "A\x81", "\xFA\x40", "\x81\x40", "~", "\\",
  };
  const std::vector<std::string> texts = {
      "",
      "A",
      "AB",
      "ABD",
      "AB\xEF\xBD\xB1",               // half-width kana
      "\xEF\xBD\xB1\xEF\xBD\xB2",       // a prefix of a stored key
      "\xEF\xBD\xB1\xEF\xBE\x9E",       // a voiced mark
      "\xE3\x82\xA2",                  // full-width katakana
      "\xE4\xBA\x9C",                  // the first kanji of the code page
      "\xE2\x89\x92",                  // a symbol with two stored forms
      "\xE7\xBA\x8A",                  // a kanji with two stored forms (vendor extensions)
      "\xE3\x83\xBB",                  // the mark invalid bytes decode to
      "\xE2\x85\xB0",                  // a small roman numeral of the extensions
      "\xE3\x80\x80",                  // a full-width blank
      "\xF0\x9F\x98\x80",              // a character no stored key can hold
      std::string("A\0B", 3),          // a NUL
      "\xC3\x28",                       // bytes that are not UTF-8
      "\xC1\x81",                       // an overlong form
      "A B",
      std::string(70, 'Z'),             // longer than any key
  };
  for (const idx::Table& t : {idx::productTable(3, false), idx::customerTable(1, false)}) {
    for (const std::string& k : stored) {
      const std::string e = entryWith(t, k);
      const auto ka = entryStored(t, e);
      for (const std::string& text : texts) {
        const idx::detail::TextKey tk(text);
        const std::size_t chars = tk.encoded() ? tk.chars() : 1;
        ASSERT_EQ(compareStored(t, ka, tk), compareStored(t, ka, text)) << "[" << decodedKey(ka) << "] [" << text << "]";
        ASSERT_EQ(compareStored(t, ka, tk), sign(idx::compareKeys(t, decodedKey(ka), text)));
        ASSERT_EQ(compareLeading(ka, chars, tk), compareLeading(ka, chars, text)) << "[" << decodedKey(ka) << "] [" << text << "]";
      }
    }
  }
  // What is encoded and what is not.
  EXPECT_TRUE(idx::detail::TextKey("AB\xEF\xBD\xB1").encoded());
  EXPECT_EQ(idx::detail::TextKey("AB\xEF\xBD\xB1").bytes(), "AB\xB1");
  EXPECT_EQ(idx::detail::TextKey("\xE7\xBA\x8A").bytes().size(), 2u);
  for (const char* odd : {"\xF0\x9F\x98\x80", "\xC3\x28", "\xC1\x81"}) EXPECT_FALSE(idx::detail::TextKey(odd).encoded()) << odd;
  EXPECT_FALSE(idx::detail::TextKey(std::string("A\0B", 3)).encoded());
}

TEST(StoredKeys, ListedFieldsDecodeAsTheRecordCodecReadsThem) {
  // A slip search hands out its entries' text fields as the record codec reads them: the whole
  // field decoded, then cut at its first NUL and trimmed of blanks. The hits are decoded straight
  // from the stored bytes into their strings; a damaged byte before the NUL or blank must read as
  // the converter reads it.
  const std::vector<std::string> fields = {
      "ABC",
      "  ABC  ",
      "\xB1\xB2\xB3",                 // half-width kana
      "\x83\x41\x83\x43",             // full-width katakana
      "\x81\x40" "AB\x81\x40",        // full-width blanks at both ends are kept
      "A\x81",                        // a lead byte before the padding
      "\x83\x83",                     // a lead byte as the trail byte of its neighbour
      "\x83\x83\x83",
      "\x80\xA0\xFD\xFE\xFF",         // bytes outside the code page
      "\x85\x40",                     // an unassigned double-byte code
      "\x81\x7F",                     // an invalid trail byte
      std::string("A\0B", 3),         // cut at the NUL
      std::string("\x81\0B", 3),      // a lead byte right before the NUL
      "",
  };
  std::mt19937 rng(21);
  const std::string alphabet = std::string(" A\x81\x83\x40\x7F\x80\xA0\xB1\xDF\xE0\xFC\xFD", 13) + std::string(1, '\0');
  std::vector<std::string> raws;
  for (const std::string& f : fields)
    for (char pad : {'\0', ' '}) {
      std::string raw = f;
      raw.resize(20, pad);
      raws.push_back(raw);
    }
  raws.push_back("\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4A\x83\x4C\x83\x4E\x83\x50\x83");  // ends on a lead byte
  for (int i = 0; i < 2000; ++i) {
    std::string raw;
    for (int j = 0; j < 8; ++j) raw += alphabet[rng() % alphabet.size()];
    raws.push_back(raw);
  }
  std::string out = "left over from the last hit";
  for (const std::string& raw : raws) {
    idx::detail::textFieldInto(raw, out);
    ASSERT_EQ(out, Fnc_CutAtNulAndTrim(plat::sjis::decode(raw), 1)) << testing::PrintToString(raw);
    idx::detail::fieldInto(raw, 0, raw.size(), out);
    ASSERT_EQ(out, idx::detail::field(raw, 0, raw.size())) << testing::PrintToString(raw);
  }
}

TEST(StoredKeys, EveryCharacterDecodesAsTheConverterDecodesIt) {
  // Alone, between other characters, and cut in half at the end.
  for (int b = 1; b < 256; ++b) {
    for (int tr = 0; tr < 256; tr += (plat::sjis::isLeadByte(static_cast<unsigned char>(b)) ? 1 : 255)) {
      std::string c(1, static_cast<char>(b));
      if (plat::sjis::isLeadByte(static_cast<unsigned char>(b)) && tr > 0) c += static_cast<char>(tr);
      for (const std::string& s : {c, "A" + c + "\x83\x41", "\xB1" + c})
        ASSERT_EQ(idx::detail::decodeBytes(s), plat::sjis::decode(s)) << b << " " << tr;
    }
  }
}

TEST(StoredKeys, RandomBytesOrderAsTheirDecodedTexts) {
  // Bytes drawn from the ranges that matter: ASCII, blanks, lead bytes, trail bytes, half-width
  // kana, bytes outside the code page.
  std::mt19937 rng(16);
  const std::string alphabet = std::string(" AZaz09\\~") + "\x81\x82\x83\x88\x98\x9F\xE0\xEA\xED\xFA\xFC" +
                               "\x40\x41\x5C\x7E\x7F\x80\x9E\xA0\xA1\xB1\xDF\xFD\xFF";
  idx::Table t = idx::productTable(3, false);
  std::vector<std::string> entries;
  for (int i = 0; i < 120; ++i) {
    std::string k;
    const int len = static_cast<int>(rng() % 8);
    for (int j = 0; j < len; ++j) k += alphabet[rng() % alphabet.size()];
    // Half of them share a prefix, so the comparison runs past it.
    entries.push_back(entryWith(t, (i % 2 ? "\x83\x41" : "") + k));
  }
  expectSameOrder(t, entries);
}

}  // namespace
