// The product window driven by keys on a data folder made by the management program: start-up,
// the boxes' caps, filters, formats and moves, zero padding, saving, reading, browsing, the lookup,
// new, the clear key, closing, and what a running save holds off.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "common/foundation/write_ahead_log.h"
#include "common/index/ui/help_dialogs.h"
#include "common/ledger/number_dialogs.h"
#include "platform/core/sjis.h"
#include "platform/gui/controls.h"
#include "tests/product_ledger/ui/pratmoor_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace pratmoor;
using plat::MsgIcon;
using plat::MsgResult;

TEST_CHILD(pratmoorHoldRecord) { return testsupport::holdRecordLockChild(); }

namespace {

constexpr char kAskSave[] = "登録します。\r\nよろしいですか？";

class PratmoorWindow : public ::testing::Test {
 protected:
  testsupport::MessageBoxRecorder boxes;
  Folder folder;

  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& c : boxes.shown) t.push_back(c.text);
    return t;
  }
  // A product with prices, as another program stored it.
  static std::int32_t addPriced(const std::string& no, const std::string& name) {
    const std::int32_t rec = Folder::add(no, name);
    Typ_Syouhin g = Folder::read(rec);
    g.Irisu = 125;
    g.GenTanka = Currency{123456 * 10000LL};
    g.BaiTanka = Currency{1980 * 10000LL};
    // Written outside the log, as no program does: the save's log emptied first, as its program
    // leaves it on closing, or the next fresh start of the log would write the save's bytes again.
    journal::closeKeptLogs();
    EXPECT_TRUE(records::writeAt(SLOT_GOODS, rec, g));
    return rec;
  }
};

