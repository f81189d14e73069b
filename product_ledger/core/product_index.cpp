/*
 * Puts a table number check in front of the engine's removal and position lookup, and builds the
 * entry that a product gets in a search table.
 */
#include "product_ledger/core/product_index.h"

#include "common/index/engine.h"

namespace {

bool validTable(std::int16_t t) { return t >= 0 && t < kSyouhinTables; }

}  // namespace

bool Fnc_SyouhinSearchRemove(std::int16_t t, std::int64_t pos, std::int32_t block) {
  return validTable(t) && idx::removeAt(idx::productTable(t, true), pos, block);
}

bool Fnc_SyouhinSearchLocate(std::int16_t t, std::int64_t pos, std::int32_t& block, std::int16_t useWriteBank) {
  // The lookup fills a local, so a failure after the engine wrote to it still leaves the caller's
  // block alone.
  std::int32_t b = 0;
  if (!validTable(t) || !idx::blockOfPosition(idx::productTable(t, useWriteBank != 0), pos, b)) return false;
  block = b;
  return true;
}

namespace product {

Typ_SyouhinSearch searchEntry(int t, const Typ_Syouhin& goods, std::int32_t recNo) {
  Typ_SyouhinSearch e = Fnc_ClearSyouhinSearch();
  e.KeyText = t == 0 ? goods.SyouhinNo : t == 1 ? goods.SyouhinCode1 : t == 2 ? goods.SyouhinCode2 : goods.Hinmei;
  e.RecNo = recNo;
  e.Hinmei = goods.Hinmei;
  return e;
}

}  // namespace product
