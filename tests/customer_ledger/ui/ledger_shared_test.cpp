// The dialogs and handlers that the product ledger shares, with another ledger's settings: the noun
// in captions and messages, the settings records, MaxLength, a second 登録 while a change runs, and
// the box moves over boxes that cannot take the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "common/ledger/editor_handlers.h"
#include "common/ledger/number_dialogs.h"
#include "tests/customer_ledger/ui/dornhelm_fixture.h"

using namespace dornhelm;
using ledger::ChangeOutcome;

namespace {

int g_changes = 0;
bool g_taken = false;

bool fakeTaken(const std::string& number, bool& found) {
  found = g_taken || number == "99";
  return true;
}
bool fakeNumber(std::int32_t, std::string& number) {
  number = "00001";
  return true;
}
// The change presses the save key once more while it runs, as a clerk may while blocks move.
ChangeOutcome fakeChange(std::int32_t, const std::string&, const std::string&) {
  ++g_changes;
  if (QWidget* f = QApplication::focusWidget()) QTest::keyClick(f, Qt::Key_F7);
  return ChangeOutcome::Duplicate;
}

const ledger::LedgerDialogs kProducts{
    .noun = "商品",
    .imeRecord = KanriRec_IMESyouhin,
    .kindRecord = KanriRec_StringKindSyouhin,
    .maxLength = 8,
    .numberTaken = fakeTaken,
    .readNumber = fakeNumber,
    .changeNumber = fakeChange,
};

class LedgerShared : public ::testing::Test {
 protected:
  void SetUp() override {
    g_changes = 0;
    Typ_Kanri kinds;
    kinds.Item[0] = 3;  // product number: digits
    Folder::putKanri(KanriRec_StringKindSyouhin, kinds);
    Typ_Kanri ime;
    ime.Item[0] = 8;
    Folder::putKanri(KanriRec_IMESyouhin, ime);
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(LedgerShared, TheNumberDialogsServeAnotherLedger) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QString inputCaption, changeCaption, tip;
  int inputMax = 0, changeMax = 0, ime = -1;
  ASSERT_TRUE(inDialog<ledger::SFrm_CodeInput>(
      *w,
      [&] {
        ledger::SFrm_CodeInput d(w.get(), kProducts);
        d.showModal();
      },
      [&](ledger::SFrm_CodeInput& d) {
        inputCaption = d.windowTitle();
        inputMax = d.ctl<QLineEdit>(u"Text1")->maxLength();
        ime = form::imeMode(d.find(u"Text1"));
        type("9a9");  // digits only
        press(Qt::Key_F7);
      }));
  EXPECT_EQ(inputCaption, "商品№入力");
  EXPECT_EQ(inputMax, 8);
  EXPECT_EQ(ime, 8);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "同一商品№が存在します。");

  boxes.shown.clear();
  ledger::Gbl_CodeChangeRecodeNo = 1;
  ledger::Gbl_CodeChangeDone = false;
  ASSERT_TRUE(inDialog<ledger::SFrm_CodeChange>(
      *w,
      [&] {
        ledger::SFrm_CodeChange d(w.get(), kProducts);
        d.showModal();
      },
      [&](ledger::SFrm_CodeChange& d) {
        changeCaption = d.windowTitle();
        changeMax = d.ctl<QLineEdit>(u"Text1", 1)->maxLength();
        tip = d.statusText();
        type("2");
        press(Qt::Key_F7);
      }));
  EXPECT_EQ(changeCaption, "商品№変更");
  EXPECT_EQ(changeMax, 8);
  EXPECT_EQ(tip, "新しい商品№を入力します。");
  // The second 登録 pressed during the change did nothing.
  EXPECT_EQ(g_changes, 1);
  EXPECT_TRUE(ledger::Gbl_CodeChangeDone);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "同一商品№が存在します。");
}

TEST_F(LedgerShared, BoxMovesPassOverBoxesThatCannotTakeTheFocus) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(2)->setEnabled(false);
  w->Text1(4)->hide();
  w->Text1(3)->setFocus();
  ledger::Fnc_SetBeforeFoucs(*w, 3);
  EXPECT_EQ(focusedName(), "Text1(1)");
  ledger::Fnc_SetNextFocus(*w, 3);
  EXPECT_EQ(focusedName(), "Text1(5)");
  // Nothing before box 0 and nothing after box 23: the focus stays.
  w->Text1(0)->setFocus();
  ledger::Fnc_SetBeforeFoucs(*w, 0);
  EXPECT_EQ(focusedName(), "Text1(0)");
  w->Text1(23)->setFocus();
  ledger::Fnc_SetNextFocus(*w, 23);
  EXPECT_EQ(focusedName(), "Text1(23)");
}

TEST(LedgerNumbers, ZeroFill) {
  const struct {
    const char* text;
    int digits;
    const char* filled;  // nullptr: left as typed
  } cases[] = {
      {"12", 5, "00012"}, {" 12 ", 5, "00012"}, {"123456", 5, nullptr}, {"12345", 5, nullptr}, {"", 5, ""},
      {"   ", 5, ""},     {"12", 9, "00000012"}, {"商品", 4, "00商品"},
      // The field keeps 8 bytes and a double-byte character takes two: a longer pad would be cut
      // back to another number ("000000１" for "１２").
      {"１２", 8, "0000１２"}, {"商品", 7, "0000商品"}, {"１２３４", 8, nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ledger::zeroFilledNumber(c.text, c.digits);
    if (!c.filled) { EXPECT_FALSE(got.has_value()) << c.text; }
    else EXPECT_EQ(got.value_or("?"), c.filled) << c.text;
  }
}

}  // namespace
