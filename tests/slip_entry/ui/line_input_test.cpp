// The line rows by keys: a product by its number fills the line and the arithmetic follows, the
// product number's Enter and leave rules, the amount boxes' formats, byte caps, and inserting and
// deleting lines with the corrected totals.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <functional>

#include "tests/slip_entry/ui/tarnwick_fixture.h"

using namespace tarnwick;

namespace {

class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Product{});  // 00001: 入数 12, 原単価 150.00, 売単価 200
    Folder::add(Product{.rec = 2, .no = "00002", .hinmei = "ノート", .irisu = 7, .genTanka = 110, .baiTanka = 3});
    Folder::add(Product{.rec = 3, .no = "00003", .hinmei = "消しゴム", .irisu = 125, .genTanka = 1250, .baiTanka = 99});
    Folder::add(Product{.rec = 4, .no = "7", .hinmei = "定規"});
    Folder::add(Product{.rec = 5, .no = "000012", .hinmei = "のり"});
  }
  // Types into box i over its text, then Enter.
  void enterAt(SFrm_Main& w, int i, const QString& text) {
    w.MText01(i)->setFocus();
    enter(text);
  }
  // A text typed into a line box over its text, then Enter: what the box shows after it, and
  // whether the line holds what it should.
  struct TypedCase {
    int column;
    const char* typed;
    const char* shown;  // after leaving
    std::function<bool()> stored;
  };
  void typeEach(SFrm_Main& w, std::initializer_list<TypedCase> cases) {
    for (const TypedCase& c : cases) {
      QLineEdit* box = w.MText01(c.column);
      box->setFocus();
      box->selectAll();
      type(c.typed);
      press(Qt::Key_Return);
      EXPECT_EQ(box->text(), c.shown) << c.column << " " << c.typed;
      EXPECT_TRUE(c.stored()) << c.column << " " << c.typed;
    }
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// A product number and Enter: the line takes the product, the focus goes on to the cases, and the
// cases give the quantity (cases x pieces, cut to tenths, exactly) and the amounts and totals.
TEST_F(LineInput, AProductByNumberFillsTheLineAndItsAmountsFollow) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enterAt(*w, 0, "1");
  const std::pair<int, const char*> filled[] = {
      {0, "00001"}, {1, "ボールペン黒"}, {2, "0.5mm"}, {3, "4901234567890"}, {4, "BP-05K"}, {5, "黒"}, {6, "12"},
      {7, "M"},     {9, "本"},           {14, "150"},  {17, "200"},
  };
  for (auto [column, text] : filled) EXPECT_EQ(w->MText01(column)->text(), QString::fromUtf8(text)) << column;
  EXPECT_EQ(workingLine(0).SyouhinRecNo, 1);
  EXPECT_EQ(cut(workingLine(0).Hinmei), "ボールペン黒");
  EXPECT_EQ(workingLine(0).Irisu, 120);
  EXPECT_EQ(workingLine(0).GenTanka, Currency::fromUnits(15000));
  EXPECT_EQ(workingLine(0).BaiTanka, Currency::fromUnits(200));
  EXPECT_EQ(focusedName(), "MText01(8)");

  struct Case {
    int line;
    const char* product;
    const char* cases;
    const char* qty;  // shown
    std::int32_t suryo;
    const char *genka, *baika;
  };
  const Case cases[] = {
      {0, "1", "3", "36", 360, "5,400", "7,200"},  // 12 x 3; 150 x 36, 200 x 36
      {1, "2", "3", "2.1", 21, "2", "6"},          // 0.7 x 3 is 2.1 exactly; 1.10 x 2.1 = 2.31, 3 x 2.1 = 6.3
      {2, "3", "0.5", "6.2", 62, "78", "614"},     // 12.5 x 0.5 = 6.25 cut to 6.2; 12.50 x 6.2 = 77.5, 99 x 6.2 = 613.8
  };
  for (const Case& c : cases) {
    enterAt(*w, 20 * c.line, c.product);
    ASSERT_EQ(focusedName(), QString("MText01(%1)").arg(20 * c.line + 8)) << c.line;
    enter(c.cases);
    EXPECT_EQ(w->MText01(20 * c.line + 11)->text(), c.qty) << c.line;
    EXPECT_EQ(workingLine(c.line).Suryo, c.suryo) << c.line;
    EXPECT_EQ(w->MText01(20 * c.line + 16)->text(), c.genka) << c.line;
    EXPECT_EQ(w->MText01(20 * c.line + 19)->text(), c.baika) << c.line;
  }
  EXPECT_EQ(w->RText02(21)->text(), "44.3");  // 36 + 2.1 + 6.2
  EXPECT_EQ(working().TotalQty, 443);
  EXPECT_EQ(w->RText02(23)->text(), "5,480");
  EXPECT_EQ(w->RText02(25)->text(), "7,820");

  // Another product on a line with cases takes its pieces per case; the quantity follows.
  enterAt(*w, 0, "3");
  EXPECT_EQ(w->MText01(11)->text(), "37.5");  // 3 cases of 12.5
  EXPECT_EQ(w->MText01(1)->text(), "消しゴム");
  EXPECT_TRUE(boxes.shown.empty());
}

