#pragma once
// Key codes as the programs store and compare them: the Windows virtual-key numbers (F1 = 112,
// Esc = 27, ...) and the shift bits 1 Shift, 2 Ctrl, 4 Alt. The function-key table on disk holds
// these numbers, so every window translates Qt's keys through here.
//
// Symbol keys follow the Japanese 106/109 keyboard, the keyboard the clerks use: Shift+2 ('"')
// is the key '2', ':' and '*' share VK_OEM_1, and so on.
#include <QKeyCombination>
#include <QString>
#include <Qt>

namespace plat {

namespace vk {
inline constexpr int Back = 8, Tab = 9, Clear = 12, Return = 13, Shift = 16, Control = 17, Menu = 18,
                     Pause = 19, Capital = 20, Kanji = 25, Escape = 27, Convert = 28, NonConvert = 29,
                     Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38,
                     Right = 39, Down = 40, Snapshot = 44, Insert = 45, Delete = 46, Help = 47;
inline constexpr int Numpad0 = 96, Multiply = 106, Add = 107, Separator = 108, Subtract = 109,
                     Decimal = 110, Divide = 111;
inline constexpr int F1 = 112, F12 = 123, F16 = 127, F24 = 135;
inline constexpr int NumLock = 144, ScrollLock = 145;
}  // namespace vk

// The virtual-key code of a Qt key (digits, operators and Enter of the numeric keypad are told
// apart by Qt::KeypadModifier); 0 when the key has none.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = {});
// The Qt key of a virtual-key code, with Qt::KeypadModifier for the keypad keys;
// Qt::Key_unknown when there is none.
QKeyCombination qtKeyFromVirtual(int virtualKey);
// Shift bits of the programs: 1 Shift, 2 Ctrl, 4 Alt.
int shiftBits(Qt::KeyboardModifiers modifiers);

// Typed characters as key-press handlers see them: the character's Shift-JIS code (the byte of a
// single-byte character, lead byte * 256 + trail byte of a double-byte one); control characters
// keep their code (Enter 13, Backspace 8, Esc 27, Ctrl+A..Z 1..26). A character that Shift-JIS
// cannot hold gives '?' (63).
int keyAsciiOf(const QString& oneCharacter);
QString charOfKeyAscii(int keyAscii);

}  // namespace plat