TEST_F(PratmoorWindow, StartsWithCaptionsCountAndTheFocusInTheNumberBox) {
  Folder::add("00001", "鉛筆");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "Pratmoor");
  EXPECT_EQ(focusedName(), "Text1(0)");
  EXPECT_EQ(w->statusText(), "商品№を入力します。");
  EXPECT_EQ(w->text(u"Label2"), "登録数(1件)");
  const std::pair<const char16_t*, int> buttons[] = {{u"Command2", 1}, {u"Command2", 0}, {u"Command4", -1},
                                                     {u"Command1", -1}, {u"Command5", -1}, {u"Command3", -1}};
  const char* captions[] = {"▲[F9]", "▼[F10]", "一覧[F3]", "登録[F7]", "新規[F6]", "閉じる[ESC]"};
  for (std::size_t i = 0; i < std::size(buttons); ++i)
    EXPECT_EQ(w->text(buttons[i].first, buttons[i].second), QString::fromUtf8(captions[i])) << i;
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_FALSE(w->find(u"Text2")->isVisible());
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_TRUE(boxes.shown.empty());
  // The number and price boxes stand right where numbers are.
  EXPECT_EQ(w->Text1(9)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(w->Text1(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// Box i takes IME mode i of KANRI record 8, as the management program sets it (3 for numbers and
// codes, 4 for names) or as changed there.
TEST_F(PratmoorWindow, BoxesTakeTheImeModeOfTheirItem) {
  Typ_Kanri ime = Folder::kanri(KanriRec_IMESyouhin);
  ime.Item[2] = 8;
  Folder::putKanri(KanriRec_IMESyouhin, ime);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const std::pair<int, int> cases[] = {{0, 3}, {1, 4}, {2, 8}, {3, 3}, {5, 4}, {6, 3}, {9, 3}, {10, 3}};
  for (auto [b, mode] : cases) {
    w->Text1(b)->setFocus();
    EXPECT_EQ(form::imeMode(w->Text1(b)), mode) << b;
  }
}

// Caps in Shift-JIS bytes and the character kinds the management program sets for products:
// digits in the number and code boxes, digits "." "-" in the number boxes.
TEST_F(PratmoorWindow, BoxesKeepTheirBytesAndTheirCharacterKinds) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    int box;
    QString typed, kept;
  } cases[] = {
      {0, "1a2.3-", "123"},
      {0, "123456789", "12345678"},  // 9 characters accepted while typing, 8 bytes kept
      {3, "49012345678901", "4901234567890"},
      {6, "12.5a-", "12.5-"},
      {9, "1,234.5", "1234.5"},
      {5, "12345678", "1234567"},                                     // 色: 7 bytes
      {5, QString(4, QChar(0x8D64)), QString(3, QChar(0x8D64))},      // 赤 x 3 = 6 bytes
      {1, QString(13, QChar(0x5546)), QString(12, QChar(0x5546))},    // 品名: 25 bytes
      {8, "abcd", "abc"},
  };
  for (const Case& c : cases) {
    w->Text1(c.box)->setFocus();
    w->Text1(c.box)->clear();
    typeText(c.typed);
    EXPECT_EQ(box(*w, c.box), c.kept) << c.box << " " << c.typed.toStdString();
    EXPECT_EQ(w->Text1(c.box)->cursorPosition(), c.kept.size()) << c.box;
  }
}

TEST_F(PratmoorWindow, ZeroPaddingEnterUpAndDown) {
  Folder::setItem(KanriRec_Winfo, kWinfoSaveAfterLast, 0);
  Folder::setItem(KanriRec_Winfo, kWinfoSyouhinFill, 1);
  Folder::setItem(KanriRec_Winfo, kWinfoSyouhinDigits, 5);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  press(Qt::Key_Return);  // empty: the focus stays
  EXPECT_EQ(focusedName(), "Text1(0)");
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(0)");
  enter("12");
  EXPECT_EQ(box(*w, 0), "00012");
  EXPECT_EQ(focusedName(), "Text1(1)");
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(0)");
  enter("123456");
  EXPECT_EQ(box(*w, 0), "123456");
  press(Qt::Key_Down);
  EXPECT_EQ(focusedName(), "Text1(2)");
  // Leaving box 0 by Tab pads too.
  w->Text1(0)->setFocus();
  w->Text1(0)->selectAll();
  type("7");
  press(Qt::Key_Tab);
  EXPECT_EQ(box(*w, 0), "00007");
  // Enter in the last box keeps the focus there without the last-box setting.
  w->Text1(10)->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(10)");
  EXPECT_TRUE(texts().empty());
}

TEST_F(PratmoorWindow, ReadingByNumberShowsTheStoredFormatsOrANewProduct) {
  addPriced("00012", "ボールペン");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  EXPECT_EQ(w->CurRecodeNo, 1);
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(box(*w, 1), "ボールペン");
  EXPECT_EQ(box(*w, 6), "12.5");
  EXPECT_EQ(box(*w, 9), "1,234.56");
  EXPECT_EQ(box(*w, 10), "1,980");
  // Going back to box 0 and leaving it again reloads the product and drops the edits.
  w->Text1(2)->setFocus();
  typeText("規格");
  w->Text1(0)->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(box(*w, 2), "");
  // An unknown number: a new product with that number and the blank texts.
  w->Text1(0)->setFocus();
  enter(" 00099");
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(box(*w, 0), "00099");
  const char* blank[] = {"", "", "", "", "", "0", "", "", "0.00", "0"};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(box(*w, i), blank[i - 1]) << i;
}

// Leaving a price box formats it; a text that is no number, or too wide, empties it.
TEST_F(PratmoorWindow, PriceBoxesAreFormattedWhenLeft) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const struct {
    int box;
    const char *typed, *shown;
  } cases[] = {
      {9, "1234.567", "1,234.57"}, {9, "1-2", ""}, {9, "1000000", ""}, {9, "5", "5.00"},
      {10, "1234.5", "1,235"},     {10, "9999999", ""}, {6, "2.25", "2.25"},  // 入り数 is kept as typed
  };
  for (const auto& c : cases) {
    w->Text1(c.box)->setFocus();
    w->Text1(c.box)->selectAll();
    type(c.typed);
    press(Qt::Key_Up);
    EXPECT_EQ(box(*w, c.box), c.shown) << c.box << " " << c.typed;
  }
}

