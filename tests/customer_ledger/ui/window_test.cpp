// The customer window driven by keys on a data folder made by the management program: start-up,
// the boxes' caps, filters and moves, zero fill, saving, reading, browsing, the lookup, new, the
// clear key, closing, and what a running save holds off.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include "common/foundation/write_ahead_log.h"
#include "common/index/ui/help_dialogs.h"
#include "common/ledger/number_dialogs.h"
#include "tests/customer_ledger/ui/dornhelm_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace dornhelm;
using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

TEST_CHILD(dornhelmHoldRecord) { return testsupport::holdRecordLockChild(); }

namespace {

class Window : public ::testing::Test {
 protected:
  testsupport::MessageBoxRecorder boxes;
  Folder folder;

  // Keys a customer from box 0: number, Enter, company and shop name, then F7 answered Yes.
  void keyCustomer(SFrm_Main& w, const QString& no, const QString& company, const QString& shop = "本店") {
    w.Text1(0)->setFocus();
    enter(no);
    ASSERT_EQ(focusedName(), "Text1(1)");
    w.Text1(1)->selectAll();
    typeText(company);
    press(Qt::Key_Return);
    w.Text1(2)->selectAll();
    typeText(shop);
    boxes.answers = {MsgResult::Yes, MsgResult::Ok};
    press(Qt::Key_F7);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& c : boxes.shown) t.push_back(c.text);
    return t;
  }
};

TEST_F(Window, StartsWithCaptionsCountAndTheFocusInTheNumberBox) {
  Folder::add("00001", "丸山商事");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "Dornhelm");
  EXPECT_EQ(focusedName(), "Text1(0)");
  EXPECT_EQ(w->statusText(), "得意先№を入力します。");
  EXPECT_EQ(w->text(u"Label2"), "登録数(1件)");
  const std::pair<const char16_t*, int> buttons[] = {{u"Command2", 1}, {u"Command2", 0}, {u"Command4", -1},
                                                     {u"Command1", -1}, {u"Command5", -1}, {u"Command3", -1}};
  const char* captions[] = {"▲[F9]", "▼[F10]", "一覧[F3]", "登録[F7]", "新規[F6]", "閉じる[ESC]"};
  for (std::size_t i = 0; i < std::size(buttons); ++i)
    EXPECT_EQ(w->text(buttons[i].first, buttons[i].second), QString::fromUtf8(captions[i])) << i;
  for (int i = 0; i < 24; ++i) EXPECT_EQ(box(*w, i), i == 7 ? "0" : "") << i;
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  EXPECT_TRUE(boxes.shown.empty());
  // A label's access key leads to its box.
  press(Qt::Key_M, Qt::AltModifier);
  EXPECT_EQ(focusedName(), "Text1(1)");
  press(Qt::Key_B, Qt::AltModifier);
  EXPECT_EQ(focusedName(), "Text1(22)");
}

// Each box takes the IME mode of its settings item from KANRI record 10; the two 備考 boxes share
// item 20, the two telephone boxes item 10.
TEST_F(Window, BoxesTakeTheImeModeOfTheirItem) {
  Typ_Kanri ime;
  ime.Item[0] = 8;
  ime.Item[1] = 4;
  ime.Item[10] = 2;
  ime.Item[20] = 5;
  Folder::putKanri(KanriRec_IMETokuisaki, ime);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const std::pair<int, int> cases[] = {{0, 8}, {1, 4}, {11, 2}, {12, 2}, {22, 5}, {23, 5}, {2, 0}};
  for (auto [b, mode] : cases) {
    w->Text1(b)->setFocus();
    EXPECT_EQ(form::imeMode(w->Text1(b)), mode) << b;
  }
}

