#pragma once
// Line arithmetic of the slip entry screen: when a box of a working line changes, the line record
// and the six slip totals follow. 数量 follows ケース x 入数, the amounts follow 数量 x unit price,
// the corrected (訂正後) amounts follow 訂正後数量, every amount is rounded by its own slot, and the
// totals are summed over the nine lines.
//
// Units: Irisu, CaseSu, Suryo and TotalQty are tenths; GenTanka is the unit cost x 100; SuryoTeisei
// and TotalQtyTeisei are digit texts of tenths; the corrected amounts and totals are digit texts;
// empty texts mean "no corrected value".
//
// All arithmetic is exact decimal fixed point (no binary fractions): ケース 3 x 入数 0.7 is 2.1, and a
// cost of 1.1 x 10 is exactly 11, so rounding up leaves it 11. A value that does not fit its box or
// field cannot be shown: a computed quantity of more than 6 characters shows "0", an amount of more
// than 11 formatted characters shows "0" (a typed one empties its box), a corrected amount or total
// of more than 9 digits or a corrected quantity total of more than 7 is empty. Nothing is ever cut
// to a wrong magnitude.
//
// The procedures work on the working copy (Gbl_DenpyoHead[1], Gbl_DenpyoMeisai[1]) and the rounding
// slots Gbl_HasuuSyori.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/foundation/codec.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_slip.h"

// One rounding mode per amount slot, in the modes of Fnc_FormatNumber (1 up whenever a digit is
// dropped, 2-9 up when the first dropped digit is at least the mode, otherwise truncate).
using HasuuSyori = std::array<std::int16_t, 10>;
extern HasuuSyori Gbl_HasuuSyori;
enum : int {
  kHasuuGenTanka = 0,        // 原単価 shown with 2 decimals
  kHasuuGenkaTeisei = 1,     // 訂正後原価金額 (follows the cost rounding setting)
  kHasuuGenka = 2,           // 原価金額 (follows the cost rounding setting)
  kHasuuBaiTanka = 3,        // 売単価
  kHasuuBaikaTeisei = 4,     // 訂正後売価金額
  kHasuuBaika = 5,           // 売価金額
  kHasuuTotalGenka = 6,      // 原価金額合計
  kHasuuTotalGenkaTeisei = 7,
  kHasuuTotalBaika = 8,
  kHasuuTotalBaikaTeisei = 9,
};

// Every slot 5 (half up), except 1 and 2 from Gbl_Winfo item 64 (cost rounding): 0 gives 10
// (truncate), 2 gives 1 (up), any other value 5. True.
bool Fnc_SetCalcHasuuSyori();

// The line boxes: MText01 index = column + 20 x line.
inline constexpr int kMeisaiColumns = 20;
enum : int {
  kColSyouhinNo = 0,
  kColHinmei = 1,
  kColKikaku = 2,
  kColSyouhinCodeUpper = 3,
  kColSyouhinCodeLower = 4,
  kColIro = 5,
  kColIrisu = 6,
  kColSize = 7,
  kColCaseSu = 8,
  kColTani = 9,
  kColSuryoTeisei = 10,
  kColSuryo = 11,
  kColHikiai = 12,
  kColKubun = 13,
  kColGenTanka = 14,
  kColGenkaTeisei = 15,
  kColGenka = 16,
  kColBaiTanka = 17,
  kColBaikaTeisei = 18,
  kColBaika = 19,
};
// The bytes of Shift-JIS text each column keeps.
inline constexpr std::array<int, kMeisaiColumns> kMeisaiCap{8, 25, 25, 13, 13, 7, 7, 5, 5, 3,
                                                            6, 6,  2,  2,  10, 11, 11, 7, 11, 11};
inline constexpr int meisaiIndex(int line, int column) { return column + kMeisaiColumns * line; }

// The footer boxes RText02(21..26) that show the totals.
enum : int {
  kBoxTotalQty = 21,
  kBoxTotalQtyTeisei = 22,
  kBoxTotalGenka = 23,
  kBoxTotalGenkaTeisei = 24,
  kBoxTotalBaika = 25,
  kBoxTotalBaikaTeisei = 26,
};

// What a change leaves on the screen: the final text of every box it wrote, the changed box
// included, keyed by MText01 index and RText02 index. Boxes not named keep their text. The screen
// writes these texts with its own change handling off: the follow-up changes have already run.
struct MeisaiShown {
  std::map<int, std::string> meisai;
  std::map<int, std::string> footer;
};

// The change handling of line box `index` (MText01, 0-179) whose text is now `text`: the text is cut
// to the column's byte cap, stored into the working line (text columns as they are, numbers by the
// rules above) and, for the numeric columns, the quantity, amounts and totals are recomputed. An
// index outside the line boxes changes nothing.
MeisaiShown Fnc_MeisaiChange(int index, std::string_view text);

// The corrected cost (sale) total: empty when no line has a numeric corrected amount, else the sum
// over the nine lines of the corrected amount where there is one and the plain amount elsewhere.
// Sets TotalGenkaTeisei (TotalBaikaTeisei) and gives the text of RText02(24) (26).
std::string Fnc_SumGenkaTeisei();

// False when an amount of the line computed from its quantity (or corrected quantity) and unit
// price is too wide for its box: the box shows empty, and the save refuses the slip with
// kMsgAmountTooWide rather than store 0 for it.
bool Fnc_LineAmountsFit(const Typ_DenpyoMeisai& m);
inline constexpr const char* kMsgAmountTooWide = "金額が桁数を超えています。";
std::string Fnc_SumBaikaTeisei();

// All six totals summed again from the nine working lines (after lines were inserted or deleted);
// the footer texts in `footer`.
MeisaiShown Fnc_SumDenpyoTotals();

// The day `day` of the month of a date "yyyy/mm/dd", lowered to the month's last day when the month
// is shorter: "2009/02/10" with 0 (= 31) gives "2009/2/28". The day is taken as 1..31; an empty
// result when the year or month is not a number or out of range.
std::string Fnc_GetValidDay(std::string_view date, int day);

// The value of a box or field text: digits with an optional sign, one ".", "," between integer
// digits, blanks around it (fields are cut at their first NUL first); rounded to 4 decimals. Not a
// number, or out of the Currency range: false.
bool slipNumber(std::string_view text, Currency& value);
