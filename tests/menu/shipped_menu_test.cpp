/*
 * Runs the launcher on the menu files that ship with the suite, to catch a menu that names a wrong
 * program or a caption too long for its button. The fixture copies those files into a test folder
 * and replaces the desktop hook, so that a click adds a call to starts and no program runs.
 * Buttons and Escape are then worked as a user would, from the start menu to the submenu, back,
 * and out.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <unistd.h>

#include "menu/menu_window.h"
#include "platform/gui/desktop.h"
#include "tests/menu/menu_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/build_paths.h"

namespace {

// The menu and item files the build puts beside the programs.
class ShippedMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"MENU.DAT", "MENU.SMN", "MENU2.DAT", "MENU2.SMN", "Menu.INI"})
      testsupport::writeFileBytes(folder.dir.file(f), testsupport::readFileBytes(std::string(MENU_SHIPPED_DIR) + "/" + f));
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      starts.push_back(c);
      return true;
    });
  }
  void TearDown() override { plat::setDesktopHook({}); }

  // Every visible button and the title show their whole text.
  static void expectNothingClipped(SFrm2_Menu& w) {
    // Hidden buttons are passed over, because a menu need not fill all 50. The 8 pixels leave room
    // beside the caption.
    for (int i = 0; i < 50; ++i) {
      QPushButton* b = w.button(i);
      if (!b->isVisible()) continue;
      const int needed = QFontMetrics(b->font()).horizontalAdvance(b->text());
      EXPECT_LE(needed + 8, b->width()) << "button " << i + 1 << " " << b->text().toStdString();
      EXPECT_LE(QFontMetrics(b->font()).height(), b->height()) << "button " << i + 1;
    }
    auto* title = w.ctl<QLabel>(u"LblTitle");
    EXPECT_GE(title->x(), 0);
    EXPECT_LE(title->x() + title->width(), form::px(w.clientWidthTwips())) << "title";
    EXPECT_LE(w.numberBox()->y() + w.numberBox()->height(), form::px(w.clientHeightTwips()));
  }

  MenuFolder folder;
  std::vector<plat::DesktopCall> starts;
};

TEST_F(ShippedMenu, ButtonsStartTheSuitesProgramsOnTheProgramFolder) {
  SFrm2_Menu w({}, MenuFolder::instanceKey());
  ASSERT_TRUE(w.showForm());
  w.activateWindow();
  processUntil([&] { return w.isActiveWindow(); }, 10000);
  EXPECT_TRUE(folder.boxes.shown.empty());
  EXPECT_EQ(w.windowTitle(), "メニュー");
  expectNothingClipped(w);

  // The null entry is button 6, which opens the submenu and starts nothing. starts is not cleared
  // between clicks, but the names all differ, so a click that starts nothing leaves the previous
  // name at the back and fails the comparison.
  const char* programs[] = {"Tarnwick", "Dornhelm", "Pratmoor", "Vellisca", "Ostravel", nullptr, "Quorlane"};
  for (int i = 0; i < 7; ++i) {
    if (!programs[i]) continue;
    w.button(i)->click();
    ASSERT_FALSE(starts.empty()) << i;
    EXPECT_EQ(starts.back().program.toStdString(), folder.dir.file(programs[i]));
    EXPECT_TRUE(starts.back().args.isEmpty());
    EXPECT_EQ(starts.back().showStyle, 1);
  }
  w.button(5)->click();  // the spreadsheet exports
  EXPECT_EQ(w.windowTitle(), "メニュー - Excel出力");
  expectNothingClipped(w);
  const char* exports[] = {"Hemsquay", "Lindquave", "Sarnbeck", "Mulgravia"};
  for (int i = 0; i < 4; ++i) {
    w.button(i)->click();
    EXPECT_EQ(starts.back().program.toStdString(), folder.dir.file(exports[i]));
  }
  QTest::keyClick(w.numberBox(), Qt::Key_Escape);  // back
  EXPECT_EQ(w.windowTitle(), "メニュー");
  EXPECT_TRUE(folder.boxes.shown.empty());

  // The answer has to be queued before Escape is pressed, since the question is asked while the
  // key is handled.
  folder.boxes.answers = {plat::MsgResult::Yes};
  QTest::keyClick(w.numberBox(), Qt::Key_Escape);  // the last cell ends the launcher, after asking
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgReallyQuit);
  EXPECT_FALSE(w.isLoaded());
}

// Looks at the real program folder, not the fixture's copy: a menu file changed in the source but
// not installed again makes the bytes differ.
TEST_F(ShippedMenu, InstalledBesideTheBuiltPrograms) {
  for (const char* f : {"MENU.DAT", "MENU.SMN", "MENU2.DAT", "MENU2.SMN", "Menu.INI"})
    EXPECT_EQ(testsupport::readFileBytes(std::string(SUITE_PROGRAM_BIN) + "/" + f),
              testsupport::readFileBytes(std::string(MENU_SHIPPED_DIR) + "/" + f))
        << f;
  // The programs built so far answer to their buttons' commands in the program folder.
  for (const char* program : {"Tarnwick", "Quorlane", "Menu"})
    EXPECT_EQ(::access((std::string(SUITE_PROGRAM_BIN) + "/" + program).c_str(), X_OK), 0) << program;
}

}  // namespace
