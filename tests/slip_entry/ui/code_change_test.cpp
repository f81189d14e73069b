// The own slip number change dialog behind the hidden Tools entry: its checks, its messages, and
// the slip's entry in the own-number table moved where the new number belongs.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <cstring>
#include <functional>
#include <optional>

#include "common/foundation/write_ahead_log.h"
#include "common/index/engine.h"
#include "common/index/session.h"
#include "slip_entry/core/slip_journal.h"
#include "slip_entry/ui/code_change.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

TEST_CHILD(tarnwickHoldSlipHead) { return testsupport::holdRecordLockChild(); }

namespace {

class CodeChange : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
  }
  // Saves n slips from the keys: own numbers 1..n, record numbers 1..n.
  std::unique_ptr<SFrm_Main> windowWithSlips(int n) {
    auto w = openWindow(folder);
    if (!w) return nullptr;
    for (int i = 0; i < n; ++i) {
      boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
      keySlip("12", {{"1", "1"}});
    }
    boxes.shown.clear();
    return w;
  }
  // Opens the dialog from the hidden menu entry and lets `keys` drive it; false when it did not
  // show up.
  static bool inDialog(SFrm_Main& w, const std::function<void(SFrm_CodeChange&)>& keys) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<SFrm_CodeChange*>(t); d && d->isVisible() && d->isLoaded()) {
          seen = true;
          d->activateWindow();
          EXPECT_TRUE(processUntil([&] { return d->isActiveWindow() && QApplication::focusWidget(); }));
          keys(*d);
          if (d->isLoaded()) d->unload();
        }
    });
    w.menu(u"MENU_ChangeCode")->trigger();
    w.activateWindow();
    EXPECT_TRUE(processUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }));
    return seen;
  }
  // The own numbers in own-number order, walked with ▼ from a new slip.
  static std::vector<QString> order(SFrm_Main& w) {
    w.Text1()->setFocus();
    press(Qt::Key_F6);
    std::vector<QString> seen;
    for (int i = 0; i < 10; ++i) {
      press(Qt::Key_F10);
      if (!seen.empty() && seen.back() == w.Text1()->text()) break;
      seen.push_back(w.Text1()->text());
    }
    return seen;
  }
  static void callUp(SFrm_Main& w, const QString& number) {
    w.Text1()->setFocus();
    enter(number);
  }

  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(CodeChange, TheEntryIsCreatedHiddenAndTheDialogShowsTheOldNumberAndTheKeys) {
  auto w = windowWithSlips(1);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isVisible());
  callUp(*w, "1");
  QString caption, oldNo, status, backStatus, register_, back;
  bool oldEnabled = true;
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange& d) {
    caption = d.windowTitle();
    oldNo = d.text(u"Text1", 0);
    oldEnabled = d.find(u"Text1", 0)->isEnabled();
    register_ = d.text(u"Command1", 0);
    back = d.text(u"Command1", 1);
    status = d.statusText();
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    backStatus = d.statusText();
    press(Qt::Key_Escape);
  }));
  EXPECT_EQ(caption, "自社伝票№変更");
  EXPECT_EQ(oldNo, "1");
  EXPECT_FALSE(oldEnabled);
  EXPECT_EQ(register_, "登録[F7]");
  EXPECT_EQ(back, "戻る[ESC]");
  EXPECT_EQ(status, "新しい自社伝票№を入力します。");
  EXPECT_EQ(backStatus, "前の画面に戻ります。");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(1));
}

// Same number, no number, another slip's number: each its message; the first two keep the dialog
// open, digits only reach the box.
TEST_F(CodeChange, RefusedNumbersChangeNothing) {
  auto w = windowWithSlips(2);
  ASSERT_TRUE(w);
  callUp(*w, "1");
  std::vector<bool> openAfter;
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange& d) {
    type("1");
    press(Qt::Key_F7);
    openAfter.push_back(d.isLoaded());
    d.find(u"Text1", 1)->setFocus();
    d.ctl<QLineEdit>(u"Text1", 1)->selectAll();
    type("a ");  // no digits: they do not reach the box
    press(Qt::Key_Backspace);
    EXPECT_EQ(d.text(u"Text1", 1), "");
    press(Qt::Key_F7);
    openAfter.push_back(d.isLoaded());
    d.find(u"Text1", 1)->setFocus();
    type("000");  // the plain number 0
    press(Qt::Key_F7);
    openAfter.push_back(d.isLoaded());
    d.find(u"Text1", 1)->setFocus();
    d.ctl<QLineEdit>(u"Text1", 1)->selectAll();
    type("0002");  // slip 2's number
    press(Qt::Key_F7);
    openAfter.push_back(d.isLoaded());
  }));
  ASSERT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown[0].text, "同じ番号です。");
  EXPECT_EQ(boxes.shown[1].text, "変更番号を入力して下さい。");
  EXPECT_EQ(boxes.shown[2].text, "変更番号を入力して下さい。");
  EXPECT_EQ(boxes.shown[3].text, "同一自社伝票№が存在します。");
  for (const auto& b : boxes.shown) EXPECT_EQ(b.icon, MsgIcon::Exclamation) << b.text;
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(1));
  EXPECT_EQ(order(*w), (std::vector<QString>{"1", "2"}));
}

