#pragma once
// The function-key table and the input colours every screen uses.
//
// Ten screen actions are bound to keys that the user may reassign once for the whole installation
// (management record 23). Each program loads the table at start-up into Gbl_FKey, each dialog that
// offers actions into its own copy when it opens; a changed assignment takes effect on the next
// start or opening. Screens compare the virtual-key code of a pressed key with KeyCode(i) of the
// entries they handle, in entry order, and the first match decides (Fnc_FindFKeyEntry). Buttons
// show their key in brackets: 登録[F7] (Fnc_FKeyCaption).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/foundation/records_kanri.h"

// Entries of the table, one per action, with their default keys.
enum : int {
  kFKeyDelete = 0,      // "[削除]"             F2
  kFKeyList = 1,        // "[一覧]"             F3
  kFKeyPrint = 2,       // "[印刷] & [出力]"    F4
  kFKeyNew = 3,         // "[新規]"             F6
  kFKeyRegister = 4,    // "[登録] & [初期化]"  F7
  kFKeySearch = 5,      // "[参照] & [検索]"    F8
  kFKeyPrev = 6,        // "[▲](前データ)"      F9
  kFKeyNext = 7,        // "[▼](次データ)"      F10
  kFKeyInsertLine = 8,  // "[行挿入]"           F12
  kFKeyClose = 9,       // "[閉じる] & [戻る]"  Esc
  kFKeyEntries = 10,    // entries 10-19 of the record stay 0
};

// Key codes as stored: F1-F16 are 112-127 (key number + 112), Esc is 27 (key number 16).
inline constexpr int kKeyCodeF1 = 112, kKeyCodeF16 = 127, kKeyCodeEsc = 27;
inline constexpr int kKeyNoEsc = 16;

// Colours are in blue-green-red order (0x00BBGGRR), as the window tables write them. A value with the top bit set refers to a
// colour of the desktop theme instead: kColorWindowBackground is the back colour of input boxes.
inline constexpr std::uint32_t kColorWindowBackground = 0x80000005u;

// The program's function-key table (all 0 until loaded).
extern Typ_FKey Gbl_FKey;
// Back colour of the input box that has the focus (pale yellow 0xC0FFFF once set) and of an input
// box after the focus leaves it (the window background).
extern std::uint32_t Gbl_FocusColor;
extern std::uint32_t Gbl_NormalColor;

// Fills `table` from management record 23 through SLOT_KANRI under the lock-and-retry rule. When
// KeyNo(2) to KeyNo(9) are all 0 (a record never written) the defaults are filled in; entries 0
// and 1 play no part in that test. False when the read fails: the table is then left all 0, so no
// key triggers an action; start-up goes on without a message.
bool Fnc_LoadFKeyAssign(Typ_FKey& table);

// Writes the default keys (F2, F3, F4, F6, F7, F8, F9, F10, F12, Esc) into entries 0 to 9; entries
// 10 to 19 are not touched. Always true.
bool Fnc_SetDefaultFKeys(Typ_FKey& table);

// The display name of a key code: "F1" to "F16" for 112 to 127, "ESC" for 27, "" for any other.
std::string Fnc_GetFKeyName(int keyCode);
// The same rule under the name the program windows use for it.
inline std::string Fnc_GetFKeyString(int keyCode) { return Fnc_GetFKeyName(keyCode); }

// Sets Gbl_FocusColor and Gbl_NormalColor. Always true.
bool Fnc_SetInputColors();

// The entry a pressed key selects: the first of `entries` (listed by the screen in entry order,
// including entries whose key it deliberately ignores) whose KeyCode equals keyCode; -1 when none
// does. A key code of 0 or less never matches, so an unloaded table triggers nothing.
int Fnc_FindFKeyEntry(const Typ_FKey& table, int keyCode, std::initializer_list<int> entries);

// A button caption with its key: word + "[" + key name of entry `entry` + "]", e.g. 登録[F7]. A
// table with no key there gives empty brackets.
std::string Fnc_FKeyCaption(std::string_view word, const Typ_FKey& table, int entry);
