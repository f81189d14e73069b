/*
 * Passes lookups, removals and insertions in the customer search tables to the idx engine, and
 * builds and inspects single entries. Removal and insertion work on the write bank, while the
 * lookup picks its bank by flag. The inspections only read, through the table they are given.
 */
#include "customer_ledger/core/customer_index.h"

#include <algorithm>

#include "common/foundation/codec.h"

namespace {

// The wrappers test this first, and short-circuiting keeps idx::customerTable from being called
// with a table outside 0 to 2.
bool validTable(std::int16_t t) { return t >= 0 && t < kTokuisakiTables; }

}  // namespace

bool Fnc_TokuisakiSearchFindBlockByPos(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t flag) {
  std::int32_t b = 0;
  if (!validTable(t) || !idx::blockOfPosition(idx::customerTable(t, flag != 0), pos, b)) return false;
  block = b;
  return true;
}

bool Fnc_TokuisakiSearchDelete(std::int16_t t, std::int64_t pos, std::int32_t block) {
  return validTable(t) && idx::removeAt(idx::customerTable(t, true), pos, block);
}

bool Fnc_TokuisakiSearchInsert(std::int16_t t, const Typ_TokuisakiSearch& entry) {
  return validTable(t) && idx::insert(idx::customerTable(t, true), codec::encode(entry));
}

namespace customer {

Typ_TokuisakiSearch searchEntry(int t, const Typ_Tokuisaki& tokui, std::int32_t recNo) {
  Typ_TokuisakiSearch e = Fnc_ClearTokuisakiSearch();
  e.KeyText = t == 0 ? tokui.TokuisakiNo : t == 1 ? tokui.CompanyName : tokui.ShopName;
  e.RecNo = recNo;
  e.CompanyName = tokui.CompanyName;
  e.ShopName = tokui.ShopName;
  return e;
}

// False means a read failed; damage is a true return with the state set to Damaged. Position 0
// leaves the blank result.
bool storedEntry(const idx::Table& table, std::int32_t recNo, StoredEntry& out) {
  out = StoredEntry{};
  if (!idx::positionOf(table, recNo, out.pos)) return false;
  if (out.pos == 0) return true;
  std::int32_t block = 0;
  if (!idx::blockOfPosition(table, out.pos, block)) {
    // NotFound means that no block holds the mirror's position, which is damage; another fault
    // counts as a failed read.
    if (idx::lastFault() != idx::Fault::NotFound) return false;
    out.state = Stored::Damaged;
    return true;
  }
  if (!idx::readEntry(table, out.pos, out.bytes)) return false;
  out.state = idx::entryRecNo(table, out.bytes) == recNo ? Stored::Live : Stored::Damaged;
  return true;
}

bool directoryDamagedNear(const idx::Table& table, const std::string& key) {
  idx::Counters c;
  std::int32_t b = 0;
  if (!idx::readCounters(table, c) || c.blocks == 0) return false;
  if (!idx::findBlock(table, key, b)) return true;
  // Covers the key's block and its neighbours, clamped to the block count: block 1 of 5 checks 1
  // and 2.
  for (std::int32_t i = std::max(1, b - 1); i <= std::min(c.blocks, b + 1); ++i) {
    idx::Block block;
    if (!idx::readBlock(table, i, block) || block.startPos == 0) return true;
  }
  return false;
}

}  // namespace customer
