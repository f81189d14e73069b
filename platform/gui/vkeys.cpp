/*
 * Translates keys between Qt's codes and virtual-key codes, and characters between Qt strings and
 * Shift_JIS codes held in an int. Digits, letters and function keys are computed by offset, as
 * they run in sequence on both sides; the remaining keys are looked up in two tables. Some Qt keys
 * stand in both tables, and only the keypad modifier tells which one applies. No state is kept,
 * and input without a counterpart gives a fixed value rather than an error.
 */
#include "platform/gui/vkeys.h"

#include <string>

#include "platform/core/sjis.h"

namespace plat {
namespace {

// Both directions search these rows from the top. Within a table a Qt key stands once, while a
// virtual key may repeat, so reordering rows can change only the way back.
struct Pair {
  int vk;
  int qt;
};

// One row per key; where several Qt keys share a virtual key (shifted symbols), the first row of
// that virtual key is its unshifted Qt key, used for the way back.
constexpr Pair kKeys[] = {
    {vk::Back, Qt::Key_Backspace},    {vk::Tab, Qt::Key_Tab},           {vk::Tab, Qt::Key_Backtab},
    {vk::Clear, Qt::Key_Clear},       {vk::Return, Qt::Key_Return},     {vk::Return, Qt::Key_Enter},
    {vk::Shift, Qt::Key_Shift},       {vk::Control, Qt::Key_Control},   {vk::Menu, Qt::Key_Alt},
    {vk::Pause, Qt::Key_Pause},       {vk::Capital, Qt::Key_CapsLock},  {vk::Kanji, Qt::Key_Zenkaku_Hankaku},
    {vk::Kanji, Qt::Key_Kanji},       {vk::Escape, Qt::Key_Escape},     {vk::Convert, Qt::Key_Henkan},
    {vk::NonConvert, Qt::Key_Muhenkan}, {vk::Space, Qt::Key_Space},     {vk::Prior, Qt::Key_PageUp},
    {vk::Next, Qt::Key_PageDown},     {vk::End, Qt::Key_End},           {vk::Home, Qt::Key_Home},
    {vk::Left, Qt::Key_Left},         {vk::Up, Qt::Key_Up},             {vk::Right, Qt::Key_Right},
    {vk::Down, Qt::Key_Down},         {vk::Snapshot, Qt::Key_Print},    {vk::Insert, Qt::Key_Insert},
    {vk::Delete, Qt::Key_Delete},     {vk::Help, Qt::Key_Help},         {91, Qt::Key_Meta},
    {93, Qt::Key_Menu},               {vk::NumLock, Qt::Key_NumLock},   {vk::ScrollLock, Qt::Key_ScrollLock},
    // Shifted digits of the Japanese keyboard.
    {'1', Qt::Key_Exclam},            {'2', Qt::Key_QuoteDbl},          {'3', Qt::Key_NumberSign},
    {'4', Qt::Key_Dollar},            {'5', Qt::Key_Percent},           {'6', Qt::Key_Ampersand},
    {'7', Qt::Key_Apostrophe},        {'8', Qt::Key_ParenLeft},         {'9', Qt::Key_ParenRight},
    // Symbol keys (VK_OEM_*) of the Japanese keyboard, unshifted first.
    {0xBA, Qt::Key_Colon},            {0xBA, Qt::Key_Asterisk},         {0xBB, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Plus},             {0xBC, Qt::Key_Comma},            {0xBC, Qt::Key_Less},
    {0xBD, Qt::Key_Minus},            {0xBD, Qt::Key_Equal},            {0xBE, Qt::Key_Period},
    {0xBE, Qt::Key_Greater},          {0xBF, Qt::Key_Slash},            {0xBF, Qt::Key_Question},
    {0xC0, Qt::Key_At},               {0xC0, Qt::Key_QuoteLeft},        {0xDB, Qt::Key_BracketLeft},
    {0xDB, Qt::Key_BraceLeft},        {0xDC, Qt::Key_yen},              {0xDC, Qt::Key_Bar},
    {0xDD, Qt::Key_BracketRight},     {0xDD, Qt::Key_BraceRight},       {0xDE, Qt::Key_AsciiCircum},
    {0xDE, Qt::Key_AsciiTilde},       {0xE2, Qt::Key_Backslash},        {0xE2, Qt::Key_Underscore},
};

// Keypad keys that differ from the main keyboard's.
constexpr Pair kKeypad[] = {
    {vk::Multiply, Qt::Key_Asterisk}, {vk::Add, Qt::Key_Plus},      {vk::Separator, Qt::Key_Comma},
    {vk::Subtract, Qt::Key_Minus},    {vk::Decimal, Qt::Key_Period}, {vk::Divide, Qt::Key_Slash},
};

}  // namespace

// The result names the key, not the character: Key_Exclam gives '1', and the caller learns of
// Shift from shiftBits.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Key_Asterisk gives vk::Multiply with the keypad modifier but 0xBA without it. Keypad keys that
  // have no row of their own, such as Enter, go on to the main table.
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::Numpad0 + (qtKey - Qt::Key_0);
    for (const auto& p : kKeypad)
      if (p.qt == qtKey) return p.vk;
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
  for (const auto& p : kKeys)
    if (p.qt == qtKey) return p.vk;
  return 0;
}

