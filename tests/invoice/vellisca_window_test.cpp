// Vellisca's main window driven by keys offscreen on a data folder with customers and slips:
// start-up, captions, the range boxes, the Enter walk, the lookup key, the busy display of a run,
// stopping it, and the two closing questions.
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/foundation/datetime.h"
#include "common/foundation/datapaths.h"
#include "invoice/app/main_window.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "platform/core/fault_filesystem.h"
#include "platform/gui/desktop.h"
#include "tests/support/modal_dialog.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/invoice/ui_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/second_start.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/unreadable_file.h"
#include "tests/support/screen_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

using namespace invoicetest;

namespace {

class VelliscaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲商店", .copy = 1});
    InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙商店"});
    for (int i = 0; i < 3; ++i) InvoiceFolder::save({.customer = 1, .aite = "A" + std::to_string(i)});
    InvoiceFolder::save({.customer = 2});
    InvoiceFolder::closeFiles();
    boxes.shown.clear();
    w = std::make_unique<SFrm_Main>(QString::fromStdString(folder.dir.file("Vellisca")));
    ASSERT_TRUE(showActive(w.get()));
  }
  void TearDown() override {
    boxes.fallback = plat::MsgResult::Yes;
    if (w && w->isVisible()) w->unload();
    w.reset();
    Gbl_PrintBusy = Gbl_PrintStop = false;
  }
  QLineEdit* box(int i) { return w->Txt_Range(i); }
  QString caption(const char16_t* name) { return w->text(name); }
  void focus(int i) {
    w->activateWindow();
    processUntil([&] { return w->isActiveWindow(); });
    box(i)->setFocus(Qt::TabFocusReason);
    processUntil([&] { return box(i)->hasFocus(); });
  }

  InvoiceFolder folder;
  testsupport::MessageBoxRecorder boxes;
  std::unique_ptr<SFrm_Main> w;
};

}  // namespace

TEST_F(VelliscaTest, StartUpCaptionsAndTheRangeBoxes) {
  std::string today;
  Fnc_CreateDateTime(QDate::currentDate().toString("yyyyMMdd").toStdString(), today, 1);
  EXPECT_EQ(w->windowTitle(), "Vellisca");
  EXPECT_EQ(box(0)->text().toStdString(), today);
  EXPECT_EQ(box(1)->text().toStdString(), today);
  EXPECT_TRUE(box(2)->text().isEmpty() && box(3)->text().isEmpty());
  EXPECT_EQ(caption(u"Cmd_Print"), "印刷[F4]");
  EXPECT_EQ(caption(u"Cmd_Cancel"), "閉じる[ESC]");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_FALSE(w->find(u"Text1")->isVisible());
  // The standard layout was written at start-up.
  EXPECT_GT(testsupport::readFileBytes(folder.prog + "/Data2/SPRINT.QVX").size(), 0u);
  // What a sighted clerk reads.
  EXPECT_EQ(box(0)->accessibleName(), "請求日(D):");
  EXPECT_EQ(box(2)->accessibleDescription(), "検索範囲を入力します。");
  expectNoClippedText(w.get());

  struct Case {
    int box;
    QString typed, shown;
  } cases[] = {
      {0, "2009/2/28", "2009/02/28"},
      {1, "20090305", "2009/03/05"},
      {0, "2009/02/30", ""},          // no such day
      {0, "2009/02/28xyz", "2009/02/28"},  // typing stops at ten bytes
      {2, "1234567890", "12345678"},  // eight bytes kept
      {3, "ｱｲｳｴｵｶｷｸｹ", "ｱｲｳｴｵｶｷｸ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    focus(c.box);
    EXPECT_EQ(w->statusText(), "検索範囲を入力します。");
    type(c.typed);
    press(Qt::Key_Tab);
    EXPECT_EQ(box(c.box)->text(), c.shown);
  }
  // Pasted text is cut the same way.
  box(0)->setText("2009/02/28/extra");
  EXPECT_EQ(box(0)->text(), "2009/02/28");
}

TEST_F(VelliscaTest, EnterWalksTheBoxesAndButtonsAndTheLookupKeyOnlyInCustomerBoxes) {
  focus(0);
  const char* walk[] = {"Txt_Range(1)", "Txt_Range(2)", "Txt_Range(3)", "Cmd_Print", "Cmd_Cancel", "Txt_Range(0)"};
  for (const char* next : walk) {
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), next);
  }
  EXPECT_TRUE(folder.page->documents.empty());  // Enter on 印刷 moved on, it did not print

  // The lookup key: the customer list in the number boxes, whose choice fills the box.
  for (int i : {0, 1, 2, 3}) {
    SCOPED_TRACE(i);
    focus(i);
    QString opened;
    // Closed as soon as it shows, before it may have the focus (a slow machine activates it late).
    const auto closer = testsupport::actWhenShown([](QWidget* m) { return m->isModal(); }, [&](QWidget* m) {
      opened = m->objectName();
      m->close();
    });
    const QString before = box(i)->text();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_F3);
    QTest::qWait(150);
    EXPECT_EQ(opened, i >= 2 ? QString("SFrm_TokuisakiHELP") : QString()) << i;
    EXPECT_EQ(box(i)->text(), before);
  }
}

