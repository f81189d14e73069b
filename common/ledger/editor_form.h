#pragma once
// What the two editors' control tables have in common: the window's frame, the fonts, the tab
// order around the boxes, the six buttons, the count label, the save banner, the status bar and
// the menus. Each program lays out its own boxes.
#include <vector>

#include "platform/gui/form.h"

namespace ledger {

inline constexpr form::Font kEditorBoxFont{"ＭＳ ゴシック", 9.75};

// The fixed window of an editor, keys seen first, centred on the screen.
constexpr form::FormSpec editorFormSpec(const char* caption, int width, int height) {
  return {
      .name = "SFrm_Main",
      .caption = caption,
      .width = width,
      .height = height,
      .border = form::Border::FixedSingle,
      .minButton = true,
      .maxButton = false,
      .keyPreview = true,
      .position = form::StartPosition::CenterScreen,
      .font = {"ＭＳ Ｐゴシック", 9.75},
  };
}

// Tab order: box 0, ▼, ▲, 一覧, the other boxes, 登録, 閉じる, 新規. Labels take the index just
// before their box, so that their access key leads there.
constexpr int editorBoxTab(int box) { return box == 0 ? 1 : 2 * (3 + box) + 1; }

struct EditorButtonTexts {
  const char* nextTip;  // ▼
  const char* previousTip;  // ▲
  const char* listTip;  // 一覧...
};
// Where the buttons stand: ▼ and ▲ at fixed places after box 0, 一覧 listWidth wide, 登録 at
// saveLeft, 閉じる and under it 新規 at closeLeft, the last three width wide.
struct EditorButtonPlaces {
  int listWidth, saveLeft, closeLeft, width;
};

// Appends the six buttons, the count label (Label2, at count), the hidden banner "登録中です。"
// (Text2, at banner) and the status bar.
void addEditorControls(std::vector<form::Control>& c, const EditorButtonTexts& texts, const EditorButtonPlaces& at,
                       form::Rect count, form::Rect banner);

// The File, Tools and Help menus; changeCaption names the renumber entry, helpName and aboutName
// the help file's and the about box's entries.
std::vector<form::MenuItem> editorMenus(const char* changeCaption, const char* helpName, const char* aboutName);

}  // namespace ledger
