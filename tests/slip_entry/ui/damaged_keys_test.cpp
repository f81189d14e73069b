// A damaged slip search table in the slip window: calling a slip up by its number, paging, the
// slip list and the save each say that the search keys are damaged and leave the screen (and the
// files) as they were, instead of doing nothing, saying "not found" or that the save failed; so
// does paging over slips that a stopped key rebuild left.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/foundation/write_ahead_log.h"
#include "common/index/session.h"
#include "common/index/ui/help_dialogs.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/rebuild_mark_file.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

const std::string kKeysDamaged = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";

// The first block of a number table (the slips' own numbers by default) says it ends before it
// starts.
void damageOwnNumberTable(const Folder& folder, const char* directory = "DHEADS1S.QVX") {
  const std::string path = folder.data + "/" + directory;
  std::string dir = testsupport::readFileBytes(path);
  ASSERT_GE(dir.size(), 16u);
  const std::int32_t end = 50;  // below the block's start at 101
  std::memcpy(dir.data() + idx::detail::kDirEndPos, &end, 4);
  testsupport::writeFileBytes(path, dir);
}

class DamagedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
  }
  // Slips 1 to n of customer 12, one line each, saved through the window.
  void saveSlips(int n) {
    for (int i = 0; i < n; ++i) {
      boxes.answers = {MsgResult::Yes, MsgResult::Ok};
      keySlip("12", {{"1", "1"}});
    }
    ASSERT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：" + std::to_string(n)));
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(DamagedKeys, CallingUpPagingAndTheListSayTheKeysAreDamagedAndChangeNothing) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  keySlip("12", {{"1", "1"}});
  ASSERT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：1"));
  // A new slip on screen with a customer typed in, so that "unchanged" is visible.
  press(Qt::Key_F6);
  w->HText01(0)->setFocus();
  enter("12");
  ASSERT_EQ(w->HText01(1)->text(), "丸山商事");
  damageOwnNumberTable(folder);

  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"own number typed", [&] {
         w->Text1()->setFocus();
         enter("1");
       }},
      {"next slip", [&] { w->Command2_Click(0); }},
      {"previous slip", [&] { w->Command2_Click(1); }},
      {"slip list", [&] {
         QTimer driver;
         QObject::connect(&driver, &QTimer::timeout, [&] {
           for (QWidget* t : QApplication::topLevelWidgets())
             if (auto* d = qobject_cast<HelpDialogBase*>(t); d && d->isVisible() && d->isLoaded()) {
               // Keys reach the list's box only once its window is active and the box has the focus.
               if (!d->isActiveWindow()) {
                 d->activateWindow();
                 return;
               }
               d->setFocusTo(u"Text1");
               if (QApplication::focusWidget() != d->find(u"Text1")) return;
               driver.stop();
               d->setText(u"Text1", QStringLiteral("1"));
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
               d->unload();
             }
         });
         driver.start(10);
         w->Command1_Click();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    boxes.answers.clear();
    c.act();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
    EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  }
}

// A customer or product number typed while its number table is damaged is not taken for a number
// that does not exist: the clerk is told the keys are damaged, and the slip stays as it was.
TEST_F(DamagedKeys, CustomerAndProductNumbersSayTheKeysAreDamaged) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  damageOwnNumberTable(folder, "TOKUIS1S.QVX");
  damageOwnNumberTable(folder, "GOODSS1S.QVX");
  const struct {
    const char* what;
    QLineEdit* box;
    bool byEnter;  // else left for another box
  } cases[] = {
      {"customer number, Enter", w->HText01(0), true},
      {"customer number, left", w->HText01(0), false},
      {"product number, Enter", w->MText01(0), true},
      {"product number, left", w->MText01(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.box->setFocus();
    c.box->selectAll();
    boxes.shown.clear();
    if (c.byEnter) {
      enter(c.box == w->HText01(0) ? "12" : "1");
    } else {
      type(c.box == w->HText01(0) ? "12" : "1");
      w->HText01(10)->setFocus();
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(working().TokuisakiRecNo, 0);
    EXPECT_EQ(workingLine(0).SyouhinRecNo, 0);
    EXPECT_EQ(w->HText01(1)->text(), QString());
    EXPECT_EQ(w->MText01(1)->text(), QString());
  }
}

// Slip 1's mirror in the partner-number table leads to slip 2's entry (an older copy of the mirror
// put back): its save would stand a second entry beside its own, so it is refused and writes
// nothing; the clerk is told that the search keys are damaged, which the key rebuild mends, not
// only that the save failed.
TEST_F(DamagedKeys, ASaveThroughAMirrorLeadingToAnotherSlipsEntrySaysTheKeysAreDamaged) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  saveSlips(2);
  // Written outside the log: its records emptied first, as the program leaves them on closing.
  journal::closeKeptLogs();
  const std::string path = folder.data + "/DHEADS2M.QVX";
  std::string mirror = testsupport::readFileBytes(path);
  ASSERT_EQ(mirror.size(), 8u);
  ASSERT_NE(mirror.substr(0, 4), mirror.substr(4, 4));
  mirror.replace(0, 4, mirror.substr(4, 4));
  testsupport::writeFileBytes(path, mirror);
  w->Text1()->setFocus();
  enter("1");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  const auto before = folder.files();
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[1].text, kKeysDamaged);
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_TRUE(folder.files() == before);
}

}  // namespace

