/*
 * Checks how numbers become fixed-width text, how text is read back as a double or a Currency, and
 * how one field is cut out of a delimited line. Most tests walk a table of inputs and expected
 * results. The formatting tables go through expectFormat, which checks the output and the return
 * value together. Output variables start with a marker value, so a call that leaves its output
 * untouched is told apart from one that sets it. Two checks pass the same string as input and
 * output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/foundation/numfmt.h"

namespace {

// Checks one call: expected "" means refused (false, empty output).
template <class V>
void expectFormat(V value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                  const char* fill, bool point, const std::string& expected, const std::string& label) {
  // A refused call must empty the output, so leftover "stale" text fails the comparison.
  std::string out = "stale";
  bool ok = Fnc_FormatNumber(value, width, decimals, thousands, mode, fill, point, out);
  EXPECT_EQ(out, expected) << label;
  // Success is derived from the expected text, so a row cannot ask for success with an empty
  // result.
  EXPECT_EQ(ok, !expected.empty()) << label;
}

}  // namespace

TEST(FormatNumber, RoundsOnTheDecimalDigits) {
  struct Case {
    const char* value;
    // Width counts columns including sign, commas and point. Shorter results get blanks on the
    // left: 1,234.50 takes 8 columns, so width 11 puts three in front. A longer result is refused,
    // not cut.
    std::int16_t width, decimals;
    bool thousands;
    // 5 rounds by the first dropped digit, away from zero: -0.5 gives -1. 1 moves away from zero
    // even where that digit is 0, so 2.0001 gives 3. The other modes used here (0, 6, 7, 10, 11)
    // just drop the digits.
    std::int16_t mode;
    // Replaces trailing zeros of the decimals, not the padding on the left. 1.204 cut to two
    // decimals is 1.20, its last zero becomes a blank, and width 6 adds two blanks in front: "
    // 1.2 ". A zero before a nonzero decimal would have to stay, or the value would change.
    const char* fill;
    // When false, the point too becomes a blank if no nonzero decimal is left: 1 with two decimals
    // turns into "1" and three blanks. 1.5 keeps its point either way.
    bool point;
    const char* expected;
  } cases[] = {
      {"1234.5", 11, 2, true, 10, "0", true, "   1,234.50"},
      {"1234.567", 8, 2, true, 5, "0", true, "1,234.57"},
      {"1234.567", 8, 2, true, 10, "0", true, "1,234.56"},
      {"1234.567", 8, 2, true, 1, "0", true, "1,234.57"},
      {"1234.561", 8, 2, true, 1, "0", true, "1,234.57"},
      {"1234.561", 8, 2, true, 7, "0", true, "1,234.56"},
      {"1234.565", 8, 2, true, 5, "0", true, "1,234.57"},  // .5 rounds up
      {"1234.5649", 8, 2, true, 5, "0", true, "1,234.56"},  // only the first dropped digit counts
      {"0.45", 1, 0, false, 5, "0", true, "0"},
      {"0.5", 1, 0, false, 5, "0", true, "1"},
      {"2.5", 1, 0, false, 6, "0", true, "2"},
      {"2.0001", 1, 0, false, 1, "0", true, "3"},
      {"2.9", 1, 0, false, 0, "0", true, "2"},   // other modes truncate
      {"2.9", 1, 0, false, 11, "0", true, "2"},
      {"-0.5", 2, 0, false, 5, "0", true, "-1"},
      {"-1.2", 2, 0, false, 1, "0", true, "-2"},
      {"-9.9", 3, 0, false, 5, "0", true, "-10"},
      {"9.99", 4, 1, false, 5, "0", true, "10.0"},
      {"-0.4", 3, 0, false, 10, "0", true, "  0"},    // no "-0"
      {"-0.001", 4, 2, false, 5, "0", true, "0.00"},
      {"-0.005", 5, 2, false, 5, "0", true, "-0.01"},
      {"99999999999999999999999999999.995", 33, 2, false, 5, "0", true, "100000000000000000000000000000.00"},
      // fill and point
      {"99.96", 5, 1, false, 5, "0", true, "100.0"},
      {"99.96", 5, 1, false, 5, " ", true, "100. "},
      {"99.96", 5, 1, false, 5, " ", false, "100  "},
      {"1.204", 6, 2, false, 10, " ", true, "  1.2 "},
      {"1", 7, 2, false, 10, " ", false, "   1   "},
      {"1", 4, 2, false, 10, "", true, "1.  "},
      {"1", 4, 2, false, 10, "00", true, "1.  "},
      {"1", 4, 2, false, 10, "０", true, "1.  "},  // a double-byte fill is a blank
      {"1", 5, 2, false, 10, "ｱ", true, " 1.ｱｱ"},  // half-width katakana is one byte, one column
      {"1.5", 4, 2, false, 10, "*", false, "1.5*"},
      {"9", 7, 3, false, 10, " ", false, "  9    "},
      {"68.5", 7, 3, false, 10, " ", false, " 68.5  "},
      {"100.5", 7, 3, false, 10, " ", false, "100.5  "},
      // thousands separators
      {"1000", 5, 0, true, 10, "0", true, "1,000"},
      {"-100", 4, 0, true, 10, "0", true, "-100"},
      {"-123456", 8, 0, true, 10, "0", true, "-123,456"},
      {"999999999", 11, 0, true, 10, "0", true, "999,999,999"},
      {"999999.99", 10, 2, true, 10, "0", true, "999,999.99"},
      {"999999.995", 10, 2, true, 5, "0", true, ""},  // rounds into an 11th column
      {"12345678901", 11, 0, true, 10, "0", true, ""},
      {"12345678901", 11, 0, false, 10, "0", true, "12345678901"},
      // numeric texts
      {"1,234.5", 8, 2, true, 10, "0", true, "1,234.50"},
      {" +5 ", 1, 0, false, 10, "0", true, "5"},
      {".5", 4, 2, false, 10, "0", true, "0.50"},
      {"5.", 4, 2, false, 10, "0", true, "5.00"},
      {"007", 1, 0, false, 10, "0", true, "7"},
      {"", 10, 0, false, 10, "0", true, ""},
      {"abc", 10, 0, false, 10, "0", true, ""},
      {"1,,234", 10, 0, false, 10, "0", true, ""},
      {",1", 10, 0, false, 10, "0", true, ""},
      {"1,", 10, 0, false, 10, "0", true, ""},
      {"1.2.3", 10, 0, false, 10, "0", true, ""},
      {"1.2,3", 10, 0, false, 10, "0", true, ""},
      {"1e5", 10, 0, false, 10, "0", true, ""},
      {"-", 10, 0, false, 10, "0", true, ""},
      {".", 10, 0, false, 10, "0", true, ""},
      {"--1", 10, 0, false, 10, "0", true, ""},
      {"1 2", 10, 0, false, 10, "0", true, ""},
      // degenerate arguments
      {"1", 0, 0, false, 10, "0", true, ""},
      {"1", -5, 0, false, 10, "0", true, ""},
      {"1", 10, -1, false, 10, "0", true, ""},
      {"1", 5, 32767, false, 10, "0", true, ""},
  };
  // The label holds only value and mode, so rows that differ in width, fill or point print the
  // same one. Tell them apart by the expected text.
  for (const auto& c : cases)
    expectFormat(std::string_view(c.value), c.width, c.decimals, c.thousands, c.mode, c.fill, c.point, c.expected,
                 std::string("value '") + c.value + "' mode " + std::to_string(c.mode));
}

TEST(FormatNumber, NumbersEnterAsTheirDecimalDigits) {
  // A double is its shortest round-trip decimal: 1.005 is stored as 1.00499999..., yet rounds up.
  expectFormat(1.005, 4, 2, false, 5, "0", true, "1.01", "1.005");
  // The stored double lies just below 2.675, so rounding its binary value would give 2.67.
  expectFormat(2.675, 4, 2, false, 5, "0", true, "2.68", "2.675");
  // The stored double lies just above 0.1. Mode 1 applied to its exact expansion would see dropped
  // digits and give 0.2.
  expectFormat(0.1, 3, 1, false, 1, "0", true, "0.1", "0.1 mode 1");
  // The float has to be turned into digits as a float. Widened to double first, it reads
  // 0.10000000149011612 and mode 1 would give 0.2.
  expectFormat(0.1f, 3, 1, false, 1, "0", true, "0.1", "0.1f mode 1");
  expectFormat(1234.5, 11, 2, true, 10, "0", true, "   1,234.50", "1234.5");
  expectFormat(-0.0, 1, 0, false, 10, "0", true, "0", "-0.0");
  expectFormat(5e-324, 4, 2, false, 1, "0", true, "0.00", "denormal");
  expectFormat(1e23, 24, 0, false, 10, "0", true, "1" + std::string(23, '0'), "1e23");  // not 99999999999999991611392
  expectFormat(1e300, 301, 0, false, 10, "0", true, "1" + std::string(300, '0'), "1e300");
  // The shortest form of this value has an exponent, which must be spread out into plain decimal
  // places.
  expectFormat(-1.5e-7, 11, 8, false, 10, "0", true, "-0.00000015", "-1.5e-7");
  expectFormat(std::nan(""), 10, 0, false, 10, "0", true, "", "nan");
  expectFormat(std::numeric_limits<double>::infinity(), 10, 0, false, 10, "0", true, "", "inf");
  // Currency and integers never pass through a double.
  expectFormat(Currency{12345000}, 8, 2, true, 10, "0", true, "1,234.50", "currency");
  // Currency counts ten-thousandths, so raw -5000 is -0.5.
  expectFormat(Currency{-5000}, 2, 0, false, 5, "0", true, "-1", "currency -0.5");
  // The magnitude of the smallest int64 is one more than the largest, so negating it in 64 bits
  // would overflow. All 19 digits must come out, more than a double can hold.
  expectFormat(Currency{std::numeric_limits<std::int64_t>::min()}, 21, 4, false, 10, "0", true,
               "-922337203685477.5808", "currency min");
  expectFormat(Currency{std::numeric_limits<std::int64_t>::max()}, 18, 2, false, 5, "0", true, "922337203685477.58",
               "currency max");
  expectFormat(999999999, 11, 0, true, 10, "0", true, "999,999,999", "int");
  expectFormat(std::numeric_limits<std::int64_t>::min(), 20, 0, false, 10, "0", true, "-9223372036854775808",
               "int64 min");
}

TEST(FormatNumber, OutputMayBeTheValueItself) {
  std::string field = "1234.5";
  // The view points into the very string being written. The value must be fully read before the
  // output changes, and growing from 6 to 11 characters may move the buffer.
  EXPECT_TRUE(Fnc_FormatNumber(std::string_view(field), 11, 2, true, 5, "0", true, field));
  EXPECT_EQ(field, "   1,234.50");
}

TEST(ReadsAsNumber, TakesTheTextsTheFormatterTakes) {
  const struct {
    const char* text;
    double value;
  } numbers[] = {
      {" 1,234.5 ", 1234.5}, {"+7", 7}, {"-0.50", -0.5}, {"12.", 12}, {".5", 0.5}, {"0000", 0}, {"-0", 0},
      {"12,345,678", 12345678},
  };
  for (const auto& c : numbers) {
    // -1 is no expected value in the table, so a call that returns true without storing a result
    // fails.
    double v = -1;
    EXPECT_TRUE(readsAsNumber(c.text, v)) << c.text;
    // Negative zero compares equal to 0, so the "-0" row does not check the sign of the result.
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Exponents and hex are refused although strtod would take them, and so is a full-width digit.
  for (const char* text : {"", "   ", "-", ".", "+.", "1,", ",1", "1,,2", "1.2,3", "1e3", "0x1", "1 2", "1..2", "１"}) {
    double v = -1;
    EXPECT_FALSE(readsAsNumber(text, v)) << text;
    EXPECT_EQ(v, -1) << text;  // left alone
  }
}

// Exact to four decimals, the fifth and later rounding half to even, never through binary fractions.
TEST(CurrencyOf, ReadsTheTextExactlyToFourDecimals) {
  // The second value is in ten-thousandths: 2.35 is 23500. 0.00005 lies halfway between 0 and 1
  // and goes to the even 0, while 0.00015 lies halfway between 1 and 2 and goes to 2.
  const std::pair<const char*, std::int64_t> numbers[] = {
      {"2.35", 23500},          {" 1,234.56 ", 12345600}, {"0.00005", 0},     {"0.00015", 2},
      {"0.000151", 2},          {"-0.00015", -2},         {"12.", 120000},    {".1", 1000},
      {"99999999999999", 999999999999990000}, {"0.1", 1000},
  };
  for (const auto& [text, raw] : numbers) {
    const std::optional<Currency> v = currencyOf(text);
    // Has to stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->raw, raw) << text;
  }
  for (const char* text : {"", "abc", "1e3", "1,,2", "100000000000000"})  // the last does not fit
    EXPECT_FALSE(currencyOf(text)) << text;
}

// Fields count from 1, and the last one runs to the end of the text. Delimiters are matched from
// the left without overlap and by exact case: "x:::y" cut at "::" leaves ":y" as field 2. An empty
// delimiter, or a number below 1 or past the last field, gives an empty text.
TEST(GetField, CutsAtEveryDelimiter) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::int32_t n;
    const char* expected;
  } cases[] = {
      {"x,y,,z", ",", 1, "x"}, {"x,y,,z", ",", 2, "y"}, {"x,y,,z", ",", 3, ""}, {"x,y,,z", ",", 4, "z"},
      {"x,y,,z", ",", 5, ""},  {"x,y,", ",", 3, ""},    {"x,y,", ",", 2, "y"},  {"xyz", ",", 1, "xyz"},
      {"xyz", ",", 2, ""},     {"x::y", "::", 1, "x"},  {"x::y", "::", 2, "y"}, {"x:::y", "::", 2, ":y"},
      {"aAb", "A", 2, "b"},    {"aAb", "a", 2, "Ab"},   {"", ",", 1, ""},       {"x,y", "", 1, ""},
      {"x,y", ",", 0, ""},     {"x,y", ",", -1, ""},    {",", ",", 1, ""},      {"伝票,番号", ",", 2, "番号"},
  };
  for (const auto& c : cases) {
    std::string field = "stale";
    // The result is true even for a field that does not exist, so a caller cannot tell a missing
    // field from an empty one.
    EXPECT_TRUE(Fnc_GetField(c.text, c.delimiter, c.n, field));
    EXPECT_EQ(field, c.expected) << c.text << " / " << c.delimiter << " / " << c.n;
  }
  std::string line = "a|b";
  // Here the line is its own output, so the field must be found and copied before the line is
  // overwritten.
  EXPECT_TRUE(Fnc_GetField(line, "|", 2, line));
  EXPECT_EQ(line, "b");
}
