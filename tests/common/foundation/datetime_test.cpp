/*
 * Checks how typed dates, times and year-months are completed, validated and put into one fixed
 * format. Most expectations are table rows, which checkAll feeds to Fnc_CreateDateTime with a
 * fixed year and month, so those results do not depend on the day of the run. Two further tests
 * work without a table: one passes the same string as input and output, the other lets the clock
 * supply the month.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "common/foundation/datetime.h"

namespace {

constexpr YearMonth kJan2009{2009, 1};  // "today" in the tables: January 2009

struct Case {
  const char* input;
  // 1 gives a date, 2 a time, 3 both and 4 year/month; the rows with 0, 5 and -1 expect a refusal.
  std::int16_t mode;
  const char* expected;  // "" means refused (result false)
};

template <std::size_t N>
void checkAll(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    // Proves that a refusal clears the output: left untouched, it would still read "stale" where
    // the row expects an empty string.
    std::string out = "stale";
    bool ok = Fnc_CreateDateTime(c.input, out, c.mode, kJan2009);
    EXPECT_EQ(out, c.expected) << "mode " << c.mode << " input '" << c.input << "'";
    EXPECT_EQ(ok, *c.expected != '\0') << "mode " << c.mode << " input '" << c.input << "'";
  }
}

}  // namespace

// Digits without separators are read by their count: 1 or 2 are a day, 4 are MMDD, 6 are YYMMDD
// and 8 are YYYYMMDD, with missing parts taken from kJan2009. An era starts at year 1, so H21 is
// 1988 + 21 = 2009 and S64 is 1925 + 64 = 1989.
TEST(CreateDateTime, DateShortFormsAndTypedDates) {
  const Case cases[] = {
      {"5", 1, "2009/01/05"},
      {"05", 1, "2009/01/05"},
      {"0105", 1, "2009/01/05"},
      {"090105", 1, "2009/01/05"},
      {"20090105", 1, "2009/01/05"},
      {"  20090105  ", 1, "2009/01/05"},
      {"2009/1/5", 1, "2009/01/05"},
      {" 2009/1/5 ", 1, "2009/01/05"},
      {"09/01/05", 1, "2009/01/05"},
      {"1/5", 1, "2009/01/05"},
      {"12/31", 1, "2009/12/31"},
      {"2009-1-5", 1, "2009/01/05"},
      {"2009年1月5日", 1, "2009/01/05"},
      {"3月4日", 1, "2009/03/04"},
      {"2009/01/05 12:30", 1, "2009/01/05"},
      // two-digit years: 00-29 this century, 30-99 the last
      {"290105", 1, "2029/01/05"},
      {"300105", 1, "1930/01/05"},
      {"99/12/31", 1, "1999/12/31"},
      // leap days
      {"20080229", 1, "2008/02/29"},
      {"20000229", 1, "2000/02/29"},
      {"20090229", 1, ""},
      {"19000229", 1, ""},
      {"0230", 1, ""},
      {"0229", 1, ""},  // 2009 is no leap year
      {"20091301", 1, ""},
      {"20090100", 1, ""},
      // lengths without a rule, non-numbers, rubbish
      {"123", 1, ""},
      {"20090", 1, ""},
      {"2009010", 1, ""},
      {"200901051", 1, ""},
      {"1a05", 1, ""},
      {"5a", 1, ""},
      {"00", 1, ""},
      {"32", 1, ""},
      {"", 1, ""},
      {"   ", 1, ""},
      {"abc", 1, ""},
      {"99999999", 1, ""},
      {"123456789012345678901234567890", 1, ""},
      {"9999999999/99999999999/9999999999", 1, ""},
      {"2009//01", 1, ""},
      {"\xff\xfe", 1, ""},
      // years outside 1899-9999
      {"18001231", 1, ""},
      {"18981231", 1, ""},
      {"18991230", 1, "1899/12/30"},
      {"99991231", 1, "9999/12/31"},
      {"00000101", 1, ""},
      // era forms: mark, era year, MMDD
      {"H210105", 1, "2009/01/05"},
      {"h210105", 1, "2009/01/05"},
      {"平210105", 1, "2009/01/05"},
      {"H21/1/5", 1, "2009/01/05"},
      {"平21年1月5日", 1, "2009/01/05"},
      {"S640107", 1, "1989/01/07"},
      {"H010108", 1, "1989/01/08"},
      {"H010107", 1, ""},  // still the previous era
      {"R010501", 1, "2019/05/01"},
      {"X210105", 1, ""},
      {"H000105", 1, ""},
      // a time typed into a date field stands on the zero date
      {"12:30", 1, "1899/12/30"},
  };
  checkAll(cases);
}

// Separators change the reading: in mode 3 a bare 20090105 is refused, while 2009/01/05 gets
// midnight. In mode 4, 9/4 is year and month, where mode 1 takes 1/5 as month and day. Empty input
// is midnight in mode 2 but refused in modes 1, 3 and 4.
TEST(CreateDateTime, TimeDateTimeAndYearMonth) {
  const Case cases[] = {
      {"", 2, "00:00:00"},
      {"9", 2, "09:00:00"},
      {"1230", 2, "12:30:00"},
      {"123045", 2, "12:30:45"},
      {"1230459", 2, "12:30:45"},
      {"12:30", 2, "12:30:00"},
      {"2359", 2, "23:59:00"},
      {"2400", 2, ""},
      {"2561", 2, ""},
      {"1260", 2, ""},
      {"ab", 2, ""},
      {"2009/01/05", 2, "00:00:00"},
      {"20090105 1230", 3, "2009/01/05 12:30:00"},
      {"20090105  1230", 3, "2009/01/05 12:30:00"},
      {"2009/01/05 12:30", 3, "2009/01/05 12:30:00"},
      {"2009/01/05", 3, "2009/01/05 00:00:00"},
      {"12:30", 3, "1899/12/30 12:30:00"},
      {"5 0930", 3, "2009/01/05 09:30:00"},
      {"5 9", 3, "2009/05/09 00:00:00"},  // read as it stands: the 9th of May
      {"H210105 1230", 3, "2009/01/05 12:30:00"},
      {"2009 01 05 1230", 3, "2009/01/05 12:30:00"},
      {"20090105", 3, ""},
      {"", 3, ""},
      {"20090105 2561", 3, ""},
      {"20090230 1230", 3, ""},
      {"1 2 3 4 5", 3, ""},
      {"200901", 4, "2009/01"},
      {"0901", 4, "2009/01"},
      {"4", 4, "2009/04"},
      {"2009/01/05", 4, "2009/01"},
      {"9/4", 4, "2009/04"},
      {"09/04", 4, "2009/04"},
      {"2009/1", 4, "2009/01"},
      {"2009-01", 4, "2009/01"},
      {"2009年1月", 4, "2009/01"},
      {"2009 1", 4, "2009/01"},
      {"H2101", 4, "2009/01"},
      {"20091", 4, ""},
      {"200913", 4, ""},
      {"180001", 4, ""},
      {"", 4, ""},
      // no such mode
      {"20090105", 0, ""},
      {"20090105", 5, ""},
      {"20090105", -1, ""},
  };
  checkAll(cases);
}

TEST(CreateDateTime, NormalisesAFieldInPlace) {
  std::string field = "  090105 ";
  // Input and output are one string here, so the text must be read before the output is cleared or
  // written.
  EXPECT_TRUE(Fnc_CreateDateTime(field, field, 1, kJan2009));
  EXPECT_EQ(field, "2009/01/05");
  // A refusal empties the field, so the typed text is gone unless the caller kept a copy.
  field = "20090230";
  EXPECT_FALSE(Fnc_CreateDateTime(field, field, 1, kJan2009));
  EXPECT_EQ(field, "");
}

TEST(CreateDateTime, CompletesShortFormsFromTheClock) {
  auto now = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y/%m/", &tm);
    return std::string(buf);
  };
  // The month may turn during the call, so it is read before and after and either is accepted. Day
  // 1 exists in every month; 31 does not.
  std::string before = now(), out;
  ASSERT_TRUE(Fnc_CreateDateTime("1", out, 1));
  std::string after = now();
  EXPECT_TRUE(out == before + "01" || out == after + "01") << out;
}
