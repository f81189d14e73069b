// Takes a picture of the launcher window with the shipped start menu, for looking at the layout on a
// real X server with the Japanese fonts:
//
//   xvfb-run -a build/tests-bin/menu_screenshot [out.png]
//
// The picture goes to the file named, else to screenshots/menu.png in the build folder. Under the
// offscreen platform (no DISPLAY) there is nothing to look at and it does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <cstdlib>

#include "menu/menu_window.h"
#include "tests/menu/menu_fixture.h"

namespace {

QString g_out;

TEST(Screenshot, LauncherStartMenu) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  MenuFolder folder;
  for (const char* f : {"MENU.DAT", "MENU.SMN", "MENU2.DAT", "MENU2.SMN"})
    testsupport::writeFileBytes(folder.dir.file(f), testsupport::readFileBytes(std::string(MENU_SHIPPED_DIR) + "/" + f));
  SFrm2_Menu w({}, MenuFolder::instanceKey());
  ASSERT_TRUE(w.showForm());
  w.button(0)->setFocus();
  w.repaint();
  QApplication::processEvents();
  QDir().mkpath(QFileInfo(g_out).absolutePath());
  ASSERT_TRUE(w.grab().save(g_out)) << g_out.toStdString();
  std::printf("written %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SCREENSHOT_DIR "/menu.png");
  return RUN_ALL_TESTS();
}
