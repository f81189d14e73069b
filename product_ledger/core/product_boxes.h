#pragma once
// A product (one GOODS record) as the eleven boxes of the product window show it, and the boxes'
// texts taken back into the record.
//
//   box  field          box  field          box  field
//   0    SyouhinNo      4    SyouhinCode2   8    Tani
//   1    Hinmei         5    Iro            9    GenTanka (stored x 100)
//   2    Kikaku         6    Irisu (tenths) 10   BaiTanka
//   3    SyouhinCode1   7    Size
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/records_ledger.h"

namespace product {

inline constexpr int kBoxes = 11;
inline constexpr int kIrisuBox = 6;
inline constexpr int kGenTankaBox = 9;
inline constexpr int kBaiTankaBox = 10;
using BoxTexts = std::array<std::string, kBoxes>;
using BoxFlags = std::array<bool, kBoxes>;

// What each box shows: texts cut at their first NUL and trimmed; 入り数 in units (125 tenths show
// 12.5); 原単価 ÷ 100 with two decimals and separators (123456 shows 1,234.56); 売単価 whole with
// separators. Prices round half up; one too wide for its box (above 999,999.99 and 999,999) shows
// an empty box.
BoxTexts Fnc_GoodsTexts(const Typ_Syouhin& goods);

// The text a price box keeps when it is left: the typed value formatted as the box shows a stored
// one (box 9 without the division by 100); empty when it is no number or too wide. Other boxes
// keep their text.
std::string leaveText(int box, const std::string& text);

// The numbers the save stores: 入り数 × 10 as a Long rounded half to even, 原単価 × 100 and 売単価
// as they stand (four decimals); a text that is no number, or a value that does not fit, gives 0.
std::int32_t irisuOf(const std::string& text);
Currency genTankaOf(const std::string& text);
Currency baiTankaOf(const std::string& text);

// Boxes 1 to 10 into the record: texts trimmed, numbers as above. A box marked in `keep` (unedited
// since the product was shown) leaves its field as the record holds it, so that a re-save keeps
// the stored bytes. Box 0 is the save's (the number may come from the number entry dialog).
void Fnc_TextToGoods(const BoxTexts& texts, const BoxFlags& keep, Typ_Syouhin& goods);

}  // namespace product
