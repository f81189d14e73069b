// A clerk's day on the slip window, by keys only: keying a slip in along the Enter order with a
// customer and products looked up, saving it, paging, deleting, printing and copying slips.
#include <gtest/gtest.h>

#include <QPushButton>

#include "common/foundation/records_slip.h"
#include "common/index/engine.h"
#include "common/slipprint/printdenpyo.h"
#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_journal.h"
#include "platform/print/recording_page.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/record_lock_child.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

// Another program holding the slip write lock (KANRI record 4) until told to let go.
TEST_CHILD(tarnwickHoldSlipLock) { return testsupport::holdRecordLockChild(); }

// Another PC deleting a slip: its slip window's deletion on the data folder of the program folder
// it is started with. Args: the slip's record number. Ends with 0 once it is deleted.
TEST_CHILD(tarnwickDeleteSlip) {
  testsupport::MessageBoxRecorder boxes;
  if (!Fnc_SetDataPaths(false) || !Fnc_OpenKanriFiles() || !Fnc_OpenDenpyoFiles()) return 1;
  std::int32_t recNo = std::stoi(testsupport::childArgs().at(0));
  const bool deleted = ::Fnc_DenpyouDelete(recNo);
  Fnc_CloseAllFiles();
  return deleted && boxes.sawText(kMsgDeleted) ? 0 : 2;
}

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
    Folder::add(Product{.rec = 2, .no = "00002", .hinmei = "ノート", .irisu = 50, .genTanka = 8050, .baiTanka = 120});
  }
  // Answers of one save from the keys: the question, the completion, no print afterwards.
  void answerSave() { boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No}; }

  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(Entry, ASlipKeyedAlongTheEnterOrderIsSavedWithItsLinesIndexesAndCounts) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);

  // Columns A to E: the five hidden first boxes are never visited.
  enter();
  EXPECT_EQ(focusedName(), "RText01(1)");
  enter("A1");
  for (const char* next : {"RText01(2)", "RText01(4)", "RText01(5)", "RText01(7)", "RText01(8)", "RText01(10)",
                           "RText01(11)", "RText01(12)"}) {
    EXPECT_EQ(focusedName(), next);
    if (focusedName() != "RText01(12)") enter();
  }
  enter("1");  // 訂正区分 有り
  EXPECT_EQ(focusedName(), "RText01(13)");
  enter();
  enter();
  EXPECT_EQ(focusedName(), "RText01(16)");
  enter("E-TEXT");
  enter();

  // The customer number is padded, found and fills the header; Enter passes the names.
  EXPECT_EQ(focusedName(), "HText01(0)");
  enter("12");
  EXPECT_EQ(w->HText01(0)->text(), "00012");
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(w->HText01(2)->text(), "本店");
  EXPECT_EQ(w->HText01(3)->text(), "123456789012");
  EXPECT_EQ(w->HText01(7)->text(), "765432");
  EXPECT_EQ(w->RText02(27)->text(), "1");
  EXPECT_EQ(focusedName(), "HText01(4)");
  enter();
  enter();
  enter("123");  // 伝票番号
  EXPECT_EQ(focusedName(), "HText01(8)");
  enter("2009/03/19");
  EXPECT_EQ(w->HText01(9)->text(), "2009/03/20");   // delivery preset: one day later
  EXPECT_EQ(w->RText02(28)->text(), "2009/04/10");  // closing day 20, next month, the 10th
  enter();
  enter();

  // Line 1: the product is found, ケース x 入数 gives the quantity and both amounts.
  EXPECT_EQ(focusedName(), "MText01(0)");
  enter("1");
  EXPECT_EQ(w->MText01(0)->text(), "00001");
  EXPECT_EQ(w->MText01(1)->text(), "ボールペン黒");
  EXPECT_EQ(w->MText01(6)->text(), "12");
  EXPECT_EQ(focusedName(), "MText01(8)");
  enter("3");
  EXPECT_EQ(w->MText01(11)->text(), "36");
  EXPECT_EQ(w->MText01(16)->text(), "5,400");
  EXPECT_EQ(w->MText01(19)->text(), "7,200");
  EXPECT_EQ(focusedName(), "MText01(14)");
  enter();
  EXPECT_EQ(w->MText01(14)->text(), "150.00");
  EXPECT_EQ(focusedName(), "MText01(17)");
  enter();

  // Line 2: half cases, a cost that rounds half up.
  EXPECT_EQ(focusedName(), "MText01(20)");
  enter("2");
  enter("2.5");
  EXPECT_EQ(w->MText01(31)->text(), "12.5");
  EXPECT_EQ(w->MText01(36)->text(), "1,006");  // 80.50 x 12.5 = 1006.25
  EXPECT_EQ(w->MText01(39)->text(), "1,500");
  enter();
  enter();
  EXPECT_EQ(focusedName(), "MText01(40)");
  EXPECT_EQ(w->RText02(21)->text(), "48.5");
  EXPECT_EQ(w->RText02(23)->text(), "6,406");
  EXPECT_EQ(w->RText02(25)->text(), "8,700");

  answerSave();
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[1].text, "登録しました。\r\n自社伝票№：1");
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Information);
  EXPECT_EQ(boxes.shown[2].text, "伝票種類： 1型\r\n\r\n伝票を印刷します。\r\nよろしいですか?");
  // Blank again (management default), ready for the next slip.
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(focusedName(), "Text1");
  EXPECT_EQ(w->HText01(1)->text(), "");
  EXPECT_FALSE(w->find(u"Text2")->isVisible());

  const Typ_Kanri counts = Folder::kanri(KanriRec_Denpyo);
  EXPECT_EQ(counts.Value1[kDenpyoHeadCount], 1);
  EXPECT_EQ(counts.Value1[kDenpyoNoCounter], 1);
  EXPECT_EQ(counts.Value1[kDenpyoLiveCount], 1);
  EXPECT_EQ(counts.Value1[kDenpyoLineCount], 2);
  const Typ_DenpyoHead h = Folder::head(1);
  EXPECT_EQ(h.TokuisakiRecNo, 1);
  EXPECT_EQ(h.DenpyoNo, Currency::fromUnits(1));
  EXPECT_EQ(cut(h.CompanyName), "丸山商事");
  EXPECT_EQ(cut(h.AiteDenpyoNo), "123");
  EXPECT_EQ(cut(h.HacchuDate), "20090319");
  EXPECT_EQ(cut(h.NouhinDate), "20090320");
  EXPECT_EQ(cut(h.SeikyuDate), "20090410");
  EXPECT_EQ(cut(h.ColA[1]), "A1");
  EXPECT_EQ(cut(h.ColE[1]), "E-TEXT");
  EXPECT_EQ(h.TeiseiKubun[0], 1);
  EXPECT_EQ(h.TotalQty, 485);
  EXPECT_EQ(h.TotalGenka, Currency::fromUnits(6406));
  EXPECT_EQ(h.TotalBaika, Currency::fromUnits(8700));
  EXPECT_EQ(h.MeisaiRecNo[0], 1);
  EXPECT_EQ(h.MeisaiRecNo[1], 2);
  EXPECT_EQ(h.MeisaiRecNo[2], 0);
  const Typ_DenpyoMeisai l1 = Folder::line(1), l2 = Folder::line(2);
  EXPECT_EQ(l1.LineNo, 1);
  EXPECT_EQ(l1.SyouhinRecNo, 1);
  EXPECT_EQ(cut(l1.Hinmei), "ボールペン黒");
  EXPECT_EQ(l1.Irisu, 120);
  EXPECT_EQ(l1.CaseSu, 30);
  EXPECT_EQ(l1.Suryo, 360);
  EXPECT_EQ(l1.GenTanka, Currency::fromUnits(15000));
  EXPECT_EQ(l1.GenkaKingaku, Currency::fromUnits(5400));
  EXPECT_EQ(l1.BaikaKingaku, Currency::fromUnits(7200));
  EXPECT_EQ(l2.LineNo, 2);
  EXPECT_EQ(l2.CaseSu, 25);
  EXPECT_EQ(l2.Suryo, 125);
  EXPECT_EQ(l2.GenkaKingaku, Currency::fromUnits(1006));
  for (int t = 0; t < 5; ++t) {
    const idx::Table table = idx::slipTable(t, false);
    std::int64_t pos = 0;
    EXPECT_TRUE(idx::positionOf(table, 1, pos));
    EXPECT_EQ(pos, 101) << "table " << t;
    EXPECT_TRUE(idx::checkTable(table).empty()) << "table " << t;
  }
  std::int32_t day = 0;
  EXPECT_TRUE(Fnc_ReadScheck(SLOT_SCHECK, ScheckRec_Day("20090410"), day));
  EXPECT_EQ(day, 1);
}

