#include "common/index/slip_range_search.h"

#include <string_view>

#include "common/index/range_walk.h"

namespace {

// Typ_DenpyoSearch: the deleted mark, the printed mark, the slip's number of lines.
constexpr std::size_t kDelFlagOffset = 162;
constexpr std::size_t kPrintFlagOffset = 163;
constexpr std::size_t kLineCountOffset = 164;
constexpr int kBillingTable = 4;
constexpr std::size_t kCustomerWidth = 10;  // the customer part of a billing key

std::string withoutDateSigns(std::string s) {
  std::erase_if(s, [](char c) { return c == '/' || c == '-'; });
  return s;
}

// The engine joins the billing key's parts with a blank; the range is typed without one. Both
// parts are fixed-width digits, so dropping the blank keeps the order.
std::string unjoined(std::string key) {
  if (auto at = key.rfind(' '); at != std::string::npos) key.erase(at, 1);
  return key;
}

}  // namespace

bool Fnc_SearchDenpyoRange(std::int16_t table, const std::string& lower, const std::string& upper,
                           std::vector<std::int32_t>& recNos, std::int32_t& count, std::int16_t issueFilter,
                           Currency& lineTotal) {
  lineTotal = Currency{};
  count = 0;
  if (table < 0 || table > kBillingTable) return false;
  const bool dates = table == 2 || table == 3;
  const std::string low = dates ? withoutDateSigns(lower) : lower;
  const std::string high = dates ? withoutDateSigns(upper) : upper;
  const bool billing = table == kBillingTable;
  // The table's own order: numbers for serial own numbers, text for the rest.
  const idx::Table t = idx::slipTable(table, false);

  std::string from = low;
  if (billing && from.size() > kCustomerWidth) from.insert(kCustomerWidth, 1, ' ');
  idx::RangeWalk walk{t, billing, from,
                      [&](const std::string& entryKey) {
                        const std::string key = billing ? unjoined(entryKey) : entryKey;
                        if (idx::compareKeys(t, key, low) < 0) return idx::Place::Below;
                        if (idx::compareKeys(t, key, high) > 0) return idx::Place::Above;
                        return idx::Place::Inside;
                      },
                      [&](std::string_view e) {
                        if (e[kDelFlagOffset] != 0) return false;
                        const auto printed = static_cast<std::uint8_t>(e[kPrintFlagOffset]);
                        if (issueFilter == 0) return printed == 0;
                        if (issueFilter == 1) return printed == 1;
                        return true;
                      }};
  return idx::walkRange(walk, [&](std::string_view e) {
    recNos.resize(static_cast<std::size_t>(count) + 1);
    recNos[static_cast<std::size_t>(count)] = idx::entryRecNo(t, e);
    ++count;
    lineTotal.raw += Currency::kScale * static_cast<std::uint8_t>(e[kLineCountOffset]);
  });
}
