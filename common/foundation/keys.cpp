#include "common/foundation/keys.h"

#include <array>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"

Typ_FKey Gbl_FKey;
std::uint32_t Gbl_FocusColor = 0;
std::uint32_t Gbl_NormalColor = 0;

namespace {

// Key numbers of the default assignment, entries 0 to 9; the key code follows from the number.
constexpr std::array<std::int16_t, kFKeyEntries> kDefaultKeyNo{1, 2, 3, 5, 6, 7, 8, 9, 11, kKeyNoEsc};

constexpr std::int16_t keyCodeOf(std::int16_t keyNo) {
  return keyNo == kKeyNoEsc ? kKeyCodeEsc : static_cast<std::int16_t>(kKeyCodeF1 + keyNo);
}

}  // namespace

bool Fnc_SetDefaultFKeys(Typ_FKey& table) {
  for (int i = 0; i < kFKeyEntries; ++i) {
    table.KeyNo[i] = kDefaultKeyNo[i];
    table.KeyCode[i] = keyCodeOf(kDefaultKeyNo[i]);
  }
  return true;
}

bool Fnc_LoadFKeyAssign(Typ_FKey& table) {
  // readAt blanks the table first and leaves it blank when the read fails: then no defaults either,
  // so a damaged or locked management file cannot silently bring keys back.
  if (!records::readAt(SLOT_KANRI, KanriRec_FKey, table)) return false;
  bool neverWritten = true;
  for (int i = 2; i < kFKeyEntries; ++i)
    if (table.KeyNo[i] != 0) neverWritten = false;
  if (neverWritten) Fnc_SetDefaultFKeys(table);
  return true;
}

std::string Fnc_GetFKeyName(int keyCode) {
  if (keyCode >= kKeyCodeF1 && keyCode <= kKeyCodeF16) return "F" + std::to_string(keyCode - (kKeyCodeF1 - 1));
  if (keyCode == kKeyCodeEsc) return "ESC";
  return {};
}

bool Fnc_SetInputColors() {
  Gbl_FocusColor = 0xC0FFFF;
  Gbl_NormalColor = kColorWindowBackground;
  return true;
}

int Fnc_FindFKeyEntry(const Typ_FKey& table, int keyCode, std::initializer_list<int> entries) {
  if (keyCode <= 0) return -1;
  for (int e : entries)
    if (e >= 0 && e < static_cast<int>(table.KeyCode.size()) && table.KeyCode[e] == keyCode) return e;
  return -1;
}

std::string Fnc_FKeyCaption(std::string_view word, const Typ_FKey& table, int entry) {
  std::string name;
  if (entry >= 0 && entry < static_cast<int>(table.KeyCode.size())) name = Fnc_GetFKeyName(table.KeyCode[entry]);
  return std::string(word) + "[" + name + "]";
}
