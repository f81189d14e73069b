#include "slip_entry/core/slip_index.h"

#include <array>
#include <cstdio>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"

bool findStoredEntry(const idx::Table& table, std::int32_t recNo, StoredEntry& out) {
  out = StoredEntry{};
  std::int64_t pos = 0;
  if (!idx::positionOf(table, recNo, pos)) return false;
  if (pos <= 0) return true;
  std::string bytes;
  if (!idx::readEntry(table, pos, bytes)) return false;
  const bool own = idx::entryRecNo(table, bytes) == recNo;
  std::int32_t block = 0;
  // A mirror value outside every block leads to no entry, unless the record's own entry stands
  // there: then a change was half made, and the table is damaged.
  if (!idx::blockOfPosition(table, pos, block)) {
    out.damaged = idx::lastFault() == idx::Fault::NotFound && own;
    return idx::lastFault() == idx::Fault::NotFound && !own;
  }
  if (!own) return true;
  out.found = true;
  out.pos = pos;
  out.bytes = std::move(bytes);
  return true;
}

bool Fnc_DenpyoSearchUpdate(const idx::Table& table, std::string_view bytes, const std::string& oldSearchKey,
                            const StoredEntry& stored, idx::Counted counted) {
  // In place only where the old header's key and the key the entry carries both equal the new
  // one: an entry whose key changed behind the header's back (the invoice line date setting
  // changed since it was stored) would otherwise stand out of order.
  if (stored.found) {
    const std::string newKey = idx::entryKey(table, bytes);
    if (oldSearchKey == newKey && idx::compareKeys(table, idx::entryKey(table, stored.bytes), newKey) == 0) {
      RetryRule rule;  // the position lies in a live block: the file holds it
      return rule.put(Gbl_FileNo[table.tableSlot], stored.pos, bytes.data(), bytes.size()) == 0;
    }
  }
  return idx::put(table, bytes, counted);
}
