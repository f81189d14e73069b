#include "common/ledger/ledger_tables.h"

#include <algorithm>

#include "common/foundation/fileio.h"
#include "common/ledger/ledger_numbers.h"

namespace ledger {
namespace {

// True when a block reaches past the end of its search table's file. Every position of a block has
// been written, so a file that ends inside one has lost entries (a copy cut short, a disk that
// lost its blocks): they would read as blank entries, which an insertion would sort among and
// shift, and a search would not find the keys they held.
bool pastTableEnd(const idx::Table& table, const idx::Block& block) {
  const plat::RecordFile* f = fileOf(Gbl_FileNo[table.tableSlot]);
  return !f || f->size() < block.endPos * idx::kEntrySize;
}

}  // namespace

bool storedEntry(const idx::Table& table, std::int32_t recNo, StoredEntry& out) {
  out = StoredEntry{};
  if (!idx::positionOf(table, recNo, out.pos)) return false;
  if (out.pos == 0) return true;
  std::int32_t block = 0;
  if (!idx::blockOfPosition(table, out.pos, block)) {
    if (idx::lastFault() != idx::Fault::NotFound) return false;
    out.state = Stored::Damaged;
    return true;
  }
  idx::Block b;
  if (!idx::readBlock(table, block, b) || !idx::readEntry(table, out.pos, out.bytes)) return false;
  out.state = idx::entryRecNo(table, out.bytes) == recNo && !pastTableEnd(table, b) ? Stored::Live : Stored::Damaged;
  return true;
}

bool directoryDamagedNear(const idx::Table& table, const std::string& key) {
  idx::Counters c;
  std::int32_t b = 0;
  if (!idx::readCounters(table, c) || c.blocks == 0) return false;
  if (!idx::findBlock(table, key, b)) return true;
  for (std::int32_t i = std::max(1, b - 1); i <= std::min(c.blocks, b + 1); ++i) {
    idx::Block block;
    if (!idx::readBlock(table, i, block) || block.startPos == 0 || pastTableEnd(table, block)) return true;
  }
  return false;
}

std::int32_t browseTarget(const idx::Table& table, std::int32_t current, bool next) {
  std::int32_t found = 0;
  bool entryDue = false;
  const bool ok = current == 0 ? firstLastRecord(table, next, found, &entryDue)
                               : nextPrevRecord(table, current, next, found, &entryDue);
  if (!ok) return 0;
  // A blank entry inside a block is no end of the order: taken for one, it hid every record after
  // it from paging without a word.
  return found == 0 && entryDue ? kNoRecordEntry : found;
}

Planned planEntry(WritePlan& plan, Book book, int t, std::string entry, std::int32_t recNo, bool stored) {
  const idx::Table table = tableOf(book, t);
  if (stored) {
    StoredEntry old;
    if (!storedEntry(table, recNo, old)) return Planned::Failed;
    if (old.state == Stored::Damaged) return Planned::KeysDamaged;
    // An unchanged key is rewritten where it stands and touches no directory record.
    if (old.state == Stored::Live &&
        idx::compareKeys(table, idx::entryKey(table, old.bytes), idx::entryKey(table, entry)) == 0) {
      plan.entries.push_back({t, std::move(entry)});
      return Planned::Ok;
    }
  }
  if (directoryDamagedNear(table, idx::entryKey(table, entry))) return Planned::Failed;
  plan.entries.push_back({t, std::move(entry), stored ? idx::Counted::Before : idx::Counted::Now});
  return Planned::Ok;
}

bool firstLastRecord(const idx::Table& table, bool first, std::int32_t& recNo, bool* entryDue) {
  recNo = 0;
  if (entryDue) *entryDue = false;
  idx::Counters c;
  if (!idx::readCounters(table, c)) return false;
  if (c.blocks == 0) return true;
  if (entryDue) *entryDue = true;
  idx::Block block;
  if (!idx::readBlock(table, first ? 1 : c.blocks, block)) return false;
  const std::int64_t pos = first ? block.startPos : block.endPos;
  if (pos == 0) return true;
  std::string entry;
  if (!idx::readEntry(table, pos, entry)) return false;
  recNo = idx::entryRecNo(table, entry);
  return true;
}

bool nextPrevRecord(const idx::Table& table, std::int32_t recNo, bool next, std::int32_t& found, bool* entryDue) {
  found = 0;
  if (entryDue) *entryDue = false;
  std::int64_t pos = 0;
  std::int32_t b = 0;
  if (!idx::positionOf(table, recNo, pos)) return false;
  if (pos < 1) return true;
  if (!idx::blockOfPosition(table, pos, b)) return idx::lastFault() == idx::Fault::NotFound;
  idx::Counters c;
  idx::Block block;
  if (!idx::readCounters(table, c) || !idx::readBlock(table, b, block)) return false;
  if (next && pos == block.endPos) {
    if (b >= c.blocks) return true;
    if (!idx::readBlock(table, b + 1, block)) return false;
    pos = block.startPos;
  } else if (!next && pos == block.startPos) {
    if (b <= 1) return true;
    if (!idx::readBlock(table, b - 1, block)) return false;
    pos = block.endPos;
  } else {
    pos += next ? 1 : -1;
  }
  // An entry stands there by the directory; a blank directory record inside the block count
  // (position 0) names none, which is damage as a blank entry is.
  if (entryDue) *entryDue = true;
  if (pos < 1) return true;
  std::string entry;
  if (!idx::readEntry(table, pos, entry)) return false;
  found = idx::entryRecNo(table, entry);
  return true;
}

bool numberTakenIn(LedgerSearch search, const std::string& number, std::int32_t self, bool& taken) {
  LedgerHits hits;
  std::int32_t count = 0;
  taken = false;
  // The entries from the number onward, equal ones first: a few, in case duplicates were stored
  // before the save refused them.
  if (!search(0, 16, static_cast<std::int32_t>(idx::MatchMode::From), number, hits, count)) return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (Fnc_CutAtNulAndTrim(hits.keyTexts[static_cast<std::size_t>(i)], 1) == number &&
        (self == 0 || hits.recNos[static_cast<std::size_t>(i)] != self))
      taken = true;
  return true;
}

}  // namespace ledger
