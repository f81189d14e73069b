// Takes a picture of the product window showing a stored product with every box filled, for
// looking at the layout on a real X server with the Japanese fonts:
//
//   xvfb-run -a build/tests-bin/pratmoor_screenshot [out.png]
//
// The picture goes to the file named, else to screenshots/pratmoor.png in the build folder. Under
// the offscreen platform (no DISPLAY) there is nothing to look at and it does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdlib>

#include "tests/product_ledger/ui/pratmoor_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/scratch_folder.h"

using namespace pratmoor;

namespace {

QString g_out;

TEST(Screenshot, StoredProductWindow) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  const std::int32_t rec = Folder::add("00012345", "油性ボールペン黒０．７ｍｍ", "4901234567894", "BP-07K-BLK12");
  Typ_Syouhin g = Folder::read(rec);
  g.Kikaku = "０．７ｍｍ　１０本入り箱";
  g.Iro = "黒ABCD";
  g.Irisu = 1205;
  g.Size = "ＸＬ";
  g.Tani = "箱";
  g.GenTanka = Currency{99999999 * 10000LL};
  g.BaiTanka = Currency{999999 * 10000LL};
  EXPECT_TRUE(records::writeAt(SLOT_GOODS, rec, g));
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  enter("00012345");
  ASSERT_EQ(w->CurRecodeNo, rec);
  w->repaint();
  QApplication::processEvents();
  QDir().mkpath(QFileInfo(g_out).absolutePath());
  ASSERT_TRUE(w->grab().save(g_out)) << g_out.toStdString();
  std::printf("written %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()));
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(SCREENSHOT_DIR) + QStringLiteral("/pratmoor.png");
  return RUN_ALL_TESTS();
}
