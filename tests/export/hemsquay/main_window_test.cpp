// Hemsquay's window driven by keys offscreen on a data folder of slips saved through the slip
// store: start-up, the range boxes per search item, the Enter walk over the option groups, a run
// with its busy display and the saved workbook read back, the stop, every failure ending without
// the completion message and without a file, the search messages, the closing questions and the
// tool menu's dialogs.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/foundation/codec.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "export/hemsquay/main_window.h"
#include "tests/export/hemsquay/slip_export_folder.h"
#include "tests/export/xlsx_readback.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/stopped_slip_rebuild.h"

using hemsquay::SFrm_Main;
using hemsquaytest::SlipExportFolder;
using plat::MsgIcon;
using plat::MsgResult;
using testsupport::focusedName;
using testsupport::press;

namespace {

constexpr const char* kAsk3 = "該当する伝票が 3 件検索されました。\r\n出力を実行しますか？";

class HemsquayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slips = {SlipExportFolder::saveLines(2, "a", "20240103"), SlipExportFolder::saveLines(1, "b", "20240104"),
             SlipExportFolder::saveLines(3, "c", "20240105")};
    batchtest::BatchFolder::closeFiles();
    boxes.shown.clear();
    w = std::make_unique<SFrm_Main>(QString::fromStdString(f.folder.dir.file("Hemsquay")));
    ASSERT_TRUE(w->showForm());
    w->activateWindow();
    ASSERT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
  }
  void TearDown() override {
    boxes.fallback = MsgResult::Yes;
    if (w && w->isVisible()) w->unload();
    w.reset();
  }
  QLineEdit* box(int i) { return w->ctl<QLineEdit>(u"Txt_Range", i); }
  QRadioButton* option(const char16_t* name, int i) { return w->ctl<QRadioButton>(name, i); }
  void focus(const char16_t* name, int i = -1) {
    w->find(name, i)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return w->find(name, i)->hasFocus(); }));
  }
  void january() {
    box(0)->setText("2024/01/01");
    box(1)->setText("2024/01/31");
  }
  // Runs the export by the run key with the question answered Yes; `during` runs when the run
  // first lets the window handle its events, before the first slip.
  void runByKey(std::function<void()> during = {}) {
    if (boxes.answers.empty()) boxes.answers = {MsgResult::Yes};
    focus(u"Txt_Range", 1);
    if (during) QTimer::singleShot(0, during);
    press(Qt::Key_F4);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
  void expectIdle() {
    EXPECT_FALSE(w->Gbl_OutputBusy);
    EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
    EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
    EXPECT_TRUE(w->find(u"Cmd_Print")->isEnabled());
    EXPECT_TRUE(w->menu(u"Mnu_File")->isEnabled());
    EXPECT_EQ(w->ctl<QProgressBar>(u"PBar_Print")->value(), 0);
  }

  SlipExportFolder f;
  testsupport::MessageBoxRecorder boxes;
  std::vector<std::int32_t> slips;
  std::unique_ptr<SFrm_Main> w;
};

TEST_F(HemsquayTest, StartUpShowsTheOrderDateRangeOfTodayTheFirstOptionsAndKeyNames) {
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  EXPECT_EQ(w->windowTitle(), "Hemsquay");
  EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_SearchItem")->currentText(), "発注日");
  EXPECT_EQ(w->rangeEntry().index(), 2);
  EXPECT_EQ(box(0)->text(), today);
  EXPECT_EQ(box(1)->text(), today);
  for (const char16_t* group : {u"Opt_OutTani", u"Opt_Pattern", u"Opt_OutLevel"})
    EXPECT_TRUE(option(group, 0)->isChecked());
  EXPECT_EQ(w->text(u"Cmd_Print"), "出力[F4]");
  expectIdle();
  EXPECT_TRUE(texts().empty());
}

