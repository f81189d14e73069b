/*
 * Writes Shift-JIS menu files (.DAT) and item files (.SMN) into a temporary program folder, loads
 * them with Fnc_ReadMenuFile and checks what arrives in Gbl_MenuLayout and Gbl_MenuItem. A load is
 * given the .DAT path alone; the entries come from the .SMN of the same base name. Both globals
 * outlive a load, so several tests load twice to see what the second file replaces and what it
 * leaves. The last test needs no files: it checks how an item's command text becomes a program
 * path and its arguments.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "menu/menu_files.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"
#include "tests/support/temp_dir.h"

namespace {

// Menu files of each version: the twelve common items, then the version's own.
std::string menuFile(int version, const std::string& caption = "メニュー", const std::string& rows = "3") {
  // Values are spread over lines and commas with some quoted and some not, so the reader has to
  // take both forms.
  std::string s = "\"メニューファイルの設定\"\r\n" + std::to_string(version) + "\r\n" + rows +
                  ",2\r\n100,200,0,0\r\n30,90,5,7\r\n";
  // The second value, 255, is what the version test expects as FocusColor.
  if (version >= 2) s += "0,255\r\n";
  if (version >= 3) s += "\"ＭＳ ゴシック\",12,True,0\r\n";
  // The quoted comma must not split the title. The flags mix spellings on purpose: -1 has to read
  // as true and lower-case false as false.
  s += "\"Title, with comma\",\"ＭＳ 明朝\",14,false,-1,65280,True,False\r\n";
  s += "400,10,20,60\r\n\"" + caption + "\",15790320,480,640\r\n";
  // Version 1 has a line here too, but its numbers are not a window size: the test expects 600 by
  // 800, not 1 by 2.
  s += version == 1 ? "1,2\r\n" : "500,700\r\n";
  if (version == 2) s += "anything\r\n";
  if (version == 4) s += "3\r\n";
  return s;
}

class MenuFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relative programs are joined to this folder, which is why the expected paths begin with
    // dir.path().
    setenv(plat::kProgramDirEnv, dir.path().c_str(), 1);
    // The globals survive from one test to the next, so they are cleared before anything is
    // loaded.
    Gbl_MenuLayout = {};
    Gbl_MenuItem = {};
  }
  void TearDown() override { unsetenv(plat::kProgramDirEnv); }
  void write(const std::string& name, const std::string& text) {
    testsupport::writeFileBytes(dir.file(name), plat::sjis::encode(text));
  }
  bool load(const std::string& name = "MENU.DAT") { return Fnc_ReadMenuFile(dir.file(name)); }
  // A good menu in force, to see that failures leave it alone.
  void loadGood() {
    write("GOOD.DAT", menuFile(4, "良い"));
    write("GOOD.SMN", "メニュー項目の設定,2\r\n伝票,Tarnwick,1,0,1,255,pic.png,AB\r\n終了,EXIT,1,0,1\r\n");
    // A failed ASSERT in a helper leaves only the helper; the calling test would run on with
    // whatever menu is loaded.
    ASSERT_TRUE(load("GOOD.DAT"));
  }
  testsupport::TempDir dir;
};

TEST_F(MenuFilesTest, EveryMenuFileVersion) {
  write("MENU.SMN", "メニュー項目の設定\r\n1\r\n");
  // Neither 77 nor 2 appears in the version 1 file, so finding them after that load proves they
  // were kept. Version 1 must run first, since later versions overwrite both.
  Gbl_MenuLayout.FocusColor = 77;
  Gbl_MenuLayout.PositionKind = 2;
  for (int v = 1; v <= 4; ++v) {
    write("MENU.DAT", menuFile(v));
    ASSERT_TRUE(load()) << "version " << v;
    const Typ_MenuLayout& l = Gbl_MenuLayout;
    EXPECT_EQ(l.Rows, 3);
    EXPECT_EQ(l.Cols, 2);
    // The file gives vertical before horizontal: 100,200 is top then left, 30,90 is height then
    // width, and 480,640 below follows the same order.
    EXPECT_EQ(l.GridTop, 100);
    EXPECT_EQ(l.GridLeft, 200);
    EXPECT_EQ(l.ButtonHeight, 30);
    EXPECT_EQ(l.ButtonWidth, 90);
    EXPECT_EQ(l.RowGap, 5);
    EXPECT_EQ(l.ColGap, 7);
    EXPECT_EQ(l.TitleText, "Title, with comma");
    EXPECT_EQ(l.TitleFontName, "ＭＳ 明朝");
    EXPECT_EQ(l.TitleFontSize, 14);
    EXPECT_FALSE(l.TitleBold);
    EXPECT_TRUE(l.TitleItalic);
    EXPECT_EQ(l.TitleColor, 65280);
    EXPECT_TRUE(l.TitleLeft);
    EXPECT_FALSE(l.TitleCenter);
    EXPECT_EQ(l.NoTop, 400);
    EXPECT_EQ(l.NoWidth, 60);
    EXPECT_EQ(l.Caption, "メニュー");
    EXPECT_EQ(l.BackColor, 15790320);
    EXPECT_EQ(l.ScaleHeight, 480);
    EXPECT_EQ(l.ScaleWidth, 640);
    if (v <= 2) {
      // Versions 1 and 2 have no button font line. The name equals the title's, but size 11
      // against the title's 14 shows it was not copied from there.
      EXPECT_EQ(l.ButtonFontName, "ＭＳ 明朝");
      EXPECT_EQ(l.ButtonFontSize, 11);
      EXPECT_FALSE(l.ButtonBold);
    } else {
      EXPECT_EQ(l.ButtonFontName, "ＭＳ ゴシック");
      EXPECT_EQ(l.ButtonFontSize, 12);
      EXPECT_TRUE(l.ButtonBold);
      EXPECT_FALSE(l.ButtonItalic);
    }
    EXPECT_EQ(l.WindowHeight, v == 1 ? 600 : 500);
    EXPECT_EQ(l.WindowWidth, v == 1 ? 800 : 700);
    EXPECT_EQ(l.FocusColor, v == 1 ? 77 : 255);                   // version 1 keeps the one in force
    EXPECT_EQ(l.PositionKind, v == 1 ? 2 : v == 4 ? 3 : 0);        // versions 2 and 3 centre
  }
}

TEST_F(MenuFilesTest, ItemFilesOfBothVersions) {
  write("MENU.DAT", menuFile(4));
  // The version may follow the header on the same line, quoted or not, or stand on the next line
  // as in the version 1 files of other tests.
  write("MENU.SMN",
        "\"メニュー項目の設定\",\"2\"\r\n"
        "  伝票入力 ,Tarnwick -x,1,0,1, 255 , pics/a.png , AB \r\n"
        "サブ,menu2,0,0,1,blue,,\r\n"
        "空白, MENU2,2,1,0\r\n"
        "終了,EXIT,1,0,1\r\n"
        "絶対,/opt/suite/Prog \"a b\",6,0,1\r\n"
        "a,b,1,0,1\r\n");
  ASSERT_TRUE(load());
  using V = std::vector<std::string>;
  const auto& e = Gbl_MenuItem;
  EXPECT_EQ(e[0].Caption, "伝票入力 ");  // a version 2 line is trimmed as a whole, the caption is not
  EXPECT_EQ(e[0].Command, "Tarnwick -x");
  EXPECT_EQ(e[0].Program, (V{dir.path() + "/Tarnwick", "-x"}));
  // Blanks around the number and around the picture and group are dropped.
  EXPECT_EQ(e[0].BackColor, 255);
  EXPECT_EQ(e[0].Picture, "pics/a.png");
  EXPECT_EQ(e[0].Group, "AB");
  EXPECT_EQ(e[1].Command, "menu2");
  EXPECT_EQ(e[1].Program, V{});
  EXPECT_EQ(e[1].WindowStyle, 0);
  // A colour that is no number falls back to the default, while a style that is no number fails
  // the whole load.
  EXPECT_EQ(e[1].BackColor, kDefaultItemColor);
  EXPECT_EQ(e[1].Group, "C");
  EXPECT_EQ(e[2].Program, V{dir.path() + "/MENU2"});  // the blank keeps it from being a sub-menu
  EXPECT_EQ(e[2].CloseFlag, 1);
  EXPECT_EQ(e[2].Enabled, 0);
  EXPECT_EQ(e[3].Command, "EXIT");
  EXPECT_EQ(e[3].Program, V{});
  // An absolute path is not joined to the folder, and the quoted words become one argument without
  // their quotes.
  EXPECT_EQ(e[4].Program, (V{"/opt/suite/Prog", "a b"}));
  EXPECT_EQ(e[5].Caption, "a");  // commas in a caption split it
  EXPECT_EQ(e[5].Program, V{dir.path() + "/b"});
}

TEST_F(MenuFilesTest, VersionOneItemsKeepPicturesAndLaterEntries) {
  write("MENU.DAT", menuFile(4));
  // Three full entries first, so the one-line version 1 file below has older values to replace or
  // leave.
  write("MENU.SMN", "メニュー項目の設定,2\r\nA,a,1,0,1,1,a.png,X\r\nB,b,1,0,1,2,b.png,Y\r\nC,c,1,0,1,3,c.png,Z\r\n");
  ASSERT_TRUE(load());
  write("MENU.SMN", "メニュー項目の設定\r\n1\r\n  one ,x,1,0,1\r\n");
  ASSERT_TRUE(load());
  const auto& e = Gbl_MenuItem;
  EXPECT_EQ(e[0].Caption, "  one ");  // a version 1 line is not trimmed
  EXPECT_EQ(e[0].Picture, "a.png");   // version 1 carries no picture: the earlier one stays
  // Group and colour return to their defaults although the picture stays; the entry is neither
  // fully replaced nor merely patched.
  EXPECT_EQ(e[0].Group, "C");
  EXPECT_EQ(e[0].BackColor, kDefaultItemColor);
  EXPECT_EQ(e[1].Caption, "B");  // past the file's lines: as before
  EXPECT_EQ(e[2].Picture, "c.png");
  EXPECT_EQ(e[3].Caption, "");
}

TEST_F(MenuFilesTest, NotAMenuFileKeepsTheLayoutAndReadsTheItems) {
  loadGood();
  const Typ_MenuLayout before = Gbl_MenuLayout;
  // The first line is not the menu header, yet the load succeeds and goes on to the items.
  write("MENU.DAT", "something else\r\n1\r\n2\r\n");
  write("MENU.SMN", "メニュー項目の設定,1\r\nNew,EXIT,1,0,1\r\n");
  ASSERT_TRUE(load());
  EXPECT_EQ(Gbl_MenuLayout, before);
  EXPECT_EQ(Gbl_MenuItem[0].Caption, "New");
  // An unknown version reads nothing more from the menu file, and no item file header reads no entry.
  write("MENU.DAT", "メニューファイルの設定\r\n9\r\n");
  write("MENU.SMN", "メニュー項目の設定,3\r\nOther,EXIT,1,0,1\r\n");
  ASSERT_TRUE(load());
  EXPECT_EQ(Gbl_MenuLayout, before);
  EXPECT_EQ(Gbl_MenuItem[0].Caption, "New");
}

TEST_F(MenuFilesTest, EveryFailureLeavesTheMenuInForce) {
  const std::string goodItems = "メニュー項目の設定,2\r\nX,EXIT,1,0,1\r\n";
  std::string fiftyOne = "メニュー項目の設定,2\r\n";
  for (int i = 0; i < 51; ++i) fiftyOne += "I,EXIT,1,0,1\r\n";
  std::string fifty = "メニュー項目の設定,2\r\n";
  for (int i = 0; i < 50; ++i) fifty += "I,EXIT,1,0,1\r\n";
  struct Case {
    const char* what;
    // Each case spoils one of the two files and keeps the other good. The early end cuts the last
    // three characters, "3" and its line end, so the position line is missing.
    std::string dat, smn;
  } cases[] = {
      {"no menu file", "", goodItems},
      {"no item file", menuFile(4), ""},
      {"menu file ends early", menuFile(4).substr(0, menuFile(4).size() - 3), goodItems},
      {"a number that is none", menuFile(3, "メニュー", "three"), goodItems},
      {"a flag that is none", [] {
         std::string s = menuFile(3);
         // The first "True,0" is the bold flag of the button font line, which a version 3 file
         // has.
         s.replace(s.find("True,0"), 6, "Yes,0");
         return s;
       }(), goodItems},
      {"four fields", menuFile(4), "メニュー項目の設定,2\r\nX,EXIT,1,0\r\n"},
      {"blank line among items", menuFile(4), "メニュー項目の設定,2\r\nX,EXIT,1,0,1\r\n\r\nY,EXIT,1,0,1\r\n"},
      {"style not a number", menuFile(4), "メニュー項目の設定,1\r\nX,EXIT,a,0,1\r\n"},
      {"style beyond 16 bits", menuFile(4), "メニュー項目の設定,2\r\nX,EXIT,1,40000,1\r\n"},
      {"51 item lines", menuFile(4), fiftyOne},
  };
  for (const auto& c : cases) {
    // Reloaded for each case, so one case's outcome cannot hide another's.
    loadGood();
    const Typ_MenuLayout layoutBefore = Gbl_MenuLayout;
    const auto itemsBefore = Gbl_MenuItem;
    ::unlink(dir.file("MENU.DAT").c_str());
    ::unlink(dir.file("MENU.SMN").c_str());
    // An empty text means the file stays absent; the unlinks above remove what the previous case
    // wrote.
    if (!c.dat.empty()) write("MENU.DAT", c.dat);
    if (!c.smn.empty()) write("MENU.SMN", c.smn);
    EXPECT_FALSE(load()) << c.what;
    EXPECT_EQ(Gbl_MenuLayout, layoutBefore) << c.what;
    EXPECT_EQ(Gbl_MenuItem, itemsBefore) << c.what;
  }
  write("MENU.DAT", menuFile(4));
  write("MENU.SMN", fifty);
  EXPECT_TRUE(load()) << "fifty lines fill the table";
  // Index 49 is the last entry of the table, so fifty lines fit exactly and the 51 above are one
  // too many.
  EXPECT_EQ(Gbl_MenuItem[49].Caption, "I");
}

// Half a character before a comma or a line end is the stand-in alone: the separator behind it
// still separates, so the fields and lines after it read as written.
TEST_F(MenuFilesTest, HalfACharacterBeforeASeparatorKeepsTheSeparator) {
  write("MENU.DAT", menuFile(4));
  // Written as raw bytes, because a lone lead byte cannot be expressed as text for write() to
  // encode.
  testsupport::writeFileBytes(dir.file("MENU.SMN"), plat::sjis::encode("メニュー項目の設定,2\r\n") +
                                                        "AB\x93,EXIT,1,0,1\r\n"
                                                        "CD,menu2,1,0,1,255,,A\x93\r\n"
                                                        "EF,EXIT,0,0,1\r\n");
  ASSERT_TRUE(load());
  EXPECT_EQ(Gbl_MenuItem[0].Caption, "AB・");
  EXPECT_EQ(Gbl_MenuItem[0].Command, "EXIT");
  EXPECT_EQ(Gbl_MenuItem[1].Group, "A・");
  // Had the half character swallowed the line end before it, this line would have run into the
  // previous entry.
  EXPECT_EQ(Gbl_MenuItem[2].Caption, "EF");
  EXPECT_EQ(Gbl_MenuItem[2].WindowStyle, 0);
}

TEST_F(MenuFilesTest, FilesFoundWithoutRegardToCase) {
  // The two names differ in case from the requested name and from each other, so each file has to
  // be looked up on its own.
  write("menu.dat", menuFile(4, "小文字"));
  write("Menu.smn", "メニュー項目の設定,2\r\nX,EXIT,1,0,1\r\n");
  ASSERT_TRUE(load("MENU.DAT"));
  EXPECT_EQ(Gbl_MenuLayout.Caption, "小文字");
}

// The item's own text is cut into words first; only then is its program joined to the program
// folder, which stays one path whatever it holds.
TEST(MenuCommand, ProgramCutFromTheItemThenJoinedToTheFolder) {
  using V = std::vector<std::string>;
  struct Case {
    // A leading blank turns " MENU2" into a program: the command keeps the blank, the path loses
    // it. EXIT counts in either case but only as the whole word, so EXITNOW is a program. An empty
    // quoted first word stays empty instead of becoming the folder.
    const char* field;
    // A trailing slash must not be doubled, and blanks or quotes in the folder must survive, which
    // they would not if the joined path were cut into words.
    std::string dir;
    const char* command;
    V program;
  } cases[] = {
      {"", "/prog", "", V{}},
      {"   ", "/prog", "", V{}},
      {"EXIT", "/prog", "EXIT", V{}},
      {"exit", "/prog", "exit", V{}},
      {"menu2", "/prog", "menu2", V{}},
      {"MENU", "/prog", "MENU", V{}},
      {" MENU2", "/prog", " MENU2", V{"/prog/MENU2"}},
      {"EXITNOW", "/prog", "EXITNOW", V{"/prog/EXITNOW"}},
      {"Tarnwick", "/prog", "Tarnwick", V{"/prog/Tarnwick"}},
      {"Prog a b", "/prog/", "Prog a b", V{"/prog/Prog", "a", "b"}},
      {"sub/Prog", "/prog", "sub/Prog", V{"/prog/sub/Prog"}},
      {"/opt/x/Prog arg", "/prog", "/opt/x/Prog arg", V{"/opt/x/Prog", "arg"}},
      {"\"/my dir/p\" x", "/prog", "\"/my dir/p\" x", V{"/my dir/p", "x"}},
      {"\"Tarnwick\" \"a b\"", "/prog", "\"Tarnwick\" \"a b\"", V{"/prog/Tarnwick", "a b"}},
      {"Tarnwick", "/opt/My Programs/bin", "Tarnwick", V{"/opt/My Programs/bin/Tarnwick"}},
      {"Tarnwick -x \"a b\"", "/opt/My \"Programs\"/it's bin", "Tarnwick -x \"a b\"",
       V{"/opt/My \"Programs\"/it's bin/Tarnwick", "-x", "a b"}},
      {"\"\" x", "/prog", "\"\" x", V{"", "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menuCommandOf(c.field), c.command) << c.field;
    EXPECT_EQ(menuProgramOf(c.field, c.dir), c.program) << c.field << " in " << c.dir;
  }
}

}  // namespace
