#pragma once
// A ledger record's entries in its search tables, for both ledgers: what a table holds for a
// record (checked before a writer relies on it), damage where an insertion would work, and the
// walk in table 0's order that the editors' ▼/▲ follow. Tables are engine descriptions
// (idx::customerTable, idx::productTable).
#include <cstdint>
#include <string>

#include "common/index/engine.h"
#include "common/ledger/ledger_write.h"

namespace ledger {

// What the table holds for a record: no entry (mirror 0), its live entry at pos, or damage (the
// mirror leads to a position no block holds, or to another record's entry).
enum class Stored { None, Live, Damaged };
struct StoredEntry {
  Stored state = Stored::None;
  std::int64_t pos = 0;
  std::string bytes;  // the 256 bytes of a live entry
};
// False when the files cannot be read.
bool storedEntry(const idx::Table& table, std::int32_t recNo, StoredEntry& out);

// True when the directory records around the block a key goes to read blank although the block
// count says they exist: the insertion would be led astray there.
bool directoryDamagedNear(const idx::Table& table, const std::string& key);

// Adds the record's entry of table t (256 bytes) to a writer's plan, after checking the table where
// the engine will work on it: a stored record (stored) must have a live entry or none there.
// KeysDamaged where it has neither (Stored::Damaged: its mirror leads to another record's entry or
// to a position no block holds, or its block reaches past the table's end), which a key rebuild
// mends; Failed on damage near the place a new entry goes or on a failed read. Nothing is planned
// then.
enum class Planned : std::uint8_t { Ok, Failed, KeysDamaged };
Planned planEntry(WritePlan& plan, Book book, int t, std::string entry, std::int32_t recNo, bool stored);

// The record of the first (first) or last entry in the table's order; 0 when the table is empty.
// False when a read failed. entryDue (when given) is set when the directory says an entry stands
// there: a 0 then is no empty table but a damaged one.
bool firstLastRecord(const idx::Table& table, bool first, std::int32_t& recNo, bool* entryDue = nullptr);

// The record after (next) or before recNo's entry in the table's order: found = its record, or 0 at
// either end and when recNo's entry lies in no block. False when a read failed. entryDue as above:
// set when the directory says an entry stands there, so that a 0 is no end of the order but an
// entry naming no record, or a neighbouring block whose directory record is blank.
bool nextPrevRecord(const idx::Table& table, std::int32_t recNo, bool next, std::int32_t& found,
                    bool* entryDue = nullptr);

// The record ▼ (next) or ▲ brings up from record `current` in table 0's order: from no record
// (0), the first or the last; 0 when there is none to show (either end, an empty ledger, an entry in
// no block, a failed read), and the screen stays; kNoRecordEntry when the entry it reaches names no
// record (damaged tables), which the clerk is told of as of any entry naming a record not held.
inline constexpr std::int32_t kNoRecordEntry = -1;
std::int32_t browseTarget(const idx::Table& table, std::int32_t current, bool next);

}  // namespace ledger