TEST_F(VelliscaTest, RunShowsTheBusyDisplayAndEndsIdle) {
  box(0)->setText("2009/02/28");
  struct Seen {
    QString cancel, name, heard;
    bool progress = false, boxesEnabled = true, printEnabled = true, menusEnabled = true, busy = false;
  } seen;
  boxes.answers.push_back(plat::MsgResult::Ok);
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    boxes.shown.push_back(c);
    seen.cancel = w->text(u"Cmd_Cancel");
    seen.name = w->text(u"Text1");
    seen.heard = testsupport::spokenName(w->find(u"Text1"));
    seen.progress = w->find(u"PBar_Print")->isVisible();
    seen.boxesEnabled = box(0)->isEnabled() || box(3)->isEnabled();
    seen.printEnabled = w->find(u"Cmd_Print")->isEnabled();
    seen.menusEnabled = w->menu(u"Mnu_File")->isEnabled() || w->menu(u"Mnu_Tool")->isEnabled();
    seen.busy = Gbl_PrintBusy;
    return plat::MsgResult::Ok;
  });
  focus(0);
  QTest::keyClick(box(0), Qt::Key_F4);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "印刷が終了しました。");
  EXPECT_EQ(seen.cancel, "中断");
  EXPECT_EQ(seen.name, "乙商店");
  // The box that shows the customer is heard by what it is, not by the customer's name alone.
  EXPECT_EQ(seen.heard, "印刷中の得意先");
  EXPECT_TRUE(seen.progress);
  EXPECT_FALSE(seen.boxesEnabled);
  EXPECT_FALSE(seen.printEnabled);
  EXPECT_FALSE(seen.menusEnabled);
  EXPECT_TRUE(seen.busy);
  EXPECT_EQ(folder.page->documents.size(), 3u);  // page and copy, then the other customer
  // Idle again: 閉じる without its key, no bar, no name.
  EXPECT_EQ(caption(u"Cmd_Cancel"), "閉じる");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_FALSE(w->find(u"Text1")->isVisible());
  EXPECT_TRUE(box(0)->isEnabled() && w->menu(u"Mnu_File")->isEnabled());
  EXPECT_FALSE(Gbl_PrintBusy);
  EXPECT_EQ(w->ctl<QProgressBar>(u"PBar_Print")->value(), 0);

  // A bad billing date is refused by the run.
  boxes.shown.clear();
  plat::setMessageBoxHook({});
  testsupport::MessageBoxRecorder again;
  box(0)->setText("");
  w->Cmd_Print_Click();
  ASSERT_EQ(again.shown.size(), 1u);
  EXPECT_EQ(again.shown[0].text, "請求日が不正です。");
}

