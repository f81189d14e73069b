// Lindquave's window driven by keys offscreen on a data folder of slips saved through the slip
// store: start-up, the range boxes, the focus display, the Enter walk over the output level, a run
// with its busy display, stopping, every failure ending without the completion message, the row
// limit, the closing questions, the customer list, and a folder that a stopped key rebuild left.
#include <QDate>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include "common/foundation/datapaths.h"
#include "common/foundation/keys.h"
#include "common/index/ui/help_dialogs.h"
#include "export/lindquave/main_window.h"
#include "tests/export/lindquave/summary_folder.h"
#include "tests/export/xlsx_readback.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/data_folder_files.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/stopped_slip_rebuild.h"

using lindquavetest::SummaryFolder;
using testsupport::focusedName;
using testsupport::press;

namespace {

class LindquaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SummaryFolder::customer(1, "丸山商事", "本店", 1);
    SummaryFolder::customer(2, "丸山商事", "支店", 0);
    SummaryFolder::customer(3, "青木物産", "駅前店", 1);
    SummaryFolder::slip(1, "20090227", 100, 2000);
    SummaryFolder::slip(2, "20090227", 700, 9000);
    SummaryFolder::slip(3, "20090227", 100, 400);
    SummaryFolder::slip(1, "20090228", 300, 900);
    invoicetest::InvoiceFolder::closeFiles();
    openWindow();
  }
  void TearDown() override {
    closeWindow();
    Gbl_OutputBusy = Gbl_OutputStop = Gbl_CustRefOpened = false;
    Gbl_TokuisakiHelpMode = Gbl_TokuisakiHelpKind = 0;
  }
  // The program started on the folder as it stands (its files closed before).
  void openWindow() {
    boxes.shown.clear();
    w = std::make_unique<SFrm_Main>(QString::fromStdString(folder.folder.dir.file("Lindquave")));
    ASSERT_TRUE(w->showForm());
    w->activateWindow();
    ASSERT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
  }
  void closeWindow() {
    boxes.fallback = plat::MsgResult::Yes;
    boxes.answers.clear();
    if (w && w->isLoaded()) w->unload();
    w.reset();
  }
  QLineEdit* box(int i) { return w->ctl<QLineEdit>(u"Txt_Range", i); }
  QRadioButton* level(int i) { return w->ctl<QRadioButton>(u"Opt_OutLevel", i); }
  void focus(const char16_t* name, int i = -1) {
    w->find(name, i)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return w->find(name, i)->hasFocus(); }));
  }
  void range(const QString& from, const QString& to, const QString& name = {}) {
    box(0)->setText(from);
    box(1)->setText(to);
    box(2)->setText(name);
  }
  // Runs with the run key from the name box, answering the question with Yes.
  void runByKey() {
    focus(u"Txt_Range", 2);
    press(Qt::Key_F4);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
  void expectIdle() {
    EXPECT_FALSE(Gbl_OutputBusy);
    EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
    EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
    EXPECT_EQ(w->ctl<QProgressBar>(u"PBar_Print")->value(), 0);
    EXPECT_TRUE(w->find(u"Cmd_Print")->isEnabled());
    EXPECT_TRUE(box(0)->isEnabled());
  }

  // The run over February (for the company name given) says the keys need the rebuild, and nothing
  // else, and writes nothing.
  void expectSentToTheRebuild(const QString& name = {}) {
    boxes.shown.clear();
    boxes.answers = {plat::MsgResult::Yes};
    range("2009/02/01", "2009/02/28", name);
    runByKey();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_TRUE(folder.files().empty());
    expectIdle();
  }

  SummaryFolder folder;
  testsupport::MessageBoxRecorder boxes;
  std::unique_ptr<SFrm_Main> w;
};

}  // namespace