// Renumbered slips move in own-number order: inside a block by shifting the entries between, at
// its ends and past them through the engine; the table stays sound either way.
TEST_F(CodeChange, ARenumberedSlipMovesToItsPlaceInOwnNumberOrder) {
  auto w = windowWithSlips(5);
  ASSERT_TRUE(w);
  struct Case {
    const char* from;
    const char* to;
    std::vector<QString> order;
  };
  const Case cases[] = {
      {"5", "50", {"1", "2", "3", "4", "50"}},  // the block's last entry
      {"2", "45", {"1", "3", "4", "45", "50"}},  // inside the block, moving up
      {"45", "2", {"1", "2", "3", "4", "50"}},   // inside, moving down
      {"1", "60", {"2", "3", "4", "50", "60"}},  // the first entry to behind the last
  };
  for (const Case& c : cases) {
    callUp(*w, c.from);
    const std::int32_t rec = w->Gbl_DenpyoRecodeNo;
    ASSERT_NE(rec, 0) << c.from;
    boxes.shown.clear();
    ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
      type(c.to);
      press(Qt::Key_Return);  // to 登録
      EXPECT_EQ(focusedName(), "Command1(0)");
      press(Qt::Key_F7);
    }));
    ASSERT_EQ(boxes.shown.size(), 1u) << c.to;
    EXPECT_EQ(boxes.shown[0].text, "変更しました。");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Information);
    // The window reads the slip again under its new number.
    EXPECT_EQ(w->Text1()->text(), c.to);
    EXPECT_EQ(w->Gbl_DenpyoRecodeNo, rec);
    EXPECT_EQ(Folder::head(rec).DenpyoNo, Currency::fromUnits(std::stoll(c.to)));
    EXPECT_TRUE(idx::checkTable(idx::slipTable(0, false)).empty()) << c.to;
    EXPECT_EQ(order(*w), c.order) << c.to;
    callUp(*w, c.to);
    EXPECT_EQ(w->Gbl_DenpyoRecodeNo, rec) << c.to;
  }
}

// The dialog compares with the number it showed: a slip renumbered or deleted meanwhile elsewhere
// is not changed again.
TEST_F(CodeChange, ASlipChangedElsewhereIsLeftAlone) {
  auto w = windowWithSlips(2);
  ASSERT_TRUE(w);
  callUp(*w, "2");
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
    Typ_DenpyoHead h = Folder::head(2);
    h.DelFlag = 1;
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, 2, h));
    type("9");
    press(Qt::Key_F7);
  }));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "変更のコードが既に変更されています。");
  EXPECT_EQ(Folder::head(2).DenpyoNo, Currency::fromUnits(2));
  EXPECT_TRUE(idx::checkTable(idx::slipTable(0, false)).empty());
}

// Another program saving slips holds the slip write lock: nothing is written, and the window still
// reads the slip again.
TEST_F(CodeChange, TheChangeFailsWhileAnotherProgramHoldsTheSlipLock) {
  auto w = windowWithSlips(1);
  ASSERT_TRUE(w);
  callUp(*w, "1");
  plat::RecordFile other;
  ASSERT_EQ(other.open(folder.data + "/KANRI.QVX", plat::RecordFile::Access::ReadWrite, Typ_Kanri::kSize), 0);
  ASSERT_EQ(other.lock(KanriRec_Denpyo), 0);
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
    type("5");
    press(Qt::Key_F7);
  }));
  other.unlock(KanriRec_Denpyo);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "変更に失敗しました。");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(1));
  EXPECT_EQ(w->Text1()->text(), "1");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_TRUE(idx::checkTable(idx::slipTable(0, false)).empty());
}

// A slip journal that fails its check is set aside and the slips marked for a rebuild, as a save
// meeting it does: the clerk is sent to the rebuild, not told only that the change failed.
TEST_F(CodeChange, ADamagedJournalIsToldAsSuchAndChangesNothing) {
  auto w = windowWithSlips(1);
  ASSERT_TRUE(w);
  callUp(*w, "1");
  const std::string damaged(64, 'j');
  testsupport::writeFileBytes(slipjournal::journalPath(), damaged);
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
    type("5");
    press(Qt::Key_F7);
  }));
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].text, slipjournal::kMsgJournalDamaged);
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_EQ(testsupport::readFileBytes(slipjournal::journalPath() + ".bad"), damaged);
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(1));
}

