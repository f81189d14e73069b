#include "management/maintenance/csv_records.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/foundation/fileio.h"

namespace {

constexpr char kComma[] = ",";
constexpr char kQuote[] = "\"";

// Fields 1 to `count` of a line in turn, take(n, value) for each that the line has, each cut by
// Fnc_GetCsvField's rule: a line is cut once, not again from its start for every column.
template <class Take>
void walkCsvFields(const std::string& text, const std::string& delimiter, const std::string& quote, bool stripQuotes,
                   std::int32_t count, Take take) {
  if (text.empty() || delimiter.empty()) return;
  std::size_t start = 0;
  for (std::int32_t n = 1; n <= count; ++n) {
    const bool quoted = !quote.empty() && text.compare(start, quote.size(), quote) == 0;
    std::size_t end = std::string::npos;
    if (quoted) {
      const std::string closing = quote + delimiter;
      // The closing pair is looked for after the opening quote; only a field with none there may
      // be a lone quote before its delimiter, which is an empty quoted field.
      const std::size_t after = text.find(closing, start + quote.size());
      const std::size_t atOpening = text.compare(start, closing.size(), closing) == 0 ? start : std::string::npos;
      const std::size_t pair = after != std::string::npos ? after : atOpening;
      if (pair != std::string::npos) end = pair + quote.size();
    } else {
      end = text.find(delimiter, start);
    }
    const bool last = end == std::string::npos;
    std::string value = text.substr(start, last ? std::string::npos : end - start);
    if (quoted && stripQuotes) {
      if (value.size() < 2 * quote.size()) {
        value.clear();
      } else {
        value.erase(0, quote.size());
        // The last character goes, the closing quote but in a field that runs to the end of its line
        // ("14" monitor): a Japanese one whole, not the last byte of it.
        if (value.ends_with(quote)) {
          value.erase(value.size() - quote.size());
        } else {
          std::size_t last = value.size() - 1;
          while (last > 0 && (static_cast<unsigned char>(value[last]) & 0xC0) == 0x80) --last;
          value.erase(last);
        }
      }
    }
    take(n, std::move(value));
    if (last) return;
    start = end + delimiter.size();
  }
}

// The columns of a line of the import, cut once: column i (from 1) as Fnc_GetCsvField gives it.
class Columns {
 public:
  Columns(const std::string& line, std::int32_t count) : values_(static_cast<std::size_t>(count)) {
    walkCsvFields(line, kComma, kQuote, true, count,
                  [&](std::int32_t n, std::string value) { values_[static_cast<std::size_t>(n - 1)] = std::move(value); });
  }
  const std::string& operator[](int i) const { return values_[static_cast<std::size_t>(i - 1)]; }

