// What the customer boxes show of a record, and what a save makes of the boxes' texts.
#include <gtest/gtest.h>

#include "common/foundation/fileio.h"
#include "customer_ledger/core/customer_boxes.h"

namespace {

using customer::BoxFlags;
using customer::BoxTexts;

// The boxes after a clear: what a new customer holds when the clerk types nothing else.
BoxTexts cleared() {
  BoxTexts b{};
  b[7] = "2";
  b[15] = "31";
  b[16] = "0";
  b[17] = "31";
  b[18] = "1";
  b[19] = "0";
  b[20] = "0";
  b[21] = "1";
  return b;
}

struct Conversion {
  int box;
  const char* text;
  int expected;  // the stored number (TaxRate x 10,000)
};

std::int64_t storedValue(int box, const Typ_Tokuisaki2& t2) {
  switch (box) {
    case 7: return t2.Flag[0];
    case 15: return t2.SimeDay;
    case 16: return t2.SeikyuMonth;
    case 17: return t2.SeikyuDay;
    case 18: return t2.Flag[1];
    case 19: return t2.TaxRate.raw;
    case 20: return t2.Flag[2];
    case 21: return t2.Flag[3];
  }
  return -1;
}

TEST(CustomerBoxes, NumbersAndFlagsOfTheSave) {
  const Conversion cases[] = {
      // slip type: the number 1 is type 1 (0), anything else type 2 (1)
      {7, "1", 0}, {7, "2", 1}, {7, "0", 1}, {7, "x", 1}, {7, "", 1},
      // closing and billing day: 31 unless a number 1-31; halves to even
      {15, "", 31}, {15, "abc", 31}, {15, "0", 31}, {15, "32", 31}, {15, "15", 15}, {15, " 7 ", 7},
      {15, "2.5", 2}, {15, "3.5", 4}, {17, "", 31}, {17, "0", 31}, {17, "10", 10},
      // billing month: 0 unless a number of 0 or more; no upper bound
      {16, "", 0}, {16, "-1", 0}, {16, "3", 3}, {16, "5", 5}, {16, "0.5", 0}, {16, "1.5", 2},
      // flags: 0 for the number 0 or no number, 1 for any other number
      {18, "0", 0}, {18, "5", 1}, {18, "", 0}, {18, "x", 0}, {20, "1", 1}, {20, "", 0}, {21, "0", 0}, {21, "7", 1},
      // tax rate: the number, else 0
      {19, "8", 80000}, {19, "3.5", 35000}, {19, "", 0}, {19, "abc", 0},
      // digits typed with the input method on are the same digits; other full-width text is none
      {7, "１", 0}, {7, "２", 1}, {15, "１５", 15}, {15, " 1５ ", 15}, {15, "３２", 31}, {15, "ａ", 31},
      {17, "２０", 20}, {16, "１", 1}, {18, "０", 0}, {18, "１", 1}, {20, "１", 1}, {21, "０", 0},
      {19, "８", 80000}, {19, "３.５", 35000},
  };
  for (const Conversion& c : cases) {
    BoxTexts b = cleared();
    b[static_cast<std::size_t>(c.box)] = c.text;
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    customer::Fnc_TextToCustomer(b, BoxFlags{}, t, t2);
    EXPECT_EQ(storedValue(c.box, t2), c.expected) << "box " << c.box << " \"" << c.text << "\"";
  }
}

TEST(CustomerBoxes, TextsAreTrimmedOrRightTrimmedAndEditedFieldsOnly) {
  BoxTexts b = cleared();
  b[1] = "  丸山商事 ";
  b[8] = " 123-4567 ";
  b[9] = "  東京都 ";
  b[11] = " 03-1234-5678 ";
  b[22] = " 備考 ";
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.ShopName = "  旧店名 ";  // box 2 is unedited: its stored bytes stay
  BoxFlags keep{};
  keep[2] = true;
  customer::Fnc_TextToCustomer(b, keep, t, t2);
  EXPECT_EQ(Fnc_CutAtNulAndTrim(t.CompanyName, 0).substr(0, 12), "丸山商事");
  EXPECT_EQ(t.ShopName, "  旧店名 ");
  EXPECT_EQ(t2.PostCode, "123-4567");
  EXPECT_EQ(t2.Address[0], "  東京都");  // leading blanks stay
  EXPECT_EQ(t2.Tel[0], " 03-1234-5678");
  EXPECT_EQ(t2.Bikou[0], " 備考");
}

TEST(CustomerBoxes, WhatTheBoxesShow) {
  struct Shown {
    const char* postCode;
    const char* expected;
  } postCodes[] = {
      {"1234567", "123-4567"}, {"123-4567", "123-4567"}, {"", ""}, {"12", "12"}, {"123", "123"},
      {"1234", "123-4"}, {"１２３４", "１２３-４"},
  };
  for (const Shown& p : postCodes) {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    t2.PostCode = p.postCode;
    EXPECT_EQ(customer::Fnc_CustomerTexts(t, t2)[8], p.expected) << p.postCode;
  }
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.TokuisakiNo = "00012   ";
  t2.Flag[0] = 1;
  t2.TaxRate = Currency{35000};
  t2.SimeDay = 20;
  t2.Tel[0] = "090-1234-5678-901234";  // 20 bytes, the whole field
  const BoxTexts b = customer::Fnc_CustomerTexts(t, t2);
  EXPECT_EQ(b[0], "00012");
  EXPECT_EQ(b[7], "2");
  EXPECT_EQ(b[19], "3.5");
  EXPECT_EQ(b[15], "20");
  EXPECT_EQ(b[11], "090-1234-5678-901234");
  t2.TaxRate = Currency::fromUnits(5);
  EXPECT_EQ(customer::Fnc_CustomerTexts(t, t2)[19], "5");
}

}  // namespace
