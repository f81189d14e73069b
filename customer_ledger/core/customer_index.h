#pragma once
// The customer's entries in the three customer search tables (0 customer number, 1 company name,
// 2 shop name), and the customer procedures of the search-table engine (common/index/engine.h)
// under the names the customer ledger's code uses. The engine places, moves and removes; nothing
// here places an entry itself.
#include <cstdint>
#include <string>

#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/ledger/ledger_tables.h"

inline constexpr int kTokuisakiTables = 3;

// The block that holds a position of table t; false, block unchanged, when none does. flag non-zero
// reads through the write bank.
bool Fnc_TokuisakiSearchFindBlockByPos(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t flag);
// Removes the entry at a position of block b of table t (write bank, under the customer write
// lock); false, nothing changed, when the block does not hold it.
bool Fnc_TokuisakiSearchDelete(std::int16_t t, std::int64_t pos, std::int32_t block);
// Inserts the entry into table t in key order with its mirror, directory and counters (write bank,
// under the customer write lock); false, nothing changed, when the engine refuses.
bool Fnc_TokuisakiSearchInsert(std::int16_t t, const Typ_TokuisakiSearch& entry);

namespace customer {

// The entry of table t for customer recNo: the key (number, company or shop name) in KeyText, the
// record number, the company and shop names; every other byte as in the blank entry.
Typ_TokuisakiSearch searchEntry(int t, const Typ_Tokuisaki& tokui, std::int32_t recNo);

// The checks of a customer's entries before a write (common/ledger/ledger_tables.h).
using ledger::directoryDamagedNear;
using ledger::Stored;
using ledger::StoredEntry;
using ledger::storedEntry;

}  // namespace customer
