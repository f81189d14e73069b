// The invariant checker of one search table, for tests and for diagnosing a damaged index.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "common/index/session.h"

namespace idx {

std::vector<std::string> checkTable(const Table& t) {
  std::vector<std::string> problems;
  constexpr std::size_t kMaxProblems = 50;
  auto report = [&](std::string text) {
    if (problems.size() < kMaxProblems) problems.push_back(std::move(text));
  };
  auto at = [](std::int64_t i) { return std::to_string(i); };

  RetryRule rule;
  detail::Session s(t, rule);
  std::unordered_map<std::int64_t, std::int32_t> owner;  // position inside a block -> record
  try {
    s.loadCounters();
    const Counters c = s.counters();
    const std::int32_t dataCount = s.dataCount();
    // The mirror as far as the data set's count reaches; Longs past the file's end read as 0.
    std::vector<std::int32_t> mirror(static_cast<std::size_t>(dataCount));
    if (dataCount > 0) s.get(t.mirrorSlot, 1, mirror.data(), mirror.size() * 4);
    std::unordered_set<std::int64_t> regionsUsed;
    std::string prevLastKey;
    s.warm(1, c.blocks);
    for (std::int64_t i = 1; i <= c.blocks; ++i) {
      std::string dir(s.dir(i));
      std::int64_t start = s.dirStart(i), end = s.dirEnd(i), size = end - start + 1;
      std::int64_t k = detail::regionOfStart(start);
      if (k < 1 || k > c.regions) {
        report("block " + at(i) + ": StartPos " + at(start) + " is not the start of a region handed out");
        continue;
      }
      if (size < 1 || size > kBlockCapacity) {
        report("block " + at(i) + ": " + at(size) + " entries");
        continue;
      }
      if (!regionsUsed.insert(k).second) report("block " + at(i) + ": region " + at(k) + " holds two blocks");
      detail::Image img(t, static_cast<std::int32_t>(i), dir, start, end, s.readEntries(start, size));
      for (std::int64_t j = 1; j < size; ++j)
        if (compareKeys(t, img.key(j - 1), img.key(j)) > 0)
          report("block " + at(i) + ": position " + at(start + j) + " is below the entry before it");
      if (i > 1 && compareKeys(t, prevLastKey, img.key(0)) > 0)
        report("block " + at(i) + ": its first key is below the last key of block " + at(i - 1));
      prevLastKey = img.key(size - 1);
      if (compareKeys(t, dirLowKey(t, dir), img.key(0)) != 0)
        report("block " + at(i) + ": low key \"" + dirLowKey(t, dir) + "\" but \"" + img.key(0) + "\" at StartPos");
      if (compareKeys(t, dirHighKey(t, dir), img.key(size - 1)) != 0)
        report("block " + at(i) + ": high key \"" + dirHighKey(t, dir) + "\" but \"" + img.key(size - 1) +
               "\" at EndPos");
      for (std::int64_t j = 0; j < size; ++j) {
        std::int32_t rec = entryRecNo(t, img.entry(j));
        owner[start + j] = rec;
        if (rec < 1 || rec > dataCount) {
          report("position " + at(start + j) + ": record " + at(rec) + " outside 1.." + at(dataCount));
          continue;
        }
        std::int64_t m = mirror[static_cast<std::size_t>(rec - 1)];
        if (m != start + j) report("position " + at(start + j) + ": mirror of record " + at(rec) + " is " + at(m));
      }
    }
    // Past the count the engine keeps no mirror values: one there was left by counts set back while
    // the files stayed, and leads the record's first save to an entry that no block holds. Read a
    // piece at a time, and no further than a record number reaches: a mirror longer than that was
    // never written by the engine (a file grown by garbage or a hole), and would not fit in memory.
    const std::int64_t length = s.recordsIn(t.mirrorSlot, 4, true);
    if (length > std::numeric_limits<std::int32_t>::max())
      report("mirror of " + at(length) + " records, beyond any record number");
    else if (length > dataCount) {
      constexpr std::int64_t kPiece = 1 << 16;
      std::vector<std::int32_t> beyond(static_cast<std::size_t>(std::min(kPiece, length - dataCount)));
      for (std::int64_t from = std::int64_t{dataCount} + 1; from <= length && problems.size() < kMaxProblems;
           from += kPiece) {
        const auto n = static_cast<std::size_t>(std::min(kPiece, length - from + 1));
        s.get(t.mirrorSlot, from, beyond.data(), n * 4);
        for (std::size_t i = 0; i < n; ++i)
          if (beyond[i] != 0)
            report("mirror of record " + at(from + static_cast<std::int64_t>(i)) + ", beyond the count " +
                   at(dataCount) + ", is " + at(beyond[i]));
      }
    }
    // No mirror value may lead into a block to another record's entry.
    for (std::size_t r = 0; r < mirror.size(); ++r) {
      auto it = owner.find(mirror[r]);
      if (mirror[r] != 0 && it != owner.end() && it->second != static_cast<std::int32_t>(r + 1))
        report("mirror of record " + at(static_cast<std::int64_t>(r + 1)) + " points at position " + at(mirror[r]) +
               ", the entry of record " + at(it->second));
    }
  } catch (const detail::Failure& f) {
    report(f.fault == Fault::Damaged ? "counters impossible (blocks, regions or record count)"
                                     : "the files could not be read");
  }
  return problems;
}

}  // namespace idx
