// Input rules of the slip window's boxes: refused keys, values cleared or kept on leaving, line
// keys, Up and Down, and the field settings of the management file.
#include <gtest/gtest.h>

#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
    Folder::add(Product{.rec = 2, .no = "00002", .hinmei = "ノート", .irisu = 50, .genTanka = 8050, .baiTanka = 120});
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// What a box keeps of typed text, and what leaving it leaves in the box and the working slip.
TEST_F(Input, BadInputIsRefusedOrClearedNeverStored) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    const char* what;
    const char16_t* array;
    int index;
    const char* typed;
    const char* shown;  // after leaving the box
    std::function<bool()> stored;
  };
  const Case cases[] = {
      {"letters in the customer number", u"HText01", 0, "a1b2", "12", [] { return true; }},
      {"an impossible order date", u"HText01", 8, "2009/02/30", "",
       [] { return cut(working().HacchuDate).empty() && cut(working().SeikyuDate).empty(); }},
      {"a short date completed", u"HText01", 9, "2009/3/5", "2009/03/05",
       [] { return cut(working().NouhinDate) == "20090305"; }},
      {"a billing date before 2000", u"RText02", 28, "1999/12/31", "",
       [] { return cut(working().SeikyuDate).empty(); }},
      {"a billing date from 2000 on", u"RText02", 28, "2000/01/01", "2000/01/01",
       [] { return cut(working().SeikyuDate) == "20000101"; }},
      {"a correction mark other than 0 or 1", u"RText01", 12, "2", "0",
       [] { return working().TeiseiKubun[0] == 0; }},
      {"a slip type of 2", u"RText02", 27, "2", "2", [] { return working().Flag[2] == 1; }},
      {"a total quantity rounded to tenths, halves to even", u"RText02", 21, "12.25", "12.25",
       [] { return working().TotalQty == 122; }},
      {"a corrected total of 0", u"RText02", 22, "0", "0", [] { return cut(working().TotalQtyTeisei) == "0"; }},
      {"a corrected cost total kept without separators", u"RText02", 24, "12,345,678", "12345678",
       [] { return cut(working().TotalGenkaTeisei) == "12345678"; }},
      {"a corrected cost total wider than its field", u"RText02", 24, "1234567890", "",
       [] { return cut(working().TotalGenkaTeisei).empty(); }},
      {"an E column text kept to 17 bytes", u"RText01", 16, "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQ",
       [] { return cut(working().ColE[1]) == "ABCDEFGHIJKLMNOPQ"; }},
      {"a quantity too long for its box", u"MText01", 11, "12345678", "123456",
       [] { return workingLine(0).Suryo == 1234560; }},
      {"letters in a quantity", u"MText01", 11, "x", "0", [] { return workingLine(0).Suryo == 0; }},
      {"a unit cost that does not fit", u"MText01", 14, "99999999", "0.00",
       [] { return workingLine(0).GenTanka.raw == 0; }},
  };
  for (const Case& c : cases) {
    QLineEdit* box = w->ctl<QLineEdit>(c.array, c.index);
    box->setFocus();
    box->selectAll();
    type(QString::fromUtf8(c.typed));
    w->RText02(16)->setFocus();  // leaves the box
    EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.what;
    EXPECT_TRUE(c.stored()) << c.what;
    w->Text1()->setFocus();
    press(Qt::Key_F6);  // blank again for the next case
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// ケース x 入数 too big for the quantity box: no quantity rather than a wrong one.
TEST_F(Input, AQuantityThatOverflowsIsNoQuantity) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->MText01(6)->setFocus();
  enter("9999999");
  w->MText01(8)->setFocus();
  enter("99999");
  EXPECT_EQ(w->MText01(11)->text(), "0");
  EXPECT_EQ(workingLine(0).Suryo, 0);
  EXPECT_EQ(w->MText01(16)->text(), "0");
}

