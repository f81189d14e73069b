// Ostravel's main window driven by keys offscreen on a data folder of slips of both types:
// start-up, captions with key names, the Enter walk over the option groups, a run by the print key
// with its busy display, F4 ignored and Esc stopping during a run, the closing questions, and a
// second start while the program runs.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "batch_print/app/main_window.h"
#include "batch_print/app/print_message_dialog.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/slipprint/printdenpyo.h"
#include "tests/support/modal_dialog.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/second_start.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/screen_reader.h"

using batchtest::BatchFolder;
using batchtest::kFinished;
using testsupport::focusedName;
using testsupport::press;

namespace {

Typ_Kanri printAllOnDisk() {
  Typ_Kanri k;
  EXPECT_TRUE(Fnc_ReadKanri(Kanri2Rec_PrintAll, k, kFileKanri2));
  return k;
}

class OstravelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* day : {"20240103", "20240104"}) BatchFolder::save({0, day});
    BatchFolder::save({1, "20240105"});
    Typ_Kanri all;
    all.Name[0] = "全体設定";
    all.Value1[5] = 42;
    ASSERT_TRUE(Fnc_WriteKanri(Kanri2Rec_PrintAll, all, kFileKanri2));
    BatchFolder::closeFiles();
    boxes.shown.clear();  // the saves' own messages
    w = std::make_unique<SFrm_Main>(QString::fromStdString(folder.dir.file("Ostravel")));
    w->confirmHook = [this](const std::string& type, const std::string&) {
      confirmed.push_back(type);
      if (duringConfirm) duringConfirm();
      return 1;
    };
    ASSERT_TRUE(w->showForm());
    w->activateWindow();
    ASSERT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
  }
  void TearDown() override {
    boxes.fallback = plat::MsgResult::Yes;
    if (w && w->isVisible()) w->unload();
    w.reset();
    Gbl_PrintBusy = Gbl_PrintStop = false;
  }
  QLineEdit* box(int i) { return w->ctl<QLineEdit>(u"Txt_Range", i); }
  QRadioButton* option(const char16_t* name, int i) { return w->ctl<QRadioButton>(name, i); }
  void focus(const char16_t* name, int i = -1) {
    w->find(name, i)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return w->find(name, i)->hasFocus(); }));
  }
  void range(const QString& from, const QString& to) {
    box(0)->setText(from);
    box(1)->setText(to);
  }

  BatchFolder folder;
  testsupport::MessageBoxRecorder boxes;
  std::unique_ptr<SFrm_Main> w;
  std::vector<std::string> confirmed;
  std::function<void()> duringConfirm;
};

}  // namespace

TEST_F(OstravelTest, StartUpShowsTheOrderDateRangeOfTodayAndKeyNames) {
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  EXPECT_EQ(w->windowTitle(), "Ostravel");
  EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_SearchItem")->currentText(), "発注日");
  EXPECT_EQ(w->rangeEntry().index(), 2);
  EXPECT_EQ(box(0)->text(), today);
  EXPECT_EQ(box(1)->text(), today);
  EXPECT_TRUE(option(u"Opt_DenpyoType", 0)->isChecked());
  EXPECT_TRUE(option(u"Opt_NewOrAgain", 0)->isChecked());
  EXPECT_EQ(w->text(u"Cmd_Print"), "印刷[F4]");
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  for (const auto& b : boxes.shown) ADD_FAILURE() << "message at start-up: " << b.text;
}

TEST_F(OstravelTest, EnterTakesAnOptionGroupAsOneStopAtItsChosenButton) {
  option(u"Opt_DenpyoType", 2)->setChecked(true);
  option(u"Opt_NewOrAgain", 1)->setChecked(true);
  focus(u"Cmb_SearchItem");
  const char* walk[] = {"Txt_Range(0)",      "Txt_Range(1)", "Opt_DenpyoType(2)", "Opt_NewOrAgain(1)",
                        "Cmd_Print",         "Cmd_Cancel",   "Cmb_SearchItem"};
  for (const char* next : walk) {
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), next);
  }
  // From any button of a group the walk leaves the group.
  focus(u"Opt_DenpyoType", 0);
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Opt_NewOrAgain(1)");
  EXPECT_TRUE(folder.page->documents.empty()) << "Enter on 印刷 moved on, it did not print";
}

