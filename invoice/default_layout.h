#pragma once
// The standard invoice layout, given once: the base row and column records, the 29 ruled lines,
// the 57 layout items with their print texts and the own-company lines of a new installation. The
// start-up writer (Fnc_SeikyuLayoutFileInit) writes it into an empty SPRINT, and every 標準に戻す
// (ruled lines, items, base values) takes its values from here.
#include <array>
#include <cstdint>
#include <string_view>

#include "invoice/layout_store.h"

namespace invoice {

// The four font names the layout windows offer, in list order.
inline constexpr std::array<std::string_view, 4> kFontNames{"ｺﾞｼｯｸ", "ＭＳ ゴシック", "明朝", "ＭＳ 明朝"};
inline constexpr int kGothic = 1, kMincho = 3;

struct DefaultItem {
  std::int16_t item;  // layout item code; SPRINT and SPRINT2 record item + 50
  int font;           // index into kFontNames
  float size;
  bool bold, underline, print;
  float x, y;
  std::string_view text;  // the standard print text; empty where the item has none
  bool hasText;           // the item editor has a text box for it
};

// In item order: 0-17, 50-53, 100-108, 150-173, 200-201.
extern const std::array<DefaultItem, 57> kDefaultItems;

// The 29 standard ruled lines in drawing order (all pen style 0).
extern const std::array<KeisenLine, 29> kDefaultLines;

// The own-company lines of a new installation, SPRINT2 records 53 to 67 (items 3 to 17).
inline constexpr int kOwnCompanyFirstRecord = 53;
extern const std::array<std::string_view, 15> kOwnCompanyTexts;

// The base records 1 and 2 of the standard layout.
Typ_SeikyuLayout defaultBaseRow();
Typ_SeikyuLayout defaultBaseColumn();
// The item's layout record as the standard layout stores it.
Typ_SeikyuLayout defaultItemRecord(const DefaultItem& d);
// The twenty ruled-line records of the standard layout (Count 29 in the first).
KeisenRecords defaultKeisenRecords();
const DefaultItem* findDefaultItem(int item);

}  // namespace invoice

// Writes the standard layout into SPRINT and SPRINT2 when SPRINT is empty; a SPRINT with any
// content is left alone (true). The layout is written as one change through the layout journal:
// when a write fails (false) or the program stops half-way, SPRINT stays empty, so the next start
// writes the whole layout again instead of leaving a half-written one for good. SPRINT and SPRINT2
// must be open in their slots.
bool Fnc_SeikyuLayoutFileInit();