// Not an exact inverse: Key_Enter becomes vk::Return and comes back as Key_Return, and '1' comes
// back as Key_1 without Shift.
QKeyCombination qtKeyFromVirtual(int v) {
  if (v >= vk::Numpad0 && v <= vk::Numpad0 + 9)
    return QKeyCombination(Qt::KeypadModifier, Qt::Key(Qt::Key_0 + (v - vk::Numpad0)));
  // Without the modifier, vk::Multiply would return as a plain Key_Asterisk, which
  // virtualKeyFromQt turns into 0xBA.
  for (const auto& p : kKeypad)
    if (p.vk == v) return QKeyCombination(Qt::KeypadModifier, Qt::Key(p.qt));
  if (v >= '0' && v <= '9') return QKeyCombination(Qt::Key(Qt::Key_0 + (v - '0')));
  if (v >= 'A' && v <= 'Z') return QKeyCombination(Qt::Key(Qt::Key_A + (v - 'A')));
  if (v >= vk::F1 && v <= vk::F24) return QKeyCombination(Qt::Key(Qt::Key_F1 + (v - vk::F1)));
  for (const auto& p : kKeys)
    if (p.vk == v) return QKeyCombination(Qt::Key(p.qt));
  return QKeyCombination(Qt::Key_unknown);
}

// The bits add up, so Shift with Alt gives 5; other modifiers, Meta and keypad among them, are
// dropped.
int shiftBits(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Expects a single character, since only the encoded length is checked: "ab" would also fill two
// bytes and give 0x6162.
int keyAsciiOf(const QString& ch) {
  if (ch.isEmpty()) return 0;
  std::string b = sjis::encode(ch.toStdString());
  if (b.size() == 1) return static_cast<unsigned char>(b[0]);
  // The lead byte goes high: あ is 0x82 0xA0, so 0x82A0 or 33440. The casts keep bytes from 0x80 up
  // from turning negative where char is signed.
  if (b.size() == 2) return static_cast<unsigned char>(b[0]) * 256 + static_cast<unsigned char>(b[1]);
  return '?';
}

QString charOfKeyAscii(int code) {
  if (code <= 0 || code > 0xFFFF) return {};
  std::string b;
  // A lead byte is added only above 0xFF; otherwise a one-byte code such as 0x41 would be decoded
  // with a zero byte before it.
  if (code > 0xFF) b.push_back(static_cast<char>(code >> 8));
  b.push_back(static_cast<char>(code & 0xFF));
  return QString::fromStdString(sjis::decode(b));
}

}  // namespace plat