// The management program's defaults: Enter in 売単価 formats it and saves; the screen is cleared
// after the save.
TEST_F(PratmoorWindow, EnterInTheLastBoxFormatsSavesAndClears) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  typeText("鉛筆");
  w->Text1(6)->setFocus();
  w->Text1(6)->selectAll();
  type("2.25");
  w->Text1(9)->setFocus();
  w->Text1(9)->selectAll();
  type("12.5");
  w->Text1(10)->setFocus();
  w->Text1(10)->selectAll();
  type("1234.5");
  boxes.answers = {MsgResult::No};
  press(Qt::Key_Return);
  EXPECT_EQ(box(*w, 10), "1,235");
  EXPECT_EQ(texts(), std::vector<std::string>{kAskSave});
  EXPECT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 0);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_Return);
  EXPECT_EQ(boxes.shown.back().text, "登録しました。");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);
  const Typ_Syouhin g = Folder::read(1);
  EXPECT_EQ(cut(g.SyouhinNo), "00012");
  EXPECT_EQ(cut(g.Hinmei), "鉛筆");
  EXPECT_EQ(g.Irisu, 22);  // 2.25 x 10, half to even
  EXPECT_EQ(g.GenTanka.raw, 1250 * 10000LL);
  EXPECT_EQ(g.BaiTanka.raw, 1235 * 10000LL);
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(box(*w, 9), "0.00");
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(focusedName(), "Text1(0)");
  EXPECT_EQ(w->text(u"Label2"), "登録数(1件)");
  EXPECT_TRUE(tableProblems().empty());
}

// Digits, point and sign that come full-width (pasted, or from the input method where the settings
// leave it on) are the digits in 入り数 and 原単価, where the character kind takes only half-width
// ones: "２４" and "６２．２５" were refused, saved as 0 and 0.00. A name keeps them as typed.
TEST_F(PratmoorWindow, FullWidthDigitsInTheNumberBoxesAreTheirDigits) {
  Typ_Kanri ime = Folder::kanri(KanriRec_IMESyouhin);
  ime.Item[6] = ime.Item[9] = 1;
  Folder::putKanri(KanriRec_IMESyouhin, ime);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const Entry ways[] = {Entry::Typed, Entry::Committed, Entry::Pasted};
  for (std::size_t k = 0; k < std::size(ways); ++k) {
    SCOPED_TRACE(entryName(ways[k]));
    w->Text1(0)->setFocus();
    enter(QString("0001%1").arg(k));
    putText(w->Text1(1), "１２３鉛筆", ways[k]);
    putText(w->Text1(6), "２４", ways[k]);
    EXPECT_EQ(box(*w, 6), "24");
    putText(w->Text1(9), "６２．２５", ways[k]);
    press(Qt::Key_Up);  // left: the price is formatted
    EXPECT_EQ(box(*w, 9), "62.25");
    boxes.answers = {MsgResult::Yes, MsgResult::Ok};
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.back().text, "登録しました。");
    const Typ_Syouhin g = Folder::read(static_cast<std::int32_t>(k) + 1);
    EXPECT_EQ(cut(g.Hinmei), "１２３鉛筆");
    EXPECT_EQ(g.Irisu, 240);  // tenths
    EXPECT_EQ(g.GenTanka.raw, 6225 * 10000LL);
  }
}

TEST_F(PratmoorWindow, ASavedProductStaysOnScreenWithoutClearAfterSave) {
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  typeText("鉛筆");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  w->menu(u"MENU_Save")->trigger();
  EXPECT_EQ(texts(), (std::vector<std::string>{kAskSave, "登録しました。"}));
  EXPECT_EQ(w->CurRecodeNo, 1);
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(box(*w, 1), "鉛筆");
  EXPECT_EQ(focusedName(), "Text1(0)");
  // A further save changes the same record.
  w->Text1(5)->setFocus();
  typeText("赤");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  EXPECT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 1);
  EXPECT_EQ(cut(Folder::read(1).Iro), "赤");
}

// The re-save of an unedited product keeps the stored bytes: a cost with more decimals than the
// box shows, the bytes the window never shows, the number as stored.
TEST_F(PratmoorWindow, AnUneditedProductIsSavedAgainByteForByte) {
  const std::int32_t rec = addPriced("00012", "鉛筆");
  Typ_Syouhin g = Folder::read(rec);
  g.GenTanka = Currency{123456789};  // 12.3456789 x 100
  g.Reserved = "ABCDEFGH";
  g.Reserved2 = std::string(25, 'z');
  journal::closeKeptLogs();  // written outside the log (see addPriced)
  ASSERT_TRUE(records::writeAt(SLOT_GOODS, rec, g));
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  EXPECT_EQ(box(*w, 9), "123.46");
  const auto before = folder.files();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  EXPECT_EQ(boxes.shown.back().text, "登録しました。");
  EXPECT_EQ(folder.files(), before);
  // An edited box is stored from its text; the rest keep their bytes.
  w->Text1(10)->setFocus();
  w->Text1(10)->selectAll();
  type("2000");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  const Typ_Syouhin saved = Folder::read(rec);
  EXPECT_EQ(saved.BaiTanka.raw, 2000 * 10000LL);
  EXPECT_EQ(saved.GenTanka, g.GenTanka);
  EXPECT_EQ(saved.Reserved, "ABCDEFGH");
  EXPECT_EQ(saved.Reserved2, g.Reserved2);
}

