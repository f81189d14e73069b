#include "slip_entry/core/slip_calc.h"

#include <limits>
#include <optional>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "slip_entry/core/slip_buffers.h"

HasuuSyori Gbl_HasuuSyori{5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

bool Fnc_SetCalcHasuuSyori() {
  Gbl_HasuuSyori.fill(5);
  std::int16_t cost = 5;
  if (Gbl_Winfo.Item[kWinfoCostRounding] == 0) cost = 10;
  if (Gbl_Winfo.Item[kWinfoCostRounding] == 2) cost = 1;
  Gbl_HasuuSyori[kHasuuGenkaTeisei] = cost;
  Gbl_HasuuSyori[kHasuuGenka] = cost;
  return true;
}

namespace {

using i128 = __int128;

constexpr i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An exact decimal: num / 10^scale. Products of a Currency (int64) and a Currency or a Long stay
// far inside 128 bits.
struct Exact {
  i128 num = 0;
  int scale = 0;
};

Exact exactOf(Currency c) { return {c.raw, 4}; }

// The plain decimal text of an exact value: no separators, no trailing fraction zeros.
std::string plain(Exact e) {
  bool negative = e.num < 0;
  i128 mag = negative ? -e.num : e.num;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag > 0);
  if (static_cast<int>(digits.size()) <= e.scale) digits.insert(0, e.scale + 1 - digits.size(), '0');
  std::string text = digits.substr(0, digits.size() - e.scale);
  std::string fraction = digits.substr(digits.size() - e.scale);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) text += "." + fraction;
  if (negative && text != "0") text.insert(text.begin(), '-');
  return text;
}