// Quantity totals wider than their boxes' seven bytes (100000.5) stay shown when the slip is shown
// again (here by a line insertion), and passing through their boxes keeps them: an emptied box
// would be stored back as no total.
TEST_F(Input, WideQuantityTotalsStayShownAndStored) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const char* quantities[] = {"60000", "40000", "0.5"};
  for (int line = 0; line < 3; ++line) {
    for (int column : {11, 10}) {  // 数量, 訂正後数量
      w->MText01(column + 20 * line)->setFocus();
      enter(quantities[line]);
    }
  }
  w->MText01(160)->setFocus();
  press(Qt::Key_F12);  // line 9 only blanked: the whole slip shown again
  for (int box : {21, 22}) {
    EXPECT_EQ(w->RText02(box)->text(), "100000.5") << box;
    w->RText02(box)->setFocus();
  }
  w->RText02(0)->setFocus();
  EXPECT_EQ(working().TotalQty, 1000005);
  EXPECT_EQ(cut(working().TotalQtyTeisei), "1000005");
  EXPECT_EQ(w->RText02(21)->text(), "100000.5");
}

// Cost and sale totals of 1,000,000,000 or more do not fit their boxes, which show empty while the
// slip keeps the sums: passing through such a box (Up from the billing date goes through them)
// keeps the sum, as does passing through once the slip is shown again; a clerk who empties or
// types over the box still sets the total.
TEST_F(Input, AmountTotalsTooWideForTheirBoxesSurvivePassingThrough) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (int line = 0; line < 2; ++line) {
    for (int column : {16, 19}) {  // 原価金額, 売価金額
      w->MText01(column + 20 * line)->setFocus();
      enter("600000000");
    }
  }
  const Currency sum = Currency::fromUnits(1200000000);
  for (bool shownAgain : {false, true}) {
    if (shownAgain) {
      w->MText01(160)->setFocus();
      press(Qt::Key_F12);  // line 9 only blanked: the whole slip shown again
    }
    for (int box : {23, 25}) {
      EXPECT_EQ(w->RText02(box)->text(), "") << box;
      w->RText02(box)->setFocus();
    }
    w->RText02(28)->setFocus();
    EXPECT_EQ(working().TotalGenka, sum) << shownAgain;
    EXPECT_EQ(working().TotalBaika, sum) << shownAgain;
  }
  for (int box : {23, 25}) {  // the clerk's own 0
    w->RText02(box)->setFocus();
    enter("0");
  }
  EXPECT_EQ(working().TotalGenka, Currency{});
  EXPECT_EQ(working().TotalBaika, Currency{});
  EXPECT_TRUE(boxes.shown.empty());
}

// F12 inserts a blank line in a product number box, F2 deletes the line; the totals follow. F2
// and F12 elsewhere change no line.
TEST_F(Input, LineKeysInsertAndDeleteLinesWithTheirTotals) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (auto [line, product, cases] : {std::tuple{0, "1", "1"}, {1, "2", "2"}, {2, "1", ""}}) {
    w->MText01(20 * line)->setFocus();
    enter(product);
    enter(cases);
  }
  w->MText01(51)->setFocus();  // line 3: the quantity typed, no cases
  enter("36");
  EXPECT_EQ(w->RText02(21)->text(), "58");  // 12 + 10 + 36
  w->MText01(21)->setFocus();
  press(Qt::Key_F2);
  press(Qt::Key_F12);
  EXPECT_EQ(w->MText01(20)->text(), "00002");

  w->MText01(20)->setFocus();
  press(Qt::Key_F12);
  EXPECT_EQ(w->MText01(20)->text(), "");
  EXPECT_EQ(w->MText01(40)->text(), "00002");
  EXPECT_EQ(w->MText01(60)->text(), "00001");
  EXPECT_EQ(w->RText02(21)->text(), "58");

  w->MText01(0)->setFocus();
  press(Qt::Key_F2);
  EXPECT_EQ(w->MText01(0)->text(), "");
  EXPECT_EQ(w->MText01(20)->text(), "00002");
  EXPECT_EQ(w->MText01(40)->text(), "00001");
  EXPECT_EQ(w->RText02(21)->text(), "46");
  EXPECT_EQ(w->RText02(23)->text(), "6,205");  // 805 + 5,400
  EXPECT_EQ(working().TotalQty, 460);

  // The line that moved up under the focus is no newly typed product: Enter keeps its quantity.
  w->MText01(20)->setFocus();
  press(Qt::Key_F2);
  EXPECT_EQ(w->MText01(20)->text(), "00001");
  enter();
  EXPECT_EQ(w->MText01(31)->text(), "36");
  EXPECT_TRUE(boxes.shown.empty());
}

