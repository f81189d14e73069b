#pragma once
// The search-table procedures under the names the ledgers' code uses, over the engine (engine.h).
// Slip tables t = 0..4, product tables 0..3, customer tables 0..2; a table number outside its range
// gives false. The flag of the finders selects the write bank (non-zero) or the read bank (0); the
// moves always use the write bank, whose files and KANRI's write handle the caller has open, and
// the caller holds the data set's write lock. Out arguments are written only on success.
//
// New code inserts and removes through idx::insert / idx::remove / idx::put, which choose blocks,
// move entries and keep the directory, the mirror and the counters in step in one call; these
// procedures are the single steps of that work.
#include <cstdint>
#include <string>

#include "common/index/index_records.h"

// Slip search tables.
bool Fnc_SearchBlockDirOpenGap(std::int16_t t, std::int32_t q);
bool Fnc_SearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_SearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_SearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                           std::int16_t useWriteHandles);
// Block 0 and a descriptor spanning 101..101 with the key (for table 4 its part before the first
// blank) as low and high key when the table is empty; the descriptor's other fields are kept.
bool Fnc_SearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_DenpyoSearchInfo& info,
                             std::int16_t useWriteHandles);
bool Fnc_SearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                               std::int16_t useWriteHandles);
// False, block unchanged, when no block holds the position.
bool Fnc_SearchFindBlockByPos(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t useWriteHandles);
// Tables 0..3: the position behind the last entry not greater than the key, found block by block
// in directory order (read bank); 101 in an empty table. The flag has no use with blocks.
bool Fnc_SearchBinaryFind(std::int16_t t, const std::string& key, std::int64_t& pos, std::int16_t flag);
// Removes the entry at the position; false, nothing changed, when the block does not hold it.
bool Fnc_SearchDeleteEntry(std::int16_t t, std::int64_t pos, std::int32_t block);
// Tables 0..3: the entries between from and to (one block) shift one place toward from; `to`
// keeps its entry for the caller to overwrite. The directory is left as it is.
bool Fnc_SearchMoveRun(std::int16_t t, std::int64_t from, std::int64_t to);

// Product search tables.
bool Fnc_SyouhinBlockDirOpenGap(std::int16_t t, std::int32_t q);
bool Fnc_SyouhinSearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_SyouhinSearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_SyouhinSearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                                  std::int16_t useWriteHandles);
bool Fnc_SyouhinSearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_SearchInfo& info,
                                    std::int16_t useWriteHandles);
bool Fnc_SyouhinSearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                                      std::int16_t useWriteHandles);

// Customer search tables.
bool Fnc_TokuisakiBlockDirOpenGap(std::int16_t t, std::int32_t q);
bool Fnc_TokuisakiSearchShiftThroughEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_TokuisakiSearchShiftBeforeEnd(std::int16_t t, std::int32_t block, std::int64_t p);
bool Fnc_TokuisakiSearchFindInBlock(std::int16_t t, std::int32_t block, const std::string& key, std::int64_t& pos,
                                    std::int16_t useWriteHandles);
bool Fnc_TokuisakiSearchFindBlockInfo(std::int16_t t, const std::string& key, std::int32_t& block, Typ_SearchInfo& info,
                                      std::int16_t useWriteHandles);
bool Fnc_TokuisakiSearchFindBlockBinary(std::int16_t t, const std::string& key, std::int32_t& dirPos,
                                        std::int16_t useWriteHandles);
