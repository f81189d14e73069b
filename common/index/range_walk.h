#pragma once
// One walk over a search table for every range listing (billing-date slips, customer ranges, slip
// and product ranges of the batch print and the exports): positioned once through the block
// directory and a binary search inside the first block, then read forward block by block.
//
// The walk starts at the first entry whose key is not below `from` (a run of equal keys over
// several blocks is met at its first entry). Each entry's key is placed against the range by the
// caller's comparator: Below is passed over, Above ends the walk, Inside is handed to `take` when
// the caller's filter keeps it (no filter keeps all). Keys are those of the table's order; for slip
// table 4 with billingKey set, KeyText, one blank and the billing date part (the line date left out).
//
// Read-only and lock-free: a ledger saved meanwhile may or may not show. False when a read failed
// after the lock retries or the files contradict each other; what was taken before stays taken.
#include <functional>
#include <string>
#include <string_view>

#include "common/index/engine.h"

namespace idx {

enum class Place { Below, Inside, Above };

struct RangeWalk {
  Table table;
  bool billingKey = false;
  std::string from;
  std::function<Place(const std::string& key)> place;
  std::function<bool(std::string_view entry)> keep;  // may be empty
  // Instead of `place`: the range from `from` to `to` inclusive in the table's order, compared in
  // the entries' stored bytes.
  bool bounded = false;
  std::string to{};
};

bool walkRange(const RangeWalk& walk, const std::function<void(std::string_view entry)>& take);

}  // namespace idx
