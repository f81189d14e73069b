#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

#include "menu/menu_window.h"
#include "platform/gui/desktop.h"
#include "tests/menu/menu_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/screen_reader.h"
#include "tests/support/watched_pipe.h"

namespace {

class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      starts.push_back(c);
      return startsSucceed;
    });
    // Items 1-6 of a 3 x 2 grid; 7 lies beyond the grid.
    folder.menu("MENU", {},
                {"伝票入力,Tarnwick -a \"b c\",1,0,1,255,,C", "無効,Quorlane,1,0,0", "グループ外,Quorlane,1,0,1,,,AB",
                 "サブ,MENU2,1,0,1", "空き,,1,0,1", "終了,EXIT,1,0,1", "隠れ,Hidden,3,0,1"});
    MenuSpec sub;
    sub.rows = 2;
    sub.cols = 1;
    sub.caption = "サブメニュー";
    folder.menu("MENU2", sub, {"出力,Hemsquay,2,0,1", "戻る,MENU,1,0,1"});
  }
  void TearDown() override { plat::setDesktopHook({}); }

  std::unique_ptr<SFrm2_Menu> open(const QString& suffix = {}) {
    auto w = std::make_unique<SFrm2_Menu>(suffix, MenuFolder::instanceKey());
    EXPECT_TRUE(w->showForm());
    w->activateWindow();
    processUntil([&] { return w->isActiveWindow(); }, 10000);
    return w;
  }
  static void type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
  void enter(SFrm2_Menu& w, const QString& number) {
    w.numberBox()->setFocus();
    w.numberBox()->clear();
    type(w.numberBox(), number);
    QTest::keyClick(w.numberBox(), Qt::Key_Return);
  }

  MenuFolder folder;
  std::vector<plat::DesktopCall> starts;
  bool startsSucceed = true;
};

TEST_F(LauncherWindow, GridRunsDownTheColumns) {
  auto w = open();
  EXPECT_EQ(w->windowTitle(), "メインメニュー");
  // The inner area is 600 x 400 units on a 600 x 400 pixel client: units are pixels.
  EXPECT_EQ(form::px(w->clientWidthTwips()), 600);
  EXPECT_EQ(form::px(w->clientHeightTwips()), 400);
  for (int i = 0; i < 6; ++i) {
    const int col = i / 3, row = i % 3;
    QPushButton* b = w->button(i);
    EXPECT_TRUE(b->isVisible()) << i;
    EXPECT_EQ(b->geometry(), QRect(30 + col * 120, 50 + row * 50, 100, 40)) << i;
  }
  EXPECT_EQ(w->button(0)->text(), "伝票入力");
  EXPECT_EQ(w->button(3)->text(), "サブ");
  for (int i = 6; i < 50; ++i) EXPECT_FALSE(w->button(i)->isVisible()) << i;
  EXPECT_TRUE(w->button(0)->isEnabled());
  EXPECT_FALSE(w->button(1)->isEnabled()) << "enabled flag 0";
  EXPECT_FALSE(w->button(2)->isEnabled()) << "the user's group C is not among AB";
  auto* title = w->ctl<QLabel>(u"LblTitle");
  EXPECT_EQ(title->text(), "タイトル");
  EXPECT_EQ(title->y(), 0);
  EXPECT_EQ(title->x(), 300 - title->width() / 2);
  EXPECT_EQ(w->numberBox()->geometry(), QRect(30, 350, 80, 24));
  EXPECT_TRUE(w->numberBox()->hasFocus());
  EXPECT_TRUE(folder.boxes.shown.empty());
  // MenuInfo.DAT: the caption, Shift-JIS, CR LF.
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("MenuInfo.DAT")), plat::sjis::encode("メインメニュー") + "\r\n");
}

