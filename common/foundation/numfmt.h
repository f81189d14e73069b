#pragma once
// Amounts, prices and quantities as the screens and printouts show them: right-aligned in a
// fixed-width column, a fixed number of decimals, rounded by the caller's rounding mode, with
// optional thousands separators. The rounding works on the decimal digits, never on binary
// fractions: a double enters as its shortest round-trip decimal (1.005 is 1.005, not
// 1.00499999...), a Currency or an integer exactly, a text as it is written.
//
// Rounding modes: 1 rounds up whenever a non-zero digit is dropped; 2 to 9 round up when the first
// dropped digit is at least the mode (5 is the usual half up; later digits do not count); any
// other value truncates. Rounding up works on the magnitude: -0.5 at 0 decimals with mode 5 is -1.
//
// fill: a text of exactly one single-byte character (one byte in Shift-JIS) stands for trailing
//   fraction zeros and pads the fraction to `decimals`; anything else means a blank. Callers
//   normally pass "0".
// point: false shows a fraction that is only blanks with a blank instead of the ".".
//
// True with the text, padded on the left with blanks to `width` characters, in output; false with
// output empty when the value is not a number, the text would be wider than `width`, or
// `decimals` is negative. A text value holds digits with an optional sign, one "." and ","
// between integer digits, blanks around it allowed; nothing else (no exponents, no marks).
// A result whose digits are all zero is shown without a minus sign.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/foundation/codec.h"

bool Fnc_FormatNumber(std::string_view value, std::int16_t width, std::int16_t decimals, bool thousands,
                      std::int16_t mode, std::string_view fill, bool point, std::string& output);
bool Fnc_FormatNumber(double value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                      std::string_view fill, bool point, std::string& output);
bool Fnc_FormatNumber(float value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                      std::string_view fill, bool point, std::string& output);
bool Fnc_FormatNumber(Currency value, std::int16_t width, std::int16_t decimals, bool thousands,
                      std::int16_t mode, std::string_view fill, bool point, std::string& output);

template <std::integral T>
  requires(!std::same_as<T, bool>)
bool Fnc_FormatNumber(T value, std::int16_t width, std::int16_t decimals, bool thousands, std::int16_t mode,
                      std::string_view fill, bool point, std::string& output) {
  return Fnc_FormatNumber(std::string_view(std::to_string(value)), width, decimals, thousands, mode, fill, point,
                          output);
}

// Field n (from 1) of a text cut at every occurrence of delimiter (exact, may be several
// characters). The field is empty when the text has fewer fields, when the text or the delimiter
// is empty, or when n < 1; the result is true in all these cases.
bool Fnc_GetField(std::string_view text, std::string_view delimiter, std::int32_t n, std::string& field);

// True with the value when the text is a number as Fnc_FormatNumber reads a text value (digits
// with an optional sign, "," between integer digits, an optional "." and fraction digits, blanks
// around it); value is left alone otherwise.
bool readsAsNumber(std::string_view text, double& value);

// The text with every full-width digit (０ to ９, as the input method gives digits while it is on)
// turned into its single-byte digit, everything else as it is: the number test takes single-byte
// digits only, and a box a clerk types a number into reads it after this.
std::string narrowDigits(std::string_view text);

// The value of a text as readsAsNumber reads it, exactly: four decimals, a longer fraction rounded
// half to even (as a conversion to Currency does); nothing when it is no number or does not fit.
std::optional<Currency> currencyOf(std::string_view text);

// A Currency value in digits, with a leading minus when negative, no separators, and decimals only
// when it is not whole: 5000, -12.5, 1234.5.
std::string plainNumber(Currency value);

// A whole number written as plain digits (an optional '-' first); nullopt for anything else or a
// value out of range, where std::stoll would throw.
std::optional<std::int64_t> digitsValue(std::string_view text);