// Bytes that decode lossily (0xED40 and 0xFA5C are one character; 0x8790 and 0x81E0 too) stay as
// stored in every field the clerk did not edit, and in the product's search entries.
TEST_F(PratmoorWindow, StoredBytesOfUneditedTextSurviveAnEditAndASave) {
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  Folder::add("00012", "X");
  journal::closeKeptLogs();  // written outside the log (see addPriced)
  std::string goods = folder.file("GOODS.QVX");
  const std::string name = std::string("\xED\x40\x87\x90") + std::string(21, ' ');  // 2 characters
  const std::string spec = std::string("\xFA\x5C") + std::string(23, ' ');
  goods.replace(29, 25, name);
  goods.replace(54, 25, spec);
  testsupport::writeFileBytes(folder.data + "/GOODS.QVX", goods);
  std::string table = folder.file("GOODSS4.QVX");
  table.replace(100 * 256 + 50, 25, name);
  table.replace(100 * 256 + 79, 25, name);
  testsupport::writeFileBytes(folder.data + "/GOODSS4.QVX", table);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  w->Text1(5)->setFocus();
  typeText("赤");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.back().text, "登録しました。");
  const std::string saved = folder.file("GOODS.QVX");
  EXPECT_EQ(saved.substr(29, 25), name);
  EXPECT_EQ(saved.substr(54, 25), spec);
  EXPECT_EQ(saved.substr(104, 2), "\x90\xd4");  // 赤, the edited box
  EXPECT_EQ(folder.file("GOODSS4.QVX").substr(100 * 256 + 50, 25), name);
  EXPECT_EQ(folder.file("GOODSS1.QVX").substr(100 * 256 + 79, 25), name);
}

