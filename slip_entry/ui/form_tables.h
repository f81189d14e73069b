#pragma once
// The slip form's input boxes as tables: for every box of the four box arrays, the settings item
// that selects its Enter order, move mark, character kind and IME mode (management records 5, 6, 7
// and 22), the input item of record 1 that can disable it or make it required, its cap in
// Shift-JIS bytes and its tooltip; and the window's control table built from them.
//
//   RText01(0-17)   columns A to E, 訂正区分, 実納品日      settings items 0-6
//   HText01(0-10)   the header                           settings items 25-35 (25 + box)
//   MText01(0-179)  nine lines of twenty columns         settings items 50-69 (50 + column)
//   RText02(0-28)   columns F to L, totals, type, 請求日   settings items 75-89
#include <array>
#include <vector>

#include "platform/gui/form.h"

namespace slipform {

// A run of boxes of one array that belong to one item.
struct BoxGroup {
  int first = 0, count = 1;
  int item = 0;        // settings item (records 5, 6, 7, 22)
  int inputItem = -1;  // item of record 1 (-1: none, the box is never disabled or required)
  int cap = 0;         // Shift-JIS bytes the box keeps
  const char* caption = "";
  const char* tip = "";
};

// 頭書①: the first box of A, B, C, D and E is hidden and disabled in the design; its element is
// still part of the item's field (a slip read from file keeps what it holds there).
inline constexpr std::array<BoxGroup, 7> kRText01{{
    {0, 3, 0, 0, 4, "A", "A欄を入力します。"},
    {3, 3, 1, 1, 4, "B", "B欄を入力します。"},
    {6, 3, 2, 2, 4, "C", "C欄を入力します。"},
    {9, 3, 3, 3, 30, "D", "D欄を入力します。"},
    {12, 2, 4, 4, 1, "訂正区分", ""},  // tips per box below
    {14, 1, 5, 5, 10, "実納品日", "実納品日を入力します。(西暦)"},
    {15, 3, 6, 6, 17, "E", "E欄を入力します。"},  // 17 bytes: the width of the stored field
}};
inline constexpr const char* kTipTeiseiAri = "訂正区分有りを入力します。";
inline constexpr const char* kTipTeiseiNashi = "訂正区分無しを入力します。";
inline constexpr int kRText01Count = 18;
inline constexpr std::array<int, 5> kRText01Hidden{0, 3, 6, 9, 15};

// 頭書②: box k is settings item 25 + k and input item k + 6 (得意先 has none).
inline constexpr std::array<BoxGroup, 11> kHText01{{
    {0, 1, 25, -1, 8, "得意先", "得意先№を入力します。"},
    {1, 1, 26, 7, 20, "社名", "社名を入力します。"},
    {2, 1, 27, 8, 20, "店名", "店名を入力します。"},
    {3, 1, 28, 9, 12, "社・店コード", "社・店コードを入力します。"},
    {4, 1, 29, 10, 4, "分類コード", "分類コードを入力します。"},
    {5, 1, 30, 11, 2, "伝票区分", "伝票区分を入力します。"},
    {6, 1, 31, 12, 11, "伝票番号", "伝票番号を入力します。"},
    {7, 1, 32, 13, 6, "取引先コード", "取引先コードを入力します。"},
    {8, 1, 33, 14, 10, "発注日", "発注日を入力します。(西暦)"},
    {9, 1, 34, 15, 11, "納品日", "納品日を入力します。(西暦)"},
    {10, 1, 35, 16, 3, "便", "便を入力します。"},
}};
inline constexpr int kHText01Count = 11;
enum : int {
  kHTokuisakiNo = 0, kHCompanyName = 1, kHShopName = 2, kHShopCode = 3, kHBunruiCode = 4,
  kHDenpyoKubun = 5, kHAiteDenpyoNo = 6, kHTorihikisakiCode = 7, kHHacchuDate = 8, kHNouhinDate = 9, kHBin = 10,
};

// 明細: column c is settings item 50 + c and input item 16 + c (商品№ has none); the same on
// every line. Upper-row columns first in the frame, numbers right-aligned.
struct LineColumn {
  int cap = 0;
  bool right = false;
  bool upper = false;
  int inputItem = -1;
  const char* title = "";
  const char* tip = "";
  bool number = false;  // a count, quantity, price or amount: takes full-width digits as digits
};
inline constexpr std::array<LineColumn, 20> kMText01{{
    {8, false, true, -1, "商品№", "商品№を入力します。"},
    {25, false, true, 17, "品名", "品名を入力します。"},
    {25, false, false, 18, "規格", "規格を入力します。"},
    {13, false, true, 19, "商品コード(上段)", "商品コード(上段)を入力します。"},
    {13, false, false, 20, "商品コード(下段)", "商品コード(下段)を入力します。"},
    {7, false, true, 21, "色", "色を入力します。"},
    {7, true, false, 22, "入数", "入数を入力します。", true},
    {5, false, true, 23, "サイズ", "サイズを入力します。"},
    {5, true, false, 24, "ケース", "ケースを入力します。", true},
    {3, false, false, 25, "単位", "単位を入力します。"},
    {6, true, true, 26, "訂正後数量", "訂正後数量を入力します。", true},
    {6, true, false, 27, "数量", "数量を入力します。", true},
    {2, true, false, 28, "引合", "引合を入力します。"},
    {2, true, false, 29, "区分", "区分を入力します。"},
    {10, true, false, 30, "原単価", "原単価を入力します。", true},
    {11, true, true, 31, "訂正後原価金額", "訂正後原価金額を入力します。", true},
    {11, true, false, 32, "原価金額", "原価金額を入力します。", true},
    {7, true, false, 33, "売単価", "売単価を入力します。", true},
    {11, true, true, 34, "訂正後売価金額", "訂正後売価金額を入力します。", true},
    {11, true, false, 35, "売価金額", "売価金額を入力します。", true},
}};
inline constexpr int kMText01Count = 180;
inline constexpr int kLines = 9;
inline constexpr int kMeisaiItemBase = 50;

// 頭書③.
inline constexpr std::array<BoxGroup, 15> kRText02{{
    {0, 2, 75, 36, 17, "F", "F欄を入力します。"},
    {2, 3, 76, 37, 17, "G", "G欄を入力します。"},
    {5, 2, 77, 38, 12, "H", "H欄を入力します。"},
    {7, 3, 78, 39, 4, "I", "I欄を入力します。"},
    {10, 3, 79, 40, 4, "J", "J欄を入力します。"},
    {13, 3, 80, 41, 4, "K", "K欄を入力します。"},
    {16, 5, 81, 42, 22, "L", "L欄を入力します。"},
    {21, 1, 82, 43, 7, "合計数量", "合計数量を入力します。"},
    {22, 1, 83, 44, 7, "訂正後合計数量", "訂正後合計数量を入力します。"},
    {23, 1, 84, 45, 11, "原価金額合計", "原価金額合計を入力します。"},
    {24, 1, 85, 46, 11, "訂正後原価金額合計", "訂正後原価金額合計を入力します。"},
    {25, 1, 86, 47, 11, "売価金額合計", "売価金額合計を入力します。"},
    {26, 1, 87, 48, 11, "訂正後売価金額合計", "訂正後売価金額合計を入力します。"},
    {27, 1, 88, 49, 1, "伝票種類", "伝票種類を入力します。[1:1型 2:2型]"},
    {28, 1, 89, 50, 10, "請求日", "請求日を入力します。(西暦)"},
}};
inline constexpr int kRText02Count = 29;
enum : int {
  kR2TotalQty = 21, kR2TotalQtyTeisei = 22, kR2TotalGenka = 23, kR2TotalGenkaTeisei = 24,
  kR2TotalBaika = 25, kR2TotalBaikaTeisei = 26, kR2SlipType = 27, kR2SeikyuDate = 28,
};
enum : int { kR1TeiseiAri = 12, kR1TeiseiNashi = 13, kR1JitsuNouhinDate = 14 };

// The group of a box (nullptr outside the array).
template <std::size_t N>
const BoxGroup* groupOf(const std::array<BoxGroup, N>& groups, int box) {
  for (const BoxGroup& g : groups)
    if (box >= g.first && box < g.first + g.count) return &g;
  return nullptr;
}

// The window: its design and every control of it, frames first.
const form::FormSpec& formSpec();
std::vector<form::Control> controls();
std::vector<form::MenuItem> menus();

}  // namespace slipform