// Enter in the product number box: not found stays, empty unlinks and keeps the line, unchanged
// without a product stays; a short number is padded first. Leaving the box looks up unpadded.
TEST_F(LineInput, ProductNumberEnterAndLeaveRules) {
  Folder::setItem(KanriRec_Winfo, 63, 6);  // zero fill to 6 digits
  auto w = openWindow(folder);
  ASSERT_TRUE(w);

  enterAt(*w, 0, "99");  // padded to 000099: no such product
  EXPECT_EQ(w->MText01(0)->text(), "000099");
  EXPECT_EQ(focusedName(), "MText01(0)");
  EXPECT_EQ(workingLine(0).SyouhinRecNo, 0);
  EXPECT_EQ(w->MText01(1)->text(), "");

  enter("12");  // padded to 000012 before the search
  EXPECT_EQ(w->MText01(0)->text(), "000012");
  EXPECT_EQ(w->MText01(1)->text(), "のり");
  EXPECT_EQ(workingLine(0).SyouhinRecNo, 5);
  EXPECT_EQ(focusedName(), "MText01(8)");

  // Emptied: the product is unlinked, the rest of the line stays, and the focus goes to the first
  // empty box on the way.
  w->MText01(2)->clear();
  w->MText01(0)->setFocus();
  w->MText01(0)->clear();
  press(Qt::Key_Return);
  EXPECT_EQ(workingLine(0).SyouhinRecNo, 0);
  EXPECT_EQ(w->MText01(1)->text(), "のり");
  EXPECT_EQ(cut(workingLine(0).Hinmei), "のり");
  EXPECT_EQ(workingLine(0).GenTanka, Currency::fromUnits(15000));
  EXPECT_EQ(focusedName(), "MText01(2)");

  // Leaving with a new number looks it up as typed: "7" is found, not padded to 000007.
  w->MText01(20)->setFocus();
  type("7");
  w->MText01(21)->setFocus();
  EXPECT_EQ(w->MText01(20)->text(), "7");
  EXPECT_EQ(workingLine(1).SyouhinRecNo, 4);
  EXPECT_EQ(w->MText01(21)->text(), "定規");

  // A number not found on leaving changes nothing; Enter on it unchanged, with no product, stays.
  w->MText01(40)->setFocus();
  type("5");
  w->MText01(41)->setFocus();
  EXPECT_EQ(workingLine(2).SyouhinRecNo, 0);
  w->MText01(40)->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(w->MText01(40)->text(), "000005");
  EXPECT_EQ(focusedName(), "MText01(40)");
  EXPECT_EQ(workingLine(2).SyouhinRecNo, 0);
  EXPECT_TRUE(boxes.shown.empty());
}