// An entry of the own-number table that the disk gave back as zeros names no slip: paging onto it,
// or starting from it with a new slip on screen, says the search keys are damaged and keeps the
// screen. Taken for the end of the number order (or for a table without live slips), paging
// stopped there without a word and hid every slip behind it.
TEST_F(DamagedKeys, PagingOntoAZeroedEntrySaysTheKeysAreDamaged) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  saveSlips(3);  // own numbers 1 to 3, at positions 101 to 103
  const std::string path = folder.data + "/DHEADS1.QVX";
  const std::string sound = testsupport::readFileBytes(path);
  ASSERT_EQ(sound.size(), 103u * 256);

  const struct {
    const char* what;
    std::int32_t shown;  // the slip on screen, 0 for a new one
    std::int64_t zeroed;  // the position given back as zeros
    int button;           // Command2's index: 0 next, 1 previous
  } cases[] = {
      {"next from a new slip, the first entry zeroed", 0, 101, 0},
      {"previous from a new slip, the last entry zeroed", 0, 103, 1},
      {"next from slip 1", 1, 102, 0},
      {"previous from slip 3", 3, 102, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeFileBytes(path, sound);
    boxes.answers.clear();
    if (c.shown == 0) {
      press(Qt::Key_F6);
    } else {  // called up by its own number
      w->Text1()->setFocus();
      enter(QString::number(c.shown));
    }
    ASSERT_EQ(w->Gbl_DenpyoRecodeNo, c.shown);
    std::string zeroed = sound;
    zeroed.replace(static_cast<std::size_t>(c.zeroed - 1) * 256, 256, std::string(256, '\0'));
    testsupport::writeFileBytes(path, zeroed);
    boxes.shown.clear();
    w->Command2_Click(c.button);
    EXPECT_EQ(w->Gbl_DenpyoRecodeNo, c.shown);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
  }
  testsupport::writeFileBytes(path, sound);
}

// Slips that a stopped key rebuild left: marked, the mirrors cut (the rebuild empties them first).
// Paging from a slip on screen read its position there as 0, took it for a slip without an entry
// and did nothing without a word; it says the keys need the rebuild and keeps the slip on screen,
// and pages again once the mark is gone.
TEST_F(DamagedKeys, PagingOverSlipsAStoppedRebuildLeftSaysTheKeysAreDamaged) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  saveSlips(3);
  w->Text1()->setFocus();
  enter("2");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 2);
  journal::closeKeptLogs();
  const std::string mirror = folder.data + "/DHEADS1M.QVX";
  const std::string sound = testsupport::readFileBytes(mirror);
  testsupport::leaveRebuildMark(idx::Ledger::Slips);
  testsupport::writeFileBytes(mirror, "");
  for (int button : {0, 1}) {  // next, previous
    SCOPED_TRACE(button);
    boxes.shown.clear();
    w->Command2_Click(button);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 2);
  }
  // What a finished rebuild leaves: the mirror whole again, no mark.
  testsupport::writeFileBytes(mirror, sound);
  ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(idx::Ledger::Slips)));
  boxes.shown.clear();
  w->Command2_Click(0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 3);
}
