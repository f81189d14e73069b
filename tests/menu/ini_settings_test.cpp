#include <gtest/gtest.h>

#include <cstdlib>

#include "menu/ini_text.h"
#include "menu/launcher_helpers.h"
#include "menu/menu_settings.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"
#include "tests/support/temp_dir.h"

namespace {

std::string valueOf(const std::string& text, const char* section, const char* key) {
  std::string v = "untouched";
  EXPECT_TRUE(Fnc_GetIniValue(text, section, key, v));
  return v;
}

TEST(IniText, ReadsTrimmedNonEmptyLines) {
  testsupport::TempDir dir;
  const std::string path = dir.file("Menu.INI");
  testsupport::writeFileBytes(path, plat::sjis::encode("  [Menu]  \r\n\r\n   \r\nStartMenu = メニュー \rGroup=AB\nlast"));
  std::string text;
  ASSERT_TRUE(Fnc_ReadIniText(path, text));
  EXPECT_EQ(text, "[Menu]\r\n\r\nStartMenu = メニュー\r\nGroup=AB\r\nlast\r\n");
  EXPECT_FALSE(Fnc_ClearIniText(text));
  EXPECT_EQ(text, "");

  EXPECT_FALSE(Fnc_ReadIniText(dir.file("missing.INI"), text));
  EXPECT_FALSE(Fnc_ReadIniText("   ", text));
  testsupport::writeFileBytes(dir.file(".hidden.INI"), "[Menu]\r\n");
  EXPECT_FALSE(Fnc_ReadIniText(dir.file(".hidden.INI"), text));
  EXPECT_EQ(text, "");
}

TEST(IniText, LookupTable) {
  // The text as the reader makes it: trimmed lines, each ended by CR LF.
  const std::string ini =
      "[Other]\r\nGroup=other\r\nOnlyOther=1\r\n"
      "[menu]\r\nstartmenu =SUB \r\nGroupX=wrong\r\nGroup = A B \r\nGroup=second\r\n; Key=comment\r\n"
      "Eq=a=b;c\r\nEmpty=\r\nNoEq\r\nNext=1\r\nGroupLine x\r\nAfter=2\r\n"
      "[ Menu]\r\nSpaced=1\r\n[Menu]\r\nLater=1\r\n[Tail\r\nTailKey=1\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Menu", "StartMenu", "SUB"},   // case of section and key does not matter; blanks around the value go
      {"MENU", "Group", "A B"},       // a longer key is skipped; the first exact one counts; inner blanks stay
      {"Menu", "OnlyOther", ""},      // a key of another section only
      {"Other", "Group", "other"},
      {"Menu", "Key", ""},            // a comment line does not begin with the key
      {"Menu", "Eq", "a=b;c"},        // everything after the first "=" to the line's end
      {"Menu", "Empty", ""},
      {"Menu", "NoEq", ""},           // "=" must stand on the key's own line, not the next one's
      {"Menu", "GroupLine", ""},
      {"Menu", "Spaced", ""},         // a blank inside the brackets is another section; it also ends [menu]
      {"Menu", "Later", ""},          // only the first header of a section is searched
      {"Menu", "TailKey", ""},
      {"Missing", "Group", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(valueOf(ini, c.section, c.key), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(valueOf("", "Menu", "Group"), "");
  EXPECT_EQ(valueOf("   ", "Menu", "Group"), "");
  EXPECT_EQ(valueOf("[Menu]\r\nLast=end", "Menu", "Last"), "end");
  EXPECT_EQ(valueOf(std::string("[Menu]\r\nZ=ab") + char(26) + "cd", "Menu", "Z"), "ab");
}

TEST(IniText, NoLengthLimitOnLookups) {
  std::string ini = "[Pad]\r\n";
  for (int i = 0; i < 5000; ++i) ini += "Filler" + std::to_string(i) + "=xxxxxxxx\r\n";
  ini += "[Menu]\r\nGroup=Z\r\n";
  ASSERT_GT(ini.size(), 70000u);
  EXPECT_EQ(valueOf(ini, "Menu", "Group"), "Z");
}

class MenuSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv(plat::kProgramDirEnv, dir.path().c_str(), 1);
    setLauncherName("Menu");
    ASSERT_TRUE(Fnc_GetUserName(user));
  }
  void TearDown() override {
    unsetenv(plat::kProgramDirEnv);
    setLauncherName("");
  }
  void write(const std::string& name, const std::string& text) {
    testsupport::writeFileBytes(dir.file(name), plat::sjis::encode(text));
  }
  testsupport::TempDir dir;
  std::string user;
};

