// The header and the lettered columns of the slip window, by keys: the customer number's zero fill
// and lookup, leaving a box while another window takes the focus, the order and delivery dates with
// the billing date, what the column boxes keep and store, and the key filter against pasting.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDate>
#include <QDialog>
#include <algorithm>
#include <deque>

#include "slip_entry/ui/input_rules.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

// Message boxes as real windows: each one is shown over the slip window and takes the activation
// from it, as a message box does on a desktop, then closes with the next answer.
class RealMessageBoxes {
 public:
  RealMessageBoxes() {
    plat::setMessageBoxHook([this](const plat::MessageBoxCall& c) {
      shown.push_back(c);
      QDialog box(QApplication::activeWindow());
      box.setModal(true);
      box.show();
      box.activateWindow();
      EXPECT_TRUE(processUntil([&] { return box.isActiveWindow(); })) << c.text;
      box.close();
      if (answers.empty()) return MsgResult::Ok;
      const MsgResult a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~RealMessageBoxes() { plat::setMessageBoxHook({}); }
  RealMessageBoxes(const RealMessageBoxes&) = delete;
  RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

  std::vector<plat::MessageBoxCall> shown;
  std::deque<MsgResult> answers;
};


// Customers with padded and unpadded numbers and three kinds of billing terms.
class HeaderInput : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});  // 00012: closing day 20, next month, the 10th; type 1
    Folder::add(Customer{.rec = 2, .no = "A0000012", .company = "青山物産", .shop = "駅前店", .slipType = 1});
    Folder::add(Customer{.rec = 3, .no = "00000012", .company = "緑川商店"});
    Folder::add(Customer{.rec = 4, .no = "12", .company = "白石商会"});
    Folder::add(
        Customer{.rec = 5, .no = "00031", .company = "月末商会", .simeDay = 31, .seikyuMonth = 0, .seikyuDay = 0});
    Folder::add(
        Customer{.rec = 6, .no = "00030", .company = "晦日商店", .simeDay = 0, .seikyuMonth = 1, .seikyuDay = 31});
  }
  // Blanks the slip for the next case.
  static void newSlip(SFrm_Main& w) {
    w.Text1()->setFocus();
    press(Qt::Key_F6);
  }
  // Types over the box's text and leaves it for a box that stores nothing of its own (an L column).
  static void typeAndLeave(SFrm_Main& w, QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    if (text.isEmpty()) press(Qt::Key_Backspace);
    else type(text);
    w.RText02(16)->setFocus();
  }
  Folder folder;
};

// Enter in the customer number box pads the number when the settings say so and looks it up: the
// customer fills the header and the focus moves on; a number that is not found keeps the focus and
// shows nothing. Leaving the box looks the number up as typed, without padding.
TEST_F(HeaderInput, ACustomerNumberIsPaddedFoundAndShown) {
  Folder::setItem(KanriRec_StringKindDenpyo, 25, 0);  // the customer number box takes every key
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    int fill, digits;
    const char* typed;
    const char* shown;  // after Enter
    std::int32_t rec;   // linked customer, 0 none
    const char* company;
  };
  const Case cases[] = {
      {1, 5, "12", "00012", 1, "丸山商事"},
      {1, 5, " 12 ", "00012", 1, "丸山商事"},
      {1, 5, "a-12", "A0000012", 2, "青山物産"},
      {1, 8, "12", "00000012", 3, "緑川商店"},
      {1, 9, "12", "00000012", 3, "緑川商店"},  // no more digits than a number has
      {0, 5, "12", "12", 4, "白石商会"},
      {1, 5, "00012", "00012", 1, "丸山商事"},
      {0, 5, "a-12", "a-12", 0, ""},            // searched as typed: none
      {1, 5, "123456", "123456", 0, ""},        // long enough: left as typed, none
  };
  for (const Case& c : cases) {
    newSlip(*w);
    Gbl_Winfo.Item[kWinfoTokuisakiFill] = static_cast<std::uint8_t>(c.fill);
    Gbl_Winfo.Item[kWinfoTokuisakiDigits] = static_cast<std::uint8_t>(c.digits);
    w->HText01(0)->setFocus();
    enter(QString::fromUtf8(c.typed));
    const std::string what = std::string(c.typed) + " fill " + std::to_string(c.fill) + "/" + std::to_string(c.digits);
    EXPECT_EQ(w->HText01(0)->text(), QString::fromUtf8(c.shown)) << what;
    EXPECT_EQ(working().TokuisakiRecNo, c.rec) << what;
    EXPECT_EQ(w->HText01(1)->text(), QString::fromUtf8(c.company)) << what;
    EXPECT_EQ(cut(working().CompanyName), c.company) << what;
    if (c.rec != 0) {
      EXPECT_EQ(focusedName(), "HText01(4)") << what;
    } else {
      EXPECT_EQ(focusedName(), "HText01(0)") << what;
      press(Qt::Key_Return);  // the same number again: still nothing, the focus stays
      EXPECT_EQ(focusedName(), "HText01(0)") << what;
      EXPECT_EQ(working().TokuisakiRecNo, 0) << what;
    }
  }

  // Leaving the box looks up what it shows, not padded: "12" is customer 12, not 00012.
  newSlip(*w);
  Gbl_Winfo.Item[kWinfoTokuisakiFill] = 1;
  Gbl_Winfo.Item[kWinfoTokuisakiDigits] = 5;
  typeAndLeave(*w, w->HText01(0), "12");
  EXPECT_EQ(w->HText01(0)->text(), "12");
  EXPECT_EQ(working().TokuisakiRecNo, 4);
  EXPECT_EQ(w->HText01(1)->text(), "白石商会");

  // A number left that is not found keeps the text and the customer linked before.
  typeAndLeave(*w, w->HText01(0), "99");
  EXPECT_EQ(w->HText01(0)->text(), "99");
  EXPECT_EQ(working().TokuisakiRecNo, 4);
  EXPECT_EQ(cut(working().CompanyName), "白石商会");

  // Emptying the box and leaving it keeps the link too.
  typeAndLeave(*w, w->HText01(0), "");
  EXPECT_EQ(working().TokuisakiRecNo, 4);
  EXPECT_TRUE(boxes.shown.empty());
}

