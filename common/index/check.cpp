// The rule by which a search table is judged: for a backup and a restore to look at the tables
// (against the records they name), for tests and for diagnosing a damaged index.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "common/index/session.h"

namespace idx {
namespace {

// Whether the entry's key is the one the key fields make (as BulkTable::useRecords takes them): the
// same bytes, as a rebuild writes them, or bytes that compare equal in the table's order (an entry
// a save wrote with its cleared key's NULs, a number with leading zeros).
bool keyIs(const Table& t, std::string_view entry, std::string_view fields) {
  const auto width = static_cast<std::size_t>(t.keyWidth);
  const std::string_view key = entry.substr(detail::kKeyOffset, width), own = fields.substr(0, width);
  bool same = key.substr(0, own.size()) == own && key.find_first_not_of(' ', own.size()) == std::string_view::npos;
  if (same && t.order == Order::ThreePart)
    same = entry.substr(detail::kPart2Offset, detail::kPartWidth) == fields.substr(width, detail::kPartWidth) &&
           entry.substr(detail::kPart3Offset, detail::kPartWidth) == fields.substr(width + detail::kPartWidth);
  if (same) return true;
  std::string made(kEntrySize, '\0');
  made.replace(detail::kKeyOffset, own.size(), own);
  std::fill_n(made.begin() + detail::kKeyOffset + static_cast<std::ptrdiff_t>(own.size()), width - own.size(), ' ');
  if (t.order == Order::ThreePart) {
    made.replace(detail::kPart2Offset, detail::kPartWidth, fields.substr(width, detail::kPartWidth));
    made.replace(detail::kPart3Offset, detail::kPartWidth, fields.substr(width + detail::kPartWidth, detail::kPartWidth));
  }
  return detail::compareStored(t, detail::entryStored(t, entry), detail::entryStored(t, made)) == 0;
}

enum class Fit : std::uint8_t { Holds, UnderOtherSetting, Wrong };

// How an entry's key stands against its record's: the record's own, the record's under another
// value of the setting its third part follows, or another record's.
Fit keyFit(const Table& t, std::string_view entry, const RecordEntry& r) {
  if (keyIs(t, entry, r.keyFields)) return Fit::Holds;
  if (t.order != Order::ThreePart) return Fit::Wrong;
  const std::size_t firstTwo = static_cast<std::size_t>(t.keyWidth + detail::kPartWidth);
  for (const std::string_view part3 : r.otherPart3) {
    if (part3.empty()) continue;
    std::string fields(r.keyFields.substr(0, firstTwo));
    fields.resize(firstTwo, ' ');  // blanks understood behind a shorter view
    fields += part3;
    if (keyIs(t, entry, fields)) return Fit::UnderOtherSetting;
  }
  return Fit::Wrong;
}

}  // namespace

namespace {

TableCheck check(const Table& t, const RecordEntries* records) {
  TableCheck out;
  std::vector<std::string>& problems = out.problems;
  constexpr std::size_t kMaxProblems = 50;
  auto report = [&](std::string text) {
    if (problems.size() < kMaxProblems) problems.push_back(std::move(text));
  };
  auto at = [](std::int64_t i) { return std::to_string(i); };

  RetryRule rule;
  detail::Session s(t, rule);
  // The blocks read, by position: where each starts, and the records of its entries (in `owners`
  // from `first` on), for the mirror values that lead into them.
  struct Held {
    std::int64_t start, size;
    std::size_t first;
  };
  std::vector<Held> held;
  std::vector<std::int32_t> owners;
  try {
    s.loadCounters();
    const Counters c = s.counters();
    const std::int32_t dataCount = s.dataCount();
    // The mirror as far as the data set's count reaches; Longs past the file's end read as 0. The
    // whole table is read once, by the system's copy: through the files' mappings every page would
    // cost a program just started a fault of its own.
    std::vector<std::int32_t> mirror(static_cast<std::size_t>(dataCount));
    if (dataCount > 0) s.getCopied(t.mirrorSlot, 1, mirror.data(), mirror.size() * 4);
    std::unordered_set<std::int64_t> regionsUsed;
    // The records that have an entry in a block: every record within the count must.
    std::vector<bool> entered(records ? mirror.size() : 0, false);
    // The block before, as its last entry and its directory record hold it (empty: none read).
    std::string entries, lastEntry, lastDir;
    s.warm(1, c.blocks);
    for (std::int64_t i = 1; i <= c.blocks; ++i) {
      const std::string dir(s.dir(i));
      std::int64_t start = s.dirStart(i), end = s.dirEnd(i), size = end - start + 1;
      std::int64_t k = detail::regionOfStart(start);
      if (k < 1 || k > c.regions) {
        report("block " + at(i) + ": StartPos " + at(start) + " is not the start of a region handed out");
        lastEntry.clear();
        continue;
      }
      if (size < 1 || size > kBlockCapacity) {
        report("block " + at(i) + ": " + at(size) + " entries");
        lastEntry.clear();
        continue;
      }
      if (!regionsUsed.insert(k).second) report("block " + at(i) + ": region " + at(k) + " holds two blocks");
      entries.resize(static_cast<std::size_t>(size) * kEntrySize);
      s.getCopied(t.tableSlot, start, entries.data(), entries.size());
      auto entry = [&](std::int64_t j) {
        return std::string_view(entries).substr(static_cast<std::size_t>(j) * kEntrySize, kEntrySize);
      };
      // Keys compared where they lie, as compareKeys compares them decoded; decoded for a message.
      auto stored = [&](std::int64_t j) { return detail::entryStored(t, entry(j)); };
      auto key = [&](std::int64_t j) { return entryKey(t, entry(j)); };
      for (std::int64_t j = 1; j < size; ++j)
        if (detail::compareStored(t, stored(j - 1), stored(j)) > 0)
          report("block " + at(i) + ": position " + at(start + j) + " is below the entry before it");
      const detail::StoredKey low = detail::dirLowStored(t, dir);
      if (!lastEntry.empty()) {
        const detail::StoredKey lastBefore = detail::entryStored(t, lastEntry);
        if (detail::compareStored(t, lastBefore, stored(0)) > 0)
          report("block " + at(i) + ": its first key is below the last key of block " + at(i - 1));
        // A search starts at the last block whose low key lies below the text sought.
        if (detail::compareStored(t, low, lastBefore) < 0)
          report("block " + at(i) + ": low key \"" + dirLowKey(t, dir) + "\" below the last key \"" +
                 entryKey(t, lastEntry) + "\" of block " + at(i - 1));
        // The insertion takes a key up to the high key for the block before.
        if (detail::compareStored(t, detail::dirHighStored(t, lastDir), low) > 0)
          report("block " + at(i - 1) + ": high key \"" + dirHighKey(t, lastDir) + "\" above the low key \"" +
                 dirLowKey(t, dir) + "\" of block " + at(i));
      }
      // The insertion puts a key from the low key on into this block: a key below its first (in
      // the first block, below its last) would otherwise go to the block before, out of order.
      if (i > 1 ? detail::compareStored(t, low, stored(0)) > 0 : detail::compareStored(t, low, stored(size - 1)) > 0)
        report("block " + at(i) + ": low key \"" + dirLowKey(t, dir) + "\" above its " +
               (i > 1 ? "first key \"" + key(0) : "last key \"" + key(size - 1)) + "\"");
      lastEntry = entry(size - 1);
      lastDir = dir;
      held.push_back({start, size, owners.size()});
      for (std::int64_t j = 0; j < size; ++j) {
        std::int32_t rec = entryRecNo(t, entry(j));
        owners.push_back(rec);
        if (rec < 1 || rec > dataCount) {
          report("position " + at(start + j) + ": record " + at(rec) + " outside 1.." + at(dataCount));
          continue;
        }
        std::int64_t m = mirror[static_cast<std::size_t>(rec - 1)];
        if (m != start + j) report("position " + at(start + j) + ": mirror of record " + at(rec) + " is " + at(m));
        if (!records) continue;
        entered[static_cast<std::size_t>(rec - 1)] = true;
        const RecordEntry r = (*records)(rec);
        switch (keyFit(t, entry(j), r)) {
          case Fit::Holds: break;
          case Fit::UnderOtherSetting: ++out.keyedUnderOtherSetting; break;
          case Fit::Wrong:
            report("position " + at(start + j) + ": key \"" + key(j) + "\" is not that of record " + at(rec));
            break;
        }
        if (t.markOffset >= 0 && !r.anyMark) {
          const auto mark = static_cast<std::uint8_t>(entry(j)[static_cast<std::size_t>(t.markOffset)]);
          if (mark != r.mark)
            report("position " + at(start + j) + ": deleted mark " + at(mark) + ", record " + at(rec) + "'s is " +
                   at(r.mark));
        }
      }
    }
    // Every record has its entry: a record without one is found by no search, and its next save
    // stores its key a second time.
    for (std::size_t r = 0; r < entered.size() && problems.size() < kMaxProblems; ++r)
      if (!entered[r]) report("record " + at(static_cast<std::int64_t>(r + 1)) + " has no entry");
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
        s.getCopied(t.mirrorSlot, from, beyond.data(), n * 4);
        for (std::size_t i = 0; i < n; ++i)
          if (beyond[i] != 0)
            report("mirror of record " + at(from + static_cast<std::int64_t>(i)) + ", beyond the count " +
                   at(dataCount) + ", is " + at(beyond[i]));
      }
    }
    // No mirror value may lead into a block to another record's entry. (Two blocks in one region
    // were told above; the first of them is looked at.)
    std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.start < b.start; });
    for (std::size_t r = 0; r < mirror.size(); ++r) {
      const std::int64_t m = mirror[r];
      auto in = std::upper_bound(held.begin(), held.end(), m, [](std::int64_t p, const Held& h) { return p < h.start; });
      if (m == 0 || in == held.begin()) continue;
      --in;
      if (m >= in->start + in->size) continue;
      const std::int32_t owner = owners[in->first + static_cast<std::size_t>(m - in->start)];
      if (owner != static_cast<std::int32_t>(r + 1))
        report("mirror of record " + at(static_cast<std::int64_t>(r + 1)) + " points at position " + at(m) +
               ", the entry of record " + at(owner));
    }
  } catch (const detail::Failure& f) {
    report(f.fault == Fault::Damaged ? "counters impossible (blocks, regions or record count)"
                                     : "the files could not be read");
  }
  return out;
}

}  // namespace

std::vector<std::string> checkTable(const Table& t) { return check(t, nullptr).problems; }

TableCheck checkTable(const Table& t, const RecordEntries& records) { return check(t, &records); }

}  // namespace idx