TEST(LindquaveRules, MonthEndOfADate) {
  struct Case {
    const char* date;
    int mode;
    bool ok;
    const char* end;
  } cases[] = {{"2009/02/01", 1, true, "2009/02/28"}, {"2008/02/10", 1, true, "2008/02/29"},
               {"2009/12/05", 1, true, "2009/12/31"}, {"2009/04/30", 1, true, "2009/04/30"},
               {"2009/06", 4, true, "2009/06/30"},    {"2009/09/01 10:00:00", 3, true, "2009/09/30"},
               {"2009/13/01", 1, false, ""},          {"2009/02/01", 5, false, ""}};
  for (const auto& c : cases) {
    std::string out = "x";
    EXPECT_EQ(Fnc_GetMonthEndDate(c.date, c.mode, out), c.ok) << c.date;
    EXPECT_EQ(out, c.end) << c.date;
  }
}

TEST(LindquaveRules, TheQuestionWarnsAboveTheLimitOfTheMode) {
  const std::string plain = "該当する伝票が 20000 件検索されました。\r\n出力を実行しますか？";
  const std::string warning = "\r\n\r\n該当する伝票が 20000 件を越えています！\r\nMicrosoft Excel は、ひとつのシートに 65534 "
                              "行までしか使用できません。\r\n出力を実行しても、データを全て出力できない可能性があります。";
  EXPECT_EQ(Fnc_UriageConfirmText(20000, true), plain);
  EXPECT_EQ(Fnc_UriageConfirmText(20001, true),
            "該当する伝票が 20001 件検索されました。\r\n出力を実行しますか？" + warning);
  EXPECT_EQ(Fnc_UriageConfirmText(65534, false), "該当する伝票が 65534 件検索されました。\r\n出力を実行しますか？");
  const std::string analysis = Fnc_UriageConfirmText(65535, false);
  EXPECT_NE(analysis.find("該当する伝票が 65534 件を越えています！"), std::string::npos) << analysis;
}

