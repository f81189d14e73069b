#pragma once
// A launcher menu: the menu file (<name>.DAT: grid, fonts, title, number box, window) and the item
// file (<name>.SMN: one line per button), both Shift-JIS text in the program folder.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Typ_MenuLayout {
  std::int32_t Rows = 0, Cols = 0, GridTop = 0, GridLeft = 0, ButtonHeight = 0, ButtonWidth = 0, RowGap = 0,
               ColGap = 0;
  std::int32_t FocusColor = 0;
  std::string ButtonFontName;
  std::int16_t ButtonFontSize = 0;
  bool ButtonBold = false, ButtonItalic = false;
  std::string TitleText, TitleFontName;
  std::int32_t TitleFontSize = 0;
  bool TitleBold = false, TitleItalic = false;
  std::int32_t TitleColor = 0;
  bool TitleLeft = false, TitleCenter = false;
  std::int32_t NoTop = 0, NoLeft = 0, NoHeight = 0, NoWidth = 0;
  std::string Caption;
  std::int32_t BackColor = 0;
  std::int32_t ScaleHeight = 0, ScaleWidth = 0, WindowHeight = 0, WindowWidth = 0, PositionKind = 0;
  friend bool operator==(const Typ_MenuLayout&, const Typ_MenuLayout&) = default;
};

struct Typ_MenuItem {
  std::string Caption, Command;
  // A program item's program and arguments as they are started (see menuProgramOf); empty for an
  // item without a command, "EXIT" and a sub-menu.
  std::vector<std::string> Program;
  std::int16_t WindowStyle = 0, CloseFlag = 0, Enabled = 0;
  std::int32_t BackColor = 0;
  std::string Picture, Group;
  friend bool operator==(const Typ_MenuItem&, const Typ_MenuItem&) = default;
};

inline constexpr int kMenuItemCount = 50;
inline constexpr std::int32_t kDefaultItemColor = 12632256;  // light grey

// The loaded menu (Mdl2_Menu's variables).
extern Typ_MenuLayout Gbl_MenuLayout;
extern std::array<Typ_MenuItem, kMenuItemCount> Gbl_MenuItem;

// Reads the menu file and its item file (same name, "SMN" for the last three characters). Both are
// read into copies of the menu in force, which take its place only when the whole load succeeded:
// a failed load changes nothing. Entries past the item file's lines keep what they held.
bool Fnc_ReadMenuFile(const std::string& menuFile);

// A menu item's command field as it is kept: empty when it is blank, otherwise as written.
std::string menuCommandOf(const std::string& field);
// The program and arguments of a command field: none for a blank field, "EXIT" and "MENU..."
// (compared as written, so a blank before MENU makes a program of it); otherwise the field cut by
// the command-line rule, and its program (the first word, unquoted) taken as it stands when it is a
// full path, else as a name in the program folder. The folder is one path whatever it holds: it is
// never cut into words.
std::vector<std::string> menuProgramOf(const std::string& field, const std::string& programDir);
