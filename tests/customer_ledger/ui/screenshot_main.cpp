// Takes a picture of the customer window showing a stored customer with every box filled, for
// looking at the layout on a real X server with the Japanese fonts:
//
//   xvfb-run -a build/tests-bin/dornhelm_screenshot [out.png]
//
// The picture goes to the file named, else to screenshots/dornhelm.png in the build folder. Under
// the offscreen platform (no DISPLAY) there is nothing to look at and it does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdlib>

#include "tests/customer_ledger/ui/dornhelm_fixture.h"

using namespace dornhelm;

namespace {

QString g_out;

TEST(Screenshot, StoredCustomerWindow) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  const std::int32_t rec = Folder::add("00012", "株式会社丸山商事東京", "新宿駅前営業所");
  auto [t, t2] = Folder::read(rec);
  t.ShopCode = "123456789012";
  t.BunruiCode = "0101";
  t.DenpyoKubun = "01";
  t.TorihikisakiCode = "765432";
  t2.PostCode = "1600023";
  t2.Address[0] = "東京都新宿区西新宿一丁目二十三番地四十五号　丸山ビル十二階";
  t2.Address[1] = "総務部経理課　請求書担当";
  t2.Tel[0] = "090-1234-5678-901234";
  t2.Tel[1] = "03-1234-5678";
  t2.Fax = "03-1234-5679 ext.123";
  t2.SeikyuName = "株式会社丸山商事　東京支社　経理部御中";
  t2.SimeDay = 20;
  t2.SeikyuMonth = 1;
  t2.SeikyuDay = 10;
  t2.TaxRate = Currency{35000};
  t2.Flag = {1, 1, 0, 1};
  t2.Bikou[0] = "毎月二十日締め翌月十日払い";
  t2.Bikou[1] = "納品時に受領印を頂くこと";
  EXPECT_TRUE(records::writeAt(SLOT_TOKUI, rec, t));
  EXPECT_TRUE(records::writeAt(SLOT_TOKUI2, rec, t2));
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012");
  ASSERT_EQ(w->Gbl_TokuisakiRecodeNo, rec);
  w->repaint();
  QApplication::processEvents();
  QDir().mkpath(QFileInfo(g_out).absolutePath());
  ASSERT_TRUE(w->grab().save(g_out)) << g_out.toStdString();
  std::printf("written %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SCREENSHOT_DIR "/dornhelm.png");
  return RUN_ALL_TESTS();
}