// The amount boxes: plain while focused, formatted with their rounding when left; text a box
// cannot show is cleared, never kept.
TEST_F(LineInput, AmountBoxesArePlainWhileFocusedAndFormattedWhenLeft) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    int column;
    const char* typed;
    const char* left;     // after leaving
    const char* focused;  // after coming back
  };
  const Case cases[] = {
      {14, "1234", "1,234.00", "1234"},
      {14, "12.345", "12.35", "12.35"},
      {14, "abc", "0.00", "0"},
      {16, "1235", "1,235", "1,235"},
      {16, "x", "0", "0"},
      {17, "99.5", "100", "100"},
      {15, "1234.5", "1,235", "1,235"},
      {15, "abc", "", ""},
      {18, "12345678901", "", ""},
      {19, "-1234", "-1,234", "-1,234"},
  };
  for (const Case& c : cases) {
    QLineEdit* box = w->MText01(20 + c.column);
    box->setFocus();
    // Pasted: the boxes reformat at every change, so a typed decimal point would vanish.
    box->selectAll();
    box->insert(QString::fromUtf8(c.typed));
    w->MText01(20)->setFocus();
    EXPECT_EQ(box->text(), c.left) << c.column << " " << c.typed;
    box->setFocus();
    EXPECT_EQ(box->text(), c.focused) << c.column << " " << c.typed;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// The quantity boxes keep tenths: a second decimal typed is dropped from the line (and from the
// amounts worked out of it), and the box shows what the line keeps once it is left, not the typed
// digits it does not keep. A text that is no number stays as typed (it counts as none).
TEST_F(LineInput, QuantityBoxesShowTheTenthsTheLineKeeps) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enterAt(*w, 0, "1");  // 入数 12, 原単価 150.00, 売単価 200
  typeEach(*w, {
      {11, "12.34", "12.3",
       [] { return workingLine(0).Suryo == 123 && workingLine(0).GenkaKingaku == Currency::fromUnits(1845); }},
      {11, "-0.05", "0", [] { return workingLine(0).Suryo == 0; }},
      {11, "12.30", "12.30", [] { return workingLine(0).Suryo == 123; }},
      {10, "1.25", "1.2", [] { return cut(workingLine(0).SuryoTeisei) == "12"; }},
      {6, "2.55", "2.5", [] { return workingLine(0).Irisu == 25; }},
      {8, "1.25", "1.2", [] { return workingLine(0).CaseSu == 12 && workingLine(0).Suryo == 30; }},
  });
  EXPECT_EQ(w->MText01(11)->text(), "3");  // 2.5 x 1.2 = 3, from the counts the line keeps
  EXPECT_TRUE(boxes.shown.empty());
}

// Text boxes keep their bytes of Shift-JIS: whole characters only, the rest cut off at once.
TEST_F(LineInput, BoxesKeepTheirByteCaps) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    int column;
    QString typed, kept;
  };
  const QString kanji12 = QString(12, QChar(0x54C1));  // 品 x 12 = 24 bytes
  const Case cases[] = {
      {1, kanji12 + "AB", kanji12 + "A"},
      {1, QString(13, QChar(0x54C1)), kanji12},
      {0, "123456789", "12345678"},
      {9, QString::fromUtf8("個個"), QString::fromUtf8("個")},
  };
  for (const Case& c : cases) {
    QLineEdit* box = w->MText01(40 + c.column);
    box->setFocus();
    box->selectAll();
    typeText(c.typed);
    EXPECT_EQ(box->text(), c.kept) << c.column;
  }
  EXPECT_EQ(cut(workingLine(2).Tani), "個");
  EXPECT_EQ(cut(workingLine(2).Hinmei), kanji12.toStdString());

  // A product's 入数 too wide for its box is not shown, and then not kept either: the line holds
  // what its boxes show.
  Folder::add(Product{.rec = 6, .no = "00006", .hinmei = "大箱", .irisu = 99999999});
  w->MText01(66)->setFocus();
  w->MText01(66)->clear();
  enterAt(*w, 60, "6");
  EXPECT_EQ(w->MText01(61)->text(), "大箱");
  EXPECT_EQ(w->MText01(66)->text(), "");
  EXPECT_EQ(workingLine(3).Irisu, 0);
  EXPECT_EQ(workingLine(3).SyouhinRecNo, 6);
}