// ▲ and ▼ walk the live slips in own-number order, F2 in the customer number box deletes, and
// the own slip number box calls slips up.
TEST_F(Entry, PagingSkipsDeletedSlipsAndTheCustomerBoxDeletes) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (const char* cases : {"1", "2", "3"}) {
    answerSave();
    keySlip("12", {{"1", cases}});
  }
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLiveCount], 3);
  boxes.shown.clear();

  struct Step {
    Qt::Key key;
    const char* shown;  // own slip number on screen afterwards
  };
  auto walk = [&](std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
      press(s.key);
      EXPECT_EQ(w->Text1()->text(), s.shown) << "after " << QKeySequence(s.key).toString().toStdString();
    }
  };
  walk({{Qt::Key_F10, "1"}, {Qt::Key_F10, "2"}, {Qt::Key_F10, "3"}, {Qt::Key_F10, "3"}, {Qt::Key_F9, "2"}});
  EXPECT_EQ(w->MText01(8)->text(), "2");
  EXPECT_TRUE(boxes.shown.empty());

  // A slip called up under the focused customer number box keeps its own names when the box is
  // left: the number shown is no number the clerk typed.
  Typ_Tokuisaki renamed;
  Typ_Tokuisaki2 terms;
  ASSERT_TRUE(Fnc_ReadTokuisaki(1, renamed, terms));
  renamed.CompanyName = "新社名";
  ASSERT_TRUE(records::writeAt(SLOT_TOKUI, 1, renamed));
  w->HText01(0)->setFocus();
  press(Qt::Key_F9);
  w->HText01(4)->setFocus();
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(cut(Gbl_DenpyoHead[kDenpyoWorking].CompanyName), "丸山商事");
  press(Qt::Key_F10);

  w->HText01(0)->setFocus();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F2);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "伝票を削除します。\r\n削除する自社伝票№：2\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[0].defaultButton, 1);
  EXPECT_EQ(boxes.shown[1].text, "削除しました。");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(focusedName(), "Text1");
  EXPECT_EQ(Folder::head(2).DelFlag, 1);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLiveCount], 2);

  walk({{Qt::Key_F10, "1"}, {Qt::Key_F10, "3"}, {Qt::Key_F9, "1"}, {Qt::Key_F9, "1"}});
  w->Text1()->setFocus();
  walk({{Qt::Key_F6, ""}});  // new: a blank slip, no question
  walk({{Qt::Key_F9, "3"}});

  // The own slip number box: a deleted slip's number gives a blank new slip, a live one the slip.
  w->Text1()->setFocus();
  enter("2");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(w->HText01(1)->text(), "");
  w->Text1()->setFocus();
  enter("3");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 3);
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(w->MText01(8)->text(), "3");
  EXPECT_EQ(focusedName(), "RText01(1)");

  // Delete and print ask for a stored slip first.
  press(Qt::Key_F6);
  boxes.shown.clear();
  w->HText01(0)->setFocus();
  press(Qt::Key_F2);
  press(Qt::Key_F4);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "削除する伝票を呼び出して下さい。");
  EXPECT_EQ(boxes.shown[1].text, "印刷する伝票を呼び出して下さい。");
}

