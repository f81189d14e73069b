/*
 * Collects record numbers from index entries into the caller's list, either the slips billed to
 * one customer over a span of days or the customers between two keys. Both searches describe a
 * range by a start key and a function that places a key below, inside or above it, then let
 * idx::walkRange pass the matches to append. The count is reset first, and a walk that fails
 * midway leaves what was gathered so far.
 */
#include "invoice/slip_finder.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/foundation/datetime.h"
#include "common/index/range_walk.h"

namespace {

constexpr int kDelFlagOffset = 162;  // Typ_DenpyoSearch: the deleted mark
constexpr int kBillingTable = 4;

void append(std::vector<std::int32_t>& list, std::int32_t& count, std::int32_t recNo) {
  // The count, not the list's size, says how much is valid. The first append of a search cuts a
  // reused list down to one element; a search without matches leaves old elements behind a count
  // of 0.
  list.resize(static_cast<std::size_t>(count) + 1);
  list[static_cast<std::size_t>(count)] = recNo;
  ++count;
}

// A typed date as a calendar day; nullopt when it is not a date.
std::optional<std::chrono::sys_days> dayOf(std::string text) {
  std::erase_if(text, [](char c) { return c == '/' || c == '-'; });
  std::string norm;
  if (!Fnc_CreateDateTime(text, norm, 1) || norm.size() != 10) return std::nullopt;
  const int y = std::stoi(norm.substr(0, 4)), m = std::stoi(norm.substr(5, 2)), d = std::stoi(norm.substr(8, 2));
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)}, std::chrono::day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

// The billing key of DHEADS5 as its entries compare: ten digits of the customer record, a blank,
// and the billing date as ten digits.
std::string billingKey(std::int32_t customerRecNo, std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char buf[40];
  // Customer 42 on 30 April 2024 gives "0000000042 0020240430". The zero padding makes text order
  // agree with number order.
  std::snprintf(buf, sizeof buf, "%010d 00%04d%02u%02u", customerRecNo, int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return buf;
}

}  // namespace

bool Fnc_SearchSeikyuDenpyo(std::int32_t customerRecNo, const std::string& firstDate, std::vector<std::int32_t>& list,
                            std::int32_t& count, const std::string& lastDate) {
  count = 0;
  const auto first = dayOf(firstDate);
  if (!first) return false;
  std::string last = lastDate;
  std::erase_if(last, [](char c) { return c == '/' || c == '-'; });
  // An empty last date, or one of separators only, limits the search to the first day.
  const auto lastDay = last.empty() ? first : dayOf(last);
  if (!lastDay) return false;

  const idx::Table table = idx::slipTable(kBillingTable, false);
  // Each day has its own exact key and walk, so matches are grouped by day in date order. A last
  // day before the first runs no walk and returns true with a count of 0.
  for (auto day = *first; day <= *lastDay; day += std::chrono::days{1}) {
    const std::string key = billingKey(customerRecNo, day);
    idx::RangeWalk walk{table, true, key,
                        [&](const std::string& k) {
                          const int c = idx::compareKeys(table, k, key);
                          return c < 0 ? idx::Place::Below : (c > 0 ? idx::Place::Above : idx::Place::Inside);
                        },
                        [](std::string_view e) { return e[kDelFlagOffset] == 0; }};
    const bool ok = idx::walkRange(walk, [&](std::string_view e) { append(list, count, idx::entryRecNo(table, e)); });
    if (!ok) return false;
  }
  return true;
}

bool Fnc_ListTokuisakiRange(std::int16_t mode, const std::string& lower, const std::string& upper,
                            std::vector<std::int32_t>& list, std::int32_t& count) {
  count = 0;
  if (mode < -2 || mode > 2) return false;
  const bool whole = mode < 0;
  // Modes -1 and -2 list the whole of tables 0 and 1, ignoring both bounds; modes 0 to 2 name the
  // table directly.
  const idx::Table table = idx::customerTable(whole ? -mode - 1 : mode, false);
  idx::RangeWalk walk{table, false, whole ? std::string() : lower,
                      [&](const std::string& k) {
                        if (whole) return idx::Place::Inside;
                        // Both bounds are inclusive, and an upper bound below the lower one leaves
                        // no key inside.
                        if (idx::compareKeys(table, k, lower) < 0) return idx::Place::Below;
                        if (idx::compareKeys(table, k, upper) > 0) return idx::Place::Above;
                        return idx::Place::Inside;
                      },
                      {}};
  return idx::walkRange(walk, [&](std::string_view e) { append(list, count, idx::entryRecNo(table, e)); });
}
