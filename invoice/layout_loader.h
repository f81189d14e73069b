#pragma once
// The loader that the layout preview and the invoice run share: the base settings of SPRINT
// records 1 and 2, the 61 item slots (records 50-67, 100-104, 150-159, 200-224, 250-252 with their
// SPRINT2 texts), the ruled lines of records 3 to 22, and the grid set up on the printer from them.
//
// Stored numbers are not trusted: rows per detail are clamped to 0..9, details per page to 0..99
// and the line count to 0..160, so that a damaged record can neither read item records as lines
// nor make a page loop without end.
#include <array>
#include <cstdint>

#include "common/foundation/records_kanri.h"
#include "invoice/layout_store.h"
#include "invoice/print_engine.h"

extern std::int32_t Gbl_MeisaiGyousu;  // printed rows per detail line
extern std::int32_t Gbl_MeisaiKensu;   // detail lines per page
extern std::array<Typ_SeikyuLayout, kSeikyuItemSlots> Gbl_SeikyuLayout;
extern std::array<Typ_PrintText, kSeikyuItemSlots> Gbl_SeikyuText;

namespace invoice {

// What SPRINT records 1 and 2 say about the grid.
struct BaseSettings {
  Typ_FontData rowFont, columnFont;
  float fixedRowHeight = 0;    // 0 = the row font's height
  float fixedColumnWidth = 0;  // 0 = the column font's width
  float topMargin = 0, leftMargin = 0;
  std::array<std::uint8_t, 7> commas{};  // Flag(1)..Flag(6) of record 2; element 0 unused
};

// The SPRINT record of item slot i (0..60), and the slot of a layout item code (-1 for none).
using layout::itemSlotOf;
using layout::itemSlotRecord;

// A stored count of rows or details as a whole number (halves to even) within 0..max; anything not
// finite counts as 0.
std::int32_t clampedCount(float stored, std::int32_t max);

// The ruled lines in use: the twenty records and their number (Count of record 3 within 0..160).
struct KeisenSet {
  KeisenRecords records{};
  int count = 0;
};
// False when a record could not be read; what was read stays, unread records blank.
bool readKeisenSet(KeisenSet& set);

// What Vellisca tells the clerk at start-up when its layout files are damaged: the layout settings
// windows write their records again (a layout backup restored mends the rest).
inline constexpr const char* kMsgLayoutDamaged = "レイアウトファイルが壊れています。\r\nレイアウト設定を確認して下さい。";
// True when SPRINT and SPRINT2, open in their slots, hold a layout the loader reads as it was
// written (layout::filesSoundAt, the look the layout restore takes at a backup: whole records up to
// at least those of the last item and the last print text, numbers, switches and texts as the
// windows store them); false for an empty SPRINT (no layout: the start writes the standard one
// before it looks), and false too when either cannot be read.
bool layoutFilesSound();

// Sets the engine's grid from the base settings: cells from the fonts on the printer, then the
// fixed sizes where they are not 0, margins plus the given border.
bool setUpGrid(const BaseSettings& base, float borderTop, float borderLeft);

}  // namespace invoice

bool Fnc_ReadStdFontData(invoice::BaseSettings& base);
bool Fnc_ReadFontData();
