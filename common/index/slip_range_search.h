#pragma once
// The slips whose key in one of the five slip search tables lies in a typed range, for the batch
// print run and the slip export. Reads the index files only (no slip header, no lock).
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/records_kanri.h"

// Table 0 own number, 1 partner number, 2 order date, 3 delivery date, 4 customer and billing date
// (the ten-digit customer record number immediately followed by the ten-digit billing date).
// Bounds are inclusive and taken as typed; on tables 2 and 3 every "/" and "-" is dropped first.
// Table 0 compares numbers while own numbers are serial (Gbl_DenpyoNoKind 0; a bound that is no
// number counts as 0), text otherwise. Filter 0 unprinted slips only, 1 printed ones only, other
// values all. Deleted slips are left out. Hits go to positions 0..count-1 of the list, which grows
// one element a hit and keeps what the caller passed when nothing is found; lineTotal sums their
// line counts. False when a read failed (after the lock retries): then nothing of it is to be used.
bool Fnc_SearchDenpyoRange(std::int16_t table, const std::string& lower, const std::string& upper,
                           std::vector<std::int32_t>& recNos, std::int32_t& count, std::int16_t issueFilter,
                           Currency& lineTotal);
