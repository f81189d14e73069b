/*
 * Walks one product search table, placing keys below, inside or above the two bounds, and collects
 * the record numbers of the entries the walk hands over.
 */
#include "export/product_range.h"

#include "common/index/engine.h"
#include "common/index/range_walk.h"

bool Fnc_ListSyouhinRange(std::int16_t kind, const std::string& from, const std::string& to,
                          std::vector<std::int32_t>& recNos, std::int32_t& count) {
  count = 0;
  if (kind < -1 || kind > 3) return false;
  const bool whole = kind < 0;
  const idx::Table table = idx::productTable(whole ? 0 : kind, false);
  idx::RangeWalk walk{table, false, whole ? std::string() : from,
                      [&](const std::string& k) {
                        if (whole) return idx::Place::Inside;
                        // With from greater than to, no key can be Inside, so a reversed range
                        // lists nothing.
                        if (idx::compareKeys(table, k, from) < 0) return idx::Place::Below;
                        if (idx::compareKeys(table, k, to) > 0) return idx::Place::Above;
                        return idx::Place::Inside;
                      },
                      {}};
  return idx::walkRange(walk, [&](std::string_view e) {
    // The first entry cuts the vector to one element; without entries its old contents stay, so
    // only count tells what is valid.
    recNos.resize(static_cast<std::size_t>(count) + 1);
    recNos[static_cast<std::size_t>(count)] = idx::entryRecNo(table, e);
    ++count;
  });
}