TEST_F(LauncherWindow, NumberBoxFilterAndArrows) {
  auto w = open();
  QLineEdit* box = w->numberBox();
  type(box, "a1x2-3-b");
  EXPECT_EQ(box->text(), "12-3") << "digits and one minus only";
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_TRUE(w->button(0)->hasFocus());
  EXPECT_EQ(box->text(), "1");
  w->numberBox()->setFocus();
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_TRUE(w->button(5)->hasFocus()) << "the last enabled button of the grid";
  EXPECT_EQ(box->text(), "6");
  EXPECT_EQ(form::toQColor(65535), w->button(5)->palette().color(QPalette::Button)) << "focus colour";
  QTest::keyClick(w->button(5), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(w->button(5)->palette().color(QPalette::Button), form::toQColor(kDefaultItemColor));
  // Ctrl+Shift+F1 does nothing here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(w->isLoaded());
  EXPECT_TRUE(folder.boxes.shown.empty());
  EXPECT_TRUE(starts.empty());
}

TEST_F(LauncherWindow, EnterOnNumbersRunsItems) {
  auto w = open();
  enter(*w, "1");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].kind, plat::DesktopCall::Kind::Start);
  EXPECT_EQ(starts[0].program.toStdString(), folder.dir.file("Tarnwick"));
  EXPECT_EQ(starts[0].args, (QStringList{"-a", "b c"}));
  EXPECT_EQ(starts[0].showStyle, 1);
  EXPECT_TRUE(folder.boxes.shown.empty());

  struct Case {
    const char* number;
    const char* message;
  } cases[] = {
      {"2", kMsgCannotRun},      // disabled by its flag
      {"3", kMsgCannotRun},      // disabled by the group letters
      {"5", kMsgNotRegistered},  // no command
      {"", kMsgCannotRun},       {"0", kMsgCannotRun}, {"51", kMsgCannotRun},
      {"2-1", nullptr},          // a disabled first item: nothing, without a message
      {"-5", nullptr},
      {"99-1", kMsgCannotRun},   // beyond the 50 items
  };
  for (const auto& c : cases) {
    folder.boxes.shown.clear();
    enter(*w, c.number);
    if (c.message) {
      ASSERT_EQ(folder.boxes.shown.size(), 1u) << c.number;
      EXPECT_EQ(folder.boxes.shown[0].text, c.message) << c.number;
      EXPECT_EQ(folder.boxes.shown[0].title, "メインメニュー");
    } else {
      EXPECT_TRUE(folder.boxes.shown.empty()) << c.number;
    }
  }
  EXPECT_EQ(starts.size(), 1u);
  // Beyond the grid but within 50: the hidden button's state and the entry decide.
  enter(*w, "7");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].program.toStdString(), folder.dir.file("Hidden"));
  EXPECT_EQ(starts[1].showStyle, 3);
  // A program that cannot be started.
  startsSucceed = false;
  folder.boxes.shown.clear();
  enter(*w, "1");
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgCannotRun);
}

TEST_F(LauncherWindow, UnknownWindowStyleIsAFailureToStart) {
  folder.menu("MENU", {}, {"a,Tarnwick,5,0,1", "b,Tarnwick,-1,0,1", "c,Tarnwick,6,0,1"});
  auto w = open();
  for (const char* n : {"1", "2"}) {
    folder.boxes.shown.clear();
    enter(*w, n);
    ASSERT_EQ(folder.boxes.shown.size(), 1u) << n;
    EXPECT_EQ(folder.boxes.shown[0].text, kMsgCannotRun);
  }
  EXPECT_TRUE(starts.empty());
  enter(*w, "3");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].showStyle, 6);
}

