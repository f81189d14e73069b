// A damaged slip search table in the slip window: calling a slip up by its number, paging and the
// slip list each say that the search keys are damaged and leave the screen as it was, instead of
// doing nothing (or saying "not found") without a word.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <functional>

#include "common/index/session.h"
#include "common/index/ui/help_dialogs.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

const std::string kKeysDamaged = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";

// The first block of the own slip number table says it ends before it starts.
void damageOwnNumberTable(const Folder& folder) {
  const std::string path = folder.data + "/DHEADS1S.QVX";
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

}  // namespace