// Letters in a number box: refused by the box's character kind, or, where the settings let every
// character in, counted as no number; never stored as a value.
TEST_F(LineInput, LettersInNumberBoxesAreRefusedOrCountAsNoNumber) {
  for (int item : {56, 60, 64}) Folder::setItem(KanriRec_StringKindDenpyo, item, 0);  // 入数, 訂正後数量, 原単価
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enterAt(*w, 0, "1");  // 入数 12, 原単価 150, 売単価 200
  typeEach(*w, {
      {8, "2b", "2", [] { return workingLine(0).CaseSu == 20 && workingLine(0).Suryo == 240; }},
      {11, "3x", "3", [] { return workingLine(0).Suryo == 30; }},
      {10, "x", "x",
       [] { return cut(workingLine(0).SuryoTeisei).empty() && cut(workingLine(0).GenkaKingakuTeisei).empty(); }},
      {14, "abc", "0.00", [] { return workingLine(0).GenTanka.raw == 0 && workingLine(0).GenkaKingaku.raw == 0; }},
      {6, "1a", "1a", [] { return workingLine(0).Irisu == 0 && workingLine(0).Suryo == 0; }},
  });
  EXPECT_EQ(w->MText01(11)->text(), "0");
  EXPECT_TRUE(boxes.shown.empty());
}

// Digits that come full-width are the digits in the quantity and price boxes, whose character
// kinds take half-width digits only: a quantity committed by the input method (on where the settings
// leave it on) and a price pasted. A name keeps them as typed.
TEST_F(LineInput, FullWidthDigitsInNumberBoxesAreTheirDigits) {
  for (int item : {51, 61}) Folder::setItem(KanriRec_IMEDenpyo, item, 1);  // 品名, 数量
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enterAt(*w, 0, "1");  // 入数 12, 原単価 150.00, 売単価 200
  const auto commit = [](QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(box, &e);
  };
  commit(w->MText01(1), "１２３ペン");
  commit(w->MText01(11), "１２");
  EXPECT_EQ(w->MText01(11)->text(), "12");
  w->MText01(14)->setFocus();
  w->MText01(14)->selectAll();
  w->MText01(14)->insert("１６０．５");
  w->MText01(11)->setFocus();
  EXPECT_EQ(w->MText01(14)->text(), "160.50");
  EXPECT_EQ(cut(workingLine(0).Hinmei), "１２３ペン");
  EXPECT_EQ(workingLine(0).Suryo, 120);
  EXPECT_EQ(workingLine(0).GenkaKingaku, Currency::fromUnits(1926));
  EXPECT_TRUE(boxes.shown.empty());
}