// The own-number table damaged where the renumbering works on it: the slip's mirror leading to its
// own entry where no block holds it (a change half made), or the block the search for the new
// number reads ending before it starts. The renumbering is refused and writes nothing, and the clerk
// is sent to the key rebuild, which mends either, not told only that the change failed.
TEST_F(CodeChange, DamagedOwnNumberKeysSendTheClerkToTheKeyRebuild) {
  auto w = windowWithSlips(2);
  ASSERT_TRUE(w);
  callUp(*w, "2");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 2);
  // Written outside the log: its records emptied first, as the program leaves them on closing.
  journal::closeKeptLogs();
  const std::string tablePath = folder.data + "/DHEADS1.QVX", mirrorPath = folder.data + "/DHEADS1M.QVX",
                    directoryPath = folder.data + "/DHEADS1S.QVX";
  const std::string table = testsupport::readFileBytes(tablePath), mirror = testsupport::readFileBytes(mirrorPath),
                    directory = testsupport::readFileBytes(directoryPath);
  ASSERT_EQ(table.size(), 102u * 256);  // the block holds positions 101 and 102
  ASSERT_EQ(mirror.size(), 8u);
  std::int32_t pos = 0;
  std::memcpy(&pos, mirror.data() + 4, 4);
  ASSERT_EQ(pos, 102);
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"slip 2's entry also at 103, behind the block, and its mirror leading there",
       [&] {
         testsupport::writeFileBytes(tablePath, table + table.substr(101 * 256, 256));
         std::string led = mirror;
         const std::int32_t outside = 103;
         std::memcpy(led.data() + 4, &outside, 4);
         testsupport::writeFileBytes(mirrorPath, led);
       }},
      {"the block ending at 50, before its start at 101",
       [&] {
         std::string ends = directory;
         const std::int32_t end = 50;
         std::memcpy(ends.data() + idx::detail::kDirEndPos, &end, 4);
         testsupport::writeFileBytes(directoryPath, ends);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const auto before = folder.files();
    boxes.shown.clear();
    ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
      type("9");
      press(Qt::Key_F7);
    }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "検索キーが壊れています。\r\n検索キー再構築を行って下さい。");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(Folder::head(2).DenpyoNo, Currency::fromUnits(2));
    EXPECT_TRUE(folder.files() == before);
    testsupport::writeFileBytes(tablePath, table);
    testsupport::writeFileBytes(mirrorPath, mirror);
    testsupport::writeFileBytes(directoryPath, directory);
  }
}

// The renumbering stored, but the slip cannot be read again for the screen (another program holds
// its header past the retries): left on screen under its old own number, the slip's next save
// stored that number back and undid the renumbering. The screen is cleared instead.
TEST_F(CodeChange, ASlipThatCannotBeReadAgainIsNotLeftOnScreenUnderItsOldNumber) {
  auto w = windowWithSlips(2);
  ASSERT_TRUE(w);
  callUp(*w, "1");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  std::optional<testsupport::Child> holder;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    boxes.shown.push_back(c);
    if (c.text == "変更しました。") {
      holder.emplace(testsupport::startChild("tarnwickHoldSlipHead", {Gbl_DheadPath, "1"}));
      EXPECT_TRUE(holder->waitForLine("locked"));
    }
    return c.buttons == plat::MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
  });
  ASSERT_TRUE(inDialog(*w, [&](SFrm_CodeChange&) {
    type("5");
    press(Qt::Key_F7);
  }));
  ASSERT_TRUE(holder);
  holder->say("go");
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(boxes.shown.back().text, "変更しました。");
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(5));
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(w->Text1()->text(), "");

  // A save of the screen as it now stands leaves the renumbered slip alone.
  boxes.shown.clear();
  press(Qt::Key_F7);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(5));
  EXPECT_TRUE(idx::checkTable(idx::slipTable(0, false)).empty());
  EXPECT_EQ(order(*w), (std::vector<QString>{"2", "5"}));
}

}  // namespace

// A number of more digits than a 64-bit value holds used to throw out of the number reader and end
// the program; it is refused like any other number that cannot be stored.
TEST_F(CodeChange, ANumberTooLargeToStoreIsRefusedWithoutEndingTheProgram) {
  auto w = windowWithSlips(1);
  ASSERT_TRUE(w);
  EXPECT_EQ(Fnc_ChangeDenpyoNo(1, "1", "99999999999999999999"), CodeChangeOutcome::Failed);
  EXPECT_EQ(Folder::head(1).DenpyoNo, Currency::fromUnits(1));
  EXPECT_EQ(order(*w), (std::vector<QString>{"1"}));
}
