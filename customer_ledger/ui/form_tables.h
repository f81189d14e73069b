#pragma once
// The customer window as tables: its 24 boxes (label, byte cap, text after a clear, settings item
// of KANRI records 10 and 11, tooltip, place in twips), its other controls and its menus.
#include <array>
#include <vector>

#include "common/ledger/editor_window.h"
#include "platform/gui/form.h"

namespace customerform {

struct BoxRow {
  const char* label;  // "" for the second box of a pair
  int labelLeft;
  int cap;            // Shift-JIS bytes the box keeps
  int maxChars;
  const char* cleared;  // text a clear writes
  int item;             // settings item of KANRI records 10 (IME mode) and 11 (character kind)
  const char* tip;
  int left, top, width;
  bool number = false;  // read as a number when saved: takes full-width digits as digits
};

// The telephone and fax boxes keep 20 bytes, the width of their fields, so that a stored number is
// shown and saved again whole; the tax-rate box is wide enough for a rate with decimals (3.5).
inline constexpr std::array<BoxRow, 24> kBoxes{{
    {"得意先№(&N):", 120, 8, 9, "", 0, "得意先№を入力します。", 1800, 60, 975},
    {"社名(&M):", 120, 20, 21, "", 1, "得意先名を入力します。", 1800, 870, 2235},
    {"店名(&S):", 120, 20, 21, "", 2, "店名を入力します。", 1800, 1200, 2235},
    {"店コード(&C):", 120, 12, 13, "", 3, "店コードを入力します。", 1800, 1530, 1395},
    {"分類コード(&A):", 120, 4, 5, "", 4, "分類コードを入力します。", 1800, 1860, 555},
    {"伝票区分(&P):", 120, 2, 3, "", 5, "伝票区分を入力します。", 1800, 2190, 315},
    {"取引先コード(&D):", 120, 6, 7, "", 6, "取引先コードを入力します。", 1800, 2520, 735},
    {"伝票種類(&K):", 120, 1, 1, "2", 7, "印刷する伝票種類を入力します。", 1800, 2850, 255, true},
    {"郵便番号(&Y):", 120, 8, 9, "", 8, "郵便番号を入力します。(例：123-4567)", 1800, 3180, 975},
    {"住所(&J):", 120, 50, 51, "", 9, "住所を入力します。", 1800, 3510, 5475},
    {"", 120, 50, 51, "", 9, "住所を入力して下さい。", 1800, 3840, 5475},
    {"電話(&O):", 120, 20, 21, "", 10, "電話番号を入力してください。", 1800, 4170, 2175},
    {"", 120, 20, 21, "", 10, "電話番号を入力してください。", 1800, 4500, 2175},
    {"FAX(&X):", 120, 20, 21, "", 11, "FAX番号を入力してください。", 1800, 4830, 2175},
    {"請求書名称(&Q):", 120, 50, 51, "", 12, "請求書名称を入力してください。", 1800, 5160, 5475},
    {"〆日(&I):", 120, 2, 3, "31", 13, "〆日を入力してください。(月末=31)", 1800, 5490, 315, true},
    {"請求月(&V):", 2760, 1, 3, "0", 14, "請求月を入力してください。[0:当月 1:翌月 2:翌々月]", 3840, 5490, 315, true},
    {"請求日(&E):", 4620, 2, 3, "31", 15, "請求日を入力してください。(月末=31)", 5760, 5490, 315, true},
    {"消費税有無(&R):", 120, 1, 2, "1", 16, "消費税有無を入力してください。[0:無し 1:有り]", 1800, 5820, 255, true},
    {"請求消費税率(&Z):", 4020, 7, 8, "0", 17, "消費税率を入力してください。[0:基準値、5=5%です。]", 5760, 5820, 855, true},
    {"請求書金額(&L):", 120, 1, 2, "0", 18, "請求書金額を入力してください。(0:原価金額 1:売価金額)", 1800, 6150, 255, true},
    {"請求書控え(&U):", 4200, 1, 2, "1", 19, "請求書控えを入力してください。(0:印刷しない 1:印刷する)", 5760, 6150, 255, true},
    {"備考(&B):", 120, 50, 51, "", 20, "備考を入力してください。", 1800, 6510, 5475},
    {"", 120, 50, 51, "", 20, "備考を入力してください。", 1800, 6840, 5475},
}};
inline constexpr int kBoxCount = 24;
inline constexpr int kNumberBox = 0;
inline constexpr int kLastBox = 23;
// Box 7 holds "0" from the window's design until the first clear or customer.
inline constexpr const char* kSlipTypeAtStart = "0";

const form::FormSpec& formSpec();
std::vector<form::Control> controls();
std::vector<form::MenuItem> menus();
// The boxes as the editor window needs them: characters, text after a clear, settings item.
std::vector<ledger::EditorBox> editorBoxes();

}  // namespace customerform
