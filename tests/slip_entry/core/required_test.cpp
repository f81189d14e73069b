/*
 * Checks how Fnc_InputNecessaryCheck picks the first empty required item of a slip. The required
 * flags come from Gbl_KanriJisya, the contents from the working slip buffers, and Gbl_Winfo can
 * waive the slip number. All of these are globals, so the fixture blanks them around each test,
 * and a test sets flags and contents before it calls the check. The last test fills the flags from
 * a KANRI.QVX on disk through Fnc_ReadKanriJisya instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "slip_entry/core/required.h"
#include "slip_entry/core/slip_buffers.h"
#include "tests/common/foundation/data_folder_fixture.h"

namespace {

Typ_DenpyoHead& head() { return Gbl_DenpyoHead[kDenpyoWorking]; }
Typ_DenpyoMeisai& line(int k) { return Gbl_DenpyoMeisai[kDenpyoWorking][k]; }

class Required : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Gbl_KanriJisya = Typ_Kanri{};
    Gbl_Winfo = Typ_Kanri{};
    Fnc_ClearDenpyoBuffer("20240101");
  }
};

TEST_F(Required, FindsTheFirstEmptyRequiredItemHeaderLinesFooter) {
  struct Case {
    const char* what;
    std::initializer_list<int> required;
    std::function<void()> fill;
    // Expected answer: item is -1 when nothing is missing; gyou is the zero-based line, or -1 when
    // the item found belongs to the header or footer.
    int item, gyou;
  } cases[] = {
      {"nothing required", {}, [] {}, -1, -1},
      {"伝票番号 required and empty", {12}, [] {}, 12, -1},
      {"伝票番号 numbered by the save", {12}, [] { Gbl_Winfo.Item[kWinfoAutoAiteDenpyoNo] = 1; }, -1, -1},
      {"数量 0 on a line with a product name", {27},
       [] { line(3).Hinmei = "品名"; }, 27, 3},
      {"lines without input are never checked", {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                                 34, 35},
       [] { line(4).DelFlag = 1; }, -1, -1},
      {"品名 empty on lines 2 and 5, 請求日 empty", {17, 50},
       [] {
         line(2).Suryo = 10;
         line(5).Kikaku = "規格";
       },
       17, 2},
      {"社名 empty wins over the lines", {7, 17, 50}, [] { line(2).Suryo = 10; }, 7, -1},
      {"a column group filled only in its hidden box", {0, 6}, [] {
         head().ColA[0] = "A";
         head().ColE[0] = "E";
       },
       -1, -1},
      {"a column group all empty", {0}, [] { head().ColA = {"", "  ", codec::Text(std::string("\0x", 2))}; }, 0, -1},
      {"blanks only are empty", {7}, [] { head().CompanyName = "   "; }, 7, -1},
      {"a NUL first is empty", {8}, [] { head().ShopName = std::string("\0店", 4); }, 8, -1},
      {"訂正区分 and 伝票種類 hold 0 or 1", {4, 49}, [] { head().Flag[2] = 1; }, -1, -1},
      {"a damaged slip type", {49}, [] { head().Flag[2] = 2; }, 49, -1},
      {"a required total of 0", {45}, [] {}, 45, -1},
      {"all filled", {7, 17, 27, 43, 50},
       [] {
         head().CompanyName = "社名";
         line(0).Hinmei = "品名";
         line(0).Suryo = 5;
         head().TotalQty = 5;
         head().SeikyuDate = "20240131";
       },
       -1, -1},
  };
  for (const auto& c : cases) {
    // Must come before the flags and fill, or a case would inherit the previous one's, such as the
    // automatic numbering set in Gbl_Winfo.
    reset();
    for (int item : c.required) Gbl_KanriJisya.Item[item] = kItemRequired;
    c.fill();
    NecessaryCheck r = Fnc_InputNecessaryCheck();
    EXPECT_EQ(r.NecessaryCheckNo, c.item) << c.what;
    EXPECT_EQ(r.GyouNo, c.gyou) << c.what;
  }
}

TEST_F(Required, OnlyTheValueOneRequires) {
  // 社名 stays empty throughout, so only the flag's value decides the result.
  for (std::uint8_t v : {0, 2, 3, 255}) {
    Gbl_KanriJisya.Item[7] = v;
    EXPECT_EQ(Fnc_InputNecessaryCheck().NecessaryCheckNo, -1) << int(v);
  }
  Gbl_KanriJisya.Item[7] = 1;
  EXPECT_EQ(Fnc_InputNecessaryCheck().NecessaryCheckNo, 7);
  EXPECT_STREQ(kMsgNecessaryInput, "必須入力項目が入力されていません。");
  // Columns count from 1: items 17 to 35 give 1 to 19.
  EXPECT_EQ(lineColumnOfItem(kItemLineFirst), 1);   // 品名
  EXPECT_EQ(lineColumnOfItem(kItemLineLast), 19);   // 売価金額
}

TEST_F(Required, ItemsComeFromKanriRecordOne) {
  testsupport::DataFolder folder;
  Typ_Kanri jisya;
  jisya.Item[9] = kItemRequired;
  // Item 10 is empty too, but its flag is not the required one.
  jisya.Item[10] = kItemNoInput;
  folder.putKanri(KanriRec_Jisya, jisya);
  std::int16_t err = 0;
  // Not open yet: the copy stays blank and nothing is required.
  EXPECT_FALSE(Fnc_ReadKanriJisya());
  EXPECT_EQ(Gbl_KanriJisya, Typ_Kanri{});
  ASSERT_TRUE(Fnc_FileOpenRandom("KANRI", folder.dataFile("KANRI.QVX"), Gbl_FileNo[SLOT_KANRI], true, kAccessReadWrite,
                                 kLockShared, 256, err));
  // With the slot open, the same call now succeeds and replaces the blank copy with the record put
  // above.
  EXPECT_TRUE(Fnc_ReadKanriJisya());
  EXPECT_EQ(Gbl_KanriJisya, jisya);
  EXPECT_EQ(Fnc_InputNecessaryCheck().NecessaryCheckNo, 9);
}

}  // namespace