// A message box that opens while a typed customer number is still in its box is no leaving of
// the box: nothing is looked up then; leaving it afterwards does.
TEST_F(HeaderInput, NoLookupWhileAMessageBoxHasTheFocus) {
  RealMessageBoxes boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->HText01(0)->setFocus();
  type("00012");

  press(Qt::Key_F2);  // delete, with a new slip on screen
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "削除する伝票を呼び出して下さい。");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
  reactivate(*w);
  EXPECT_EQ(focusedName(), "HText01(0)");
  EXPECT_EQ(working().TokuisakiRecNo, 0);
  EXPECT_EQ(w->HText01(1)->text(), "");

  boxes.answers = {MsgResult::No};
  press(Qt::Key_W, Qt::ControlModifier);  // the save question, answered No
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Question);
  reactivate(*w);
  EXPECT_EQ(working().TokuisakiRecNo, 0);
  EXPECT_EQ(w->HText01(1)->text(), "");

  w->HText01(6)->setFocus();
  EXPECT_EQ(working().TokuisakiRecNo, 1);
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(boxes.shown.size(), 2u);
}

// The billing date comes from the order date and the linked customer's terms, worked out when the
// focus leaves 発注日 and then only: linking another customer or leaving 納品日 leaves it as it is.
TEST_F(HeaderInput, TheBillingDateIsWorkedOutWhenTheOrderDateIsLeft) {
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QLineEdit* order = w->HText01(8);
  QLineEdit* billing = w->RText02(28);

  typeAndLeave(*w, order, "2009/03/19");
  EXPECT_EQ(cut(working().HacchuDate), "20090319");
  EXPECT_EQ(cut(working().SeikyuDate), "");  // no customer yet
  EXPECT_EQ(billing->text(), "");

  w->HText01(0)->setFocus();
  enter("12");
  ASSERT_EQ(working().TokuisakiRecNo, 1);
  EXPECT_EQ(cut(working().SeikyuDate), "");
  typeAndLeave(*w, w->HText01(9), "2009/03/25");
  EXPECT_EQ(cut(working().SeikyuDate), "");

  order->setFocus();
  w->RText02(16)->setFocus();  // left unchanged
  EXPECT_EQ(cut(working().SeikyuDate), "20090410");
  EXPECT_EQ(billing->text(), "2009/04/10");

  w->HText01(0)->setFocus();
  enter("31");  // closing at the month's end
  ASSERT_EQ(working().TokuisakiRecNo, 5);
  EXPECT_EQ(cut(working().SeikyuDate), "20090410");
  EXPECT_EQ(billing->text(), "2009/04/10");

  struct Case {
    const char* customer;
    const char* order;
    const char* billed;
  };
  const Case cases[] = {
      {"12", "2009/03/19", "2009/04/10"},  // before closing day 20: next month's 10th
      {"12", "2009/03/20", "2009/05/10"},  // on the closing day: a month later
      {"12", "2009/03/25", "2009/05/10"},
      {"12", "2009/12/20", "2010/02/10"},  // across the year end
      {"31", "2009/02/14", "2009/02/28"},  // closing day 31, this month, day 0 = the last day
      {"30", "2009/03/15", "2009/04/30"},  // billing day 31 in a month of 30 days
      {"30", "2009/03/31", "2009/04/30"},  // closing day 0 counts as 31
  };
  for (const Case& c : cases) {
    w->HText01(0)->setFocus();
    enter(c.customer);
    typeAndLeave(*w, order, c.order);
    EXPECT_EQ(billing->text(), c.billed) << c.customer << " " << c.order;
    EXPECT_EQ(cut(working().SeikyuDate), storedDate(c.billed)) << c.customer << " " << c.order;
  }

  // No order date, or no customer: no billing date.
  typeAndLeave(*w, order, "2009/02/30");
  EXPECT_EQ(order->text(), "");
  EXPECT_EQ(cut(working().SeikyuDate), "");
  EXPECT_EQ(billing->text(), "");
  typeAndLeave(*w, order, "2009/03/19");
  EXPECT_EQ(billing->text(), "2009/04/30");
  w->HText01(0)->setFocus();
  w->HText01(0)->clear();
  press(Qt::Key_Return);
  ASSERT_EQ(working().TokuisakiRecNo, 0);
  EXPECT_EQ(billing->text(), "2009/04/30");  // until the order date is left again
  typeAndLeave(*w, order, "2009/03/19");
  EXPECT_EQ(cut(working().SeikyuDate), "");
  EXPECT_EQ(billing->text(), "");
  EXPECT_TRUE(boxes.shown.empty());
}