TEST_F(LindquaveTest, StartUpShowsThisMonthPrintModeAndKeyNames) {
  const QDate today = QDate::currentDate();
  EXPECT_EQ(w->windowTitle(), "Lindquave");
  EXPECT_EQ(box(0)->text(), QDate(today.year(), today.month(), 1).toString("yyyy/MM/dd"));
  EXPECT_EQ(box(1)->text(), QDate(today.year(), today.month(), today.daysInMonth()).toString("yyyy/MM/dd"));
  EXPECT_EQ(box(2)->text(), "");
  EXPECT_TRUE(level(1)->isChecked());
  EXPECT_EQ(w->text(u"Cmd_CustRef"), "一覧[F3]");
  EXPECT_EQ(w->text(u"Cmd_Print"), "出力[F4]");
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LindquaveTest, RangeBoxesTakeTheKeysOfTheirRowAndShowTheFocus) {
  const QDate today = QDate::currentDate();
  struct Case {
    int box;
    QString typed;
    QString whileTyped;
    QString afterLeaving;
  } cases[] = {
      {0, "20", "20", QDate(today.year(), today.month(), 20).toString("yyyy/MM/dd")},
      {1, "ab2009/02/1x0", "2009/02/10", "2009/02/10"},  // letters refused in a date box
      {0, "2009/13/45", "2009/13/45", ""},                // no date: emptied on leaving
      {1, "2009/02/28/99", "2009/02/28", "2009/02/28"},   // 10 bytes at most
      {2, "Ab/1 x", "Ab/1 x", "Ab/1 x"},                  // the name box keeps what was typed
      {2, "123456789012345678901234", "12345678901234567890", "12345678901234567890"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    focus(u"Txt_Range", c.box);
    EXPECT_EQ(box(c.box)->selectedText(), box(c.box)->text()) << "the box's text is selected on entry";
    EXPECT_EQ(w->statusText(), "検索範囲を入力します。");
    EXPECT_EQ(box(c.box)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
    testsupport::type(c.typed);
    EXPECT_EQ(box(c.box)->text(), c.whileTyped);
    focus(u"Cmd_Print");
    EXPECT_EQ(box(c.box)->text(), c.afterLeaving);
    EXPECT_EQ(box(c.box)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(w->statusText(), "出力を実行します。");
  }
  // The output level's buttons show their tooltip and keep their colour.
  const QColor before = level(1)->palette().color(QPalette::Base);
  focus(u"Opt_OutLevel", 1);
  EXPECT_EQ(w->statusText(), "出力結果の装飾の有無を選択します。");
  EXPECT_EQ(level(1)->palette().color(QPalette::Base), before);
  // Enter in the name box moves on and types nothing.
  focus(u"Txt_Range", 2);
  box(2)->setText("社");
  press(Qt::Key_Return);
  EXPECT_EQ(box(2)->text(), "社");
  EXPECT_EQ(focusedName(), "Cmd_CustRef");
}

TEST_F(LindquaveTest, EnterTakesTheOutputLevelAsOneStopAtItsChosenButtonAndGoesRound) {
  for (int chosen : {1, 0}) {
    SCOPED_TRACE(chosen);
    level(chosen)->setChecked(true);
    focus(u"Txt_Range", 0);
    const QString option = QString("Opt_OutLevel(%1)").arg(chosen);
    const QString walk[] = {"Txt_Range(1)", "Txt_Range(2)", "Cmd_CustRef", option, "Cmd_Print", "Cmd_Cancel",
                            "Txt_Range(0)"};
    for (const QString& next : walk) {
      press(Qt::Key_Return);
      EXPECT_EQ(focusedName(), next);
    }
  }
  EXPECT_TRUE(boxes.shown.empty()) << "Enter on 出力 moved on, it did not run";
}

TEST_F(LindquaveTest, TheRunKeyWritesTheSummaryWithTheBusyDisplay) {
  range("2009/02/01", "2009/02/28");
  struct Seen {
    QString cancel, status;
    bool progress = false, printEnabled = true, boxesEnabled = true, levelEnabled = true, menusEnabled = true;
    int value = -1, max = -1;
  } seen;
  w->beforeSlip = [&](std::int32_t k) {
    if (k == 0) {
      // The run and lookup keys pressed during the run do nothing.
      QTimer::singleShot(0, [&] { QTest::keyClick(w.get(), Qt::Key_F4); });
      QTimer::singleShot(0, [&] { QTest::keyClick(w.get(), Qt::Key_F3); });
    }
    if (k != 2) return;
    seen.cancel = w->text(u"Cmd_Cancel");
    seen.status = w->statusText();
    seen.progress = w->find(u"PBar_Print")->isVisible();
    seen.printEnabled = w->find(u"Cmd_Print")->isEnabled();
    seen.boxesEnabled = box(0)->isEnabled() || box(2)->isEnabled() || w->find(u"Cmd_CustRef")->isEnabled();
    seen.levelEnabled = level(0)->isEnabled();
    seen.menusEnabled = w->menu(u"Mnu_File")->isEnabled() || w->menu(u"Mnu_Help")->isEnabled();
    seen.value = w->ctl<QProgressBar>(u"PBar_Print")->value();
    seen.max = w->ctl<QProgressBar>(u"PBar_Print")->maximum();
  };
  boxes.answers = {plat::MsgResult::Yes};
  runByKey();
  ASSERT_EQ(boxes.shown.size(), 2u) << "no second run, no list";
  EXPECT_EQ(boxes.shown[0].text, "該当する伝票が 4 件検索されました。\r\n出力を実行しますか？");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Question);
  EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::YesNo);
  EXPECT_EQ(boxes.shown[1].text, kMsgOutputDone);
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Information);
  EXPECT_EQ(seen.cancel, "中断[ESC]");
  EXPECT_EQ(seen.status, "出力中(3/4)...");
  EXPECT_TRUE(seen.progress);
  EXPECT_FALSE(seen.printEnabled);
  EXPECT_FALSE(seen.boxesEnabled);
  EXPECT_FALSE(seen.levelEnabled);
  EXPECT_FALSE(seen.menusEnabled);
  EXPECT_EQ(seen.value, 3);
  EXPECT_EQ(seen.max, 4);
  expectIdle();

  // The workbook is the summary of the print mode, named for the time of the run.
  ASSERT_EQ(folder.files().size(), 1u);
  const std::string name = folder.files()[0];
  EXPECT_TRUE(QRegularExpression("^売上集計表\\d{14}\\.xlsx$").match(QString::fromStdString(name)).hasMatch()) << name;
  EXPECT_EQ(folder.opened, std::vector<std::string>{folder.docs.file(name)});
  QJsonObject book = exporttest::readBack(folder.docs.file(name));
  EXPECT_EQ(book["sheets"].toArray()[0].toString() + ".xlsx", QString::fromStdString(name));
  EXPECT_EQ(exporttest::cellOf(book, "A12")["v"].toString(), "総　合　計");
  EXPECT_EQ(exporttest::cellOf(book, "D12")["v"].toDouble(), 2000 + 700 + 400 + 900);
  EXPECT_FALSE(book["gridlines"].toBool());

  // The analysis mode, for one company's slips, from the file menu.
  level(0)->setChecked(true);
  box(2)->setText("丸山商事");
  boxes.answers = {plat::MsgResult::Yes};
  w->beforeSlip = {};
  w->menu(u"Mnu_File_Sub", 0)->trigger();
  ASSERT_EQ(folder.files().size(), 2u);
  book = exporttest::readBack(folder.opened.back());
  EXPECT_EQ(book["rows"].toInt(), 4);  // headings and three shop rows
  EXPECT_EQ(exporttest::cellOf(book, "C4")["v"].toString(), "本店");
  EXPECT_TRUE(book["gridlines"].toBool());
}

