#pragma once
// The product's entries in the four product search tables (0 product number, 1 商品コード1,
// 2 商品コード2, 3 品名), and the product procedures of the search-table engine
// (common/index/engine.h) under the names the product ledger's code uses. The engine places, moves
// and removes; nothing here places an entry itself.
#include <cstdint>

#include "common/foundation/records_ledger.h"
#include "common/index/index_records.h"

inline constexpr int kSyouhinTables = 4;

// Removes the entry at a position of block b of table t (write bank, under the product write
// lock): the block closes up, the mirror follows, a block left empty leaves the directory and the
// bounds stay exact. False, nothing changed, when the block does not hold the position.
bool Fnc_SyouhinSearchRemove(std::int16_t t, std::int64_t pos, std::int32_t block);
// The block that holds a position of table t; false, block unchanged, when none does.
// useWriteBank non-zero reads through the write bank.
bool Fnc_SyouhinSearchLocate(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t useWriteBank);

namespace product {

// The entry of table t for product recNo: the key (number, code 1, code 2 or name) in KeyText, the
// record number, the name; every other byte as in the blank entry.
Typ_SyouhinSearch searchEntry(int t, const Typ_Syouhin& goods, std::int32_t recNo);

}  // namespace product
