/*
 * Turns amounts, prices and quantities into right-aligned column text, and typed text back into
 * numbers. Numbers of every type are first spelled out as plain decimal text, so the text overload
 * of Fnc_FormatNumber is the one path on which rounding, separators and padding happen. There
 * readDecimal parses the text into a normalised Decimal, format works on its digit strings, and
 * finish hands the text over or empties the output. currencyOf and readsAsNumber start from the
 * same parser, so they accept exactly the texts that can be formatted.
 */
#include "common/foundation/numfmt.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/core/sjis.h"

namespace {

// The fraction keeps at most this many digits before rounding; nothing the suite shows comes near.
constexpr std::size_t kMaxFraction = 50;

// A plain comparison also holds for the negative char values that bytes of multi-byte text may
// have; std::isdigit is undefined for those.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number in plain decimal notation: sign, integer digits without leading zeros (at least one),
// fraction digits without trailing zeros.
struct Decimal {
  bool negative = false;
  std::string integer = "0";
  std::string fraction;
};

// Reads digits with an optional sign, "." and "," between integer digits; blanks around it.
std::optional<Decimal> readDecimal(std::string_view s) {
  // Only blanks at the two ends are dropped. One after the sign, as in "- 5", reaches the digit
  // loop and fails the text.
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  Decimal d;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    d.negative = s[0] == '-';
    ++i;
  }
  std::string integer, fraction;
  for (; i < s.size() && s[i] != '.'; ++i) {
    // A comma needs a digit on both sides, but the size of the groups is not checked: "1,2,34"
    // reads as 1234, while "1,,2" and ",5" fail.
    if (isDigit(s[i])) {
      integer += s[i];
    } else if (s[i] == ',' && !integer.empty() && i + 1 < s.size() && isDigit(s[i + 1]) && isDigit(s[i - 1])) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (i < s.size()) {
    for (++i; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      fraction += s[i];
    }
  }
  // One side of the point may be missing (".5" and "5." are numbers), but a lone sign or point is
  // not.
  if (integer.empty() && fraction.empty()) return std::nullopt;
  std::size_t lead = integer.find_first_not_of('0');
  d.integer = lead == std::string::npos ? "0" : integer.substr(lead);
  // The cut comes before the zeros are stripped, so a kept fraction never ends in 0. format relies
  // on that for mode 1 and for counting the fill. When the fraction is all zeros, npos + 1 is 0
  // and everything is erased.
  if (fraction.size() > kMaxFraction) fraction.resize(kMaxFraction);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  d.fraction = fraction;
  return d;
}

// The fill character: one character of one Shift-JIS byte, else a blank. A character the code
// page cannot hold would turn into "?" there, so it does not count as one byte.
std::string fillOf(std::string_view fill) {
  // The character is judged by its Shift-JIS length but returned in the encoding it came in, where
  // it may take several bytes.
  if (fill.empty()) return " ";
  std::string sjis = plat::sjis::encode(fill);
  if (sjis.size() != 1 || (sjis == "?" && fill != "?")) return " ";
  return std::string(fill);
}

std::optional<std::string> format(Decimal d, std::int16_t width, std::int16_t decimals, bool thousands,
                                  std::int16_t mode, std::string_view fillText, bool point) {
  if (decimals < 0 || width < 0) return std::nullopt;
  const auto places = static_cast<std::size_t>(decimals);
  const std::string fill = fillOf(fillText);

  bool carry = false;
  // With 0.449 at 1 decimal the first dropped digit is 4: mode 5 gives 0.4, mode 1 gives 0.5.
  // Digits are looked at only when the fraction is longer than the places, so the index is in
  // range.
  if (d.fraction.size() > places) {
    if (mode == 1)
      carry = true;  // the fraction has no trailing zeros, so a non-zero digit is dropped
    else if (mode >= 2 && mode <= 9)
      carry = d.fraction[places] - '0' >= mode;
    d.fraction.resize(places);
  }
  // The fraction as shown: its digits, then `filled` fill characters.
  std::size_t filled = 0;
  if (carry) {
    std::string digits = d.integer + d.fraction;
    // Trailing nines turn to 0 until a digit can take the one: 9.99 at 1 decimal becomes "99",
    // then "00", and with no digit left a 1 goes in front, giving "100".
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
    // The split is counted from the right, since the carry may have lengthened the integer part:
    // "100" with one place is 10 and 0.
    d.integer = digits.substr(0, digits.size() - places);
    d.fraction = digits.substr(digits.size() - places);
  } else {
    filled = places - d.fraction.size();
  }
  // Trailing zeros stand as the fill character; a fill already in place ends the walk.
  if (fill != "0" && filled == 0) {
    // Reached when the fraction was cut, carried or already full, so zeros may stand at its end:
    // 1.203 truncated to 2 places has "20", which with a blank fill shows as "1.2" and one blank.
    std::size_t keep = d.fraction.find_last_not_of('0') + 1;  // npos + 1 == 0
    filled = d.fraction.size() - keep;
    d.fraction.resize(keep);
  }
  // Must follow the rounding: -0.004 at 2 decimals has a non-zero digit until the cut leaves "00".
  if (d.integer.find_first_not_of('0') == std::string::npos && d.fraction.find_first_not_of('0') == std::string::npos)
    d.negative = false;  // no "-0"

  std::string integer;
  if (thousands) {
    for (std::size_t i = 0; i < d.integer.size(); ++i) {
      // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
      // one before the 2 and one before the 5.
      if (i > 0 && (d.integer.size() - i) % 3 == 0) integer += ',';
      integer += d.integer[i];
    }
  } else {
    integer = d.integer;
  }
  std::string text = (d.negative ? "-" : "") + integer;
  // Characters are counted apart from bytes, because a fill such as half-width katakana is one
  // column wide but three bytes in UTF-8; text.size() would make the padding too short.
  std::size_t chars = text.size();
  if (places > 0) {
    bool blankFraction = d.fraction.empty() && (filled == 0 || fill == " ");
    // The blank takes the place of the point, so whole numbers stay aligned with the other rows of
    // the column.
    text += !point && blankFraction ? ' ' : '.';
    text += d.fraction;
    for (std::size_t i = 0; i < filled; ++i) text += fill;
    chars += 1 + d.fraction.size() + filled;
  }
  const auto w = static_cast<std::size_t>(width);
  // A number too wide for its column is refused, not cut, since a shortened amount would read as
  // another amount.
  if (chars > w) return std::nullopt;
  return std::string(w - chars, ' ') + text;
}

bool finish(std::optional<std::string> result, std::string& output) {
  output = result ? std::move(*result) : std::string();
  return result.has_value();
}

// The shortest round-trip digits of a double or float, written out in plain notation. Fixed
// notation straight from to_chars would spell big values in their exact binary digits
// (1e23 as 99999999999999991611392), so the digits are taken in scientific form and placed here.
template <class F>
std::optional<std::string> plainDigits(F value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  std::string_view sci(buf, end - buf);  // [-]d[.ddd]e(+|-)xx
  std::size_t e = sci.find('e');
  bool negative = sci[0] == '-';
  // For 0.05 the form is 5e-02: digits "5", point position -1, so one zero goes between "0." and
  // the digit. For 1234.5 it is 1.2345e+03, and the point follows the fourth digit.
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  const std::string_view exp = sci.substr(e + 1);
  // from_chars takes a minus but no plus, so a plus is stepped over.
  std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
  // The point stands after digit exponent + 1.
  long pointAt = exponent + 1L;
  std::string text;
  if (pointAt <= 0)
    text = "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  else if (static_cast<std::size_t>(pointAt) >= digits.size())
    text = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  else
    text = digits.substr(0, pointAt) + "." + digits.substr(pointAt);
  return (negative ? "-" : "") + text;
}

template <class F>
bool formatFloating(F value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                    std::string_view fill, bool point, std::string& output) {
  // Building the text can run out of memory; that too ends as false with an empty output, not as
  // an exception.
  try {
    auto text = plainDigits(value);
    if (!text) return finish(std::nullopt, output);
    return Fnc_FormatNumber(std::string_view(*text), width, decimals, thousands, mode, fill, point, output);
  } catch (...) {
    return finish(std::nullopt, output);
  }
}

}  // namespace