// With the preset on, leaving 発注日 fills an empty 納品日 with the order date plus the set days;
// a delivery date already there is never overwritten. The date boxes keep 10 and 11 bytes.
TEST_F(HeaderInput, TheDeliveryDateIsPresetFromTheOrderDate) {
  Folder::setItem(KanriRec_Winfo, kWinfoPresetDelivery, 1);
  Folder::setItem(KanriRec_Winfo, kWinfoDeliveryDays, 3);
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QLineEdit* order = w->HText01(8);
  QLineEdit* delivery = w->HText01(9);
  typeAndLeave(*w, delivery, "");

  typeAndLeave(*w, order, "2009/12/30");
  EXPECT_EQ(delivery->text(), "2010/01/02");
  EXPECT_EQ(cut(working().NouhinDate), "20100102");

  typeAndLeave(*w, order, "2009/12/01");
  EXPECT_EQ(delivery->text(), "2010/01/02");
  EXPECT_EQ(cut(working().NouhinDate), "20100102");

  typeAndLeave(*w, delivery, "");
  EXPECT_EQ(cut(working().NouhinDate), "");
  Gbl_Winfo.Item[kWinfoPresetDelivery] = 0;
  typeAndLeave(*w, order, "2009/12/30");
  EXPECT_EQ(delivery->text(), "");
  EXPECT_EQ(cut(working().NouhinDate), "");

  order->setFocus();
  order->selectAll();
  type("2009/12/3012");
  EXPECT_EQ(order->text(), "2009/12/30");
  delivery->setFocus();
  delivery->selectAll();
  type("2009/12/3012");
  EXPECT_EQ(delivery->text(), "2009/12/301");
  w->RText02(16)->setFocus();
  EXPECT_EQ(delivery->text(), "");  // no date: emptied
  EXPECT_EQ(cut(working().NouhinDate), "");
  EXPECT_TRUE(boxes.shown.empty());
}

