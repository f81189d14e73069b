#pragma once
// The slip's entries in the five slip search tables, as the save keeps them: the entry and search
// key built from a header (common/index/slip_search_entry.h), the unchanged-key test and the in-place rewrite. Where an entry goes
// (blocks, directory, mirror, counters) is the search-table engine's (common/index/engine.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/records_slip.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/slip_search_entry.h"

// What stands in table t for slip recNo: the mirror's position and the entry there, when the
// position holds a live entry of this slip (found = true); otherwise found = false (no entry, or a
// mirror that leads elsewhere). False when the files cannot be read, or (damaged) when the slip's
// own entry stands where no block holds it: a change half made, which a key rebuild mends.
struct StoredEntry {
  bool found = false;
  bool damaged = false;
  std::int64_t pos = 0;
  std::string bytes;  // 256 bytes when found
};
bool findStoredEntry(const idx::Table& table, std::int32_t recNo, StoredEntry& out);

// Brings a table up to date with the slip's entry (the caller holds the slip write lock; table is
// idx::slipTable(t, false)). With a stored entry (changed slip) whose key is unchanged, both by the
// old header's key and by the key stored in the entry, the entry is rewritten where it stands;
// otherwise the engine removes the old entry (when there is one) and places the new one. False on the first failure; the engine leaves a table it refuses untouched.
// After false, idx::lastFault() is Damaged where the engine refused the table as damaged: among
// others a mirror that leads to another slip's entry, so that the slip's own entry stands
// somewhere unknown.
// entry: the entry's 256 bytes (codec::encodeInto of a Typ_DenpyoSearch); counted: Now for a new
// slip, whose header record the save has just counted in.
bool Fnc_DenpyoSearchUpdate(const idx::Table& table, std::string_view entry, const std::string& oldSearchKey,
                            const StoredEntry& stored, idx::Counted counted = idx::Counted::Before);