// Caps in Shift-JIS bytes, the kinds of KANRI record 11 and Enter never reaching a box.
TEST_F(Window, BoxesKeepTheirBytesAndTheirCharacterKinds) {
  Typ_Kanri kinds;
  kinds.Item[0] = 3;   // number: digits
  kinds.Item[10] = 4;  // telephone: digits . -
  kinds.Item[8] = 5;   // postcode: digits / -
  kinds.Item[2] = 2;   // shop name: double-byte
  Folder::putKanri(KanriRec_StringKindTokuisaki, kinds);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Case {
    int box;
    QString typed, kept;
  } cases[] = {
      {0, "1a2.3-", "123"},
      {11, "03-12.3a/", "03-12.3"},
      {8, "123-45/6.", "123-45/6"},
      {2, "本店A", "本店"},
      {1, QString(25, 'x'), QString(20, 'x')},               // 20 bytes
      {1, QString(12, QChar(0x5546)), QString(10, QChar(0x5546))},  // 商 x 10 = 20 bytes
      {12, QString(22, '9'), QString(20, '9')},              // the telephone boxes keep 20
      {19, "3.5", "3.5"},
  };
  for (const Case& c : cases) {
    w->Text1(c.box)->setFocus();
    w->Text1(c.box)->clear();
    typeText(c.typed);
    EXPECT_EQ(box(*w, c.box), c.kept) << c.box;
    EXPECT_EQ(w->Text1(c.box)->cursorPosition(), c.kept.size()) << c.box;
  }
}

TEST_F(Window, ZeroFillEnterUpAndDown) {
  Folder::setItem(KanriRec_Winfo, kWinfoSaveAfterLast, 0);
  Folder::setItem(KanriRec_Winfo, kWinfoTokuisakiFill, 1);
  Folder::setItem(KanriRec_Winfo, kWinfoTokuisakiDigits, 5);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  press(Qt::Key_Return);  // empty: the focus stays
  type("  ");
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(0)");
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(0)");
  w->Text1(0)->clear();
  enter("12");
  EXPECT_EQ(box(*w, 0), "00012");
  EXPECT_EQ(focusedName(), "Text1(1)");
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(0)");
  enter("123456");
  EXPECT_EQ(box(*w, 0), "123456");
  press(Qt::Key_Down);
  EXPECT_EQ(focusedName(), "Text1(2)");
  // Enter in the last box keeps the focus there without the last-box setting.
  w->Text1(23)->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(23)");
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

// The management program's defaults: Enter in the last box saves, the screen is cleared after it.
TEST_F(Window, EnterInTheLastBoxSavesAndTheScreenIsClearedAfterwards) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  w->Text1(1)->setFocus();
  typeText("丸山商事");
  w->Text1(23)->setFocus();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_Return);
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "登録しました。"}));
  EXPECT_EQ(Folder::kanri(KanriRec_Tokuisaki).Value1[0], 1);
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(focusedName(), "Text1(0)");
}

TEST_F(Window, ANewCustomerIsSavedReadByNumberAndCounted) {
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  keyCustomer(*w, "00012", "丸山商事");
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "登録しました。"}));
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(w->text(u"Label2"), "登録数(1件)");
  EXPECT_EQ(focusedName(), "Text1(0)");
  auto [t, t2] = Folder::read(1);
  EXPECT_EQ(cut(t.TokuisakiNo), "00012");
  EXPECT_EQ(cut(t.CompanyName), "丸山商事");
  // The boxes' defaults of a cleared screen: type 2, 〆日 31, 請求月 0, 請求日 31, tax yes, copy yes.
  EXPECT_EQ(t2.Flag[0], 1);
  EXPECT_EQ(t2.SimeDay, 31);
  EXPECT_EQ(t2.SeikyuDay, 31);
  EXPECT_EQ(t2.Flag[1], 1);
  EXPECT_EQ(t2.Flag[3], 1);
  EXPECT_TRUE(tableProblems().empty());

  // A number without a customer resets the other boxes; the stored number brings it back.
  enter("00099");
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(box(*w, 7), "2");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  w->Text1(0)->setFocus();
  enter("00012");
  EXPECT_EQ(box(*w, 1), "丸山商事");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  // Edits of a shown customer are dropped when box 0 is left again.
  w->Text1(1)->selectAll();
  type("X");
  w->Text1(0)->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(box(*w, 1), "丸山商事");
}

// F7 with a number that another customer has, still in box 0, is refused; nothing is written.
TEST_F(Window, ASaveUnderAnotherCustomersNumberIsRefused) {
  Folder::add("00012", "丸山商事");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const auto before = folder.files();
  w->Text1(1)->setFocus();
  typeText("川上商店");
  w->Text1(0)->setFocus();
  type("00012");
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "同一得意先№が存在します。"}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(folder.files(), before);
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
}