// What each column box keeps while typing and what leaving it stores and shows. A text that is no
// value falls back without a message: 0, empty, or the value before.
TEST_F(HeaderInput, ColumnBoxesKeepTheirBytesAndFallBackOnBadValues) {
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    const char* what;
    const char16_t* array;
    int index;
    const char* typed;  // "" empties the box
    bool pasted;        // put in as a paste, past the key filter
    QString shown;  // after leaving
    std::function<bool()> stored;
  };
  const QString thisYear = QString::number(QDate::currentDate().year());
  const std::string march15 = thisYear.toStdString() + "0315";
  const Case cases[] = {
      {"an A box keeps 4 bytes", u"RText01", 1, "ABCDE", false, "ABCD",
       [] { return cut(working().ColA[1]) == "ABCD"; }},
      {"a D box keeps 15 double-byte characters", u"RText01", 10, "あいうえおかきくけこさしすせそた", false,
       "あいうえおかきくけこさしすせそ",
       [] { return cut(working().ColD[1]) == "あいうえおかきくけこさしすせそ"; }},
      {"an E box keeps 17 bytes", u"RText01", 17, "あいうえおかきくけ", false, "あいうえおかきく",
       [] { return cut(working().ColE[2]) == "あいうえおかきく"; }},
      {"correction mark 1", u"RText01", 12, "1", false, "1", [] { return working().TeiseiKubun[0] == 1; }},
      {"correction mark 2 shows the mark before", u"RText01", 12, "2", false, "1",
       [] { return working().TeiseiKubun[0] == 1; }},
      {"correction mark emptied shows the mark before", u"RText01", 12, "", false, "1",
       [] { return working().TeiseiKubun[0] == 1; }},
      {"correction mark x pasted", u"RText01", 12, "x", true, "1", [] { return working().TeiseiKubun[0] == 1; }},
      {"correction mark 0", u"RText01", 12, "0", false, "0", [] { return working().TeiseiKubun[0] == 0; }},
      {"actual delivery date", u"RText01", 14, "2009/3/5", false, "2009/03/05",
       [] { return cut(working().JitsuNouhinDate) == "20090305"; }},
      {"actual delivery date impossible", u"RText01", 14, "2009/13/05", false, "",
       [] { return cut(working().JitsuNouhinDate).empty(); }},
      {"slip type 0 is type 2", u"RText02", 27, "0", false, "2", [] { return working().Flag[2] == 1; }},
      {"slip type 1", u"RText02", 27, "1", false, "1", [] { return working().Flag[2] == 0; }},
      {"slip type 9 is type 2", u"RText02", 27, "9", false, "2", [] { return working().Flag[2] == 1; }},
      {"slip type letter pasted keeps the type", u"RText02", 27, "x", true, "2",
       [] { return working().Flag[2] == 1; }},
      {"total quantity 12.5", u"RText02", 21, "12.5", false, "12.5", [] { return working().TotalQty == 125; }},
      {"total quantity with separators", u"RText02", 21, "1,234", true, "1234",
       [] { return working().TotalQty == 12340; }},
      {"total quantity letters pasted", u"RText02", 21, "abc", true, "0", [] { return working().TotalQty == 0; }},
      {"corrected total quantity", u"RText02", 22, "1.5", false, "1.5",
       [] { return cut(working().TotalQtyTeisei) == "15"; }},
      {"corrected total quantity emptied", u"RText02", 22, "", false, "",
       [] { return cut(working().TotalQtyTeisei).empty(); }},
      {"corrected total quantity too wide for its field", u"RText02", 22, "1234567", false, "",
       [] { return cut(working().TotalQtyTeisei).empty(); }},
      {"cost total", u"RText02", 23, "-1234.5", false, "-1234.5",
       [] { return working().TotalGenka == Currency{-12345000}; }},
      {"sale total letters pasted", u"RText02", 25, "12a", true, "0", [] { return working().TotalBaika.raw == 0; }},
      {"corrected sale total", u"RText02", 26, "98765", false, "98765",
       [] { return cut(working().TotalBaikaTeisei) == "98765"; }},
      {"corrected sale total letters pasted", u"RText02", 26, "9x", true, "",
       [] { return cut(working().TotalBaikaTeisei).empty(); }},
      {"an F text keeps its leading space stored", u"RText02", 0, " F1", false, "F1",
       [] { return Fnc_CutAtNulAndTrim(working().ColF[0], 3) == " F1"; }},
      {"an L box keeps 22 bytes", u"RText02", 20, "ABCDEFGHIJKLMNOPQRSTUVWX", false, "ABCDEFGHIJKLMNOPQRSTUV",
       [] { return cut(working().ColL[4]) == "ABCDEFGHIJKLMNOPQRSTUV"; }},
      {"a billing date without a year", u"RText02", 28, "0315", false, thisYear + "/03/15",
       [&] { return cut(working().SeikyuDate) == march15; }},
  };
  for (const Case& c : cases) {
    QLineEdit* box = w->ctl<QLineEdit>(c.array, c.index);
    box->setFocus();
    box->selectAll();
    if (c.pasted) box->insert(QString::fromUtf8(c.typed));
    else if (*c.typed == 0) press(Qt::Key_Backspace);
    else typeText(QString::fromUtf8(c.typed));
    w->HText01(10)->setFocus();
    EXPECT_EQ(box->text(), c.shown) << c.what;
    EXPECT_TRUE(c.stored()) << c.what;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// The first box of columns A to E is hidden: never visited, and what a slip read from file holds
// there is saved again as it was.
TEST_F(HeaderInput, HiddenColumnSlotsOfAReadSlipAreSavedAgain) {
  Folder::add(Product{});
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  keySlip("12", {{"1", "1"}});
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 1);
  Typ_DenpyoHead h = Folder::head(1);
  h.ColA[0] = "ZZ";
  h.ColE[0] = "HIDDEN-E";
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, 1, h));

  w->Text1()->setFocus();
  enter("1");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  std::vector<QString> seen;
  w->Text1()->setFocus();
  for (int i = 0; i < 20 && (seen.empty() || !seen.back().startsWith("HText01")); ++i) {
    enter();
    seen.push_back(focusedName());
  }
  for (int hidden : {0, 3, 6, 9, 15})
    EXPECT_EQ(std::count(seen.begin(), seen.end(), QString("RText01(%1)").arg(hidden)), 0) << hidden;

  w->HText01(1)->setFocus();
  w->HText01(1)->selectAll();
  type("ABC");
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 3u);
  const std::int32_t last = Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount];
  const Typ_DenpyoHead again = Folder::head(last);
  EXPECT_EQ(cut(again.CompanyName), "ABC");
  EXPECT_EQ(cut(again.ColA[0]), "ZZ");
  EXPECT_EQ(cut(again.ColE[0]), "HIDDEN-E");
}

