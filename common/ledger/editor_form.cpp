/*
 * Builds the parts of the control and menu tables that the editors share. addEditorControls
 * appends to the caller's table and leaves what is in it alone, while editorMenus returns a new
 * list. The editor handlers find the buttons, the banner and the menu entries they serve by the
 * names given here, so a name has to change in both places.
 */
#include "common/ledger/editor_form.h"

namespace ledger {

void addEditorControls(std::vector<form::Control>& c, const EditorButtonTexts& texts, const EditorButtonPlaces& at,
                       form::Rect count, form::Rect banner) {
  using form::Kind;
  struct ButtonRow {
    const char* name;
    int index;
    const char* caption;
    const char* tip;
    int left, top, width;
    int tabIndex;
  };
  // The last number is the tab index and fits between those of editorBoxTab: box 0 has 1, then
  // come 3, 5 and 7 here, and box 1 has 2 * (3 + 1) + 1 = 9. Boxes up to 46, at 99, stay ahead of
  // 登録 at 100. Index 0 of Command2 has to remain ▼, as the click handler and setEditorCaptions
  // tell the pair apart by it.
  const ButtonRow buttons[] = {
      {"Command2", 0, "▼", texts.nextTip, 2820, 60, 915, 3},
      {"Command2", 1, "▲", texts.previousTip, 3780, 60, 915, 5},
      {"Command4", -1, "一覧...", texts.listTip, 4740, 60, at.listWidth, 7},
      {"Command1", -1, "登録", "入力内容を登録します。", at.saveLeft, 60, at.width, 100},
      {"Command3", -1, "閉じる", "プログラムを終了します。", at.closeLeft, 60, at.width, 102},
      {"Command5", -1, "新規", "新規入力状態にします。", at.closeLeft, 450, at.width, 104},
  };
  for (const ButtonRow& b : buttons)
    c.push_back({.name = b.name, .index = b.index, .kind = Kind::CommandButton, .rect = {b.left, b.top, b.width, 330},
                 .text = b.caption, .tip = b.tip, .font = kEditorBoxFont, .tabIndex = b.tabIndex});
  c.push_back({.name = "Label2", .kind = Kind::Label, .rect = count, .font = kEditorBoxFont});
  // A label in spite of its name: SaveInProgress fetches it as a QLabel to show and hide it.
  c.push_back({.name = "Text2", .kind = Kind::Label, .rect = banner, .text = "登録中です。",
               .font = {"ＭＳ ゴシック", 20.25, true}, .flags = form::Hidden, .align = form::Align::Center,
               .back = 0x00C0FFC0, .fore = 0x000000FF});
  c.push_back({.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 375}});
}

// The renumber entry starts disabled, so an editor has to enable it before it can be chosen.
std::vector<form::MenuItem> editorMenus(const char* changeCaption, const char* helpName, const char* aboutName) {
  return {
      {.name = "MENU_File", .caption = "ファイル(&F)"},
      {.name = "MENU_Save", .caption = "登録(&W)", .parent = "MENU_File", .shortcut = "Ctrl+W"},
      {.name = "MENU_New", .caption = "新規(&N)", .parent = "MENU_File", .shortcut = "Ctrl+N"},
      {.name = "MENU_FileSep", .caption = "-", .parent = "MENU_File"},
      {.name = "MENU_Close", .caption = "閉じる(&X)", .parent = "MENU_File"},
      {.name = "MENU_Tool", .caption = "ツール(&T)"},
      {.name = "MENU_ChangeCode", .caption = changeCaption, .parent = "MENU_Tool", .flags = form::Disabled},
      {.name = "MENU_Help", .caption = "ヘルプ(&H)"},
      {.name = helpName, .caption = "ヘルプ(&H)", .parent = "MENU_Help"},
      {.name = "MENU_HelpSep", .caption = "-", .parent = "MENU_Help"},
      {.name = aboutName, .caption = "バージョン情報(&V)...", .parent = "MENU_Help"},
  };
}

}  // namespace ledger
