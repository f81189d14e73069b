/*
 * Thin adapters that give the slip, product and customer search tables one set of positioning and
 * shifting calls over the shared index engine. Each public function fixes the table set and passes
 * the rest on, mostly to a helper in the unnamed namespace. There the table number is checked, a
 * table descriptor is built for the read or the write handles, and the engine does the work.
 * Results are gathered in locals and copied out only on success, so a false return leaves the
 * caller's variables as they were. Functions that change a table ask for the write handles
 * themselves.
 */
#include "common/index/search_procs.h"

#include "common/index/engine.h"
#include "platform/core/sjis.h"

namespace {

// Chooses which family of tables a number t refers to; the same t means a different table in each
// set.
enum class Set { Slip, Product, Customer };

// Numbers run from 0 to count - 1, so 4 is valid for slips (4 < 5) but not for products (4 < 4
// fails). The counts must keep step with the tables the engine offers.
bool validTable(Set set, int t) {
  int count = set == Set::Slip ? 5 : set == Set::Product ? 4 : 3;
  return t >= 0 && t < count;
}

// Does no range check of its own: callers test validTable first, and their short-circuit order
// keeps a bad number from reaching the engine.
idx::Table tableOf(Set set, int t, bool writeHandles) {
  switch (set) {
    case Set::Slip:
      return idx::slipTable(t, writeHandles);
    case Set::Product:
      return idx::productTable(t, writeHandles);
    case Set::Customer:
      return idx::customerTable(t, writeHandles);
  }
  // Reached only by a value outside the enumeration; every named set returns above.
  return {};
}

// A text as a 25-byte field holds it after a write and a read.
std::string asField(const std::string& text) { return plat::sjis::decode(plat::sjis::toField(text, 25)); }

// Works for both directory record types, since it needs only the four fields set below and a codec
// decoding for Info. A true result with block 0 means the table is empty and info describes a
// block still to be written.
template <class Info>
bool findBlockInfo(Set set, std::int16_t t, const std::string& key, std::int32_t& block, Info& info,
                   std::int16_t useWriteHandles) {
  if (!validTable(set, t)) return false;
  idx::Table table = tableOf(set, t, useWriteHandles != 0);
  idx::Block found;
  std::int32_t b = 0;
  if (!idx::findBlock(table, key, b, &found)) return false;
  // In three-part order only the text before the first space becomes the low key: "12 5 7" gives
  // "12". Without a space, find returns npos and substr keeps the whole key.
  if (b == 0) {
    // The first block of an empty table: the caller writes it as directory record 1.
    std::string low = table.order == idx::Order::ThreePart ? key.substr(0, key.find(' ')) : key;
    // Start and end are the same position because the new block covers a single entry.
    info.StartPos = static_cast<std::int32_t>(idx::kFirstPosition);
    info.EndPos = static_cast<std::int32_t>(idx::kFirstPosition);
    // Passing the key through the field form makes info match what a later read of the record
    // would give, including the 25-byte limit.
    info.LowKey = asField(low);
    // With one entry, the lowest and highest keys are the same.
    info.HighKey = info.LowKey;
  } else {
    // The engine has already read the directory record while finding the block, so it is decoded
    // from found without another read.
    info = codec::decoded<Info>(found.dir);
  }
  block = b;
  return true;
}

// The position goes through the local p, so pos changes only when the engine succeeds.
bool findInBlock(Set set, std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                 std::int16_t useWriteHandles) {
  std::int64_t p = 0;
  if (!validTable(set, t) || !idx::findInBlock(tableOf(set, t, useWriteHandles != 0), block, key, p)) return false;
  pos = p;
  return true;
}

// Yields a place in the directory for a new block, not the block that holds the key; the openGap
// functions take such a directory place as q.
bool findBlockBinary(Set set, std::int16_t t, const std::string& key, std::int32_t& dirPos,
                     std::int16_t useWriteHandles) {
  std::int32_t q = 0;
  if (!validTable(set, t) || !idx::findNewBlockPlace(tableOf(set, t, useWriteHandles != 0), key, q)) return false;
  dirPos = q;
  return true;
}

// The && stops before a descriptor is built when t is out of range, so an invalid number returns
// false with nothing moved.
bool openGap(Set set, std::int16_t t, std::int32_t q) {
  return validTable(set, t) && idx::openDirGap(tableOf(set, t, true), q);
}

bool shiftThroughEnd(Set set, std::int16_t t, std::int32_t block, std::int64_t p) {
  return validTable(set, t) && idx::shiftThroughEnd(tableOf(set, t, true), block, p);
}

bool shiftBeforeEnd(Set set, std::int16_t t, std::int32_t block, std::int64_t p) {
  return validTable(set, t) && idx::shiftBeforeEnd(tableOf(set, t, true), block, p);
}

}  // namespace