// The customer write lock held by another program: the save fails with its message, every file as
// it was, and the screen stays for another try.
TEST_F(Window, ASaveWithTheLockHeldElsewhereFailsAndWritesNothing) {
  Folder::add("00012", "丸山商事");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  auto child = testsupport::startChild("dornhelmHoldRecord", {folder.data + "/KANRI.QVX", "2"});
  ASSERT_TRUE(child.waitForLine("locked"));
  const auto before = folder.files();
  keyCustomer(*w, "00013", "川上商店");
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "登録に失敗しました。"}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(folder.files(), before);
  EXPECT_EQ(box(*w, 1), "川上商店");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  // The count is read again after every save; the record it lives in is the locked one.
  EXPECT_EQ(w->text(u"Label2"), "登録数(0件)");
}

TEST_F(Window, AnEmptyNumberAsksForOneAndNamesAreRequired) {
  Folder::add("00012", "丸山商事");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(1)->setFocus();
  typeText("川上商店");
  // The dialog: a taken number is refused, then 13 with blanks is accepted trimmed.
  std::vector<bool> open;
  QString caption, confirm;
  ASSERT_TRUE(inDialog<ledger::SFrm_CodeInput>(
      *w,
      [&] {
        boxes.answers = {MsgResult::Yes, MsgResult::Ok};
        press(Qt::Key_F7);
      },
      [&](ledger::SFrm_CodeInput& d) {
        caption = d.windowTitle();
        confirm = d.text(u"Command1", 0);
        press(Qt::Key_F7);  // empty
        open.push_back(d.isLoaded());
        type("00012");
        press(Qt::Key_F7);
        open.push_back(d.isLoaded());
        EXPECT_EQ(d.ctl<QLineEdit>(u"Text1")->selectedText(), "00012");
        type(" 13 ");
        press(Qt::Key_Return);  // to 登録, nothing else
        open.push_back(d.isLoaded());
        EXPECT_EQ(focusedName(), "Command1(0)");
        press(Qt::Key_F7);
        open.push_back(d.isLoaded());
      }));
  EXPECT_EQ(caption, "得意先№入力");
  EXPECT_EQ(confirm, "登録[F7]");
  EXPECT_EQ(open, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "得意先№を入力して下さい。",
                                               "得意先№を入力して下さい。", "同一得意先№が存在します。",
                                               "登録しました。"}));
  EXPECT_EQ(cut(Folder::read(2).first.TokuisakiNo), "13");
  EXPECT_EQ(box(*w, 0), "");  // the box keeps what it held

  // Both names empty: refused, nothing written; the number dialog left with Esc writes nothing.
  boxes.shown.clear();
  w->Text1(0)->setFocus();
  press(Qt::Key_F6);  // clear key
  const auto before = folder.files();
  w->Text1(0)->setFocus();
  type("00077");
  boxes.answers = {MsgResult::Yes, MsgResult::Yes};
  press(Qt::Key_F7);
  EXPECT_EQ(boxes.shown.back().text, "社名又は店名を入力して下さい。");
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

// The re-save of an unedited customer keeps the stored bytes: a 20-byte telephone number, a tax
// rate of 3.5 and an empty postcode.
TEST_F(Window, AnUneditedCustomerIsSavedAgainByteForByte) {
  const std::int32_t rec = Folder::add("00012", "丸山商事");
  auto [t, t2] = Folder::read(rec);
  t2.Tel[0] = "090-1234-5678-901234";
  t2.Fax = "03-1234-5678 ext.123";
  t2.TaxRate = Currency{35000};
  t2.SimeDay = 0;  // outside 1-31, as an import may leave it
  // Written outside the log, as no program does: the save's log emptied first, as its program
  // leaves it on closing, or the next fresh start of the log would write the save's bytes again.
  journal::closeKeptLogs();
  ASSERT_TRUE(records::writeAt(SLOT_TOKUI2, rec, t2));
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  EXPECT_EQ(box(*w, 11), "090-1234-5678-901234");
  EXPECT_EQ(box(*w, 19), "3.5");
  EXPECT_EQ(box(*w, 8), "");
  const auto before = folder.files();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  EXPECT_EQ(boxes.shown.back().text, "登録しました。");
  EXPECT_EQ(folder.file("TOKUI2.QVX"), before.at("TOKUI2.QVX"));
  EXPECT_EQ(folder.file("TOKUI.QVX"), before.at("TOKUI.QVX"));
  // An edited box is stored from its text: the rest keep their bytes.
  w->Text1(13)->setFocus();
  w->Text1(13)->selectAll();
  type("06-1111-2222");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  const Typ_Tokuisaki2 saved = Folder::read(rec).second;
  EXPECT_EQ(cut(saved.Fax), "06-1111-2222");
  EXPECT_EQ(saved.Tel[0], t2.Tel[0]);
  EXPECT_EQ(saved.TaxRate, t2.TaxRate);
  EXPECT_EQ(saved.SimeDay, 0);
}

