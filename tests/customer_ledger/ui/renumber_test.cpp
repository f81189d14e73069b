// Renumbering from the Tools menu: the dialog, each of its outcomes with its message (a master file
// that has lost records among them), and the window showing the customer again.
#include <gtest/gtest.h>

#include <QAction>

#include "common/foundation/datapaths.h"
#include "common/ledger/number_dialogs.h"
#include "tests/customer_ledger/ui/dornhelm_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace dornhelm;
using ledger::SFrm_CodeChange;
using plat::MsgIcon;
using plat::MsgResult;

TEST_CHILD(renumberHoldKanriRecord) { return testsupport::holdRecordLockChild(); }

namespace {

class Renumber : public ::testing::Test {
 protected:
  std::unique_ptr<SFrm_Main> windowOn(const QString& number) {
    Folder::add("00012", "丸山商事");
    Folder::add("00013", "川上商店");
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

TEST_F(Renumber, TheDialogShowsTheOldNumberAndRefusesSameOrEmpty) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  ledgertest::RenumberDialogSeen seen;
  ASSERT_TRUE(ledgertest::tryRenumberDialog(*w, "00012", seen));
  EXPECT_EQ(seen.caption, "得意先№変更");
  EXPECT_EQ(seen.oldLabel, "旧得意先№(&O):");
  EXPECT_EQ(seen.oldNo, "00012");
  EXPECT_FALSE(seen.oldEnabled);
  EXPECT_EQ(seen.status, "新しい得意先№を入力します。");
  EXPECT_EQ(seen.confirm, "登録[F7]");
  EXPECT_EQ(seen.back, "戻る[ESC]");
  EXPECT_EQ(seen.open, (std::vector<bool>{true, true, false}));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "同じ番号です。");
  EXPECT_EQ(boxes.shown[1].text, "変更番号を入力して下さい。");
  EXPECT_EQ(cut(Folder::read(1).first.TokuisakiNo), "00012");
}

TEST_F(Renumber, EachOutcomeHasItsMessageAndTheWindowShowsTheRecordAgain) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  // Another customer's number.
  ASSERT_TRUE(change(*w, "00013"));
  EXPECT_EQ(boxes.shown.back().text, "同一得意先№が存在します。");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Exclamation);

  // Changed by another program since the dialog opened: the dialog reads the number at opening.
  ASSERT_TRUE(change(*w, "00060", [] {
    Typ_Tokuisaki t = Folder::read(1).first;
    t.TokuisakiNo = "00050";
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI, 1, t));
  }));
  EXPECT_EQ(boxes.shown.back().text, "変更のコードが既に変更されています。");
  EXPECT_EQ(box(*w, 0), "00050");  // shown again as stored

  // The lock held elsewhere.
  ledgertest::expectRenumberFailsUnderHeldLock(*w, folder, "renumberHoldKanriRecord", "2", boxes);

  // TOKUI2 has lost the second customer's part, which the count still names: the folder is
  // damaged, told once, and nothing is written.
  {
    const std::string tokui2 = folder.data + "/TOKUI2.QVX";
    const std::string whole = folder.file("TOKUI2.QVX");
    const auto before = folder.files();
    boxes.shown.clear();
    const std::string shortened = whole.substr(0, whole.size() - Typ_Tokuisaki2::kSize);
    ASSERT_TRUE(change(*w, "00070", [&] { testsupport::writeFileBytes(tokui2, shortened); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kMsgKanriDamaged);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    auto cutBefore = before;
    cutBefore["TOKUI2.QVX"] = shortened;
    EXPECT_EQ(folder.files(), cutBefore);
    testsupport::writeFileBytes(tokui2, whole);
  }

  // Changed: the same record with its new number, edits in other boxes dropped.
  w->Text1(1)->setFocus();
  typeText("編集");
  ASSERT_TRUE(change(*w, "00001"));
  EXPECT_EQ(boxes.shown.back().text, "変更しました。");
  EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);
  EXPECT_EQ(box(*w, 0), "00001");
  EXPECT_EQ(box(*w, 1), "丸山商事");
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 1);
  EXPECT_TRUE(w->menu(u"MENU_ChangeCode")->isEnabled());
  EXPECT_TRUE(tableProblems().empty());
}

// The renumbering stored, but the customer cannot be read again for the screen (another program
// holds its record past the retries).
TEST_F(Renumber, ACustomerThatCannotBeReadAgainIsNotLeftOnScreenUnderItsOldNumber) {
  auto w = windowOn("00012");
  ASSERT_TRUE(w);
  ledgertest::expectUnreadableRenumberedRecordLeavesTheScreen(
      *w, "renumberHoldKanriRecord", Gbl_TokuiPath, boxes, [] { return cut(Folder::read(1).first.TokuisakiNo); });
  EXPECT_EQ(w->Gbl_TokuisakiRecodeNo, 0);
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(Renumber, NothingHappensWithoutAStoredCustomer) {
  auto w = windowOn("00099");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isEnabled());
  w->renumberCommand();
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
