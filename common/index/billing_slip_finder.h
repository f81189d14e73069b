#pragma once
// The two listings of the invoice run, linked also by the export programs: the slips of one
// customer whose billing date lies in a date range (company-and-billing-date table DHEADS5), and
// the customers of a key range or of a whole customer table. Both only read the index files (no
// lock) and return the record numbers in positions 0 to count - 1 of the caller's list, which grows
// by one element per result and keeps what the caller passed when nothing is found.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/records_slip.h"

// Slips of the customer (TOKUI record number) billed from firstDate to lastDate (an empty lastDate
// means firstDate alone), deleted slips left out, by billing date and within a date in table
// order. Dates may be typed with "/" or "-"; a date that is not one gives false with count 0. A
// last date before the first gives true with count 0.
bool Fnc_SearchSeikyuDenpyo(std::int32_t customerRecNo, const std::string& firstDate, std::vector<std::int32_t>& list,
                            std::int32_t& count, const std::string& lastDate);

// The billing date written YYYY/MM/DD as the billing-date table's keys hold it: "00" and YYYYMMDD.
std::string billingDateKey(const std::string& date);
// Whether a slip header is the one an entry of the billing-date table found for the customer and
// the date (billingDateKey) promises: that customer's slip, billed on that date, not deleted. A
// damaged entry naming another customer's slip, a slip of another date, or a deleted one (or a slip
// deleted on another PC since the search) would be billed or summed where it does not belong.
bool headerBilledAs(const Typ_DenpyoHead& head, std::int32_t customerRecNo, const std::string& dateKey);

// The SCHECK records (ScheckRec_Day) from firstRec to lastRec whose billing day counts slips, in
// date order; every reader of the check file asks here. The slip key rebuild rewrites the file with
// the slip tables: while the slips are marked for a rebuild it is refused as the tables are (false,
// idx::lastFault() Damaged), for a stopped run leaves it counting none or part of the slips. False
// (Io) when a read failed; the list then holds the days found before it.
bool billedDays(std::int32_t firstRec, std::int32_t lastRec, std::vector<std::int32_t>& days);

// Customers in table order. Modes: -2 every entry of the company-name table, -1 every entry of the
// customer-number table (keys ignored); 0 customer number, 1 company name, 2 shop name: the entries
// whose key text lies from lower to upper, both included, compared as text. Keys are used as passed.
bool Fnc_ListTokuisakiRange(std::int16_t mode, const std::string& lower, const std::string& upper,
                            std::vector<std::int32_t>& list, std::int32_t& count);