// Digits that come full-width (the input method left on after a name, or pasted) are the digits in
// the day and month boxes, before the byte cap counts them: 〆日 keeps 2 bytes, and "２０" kept "２",
// a closing day of 2 saved without a word. A name keeps them as typed.
TEST_F(Window, FullWidthDigitsInTheNumberBoxesAreTheirDigits) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const struct {
    int box;
    QString text, shown;
  } cases[] = {{15, "２０", "20"}, {16, "１", "1"}, {17, "１０", "10"}};
  const Entry ways[] = {Entry::Typed, Entry::Committed, Entry::Pasted};
  for (std::size_t k = 0; k < std::size(ways); ++k) {
    SCOPED_TRACE(entryName(ways[k]));
    w->Text1(0)->setFocus();
    enter(QString("0001%1").arg(k));
    putText(w->Text1(1), "１２３商事", ways[k]);
    for (const auto& c : cases) {
      putText(w->Text1(c.box), c.text, ways[k]);
      EXPECT_EQ(box(*w, c.box), c.shown) << c.box;
    }
    boxes.answers = {MsgResult::Yes, MsgResult::Ok};
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.back().text, "登録しました。");
    const auto [t, t2] = Folder::read(static_cast<std::int32_t>(k) + 1);
    EXPECT_EQ(cut(t.CompanyName), "１２３商事");
    EXPECT_EQ(t2.SimeDay, 20);
    EXPECT_EQ(t2.SeikyuMonth, 1);
    EXPECT_EQ(t2.SeikyuDay, 10);
  }
}

// ▼ and ▲ in number order: the ends of the order and across a block end.
TEST_F(Window, BrowsingInNumberOrderCrossesBlocks) {
  char no[16];
  for (int i = 1; i <= 120; ++i) {
    std::snprintf(no, sizeof no, "%05d", i);
    Folder::add(no, "商事");
  }
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  press(Qt::Key_F9);  // ▲ on an unnumbered screen: the highest number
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
  w->Text1(0)->setFocus();
  press(Qt::Key_F6);
  boxes.answers = {MsgResult::Yes};
  w->Text1(0)->setFocus();
  press(Qt::Key_F6);
  press(Qt::Key_F10);  // ▼ on an unnumbered screen: the lowest
  EXPECT_EQ(box(*w, 0), "00001");
  press(Qt::Key_F9);
  EXPECT_EQ(box(*w, 0), "00001");
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
}

// A search entry inside a block that names no record (a blank entry, damaged tables) is no end of
// the number order: paging onto it, or to the first or last customer through it, says the keys are
// damaged and keeps the screen, as typing its number does.
TEST_F(Window, PagingOntoAnEntryNamingNoRecordSaysTheKeysAreDamaged) {
  Folder::add("00012", "丸山商事");  // position 101
  Folder::add("00020", "青山物産");  // 102
  Folder::add("00030", "川上商店");  // 103
  journal::closeKeptLogs();          // damaged outside the log, as no program writes
  const std::string sound = folder.file("TOKUIS1.QVX");
  const struct {
    std::int64_t blanked;  // position whose entry names record 0
    const char* from;      // number on screen, or none
    Qt::Key key;
  } cases[] = {
      {102, "00012", Qt::Key_F10},
      {102, "00030", Qt::Key_F9},
      {101, "", Qt::Key_F10},
      {103, "", Qt::Key_F9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.blanked) + " from " + c.from);
    std::string table = sound;
    const std::int32_t none = 0;
    table.replace(static_cast<std::size_t>((c.blanked - 1) * 256 + 70), 4, reinterpret_cast<const char*>(&none), 4);
    testsupport::writeFileBytes(folder.data + "/TOKUIS1.QVX", table);
    auto w = openWindow(folder);
    ASSERT_TRUE(w);
    if (*c.from) enter(c.from);
    const std::int32_t shown = w->Gbl_TokuisakiRecodeNo;
    const QString name = box(*w, 1);
    ASSERT_EQ(shown != 0, *c.from != 0);
    boxes.shown.clear();
    press(c.key);
    ASSERT_EQ(texts(), std::vector<std::string>{"検索キーが壊れています。\r\n検索キー再構築を行って下さい。"});
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, shown);
    EXPECT_EQ(box(*w, 1), name);
    EXPECT_EQ(box(*w, 0), c.from);
  }
}