TEST_F(HemsquayTest, EachSearchItemSetsUpTheRangeBoxesAndSearchesItsOwnTable) {
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  struct Case {
    int down;            // Down presses from 自社伝票№
    const char* item;
    QString typed, shown;  // what typing gives in an empty box
    QString start;       // what the boxes hold when the item is chosen
  } cases[] = {
      {0, "自社伝票№", "12ab/-345678901", "12345678", ""},
      {1, "相手先伝票№", "AB-12/xyz9999999", "AB-12/xyz99", ""},
      {2, "発注日", "2024/0a1/05", "2024/01/05", today},
      {3, "納品日", "x2024/02/29", "2024/02/29", today},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    focus(u"Cmb_SearchItem");
    press(Qt::Key_Home);
    for (int i = 0; i < c.down; ++i) press(Qt::Key_Down);
    EXPECT_EQ(w->rangeEntry().index(), c.down);
    EXPECT_EQ(box(0)->text(), c.start);
    EXPECT_EQ(box(1)->text(), c.start);
    focus(u"Txt_Range", 0);
    box(0)->clear();
    testsupport::type(c.typed);
    EXPECT_EQ(box(0)->text(), c.shown);
  }
  // The own slip numbers 2 to 3 find the second and third slips.
  focus(u"Cmb_SearchItem");
  press(Qt::Key_Home);
  box(0)->setText("2");
  box(1)->setText("3");
  boxes.answers = {MsgResult::No};
  w->Cmd_Print_Click();
  EXPECT_EQ(texts(), (std::vector<std::string>{"該当する伝票が 2 件検索されました。\r\n出力を実行しますか？"}));
}

TEST_F(HemsquayTest, EnterTakesEachOptionGroupAsOneStopAtItsChosenButtonAndStopsAfterOneRound) {
  option(u"Opt_OutTani", 1)->setChecked(true);
  option(u"Opt_OutLevel", 1)->setChecked(true);
  focus(u"Cmb_SearchItem");
  auto field = [&](const char16_t* name, int i = -1) { return w->find(name, i)->palette().color(QPalette::Base); };
  EXPECT_EQ(field(u"Cmb_SearchItem"), form::toQColor(Gbl_FocusColor));
  const char* walk[] = {"Txt_Range(0)", "Txt_Range(1)", "Opt_OutTani(1)", "Opt_Pattern(0)", "Opt_OutLevel(1)",
                        "Cmd_Print",    "Cmd_Cancel",   "Cmb_SearchItem"};
  for (const char* next : walk) {
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), next);
    if (std::string(next) == "Txt_Range(0)") {
      EXPECT_EQ(field(u"Cmb_SearchItem"), form::toQColor(Gbl_NormalColor));
      EXPECT_EQ(field(u"Txt_Range", 0), form::toQColor(Gbl_FocusColor));
      EXPECT_EQ(w->statusText(), "検索範囲を入力します。");
    }
    if (std::string(next) == "Opt_OutTani(1)") { EXPECT_EQ(w->statusText(), "出力単位を選択します。"); }
  }
  // From the button not chosen the walk leaves the group too.
  focus(u"Opt_OutTani", 0);
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Opt_Pattern(0)");
  EXPECT_TRUE(texts().empty()) << "Enter on 出力 moved on, it did not export";
  // With nothing that can take the focus the walk gives up instead of going round for ever.
  for (QWidget* c : w->findChildren<QWidget*>()) c->setEnabled(false);
  w->Fnc_NextControlFocus();
  for (QWidget* c : w->findChildren<QWidget*>()) c->setEnabled(true);
}

TEST_F(HemsquayTest, TheRunKeyExportsWithTheBusyDisplayIgnoresItselfMeanwhileAndShowsTheWorkbook) {
  january();
  struct Seen {
    QString cancel, status;
    bool progress = false, printEnabled = true, menusEnabled = true, rangeEnabled = true;
    int value = -1, max = -1;
  } seen;
  runByKey([&] {
    // Inside the run, before the first slip: the run key starts nothing.
    QTest::keyClick(w.get(), Qt::Key_F4);
    seen.cancel = w->text(u"Cmd_Cancel");
    seen.progress = w->find(u"PBar_Print")->isVisible();
    seen.printEnabled = w->find(u"Cmd_Print")->isEnabled();
    seen.menusEnabled = w->menu(u"Mnu_Tool")->isEnabled();
    seen.rangeEnabled = box(0)->isEnabled();
    QTimer::singleShot(0, [&] {  // the next slip's turn
      seen.status = w->statusText();
      seen.value = w->ctl<QProgressBar>(u"PBar_Print")->value();
      seen.max = w->ctl<QProgressBar>(u"PBar_Print")->maximum();
    });
  });
  EXPECT_EQ(texts(), (std::vector<std::string>{kAsk3, hemsquay::kMsgExportFinished}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);
  EXPECT_EQ(seen.cancel, "中断[ESC]");
  EXPECT_TRUE(seen.progress);
  EXPECT_FALSE(seen.printEnabled);
  EXPECT_FALSE(seen.menusEnabled);
  EXPECT_FALSE(seen.rangeEnabled);
  EXPECT_EQ(seen.status, "出力中(1/3)...");
  EXPECT_EQ(seen.value, 1);
  EXPECT_EQ(seen.max, 3);
  expectIdle();
  // One workbook, named after its sheet, opened with the desktop's program.
  ASSERT_EQ(f.documents().size(), 1u);
  const std::string name = f.documents()[0];
  EXPECT_TRUE(QRegularExpression("^伝票出力\\d{14}\\.xlsx$").match(QString::fromStdString(name)).hasMatch()) << name;
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].url.toLocalFile().toStdString(), w->lastWorkbook());
  const QJsonObject book = exporttest::readBack(w->lastWorkbook());
  EXPECT_EQ(book["sheets"].toArray().at(0).toString().toStdString() + ".xlsx", name);
  // Per line: six rows, in the order of the search; 装飾なし leaves the sheet plain.
  const char* names[] = {"a1", "a2", "b1", "c1", "c2", "c3"};
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(exporttest::cellOf(book, ("S" + std::to_string(r + 2)).c_str())["v"].toString().left(2), names[r]);
  EXPECT_FALSE(book["cells"].toObject().contains("A8"));
  EXPECT_TRUE(book["titles"].isNull());
  EXPECT_TRUE(exporttest::cellOf(book, "A1")["fill"].isNull());
  EXPECT_TRUE(exporttest::cellOf(book, "A1")["top"].isNull());
}

