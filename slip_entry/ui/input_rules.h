#pragma once
// Value rules of the slip form's boxes that need no window: number padding, dates and the billing
// date worked out from the order date and the customer's billing terms.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "common/foundation/codec.h"

// A unit cost kept x 100 (GenTanka) as the exact decimal text of the cost: 12345 is "123.45".
std::string hundredth(Currency value);

// A text box's trimmed text stored into its field, unless it reads as the field does already: a
// text the clerk only passed over keeps the bytes it was stored with (a character with two codes,
// bytes of no character), which storing what the box shows would encode anew.
void storeTyped(std::string& field, const std::string& typed);

// Customer and product numbers are 8 bytes wide, in the ledgers and in their boxes.
inline constexpr int kNumberWidth = 8;

// Zero fill of a customer number (management record 24 item 60 on, item 61 digits): "A-" followed
// by digits becomes "A" and the digits padded to 7 (a-12 -> A0000012); a shorter number is padded
// on the left with "0" to `digits`; an empty one empties the box. nullopt: the box stays as typed
// (a number already `digits` long or longer, not even trimmed). A digit count above the number's
// width pads to the width only, and a double-byte character counts two of its bytes: padding
// further and cutting back to the box would drop the number's own last digits and look up another
// customer.
std::optional<QString> zeroFillTokuisakiNo(const QString& text, int digits);
// Zero fill of a product number (item 62 on, item 63 digits): the same without the "A-" form.
std::optional<QString> zeroFillSyouhinNo(const QString& text, int digits);

// A typed date as the date boxes keep it: shown "yyyy/mm/dd" and stored "YYYYMMDD", both empty
// when the text is no date.
struct BoxDate {
  std::string shown;
  std::string stored;
};
BoxDate boxDate(const std::string& typed);

// "YYYYMMDD" of a stored or shown date ("" when it is none).
std::string storedDate(const std::string& shown);

// The delivery date preset: the order date ("YYYYMMDD") plus `days` calendar days, "" when the
// order date is no date.
BoxDate deliveryPreset(const std::string& hacchuDate, int days);

// The billing date of an order date ("YYYYMMDD") under the customer's terms: closing day (0 counts
// as 31), billing month offset (0 this month, 1 next, 2 the month after) and billing day (0 counts as
// 31, beyond the month's end its last day). An order dated on or after the closing day (when that is
// not 31) is billed one month later. "YYYYMMDD", or "" when the order date is no date or the result
// falls outside the calendar.
std::string seikyuDateOf(const std::string& hacchuDate, int simeDay, int seikyuMonth, int seikyuDay);
