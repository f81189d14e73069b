/*
 * Turns the text of the slip boxes into the values the slip keeps, and prepares stored values for
 * display. The functions hold no state between calls and touch no window. Customer padding handles
 * its own "A-" form and otherwise hands over to product padding. Typed dates and the billing date
 * both end in the same conversion to eight digits, while date arithmetic starts from that stored
 * form.
 */
#include "slip_entry/ui/input_rules.h"

#include <QDate>
#include <algorithm>
#include <cstdio>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "slip_entry/core/slip_calc.h"

namespace {

QString trimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == QLatin1Char(' ')) ++b;
  while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
  return s.mid(b, e - b);
}

QDate dateOf(const std::string& yyyymmdd) {
  const std::string t = Fnc_CutAtNulAndTrim(yyyymmdd, 1);
  if (t.size() != 8) return {};
  return QDate::fromString(QString::fromStdString(t), QStringLiteral("yyyyMMdd"));
}

}  // namespace

// The point is moved within the decimal text, so no division can round. Padding to three digits
// leaves one before the point: 5 becomes "005", then "0.05". Decimals already present follow the
// two moved digits, so 12.5 gives "0.125".
std::string hundredth(Currency value) {
  std::string digits = plainNumber(value);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  std::string whole = digits, fraction;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    whole = digits.substr(0, dot);
    fraction = digits.substr(dot + 1);
  }
  if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
  fraction = whole.substr(whole.size() - 2) + fraction;
  whole.erase(whole.size() - 2);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = whole + (fraction.empty() ? "" : "." + fraction);
  return negative && out != "0" ? "-" + out : out;
}

std::optional<QString> zeroFillTokuisakiNo(const QString& text, int digits) {
  const QString t = trimBlanks(text);
  if (t.isEmpty()) return QString();
  // `digits` plays no part in this form, and more than seven characters after the dash lose their
  // leading ones.
  if (t.left(2).toUpper() == QLatin1String("A-")) {
    // Kept to the box's bytes as the box would keep it (only double-byte text can pass them).
    const QString filled = QStringLiteral("A") + (QStringLiteral("00000000") + t.mid(2)).right(7);
    std::string kept;
    Fnc_AnsiLeft(filled.toStdString(), kNumberWidth, kept);
    return QString::fromStdString(kept);
  }
  return zeroFillSyouhinNo(t, digits);
}

std::optional<QString> zeroFillSyouhinNo(const QString& text, int digits) {
  const QString t = trimBlanks(text);
  // An empty string, unlike nullopt, is a result the caller writes into the box.
  if (t.isEmpty()) return QString();
  const auto filled = Fnc_ZeroPadNumber(t.toStdString(), std::min(digits, kNumberWidth));
  if (!filled) return std::nullopt;
  return QString::fromStdString(*filled);
}

BoxDate boxDate(const std::string& typed) {
  std::string out;
  Fnc_CreateDateTime(Fnc_CutAtNulAndTrim(typed, 1), out, 1);
  out = Fnc_CutAtNulAndTrim(out, 1);
  // The stored form is derived from the shown text, so the two cannot name different days.
  return {out, storedDate(out)};
}

std::string storedDate(const std::string& shown) {
  std::string out;
  if (!Fnc_CreateDateTime(Fnc_CutAtNulAndTrim(shown, 1), out, 1) || out.size() != 10) return {};
  return out.substr(0, 4) + out.substr(5, 2) + out.substr(8, 2);
}

BoxDate deliveryPreset(const std::string& hacchuDate, int days) {
  const QDate d = dateOf(hacchuDate);
  if (!d.isValid()) return {};
  const QDate n = d.addDays(days);
  if (!n.isValid() || n.year() < 1899 || n.year() > 9999) return {};
  return {n.toString(QStringLiteral("yyyy/MM/dd")).toStdString(), n.toString(QStringLiteral("yyyyMMdd")).toStdString()};
}

std::string seikyuDateOf(const std::string& hacchuDate, int simeDay, int seikyuMonth, int seikyuDay) {
  const QDate order = dateOf(hacchuDate);
  if (!order.isValid()) return {};
  const int closing = simeDay == 0 ? 31 : simeDay;
  const int offset = (closing == 31 || order.day() < closing) ? seikyuMonth : seikyuMonth + 1;
  // Months are counted from zero so that the year carries by itself. Order 20240120, closing day
  // 20, month offset 1: the offset becomes 2, 24290 months, hence March 2024; billing day 0 then
  // gives 20240331.
  const int months = order.year() * 12 + (order.month() - 1) + offset;
  const int year = months / 12, month = months % 12 + 1;
  if (months < 0 || year < 1 || year > 9999) return {};
  char first[11];
  std::snprintf(first, sizeof first, "%04d/%02d/01", year, month);
  return storedDate(Fnc_GetValidDay(first, seikyuDay == 0 ? 31 : seikyuDay));
}

void storeTyped(std::string& field, const std::string& typed) {
  // `typed` must arrive trimmed, since it is compared with the trimmed field.
  if (Fnc_CutAtNulAndTrim(field, 1) != typed) field = typed;
}