std::string tenthsText(std::int64_t tenths) { return plain({tenths, 1}); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Currency> numberOf(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  bool negative = false;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') negative = s[i++] == '-';
  // Integer digits, "," only between two digits.
  i128 integer = 0;
  bool any = false;
  for (; i < s.size() && s[i] != '.'; ++i) {
    if (isDigit(s[i])) {
      if (integer > pow10(20)) return std::nullopt;
      integer = integer * 10 + (s[i] - '0');
      any = true;
    } else if (!(s[i] == ',' && i > 0 && isDigit(s[i - 1]) && i + 1 < s.size() && isDigit(s[i + 1]))) {
      return std::nullopt;
    }
  }
  std::string fraction;
  if (i < s.size()) {
    for (++i; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      fraction += s[i];
    }
    any = any || !fraction.empty();
  }
  if (!any) return std::nullopt;
  // Four decimals; the rest rounds half to even, as a conversion to Currency does.
  i128 raw = integer * 10000;
  for (int k = 0; k < 4; ++k) raw += (k < static_cast<int>(fraction.size()) ? fraction[k] - '0' : 0) * pow10(3 - k);
  if (fraction.size() > 4) {
    char first = fraction[4];
    bool restZero = fraction.find_first_not_of('0', 5) == std::string::npos;
    if (first > '5' || (first == '5' && (!restZero || raw % 2 == 1))) ++raw;
  }
  if (negative) raw = -raw;
  if (raw > std::numeric_limits<std::int64_t>::max() || raw < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return Currency{static_cast<std::int64_t>(raw)};
}

// The value of a stored text field (cut at its first NUL).
std::optional<Currency> fieldNumber(const std::string& field) { return numberOf(Fnc_CutAtNulAndTrim(field, 1)); }

// Fix(value x 10) as a Long; nothing when it does not fit.
std::optional<std::int32_t> tenthsOf(Currency v) {
  std::int64_t t = v.raw / 1000;  // truncates toward zero
  if (t > std::numeric_limits<std::int32_t>::max() || t < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(t);
}

std::string withoutCommas(std::string s) {
  std::erase(s, ',');
  return s;
}

struct Calc {
  Typ_DenpyoHead& head;
  DenpyoLines& lines;
  const HasuuSyori& slots;
  MeisaiShown& shown;
  int line = 0;

  Typ_DenpyoMeisai& row() { return lines[line]; }
  void show(int column, std::string text) { shown.meisai[meisaiIndex(line, column)] = std::move(text); }

  // An amount as its boxes show it: 11 characters at most, no decimals, separators, rounded by the
  // slot's mode, trimmed; empty when it does not fit.
  std::string amount(Exact e, int slot) const {
    std::string out;
    if (!Fnc_FormatNumber(std::string_view(plain(e)), 11, 0, true, slots[slot], "0", false, out)) return {};
    return Fnc_CutAtNulAndTrim(out, 1);
  }

  void change(int column, std::string_view typed);
  void computedKingaku(bool genka, Exact e);
  void changeCount(int column, const std::string& text);
  void changeSuryo(const std::string& text);
  void changeSuryoTeisei(const std::string& text);
  void changeGenTanka(const std::string& text);
  void changeBaiTanka(const std::string& text);
  void priceAmounts(bool genka);
  void changeKingaku(int column, const std::string& text);
  void changeKingakuTeisei(int column, const std::string& text);

  void sumQty();
  void sumQtyTeisei();
  void sumKingaku(bool genka);
  std::string sumKingakuTeisei(bool genka);
};

void Calc::change(int column, std::string_view typed) {
  std::string text;
  Fnc_AnsiLeft(typed, kMeisaiCap[column], text);
  Typ_DenpyoMeisai& m = row();
  // A text column takes the box's text only where it reads otherwise than the field: the box
  // written with the text the field holds already (a product's texts copied into the line) keeps
  // the bytes they were stored with, which encoding the box's text anew would change.
  const auto store = [&](codec::Text& field) {
    if (Fnc_CutAtNulAndTrim(field, 3) != Fnc_CutAtNulAndTrim(text, 3)) field = text;
  };
  switch (column) {
    case kColSyouhinNo: show(column, text); return;  // the line keeps only SyouhinRecNo
    case kColHinmei: store(m.Hinmei); break;
    case kColKikaku: store(m.Kikaku); break;
    case kColSyouhinCodeUpper: store(m.SyouhinCodeUpper); break;
    case kColSyouhinCodeLower: store(m.SyouhinCodeLower); break;
    case kColIro: store(m.Iro); break;
    case kColSize: store(m.Size); break;
    case kColTani: store(m.Tani); break;
    case kColHikiai: store(m.Hikiai); break;
    case kColKubun: store(m.Kubun); break;
    case kColIrisu:
    case kColCaseSu: changeCount(column, text); return;
    case kColSuryo: changeSuryo(text); return;
    case kColSuryoTeisei: changeSuryoTeisei(text); return;
    case kColGenTanka: changeGenTanka(text); return;
    case kColBaiTanka: changeBaiTanka(text); return;
    case kColGenka:
    case kColBaika: changeKingaku(column, text); return;
    case kColGenkaTeisei:
    case kColBaikaTeisei: changeKingakuTeisei(column, text); return;
  }
  show(column, text);
}

// 入数 / ケース: the count, then 数量 = ケース x 入数 in tenths, truncated. A 入数 of 0 sets 数量 to 0
// even over a typed quantity.
void Calc::changeCount(int column, const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  auto v = numberOf(text);
  std::int32_t count = v ? tenthsOf(*v).value_or(0) : 0;
  (column == kColIrisu ? m.Irisu : m.CaseSu) = count;
  show(column, text);
  std::string qty = "0";
  if (m.Irisu != 0) {
    std::int64_t tenths = static_cast<std::int64_t>(m.CaseSu) * m.Irisu / 10;
    qty = tenthsText(tenths);
    if (static_cast<int>(qty.size()) > kMeisaiCap[kColSuryo]) qty = "0";  // cannot be shown
  }
  change(kColSuryo, qty);
}

// 数量: the quantity, both amounts from it, the quantity total and the corrected totals.
void Calc::changeSuryo(const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  auto v = numberOf(text);
  m.Suryo = v ? tenthsOf(*v).value_or(0) : 0;
  show(kColSuryo, text);
  // GenTanka is the cost x 100, Suryo tenths: cost x quantity = GenTanka.raw x Suryo / 10^7.
  Exact genka{}, baika{};
  if (m.Suryo != 0 && m.GenTanka.raw != 0) genka = {i128{m.GenTanka.raw} * m.Suryo, 7};
  if (m.Suryo != 0 && m.BaiTanka.raw != 0) baika = {i128{m.BaiTanka.raw} * m.Suryo, 5};
  computedKingaku(true, genka);
  computedKingaku(false, baika);
  sumQty();
  shown.footer[kBoxTotalGenkaTeisei] = sumKingakuTeisei(true);
  shown.footer[kBoxTotalBaikaTeisei] = sumKingakuTeisei(false);
}

// 訂正後数量: the corrected quantity, both corrected amounts from it, the corrected quantity total.
void Calc::changeSuryoTeisei(const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  auto v = numberOf(text);
  auto tenths = v ? tenthsOf(*v) : std::nullopt;
  m.SuryoTeisei = tenths ? std::to_string(*tenths) : std::string();
  show(kColSuryoTeisei, text);
  std::string genka, baika;
  if (tenths) {
    if (m.GenTanka.raw != 0) genka = amount({i128{m.GenTanka.raw} * *tenths, 7}, kHasuuGenkaTeisei);
    if (m.BaiTanka.raw != 0) baika = amount({i128{m.BaiTanka.raw} * *tenths, 5}, kHasuuBaikaTeisei);
  }
  change(kColGenkaTeisei, genka);
  change(kColBaikaTeisei, baika);
  sumQtyTeisei();
}

// 原単価: the unit cost (kept x 100), then the cost amount and the corrected cost amount.
void Calc::changeGenTanka(const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  std::string shownText = Fnc_CutAtNulAndTrim(text, 1);
  auto v = numberOf(shownText);
  i128 raw = v ? i128{v->raw} * 100 : 0;
  if (!v || raw > std::numeric_limits<std::int64_t>::max() || raw < std::numeric_limits<std::int64_t>::min()) {
    shownText = "0.00";
    raw = 0;
  }
  m.GenTanka = Currency{static_cast<std::int64_t>(raw)};
  show(kColGenTanka, shownText);
  priceAmounts(true);
}

// 売単価: rounded to a whole price by its slot at every change; a price that does not fit the box
// (1,000,000 or more, -100,000 or less) empties it and counts as 0, so the line stays consistent.
void Calc::changeBaiTanka(const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  std::string value = numberOf(text) ? text : std::string("0");
  std::string formatted;
  if (Fnc_FormatNumber(std::string_view(value), 7, 0, true, slots[kHasuuBaiTanka], "0", false, formatted))
    formatted = Fnc_CutAtNulAndTrim(formatted, 1);
  m.BaiTanka = numberOf(formatted).value_or(Currency{});
  show(kColBaiTanka, formatted);
  priceAmounts(false);
}

// After a unit price change: the cost (genka) or sale amount from the quantity and the corrected
// amount from the corrected quantity. GenTanka is kept x 100, so its products carry two more
// decimals; SuryoTeisei holds tenths as digits, read back as a Currency (four more decimals).
void Calc::priceAmounts(bool genka) {
  const Typ_DenpyoMeisai& m = row();
  const Currency price = genka ? m.GenTanka : m.BaiTanka;
  const int scale = genka ? 7 : 5;
  Exact product{};
  if (m.Suryo != 0) product = {i128{price.raw} * m.Suryo, scale};
  computedKingaku(genka, product);
  std::string teisei;
  if (auto st = fieldNumber(m.SuryoTeisei))
    teisei = amount({i128{price.raw} * st->raw, scale + 4}, genka ? kHasuuGenkaTeisei : kHasuuBaikaTeisei);
  change(genka ? kColGenkaTeisei : kColBaikaTeisei, teisei);
}

// A cost or sale amount computed from quantity and unit price. One too wide for its box leaves the
// box empty (as the totals do) and 0 in the line, which the save refuses (Fnc_LineAmountsFit); going
// through the box would show and store "0" as if it were the amount.
void Calc::computedKingaku(bool genka, Exact e) {
  const int column = genka ? kColGenka : kColBaika;
  std::string text = amount(e, genka ? kHasuuGenka : kHasuuBaika);
  if (text.empty() && e.num != 0) {
    (genka ? row().GenkaKingaku : row().BaikaKingaku) = Currency{};
    show(column, text);
    sumKingaku(genka);
    return;
  }
  change(column, text);
}

// 原価金額 / 売価金額: the shown, rounded amount is the stored one; its total follows. The corrected
// totals are renewed by the next quantity, price or corrected amount change.
void Calc::changeKingaku(int column, const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  bool genka = column == kColGenka;
  auto v = numberOf(text);
  std::string shownText = amount(exactOf(v.value_or(Currency{})), genka ? kHasuuGenka : kHasuuBaika);
  (genka ? m.GenkaKingaku : m.BaikaKingaku) = numberOf(shownText).value_or(Currency{});
  show(column, shownText);
  sumKingaku(genka);
}

// 訂正後原価金額 / 訂正後売価金額: the shown digits are the stored text; not a number empties both.
void Calc::changeKingakuTeisei(int column, const std::string& text) {
  Typ_DenpyoMeisai& m = row();
  bool genka = column == kColGenkaTeisei;
  auto v = numberOf(text);
  std::string shownText = v ? amount(exactOf(*v), genka ? kHasuuGenkaTeisei : kHasuuBaikaTeisei) : std::string();
  (genka ? m.GenkaKingakuTeisei : m.BaikaKingakuTeisei) = withoutCommas(shownText);
  show(column, shownText);
  shown.footer[genka ? kBoxTotalGenkaTeisei : kBoxTotalBaikaTeisei] = sumKingakuTeisei(genka);
}

void Calc::sumQty() {
  std::int64_t sum = 0;
  for (const auto& m : lines) sum += m.Suryo;
  bool fits = sum <= std::numeric_limits<std::int32_t>::max() && sum >= std::numeric_limits<std::int32_t>::min();
  head.TotalQty = fits ? static_cast<std::int32_t>(sum) : 0;
  shown.footer[kBoxTotalQty] = fits ? tenthsText(sum) : std::string();
}

void Calc::sumQtyTeisei() {
  i128 sum = 0;
  bool any = false;
  for (const auto& m : lines) {
    if (auto v = fieldNumber(m.SuryoTeisei)) {
      sum += v->raw;
      any = true;
    }
  }
  std::string digits = any ? plain({sum, 4}) : std::string();
  if (digits.size() > 7) digits.clear();  // does not fit the field: no total rather than a wrong one
  head.TotalQtyTeisei = digits;
  shown.footer[kBoxTotalQtyTeisei] = digits.empty() ? std::string() : plain({sum, 5});
}

void Calc::sumKingaku(bool genka) {
  i128 sum = 0;
  for (const auto& m : lines) sum += (genka ? m.GenkaKingaku : m.BaikaKingaku).raw;
  bool fits = sum <= std::numeric_limits<std::int64_t>::max() && sum >= std::numeric_limits<std::int64_t>::min();
  Currency total{fits ? static_cast<std::int64_t>(sum) : 0};
  (genka ? head.TotalGenka : head.TotalBaika) = total;
  // A total too wide for its box leaves the box empty; the header keeps the sum.
  shown.footer[genka ? kBoxTotalGenka : kBoxTotalBaika] =
      fits ? amount(exactOf(total), genka ? kHasuuTotalGenka : kHasuuTotalBaika) : std::string();
}

std::string Calc::sumKingakuTeisei(bool genka) {
  i128 sum = 0;
  bool any = false;
  for (const auto& m : lines) {
    auto teisei = fieldNumber(genka ? m.GenkaKingakuTeisei : m.BaikaKingakuTeisei);
    any = any || teisei.has_value();
    sum += teisei ? teisei->raw : (genka ? m.GenkaKingaku : m.BaikaKingaku).raw;
  }
  std::string digits = any ? plain({sum, 4}) : std::string();
  if (digits.size() > 9) digits.clear();  // does not fit the field: no total rather than a wrong one
  (genka ? head.TotalGenkaTeisei : head.TotalBaikaTeisei) = digits;
  if (digits.empty()) return {};
  return amount({sum, 4}, genka ? kHasuuTotalGenkaTeisei : kHasuuTotalBaikaTeisei);
}

Calc working(MeisaiShown& shown) {
  return Calc{Gbl_DenpyoHead[kDenpyoWorking], Gbl_DenpyoMeisai[kDenpyoWorking], Gbl_HasuuSyori, shown};
}

}  // namespace

MeisaiShown Fnc_MeisaiChange(int index, std::string_view text) {
  MeisaiShown shown;
  if (index < 0 || index >= kMeisaiColumns * Typ_DenpyoHead::kMaxLines) return shown;
  Calc calc = working(shown);
  calc.line = index / kMeisaiColumns;
  calc.change(index % kMeisaiColumns, text);
  return shown;
}

std::string Fnc_SumGenkaTeisei() {
  MeisaiShown shown;
  return working(shown).sumKingakuTeisei(true);
}

std::string Fnc_SumBaikaTeisei() {
  MeisaiShown shown;
  return working(shown).sumKingakuTeisei(false);
}

MeisaiShown Fnc_SumDenpyoTotals() {
  MeisaiShown shown;
  Calc calc = working(shown);
  calc.sumQty();
  calc.sumQtyTeisei();
  calc.sumKingaku(true);
  calc.sumKingaku(false);
  shown.footer[kBoxTotalGenkaTeisei] = calc.sumKingakuTeisei(true);
  shown.footer[kBoxTotalBaikaTeisei] = calc.sumKingakuTeisei(false);
  return shown;
}

std::string Fnc_GetValidDay(std::string_view date, int day) {
  if (date.size() < 7) return {};
  std::string_view ys = date.substr(0, 4), ms = date.substr(5, 2);
  for (char c : ys)
    if (!isDigit(c)) return {};
  for (char c : ms)
    if (!isDigit(c)) return {};
  int year = std::stoi(std::string(ys)), month = std::stoi(std::string(ms));
  if (year < 1 || month < 1 || month > 12) return {};
  if (day == 0 || day > 31) day = 31;
  if (day < 1) day = 1;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) day = last;
  return std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
}

bool slipNumber(std::string_view text, Currency& value) {
  auto v = numberOf(Fnc_CutAtNulAndTrim(text, 1));
  value = v.value_or(Currency{});
  return v.has_value();
}


bool Fnc_LineAmountsFit(const Typ_DenpyoMeisai& m) {
  auto fits = [](Exact e, int slot) {
    // Under 99,999,999 an amount rounded either way is at most "-99,999,999", inside the box's
    // 11 characters: only the wider ones are formatted to see (every save asks for every line).
    i128 limit = 99999999;
    for (int k = 0; k < e.scale; ++k) limit *= 10;
    if (e.num > -limit && e.num < limit) return true;
    std::string out;
    return Fnc_FormatNumber(std::string_view(plain(e)), 11, 0, true, Gbl_HasuuSyori[slot], "0", false, out);
  };
  if (!fits({i128{m.GenTanka.raw} * m.Suryo, 7}, kHasuuGenka) || !fits({i128{m.BaiTanka.raw} * m.Suryo, 5}, kHasuuBaika))
    return false;
  if (auto st = fieldNumber(m.SuryoTeisei))
    return fits({i128{m.GenTanka.raw} * st->raw, 11}, kHasuuGenkaTeisei) &&
           fits({i128{m.BaiTanka.raw} * st->raw, 9}, kHasuuBaikaTeisei);
  return true;
}