bool Fnc_SearchBlockDirOpenGap(std::int16_t t, std::int32_t q) { return openGap(Set::Slip, t, q); }
bool Fnc_SearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftThroughEnd(Set::Slip, t, block, p);
}
bool Fnc_SearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftBeforeEnd(Set::Slip, t, block, p);
}
bool Fnc_SearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                           std::int16_t useWriteHandles) {
  return findInBlock(Set::Slip, t, block, key, pos, useWriteHandles);
}
bool Fnc_SearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_DenpyoSearchInfo& info,
                             std::int16_t useWriteHandles) {
  return findBlockInfo(Set::Slip, t, key, block, info, useWriteHandles);
}
bool Fnc_SearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                               std::int16_t useWriteHandles) {
  return findBlockBinary(Set::Slip, t, key, dirPos, useWriteHandles);
}

// Goes from an entry position back to its block, the reverse direction of the key searches.
// Offered for slips only.
bool Fnc_SearchFindBlockByPos(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t useWriteHandles) {
  std::int32_t b = 0;
  if (!validTable(Set::Slip, t) || !idx::blockOfPosition(idx::slipTable(t, useWriteHandles != 0), pos, b)) return false;
  block = b;
  return true;
}

// The last parameter is unnamed and has no effect: the lookup uses the read handles whatever the
// caller passes. Table 4 is refused, although validTable accepts it for slips.
bool Fnc_SearchBinaryFind(std::int16_t t, const std::string& key, std::int64_t& pos, std::int16_t) {
  std::int64_t p = 0;
  if (t < 0 || t > 3 || !idx::locate(idx::slipTable(t, false), key, p)) return false;
  pos = p;
  return true;
}

// The position comes before the block here, while the shift functions take the block first. Both
// are integers, so swapped arguments would still compile.
bool Fnc_SearchDeleteEntry(std::int16_t t, std::int64_t pos, std::int32_t block) {
  return validTable(Set::Slip, t) && idx::removeAt(idx::slipTable(t, true), pos, block);
}

// Accepts tables 0 to 3 only, like Fnc_SearchBinaryFind, and works through the write handles.
bool Fnc_SearchMoveRun(std::int16_t t, std::int64_t from, std::int64_t to) {
  return t >= 0 && t <= 3 && idx::moveRun(idx::slipTable(t, true), from, to);
}

// From here on t counts product tables, 0 to 3.
bool Fnc_SyouhinBlockDirOpenGap(std::int16_t t, std::int32_t q) { return openGap(Set::Product, t, q); }
bool Fnc_SyouhinSearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftThroughEnd(Set::Product, t, block, p);
}
bool Fnc_SyouhinSearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftBeforeEnd(Set::Product, t, block, p);
}
bool Fnc_SyouhinSearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                                  std::int16_t useWriteHandles) {
  return findInBlock(Set::Product, t, block, key, pos, useWriteHandles);
}
bool Fnc_SyouhinSearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_SearchInfo& info,
                                    std::int16_t useWriteHandles) {
  return findBlockInfo(Set::Product, t, key, block, info, useWriteHandles);
}
bool Fnc_SyouhinSearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                                      std::int16_t useWriteHandles) {
  return findBlockBinary(Set::Product, t, key, dirPos, useWriteHandles);
}

// From here on t counts customer tables, 0 to 2; 3 is refused.
bool Fnc_TokuisakiBlockDirOpenGap(std::int16_t t, std::int32_t q) { return openGap(Set::Customer, t, q); }
bool Fnc_TokuisakiSearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftThroughEnd(Set::Customer, t, block, p);
}
bool Fnc_TokuisakiSearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p) {
  return shiftBeforeEnd(Set::Customer, t, block, p);
}
bool Fnc_TokuisakiSearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                                    std::int16_t useWriteHandles) {
  return findInBlock(Set::Customer, t, block, key, pos, useWriteHandles);
}
bool Fnc_TokuisakiSearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_SearchInfo& info,
                                      std::int16_t useWriteHandles) {
  return findBlockInfo(Set::Customer, t, key, block, info, useWriteHandles);
}
bool Fnc_TokuisakiSearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                                        std::int16_t useWriteHandles) {
  return findBlockBinary(Set::Customer, t, key, dirPos, useWriteHandles);
}
