/*
 * Checks how the slip buffers are blanked, copied and tested for input. There are two sets of
 * them, stored and working, each a head with nine lines held in globals, so the fixture's teardown
 * blanks them again after a test. The first test clears filled sets, the second edits the working
 * set after copying it from the stored one, and the last asks of single lines whether they count
 * as filled in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/foundation/codec.h"
#include "slip_entry/core/slip_buffers.h"

namespace {

class SlipBuffers : public ::testing::Test {
 protected:
  // The settings go first because the clear reads them: with item 56 still 1 it would date the
  // working order.
  void TearDown() override {
    Gbl_Winfo = Typ_Kanri{};
    Fnc_ClearDenpyoBuffer();
  }
  // Leaves no set blank in text, date, record number or line, so a clear that skipped one of these
  // would show in the comparison.
  static void fillBothSets() {
    for (int s : {kDenpyoStored, kDenpyoWorking}) {
      Gbl_DenpyoHead[s].CompanyName = "社名";
      Gbl_DenpyoHead[s].HacchuDate = "20200101";
      Gbl_DenpyoHead[s].MeisaiRecNo[0] = 7;
      for (auto& m : Gbl_DenpyoMeisai[s]) {
        m.Hinmei = "品名";
        m.Suryo = 10;
      }
    }
  }
};

TEST_F(SlipBuffers, ClearingBlanksBothSetsAndDatesOnlyTheWorkingOrder) {
  struct Case {
    std::uint8_t item56;
    const char* workingOrderDate;
  } cases[] = {{1, "20240315"}, {0, ""}, {2, ""}};
  // The sets are filled anew in each round; otherwise rounds two and three would start from
  // buffers already blank and prove nothing.
  for (const auto& c : cases) {
    fillBothSets();
    Gbl_Winfo.Item[kWinfoOrderDateToday] = c.item56;
    EXPECT_TRUE(Fnc_ClearDenpyoBuffer("20240315"));
    Typ_DenpyoHead expected = Fnc_ClearHeadWork();
    if (*c.workingOrderDate) expected.HacchuDate = c.workingOrderDate;
    // The cast makes the failure text show a number, since a std::uint8_t streams as a character.
    EXPECT_EQ(Gbl_DenpyoHead[kDenpyoWorking], expected) << int(c.item56);
    EXPECT_EQ(Gbl_DenpyoHead[kDenpyoStored], Fnc_ClearHeadWork()) << int(c.item56);
    for (int s : {kDenpyoStored, kDenpyoWorking})
      for (const auto& m : Gbl_DenpyoMeisai[s]) EXPECT_EQ(m, Fnc_ClearMeisaiWork());
  }
  // The blanks are the all-zero records on disk.
  EXPECT_EQ(codec::encode(Fnc_ClearHeadWork()), std::string(Typ_DenpyoHead::kSize, '\0'));
  EXPECT_EQ(codec::encode(Fnc_ClearMeisaiWork()), std::string(Typ_DenpyoMeisai::kSize, '\0'));
}

TEST_F(SlipBuffers, WorkingCopyIsIndependentOfTheStoredSlip) {
  // A stored slip naming line records for lines 1 and 3 only, taken in as a read does.
  Fnc_ClearDenpyoBuffer("20240315");
  Typ_DenpyoHead stored;
  stored.CompanyName = "社名";
  stored.MeisaiRecNo = {5, 0, 6};
  Gbl_DenpyoHead[kDenpyoStored] = stored;
  Gbl_DenpyoHead[kDenpyoWorking] = Fnc_CopyDenpyoHead(Gbl_DenpyoHead[kDenpyoStored]);
  for (int n : {0, 2}) {
    Gbl_DenpyoMeisai[kDenpyoStored][n].Hinmei = "行";
    Gbl_DenpyoMeisai[kDenpyoWorking][n] = Fnc_CopyDenpyoMeisai(Gbl_DenpyoMeisai[kDenpyoStored][n]);
  }
  // Edits come after the copy and touch a text, an array element and a line; data shared between
  // the sets would change the stored side too.
  Gbl_DenpyoHead[kDenpyoWorking].CompanyName = "変更";
  Gbl_DenpyoHead[kDenpyoWorking].MeisaiRecNo[0] = 9;
  Gbl_DenpyoMeisai[kDenpyoWorking][0].Hinmei = "変更";
  EXPECT_EQ(Gbl_DenpyoHead[kDenpyoStored], stored);
  EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoStored][0].Hinmei, "行");
  for (int n : {1, 3, 4, 5, 6, 7, 8}) {
    EXPECT_FALSE(Fnc_CheckMeisaiInput(Gbl_DenpyoMeisai[kDenpyoStored][n])) << n;
    EXPECT_FALSE(Fnc_CheckMeisaiInput(Gbl_DenpyoMeisai[kDenpyoWorking][n])) << n;
  }
}

// Text counts only for what is left after cutting at a NUL and trimming, so five blanks are no
// input while " 品 " is. A number counts when it is not 0, negative ones included, and the deleted
// mark does not count.
TEST(SlipBuffersInput, ALineHasInputWhenAnyFieldDiffersFromTheBlank) {
  struct Case {
    const char* what;
    std::function<void(Typ_DenpyoMeisai&)> set;
    bool hasInput;
  } cases[] = {
      {"blank", [](Typ_DenpyoMeisai&) {}, false},
      {"only blanks in 品名", [](Typ_DenpyoMeisai& m) { m.Hinmei = "     "; }, false},
      {"a NUL before the text", [](Typ_DenpyoMeisai& m) { m.Kikaku = std::string("\0abc", 4); }, false},
      {"only the deleted mark", [](Typ_DenpyoMeisai& m) { m.DelFlag = 1; }, false},
      {"品名", [](Typ_DenpyoMeisai& m) { m.Hinmei = " 品 "; }, true},
      {"数量", [](Typ_DenpyoMeisai& m) { m.Suryo = 1; }, true},
      {"a negative ケース", [](Typ_DenpyoMeisai& m) { m.CaseSu = -5; }, true},
      {"原単価", [](Typ_DenpyoMeisai& m) { m.GenTanka = Currency{1}; }, true},
      {"売価金額", [](Typ_DenpyoMeisai& m) { m.BaikaKingaku = Currency::fromUnits(3); }, true},
      {"a product link", [](Typ_DenpyoMeisai& m) { m.SyouhinRecNo = 4; }, true},
      {"a corrected quantity text", [](Typ_DenpyoMeisai& m) { m.SuryoTeisei = "0"; }, true},
      {"the leading byte", [](Typ_DenpyoMeisai& m) { m.LineNo = 2; }, true},
      {"商品コード(上段)", [](Typ_DenpyoMeisai& m) { m.SyouhinCodeUpper = "4901"; }, true},
      {"訂正後売価金額", [](Typ_DenpyoMeisai& m) { m.BaikaKingakuTeisei = "12"; }, true},
  };
  for (const auto& c : cases) {
    // Starting from a blank line leaves the one field set by the case to decide the answer.
    Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
    c.set(m);
    EXPECT_EQ(Fnc_CheckMeisaiInput(m), c.hasInput) << c.what;
  }
}

}  // namespace