TEST_F(HemsquayTest, PrintDecorationPerSlipFramesTheSheetGreysTheHeadingsAndRepeatsThem) {
  january();
  option(u"Opt_OutTani", 1)->setChecked(true);
  option(u"Opt_OutLevel", 1)->setChecked(true);
  runByKey();
  ASSERT_EQ(texts().back(), hemsquay::kMsgExportFinished);
  const QJsonObject book = exporttest::readBack(w->lastWorkbook());
  EXPECT_EQ(book["titles"].toString(), "$1:$1");
  // Per slip: 33 columns (A to AG), three rows under the headings.
  struct Look {
    const char* address;
    const char *top, *bottom, *left, *right;
    bool grey;
  } looks[] = {
      {"A1", "thin", "thin", "thin", "hair", true},
      {"AG1", "thin", "thin", "hair", "thin", true},
      {"B3", "hair", "hair", "hair", "hair", false},
      {"AG4", "hair", "thin", "hair", "thin", false},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.address);
    const QJsonObject c = exporttest::cellOf(book, l.address);
    EXPECT_EQ(c["top"].toString(), l.top);
    EXPECT_EQ(c["bottom"].toString(), l.bottom);
    EXPECT_EQ(c["left"].toString(), l.left);
    EXPECT_EQ(c["right"].toString(), l.right);
    EXPECT_EQ(c["fill"].toString() == "FFAEAEAE", l.grey);
  }
  EXPECT_FALSE(book["cells"].toObject().contains("A5"));
  EXPECT_EQ(exporttest::cellOf(book, "AG1")["v"], "請求日");
}

TEST_F(HemsquayTest, TheSearchMessagesAndANoLeaveTheWindowIdleWithNothingWritten) {
  // Entries of the order-date table for headers never saved, 255 lines each and `rest` in the
  // last, take the total to the limit; the questions are answered No, so no slip is read.
  const idx::Table orders = idx::slipTable(2, false);
  Typ_Kanri counts;
  ASSERT_TRUE(Fnc_ReadKanri(KanriRec_Denpyo, counts));
  counts.Value1[kDenpyoHeadCount] += 300;
  ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Denpyo, counts));
  std::int32_t nextRec = 10;
  auto addLines = [&](int slipsOf255, int rest) {
    std::int64_t pos = 0;
    std::string bytes;
    ASSERT_TRUE(idx::positionOf(orders, slips[2], pos));
    ASSERT_TRUE(idx::readEntry(orders, pos, bytes));
    Typ_DenpyoSearch e;
    codec::decode(bytes, e);
    for (int i = 0; i <= slipsOf255; ++i) {
      e.RecNo = nextRec++;
      e.Flag[1] = static_cast<std::uint8_t>(i < slipsOf255 ? 255 : rest);
      ASSERT_TRUE(idx::insert(orders, codec::encode(e)));
    }
  };
  struct Case {
    const char* what;
    QString from, to;
    std::function<void()> setUp;
    MsgResult answer;
    std::string text;
    MsgIcon icon;
  } cases[] = {
      {"no slip in the range", "2023/01/01", "2023/12/31", [] {}, MsgResult::Ok,
       hemsquay::kMsgNoSlips, MsgIcon::Exclamation},
      {"No to the question", "2024/01/01", "2024/01/31", [] {}, MsgResult::No, kAsk3, MsgIcon::Question},
      // 2 + 1 + 3 lines of the saved slips, 256 x 255 and 254 more: 65534 exactly, then one more.
      {"65534 lines go on to the question", "2024/01/01", "2024/01/31", [&] { addLines(256, 254 - 6); },
       MsgResult::No, "該当する伝票が 260 件検索されました。\r\n出力を実行しますか？", MsgIcon::Question},
      {"65535 lines are refused", "2024/01/01", "2024/01/31", [&] { addLines(0, 1); }, MsgResult::Ok,
       hemsquay::kMsgTooManyLines, MsgIcon::Exclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    box(0)->setText(c.from);
    box(1)->setText(c.to);
    boxes.shown.clear();
    boxes.answers = {c.answer};
    w->Cmd_Print_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].icon, c.icon);
    expectIdle();
    EXPECT_TRUE(f.documents().empty());
  }
  // Per slip the same limit holds.
  option(u"Opt_OutTani", 1)->setChecked(true);
  boxes.shown.clear();
  w->Cmd_Print_Click();
  EXPECT_EQ(texts(), (std::vector<std::string>{hemsquay::kMsgTooManyLines}));
}

