/*
 * Drives the slip arithmetic as the entry screen would: typed texts go box by box into
 * Fnc_MeisaiChange, which updates the working buffers and reports the texts to show. Tests compare
 * those texts with the wanted ones and then with the stored fields, whose units differ from the
 * display. Rounding modes live in the global Gbl_HasuuSyori, filled from the settings, so the
 * settings have to be in place before the modes are derived and the modes before a calculation.
 * Further tests cover the totals, the mode slots, the width limit of amounts, number parsing and
 * day correction.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_calc.h"

namespace {

// What the boxes show after a sequence of changes: every text a change reported, the later one
// winning. Footer boxes are keyed 1000 + RText02 index.
struct Screen {
  std::map<int, std::string> box;
  // Plain assignment lets a later text replace an earlier one, an empty text included, so a box
  // that was emptied differs from a box that was never written.
  void take(const MeisaiShown& s) {
    for (const auto& [i, t] : s.meisai) box[i] = t;
    for (const auto& [i, t] : s.footer) box[1000 + i] = t;
  }
};
constexpr int M(int line, int column) { return meisaiIndex(line, column); }
// Has to match the offset used in Screen::take, or footer texts would be looked up under the wrong
// key.
constexpr int F(int box) { return 1000 + box; }

// One typed entry; lines count from 0, and the text is passed on as typed, commas and bad
// characters included.
struct Step {
  int line, column;
  const char* text;
};
struct Want {
  int box;
  const char* text;
};

class SlipCalc : public ::testing::Test {
 protected:
  void SetUp() override { reset(1); }
  void TearDown() override { reset(1); }
  // The setting must be stored before Fnc_SetCalcHasuuSyori turns it into rounding modes. The
  // buffers are cleared as well, because amounts left by one case would enter the next one's
  // totals.
  static void reset(std::uint8_t costRounding) {
    Gbl_Winfo = Typ_Kanri{};
    Gbl_Winfo.Item[kWinfoCostRounding] = costRounding;
    Fnc_SetCalcHasuuSyori();
    Fnc_ClearDenpyoBuffer("20240101");
  }
  // Order matters, as each change works on what the earlier ones left: a 入数 typed after a 数量 of 5
  // sets that quantity to 0, as ケース is still empty.
  static Screen run(const std::vector<Step>& steps) {
    Screen screen;
    for (const auto& s : steps) screen.take(Fnc_MeisaiChange(M(s.line, s.column), s.text));
    return screen;
  }
  // Relies on slipNumber setting 0 when it refuses a text, so an empty box or "abc" demands a
  // field of 0.
  static Currency value(const std::string& text) {
    Currency c;
    slipNumber(text, c);
    return c;
  }
  // The stored line fields are the values of what their boxes show, never an unrounded
  // intermediate, and the header totals are the sums of the lines.
  static void expectStoredAsShown(const Screen& screen, const std::string& label) {
    const auto& lines = Gbl_DenpyoMeisai[kDenpyoWorking];
    const auto& head = Gbl_DenpyoHead[kDenpyoWorking];
    std::int64_t qty = 0, genka = 0, baika = 0;
    for (int l = 0; l < 9; ++l) {
      const auto& m = lines[l];
      // Gives null for a box that no change wrote, which skips its check; an empty text is still
      // checked.
      auto shown = [&](int col) -> const std::string* {
        auto it = screen.box.find(M(l, col));
        return it == screen.box.end() ? nullptr : &it->second;
      };
      // Currency holds ten-thousandths and the quantity field tenths: "2.1" is raw 21000, and
      // divided by 1000 gives 21.
      if (auto t = shown(kColSuryo)) {
        EXPECT_EQ(m.Suryo, value(*t).raw / 1000) << label << " line " << l;
      }
      if (auto t = shown(kColGenka)) {
        EXPECT_EQ(m.GenkaKingaku, value(*t)) << label << " line " << l;
      }
      if (auto t = shown(kColBaika)) {
        EXPECT_EQ(m.BaikaKingaku, value(*t)) << label << " line " << l;
      }
      if (auto t = shown(kColBaiTanka)) {
        EXPECT_EQ(m.BaiTanka, value(*t)) << label << " line " << l;
      }
      // Unit cost is kept a hundred times larger than shown, so that its two decimals become whole
      // units: "12.34" is raw 123400 and is stored as 12340000.
      if (auto t = shown(kColGenTanka)) {
        EXPECT_EQ(m.GenTanka.raw, value(*t).raw * 100) << label << " line " << l;
      }
      // Corrected amounts are stored as text without commas, so "999,999,999" in the box is
      // compared as 999999999.
      if (auto t = shown(kColGenkaTeisei)) {
        std::string digits = *t;
        std::erase(digits, ',');
        EXPECT_EQ(Fnc_CutAtNulAndTrim(m.GenkaKingakuTeisei, 1), digits) << label << " line " << l;
      }
      // Sums run over all nine lines, also those with no box written, since the header totals must
      // cover them too.
      qty += m.Suryo;
      genka += m.GenkaKingaku.raw;
      baika += m.BaikaKingaku.raw;
    }
    // The stored corrected totals are what their footer boxes show (a total too wide for its field
    // is empty in both, never cut).
    auto footer = [&](int box) -> const std::string* {
      auto it = screen.box.find(F(box));
      return it == screen.box.end() ? nullptr : &it->second;
    };
    for (auto [box, field] : {std::pair{kBoxTotalGenkaTeisei, &head.TotalGenkaTeisei},
                              std::pair{kBoxTotalBaikaTeisei, &head.TotalBaikaTeisei}}) {
      if (auto t = footer(box)) {
        std::string digits = *t;
        std::erase(digits, ',');
        EXPECT_EQ(Fnc_CutAtNulAndTrim(*field, 1), digits) << label << " box " << box;
      }
    }
    // The stored text counts tenths and the box whole pieces: 1.5 is stored as "15", hence the
    // factor 10. For 999,999 plus 1 the text would be 10000000, eight characters for a field of
    // seven, so field and box are both empty.
    if (auto t = footer(kBoxTotalQtyTeisei)) {
      std::string stored = Fnc_CutAtNulAndTrim(head.TotalQtyTeisei, 1);
      EXPECT_EQ(stored.empty(), t->empty()) << label;
      if (!stored.empty()) {
        EXPECT_EQ(value(stored).raw, value(*t).raw * 10) << label;
      }
    }
    EXPECT_EQ(head.TotalQty, qty) << label;
    EXPECT_EQ(head.TotalGenka.raw, genka) << label;
    EXPECT_EQ(head.TotalBaika.raw, baika) << label;
  }
};

// Corrected totals take a line's corrected amount where it has one and its plain amount otherwise.
// In the case with two sale lines that is 150 x 1 from the first plus 100 x 3 from the second,
// 450. Typing 1000 over the second line's amount then moves the plain total to 300 + 1,000 = 1,300
// and leaves the 450 standing.
TEST_F(SlipCalc, LineArithmeticFollowsEveryChange) {
  struct Case {
    const char* label;
    std::uint8_t costRounding;  // KANRI record 24 item 64: 0 truncate, 1 half up, 2 up
    std::vector<Step> steps;
    std::vector<Want> want;
  } cases[] = {
      {"入数 12, ケース 3, 原単価 150",
       1,
       {{0, kColIrisu, "12"}, {0, kColCaseSu, "3"}, {0, kColGenTanka, "150"}},
       {{M(0, kColSuryo), "36"}, {M(0, kColGenka), "5,400"}, {F(kBoxTotalGenka), "5,400"}, {F(kBoxTotalQty), "36"}}},
      {"ケース 3 x 入数 0.7 is 2.1, not 2.0",
       1,
       {{0, kColIrisu, "0.7"}, {0, kColCaseSu, "3"}},
       {{M(0, kColSuryo), "2.1"}, {F(kBoxTotalQty), "2.1"}}},
      {"12.5 x 3.3 = 41.25 truncated", 0, {{0, kColGenTanka, "12.5"}, {0, kColSuryo, "3.3"}},
       {{M(0, kColGenka), "41"}}},
      {"12.5 x 3.3 = 41.25 half up", 1, {{0, kColGenTanka, "12.5"}, {0, kColSuryo, "3.3"}},
       {{M(0, kColGenka), "41"}}},
      {"12.5 x 3.3 = 41.25 up", 2, {{0, kColGenTanka, "12.5"}, {0, kColSuryo, "3.3"}}, {{M(0, kColGenka), "42"}}},
      {"1.1 x 10 is exactly 11, rounding up leaves it", 2, {{0, kColGenTanka, "1.1"}, {0, kColSuryo, "10"}},
       {{M(0, kColGenka), "11"}, {F(kBoxTotalGenka), "11"}}},
      {"a negative amount rounds on its magnitude", 1, {{0, kColGenTanka, "1.25"}, {0, kColSuryo, "-3"}},
       {{M(0, kColGenka), "-4"}}},
      {"売単価 pasted as 99.5 is kept as 100", 1, {{0, kColBaiTanka, "99.5"}, {0, kColSuryo, "2"}},
       {{M(0, kColBaiTanka), "100"}, {M(0, kColBaika), "200"}, {F(kBoxTotalBaika), "200"}}},
      {"a decimal point typed into 売単価 vanishes", 1, {{0, kColBaiTanka, "99."}}, {{M(0, kColBaiTanka), "99"}}},
      {"入数 without ケース sets 数量 to 0 over a typed one",
       1,
       {{0, kColGenTanka, "100"}, {0, kColSuryo, "5"}, {0, kColIrisu, "12"}},
       {{M(0, kColSuryo), "0"}, {M(0, kColGenka), "0"}, {F(kBoxTotalQty), "0"}, {F(kBoxTotalGenka), "0"}}},
      {"数量 with both unit prices 0", 1, {{0, kColSuryo, "5"}},
       {{M(0, kColGenka), "0"}, {M(0, kColBaika), "0"}, {F(kBoxTotalQty), "5"}}},
      {"a non-numeric 数量 counts as 0", 1, {{0, kColSuryo, "abc"}}, {{M(0, kColSuryo), "abc"}, {F(kBoxTotalQty), "0"}}},
      {"a non-numeric 原単価 becomes 0.00", 1, {{0, kColGenTanka, "x"}}, {{M(0, kColGenTanka), "0.00"}}},
      {"訂正後数量 2 with 原単価 100 and 売単価 150",
       1,
       {{0, kColGenTanka, "100"}, {0, kColBaiTanka, "150"}, {0, kColSuryoTeisei, "2"}},
       {{M(0, kColGenkaTeisei), "200"},
        {M(0, kColBaikaTeisei), "300"},
        {F(kBoxTotalQtyTeisei), "2"},
        {F(kBoxTotalGenkaTeisei), "200"},
        {F(kBoxTotalBaikaTeisei), "300"}}},
      {"clearing 訂正後数量 empties the corrected amounts and totals",
       1,
       {{0, kColGenTanka, "100"}, {0, kColBaiTanka, "150"}, {0, kColSuryoTeisei, "2"}, {0, kColSuryoTeisei, ""}},
       {{M(0, kColGenkaTeisei), ""},
        {M(0, kColBaikaTeisei), ""},
        {F(kBoxTotalQtyTeisei), ""},
        {F(kBoxTotalGenkaTeisei), ""},
        {F(kBoxTotalBaikaTeisei), ""}}},
      {"a changed unit price renews the corrected amount",
       1,
       {{0, kColSuryoTeisei, "3"}, {0, kColGenTanka, "12.5"}, {0, kColSuryo, "4"}},
       {{M(0, kColGenkaTeisei), "38"}, {M(0, kColGenka), "50"}, {F(kBoxTotalGenkaTeisei), "38"}}},
      {"a corrected sale amount plus a plain one; a typed 売価金額 leaves the corrected total alone",
       1,
       {{0, kColBaiTanka, "150"},
        {0, kColSuryo, "2"},
        {0, kColSuryoTeisei, "1"},
        {1, kColBaiTanka, "100"},
        {1, kColSuryo, "3"},
        {1, kColBaika, "1000"}},
       {{F(kBoxTotalBaikaTeisei), "450"}, {M(1, kColBaika), "1,000"}, {F(kBoxTotalBaika), "1,300"}}},
      // Its box is empty, not "0" as if that were the amount; the save refuses the line.
      {"an amount too wide to show empties its box", 1, {{0, kColGenTanka, "9999999"}, {0, kColSuryo, "999"}},
       {{M(0, kColGenka), ""}, {F(kBoxTotalGenka), "0"}}},
      {"a cost of 99,999.99 for 999,999 pieces empties its box", 1,
       {{0, kColGenTanka, "99999.99"}, {0, kColSuryo, "999999"}}, {{M(0, kColGenka), ""}, {F(kBoxTotalGenka), "0"}}},
      {"a typed amount too wide empties its box", 1, {{0, kColGenka, "12345678901"}},
       {{M(0, kColGenka), ""}, {F(kBoxTotalGenka), "0"}}},
      {"a 売単価 too wide for its box counts as 0", 1, {{0, kColBaiTanka, "1234567"}, {0, kColSuryo, "2"}},
       {{M(0, kColBaiTanka), ""}, {M(0, kColBaika), "0"}}},
      {"a quantity too wide for its box is 0, not cut", 1, {{0, kColIrisu, "9999"}, {0, kColCaseSu, "9999"}},
       {{M(0, kColSuryo), "0"}, {F(kBoxTotalQty), "0"}}},
      {"a corrected amount of more than 9 digits is empty",
       1,
       {{0, kColGenTanka, "99999"}, {0, kColSuryoTeisei, "99999"}},
       {{M(0, kColGenkaTeisei), ""}, {F(kBoxTotalQtyTeisei), "99999"}, {F(kBoxTotalGenkaTeisei), ""}}},
      {"a corrected total of more than 9 digits is empty",
       1,
       {{0, kColGenkaTeisei, "999999999"}, {1, kColGenkaTeisei, "999,999,999"}},
       {{M(1, kColGenkaTeisei), "999,999,999"}, {F(kBoxTotalGenkaTeisei), ""}}},
      {"a corrected quantity total of more than 7 characters is empty",
       1,
       {{0, kColSuryoTeisei, "999999"}, {1, kColSuryoTeisei, "1"}},
       {{F(kBoxTotalQtyTeisei), ""}}},
  };
  for (const auto& c : cases) {
    // The modes depend on the case's own setting, so they are derived again before its first step.
    reset(c.costRounding);
    Screen screen = run(c.steps);
    for (const auto& w : c.want) {
      auto it = screen.box.find(w.box);
      // Stops the test when a box was never reported, because the iterator could not be read after
      // that.
      ASSERT_NE(it, screen.box.end()) << c.label << ": box " << w.box << " not written";
      EXPECT_EQ(it->second, w.text) << c.label << ": box " << w.box;
    }
    expectStoredAsShown(screen, c.label);
  }
}

// Pins the stored scale of each field with one line: 12.5 per case times 2 cases is 25 pieces,
// held as 250 tenths, while the unit cost is held in hundredths and the amounts in whole units.
TEST_F(SlipCalc, FieldsHoldTheirUnits) {
  run({{0, kColIrisu, "12.5"}, {0, kColCaseSu, "2"}, {0, kColGenTanka, "12.34"}, {0, kColSuryoTeisei, "1.5"},
       {0, kColHinmei, "品名が二十五バイトを超えて切られる"}});
  const auto& m = Gbl_DenpyoMeisai[kDenpyoWorking][0];
  const auto& h = Gbl_DenpyoHead[kDenpyoWorking];
  EXPECT_EQ(m.Irisu, 125);
  EXPECT_EQ(m.CaseSu, 20);
  EXPECT_EQ(m.Suryo, 250);
  EXPECT_EQ(m.GenTanka, Currency::fromUnits(1234));
  EXPECT_EQ(m.GenkaKingaku, Currency::fromUnits(309));  // 12.34 x 25 = 308.5, half up
  // This field is text, but it counts in tenths like the numeric quantities, so a typed 1.5
  // becomes "15".
  EXPECT_EQ(Fnc_CutAtNulAndTrim(m.SuryoTeisei, 1), "15");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(m.GenkaKingakuTeisei, 1), "19");  // 12.34 x 1.5 = 18.51
  EXPECT_EQ(Fnc_CutAtNulAndTrim(h.TotalQtyTeisei, 1), "15");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(h.TotalGenkaTeisei, 1), "19");
  EXPECT_EQ(m.Hinmei, "品名が二十五バイトを超え");  // 12 double-byte characters, the 13th would split
  // The stored copy is never touched.
  EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoStored][0], Typ_DenpyoMeisai{});
}

TEST_F(SlipCalc, TotalsSummedAgainFromTheLines) {
  auto& lines = Gbl_DenpyoMeisai[kDenpyoWorking];
  // Quantities are tenths: 20 and 5 are 2.0 and 0.5 pieces, which the footer shows as "2.5".
  lines[0].Suryo = 20;
  lines[0].SuryoTeisei = "10";
  lines[0].GenkaKingaku = Currency::fromUnits(1500);
  lines[0].BaikaKingaku = Currency::fromUnits(2000);
  lines[0].BaikaKingakuTeisei = "1000";
  lines[4].Suryo = 5;
  lines[4].SuryoTeisei = "-10";
  lines[4].GenkaKingaku = Currency::fromUnits(250);
  lines[4].BaikaKingaku = Currency::fromUnits(300);
  MeisaiShown shown = Fnc_SumDenpyoTotals();
  const auto& h = Gbl_DenpyoHead[kDenpyoWorking];
  EXPECT_EQ(h.TotalQty, 25);
  EXPECT_EQ(h.TotalQtyTeisei, "0");  // corrected quantities that add up to 0 show "0", not empty
  // Empty because neither line has a corrected cost; the plain costs alone make no corrected
  // total.
  EXPECT_EQ(h.TotalGenkaTeisei, "");
  EXPECT_EQ(h.TotalBaikaTeisei, "1300");
  EXPECT_EQ(shown.footer, (std::map<int, std::string>{{kBoxTotalQty, "2.5"},
                                                       {kBoxTotalQtyTeisei, "0"},
                                                       {kBoxTotalGenka, "1,750"},
                                                       {kBoxTotalGenkaTeisei, ""},
                                                       {kBoxTotalBaika, "2,300"},
                                                       {kBoxTotalBaikaTeisei, "1,300"}}));
}

// Only slots one and two follow the setting; the others are 5 whatever it says. A value outside 0
// to 2, here 3, gives the same mode as 1.
TEST(SlipCalcSlots, CostRoundingSettingFillsSlotsOneAndTwo) {
  struct Case {
    std::uint8_t item64;
    std::int16_t cost;
  } cases[] = {{0, 10}, {1, 5}, {2, 1}, {3, 5}};
  for (const auto& c : cases) {
    Gbl_Winfo = Typ_Kanri{};
    Gbl_Winfo.Item[kWinfoCostRounding] = c.item64;
    // Wiped first so that a slot left unwritten shows up as 0 and not as the previous round's
    // value.
    Gbl_HasuuSyori.fill(0);
    Fnc_SetCalcHasuuSyori();
    EXPECT_EQ(Gbl_HasuuSyori, (HasuuSyori{5, c.cost, c.cost, 5, 5, 5, 5, 5, 5, 5})) << int(c.item64);
  }
  // No fixture cleans up after this test, so it puts the globals back to what blank settings give.
  Gbl_Winfo = Typ_Kanri{};
  Fnc_SetCalcHasuuSyori();
}

// A line's amount must fit its 11-character box after rounding ("-99,999,999" and "999,999,999"
// are the widest); around those edges the rounding mode decides.
TEST(SlipCalcAmountsFit, AmountsAtTheBoxsEdgeFitAsTheyRound) {
  // A quantity of 10 tenths is one piece, so the price itself is the amount to be rounded. The
  // minus sign takes one of the 11 characters, which is why the negative limit has a digit less:
  // -99,999,999 fits and -100,000,000 needs 12.
  struct Case {
    std::int64_t baiTankaRaw;  // sale price x 10,000
    std::int32_t suryoTenths;
    std::int16_t mode;
    bool fits;
  } cases[] = {
      {-999999985000, 10, 0, true},   // -99,999,998.5 cut: -99,999,998
      {-999999989999, 10, 1, true},   // -99,999,998.9999 up: -99,999,999
      {-999999995000, 10, 0, true},   // -99,999,999.5 cut: -99,999,999
      {-999999995000, 10, 5, false},  // -99,999,999.5 up: -100,000,000
      {-999999990000, 20, 0, false},  // -199,999,998
      {9999999990000, 10, 1, true},   // 999,999,999
      {9999999995000, 10, 6, true},   // 999,999,999.5 under the mode: cut
      {9999999995000, 10, 5, false},  // 999,999,999.5 up: 1,000,000,000
      {5000, 3, 1, true},             // 0.15 up: 1
  };
  // The modes are shared by the whole program, so they are kept here and put back after the loop.
  const HasuuSyori kept = Gbl_HasuuSyori;
  for (const Case& c : cases) {
    Gbl_HasuuSyori.fill(0);
    Gbl_HasuuSyori[kHasuuBaika] = c.mode;
    // Cost fields stay at their defaults, which leaves the sale amount to decide whether the line
    // fits.
    Typ_DenpyoMeisai m;
    m.BaiTanka = Currency{c.baiTankaRaw};
    m.Suryo = c.suryoTenths;
    EXPECT_EQ(Fnc_LineAmountsFit(m), c.fits) << c.baiTankaRaw << " x " << c.suryoTenths << " mode " << c.mode;
  }
  Gbl_HasuuSyori = kept;
}

TEST(SlipCalcNumbers, BoxTextsReadAsTheirValue) {
  struct Case {
    const char* text;
    bool numeric;
    const char* plain;
  } cases[] = {
      {"1,234.50", true, "1234.5"}, {" -0.5 ", true, "-0.5"}, {"12.", true, "12"},   {".5", true, "0.5"},
      {"0.00005", true, "0"},       {"0.00015", true, "0.0002"}, {"", false, "0"},   {"-", false, "0"},
      {"1,,2", false, "0"},         {",12", false, "0"},      {"1e3", false, "0"},   {"12-", false, "0"},
      {"99999999999999999999", false, "0"},
  };
  for (const auto& c : cases) {
    // Starts at 123 so that a refused text has to set the value to 0; leaving it untouched would
    // print as 0.0123.
    Currency v{123};
    EXPECT_EQ(slipNumber(c.text, v), c.numeric) << c.text;
    EXPECT_EQ(plainNumber(v), c.plain) << c.text;
  }
}

// The day inside the date text is ignored and the second argument takes its place. 0 asks for the
// month's last day, a negative day becomes 1, and one past the end is lowered, so 30 in February
// 2008 gives 29. Century years follow the leap rule: 2000 has a 29th and 2100 does not. A month
// outside 1 to 12 or an unreadable date gives an empty text, and results carry no leading zeros.
TEST(SlipCalcValidDay, LowersTheDayToTheMonthsLast) {
  struct Case {
    const char* date;
    int day;
    const char* expected;
  } cases[] = {
      {"2009/02/10", 0, "2009/2/28"},  {"2009/02/10", 15, "2009/2/15"}, {"2008/02/10", 30, "2008/2/29"},
      {"2000/02/01", 31, "2000/2/29"}, {"2100/02/01", 29, "2100/2/28"}, {"2009/04/01", 31, "2009/4/30"},
      {"2009/12/01", 45, "2009/12/31"}, {"2009/12/01", -3, "2009/12/1"}, {"2009/13/01", 5, ""},
      {"2009/00/01", 5, ""},           {"", 5, ""},                     {"abcd/01/01", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Fnc_GetValidDay(c.date, c.day), c.expected) << c.date << " " << c.day;
}

}  // namespace