TEST_F(MenuSettingsTest, DefaultsWithoutFiles) {
  Fnc_GetMenuInfo();
  const MenuSettings& s = menuSettings();
  EXPECT_EQ(s.StartMenu, "MENU");
  EXPECT_EQ(s.ExitMSG, 0);
  EXPECT_EQ(s.MainSubChangeType, 0);
  EXPECT_EQ(s.Group, "C");
  EXPECT_EQ(s.NewProgramDir, "");
  EXPECT_EQ(s.NewProgramKind, 0);
  EXPECT_FALSE(s.NewProgramNotFileCopy);
}

TEST_F(MenuSettingsTest, ValuesAsTheTablesTakeThem) {
  struct Case {
    const char* ini;
    MenuSettings expected;
  } cases[] = {
      {"[Menu]\r\nStartMenu= /SUB/TOP \r\nExitMSG=-1\r\nMainSubChangeType=1\r\nNewProgramDir= /upd \r\n"
       "NewProgramKind=3\r\nNewProgramNotFileCopy= true \r\n",
       {"SUB/TOP", -1, 1, "C", "/upd", 3, true}},
      {"[Menu]\r\nExitMSG=yes\r\nNewProgramNotFileCopy=-1\r\n", {"MENU", 0, 0, "C", "", 0, true}},
      {"[Menu]\r\nExitMSG=1\r\nNewProgramNotFileCopy=1\r\n", {"MENU", 1, 0, "C", "", 0, false}},
      {"[Menu]\r\nExitMSG=70000\r\nNewProgramKind=abc\r\n", {"MENU", 0, 0, "C", "", 0, false}},
      // A kind beyond the 16-bit range ends the reading: what follows keeps its default.
      {"[Menu]\r\nNewProgramDir=/u\r\nNewProgramKind=99999\r\nNewProgramNotFileCopy=TRUE\r\n",
       {"MENU", 0, 0, "C", "/u", 0, false}},
  };
  for (const auto& c : cases) {
    write("Menu.INI", c.ini);
    Fnc_GetMenuInfo();
    const MenuSettings& s = menuSettings();
    EXPECT_EQ(s.StartMenu, c.expected.StartMenu) << c.ini;
    EXPECT_EQ(s.ExitMSG, c.expected.ExitMSG) << c.ini;
    EXPECT_EQ(s.MainSubChangeType, c.expected.MainSubChangeType) << c.ini;
    EXPECT_EQ(s.NewProgramDir, c.expected.NewProgramDir) << c.ini;
    EXPECT_EQ(s.NewProgramKind, c.expected.NewProgramKind) << c.ini;
    EXPECT_EQ(s.NewProgramNotFileCopy, c.expected.NewProgramNotFileCopy) << c.ini;
  }
}

TEST_F(MenuSettingsTest, UserGroupAndTheLaunchersOwnName) {
  write(user + ".INI", "[menu]\r\ngroup = AB\r\n");
  write("MENU.INI", "[Menu]\r\nStartMenu=FROMUPPER\r\n");  // found without regard to case
  write("Other.INI", "[Menu]\r\nStartMenu=OTHER\r\n");
  Fnc_GetMenuInfo();
  EXPECT_EQ(menuSettings().Group, "AB");
  EXPECT_EQ(menuSettings().StartMenu, "FROMUPPER");
  setLauncherName("Other");
  Fnc_GetMenuInfo();
  EXPECT_EQ(menuSettings().StartMenu, "OTHER");

  write(user + ".INI", "[Menu]\r\nGroup=\r\n");
  Fnc_GetMenuInfo();
  EXPECT_EQ(menuSettings().Group, "C");
}

}  // namespace