 private:
  std::vector<std::string> values_;
};

std::string trimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The first `width` characters (UTF-8 code points) of a text; the record layer fits the bytes.
std::string cut(const std::string& s, std::size_t width) {
  std::size_t chars = 0, i = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == width) break;
      ++chars;
    }
    ++i;
  }
  return s.substr(0, i);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as a spreadsheet writes it with thousands separators ("1,234,567.5", quoted in the
// file): the same number without its commas. Empty for any other text, a comma out of place
// ("1,00", "12,3456") included.
std::string withoutThousands(const std::string& text) {
  const std::string t = trimBlanks(text);
  const std::size_t sign = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  std::size_t at = sign;
  while (at < t.size() && isDigit(t[at])) ++at;
  if (at == sign || at - sign > 3) return {};
  std::string out = t.substr(0, at);
  bool grouped = false;
  while (at + 4 <= t.size() && t[at] == ',' && isDigit(t[at + 1]) && isDigit(t[at + 2]) && isDigit(t[at + 3])) {
    out.append(t, at + 1, 3);
    at += 4;
    grouped = true;
  }
  if (!grouped || (at < t.size() && t[at] != '.')) return {};
  out.append(t, at);
  return csvIsNumeric(out) ? out : std::string();
}

// The value of a numeric column; text that is not numeric counts as 0. A price or count written
// with thousands separators is its number: read as no number, "1,000" would be stored as 0.
long double numberOf(const std::string& text) {
  if (csvIsNumeric(text)) return std::strtold(trimBlanks(text).c_str(), nullptr);
  const std::string grouped = withoutThousands(text);
  return grouped.empty() ? 0 : std::strtold(grouped.c_str(), nullptr);
}

// Round half to even, as the stored programs convert; nullopt when it does not fit the range.
std::optional<std::int64_t> whole(long double v, long double lo, long double hi) {
  std::fesetround(FE_TONEAREST);
  const long double r = std::nearbyintl(v);
  if (!(r >= lo && r <= hi)) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

std::optional<Currency> currency(long double v) {
  constexpr long double kMax = 922337203685477.5807L;
  if (!(v >= -kMax - 0.0001L && v <= kMax)) return std::nullopt;
  auto raw = whole(v * 10000.0L, static_cast<long double>(std::numeric_limits<std::int64_t>::min()),
                   9223372036854775807.0L);
  if (!raw) return std::nullopt;
  return Currency{*raw};
}

// Closing and billing day: outside 1-31 the month end.
std::int16_t dayOf(const std::string& text) {
  const long double v = numberOf(text);
  if (v < 1 || v > 31) return 31;
  return static_cast<std::int16_t>(*whole(v, 1, 31));
}

// A switch column: one of its exact digits, else the value of its word.
std::uint8_t switchOf(const std::string& text, const char* const* digits, int count,
                      std::uint8_t (*word)(const std::string&)) {
  const std::string t = trimBlanks(text);
  for (int d = 0; d < count; ++d)
    if (t == digits[d]) return static_cast<std::uint8_t>(d);
  return word(t);
}

constexpr const char* kDigits[] = {"0", "1", "2"};

std::optional<std::string> numberColumn(const Columns& column, CsvNumbering& n, bool products) {
  if (n.automatic) {
    ++n.counter;
    return csvAutoNumber(n, products);
  }
  std::string no = trimBlanks(column[1]);
  if (!csvIsNumeric(no)) return std::nullopt;
  return cut(no, 8);
}

}  // namespace

std::string Fnc_GetCsvField(const std::string& text, const std::string& delimiter, const std::string& quote,
                            bool stripQuotes, std::int32_t index) {
  std::string out;
  if (index > 0)
    walkCsvFields(text, delimiter, quote, stripQuotes, index, [&](std::int32_t n, std::string value) {
      if (n == index) out = std::move(value);
    });
  return out;
}

bool Fnc_SpaceAnalysis(const std::string& source, std::string& data1, std::string& data2) {
  const auto p = source.find(' ');
  if (p == std::string::npos) {
    data1 = source;
    data2.clear();
  } else {
    data1 = source.substr(0, p);
    data2 = source.substr(p + 1);
  }
  return true;
}

bool csvIsNumeric(const std::string& text) {
  const std::string t = trimBlanks(text);
  std::size_t i = 0, digits = 0, points = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') ++digits;
    else if (t[i] == '.' && ++points == 1) continue;
    else return false;
  }
  return digits > 0;
}

std::string csvAutoNumber(const CsvNumbering& n, bool products) {
  std::string s = std::to_string(n.counter);
  const std::uint8_t fill = n.winfo.Item[products ? 62 : 60];
  const std::size_t width = n.winfo.Item[products ? 63 : 61];
  if (fill == 1 && s.size() < width) s.insert(0, width - s.size(), '0');
  return cut(s, 8);
}