TEST_F(LauncherWindow, SubMenuAndBackWithTwoNumbers) {
  auto w = open();
  enter(*w, "4");
  EXPECT_EQ(w->menuSuffix(), "2");
  EXPECT_EQ(w->windowTitle(), "サブメニュー");
  EXPECT_EQ(w->button(0)->text(), "出力");
  EXPECT_FALSE(w->button(2)->isVisible()) << "fewer cells: the extra buttons are hidden";
  EXPECT_TRUE(w->ctl<QLabel>(u"PicUnder", 4)->isVisible()) << "old strips stay";
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("MenuInfo.DAT")), plat::sjis::encode("サブメニュー") + "\r\n");
  EXPECT_TRUE(w->numberBox()->hasFocus());
  EXPECT_EQ(w->numberBox()->text(), "");
  // "MENU" alone is the start menu; n-m runs the second item of the menu the first one loaded.
  enter(*w, "2-1");
  EXPECT_EQ(w->windowTitle(), "メインメニュー");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program.toStdString(), folder.dir.file("Tarnwick"));
  // 3- on a sub-menu only loads it.
  enter(*w, "4-");
  EXPECT_EQ(w->windowTitle(), "サブメニュー");
  EXPECT_EQ(starts.size(), 1u);
  // A second number beyond the 50 items runs nothing, after the first one's sub-menu.
  enter(*w, "2");
  EXPECT_EQ(w->windowTitle(), "メインメニュー");
  folder.boxes.shown.clear();
  enter(*w, "4-60");
  EXPECT_EQ(w->windowTitle(), "サブメニュー");
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgCannotRun);
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(LauncherWindow, FirstOfTwoNumbersStartsWithoutTheUpdateCopy) {
  testsupport::TempDir update;
  folder.write("Menu.INI", "[Menu]\r\nNewProgramDir=" + update.path() + "\r\n");
  testsupport::writeFileBytes(update.file("Tarnwick"), "new");
  auto w = open();
  enter(*w, "1-4");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(w->windowTitle(), "メインメニュー") << "the second number is not used";
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("Tarnwick")), "");
  enter(*w, "1");
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("Tarnwick")), "new") << "one number refreshes first";
}

TEST_F(LauncherWindow, FailedSubMenuLeavesTheMenuOnScreenAndBehindTheButtons) {
  folder.write("MENU2.SMN", "メニュー項目の設定,2\r\n出力,Hemsquay,1,0\r\n");  // four fields
  auto w = open();
  const auto items = Gbl_MenuItem;
  enter(*w, "4");
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgMenuUnreadable);
  EXPECT_EQ(w->windowTitle(), "メインメニュー");
  EXPECT_EQ(w->button(0)->text(), "伝票入力");
  EXPECT_EQ(Gbl_MenuItem, items);
  enter(*w, "1");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program.toStdString(), folder.dir.file("Tarnwick"));
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("MenuInfo.DAT")), plat::sjis::encode("メインメニュー") + "\r\n");
}

TEST_F(LauncherWindow, EscapeRunsTheLastCell) {
  auto w = open();
  w->button(0)->setFocus();
  QTest::keyClick(w->button(0), Qt::Key_Escape);
  EXPECT_FALSE(w->isLoaded()) << "the last cell is EXIT";
}

TEST_F(LauncherWindow, ExitWithAndWithoutTheQuestion) {
  folder.write("Menu.INI", "[Menu]\r\nExitMSG=1\r\n");
  auto w = open();
  folder.boxes.answers = {plat::MsgResult::No};
  enter(*w, "6");
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgReallyQuit);
  EXPECT_EQ(folder.boxes.shown[0].buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(w->isLoaded());
  folder.boxes.answers = {plat::MsgResult::Yes};
  w->close();
  EXPECT_FALSE(w->isLoaded());
}

TEST_F(LauncherWindow, CloseFlagEndsWithoutTheQuestion) {
  folder.write("Menu.INI", "[Menu]\r\nExitMSG=1\r\n");
  folder.menu("MENU", {}, {"a,Tarnwick,1,1,1"});
  auto w = open();
  enter(*w, "1");
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_TRUE(folder.boxes.shown.empty());
  EXPECT_FALSE(w->isLoaded());
}

TEST_F(LauncherWindow, TitleWithoutPlaceAsks) {
  MenuSpec m;
  m.titleCenter = false;
  folder.menu("MENU", m, {"a,EXIT,1,0,1"});
  auto w = open();
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, "??");
  m.titleLeft = true;
  folder.menu("MENU", m, {"a,EXIT,1,0,1"});
  folder.boxes.shown.clear();
  ASSERT_TRUE(w->MenuINIT());
  EXPECT_TRUE(folder.boxes.shown.empty());
  EXPECT_EQ(w->ctl<QLabel>(u"LblTitle")->x(), 30);
}