// Up goes back by box index, Down as Enter; from the line boxes to the header and the footer.
TEST_F(Input, UpAndDownMoveBetweenTheAreas) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Step {
    const char* from;
    Qt::Key key;
    const char* to;
  };
  const Step steps[] = {
      {"RText01(1)", Qt::Key_Up, "Text1"},
      {"Text1", Qt::Key_Down, "RText01(1)"},
      {"HText01(0)", Qt::Key_Up, "RText01(17)"},
      {"HText01(4)", Qt::Key_Up, "HText01(3)"},
      {"MText01(0)", Qt::Key_Up, "HText01(10)"},
      {"MText01(20)", Qt::Key_Up, "MText01(0)"},
      {"MText01(25)", Qt::Key_Up, "MText01(24)"},
      {"MText01(20)", Qt::Key_Down, "MText01(40)"},
      {"MText01(160)", Qt::Key_Down, "RText02(0)"},
      {"RText02(0)", Qt::Key_Up, "MText01(160)"},
      {"MText01(8)", Qt::Key_Down, "MText01(14)"},
      {"MText01(11)", Qt::Key_Down, "MText01(12)"},  // from a passed box to the very next
      {"RText02(20)", Qt::Key_Down, "RText02(20)"},  // the last stop: Down never saves
  };
  for (const Step& s : steps) {
    w->findChild<QWidget*>(s.from)->setFocus();
    press(s.key);
    EXPECT_EQ(focusedName(), s.to) << s.from;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// Enter in the last box saves when the settings say so; the customer's empty first box rule.
TEST_F(Input, EnterAfterTheLastBoxAsksToSave) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->RText02(20)->setFocus();
  type("L-TEXT");
  boxes.answers = {MsgResult::No};
  press(Qt::Key_Return);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(cut(working().ColL[4]), "L-TEXT");  // stored before the question

  // An emptied customer number unlinks the customer and goes to the first empty box.
  w->HText01(0)->setFocus();
  enter("12");
  w->HText01(2)->setText("");
  w->HText01(0)->setFocus();
  w->HText01(0)->clear();
  press(Qt::Key_Return);
  EXPECT_EQ(working().TokuisakiRecNo, 0);
  EXPECT_EQ(cut(working().CompanyName), "丸山商事");
  EXPECT_EQ(focusedName(), "HText01(2)");
}

// A save started by F7 (or the menu) stores the box that still has the focus first.
TEST_F(Input, F7SavesWhatTheFocusedBoxShows) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  keySlip("12", {{"1", "1"}}, "2009/03/19", false);
  w->HText01(1)->setFocus();
  w->HText01(1)->selectAll();
  type("ABC");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  press(Qt::Key_F7);
  EXPECT_EQ(cut(Folder::head(1).CompanyName), "ABC");
}

// Items set to no input are disabled on every line and skipped; a required item left empty stops
// the save with its message and the focus in its box, nothing written.
TEST_F(Input, FieldSettingsDisableAndRequireItems) {
  Typ_Kanri jisya = Folder::kanri(KanriRec_Jisya);
  jisya.Item[17] = 2;  // 品名: no input
  jisya.Item[7] = 1;   // 社名: required
  Folder::putKanri(KanriRec_Jisya, jisya);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (int line = 0; line < 9; ++line) {
    EXPECT_FALSE(w->MText01(1 + 20 * line)->isEnabled()) << line;
    EXPECT_TRUE(w->MText01(20 * line)->isEnabled()) << line;
  }
  w->MText01(0)->setFocus();
  enter("1");
  EXPECT_EQ(w->MText01(1)->text(), "ボールペン黒");  // a disabled box still shows what the slip holds
  enter("1");
  w->HText01(1)->setText("");
  w->HText01(1)->setFocus();
  w->MText01(0)->setFocus();

  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "必須入力項目が入力されていません。");
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Exclamation);
  EXPECT_EQ(focusedName(), "HText01(1)");
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 0);
}

}  // namespace
