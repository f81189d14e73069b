#include "common/index/billing_slip_finder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/foundation/datetime.h"
#include "common/foundation/slots.h"
#include "common/index/range_walk.h"
#include "common/index/rebuild_mark.h"
#include "common/index/session.h"
#include "common/index/slip_search_entry.h"

namespace {

constexpr int kDelFlagOffset = 162;  // Typ_DenpyoSearch: the deleted mark
constexpr int kBillingTable = 4;
constexpr std::size_t kBillingDateOffset = 173;  // the extra key text: "00" and the billing date

void append(std::vector<std::int32_t>& list, std::int32_t& count, std::int32_t recNo) {
  list.resize(static_cast<std::size_t>(count) + 1);
  list[static_cast<std::size_t>(count)] = recNo;
  ++count;
}

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::chrono::sys_days> calendarDay(int y, int m, int d) {
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                        std::chrono::day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

// A typed date as a calendar day; nullopt when it is not a date. The invoice run asks with the same
// first and last date for every customer: the last two full-length answers are kept (that form does
// not depend on the clock, unlike the short forms, so the answers cannot go stale).
std::optional<std::chrono::sys_days> dayOf(std::string text) {
  std::erase_if(text, [](char c) { return c == '/' || c == '-'; });
  struct Known {
    std::string text;
    std::optional<std::chrono::sys_days> day;
  };
  thread_local Known known[2];
  thread_local int next = 0;
  const bool fullLength = text.size() == 8 && allDigits(text);
  if (fullLength)
    for (const Known& k : known)
      if (k.text == text) return k.day;
  std::string norm;
  std::optional<std::chrono::sys_days> day;
  if (Fnc_CreateDateTime(text, norm, 1) && norm.size() == 10)
    day = calendarDay(std::stoi(norm.substr(0, 4)), std::stoi(norm.substr(5, 2)), std::stoi(norm.substr(8, 2)));
  if (fullLength) {
    known[next] = {text, day};
    next = 1 - next;
  }
  return day;
}

// v as `width` digits with leading zeros (v not negative).
std::string digits(long long v, int width) {
  std::string out(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && v > 0; --i, v /= 10) out[static_cast<std::size_t>(i)] = char('0' + v % 10);
  return out;
}

// The billing key of DHEADS5 as its entries compare: ten digits of the customer record, a blank,
// and the billing date as ten digits (two zeros and YYYYMMDD).
std::string billingKey(std::int32_t customerRecNo, std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  std::string customer;
  if (customerRecNo >= 0) {
    customer = digits(customerRecNo, 10);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010d", customerRecNo);
    customer = buf;
  }
  return customer + " 00" +
         digits(int(ymd.year()) * 10000LL + unsigned(ymd.month()) * 100 + unsigned(ymd.day()), 8);
}

// The billing date of an entry (its extra key text, "00" and YYYYMMDD) is a day of the calendar.
// Read in place: a 31-day walk tests every entry of the days it passes.
bool billedOnADay(std::string_view entry) {
  const std::string_view part = entry.substr(kBillingDateOffset, 10);
  if (part.substr(0, 2) != "00" || !allDigits(part)) return false;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (part[i] - '0');
    return v;
  };
  return calendarDay(num(2, 4), num(6, 2), num(8, 2)).has_value();
}

}  // namespace

std::string billingDateKey(const std::string& date) {
  std::string key = "0000000000" + date;
  std::erase(key, '/');
  return key.substr(key.size() - 10);
}

bool headerBilledAs(const Typ_DenpyoHead& head, std::int32_t customerRecNo, const std::string& dateKey) {
  return head.DelFlag == 0 && head.TokuisakiRecNo == customerRecNo && denpyoKeyPart2(head) == dateKey;
}

bool Fnc_SearchSeikyuDenpyo(std::int32_t customerRecNo, const std::string& firstDate, std::vector<std::int32_t>& list,
                            std::int32_t& count, const std::string& lastDate) {
  count = 0;
  const auto first = dayOf(firstDate);
  if (!first) return false;
  std::string last = lastDate;
  std::erase_if(last, [](char c) { return c == '/' || c == '-'; });
  const auto lastDay = last.empty() ? first : dayOf(last);
  if (!lastDay) return false;

  if (*lastDay < *first) return true;
  // The keys of the customer's days from the first to the last lie together in the table, in
  // date order: one walk lists them, as a walk per day would, without a lookup for every day.
  // A damaged date part that is no day of the calendar is left out, as no day's key meets it.
  const idx::Table table = idx::slipTable(kBillingTable, false);
  const std::string low = billingKey(customerRecNo, *first), high = billingKey(customerRecNo, *lastDay);
  idx::RangeWalk walk{table, true, low, {},
                      [&](std::string_view e) {
                        return e[kDelFlagOffset] == 0 && (low == high || billedOnADay(e));
                      },
                      true, high};
  return idx::walkRange(walk, [&](std::string_view e) { append(list, count, idx::entryRecNo(table, e)); });
}

bool billedDays(std::int32_t firstRec, std::int32_t lastRec, std::vector<std::int32_t>& days) {
  days.clear();
  return idx::detail::guarded([&] {
    idx::detail::refuseMarked(idx::Ledger::Slips);
    for (std::int32_t r = firstRec; r <= lastRec; ++r) {
      std::int32_t slips = 0;
      if (!Fnc_ReadScheck(SLOT_SCHECK, r, slips)) idx::detail::fail(idx::Fault::Io);
      if (slips != 0) days.push_back(r);
    }
    return true;
  });
}

bool Fnc_ListTokuisakiRange(std::int16_t mode, const std::string& lower, const std::string& upper,
                            std::vector<std::int32_t>& list, std::int32_t& count) {
  count = 0;
  if (mode < -2 || mode > 2) return false;
  const bool whole = mode < 0;
  const idx::Table table = idx::customerTable(whole ? -mode - 1 : mode, false);
  idx::RangeWalk walk{table, false, whole ? std::string() : lower,
                      [&](const std::string& k) {
                        if (whole) return idx::Place::Inside;
                        if (idx::compareKeys(table, k, lower) < 0) return idx::Place::Below;
                        if (idx::compareKeys(table, k, upper) > 0) return idx::Place::Above;
                        return idx::Place::Inside;
                      },
                      {}};
  return idx::walkRange(walk, [&](std::string_view e) { append(list, count, idx::entryRecNo(table, e)); });
}