// The title is shown as the menu file writes it: markup in it neither changes it nor has the label
// open the file a picture tag names.
TEST_F(LauncherWindow, TitleShowsItsTextAsWritten) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string picture = folder.dir.file("red.png");
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  for (const std::string& text : {std::string("<b>売上</b>"), "<img src='" + picture + "'>"}) {
    SCOPED_TRACE(text);
    MenuSpec m;
    m.title = text;
    folder.menu("MENU", m, {"a,EXIT,1,0,1"});
    auto w = open();
    auto* title = w->ctl<QLabel>(u"LblTitle");
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(QString::fromStdString(text)));
    folder.boxes.answers = {plat::MsgResult::Yes};
    w->unload();
  }
}

TEST_F(LauncherWindow, BuildBounds) {
  MenuSpec big;
  big.rows = 10;
  big.cols = 6;  // 60 cells: the first 50 are built
  folder.menu("MENU", big, {"a,EXIT,1,0,1"});
  auto w = open();
  EXPECT_TRUE(w->button(49)->isVisible());
  EXPECT_EQ(w->button(49)->geometry().topLeft(), QPoint(30 + 4 * 120, 50 + 9 * 50));
  MenuSpec flat;
  flat.scaleWidth = 0;
  flat.caption = "ゼロ";
  folder.menu("MENU3", flat, {"a,EXIT,1,0,1"});
  folder.menu("MENU", {}, {"a,MENU3,1,0,1"});
  ASSERT_TRUE(w->MenuINIT());
  enter(*w, "1");  // the build stops before any division by the width
  EXPECT_EQ(w->menuSuffix(), "3");
  EXPECT_EQ(w->windowTitle(), "メインメニュー") << "stopped before the caption";
  EXPECT_TRUE(w->button(0)->isVisible()) << "what was built stays";
}

// Menu files holding the extremes of their 32-bit numbers: the window still builds (under the
// undefined-behaviour checker too), every position and size stays within what a screen can show,
// and a window size no screen can show gives the 800 x 600 window of a version 1 menu.
TEST_F(LauncherWindow, ExtremeNumbersInTheMenuFile) {
  const std::string max = "2147483647", min = "-2147483648";
  struct Case {
    const char* what;
    std::string rows, cols, grid, size, gap, font, titleFont, box, scale, window, kind;
  } cases[] = {
      {"every number at its largest", max, max, max, max, max, "32767", max, max, "1", max, max},
      {"every number at its smallest", min, min, min, min, min, "-32768", min, min, "1", min, min},
      {"gaps and sizes that overflow together", max, "1", min, max, max, "11", "14", min, max, "0", "4"},
      {"no rows under countless columns", "0", max, "0", "1", "1", "11", "14", "1", "1", "606", "0"},
      {"a cell count of 2^32", "65536", "65536", "0", "1", "1", "11", "14", "1", "400", "-1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dat;
    for (const std::string& item :
         {std::string("メニューファイルの設定"), std::string("4"), c.rows, c.cols, c.grid, c.grid, c.grid, c.grid,
          c.size, c.size, c.gap, c.gap, max, max, std::string("ＭＳ 明朝"), c.font, std::string("False"),
          std::string("False"), std::string("タイトル"), std::string("ＭＳ 明朝"), c.titleFont,
          std::string("False"), std::string("False"), max, std::string("False"), std::string("True"), c.box, c.box,
          c.box, c.box, std::string("極端"), max, c.scale, c.scale, c.window, c.window, c.kind})
      dat += "\"" + item + "\"\r\n";
    folder.write("MENU.DAT", dat);
    auto w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "極端");
    if (c.window != "606") {
      EXPECT_EQ(form::px(w->clientWidthTwips()), 800 - 6);
      EXPECT_EQ(form::px(w->clientHeightTwips()), 600 - 25);
    }
    const auto shown = [](const QRect& r) {
      return std::abs(r.x()) <= 32767 && std::abs(r.y()) <= 32767 && std::abs(r.width()) <= 32767 &&
             std::abs(r.height()) <= 32767;
    };
    for (int i = 0; i < 50; ++i) {
      if (w->button(i)->isVisible()) {
        EXPECT_TRUE(shown(w->button(i)->geometry())) << i;
      }
    }
    EXPECT_TRUE(shown(w->numberBox()->geometry()));
    QTest::keyClick(w->numberBox(), Qt::Key_Escape);  // the last cell, wherever it lies
    QTest::keyClick(w->numberBox(), Qt::Key_Down);
    folder.boxes.answers = {plat::MsgResult::Yes};
    w->unload();
  }
}