// F7 with a number that another product has, still in box 0, is refused under the lock.
TEST_F(PratmoorWindow, ASaveUnderAnotherProductsNumberIsRefused) {
  Folder::add("00012", "鉛筆");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const auto before = folder.files();
  w->Text1(1)->setFocus();
  typeText("消しゴム");
  w->Text1(0)->setFocus();
  type("00012");
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  EXPECT_EQ(texts(), (std::vector<std::string>{kAskSave, "同一商品№が存在します。"}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(folder.files(), before);
  EXPECT_EQ(w->CurRecodeNo, 0);
}

TEST_F(PratmoorWindow, AnEmptyNumberAsksForOneAndANameOrSpecIsRequired) {
  Folder::add("00012", "鉛筆");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(2)->setFocus();
  typeText("A4");  // a spec alone is enough
  std::vector<bool> open;
  QString caption, confirm, prompt;
  ASSERT_TRUE(inDialog<ledger::SFrm_CodeInput>(
      *w,
      [&] {
        boxes.answers = {MsgResult::Yes, MsgResult::Ok};
        press(Qt::Key_F7);
      },
      [&](ledger::SFrm_CodeInput& d) {
        caption = d.windowTitle();
        confirm = d.text(u"Command1", 0);
        prompt = d.text(u"Label1");
        press(Qt::Key_F7);  // empty
        open.push_back(d.isLoaded());
        type("00012");
        press(Qt::Key_F7);
        open.push_back(d.isLoaded());
        type("123456789");
        EXPECT_EQ(d.text(u"Text1"), "12345678");
        d.ctl<QLineEdit>(u"Text1")->selectAll();
        type("12");  // another text than 00012
        press(Qt::Key_Return);
        EXPECT_EQ(focusedName(), "Command1(0)");
        press(Qt::Key_F7);
        open.push_back(d.isLoaded());
      }));
  EXPECT_EQ(caption, "商品№入力");
  EXPECT_EQ(confirm, "登録[F7]");
  EXPECT_EQ(prompt, "商品№を入力して下さい。");
  EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(texts(), (std::vector<std::string>{kAskSave, "商品№を入力して下さい。", "商品№を入力して下さい。",
                                               "同一商品№が存在します。", "登録しました。"}));
  EXPECT_EQ(cut(Folder::read(2).SyouhinNo), "12");
  EXPECT_EQ(cut(Folder::read(2).Kikaku), "A4");

  // Name and spec both empty: refused; the number dialog left with Esc writes nothing.
  boxes.shown.clear();
  const auto before = folder.files();
  w->Text1(0)->setFocus();
  type("00077");
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  EXPECT_EQ(boxes.shown.back().text, "品名又は規格を入力して下さい。");
  w->Text1(0)->clear();
  w->Text1(1)->setFocus();
  typeText("名");
  ASSERT_TRUE(inDialog<ledger::SFrm_CodeInput>(
      *w,
      [&] {
        boxes.answers = {MsgResult::Yes};
        press(Qt::Key_F7);
      },
      [&](ledger::SFrm_CodeInput&) { press(Qt::Key_Escape); }));
  EXPECT_EQ(folder.files(), before);
}

// ▼ and ▲ in number order: both ends of the order and across a block end.
TEST_F(PratmoorWindow, BrowsingInNumberOrderCrossesBlocks) {
  auto w0 = openWindow(folder);
  ASSERT_TRUE(w0);
  press(Qt::Key_F10);  // an empty ledger: nothing
  EXPECT_EQ(w0->CurRecodeNo, 0);
  EXPECT_TRUE(boxes.shown.empty());
  w0.reset();
  folder.open();
  char no[16];
  for (int i = 1; i <= 120; ++i) {
    std::snprintf(no, sizeof no, "%05d", i);
    Folder::add(no, "品");
  }
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  press(Qt::Key_F9);  // ▲ on an empty screen: the highest number
  EXPECT_EQ(box(*w, 0), "00120");
  press(Qt::Key_F10);  // nothing after it
  EXPECT_EQ(box(*w, 0), "00120");
  w->Text1(0)->setFocus();
  enter("00100");  // the last of the first block
  press(Qt::Key_F10);
  EXPECT_EQ(box(*w, 0), "00101");
  press(Qt::Key_F9);
  EXPECT_EQ(box(*w, 0), "00100");
  w->ctl<QPushButton>(u"Command2", 1)->click();
  EXPECT_EQ(box(*w, 0), "00099");
  boxes.answers = {MsgResult::Yes};
  w->Text1(0)->setFocus();
  press(Qt::Key_F6);
  press(Qt::Key_F10);  // ▼ on an empty screen: the lowest
  EXPECT_EQ(box(*w, 0), "00001");
  press(Qt::Key_F9);
  EXPECT_EQ(box(*w, 0), "00001");
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
}

TEST_F(PratmoorWindow, TheLookupOpensOnlyFromTheNumberBoxAndShowsTheChoice) {
  Folder::add("00012", "鉛筆");
  Folder::add("00020", "消しゴム");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  ASSERT_TRUE(inDialog<SFrm_SyouhinHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_SyouhinHELP&) {
    press(Qt::Key_Escape);
  }));
  EXPECT_EQ(box(*w, 1), "");
  w->Text1(1)->setFocus();
  EXPECT_FALSE(inDialog<SFrm_SyouhinHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_SyouhinHELP&) {}));
  w->Text1(0)->setFocus();
  ASSERT_TRUE(inDialog<SFrm_SyouhinHELP>(
      *w, [&] { press(Qt::Key_F3); },
      [](SFrm_SyouhinHELP&) {
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
      }));
  EXPECT_EQ(box(*w, 1), "消しゴム");
  EXPECT_EQ(w->CurRecodeNo, 2);
  EXPECT_EQ(focusedName(), "Text1(1)");
}