// A slip whose read fails (another program holds its record) is not shown, and the slip on
// screen keeps its record number, and its own number in the own slip number box, also when the
// number of the slip that cannot be read was typed there.
TEST_F(Entry, ASlipThatCannotBeReadLeavesTheScreenAsItWas) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (const char* cases : {"1", "2"}) {
    answerSave();
    keySlip("12", {{"1", cases}});
  }
  press(Qt::Key_F10);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  plat::RecordFile other;
  ASSERT_EQ(other.open(folder.data + "/DHEAD.QVX", plat::RecordFile::Access::ReadWrite, 768), 0);
  ASSERT_EQ(other.lock(2), 0);
  press(Qt::Key_F10);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_EQ(w->Text1()->text(), "1");
  EXPECT_EQ(w->MText01(8)->text(), "1");
  w->Text1()->setFocus();
  w->Text1()->selectAll();
  enter("2");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_EQ(w->Text1()->text(), "1");
  EXPECT_EQ(w->MText01(8)->text(), "1");
  other.unlock(2);
  press(Qt::Key_F10);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 2);
}

// What the window shows while its questions and messages are up: the slip frames red during the
// delete question, the banner while the save runs; both gone afterwards.
TEST_F(Entry, TheDeleteQuestionShowsTheSlipRedAndTheSaveItsBanner) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QWidget* frame = w->find(u"Frame1", 3);
  QWidget* banner = w->find(u"Text2");
  const QColor normal = frame->palette().color(QPalette::Window);
  std::vector<std::pair<std::string, bool>> seen;  // message, frame red / banner shown
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    const bool red = frame->palette().color(QPalette::Window) == QColor(255, 0, 0);
    seen.push_back({c.text, c.text.starts_with("登録しました") ? banner->isVisible() : red});
    return c.buttons == plat::MsgButtons::YesNo && !c.text.starts_with("伝票種類") ? MsgResult::Yes : MsgResult::No;
  });
  keySlip("12", {{"1", "1"}});
  press(Qt::Key_F10);
  w->HText01(0)->setFocus();
  press(Qt::Key_F2);
  plat::setMessageBoxHook({});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1], (std::pair<std::string, bool>{"登録しました。\r\n自社伝票№：1", true}));
  EXPECT_TRUE(seen[3].second) << seen[3].first;   // the delete question
  EXPECT_FALSE(banner->isVisible());
  EXPECT_EQ(frame->palette().color(QPalette::Window), normal);
}