std::optional<Typ_Syouhin> csvProductLine(const std::string& line, CsvNumbering& n, CsvSkip* why) {
  auto passed = [why](CsvSkip w) -> std::optional<Typ_Syouhin> {
    if (why) *why = w;
    return std::nullopt;
  };
  if (line.find('\r') != std::string::npos) return passed(CsvSkip::StrayCr);
  const Columns field(line, 11);
  const auto no = numberColumn(field, n, true);
  if (!no) return passed(CsvSkip::NotNumeric);
  Typ_Syouhin s = Fnc_ClearSyouhin();
  s.SyouhinNo = *no;
  const std::string name = trimBlanks(field[2]), spec = trimBlanks(field[3]);
  if (name.empty() && spec.empty()) return passed(CsvSkip::NoName);
  s.Hinmei = cut(name, 25);
  s.Kikaku = cut(spec, 25);
  s.SyouhinCode1 = cut(field[4], 13);
  s.SyouhinCode2 = cut(field[5], 13);
  s.Iro = cut(field[6], 7);
  const auto pieces = whole(numberOf(field[7]) * 10, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
  const auto cost = currency(numberOf(field[10]) * 100);
  const auto sale = currency(numberOf(field[11]));
  if (!pieces || !cost || !sale) return passed(CsvSkip::TooLarge);
  s.Irisu = static_cast<std::int32_t>(*pieces);
  s.Size = cut(field[8], 5);
  s.Tani = cut(field[9], 3);
  s.GenTanka = *cost;
  s.BaiTanka = *sale;
  return s;
}

std::optional<CsvCustomer> csvCustomerLine(const std::string& line, CsvNumbering& n, CsvSkip* why) {
  auto passed = [why](CsvSkip w) -> std::optional<CsvCustomer> {
    if (why) *why = w;
    return std::nullopt;
  };
  if (line.find('\r') != std::string::npos) return passed(CsvSkip::StrayCr);
  const Columns field(line, 22);
  const auto no = numberColumn(field, n, false);
  if (!no) return passed(CsvSkip::NotNumeric);
  CsvCustomer c{Fnc_ClearTokuisaki(), Fnc_ClearTokuisaki2()};
  c.first.TokuisakiNo = *no;
  const std::string company = trimBlanks(field[2]), shop = trimBlanks(field[3]);
  if (company.empty() && shop.empty()) return passed(CsvSkip::NoName);
  c.first.CompanyName = cut(company, 20);
  c.first.ShopName = cut(shop, 20);
  c.first.ShopCode = cut(field[4], 12);
  c.first.BunruiCode = cut(field[5], 4);
  c.first.DenpyoKubun = cut(field[6], 2);
  c.first.TorihikisakiCode = cut(field[7], 6);
  Typ_Tokuisaki2& t = c.second;
  t.Flag[0] = switchOf(field[8], kDigits, 2,
                       [](const std::string& w) -> std::uint8_t { return w == "ターンアラウンド2型" ? 1 : 0; });
  t.PostCode = cut(field[9], 8);
  std::string a, b;
  Fnc_SpaceAnalysis(field[10], a, b);
  t.Address = {cut(a, 50), cut(b, 50)};
  t.Tel = {cut(field[11], 20), cut(field[12], 20)};
  t.Fax = cut(field[13], 20);
  t.SeikyuName = cut(field[14], 50);
  t.SimeDay = dayOf(field[15]);
  t.SeikyuMonth = switchOf(field[16], kDigits, 3, [](const std::string& w) -> std::uint8_t {
    return w == "翌月" ? 1 : w == "翌々月" ? 2 : 0;
  });
  t.SeikyuDay = dayOf(field[17]);
  t.Flag[1] = switchOf(field[18], kDigits, 2, [](const std::string& w) -> std::uint8_t { return w == "○"; });
  const auto rate = currency(numberOf(field[19]));
  if (!rate) return passed(CsvSkip::TooLarge);
  t.TaxRate = *rate;
  t.Flag[2] =
      switchOf(field[20], kDigits, 2, [](const std::string& w) -> std::uint8_t { return w == "売価金額"; });
  t.Flag[3] = switchOf(field[21], kDigits, 2, [](const std::string& w) -> std::uint8_t { return w == "○"; });
  Fnc_SpaceAnalysis(field[22], a, b);
  t.Bikou = {cut(a, 50), cut(b, 50)};
  return c;
}