TEST_F(PratmoorWindow, NewWithBothAnswersAndTheClearKey) {
  addPriced("00012", "鉛筆");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  // New, Yes: the content stays as a new product without a number; nothing is read.
  boxes.answers = {MsgResult::Yes};
  w->Text1(0)->setFocus();
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(boxes.shown.back().text, "読込商品の内容を新規データにしますか？");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::None);
  EXPECT_EQ(focusedName(), "Text1(1)");
  EXPECT_EQ(box(*w, 0), "");
  EXPECT_EQ(box(*w, 1), "鉛筆");
  EXPECT_EQ(box(*w, 9), "1,234.56");
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  // New, No: emptied, 6, 9 and 10 "0", focus in box 0.
  w->Text1(0)->setFocus();
  enter("00012");
  boxes.answers = {MsgResult::No};
  w->ctl<QPushButton>(u"Command5")->click();
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(box(*w, i), (i == 6 || i == 9 || i == 10) ? "0" : "") << i;
  EXPECT_EQ(focusedName(), "Text1(0)");
  // New on an empty screen does not ask.
  boxes.shown.clear();
  w->ctl<QPushButton>(u"Command5")->click();
  EXPECT_TRUE(boxes.shown.empty());
  // The clear key asks every time, No preselected; No keeps everything.
  w->Text1(0)->setFocus();
  enter("00012");
  boxes.answers = {MsgResult::No};
  press(Qt::Key_F6);
  EXPECT_EQ(boxes.shown.back().text, "編集中データをクリアします。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Question);
  EXPECT_EQ(boxes.shown.back().defaultButton, 1);
  EXPECT_EQ(box(*w, 1), "鉛筆");
  EXPECT_EQ(w->CurRecodeNo, 1);
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F6);
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(box(*w, 9), "0.00");
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_EQ(focusedName(), "Text1(0)");
}

TEST_F(PratmoorWindow, ClosingAsksAndEverythingIsHeldOffWhileASaveRuns) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::No};
  press(Qt::Key_Escape);
  EXPECT_TRUE(w->isLoaded());
  EXPECT_EQ(boxes.shown.back().text, "プログラムを終了します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Question);

  // While a save runs, closing, browsing, the lookup, new, the clear key, renumbering, reading by
  // number and a second save do nothing and ask nothing.
  Folder::add("00012", "鉛筆");
  boxes.shown.clear();
  w->WriteBusy = true;
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_F10, Qt::Key_F9, Qt::Key_F3, Qt::Key_F6, Qt::Key_F7}) press(k);
  w->ctl<QPushButton>(u"Command5")->click();
  w->ctl<QPushButton>(u"Command2", 0)->click();
  w->menu(u"MENU_Save")->trigger();
  w->menu(u"MENU_Close")->trigger();
  EXPECT_FALSE(w->unload());
  w->Text1(0)->setFocus();
  type("00012");
  w->readByNumber();
  w->lookup();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(w->CurRecodeNo, 0);
  w->WriteBusy = false;
  boxes.answers = {MsgResult::Yes};
  EXPECT_TRUE(w->unload());
}

// The banner shows and 登録 is disabled while the save runs; both come back afterwards, also after
// a failed save.
TEST_F(PratmoorWindow, TheBannerShowsDuringTheSave) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  typeText("鉛筆");
  bool bannerSeen = false, buttonDisabled = false, busy = false;
  boxes.answers = {MsgResult::Yes};
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    if (c.text == "登録しました。") {
      bannerSeen = w->find(u"Text2")->isVisible();
      buttonDisabled = !w->find(u"Command1")->isEnabled();
      busy = w->WriteBusy;
    }
    return MsgResult::Yes;
  });
  press(Qt::Key_F7);
  EXPECT_TRUE(bannerSeen);
  EXPECT_TRUE(buttonDisabled);
  EXPECT_TRUE(busy);
  EXPECT_FALSE(w->find(u"Text2")->isVisible());
  EXPECT_TRUE(w->find(u"Command1")->isEnabled());
  EXPECT_FALSE(w->WriteBusy);
}

// The lock on KANRI record 3 held by another program: the save fails with its message and every
// file stays byte for byte; the screen stays as it was.
TEST_F(PratmoorWindow, TheLockHeldElsewhereFailsTheSaveWithFilesUntouched) {
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  Folder::add("00001", "鉛筆");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00002");
  typeText("消しゴム");
  const auto before = folder.files();
  auto child = testsupport::startChild("pratmoorHoldRecord", {folder.data + "/KANRI.QVX", "3"});
  ASSERT_TRUE(child.waitForLine("locked"));
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{kAskSave, "登録に失敗しました。"}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(folder.files(), before);
  EXPECT_EQ(box(*w, 1), "消しゴム");
  EXPECT_EQ(w->CurRecodeNo, 0);
}