class Printing : public Entry {
 protected:
  void SetUp() override {
    Entry::SetUp();
    Typ_PrintText printer;
    printer.Text = "Office Printer";
    EXPECT_TRUE(Fnc_WritePrintText(Kanri2Rec_Printer1, printer, kFileKanri2));
    Folder::setItem(KanriRec_Winfo, 55, 0);  // no print right after the save
  }
  plat::RecordingPage& page(bool refuse = false) {
    plat::RecordingPage::Setup setup;
    setup.refuseDocuments = refuse;
    setup.printers = {"Office Printer"};
    setup.defaultPrinter = "Office Printer";
    setup.paperWidth = 11;
    setup.paperHeight = 5;
    return plat::installRecordingPage(setup);
  }
};

// F4 prints the slip as stored and marks it printed; a print that fails marks nothing. New from a
// printed slip copies it as a slip of its own that is not printed.
TEST_F(Printing, F4PrintsTheStoredSlipAndMarksItOnlyWhenPrinted) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);

  plat::RecordingPage& printed = page();
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "伝票種類： 1型\r\n\r\n伝票を印刷します。\r\nよろしいですか?");
  EXPECT_EQ(printed.endedDocuments(), 1u);
  EXPECT_EQ(Folder::head(1).Flag[0], 1);
  std::string entry;
  ASSERT_TRUE(idx::readEntry(idx::slipTable(0, false), 101, entry));
  EXPECT_EQ(codec::decoded<Typ_DenpyoSearch>(entry).Flag[0], 1);

  // New keeps the contents as a slip of its own: a new number, new lines, not printed.
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F6);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "読込伝票の内容を新規データにしますか？");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(w->Text1()->text(), "");
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(focusedName(), "RText01(1)");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  EXPECT_EQ(boxes.shown.back().text, "登録しました。\r\n自社伝票№：2");
  const Typ_DenpyoHead copy = Folder::head(2), original = Folder::head(1);
  EXPECT_EQ(copy.Flag[0], 0);
  EXPECT_EQ(copy.MeisaiRecNo[0], 2);
  EXPECT_EQ(original.MeisaiRecNo[0], 1);
  EXPECT_EQ(original.Flag[0], 1);

  // A slip of no known type cannot be printed: nothing is marked.
  Typ_DenpyoHead odd = Folder::head(2);
  odd.Flag[2] = 2;
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, 2, odd));
  w->Text1()->setFocus();
  enter("2");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 2);
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(boxes.shown[0].text, "伝票種類：\r\n\r\n伝票を印刷します。\r\nよろしいですか?");
  EXPECT_EQ(Folder::head(2).Flag[0], 0);
}