TEST_F(VelliscaTest, EscDuringARunStopsItAndAfterwardsAsksToClose) {
  box(0)->setText("2009/02/28");
  // Esc arrives while the run lets the window handle its events.
  QTimer::singleShot(0, [&] {
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w->find(u"Cmd_Cancel");
    QTest::keyClick(at, Qt::Key_Escape);
  });
  boxes.answers = {plat::MsgResult::Ok, plat::MsgResult::No};
  w->Cmd_Print_Click();
  ASSERT_GE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "印刷を中断しました。");
  EXPECT_LT(folder.page->documents.size(), 3u);
  EXPECT_TRUE(w->isVisible());  // Esc during the run did not close the window
  // Idle: Esc asks whether to end the program; No keeps it open.
  focus(0);
  QTest::keyClick(box(0), Qt::Key_Escape);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "プログラムを終了します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Question);
  EXPECT_EQ(boxes.shown[1].buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(VelliscaTest, ClosingDuringARunAsksAndNoLetsTheRunFinish) {
  box(0)->setText("2009/02/28");
  QTimer::singleShot(0, [&] { w->close(); });
  boxes.answers = {plat::MsgResult::No, plat::MsgResult::Ok};
  w->Cmd_Print_Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "現在印刷を行っています。\r\n印刷を中断しプログラムを終了しますか？");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Question);
  EXPECT_EQ(boxes.shown[0].defaultButton, 1);  // No preselected
  EXPECT_EQ(boxes.shown[1].text, "印刷が終了しました。");
  EXPECT_EQ(folder.page->documents.size(), 3u);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(VelliscaTest, MenusOpenTheirWindowsAndTheHelpPage) {
  std::vector<QUrl> opened;
  plat::setDesktopHook([&](const plat::DesktopCall& c) {
    opened.push_back(c.url);
    return true;
  });
  struct Case {
    const char16_t* menu;
    int index;
    const char* window;
  } cases[] = {
      {u"Mnu_Tool_Sub", 0, "SFrm_LayOut"},
      {u"Mnu_Tool_Sub", 99, "SFrm_SetPrinter"},
      {u"MENU_CalcInfo", -1, "SFrm_CalcInfo"},
      {u"Mnu_Help_Sub", 0, "SFrm_About"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    QString seen;
    // The window may not be active yet: the visible modal one is it.
    const auto closer = testsupport::actWhenShown([](QWidget* t) { return t->isModal(); }, [&](QWidget* t) {
      seen = t->objectName();
      t->close();
    });
    w->menu(c.menu, c.index)->trigger();
    QTest::qWait(100);
    EXPECT_EQ(seen, c.window);
  }
  EXPECT_EQ(w->menu(u"Mnu_File_Sub", 0)->shortcut(), QKeySequence("Ctrl+P"));
  w->menu(u"MENU_HELP1")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], plat::desktopUrl(QString::fromStdString(Gbl_HelpPath)));
  plat::setDesktopHook({});
  // 閉じる of the file menu asks as the close button does.
  boxes.answers = {plat::MsgResult::No};
  w->menu(u"Mnu_File_Sub", 99)->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "プログラムを終了します。\r\nよろしいですか？");
  EXPECT_TRUE(w->isVisible());
}

TEST_F(VelliscaTest, YesToTheClosingQuestionDuringARunEndsTheProgramAfterTheRunLoop) {
  box(0)->setText("2009/02/28");
  QTimer::singleShot(0, [&] { w->close(); });
  boxes.answers = {plat::MsgResult::Yes};
  w->Cmd_Print_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);  // no closing message of the run
  EXPECT_EQ(w->lastRun().end, invoice::RunOutcome::End::Quit);
  EXPECT_FALSE(w->isVisible());
  for (const auto& d : folder.page->documents) EXPECT_TRUE(d.ended || d.aborted);
  w.reset();
  clearQuitRequest();
}

TEST_CHILD(velliscaFirstStart) { return testsupport::firstStartWaitingToComeForward<SFrm_Main>(); }

TEST(VelliscaInstance, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder folder;
  InvoiceFolder::closeFiles();
  testsupport::expectSecondStartBringsTheFirstForward<SFrm_Main>(boxes, "velliscaFirstStart",
                                                                 folder.dir.file("Vellisca"), folder.prog);
}

// A data folder whose slip files cannot be opened: the message, and no window.
TEST(VelliscaStart, FileSetThatCannotBeOpenedEndsTheStart) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder folder;
  InvoiceFolder::closeFiles();
  // The slip header file refuses every open, as one the clerk may not write does.
  testsupport::UnreadableFile refused(folder.data + "/DHEAD.QVX", testsupport::UnreadableFile::Fails::AnyOpen);
  {
    SFrm_Main w(QString::fromStdString(folder.dir.file("Vellisca")));
    EXPECT_FALSE(w.showForm());
  }
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "伝票ファイルがオープンできません。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
  clearQuitRequest();
}

namespace {

// A Vellisca stopped in a registering of a print text after the layout's log was flushed, before any
// byte reached SPRINT2: the record waits in the log for the next start to redo.
void leaveRegisteringCutShort() {
  ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles());
  {
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    plat::ScopedFileSystem use(faults);
    faults.armAt(plat::FaultFileSystem::Mode::Crash, "write SPRINT2.QVX");
    Typ_PrintText text;
    text.Text = "御請求書（再発行）";
    invoice::writeLayout([&] { return Fnc_WriteSeikyuText(Sprint2Rec_Text, text); });
    EXPECT_TRUE(faults.crashed());
    Fnc_CloseAllFiles();
  }
  InvoiceFolder::closeFiles();
}

}  // namespace