// A product whose record cannot be read (another program holds its GOODS record past the retries)
// is not shown: the screen, GoodsBuff and the record number stay, so a save cannot blank it.
TEST_F(PratmoorWindow, AFailedReadLeavesTheScreen) {
  Folder::add("00012", "鉛筆");
  Folder::add("00013", "消しゴム");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  ASSERT_EQ(w->CurRecodeNo, 1);
  auto child = testsupport::startChild("pratmoorHoldRecord", {folder.data + "/GOODS.QVX", "2"});
  ASSERT_TRUE(child.waitForLine("locked"));
  press(Qt::Key_F10);
  w->Text1(0)->setFocus();
  w->Text1(0)->selectAll();
  type("00013");
  press(Qt::Key_Tab);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(w->CurRecodeNo, 1);
  EXPECT_EQ(cut(w->GoodsBuff.Hinmei), "鉛筆");
  EXPECT_EQ(box(*w, 1), "鉛筆");
}

// A search entry that names a record the product file does not hold (damaged tables) would read as
// a blank product, shown as stored without a number. Typed, paged to or chosen from the lookup,
// it is reported as damaged keys and the product on screen stays.
TEST_F(PratmoorWindow, AnEntryNamingARecordPastTheProductFileSaysTheKeysAreDamaged) {
  Folder::add("00012", "鉛筆");
  Folder::add("00013", "消しゴム");
  Folder::add("00014", "定規");
  journal::closeKeptLogs();  // damaged outside the log (see addPriced)
  std::string table = folder.file("GOODSS1.QVX");
  table.replace(101 * 256 + 75, 4, le32(99));  // the entry of 00013 at position 102
  testsupport::writeFileBytes(folder.data + "/GOODSS1.QVX", table);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const struct {
    const char* what;
    const char* from;
    std::function<void()> act;
  } cases[] = {
      {"number typed", "00012",
       [] {
         type("00013");
         press(Qt::Key_Tab);
       }},
      {"next", "00012", [] { press(Qt::Key_F10); }},
      {"previous", "00014", [] { press(Qt::Key_F9); }},
      {"lookup", "00012",
       [&] {
         EXPECT_TRUE(inDialog<SFrm_SyouhinHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_SyouhinHELP&) {
           press(Qt::Key_Return);
           press(Qt::Key_Down);
           press(Qt::Key_Return);
         }));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w->Text1(0)->setFocus();
    w->Text1(0)->selectAll();
    enter(c.from);
    const std::int32_t shown = w->CurRecodeNo;
    const QString name = box(*w, 1);
    ASSERT_NE(shown, 0);
    w->Text1(0)->setFocus();
    w->Text1(0)->selectAll();
    boxes.shown.clear();
    c.act();
    ASSERT_EQ(texts(), std::vector<std::string>{"検索キーが壊れています。\r\n検索キー再構築を行って下さい。"});
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(w->CurRecodeNo, shown);
    EXPECT_EQ(box(*w, 1), name);
  }
  // An entry that names no record at all is told the same way when its number is typed: taken for
  // no hit, it offered the number to a new product, and with 0 the save stored a second 00013.
  for (std::int32_t none : {0, -7}) {
    SCOPED_TRACE(none);
    w.reset();
    table.replace(101 * 256 + 75, 4, le32(none));
    testsupport::writeFileBytes(folder.data + "/GOODSS1.QVX", table);
    w = openWindow(folder);
    ASSERT_TRUE(w);
    enter("00012");
    w->Text1(0)->setFocus();
    w->Text1(0)->selectAll();
    boxes.shown.clear();
    type("00013");
    press(Qt::Key_Tab);
    ASSERT_EQ(texts(), std::vector<std::string>{"検索キーが壊れています。\r\n検索キー再構築を行って下さい。"});
    EXPECT_EQ(w->CurRecodeNo, 1);
    EXPECT_EQ(box(*w, 1), "鉛筆");
  }
}

}  // namespace