TEST_F(LauncherWindow, PicturesAndTheHiddenBuild) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(folder.dir.file("red.png"))));
  testsupport::writeFileBytes(folder.dir.file("broken.png"), "not an image");
  folder.write("Menu.INI", "[Menu]\r\nMainSubChangeType=1\r\n");
  folder.menu("MENU", {}, {"a,EXIT,1,0,1,,red.png", "b,EXIT,1,0,1,,missing.png", "c,MENU2,1,0,1"});
  MenuSpec broken;
  broken.caption = "壊れた絵";
  folder.menu("MENU2", broken, {"x,EXIT,1,0,1", "y,EXIT,1,0,1,,broken.png", "z,EXIT,1,0,1"});
  auto w = open();
  EXPECT_FALSE(w->button(0)->icon().isNull());
  EXPECT_TRUE(w->button(1)->icon().isNull()) << "a missing picture gives none, without a message";
  EXPECT_TRUE(folder.boxes.shown.empty());
  enter(*w, "3");
  // A file that is no image stops the build there; the window hidden for the build shows again.
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->button(1)->isVisible());
  EXPECT_FALSE(w->button(2)->isVisible());
  EXPECT_EQ(testsupport::readFileBytes(folder.dir.file("MenuInfo.DAT")), plat::sjis::encode("壊れた絵") + "\r\n")
      << "the load still counts";
}

// A picture is a file of the program folder: a name that leads out of it, by ".." or by a link on
// the way, gives the button no picture, and the build goes on. A picture in a folder of its own
// inside the program folder shows.
TEST_F(LauncherWindow, PicturesOutsideTheProgramFolderAreNotOpened) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string programDir = folder.dir.file("prog"), outside = folder.dir.file("outside");
  ASSERT_EQ(::mkdir(programDir.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((programDir + "/pics").c_str(), 0700), 0);
  for (const std::string& p : {outside + "/red.png", programDir + "/red.png", programDir + "/pics/red.png"})
    ASSERT_TRUE(image.save(QString::fromStdString(p)));
  ASSERT_EQ(::symlink((outside + "/red.png").c_str(), (programDir + "/link.png").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (programDir + "/linked").c_str()), 0);
  folder.moveProgramDir(programDir);
  folder.menu("MENU", {},
              {"a,EXIT,1,0,1,,red.png", "b,EXIT,1,0,1,,pics/red.png", "c,EXIT,1,0,1,,link.png",
               "d,EXIT,1,0,1,,../outside/red.png", "e,EXIT,1,0,1,,linked/red.png",
               "f,EXIT,1,0,1,,pics/../../outside/red.png"});
  auto w = open();
  EXPECT_FALSE(w->button(0)->icon().isNull());
  EXPECT_FALSE(w->button(1)->icon().isNull());
  for (int i = 2; i < 6; ++i) {
    EXPECT_TRUE(w->button(i)->isVisible()) << i;
    EXPECT_TRUE(w->button(i)->icon().isNull()) << i;
  }
  EXPECT_TRUE(folder.boxes.shown.empty());
}

// A button that shows a picture and no caption is heard by its item's number; a caption is heard as
// it shows, also on the same button of the next menu.
TEST_F(LauncherWindow, APictureWithoutCaptionIsHeardByItsNumber) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(folder.dir.file("red.png"))));
  folder.menu("MENU", {}, {"サブ,MENU2,1,0,1", ",EXIT,1,0,1,,red.png"});
  folder.menu("MENU2", {}, {"戻る,MENU,1,0,1", "終了,EXIT,1,0,1"});
  auto w = open();
  ASSERT_FALSE(w->button(1)->icon().isNull());
  EXPECT_EQ(testsupport::spokenName(w->button(1)), "2番");
  EXPECT_EQ(testsupport::spokenName(w->button(0)), "サブ");
  enter(*w, "1");
  EXPECT_EQ(testsupport::spokenName(w->button(1)), "終了");
}