// The quantity and unit prices composed by an input method left on (the boxes' IME mode 0 after a
// hiragana box): the preedit grows in full-width digits and kana's "。", then is committed. The line
// takes what was committed, half-width, and the saved slip holds the same as when the digits are
// typed with the input method off. (The first preedit takes the box's selected text away; the
// change handling, run then, wrote 0.00 under the preedit and the composition was lost.)
TEST_F(LineInput, NumbersComposedByAnInputMethodAreSavedAsTyped) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Box {
    int column;
    QString composed, typed;
  };
  const Box line[] = {{11, "１２", "12"}, {14, "６２。２５", "62.25"}, {17, "９８", "98"}};
  for (const bool composed : {true, false}) {
    for (const Box& b : line) {
      w->MText01(b.column)->setFocus();
      if (composed) compose(b.composed);
      else type(b.typed);
      EXPECT_EQ(w->MText01(b.column)->text(), b.typed) << composed;
    }
    boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::Ok, plat::MsgResult::No};
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.size(), 3u) << composed;
    EXPECT_EQ(boxes.shown[1].text.rfind("登録しました。", 0), 0u) << boxes.shown[1].text;
    boxes.shown.clear();
    const Typ_DenpyoMeisai m = Folder::line(Folder::head(composed ? 1 : 2).MeisaiRecNo[0]);
    EXPECT_EQ(m.Suryo, 120) << composed;
    EXPECT_EQ(m.GenTanka, Currency::fromUnits(6225)) << composed;
    EXPECT_EQ(m.BaiTanka, Currency::fromUnits(98)) << composed;
    EXPECT_EQ(m.GenkaKingaku, Currency::fromUnits(747)) << composed;
    EXPECT_EQ(m.BaikaKingaku, Currency::fromUnits(1176)) << composed;
  }
}

// Deleting and inserting lines at the last line, and the corrected totals that follow.
TEST_F(LineInput, LineKeysAtTheLastLineAndCorrectedTotals) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enterAt(*w, 0, "1");
  enter("1");  // 12, cost 1,800, sale 2,400
  enterAt(*w, 20, "1");
  enter("2");            // 24, cost 3,600, sale 4,800
  enterAt(*w, 30, "0");  // corrected quantity 0
  enterAt(*w, 40, "1");
  enter("2");             // 24, cost 3,600, sale 4,800
  enterAt(*w, 50, "20");  // corrected 20: cost 3,000, sale 4,000
  EXPECT_EQ(w->MText01(55)->text(), "3,000");
  EXPECT_EQ(w->MText01(58)->text(), "4,000");
  EXPECT_EQ(w->RText02(22)->text(), "20");
  EXPECT_EQ(w->RText02(24)->text(), "4,800");  // 1,800 plain + 0 corrected + 3,000 corrected
  EXPECT_EQ(w->RText02(26)->text(), "6,400");

  struct Step {
    int line;
    Qt::Key key;
    const char *qtyTeisei, *genkaTeisei, *baikaTeisei;
    std::int32_t totalQty;
  };
  const Step steps[] = {
      {2, Qt::Key_F2, "0", "1,800", "2,400", 360},  // corrected quantities left add up to 0
      {1, Qt::Key_F2, "", "", "", 120},             // none left: the corrected totals are empty
  };
  for (const Step& s : steps) {
    w->MText01(20 * s.line)->setFocus();
    press(s.key);
    EXPECT_EQ(w->RText02(22)->text(), s.qtyTeisei) << s.line;
    EXPECT_EQ(cut(working().TotalQtyTeisei), s.qtyTeisei) << s.line;
    EXPECT_EQ(w->RText02(24)->text(), s.genkaTeisei) << s.line;
    EXPECT_EQ(w->RText02(26)->text(), s.baikaTeisei) << s.line;
    EXPECT_EQ(working().TotalQty, s.totalQty) << s.line;
  }

  // Line 9: deleting or inserting there only blanks it.
  for (Qt::Key key : {Qt::Key_F2, Qt::Key_F12}) {
    enterAt(*w, 160, "1");
    enter("1");
    EXPECT_EQ(working().TotalQty, 240);
    w->MText01(160)->setFocus();
    press(key);
    EXPECT_EQ(w->MText01(160)->text(), "");
    EXPECT_EQ(w->MText01(161)->text(), "");
    EXPECT_EQ(workingLine(8).SyouhinRecNo, 0);
    EXPECT_EQ(working().TotalQty, 120);
    EXPECT_EQ(w->RText02(21)->text(), "12");
    EXPECT_EQ(w->MText01(0)->text(), "00001");
  }
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