// Enter in the last box of the slip saves only when the settings say so; otherwise the focus stays
// and nothing is stored or asked.
TEST_F(HeaderInput, EnterInTheLastBoxWithoutSaveAfterTheLastFieldStays) {
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  Gbl_Winfo.Item[kWinfoSaveAfterLast] = 0;
  w->RText02(20)->setFocus();
  type("L-TEXT");
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "RText02(20)");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(cut(working().ColL[4]), "");
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 0);
}

// The shop code and the order date composed by an input method left on: their character kinds
// (digits, date) take half-width digits only, and took nothing of the full-width ones the input
// method commits, leaving the boxes empty. Now the committed digits are taken half-width and saved
// as typed ones are. A composition cancelled, or a commit the kind refuses, leaves the order date
// its preset date rather than an empty box that saves no date.
TEST_F(HeaderInput, DigitsComposedByAnInputMethodAreSavedAsTyped) {
  Folder::setItem(KanriRec_Winfo, kWinfoOrderDateToday, 1);
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  QLineEdit* shopCode = w->HText01(3);
  QLineEdit* order = w->HText01(8);
  for (const bool composed : {true, false}) {
    ASSERT_EQ(order->text(), today);
    order->setFocus();
    if (composed) {
      compose("２０", "");  // cancelled
      EXPECT_EQ(order->text(), today);
      EXPECT_EQ(order->selectedText(), today);
      compose("あ");  // refused
      EXPECT_EQ(order->text(), today);
      compose("２０２６１２１０");
    } else {
      type("20261210");
    }
    EXPECT_EQ(order->text(), "20261210") << composed;
    shopCode->setFocus();
    EXPECT_EQ(order->text(), "2026/12/10") << composed;
    if (composed) compose("１２３４");
    else type("1234");
    EXPECT_EQ(shopCode->text(), "1234") << composed;
    w->MText01(11)->setFocus();
    type("1");
    boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::Ok, plat::MsgResult::No};
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.size(), 3u) << composed;
    EXPECT_EQ(boxes.shown[1].text.rfind("登録しました。", 0), 0u) << boxes.shown[1].text;
    boxes.shown.clear();
    const Typ_DenpyoHead h = Folder::head(composed ? 1 : 2);
    EXPECT_EQ(cut(h.ShopCode), "1234") << composed;
    EXPECT_EQ(cut(h.HacchuDate), "20261210") << composed;
  }
}

// The key filter judges Ctrl+V like any typed key: a digits-only box refuses it, a box that takes
// every key pastes. A paste from the box's own menu is not filtered; the byte cap still holds.
TEST_F(HeaderInput, PastingPassesTheKeyFilterOnlyOutsideTheKeyboard) {
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QGuiApplication::clipboard()->setText("ab345678xy");
  if (QGuiApplication::clipboard()->text() != "ab345678xy") GTEST_SKIP() << "no clipboard on this platform";

  QLineEdit* number = w->HText01(0);  // 半角数字
  number->setFocus();
  type("1");
  press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(number->text(), "1");
  number->clear();
  number->paste();
  EXPECT_EQ(number->text(), "ab345678");

  QLineEdit* company = w->HText01(1);  // every key
  company->setFocus();
  company->selectAll();
  press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(company->text(), "ab345678xy");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