TEST_F(LindquaveTest, AnsweringNoStartsNothing) {
  range("2009/02/01", "2009/02/28");
  boxes.answers = {plat::MsgResult::No};
  runByKey();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(folder.files().empty());
  expectIdle();
}

TEST_F(LindquaveTest, StoppingDuringARunDiscardsTheWorkbook) {
  struct Case {
    const char* how;
    std::function<void()> stop;
  } cases[] = {
      {"close key", [&] { QTest::keyClick(w.get(), Qt::Key_Escape); }},
      {"中断 button", [&] { QTest::mouseClick(w->find(u"Cmd_Cancel"), Qt::LeftButton); }},
  };
  range("2009/02/01", "2009/02/28");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    boxes.shown.clear();
    boxes.answers = {plat::MsgResult::Yes};
    w->beforeSlip = [&](std::int32_t k) {
      if (k == 1) QTimer::singleShot(0, c.stop);
    };
    runByKey();
    EXPECT_EQ(texts(), (std::vector<std::string>{"該当する伝票が 4 件検索されました。\r\n出力を実行しますか？",
                                                 kMsgOutputStopped}));
    EXPECT_EQ(boxes.shown.back().icon, plat::MsgIcon::Information);
    EXPECT_TRUE(folder.files().empty());
    EXPECT_TRUE(folder.opened.empty());
    EXPECT_TRUE(w->isVisible());
    expectIdle();
  }
}

