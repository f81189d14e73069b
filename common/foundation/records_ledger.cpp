/*
 * Reads ledger masters and makes their blank records; a customer read succeeds only when both
 * halves do.
 */
#include "common/foundation/records_ledger.h"

bool Fnc_ReadTokuisaki(std::int32_t recNo, Typ_Tokuisaki& tokui, Typ_Tokuisaki2& tokui2) {
  RetryRule rule;
  // Blanked here because a failed first read returns before readAt could clear it.
  tokui2 = Typ_Tokuisaki2{};
  if (records::readAt(SLOT_TOKUI, recNo, tokui, rule) != 0) return false;
  return records::readAt(SLOT_TOKUI2, recNo, tokui2, rule) == 0;
}

bool Fnc_ReadSyouhin(std::int32_t recNo, Typ_Syouhin& syouhin) { return records::readAt(SLOT_GOODS, recNo, syouhin); }

Typ_Tokuisaki Fnc_ClearTokuisaki() { return {}; }
Typ_Tokuisaki2 Fnc_ClearTokuisaki2() { return {}; }
Typ_Syouhin Fnc_ClearSyouhin() { return {}; }