bool Fnc_FormatNumber(std::string_view value, std::int16_t width, std::int16_t decimals, bool thousands,
                      std::int16_t mode, std::string_view fill, bool point, std::string& output) {
  try {
    // The output is written only after the result is complete, so value and fill may be views into
    // it.
    auto d = readDecimal(value);
    return finish(d ? format(*d, width, decimals, thousands, mode, fill, point) : std::nullopt, output);
  } catch (...) {
    return finish(std::nullopt, output);
  }
}

bool Fnc_FormatNumber(double value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                      std::string_view fill, bool point, std::string& output) {
  return formatFloating(value, width, decimals, thousands, mode, fill, point, output);
}

// Float has its own overload so that its shortest digits are taken as a float: 0.1f gives 0.1,
// where widening it to double first would give 0.10000000149011612.
bool Fnc_FormatNumber(float value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                      std::string_view fill, bool point, std::string& output) {
  return formatFloating(value, width, decimals, thousands, mode, fill, point, output);
}

bool Fnc_FormatNumber(Currency value, std::int16_t width, std::int16_t decimals, bool thousands,
                      std::int16_t mode, std::string_view fill, bool point, std::string& output) {
  return Fnc_FormatNumber(std::string_view(plainNumber(value)), width, decimals, thousands, mode, fill, point, output);
}