TEST_F(LindquaveTest, EveryFailureEndsWithItsMessageAndNoWorkbook) {
  const std::string kept = testsupport::readFileBytes(Gbl_DheadPath);
  struct Case {
    const char* what;
    QString from, to;
    std::function<void()> before;
    std::function<void(std::int32_t)> during;
    std::string message;
    plat::MsgIcon icon;
  } cases[] = {
      {"reversed range", "2009/02/28", "2009/02/01", {}, {}, kMsgSearchFailed, plat::MsgIcon::Critical},
      {"date before 2000", "1999/12/31", "2009/02/28", {}, {}, kMsgSearchFailed, plat::MsgIcon::Critical},
      {"no date", "", "2009/02/28", {}, {}, kMsgSearchFailed, plat::MsgIcon::Critical},
      {"nothing found", "2010/01/01", "2010/01/31", {}, {}, kMsgNoSlips, plat::MsgIcon::Exclamation},
      {"no documents folder", "2009/02/01", "2009/02/28",
       [&] { plat::sheet::setDocumentsFolder(folder.docs.file("gone")); }, {},
       std::string(kMsgOutputFailed) + "\r\n保存先のフォルダがありません: " + folder.docs.file("gone"),
       plat::MsgIcon::Critical},
      {"desktop cannot open it", "2009/02/01", "2009/02/28",
       [&] { plat::setDesktopHook([](const plat::DesktopCall&) { return false; }); }, {}, "", plat::MsgIcon::Critical},
      // The third slip found (青木物産's, record 3) deleted on another PC while the run goes: summed
      // as it stood, it went out in a workbook under the completion message.
      {"a slip deleted since the search", "2009/02/01", "2009/02/28", {},
       [&](std::int32_t k) {
         Typ_DenpyoHead head;
         if (k != 1) return;
         ASSERT_TRUE(Fnc_ReadDenpyoHead(3, head));
         ASSERT_EQ(head.TokuisakiRecNo, 3);
         head.DelFlag = 1;
         ASSERT_TRUE(records::writeAt(SLOT_DHEAD, 3, head));
       },
       kMsgOutputFailed, plat::MsgIcon::Critical},
      {"a slip header that cannot be read", "2009/02/01", "2009/02/28", {},
       [&](std::int32_t k) {
         if (k == 2) { ASSERT_EQ(::truncate(Gbl_DheadPath.c_str(), 0), 0); }
       },
       kMsgOutputFailed, plat::MsgIcon::Critical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    boxes.answers = {plat::MsgResult::Yes};
    if (c.before) c.before();
    w->beforeSlip = c.during;
    range(c.from, c.to);
    focus(u"Cmd_Print");
    w->Cmd_Print_Click();
    ASSERT_FALSE(boxes.shown.empty());
    if (!c.message.empty()) { EXPECT_EQ(boxes.shown.back().text, c.message); }
    else EXPECT_EQ(boxes.shown.back().text.rfind(std::string(kMsgOutputFailed) + "\r\n", 0), 0u) << boxes.shown.back().text;
    EXPECT_EQ(boxes.shown.back().icon, c.icon);
    for (const auto& t : texts()) EXPECT_NE(t, kMsgOutputDone);
    EXPECT_TRUE(folder.files().empty());
    expectIdle();
    plat::sheet::setDocumentsFolder(folder.docs.path());
    plat::setDesktopHook([this](const plat::DesktopCall& d) {
      folder.opened.push_back(d.url.toLocalFile().toStdString());
      return true;
    });
  }
  testsupport::writeFileBytes(Gbl_DheadPath, kept);
}

TEST_F(LindquaveTest, AtTheRowLimitTheRowsThatFitAreShownWithoutTheCompletionMessage) {
  range("2009/02/01", "2009/02/28");
  // A sheet already filled to five rows before its last: the fourth slip's rows pass the limit.
  w->beforeSlip = [&](std::int32_t k) {
    if (k == 0) w->summaryWriter().core().Gbl_XlsNextRow = xls::kUriageLastSheetRow - 4;
  };
  boxes.answers = {plat::MsgResult::Yes};
  runByKey();
  EXPECT_EQ(texts(), (std::vector<std::string>{"該当する伝票が 4 件検索されました。\r\n出力を実行しますか？",
                                               xls::kMsgRowLimit}));
  ASSERT_EQ(folder.files().size(), 1u);
  EXPECT_EQ(folder.opened.size(), 1u);
  expectIdle();
}

TEST_F(LindquaveTest, ClosingAsksFirstAndDuringARunWithNoPreselected) {
  // Idle: the close key asks; No keeps the window.
  boxes.answers = {plat::MsgResult::No};
  focus(u"Txt_Range", 0);
  press(Qt::Key_Escape);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kMsgQuitProgram);
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Question);
  EXPECT_TRUE(w->isVisible());

  // During a run: No lets the run finish.
  range("2009/02/01", "2009/02/28");
  boxes.shown.clear();
  boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::No};
  w->beforeSlip = [&](std::int32_t k) {
    if (k == 1) QTimer::singleShot(0, [&] { w->close(); });
  };
  runByKey();
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[1].text, kMsgQuitWhileOutput);
  EXPECT_EQ(boxes.shown[1].defaultButton, 1);
  EXPECT_EQ(boxes.shown[2].text, kMsgOutputDone);
  EXPECT_EQ(folder.files().size(), 1u);

  // Yes ends the program at once, the workbook discarded, no further message.
  boxes.shown.clear();
  boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::Yes};
  runByKey();
  EXPECT_EQ(boxes.shown.size(), 2u);
  EXPECT_FALSE(w->isLoaded());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(folder.files().size(), 1u);
  clearQuitRequest();
}