TEST_F(OstravelTest, ThePrintKeyRunsWithTheBusyDisplayAndF4IsIgnoredMeanwhile) {
  range("2024/01/01", "2024/01/31");
  struct Seen {
    QString cancel, status;
    bool progress = false, printEnabled = true, menusEnabled = true;
  } seen;
  duringConfirm = [&] {
    if (confirmed.size() != 2) return;
    // The second confirmation comes while the window is busy from the first type.
    seen.cancel = w->text(u"Cmd_Cancel");
    seen.status = w->statusText();
    seen.progress = w->find(u"PBar_Print")->isVisible();
    seen.printEnabled = w->find(u"Cmd_Print")->isEnabled();
    seen.menusEnabled = w->menu(u"Mnu_File")->isEnabled();
  };
  // F4 pressed while the first type prints starts no second run.
  QTimer::singleShot(0, [&] { QTest::keyClick(w.get(), Qt::Key_F4); });
  focus(u"Txt_Range", 1);
  press(Qt::Key_F4);
  EXPECT_EQ(confirmed, (std::vector<std::string>{"ターンアラウンド1型", "ターンアラウンド2型"}));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kFinished);
  EXPECT_EQ(folder.page->documents.size(), 2u);
  EXPECT_EQ(seen.cancel, "中断");
  EXPECT_EQ(seen.status, "印刷中 - ターンアラウンド1型 (2/2)...");
  EXPECT_TRUE(seen.progress);
  EXPECT_FALSE(seen.printEnabled);
  EXPECT_FALSE(seen.menusEnabled);
  // Idle again: 閉じる without its key name, no bar.
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_TRUE(w->find(u"Cmd_Print")->isEnabled());
  EXPECT_FALSE(Gbl_PrintBusy);
  EXPECT_EQ(w->ctl<QProgressBar>(u"PBar_Print")->value(), 0);
}

// A short date typed into a range box and the print key pressed there: the box is not left, yet
// the run searches the date the box would show on leaving, not the typed text without its slashes
// (2024/1/4 would bound the range at 202414, past every day of 2024).
TEST_F(OstravelTest, ThePrintKeyInARangeBoxSearchesTheDateAsTheBoxWouldShowIt) {
  struct Case {
    int box;
    QString from, to;
    std::vector<std::string> confirmed;
    QString shown;
  } cases[] = {
      {1, "2024/01/01", "2024/1/4", {"ターンアラウンド1型"}, "2024/01/04"},
      // The type 1 slips of the 3rd and 4th printed above: the new issue from the 4th is type 2's.
      {0, "2024/1/4", "2024/01/31", {"ターンアラウンド2型"}, "2024/01/04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    confirmed.clear();
    boxes.shown.clear();
    range(c.from, c.to);
    focus(u"Txt_Range", c.box);
    press(Qt::Key_F4);
    EXPECT_EQ(confirmed, c.confirmed);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kFinished);
    EXPECT_EQ(box(c.box)->text(), c.shown);
  }
}

// No type 2 printer chosen on this PC: the type 1 forms are asked for and print, then the clerk is
// told that no printer is chosen, without first being asked to load type 2 forms into a printer
// without a name; no closing message follows.
TEST_F(OstravelTest, NoType2PrinterChosenIsSaidBeforeItsFormsAreAskedFor) {
  BatchFolder::setPrinter(1, "");
  std::vector<std::string> shown;  // questions and messages in order
  std::size_t messages = 0;
  const auto takeMessages = [&] {
    for (; messages < boxes.shown.size(); ++messages) shown.push_back(boxes.shown[messages].text);
  };
  w->confirmHook = [&](const std::string& type, const std::string& text) {
    takeMessages();
    shown.push_back(type + "|" + text);
    return 1;
  };
  range("2024/01/01", "2024/01/31");
  focus(u"Txt_Range", 1);
  press(Qt::Key_F4);
  takeMessages();
  EXPECT_EQ(shown, (std::vector<std::string>{"ターンアラウンド1型|伝票が 2 件検索されました。\r\n\r\nプリンタ " +
                                                 batchtest::kPrinter1 +
                                                 " にターンアラウンド1型用紙をセットし、\r\n<OK>ボタンを押してください。",
                                             kMsgNoPrinterChosen}));
  EXPECT_EQ(folder.page->documents.size(), 1u);
  EXPECT_TRUE(w->find(u"Cmd_Print")->isEnabled());
}

TEST_F(OstravelTest, EscDuringARunStopsItAndWhenIdleAsksToClose) {
  range("2024/01/01", "2024/01/31");
  // Esc arrives while the run lets the window handle its events before the first slip.
  duringConfirm = [&] {
    if (confirmed.size() == 1) QTimer::singleShot(0, [&] { QTest::keyClick(w.get(), Qt::Key_Escape); });
  };
  focus(u"Txt_Range", 0);
  press(Qt::Key_F4);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "印刷を中断しました。");
  EXPECT_EQ(confirmed.size(), 2u) << "the next type is still offered";
  EXPECT_TRUE(folder.page->documents.empty());
  EXPECT_TRUE(w->isVisible());

  boxes.answers = {plat::MsgResult::No};
  focus(u"Txt_Range", 0);
  press(Qt::Key_Escape);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, kMsgQuitProgram);
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Question);
  EXPECT_EQ(boxes.shown[1].buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(OstravelTest, ClosingDuringARunAsksWithNoPreselected) {
  range("2024/01/01", "2024/01/31");
  duringConfirm = [&] {
    if (confirmed.size() == 1) QTimer::singleShot(0, [&] { w->close(); });
  };
  boxes.answers = {plat::MsgResult::No, plat::MsgResult::Ok};
  w->Cmd_Print_Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, kMsgQuitWhilePrinting);
  EXPECT_EQ(boxes.shown[0].defaultButton, 1);
  EXPECT_EQ(boxes.shown[1].text, kFinished);
  EXPECT_EQ(folder.page->documents.size(), 2u);
  EXPECT_TRUE(w->isVisible());
}