bool Fnc_GetField(std::string_view text, std::string_view delimiter, std::int32_t n, std::string& field) {
  try {
    std::string result;
    if (!text.empty() && !delimiter.empty() && n > 0) {
      std::size_t start = 0;
      std::int32_t count = 0;
      for (;;) {
        std::size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
          // The rest after the last delimiter is a field as well: in "a,b,,c" field 3 is empty,
          // field 4 is "c", and field 5 finds no match and stays empty.
          if (count + 1 == n) result = text.substr(start);
          break;
        }
        if (++count == n) {
          result = text.substr(start, pos - start);
          break;
        }
        start = pos + delimiter.size();
      }
    }
    // Filled from a local string at the very end, so text may be a view into field.
    field = std::move(result);
    return true;
  } catch (...) {
    field.clear();
    return false;
  }
}

std::string plainNumber(Currency value) {
  const bool negative = value.raw < 0;
  // Unsigned magnitude: the most negative value has no positive counterpart.
  const std::uint64_t m =
      negative ? 0 - static_cast<std::uint64_t>(value.raw) : static_cast<std::uint64_t>(value.raw);
  std::string out = (negative ? "-" : "") + std::to_string(m / Currency::kScale);
  if (std::uint64_t frac = m % Currency::kScale) {
    // The remainder loses its leading zeros as a number and gets them back here: 1.05 leaves 500,
    // padded to "0500" and trimmed to "05". As it is not 0, the trimming stops at a digit.
    std::string digits = std::to_string(frac);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

std::optional<Currency> currencyOf(std::string_view text) {
  const auto d = readDecimal(text);
  // Fourteen integer digits and four decimals stay below 10^18, so neither the loops nor the
  // rounding step can overflow 64 bits.
  if (!d || d->integer.size() > 14) return std::nullopt;
  std::int64_t raw = 0;
  for (char c : d->integer) raw = raw * 10 + (c - '0');
  for (std::size_t k = 0; k < 4; ++k) raw = raw * 10 + (k < d->fraction.size() ? d->fraction[k] - '0' : 0);
  if (d->fraction.size() > 4) {
    const char first = d->fraction[4];
    const bool restZero = d->fraction.find_first_not_of('0', 5) == std::string::npos;
    // An exact half goes to the even neighbour: 0.00005 stays 0, 0.00015 becomes 0.0002. Anything
    // beyond the half, such as 0.000051, rounds up. The sign is applied afterwards, so negative
    // values round alike.
    if (first > '5' || (first == '5' && (!restZero || raw % 2 == 1))) ++raw;
  }
  return Currency{d->negative ? -raw : raw};
}

bool readsAsNumber(std::string_view text, double& value) {
  try {
    const auto d = readDecimal(text);
    if (!d) return false;
    // Rebuilt from the parsed parts because from_chars accepts neither a plus sign nor commas. A
    // number out of double's range fails here and leaves value as it was.
    std::string plain = (d->negative ? "-" : "") + d->integer;
    if (!d->fraction.empty()) plain += "." + d->fraction;
    double v = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) return false;
    value = v;
    return true;
  } catch (...) {
    return false;
  }
}

std::string narrowDigits(std::string_view text) {
  // U+FF10 to U+FF19 in UTF-8: EF BC 90 to EF BC 99.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test keeps a sequence cut off at the end of the text from being read past it. ５
    // is EF BC 95, and 95 less 90 gives 5. Full-width signs and points are left as they are.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        static_cast<unsigned char>(text[i + 1]) == 0xBC && static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x99) {
      out += static_cast<char>('0' + (static_cast<unsigned char>(text[i + 2]) - 0x90));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::int64_t> digitsValue(std::string_view text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12a" and
  // "12 " are refused.
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return v;
}
