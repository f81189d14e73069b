#pragma once
// The slips of the sales summary: those whose billing date lies in a date range, for every
// customer or for the customers of one company name, ordered by billing date, then the customers'
// company-name order, then the slips' order within a customer's day. Only the days the billing-date
// check file counts slips for are searched. The slip, customer and check files must be open.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/records_ledger.h"

// A slip of the summary, with what its entry in the billing-date table says of it: the customer it
// was found under and the billing date searched, as the table's key holds it ("00" and YYYYMMDD).
// The header is read only later, by the writer, which holds it to these.
struct UriageSlip {
  std::int32_t recNo = 0;
  std::int32_t customerRecNo = 0;
  std::string billingKey;
};

// True with the complete list (possibly empty); false for dates that are not dates, a date before
// 2000/01/01 or a reversed range, when any read or search failed (idx::lastFault() Damaged where the
// slips or customers are marked for a rebuild, the check file too), and when a slip would come
// twice: a list with slips left out or doubled is never handed back.
bool Fnc_SearchUriageDenpyo(const std::string& nameFrom, const std::string& nameTo, const std::string& dateFrom,
                            const std::string& dateTo, std::vector<UriageSlip>& slips, std::int32_t& count);

// The first record of a customer; false (the record left blank) when it cannot be read.
bool Fnc_ReadTokuisaki1(std::int32_t recNo, Typ_Tokuisaki& rec);