// Yes to the closing question while type 1 prints: the program ends without asking for the type 2
// forms and without telling the clerk that the printing was stopped.
TEST_F(OstravelTest, YesToClosingDuringARunEndsWithoutAnotherQuestionOrMessage) {
  range("2024/01/01", "2024/01/31");
  duringConfirm = [&] {
    if (confirmed.size() == 1) QTimer::singleShot(0, [&] { w->close(); });
  };
  boxes.answers = {plat::MsgResult::Yes};
  w->Cmd_Print_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kMsgQuitWhilePrinting);
  EXPECT_EQ(confirmed, std::vector<std::string>{"ターンアラウンド1型"});
  EXPECT_TRUE(folder.page->documents.empty());
  EXPECT_FALSE(w->isVisible());
  testsupport::clearQuitRequest();
}

TEST_F(OstravelTest, TheSharedSettingsRecordIsWrittenBackAsItWasAtStartUp) {
  // Another PC's change to record 1 meanwhile is overwritten with what this start read.
  {
    ASSERT_TRUE(Fnc_SetDataPaths(true));
    ASSERT_TRUE(Fnc_OpenKanriFiles());
    Typ_Kanri other;
    other.Name[0] = "別の内容";
    ASSERT_TRUE(Fnc_WriteKanri(Kanri2Rec_PrintAll, other, kFileKanri2));
  }
  boxes.answers = {plat::MsgResult::Yes};
  ASSERT_TRUE(w->unload());
  ASSERT_TRUE(Fnc_SetDataPaths(true));
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  const Typ_Kanri after = printAllOnDisk();
  EXPECT_EQ(Fnc_CutAtNulAndTrim(after.Name[0], 1), "全体設定");
  EXPECT_EQ(after.Value1[5], 42);
  w.reset();
}

TEST_CHILD(ostravelFirstStart) { return testsupport::firstStartWaitingToComeForward<SFrm_Main>(); }

TEST(OstravelInstance, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  testsupport::MessageBoxRecorder boxes;
  BatchFolder folder;
  BatchFolder::closeFiles();
  const std::string exe = folder.dir.file("Ostravel");
  testsupport::expectSecondStartBringsTheFirstForward<SFrm_Main>(boxes, "ostravelFirstStart", exe, folder.prog, [] {
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0) << "the second start opened the data files";
  });

  // Once the first has ended, a start opens its window again.
  SFrm_Main again(QString::fromStdString(exe));
  EXPECT_TRUE(again.showForm());
  EXPECT_TRUE(again.isVisible());
  boxes.fallback = plat::MsgResult::Yes;
  EXPECT_TRUE(again.unload());
  clearQuitRequest();
}

TEST(PrintMessage, OkGivesOneAndCancelEscAndTheCloseBoxGiveTwo) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> answer;
    int result;
  };
  const Case cases[] = {
      {"OK", [](QWidget* d) { QTest::keyClick(d->findChild<QWidget*>("Cmd_OK"), Qt::Key_Space); }, 1},
      {"Enter", [](QWidget* d) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Return); }, 1},
      {"キャンセル", [](QWidget* d) { QTest::keyClick(d->findChild<QWidget*>("Cmd_Cancel"), Qt::Key_Space); }, 2},
      {"Esc", [](QWidget* d) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape); }, 2},
      {"close box", [](QWidget* d) { d->close(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString caption, type, described;
    const auto answerer = testsupport::actWhenShown([](QWidget* t) { return t->objectName() == "SFrm_PrintMessage"; },
                                                    [&](QWidget* t) {
                                                      caption = t->windowTitle();
                                                      type = t->findChild<QLabel*>("Lbl_Type")->text();
                                                      described = testsupport::spokenDescription(t);
                                                      c.answer(t);
                                                    });
    EXPECT_EQ(Fnc_ShowPrintMessage(nullptr, "ターンアラウンド1型", "本文"), c.result);
    EXPECT_EQ(caption, QCoreApplication::applicationName());
    EXPECT_EQ(type, "ターンアラウンド1型");
    // A screen reader names the dialog by its title alone: its message is its description.
    EXPECT_EQ(described, "ターンアラウンド1型の伝票を印刷します。\n本文");
  }
}