// A slip another PC deleted while it stood on this screen is not printed (a form for a slip the
// books no longer hold would go out with the goods) nor marked: the clerk is told to call up the
// slip to print, as with no slip on screen.
TEST_F(Printing, F4DoesNotPrintASlipDeletedMeanwhile) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  auto other = testsupport::startChild("tarnwickDeleteSlip", {"1"},
                                       {std::string(plat::kProgramDirEnv) + "=" + folder.prog});
  ASSERT_EQ(other.wait(), 0);
  ASSERT_EQ(Folder::head(1).DelFlag, 1);
  plat::RecordingPage& printed = page();
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(printed.endedDocuments(), 0u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "印刷する伝票を呼び出して下さい。");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
  EXPECT_EQ(Folder::head(1).Flag[0], 0);
}

// The slip's document goes out when it ends; a printer that does not take it leaves the slip
// unmarked, and the clerk is told.
TEST_F(Printing, F4MarksNothingWhenThePrinterRefusesTheDocument) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  plat::RecordingPage& printed = page(true);
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(printed.endCalls, 1);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, kMsgPrintFailed);
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
  EXPECT_EQ(Folder::head(1).Flag[0], 0);
}

// A slip whose header cannot be read again for the print (another program holds its record), or
// whose print settings cannot be read (another program holds the printer's record: the last
// print's printer and paper would be used), is not printed, and the clerk is told instead of
// nothing happening.
TEST_F(Printing, F4TellsWhenTheStoredSlipOrItsSettingsCannotBeRead) {
  struct Case {
    const char* what;
    std::string file;
    std::size_t recordLength;
    std::int32_t record;
    bool asked;  // the print question comes before the settings are read
  };
  const Case cases[] = {
      {"header", folder.data + "/DHEAD.QVX", 768, 1, false},
      {"printer settings", folder.prog + "/Data2/KANRI2.QVX", 256, Kanri2Rec_Printer1, true},
  };
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
    plat::RecordingPage& printed = page();
    plat::RecordFile other;
    ASSERT_EQ(other.open(c.file, plat::RecordFile::Access::ReadWrite, c.recordLength), 0);
    ASSERT_EQ(other.lock(c.record), 0);
    boxes.shown.clear();
    boxes.answers = {MsgResult::Yes};
    press(Qt::Key_F4);
    other.unlock(c.record);
    EXPECT_EQ(printed.endedDocuments(), 0u);
    ASSERT_EQ(boxes.shown.size(), c.asked ? 2u : 1u);
    EXPECT_EQ(boxes.shown.back().text, kMsgPrintFailed);
    EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Critical);
    EXPECT_EQ(Folder::head(1).Flag[0], 0);
  }
}

// A slip printed while another program keeps the slip write lock cannot be marked printed: the
// clerk is told, rather than the slip being printed again unnoticed by the next new issue; once
// the lock is free the next print marks it.
TEST_F(Printing, F4TellsWhenThePrintedSlipCannotBeMarked) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  plat::RecordingPage& printed = page();
  auto holder = testsupport::startChild("tarnwickHoldSlipLock",
                                        {folder.data + "/KANRI.QVX", std::to_string(KanriRec_Denpyo)});
  ASSERT_TRUE(holder.waitForLine("locked"));
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(printed.endedDocuments(), 1u);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, kMsgPrintFailed);
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
  EXPECT_EQ(Folder::head(1).Flag[0], 0);

  holder.say("release");
  EXPECT_EQ(holder.wait(), 0);
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(Folder::head(1).Flag[0], 1);
}

// A slips' journal that fails its check when the printed slip is marked is set aside and the slips
// marked for a rebuild, as a save meeting it does; the mark then goes into a new journal. The clerk
// is sent to the rebuild, not left to learn of it at the next search.
TEST_F(Printing, F4TellsOfASlipJournalFoundDamagedByTheMark) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  plat::RecordingPage& printed = page();
  testsupport::writeFileBytes(slipjournal::journalPath(), std::string(64, 'j'));
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  EXPECT_EQ(printed.endedDocuments(), 1u);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, slipjournal::kMsgJournalDamaged);
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
  EXPECT_EQ(testsupport::readFileBytes(slipjournal::journalPath() + ".bad"), std::string(64, 'j'));
  EXPECT_EQ(Folder::head(1).Flag[0], 1);
}

}  // namespace