// The run key pressed in the range box where a short date was typed: the box keeps the focus, yet
// the search takes the date the box shows once left (2024/1/4 without its slashes, 202414, would
// reach past every day of 2024 as the upper bound and above them all as the lower one).
TEST_F(HemsquayTest, TheRunKeyInARangeBoxSearchesTheDateAsTheBoxWouldShowIt) {
  struct Case {
    int box;
    QString from, to;
    std::string question;
  } cases[] = {
      {1, "2024/01/01", "2024/1/4", "該当する伝票が 2 件検索されました。\r\n出力を実行しますか？"},
      {0, "2024/1/4", "2024/01/31", "該当する伝票が 2 件検索されました。\r\n出力を実行しますか？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    box(0)->setText(c.from);
    box(1)->setText(c.to);
    boxes.shown.clear();
    boxes.answers = {MsgResult::No};
    focus(u"Txt_Range", c.box);
    press(Qt::Key_F4);
    EXPECT_EQ(texts(), std::vector<std::string>{c.question});
    EXPECT_EQ(box(c.box)->text(), "2024/01/04");
    expectIdle();
  }
}

// Slips that a crashed rebuild left marked (the mark alone, or the real key rebuild stopped at the
// billing-date check file, its tables emptied): the search of every item says the keys are damaged
// instead of that it failed or found nothing, and writes nothing. Mended (the mark taken away, or
// the rebuild run to its end), the slips are found again.
TEST_F(HemsquayTest, MarkedSlipsSayTheKeysAreDamaged) {
  auto choose = [&](int item) {
    focus(u"Cmb_SearchItem");
    press(Qt::Key_Home);
    for (int i = 0; i < item; ++i) press(Qt::Key_Down);
    ASSERT_EQ(w->rangeEntry().index(), item);
  };
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "key rebuild stopped" : "mark left");
    if (stopped) testsupport::leaveSlipKeyRebuildStopped();
    else testsupport::leaveRebuildMark(idx::Ledger::Slips);
    for (int item : {0, 1, 2, 3}) {
      SCOPED_TRACE(item);
      choose(item);
      box(0)->setText("1");
      box(1)->setText("9");
      boxes.shown.clear();
      runByKey();
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
      EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
      expectIdle();
      EXPECT_TRUE(f.documents().empty());
    }
    if (stopped) testsupport::runSlipKeyRebuild();
    else ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(idx::Ledger::Slips)));
    choose(2);
    january();
    boxes.shown.clear();
    boxes.answers = {MsgResult::No};
    runByKey();
    EXPECT_EQ(texts(), std::vector<std::string>{kAsk3});
  }
}