// A blank directory record inside the block count is damage too: paging from the end of the block
// before it, or to the last customer, says so instead of taking it for the end of the order.
TEST_F(Window, PagingOntoABlankDirectoryRecordSaysTheKeysAreDamaged) {
  char no[16];
  for (int i = 1; i <= 101; ++i) {  // 00001 to 00100 in block 1, 00101 in block 2
    std::snprintf(no, sizeof no, "%05d", i);
    Folder::add(no, "商事");
  }
  journal::closeKeptLogs();  // damaged outside the log, as no program writes
  std::string dir = folder.file("TOKUIS1S.QVX");
  dir.replace(idx::kDirSize, idx::kDirSize, std::string(idx::kDirSize, '\0'));  // block 2
  testsupport::writeFileBytes(folder.data + "/TOKUIS1S.QVX", dir);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  // A search by number reads the whole directory and says so already; paging reads only the
  // blocks it passes. From an unnumbered screen, ▲ goes to the last block.
  press(Qt::Key_F9);
  ASSERT_EQ(texts(), std::vector<std::string>{"検索キーが壊れています。\r\n検索キー再構築を行って下さい。"});
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  // ▼ through block 1 to its last entry, then on.
  for (int i = 1; i <= 100; ++i) press(Qt::Key_F10);
  ASSERT_EQ(box(*w, 0), "00100");
  boxes.shown.clear();
  press(Qt::Key_F10);
  ASSERT_EQ(texts(), std::vector<std::string>{"検索キーが壊れています。\r\n検索キー再構築を行って下さい。"});
  EXPECT_EQ(box(*w, 0), "00100");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 100);
}

// Customer 00012's mirror in the company-name table leads to 00020's entry (an older copy of the
// mirror put back): its save would stand a second entry beside its own, so it is refused and
// writes nothing; the clerk is told that the search keys are damaged, which the key rebuild mends,
// not only that the save failed. The screen stays for the save after the rebuild.
TEST_F(Window, ASaveThroughAMirrorLeadingToAnotherCustomersEntrySaysTheKeysAreDamaged) {
  Folder::add("00012", "丸山商事");
  Folder::add("00020", "青山物産");
  journal::closeKeptLogs();  // damaged outside the log, as no program writes
  std::string mirror = folder.file("TOKUIS2M.QVX");
  ASSERT_EQ(mirror.size(), 8u);
  mirror.replace(0, 4, mirror.substr(4, 4));
  testsupport::writeFileBytes(folder.data + "/TOKUIS2M.QVX", mirror);
  Folder::setItem(KanriRec_Winfo, kWinfoClearAfterSave, 0);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  ASSERT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  const auto before = folder.files();
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  EXPECT_EQ(texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？",
                                               "検索キーが壊れています。\r\n検索キー再構築を行って下さい。"}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(folder.files(), before);
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  EXPECT_EQ(box(*w, 1), "丸山商事");
}

TEST_F(Window, TheLookupShowsTheChosenCustomer) {
  Folder::add("00012", "丸山商事");
  Folder::add("00020", "青山物産");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  // Closed without a choice: nothing changes.
  ASSERT_TRUE(inDialog<SFrm_TokuisakiHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_TokuisakiHELP&) {
    press(Qt::Key_Escape);
  }));
  EXPECT_EQ(box(*w, 1), "");
  // The key of the list does nothing outside box 0.
  w->Text1(1)->setFocus();
  EXPECT_FALSE(inDialog<SFrm_TokuisakiHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_TokuisakiHELP&) {}));
  w->Text1(0)->setFocus();
  ASSERT_TRUE(inDialog<SFrm_TokuisakiHELP>(
      *w, [&] { press(Qt::Key_F3); },
      [](SFrm_TokuisakiHELP&) {
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
      }));
  EXPECT_EQ(box(*w, 1), "青山物産");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 2);
}

// A customer stored under a number shorter than the fill width, picked in the list while the focus
// is in box 0, stays that customer when the focus moves on.
TEST_F(Window, AShortStoredNumberIsStillFoundWithZeroFillOn) {
  Folder::add("12", "丸山商事");
  Folder::setItem(KanriRec_Winfo, kWinfoTokuisakiFill, 1);
  Folder::setItem(KanriRec_Winfo, kWinfoTokuisakiDigits, 5);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  ASSERT_TRUE(inDialog<SFrm_TokuisakiHELP>(*w, [] { press(Qt::Key_F3); }, [](SFrm_TokuisakiHELP&) {
    press(Qt::Key_Return);
    press(Qt::Key_Return);
  }));
  EXPECT_EQ(focusedName(), "Text1(1)");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  EXPECT_EQ(box(*w, 1), "丸山商事");
  EXPECT_EQ(box(*w, 0), "12");
}