// Layout files damaged by whatever cut or overwrote them: the start says so and goes on, so that the
// clerk can mend the layout in its settings; a layout as the windows store it starts without a word.
TEST(VelliscaStart, ADamagedLayoutIsToldAtStart) {
  const std::string damaged = "レイアウトファイルが壊れています。\r\nレイアウト設定を確認して下さい。";
  const auto patch = [](const std::string& path, std::size_t at, const std::string& bytes) {
    std::string all = testsupport::readFileBytes(path);
    all.resize(std::max(all.size(), at + bytes.size()), '\0');
    all.replace(at, bytes.size(), bytes);
    testsupport::writeFileBytes(path, all);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string nanBytes(reinterpret_cast<const char*>(&nan), 4);
  const struct {
    const char* what;
    std::function<void(const std::string& data2)> damage;
    bool told;
    const char* failing = nullptr;  // an operation of the start that the disk refuses
  } cases[] = {
      {"the standard layout", [](const std::string&) {}, false},
      {"a new, empty layout", [](const std::string& d) { testsupport::writeFileBytes(d + "/SPRINT.QVX", ""); }, false},
      // The standard layout is not written: without the word the clerk would run invoices with none.
      {"a new layout the disk cannot take",
       [](const std::string& d) { testsupport::writeFileBytes(d + "/SPRINT.QVX", ""); }, true, "write SPRINT.JNL"},
      {"SPRINT cut short in the used part of its last record",
       [](const std::string& d) {
         std::string all = testsupport::readFileBytes(d + "/SPRINT.QVX");
         testsupport::writeFileBytes(d + "/SPRINT.QVX", all.substr(0, all.size() - 200));
       },
       true},
      // Cut at a record's end, as a copy or a disk stopped at a block leaves it: what is gone reads
      // blank, so the items would print as nothing.
      {"SPRINT cut short at a block's end",
       [](const std::string& d) { ASSERT_EQ(::truncate((d + "/SPRINT.QVX").c_str(), 4096), 0); }, true},
      {"SPRINT2 without the text of its last item (page total, record 250)",
       [](const std::string& d) { ASSERT_EQ(::truncate((d + "/SPRINT2.QVX").c_str(), 249 * 256), 0); }, true},
      // Past item 200 SPRINT2 holds no text a window shows or an invoice prints.
      {"SPRINT2 up to the text of its last item",
       [](const std::string& d) { ASSERT_EQ(::truncate((d + "/SPRINT2.QVX").c_str(), 250 * 256), 0); }, false},
      // PosX of item 5 (record 55), at byte 70 of the record.
      {"an item placed at no number", [&](const std::string& d) { patch(d + "/SPRINT.QVX", 54 * 256 + 70, nanBytes); },
       true},
      // A text pasted into the item editor keeps the tab and the line break it was copied with.
      {"a print text pasted with a tab and a line break",
       [&](const std::string& d) { patch(d + "/SPRINT2.QVX", 49 * 256, std::string("A\tB\r\n", 6)); }, false},
      {"a print text that is no Shift-JIS",
       [&](const std::string& d) { patch(d + "/SPRINT2.QVX", 49 * 256, std::string("\x81\x20\xFF", 3)); }, true},
      // Grown by a damaged disk far past any memory (sparse: it takes no room on the disk).
      {"SPRINT grown to terabytes",
       [](const std::string& d) { ASSERT_EQ(::truncate((d + "/SPRINT.QVX").c_str(), off_t{1} << 42), 0); }, true},
      {"SPRINT2 grown to terabytes",
       [](const std::string& d) { ASSERT_EQ(::truncate((d + "/SPRINT2.QVX").c_str(), off_t{1} << 42), 0); }, true},
      // A registering cut short after its record was flushed, which the start cannot redo: the
      // records read as sound, but the registering may be half in them.
      {"a registering cut short that cannot be put back", [](const std::string&) { leaveRegisteringCutShort(); },
       true, "write SPRINT2.QVX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder folder;
    InvoiceFolder::closeFiles();
    c.damage(folder.prog + "/Data2");
    plat::FaultFileSystem faults;
    std::optional<plat::ScopedFileSystem> disk;
    if (c.failing) {
      faults.armAt(plat::FaultFileSystem::Mode::Fail, c.failing);
      disk.emplace(faults);
    }
    SFrm_Main w(QString::fromStdString(folder.dir.file("Vellisca")));
    ASSERT_TRUE(w.showForm());
    if (c.failing) {
      EXPECT_TRUE(faults.failed());
      disk.reset();
    }
    if (c.told) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, damaged);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    } else {
      EXPECT_TRUE(boxes.shown.empty()) << boxes.last()->text;
    }
    boxes.fallback = plat::MsgResult::Yes;
    w.unload();
  }
}