TEST_F(LindquaveTest, TheCustomerListFillsTheCompanyNameAndKeepsItWithoutAChoice) {
  box(2)->setText("前の社名");
  struct Case {
    Qt::Key answer;
    QString name;
  } cases[] = {{Qt::Key_Escape, "前の社名"}, {Qt::Key_Return, "丸山商事"}};
  for (const auto& c : cases) {
    QString kind;
    focus(u"Txt_Range", 0);
    ASSERT_TRUE(testsupport::inDialog<SFrm_TokuisakiHELP>(
        *w, [] { press(Qt::Key_F3); },
        [&](SFrm_TokuisakiHELP& d) {
          kind = d.text(u"Combo1");
          if (c.answer == Qt::Key_Return) {
            // The company list from the start: its first row is the first company name.
            press(Qt::Key_F8);
            EXPECT_TRUE(processUntil([&] { return d.find(u"List1")->hasFocus(); }));
          }
          press(c.answer);
        }));
    EXPECT_EQ(kind, "社名リスト");
    EXPECT_EQ(box(2)->text(), c.name);
  }
  EXPECT_EQ(Gbl_TokuisakiHelpMode, 1);
}

// A ledger that a crashed rebuild left marked: the search says the keys are damaged instead of that
// it failed, and writes nothing.
TEST_F(LindquaveTest, AMarkedLedgerSaysTheKeysAreDamaged) {
  const struct {
    const char* what;
    idx::Ledger ledger;
    QString name;
  } cases[] = {
      {"customers, every customer", idx::Ledger::Customers, ""},
      {"customers, by name", idx::Ledger::Customers, "丸山商事"},
      {"slips", idx::Ledger::Slips, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::leaveRebuildMark(c.ledger);
    expectSentToTheRebuild(c.name);
    ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(c.ledger)));
  }
}

// The slip key rebuild stopped at any of its writes of the billing-date check file, which it empties
// and then fills again: the summary takes the days to search from that file, and said "no slips"
// over an empty one. It says the keys need the rebuild and writes nothing; once a rebuild has run
// to its end, the slips are found and summed again.
TEST_F(LindquaveTest, ASlipKeyRebuildStoppedAtTheCheckFileSendsTheClerkToTheRebuild) {
  const std::string data = folder.folder.data;
  closeWindow();
  const auto base = testsupport::dataFolderFiles(data);
  std::vector<std::string> log;
  // The rebuild as the management program runs it on the folder, stopped at operation `stop` (0:
  // not stopped).
  auto rebuild = [&](int stop) {
    ASSERT_TRUE(Fnc_SetDataPaths(true));
    ASSERT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenDenpyoFiles());
    log = testsupport::runSlipKeyRebuild(stop);
    invoicetest::InvoiceFolder::closeFiles();
  };
  auto putBack = [&] {
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (!base.count(e.path().filename().string())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : base) testsupport::writeFileBytes(data + "/" + name, bytes);
  };
  rebuild(0);
  const std::vector<int> stops = testsupport::checkFileOperations(log);
  const std::vector<std::string> whole = log;
  ASSERT_GT(stops.size(), 2u);

  for (int stop : stops) {
    SCOPED_TRACE("stopped at operation " + std::to_string(stop) + ": " + whole[std::size_t(stop) - 1]);
    putBack();
    rebuild(stop);
    openWindow();
    expectSentToTheRebuild();
    closeWindow();
    if (HasFailure()) return;  // one stop's report is enough
  }

  rebuild(0);
  EXPECT_FALSE(std::filesystem::exists(data + "/DENPYO.REBUILD"));
  openWindow();
  boxes.answers = {plat::MsgResult::Yes};
  range("2009/02/01", "2009/02/28");
  runByKey();
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"該当する伝票が 4 件検索されました。\r\n出力を実行しますか？", kMsgOutputDone}));
  ASSERT_EQ(folder.files().size(), 1u);
  EXPECT_EQ(exporttest::cellOf(exporttest::readBack(folder.docs.file(folder.files()[0])), "D12")["v"].toDouble(),
            2000 + 700 + 400 + 900);
}