TEST_F(Window, NewAndTheClearKey) {
  Folder::add("00012", "丸山商事");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  // New, Yes: the content stays as a new customer without a number; nothing is read.
  boxes.answers = {MsgResult::Yes};
  w->Text1(0)->setFocus();
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(boxes.shown.back().text, "読込得意先の内容を新規データにしますか？");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::None);
  EXPECT_EQ(focusedName(), "Text1(1)");
  EXPECT_EQ(box(*w, 0), "");
  EXPECT_EQ(box(*w, 1), "丸山商事");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  // New, No: cleared, focus in box 0.
  w->Text1(0)->setFocus();
  enter("00012");
  boxes.answers = {MsgResult::No};
  w->ctl<QPushButton>(u"Command5")->click();
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(box(*w, 7), "2");
  EXPECT_EQ(focusedName(), "Text1(0)");
  // New on an unnumbered screen clears without asking.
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
  EXPECT_EQ(box(*w, 1), "丸山商事");
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F6);
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  EXPECT_EQ(focusedName(), "Text1(0)");
}

TEST_F(Window, ClosingAsksAndIsRefusedWhileASaveRuns) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::No};
  press(Qt::Key_Escape);
  EXPECT_TRUE(w->isLoaded());
  EXPECT_EQ(boxes.shown.back().text, "プログラムを終了します。\r\nよろしいですか？");

  // While a save runs, closing, browsing, the lookup, new, the clear key and a second save do
  // nothing and ask nothing.
  Folder::add("00012", "丸山商事");
  boxes.shown.clear();
  w->Gbl_WriteBusy = true;
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_F10, Qt::Key_F9, Qt::Key_F3, Qt::Key_F6, Qt::Key_F7}) press(k);
  w->ctl<QPushButton>(u"Command5")->click();
  w->ctl<QPushButton>(u"Command2", 0)->click();
  w->menu(u"MENU_Save")->trigger();
  EXPECT_FALSE(w->unload());
  w->Text1(0)->setFocus();
  type("00012");
  w->readByNumber();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(box(*w, 1), "");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  w->Gbl_WriteBusy = false;
  boxes.answers = {MsgResult::Yes};
  EXPECT_TRUE(w->unload());
}

// A customer that cannot be called up is not shown: the screen and the record number stay, and
// box 0 shows the number of the customer on screen again (empty on an unnumbered screen), not the
// number typed over it. Another program holds past the retries either the customer's TOKUI record
// (found, unreadable) or its entry in the number table (the search itself fails).
TEST_F(Window, AFailedReadLeavesTheScreen) {
  Folder::add("00012", "丸山商事");
  Folder::add("00013", "川上商店");
  const struct {
    const char* file;
    const char* record;
    bool stored;  // customer 00012 on screen, else an unnumbered screen
  } cases[] = {
      {"TOKUI.QVX", "2", true},
      {"TOKUIS1.QVX", "102", true},
      {"TOKUI.QVX", "2", false},
  };
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.stored ? " stored" : " unnumbered"));
    w->Text1(0)->setFocus();
    w->Text1(0)->selectAll();
    if (c.stored) {
      enter("00012");
      ASSERT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
    } else {
      enter("00099");
      ASSERT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
    }
    auto child = testsupport::startChild("dornhelmHoldRecord", {folder.data + "/" + c.file, c.record});
    ASSERT_TRUE(child.waitForLine("locked"));
    if (c.stored) press(Qt::Key_F10);  // the next customer is the one that cannot be read
    w->Text1(0)->setFocus();
    w->Text1(0)->selectAll();
    type("00013");
    press(Qt::Key_Tab);
    child.say("go");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, c.stored ? 1 : 0);
    EXPECT_EQ(box(*w, 0), c.stored ? "00012" : "");
    EXPECT_EQ(box(*w, 1), c.stored ? "丸山商事" : "");
    EXPECT_EQ(cut(w->Gbl_Tokuisaki.CompanyName), c.stored ? "丸山商事" : "");
  }
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

}  // namespace
