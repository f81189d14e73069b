#pragma once
// The key filter of the text boxes: a box's character kind decides which typed characters it takes.
//
//   kind 1  characters of one Shift-JIS byte (single-byte letters, digits, signs, half-width
//           katakana, control characters)
//   kind 2  characters of two Shift-JIS bytes (full-width)
//   kind 3  the digits 0-9
//   kind 4  the digits, "." and "-"
//   kind 5  the digits, "/" and "-"
//   other   every character
//
// Enter (13), Backspace (8), Tab (9) and Esc (27) pass whatever the kind. Single keys only: where a
// sign or point stands, or how many there are, is the field's business.
#include <cstdint>
#include <string_view>

// IntPara_KeyAscii is the typed character's Shift-JIS code as the keyboard delivers it: the byte
// for a single-byte character, the two bytes (lead byte high) for a double-byte one. A code that
// is no character is refused.
bool Fnc_InputCodeCheck(std::int16_t IntPara_StringKind, std::int16_t IntPara_KeyAscii);

// The same for one UTF-8 character, as an input method commits it. Anything but exactly one
// character is refused; a character that Shift-JIS cannot hold passes only the kinds that take
// every character.
bool Fnc_InputCodeCheck(std::int16_t IntPara_StringKind, std::string_view character);

// The kinds that take half-width digits (with a sign, point or slash) and nothing else: 3, 4, 5.
inline bool takesHalfWidthDigitsOnly(int kind) { return kind >= 3 && kind <= 5; }
