// Value rules of the slip form that need no window.
#include "slip_entry/ui/input_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(InputRules, NumbersArePaddedToTheirDigitCount) {
  struct Case {
    const char* typed;
    int digits;
    std::optional<QString> customer, product;
  };
  const Case cases[] = {
      {"12", 5, "00012", "00012"},
      {" 7 ", 3, "007", "007"},
      {"123456", 5, std::nullopt, std::nullopt},  // long enough: left as typed
      {"12345", 5, std::nullopt, std::nullopt},
      {"", 5, "", ""},
      {"a-12", 5, "A0000012", "0a-12"},  // only customer numbers know the A- form
      {"A-123456", 8, "A0123456", std::nullopt},
      {"12", 8, "00000012", "00000012"},
      {"12", 9, "00000012", "00000012"},  // never wider than a number: the box would cut the digits
      {"12345678", 9, std::nullopt, std::nullopt},
      {"A-あいう", 5, "A0000あ", std::nullopt},  // kept to the box's 8 bytes
      // A double-byte character takes two of the box's 8 bytes: zeros only where they fit, as
      // the ledgers pad it, never "000000１" for "１２".
      {"１２", 8, "0000１２", "0000１２"},
      {"商品", 7, "0000商品", "0000商品"},
      {"１２３４", 8, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zeroFillTokuisakiNo(QString::fromUtf8(c.typed), c.digits), c.customer) << c.typed;
    EXPECT_EQ(zeroFillSyouhinNo(QString::fromUtf8(c.typed), c.digits), c.product) << c.typed;
  }
}

TEST(InputRules, BillingDateFollowsTheCustomersTerms) {
  struct Case {
    const char* order;
    int sime, month, day;
    const char* billed;
  };
  const Case cases[] = {
      {"20090319", 20, 1, 10, "20090410"},  // before the closing day: next month
      {"20090320", 20, 1, 10, "20090510"},  // on the closing day: one month later
      {"20090325", 20, 1, 10, "20090510"},
      {"20090214", 31, 0, 0, "20090228"},   // month end, billing day 0 = the last day
      {"20090214", 0, 0, 0, "20090228"},    // closing day 0 counts as 31
      {"20090315", 0, 1, 31, "20090430"},   // day 31 in a 30-day month
      {"20091225", 20, 1, 10, "20100210"},  // across the year end
      {"20080131", 31, 1, 30, "20080229"},  // leap February
      {"", 20, 1, 10, ""},
      {"20090230", 20, 1, 10, ""},          // no date
  };
  for (const Case& c : cases)
    EXPECT_EQ(seikyuDateOf(c.order, c.sime, c.month, c.day), c.billed) << c.order << " " << c.sime;
}

TEST(InputRules, DatesAndUnitCosts) {
  EXPECT_EQ(deliveryPreset("20091230", 3).shown, "2010/01/02");
  EXPECT_EQ(deliveryPreset("20091230", 3).stored, "20100102");
  EXPECT_EQ(deliveryPreset("", 3).stored, "");
  EXPECT_EQ(boxDate("2009/3/5").shown, "2009/03/05");
  EXPECT_EQ(boxDate("2009/3/5").stored, "20090305");
  EXPECT_EQ(boxDate("2009/02/30").stored, "");
  EXPECT_EQ(boxDate("abc").shown, "");

  const std::pair<std::int64_t, const char*> costs[] = {
      {12345, "123.45"}, {150000, "1500"}, {5, "0.05"}, {-5, "-0.05"}, {0, "0"}};
  for (auto [x100, text] : costs) EXPECT_EQ(hundredth(Currency::fromUnits(x100)), text) << x100;
  EXPECT_EQ(hundredth(Currency{123455000}), "123.455");  // 12345.5 / 100
}

}  // namespace