TEST_F(LauncherWindow, PositionKinds) {
  const QScreen* s = QGuiApplication::primaryScreen();
  const QRect screen = s->geometry(), work = s->availableGeometry();
  struct Case {
    int kind;
    QPoint pos;
  } cases[] = {
      {0, {screen.left() + (screen.width() - 606) / 2, screen.top() + (screen.height() - 425) / 2}},
      {1, work.topLeft()},
      {2, {work.right() + 1 - 606, work.top()}},
      {3, {work.left(), work.bottom() + 1 - 425}},
      {4, {work.right() + 1 - 606, work.bottom() + 1 - 425}},
      {9, work.topLeft()},
  };
  for (const auto& c : cases) {
    MenuSpec m;
    m.positionKind = c.kind;
    folder.menu("MENU", m, {"a,EXIT,1,0,1"});
    auto w = open();
    EXPECT_EQ(w->pos(), c.pos) << c.kind;
  }
}

TEST_F(LauncherWindow, StartMenuByArgumentAndUnreadableStartMenu) {
  auto w = open("2");
  EXPECT_EQ(w->windowTitle(), "サブメニュー");
  SFrm2_Menu missing("9", MenuFolder::instanceKey());
  EXPECT_FALSE(missing.showForm());
  ASSERT_FALSE(folder.boxes.shown.empty());
  EXPECT_EQ(folder.boxes.shown.back().text, kMsgMenuUnreadable);
  // With the closing question answered No the window stays, without a grid, as designed.
  folder.write("Menu.INI", "[Menu]\r\nExitMSG=1\r\n");
  folder.boxes.shown.clear();
  folder.boxes.answers = {plat::MsgResult::Ok, plat::MsgResult::No};
  SFrm2_Menu kept("9", MenuFolder::instanceKey());
  EXPECT_TRUE(kept.showForm());
  ASSERT_EQ(folder.boxes.shown.size(), 2u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgMenuUnreadable);
  EXPECT_EQ(folder.boxes.shown[1].text, kMsgReallyQuit);
  EXPECT_EQ(kept.windowTitle(), "Form1");
  EXPECT_FALSE(kept.button(0)->isVisible());
}

// A pipe under the start menu's name is a menu file that cannot be read: the launcher says so and
// ends, without opening the pipe; it waited in the open for a writer for ever, no window shown.
TEST_F(LauncherWindow, APipeUnderTheMenuFileNameIsUnreadable) {
  testsupport::WatchedPipe pipe(folder.dir.file("MENU9.DAT"));
  ASSERT_TRUE(pipe.made());
  folder.write("MENU9.SMN", "終了,EXIT,1,0,1\r\n");
  SFrm2_Menu w("9", MenuFolder::instanceKey());
  EXPECT_FALSE(w.showForm());
  ASSERT_EQ(folder.boxes.shown.size(), 1u);
  EXPECT_EQ(folder.boxes.shown[0].text, kMsgMenuUnreadable);
  EXPECT_FALSE(pipe.opened());
}

// The real launcher started with arguments that look like options of the window system: they are
// the start menu's suffix all the same, and the menu they name is the one loaded. A copy of the
// program in the test's folder is its own single instance.
TEST_F(LauncherWindow, ArgumentsLikeWindowSystemOptionsAreTheSuffix) {
  const std::string launcher = folder.dir.file("Menu");
  testsupport::writeFileBytes(launcher, testsupport::readFileBytes(std::string(SUITE_PROGRAM_BIN) + "/Menu"));
  ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string base;
  } cases[] = {{{"-reverse"}, "MENU-reverse"}, {{"-platform", "none-such"}, "MENU-platform none-such"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    MenuSpec m;
    m.caption = "引数のメニュー";
    folder.menu(c.base, m, {"終了,EXIT,1,0,1"});
    const std::string info = folder.dir.file("MenuInfo.DAT");
    ::unlink(info.c_str());
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(launcher.c_str())};
      for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(launcher.c_str(), argv.data());
      ::_exit(101);
    }
    int status = 0;
    bool ended = false;
    const bool loaded = testsupport::waitUntil([&] {
      ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
      return ended || !testsupport::readFileBytes(info).empty();
    });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(ended) << "the launcher ended with status " << status;
    EXPECT_EQ(testsupport::readFileBytes(info), plat::sjis::encode("引数のメニュー") + "\r\n");
  }
}

}  // namespace
