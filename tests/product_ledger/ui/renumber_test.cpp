// Renumbering from the Tools menu: the dialog with the product settings, each of its outcomes with
// its message, and the window showing the product again.
#include <gtest/gtest.h>

#include <QAction>

#include "common/ledger/number_dialogs.h"
#include "tests/product_ledger/ui/pratmoor_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace pratmoor;
using ledger::SFrm_CodeChange;
using plat::MsgIcon;
using plat::MsgResult;

TEST_CHILD(productRenumberHoldKanriRecord) { return testsupport::holdRecordLockChild(); }

namespace {

class ProductRenumber : public ::testing::Test {
 protected:
  std::unique_ptr<SFrm_Main> windowOn(const QString& number) {
    Folder::add("00012", "鉛筆", "C12");
    Folder::add("00013", "消しゴム", "C13");
    auto w = openWindow(folder);
    if (w) enter(number);
    return w;
  }
  static bool change(SFrm_Main& w, const QString& newNo, const std::function<void()>& meanwhile = {}) {
    return ledgertest::changeNumber(w, newNo, meanwhile);
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(ProductRenumber, TheDialogShowsTheOldNumberAndRefusesSameOrEmpty) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  ledgertest::RenumberDialogSeen seen;
  ASSERT_TRUE(ledgertest::tryRenumberDialog(*w, "00012", seen));
  EXPECT_EQ(seen.caption, "商品№変更");
  EXPECT_EQ(seen.oldLabel, "旧商品№(&O):");
  EXPECT_EQ(seen.oldNo, "00012");
  EXPECT_FALSE(seen.oldEnabled);
  EXPECT_EQ(seen.status, "新しい商品№を入力します。");
  EXPECT_EQ(seen.confirm, "登録[F7]");
  EXPECT_EQ(seen.back, "戻る[ESC]");
  EXPECT_EQ(seen.open, (std::vector<bool>{true, true, false}));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "同じ番号です。");
  EXPECT_EQ(boxes.shown[1].text, "変更番号を入力して下さい。");
  EXPECT_EQ(cut(Folder::read(1).SyouhinNo), "00012");
}

TEST_F(ProductRenumber, EachOutcomeHasItsMessageAndTheWindowShowsTheProductAgain) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  // Another product's number: nothing written, the dialog closes.
  const auto before0 = folder.files();
  ASSERT_TRUE(change(*w, "00013"));
  EXPECT_EQ(boxes.shown.back().text, "同一商品№が存在します。");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(folder.files(), before0);
  EXPECT_EQ(box(*w, 0), "00012");

  // Changed by another program since the dialog opened: the dialog read the number at opening.
  ASSERT_TRUE(change(*w, "00060", [] {
    Typ_Syouhin g = Folder::read(1);
    g.SyouhinNo = "00050";
    EXPECT_TRUE(records::writeAt(SLOT_GOODS, 1, g));
  }));
  EXPECT_EQ(boxes.shown.back().text, "変更のコードが既に変更されています。");
  EXPECT_EQ(box(*w, 0), "00050");  // shown again as stored

  // The lock held elsewhere: nothing changes.
  ledgertest::expectRenumberFailsUnderHeldLock(*w, folder, "productRenumberHoldKanriRecord", "3", boxes);

  // Changed: the same record re-read with its new number, edits in other boxes dropped; browsing
  // finds it at its new place.
  w->Text1(2)->setFocus();
  typeText("編集");
  ASSERT_TRUE(change(*w, "00001"));
  EXPECT_EQ(boxes.shown.back().text, "変更しました。");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);
  EXPECT_EQ(box(*w, 0), "00001");
  EXPECT_EQ(box(*w, 1), "鉛筆");
  EXPECT_EQ(box(*w, 2), "");
  EXPECT_EQ(w->CurRecodeNo, 1);
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_EQ(cut(entryOf(1, 1).KeyText), "C12");
  EXPECT_TRUE(tableProblems().empty());
  w->Text1(0)->setFocus();
  press(Qt::Key_F10);
  EXPECT_EQ(box(*w, 0), "00013");
  press(Qt::Key_F9);
  EXPECT_EQ(box(*w, 0), "00001");
  press(Qt::Key_F9);
  EXPECT_EQ(box(*w, 0), "00001");
}

// The renumbering stored, but the product cannot be read again for the screen (another program
// holds its record past the retries).
TEST_F(ProductRenumber, AProductThatCannotBeReadAgainIsNotLeftOnScreenUnderItsOldNumber) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  ledgertest::expectUnreadableRenumberedRecordLeavesTheScreen(*w, "productRenumberHoldKanriRecord", Gbl_GoodsPath,
                                                              boxes, [] { return cut(Folder::read(1).SyouhinNo); });
  EXPECT_EQ(w->CurRecodeNo, 0);
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(ProductRenumber, NothingHappensWithoutAStoredProduct) {
  auto w = windowOn("00099");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  w->renumberCommand();
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
