// The list key (F3) and the list buttons: the customer, product and slip lists open over the window
// and what is chosen there fills the slip, by keys only.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "common/index/ui/help_dialogs.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgResult;
using namespace tarnwick;

namespace {

// Presses keys in the next lookup list that opens, as soon as it has the focus.
class ListClerk {
 public:
  explicit ListClerk(std::vector<Qt::Key> keys) : keys_(std::move(keys)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  bool served = false;
  QString caption;

 private:
  void poll() {
    for (QWidget* t : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<HelpDialogBase*>(t);
      if (!d || !d->isVisible() || !d->isLoaded() || served) continue;
      if (!d->isActiveWindow()) {
        d->activateWindow();
        return;
      }
      QWidget* f = QApplication::focusWidget();
      if (!f || f->window() != d) return;
      served = true;
      timer_.stop();
      caption = d->windowTitle();
      for (Qt::Key k : keys_) QTest::keyClick(QApplication::focusWidget(), k);
      return;
    }
  }
  std::vector<Qt::Key> keys_;
  QTimer timer_;
};


class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Customer{.rec = 2, .no = "00020", .company = "青山物産", .shop = "駅前店", .slipType = 1});
    Folder::add(Product{});
    Folder::add(Product{.rec = 2, .no = "00002", .hinmei = "ノート", .irisu = 50, .genTanka = 8050, .baiTanka = 120});
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(Lookup, ListsFillTheHeaderTheLineAndCallSlipsUp) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);

  // A list opening over a typed number is no leaving of the box: nothing is looked up then.
  w->HText01(0)->setFocus();
  type("00020");
  {
    ListClerk clerk({Qt::Key_Escape});
    press(Qt::Key_F3);
    EXPECT_TRUE(clerk.served);
  }
  reactivate(*w);
  EXPECT_EQ(focusedName(), "HText01(0)");
  EXPECT_EQ(Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo, 0);
  EXPECT_EQ(w->HText01(1)->text(), "");

  // Customers: search from the start, the second row. The header is filled and Enter's move made.
  {
    ListClerk clerk({Qt::Key_Return, Qt::Key_Down, Qt::Key_Return});
    press(Qt::Key_F3);
    EXPECT_TRUE(clerk.served);
    EXPECT_EQ(clerk.caption, "得意先一覧");
  }
  reactivate(*w);
  EXPECT_EQ(w->HText01(0)->text(), "00020");
  EXPECT_EQ(w->HText01(1)->text(), "青山物産");
  EXPECT_EQ(w->RText02(27)->text(), "2");
  EXPECT_EQ(Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo, 2);
  EXPECT_EQ(focusedName(), "HText01(4)");

  // Products through the line's list button.
  {
    ListClerk clerk({Qt::Key_Return, Qt::Key_Down, Qt::Key_Return});
    w->ctl<QPushButton>(u"Command5", 1)->click();
    EXPECT_TRUE(clerk.served);
  }
  reactivate(*w);
  EXPECT_EQ(w->MText01(20)->text(), "00002");
  EXPECT_EQ(w->MText01(21)->text(), "ノート");
  EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoWorking][1].SyouhinRecNo, 2);
  EXPECT_EQ(focusedName(), "MText01(28)");

  // A list closed without a choice changes nothing.
  w->MText01(0)->setFocus();
  {
    ListClerk clerk({Qt::Key_Escape});
    press(Qt::Key_F3);
    EXPECT_TRUE(clerk.served);
  }
  reactivate(*w);
  EXPECT_EQ(w->MText01(0)->text(), "");
  EXPECT_EQ(focusedName(), "MText01(0)");

  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  press(Qt::Key_F7);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 0);

  // Slips: F3 in the own slip number box.
  w->Text1()->setFocus();
  {
    ListClerk clerk({Qt::Key_Return, Qt::Key_Return});
    press(Qt::Key_F3);
    EXPECT_TRUE(clerk.served);
    EXPECT_EQ(clerk.caption, "伝票一覧");
  }
  reactivate(*w);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_EQ(w->HText01(1)->text(), "青山物産");
  EXPECT_EQ(focusedName(), "Text1");
}

// The product list opens from a product number box only, and no product is looked up by any
// path while a save runs.
TEST_F(Lookup, NoProductLookupOutsideTheNumberBoxOrDuringASave) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->MText01(1)->setFocus();
  {
    ListClerk clerk({Qt::Key_Escape});
    press(Qt::Key_F3);
    QTest::qWait(50);
    EXPECT_FALSE(clerk.served);
  }
  EXPECT_EQ(focusedName(), "MText01(1)");

  w->MText01(0)->setFocus();
  type("2");
  w->Gbl_WriteBusy = true;
  {
    ListClerk clerk({Qt::Key_Return, Qt::Key_Return});
    press(Qt::Key_F3);
    w->ctl<QPushButton>(u"Command5", 0)->click();
    press(Qt::Key_Return);
    w->MText01(1)->setFocus();  // leaving a changed number looks it up, when no save runs
    QTest::qWait(50);
    EXPECT_FALSE(clerk.served);
  }
  EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoWorking][0].SyouhinRecNo, 0);
  EXPECT_EQ(w->MText01(1)->text(), "");
  EXPECT_EQ(w->MText01(0)->text(), "2");
  w->Gbl_WriteBusy = false;

  // The save over, the same number is looked up.
  w->MText01(0)->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoWorking][0].SyouhinRecNo, 2);
  EXPECT_EQ(w->MText01(1)->text(), "ノート");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
