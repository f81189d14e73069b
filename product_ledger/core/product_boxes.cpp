#include "product_ledger/core/product_boxes.h"

#include <limits>
#include <optional>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"

namespace product {
namespace {

// 原単価 and 売単価 are shown rounded half up (the window's rounding mode 5).
constexpr std::int16_t kRoundHalfUp = 5;
constexpr std::int16_t kGenTankaWidth = 11, kBaiTankaWidth = 7;

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }

// num / 10^scale in plain decimal digits, for Fnc_FormatNumber to round without binary fractions.
std::string decimalText(std::int64_t num, int scale) {
  const bool negative = num < 0;
  unsigned __int128 mag = negative ? -static_cast<__int128>(num) : num;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag > 0);
  const auto s = static_cast<std::size_t>(scale);
  if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
  const std::string text = digits.substr(0, digits.size() - s) + "." + digits.substr(digits.size() - s);
  return negative ? "-" + text : text;
}

std::string formatted(const std::string& value, std::int16_t width, std::int16_t decimals) {
  std::string out;
  if (!Fnc_FormatNumber(std::string_view(value), width, decimals, true, kRoundHalfUp, "0", decimals > 0, out))
    return {};
  return cut(out);
}

}  // namespace

BoxTexts Fnc_GoodsTexts(const Typ_Syouhin& g) {
  BoxTexts b;
  b[0] = cut(g.SyouhinNo);
  b[1] = cut(g.Hinmei);
  b[2] = cut(g.Kikaku);
  b[3] = cut(g.SyouhinCode1);
  b[4] = cut(g.SyouhinCode2);
  b[5] = cut(g.Iro);
  b[kIrisuBox] = plainNumber(Currency{static_cast<std::int64_t>(g.Irisu) * 1000});
  b[7] = cut(g.Size);
  b[8] = cut(g.Tani);
  b[kGenTankaBox] = formatted(decimalText(g.GenTanka.raw, 6), kGenTankaWidth, 2);
  b[kBaiTankaBox] = formatted(decimalText(g.BaiTanka.raw, 4), kBaiTankaWidth, 0);
  return b;
}

// The number boxes read digits typed full-width (the input method on, where the IME settings do
// not lock it off) as the digits they are: read as no number, a price was blanked as the box was
// left and a 入数 saved as 0 without a word.
std::string leaveText(int box, const std::string& text) {
  if (box == kGenTankaBox) return formatted(narrowDigits(text), kGenTankaWidth, 2);
  if (box == kBaiTankaBox) return formatted(narrowDigits(text), kBaiTankaWidth, 0);
  return text;
}

std::int32_t irisuOf(const std::string& text) {
  const std::optional<Currency> v = currencyOf(narrowDigits(text));
  if (!v) return 0;
  // value × 10 = raw / 1000; the remainder decides, halves going to the even neighbour.
  std::int64_t q = v->raw / 1000, r = v->raw % 1000;
  if (r < 0) {
    r += 1000;
    --q;
  }
  if (r > 500 || (r == 500 && q % 2 != 0)) ++q;
  if (q > std::numeric_limits<std::int32_t>::max() || q < std::numeric_limits<std::int32_t>::min()) return 0;
  return static_cast<std::int32_t>(q);
}

Currency genTankaOf(const std::string& text) {
  const std::optional<Currency> v = currencyOf(narrowDigits(text));
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
  if (!v || v->raw > kLimit || v->raw < -kLimit) return Currency{};
  return Currency{v->raw * 100};
}

Currency baiTankaOf(const std::string& text) { return currencyOf(narrowDigits(text)).value_or(Currency{}); }

void Fnc_TextToGoods(const BoxTexts& b, const BoxFlags& keep, Typ_Syouhin& g) {
  const auto set = [&](int box, std::string& field) {
    if (!keep[static_cast<std::size_t>(box)]) field = cut(b[static_cast<std::size_t>(box)]);
  };
  set(1, g.Hinmei);
  set(2, g.Kikaku);
  set(3, g.SyouhinCode1);
  set(4, g.SyouhinCode2);
  set(5, g.Iro);
  if (!keep[kIrisuBox]) g.Irisu = irisuOf(b[kIrisuBox]);
  set(7, g.Size);
  set(8, g.Tani);
  if (!keep[kGenTankaBox]) g.GenTanka = genTankaOf(b[kGenTankaBox]);
  if (!keep[kBaiTankaBox]) g.BaiTanka = baiTankaOf(b[kBaiTankaBox]);
}

}  // namespace product
