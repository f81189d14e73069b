#pragma once
// The product window as tables: its eleven boxes (label, byte cap, characters, alignment, text
// after a clear, tooltip, place in twips), its other controls and its menus. Box i takes its IME
// mode and character kind from item i of KANRI records 8 and 9.
#include <array>
#include <vector>

#include "common/ledger/editor_window.h"
#include "platform/gui/form.h"

namespace productform {

struct BoxRow {
  const char* label;
  int cap;       // Shift-JIS bytes the box keeps
  int maxChars;  // characters it takes while typing
  bool right;    // numbers stand right-aligned, and take full-width digits as digits
  const char* cleared;  // text a clear writes
  const char* tip;
  int top, width;
};

inline constexpr int kBoxLeft = 1740;
inline constexpr std::array<BoxRow, 11> kBoxes{{
    {"商品№(&N):", 8, 9, false, "", "商品№を入力します。", 60, 975},
    {"品名(&G):", 25, 26, false, "", "品名を入力します。", 780, 2760},
    {"規格(&D):", 25, 26, false, "", "規格を入力します。", 1110, 2760},
    {"商品コード1(&C):", 13, 14, false, "", "商品コード1を入力します。", 1440, 1500},
    {"商品コード2(&E):", 13, 14, false, "", "商品コード2を入力します。", 1770, 1500},
    {"色(&R):", 7, 8, false, "", "色を入力します。", 2100, 870},
    {"入り数(&I):", 7, 8, true, "0", "入り数を入力します。", 2430, 870},
    {"サイズ(&Z):", 5, 6, false, "", "サイズを入力します。", 2760, 660},
    {"単位(&U):", 3, 4, false, "", "単位を入力します。", 3090, 450},
    {"原単価(&P):", 11, 11, true, "0.00", "原単価を入力します。", 3420, 1290},
    {"売単価(&S):", 7, 8, true, "0", "売単価を入力します。", 3750, 870},
}};
inline constexpr int kBoxCount = 11;
inline constexpr int kNumberBox = 0;
inline constexpr int kLastBox = 10;
// 新規 without keeping a product writes "0" into boxes 6, 9 and 10 (原単価 too, not "0.00").
inline constexpr const char* kNewNumberText = "0";

const form::FormSpec& formSpec();
std::vector<form::Control> controls();
std::vector<form::MenuItem> menus();
// The boxes as the editor window needs them: characters, text after a clear, settings item.
std::vector<ledger::EditorBox> editorBoxes();

}  // namespace productform
