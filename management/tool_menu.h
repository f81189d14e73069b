#pragma once
// The entries of the main window's "ツール(&O)" menu. Each opens one settings or data maintenance
// window modally, after the main window's check that a management file of the right data version is
// registered. A window's entry is listed here once the window exists; the menu shows the entries in
// this order, and is left off the menu bar while there are none.
//
//   {.name = "MENU_Sub01", .caption = "データ初期化(&Q)...", .separatorBefore = true, .dataInit = true,
//    .open = &SFrm_Sub01::open},   // static void open(QWidget* owner): shows the window modally
#include <span>

class QWidget;

struct ToolEntry {
  const char* name = "";        // design name of the menu entry
  const char* caption = "";
  bool separatorBefore = false;  // a separator line above the entry
  bool dataInit = false;         // data initialisation: hidden, with its separator, when DazuriZ3.INI
                                 // is missing or its CLEATE says so
  bool opensDamaged = false;      // opens on a damaged management file (the restore mends it)
  void (*open)(QWidget* owner) = nullptr;  // shows the window modally over the main window
};

// The program's entries.
std::span<const ToolEntry> quorlaneTools();