TEST_F(HemsquayTest, EscDuringARunStopsItWithoutAFileAndWhenIdleAsksToClose) {
  january();
  option(u"Opt_OutLevel", 1)->setChecked(true);
  runByKey([&] { QTest::keyClick(w.get(), Qt::Key_Escape); });
  EXPECT_EQ(texts(), (std::vector<std::string>{kAsk3, hemsquay::kMsgExportStopped}));
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);
  EXPECT_TRUE(f.documents().empty());
  EXPECT_TRUE(f.opened.empty());
  expectIdle();

  boxes.answers = {MsgResult::No};
  focus(u"Txt_Range", 0);
  press(Qt::Key_Escape);
  EXPECT_EQ(boxes.shown.back().text, hemsquay::kMsgQuitProgram);
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Question);
  EXPECT_EQ(boxes.shown.back().buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(HemsquayTest, EveryFailureEndsWithTheFailureMessageAndNoWorkbook) {
  january();
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string text;
  } cases[] = {
      {"a pattern without columns", [] { SlipExportFolder::setPattern(Kanri2Rec_XlsMeisai1, {}); },
       hemsquay::kMsgExportFailed},
      {"no documents folder", [&] { plat::sheet::setDocumentsFolder(f.docs.file("gone")); },
       std::string(hemsquay::kMsgExportFailed) + "\r\n保存先のフォルダがありません: " + f.docs.file("gone")},
      {"no program opens the workbook", [&] { f.openerWorks = false; }, ""},
      // Last: the damaged slip stays so.
      {"a slip that cannot be read",
       [&] { SlipExportFolder::changeStoredHead(slips[1], [](Typ_DenpyoHead& h) { h.MeisaiRecNo[0] = -2; }); },
       hemsquay::kMsgExportFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a folder as the first left it, with its own fault.
    SlipExportFolder::setPattern(Kanri2Rec_XlsMeisai1, [] {
      std::vector<int> all;
      for (int k = 1; k <= 52; ++k) all.push_back(k);
      return all;
    }());
    c.setUp();
    boxes.shown.clear();
    runByKey();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
    if (c.text.empty()) { EXPECT_EQ(boxes.shown[1].text.rfind(hemsquay::kMsgExportFailed, 0), 0u) << boxes.shown[1].text; }
    else EXPECT_EQ(boxes.shown[1].text, c.text);
    EXPECT_FALSE(boxes.sawText(hemsquay::kMsgExportFinished));
    EXPECT_TRUE(f.documents().empty());
    EXPECT_TRUE(w->lastWorkbook().empty());
    expectIdle();
    plat::sheet::setDocumentsFolder(f.docs.path());
    f.openerWorks = true;
  }
}

TEST_F(HemsquayTest, ClosingDuringARunAsksWithNoPreselectedAndYesDiscardsTheWorkbookAndEnds) {
  january();
  // No: the run goes on to its end.
  boxes.answers = {MsgResult::Yes, MsgResult::No};
  runByKey([&] { w->close(); });
  EXPECT_EQ(texts(), (std::vector<std::string>{kAsk3, hemsquay::kMsgQuitWhileExporting, hemsquay::kMsgExportFinished}));
  EXPECT_EQ(boxes.shown[1].defaultButton, 1);
  EXPECT_EQ(f.documents().size(), 1u);
  ASSERT_TRUE(w->isVisible());

  // Yes: no more messages, no second workbook, the program ends.
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes, MsgResult::Yes};
  runByKey([&] { w->close(); });
  EXPECT_EQ(texts(), (std::vector<std::string>{kAsk3, hemsquay::kMsgQuitWhileExporting}));
  EXPECT_EQ(f.documents().size(), 1u);
  EXPECT_FALSE(w->isVisible());
  testsupport::clearQuitRequest();
}

TEST_F(HemsquayTest, TheToolMenuOpensTheChooserOfEachUnitAndTheSettingsAndKeepsTheRange) {
  box(0)->setText("2024/01/02");
  box(1)->setText("2024/01/30");
  struct Case {
    const char16_t* menu;
    int index;
    QString caption;
  } cases[] = {
      {u"Mnu_Tool_Sub1", 0, "Excel出力項目設定 [明細]"},
      {u"Mnu_Tool_Sub1", 1, "Excel出力項目設定 [伝票]"},
      {u"Mnu_Tool_Sub", 99, "Excel出力設定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    // The dialog is answered once it shows, however long that takes on a busy machine: Esc first,
    // then its close box should Esc not have closed it.
    QString seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || !dialog->isVisible()) return;
      if (!seen.isEmpty()) return void(dialog->close());
      seen = dialog->windowTitle();
      QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    });
    answer.start(20);
    w->menu(c.menu, c.index)->trigger();
    answer.stop();
    EXPECT_EQ(seen, c.caption);
    EXPECT_EQ(box(0)->text(), "2024/01/02");
    EXPECT_EQ(box(1)->text(), "2024/01/30");
  }
  EXPECT_EQ(w->Gbl_OutTani, 1);
}

}  // namespace
