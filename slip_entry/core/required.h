#pragma once
// Required fields of the slip form. KANRI record 1 numbers the form's 51 input items and holds one
// byte per item: 0 input allowed, 1 input required, 2 no input (the screen disables its boxes), any
// other value as 0. The save's first step finds the first required item the working slip leaves
// empty, in this order: header items 0-16, then on each line that has input (from the top) items
// 17-35, then footer items 36-50.
#include <cstdint>

#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"

// The screen's copy of KANRI record 1, read once at start-up and never written back.
extern Typ_Kanri Gbl_KanriJisya;

enum : std::uint8_t { kItemAllowed = 0, kItemRequired = 1, kItemNoInput = 2 };
inline constexpr int kItemCount = 51;
// Items 17-35 belong to the line columns 1-19 (品名 to 売価金額); the product number has none.
inline constexpr int kItemLineFirst = 17;
inline constexpr int kItemLineLast = 35;
inline constexpr int lineColumnOfItem(int item) { return item - 16; }

inline constexpr const char* kMsgNecessaryInput = "必須入力項目が入力されていません。";

// Reads KANRI record 1 through SLOT_KANRI, without a record lock, under the caller's retry budget
// (the screen's start-up reads records 1, 5 and 6 under one). Gbl_KanriJisya stays blank when the
// read fails: nothing is then required. Returns the error code, 0 when read.
int readKanriJisya(RetryRule& rule);
bool Fnc_ReadKanriJisya();

struct NecessaryCheck {
  std::int16_t NecessaryCheckNo = -1;  // the first required item left empty, -1 when none
  std::int16_t GyouNo = -1;            // its line (0-8) for items 17-35, else -1
};

// The required-field check on the working slip (Gbl_DenpyoHead[1], Gbl_DenpyoMeisai[1]) by
// Gbl_KanriJisya. Item 12 (伝票番号) counts as filled when Gbl_Winfo item 50 numbers it at the save.
// A line without input is never checked. Blanks only, or a NUL first, is empty; a number field
// holding 0 is empty; 訂正区分 and 伝票種類 are filled while their byte is 0 or 1.
NecessaryCheck Fnc_InputNecessaryCheck();
