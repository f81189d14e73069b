#pragma once
// Products and customers in CSV files: the field splitter, the address splitter and the conversion
// of one line (text already decoded from Shift-JIS) into the records it stands for.
//
// A conversion never fails the import: a text that is not a number counts as 0 (a value written
// with thousands separators, "1,000", is its number), a switch column that is not exactly one of
// its digits takes its word, and a line whose number does not fit its field (入り数 above
// 214748364.7, a price beyond Currency) is passed over whole, since storing a wrapped or cut value
// would be worse than storing nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"

// Field `index` (from 1) of a line; empty when the line, the delimiter or the index is empty or
// out of range. A field that starts with the quote character runs to the first quote directly
// followed by the delimiter after its opening quote (commas inside are its own); with stripQuotes
// the enclosing quotes are removed. Quotes are not escaped: a doubled quote stays in the value.
std::string Fnc_GetCsvField(const std::string& text, const std::string& delimiter, const std::string& quote,
                            bool stripQuotes, std::int32_t index);

// Splits at the first half-width blank: the text before it and the text after it (everything, further
// blanks included); without one, the whole text and an empty second part. Always true.
bool Fnc_SpaceAnalysis(const std::string& source, std::string& data1, std::string& data2);

// What the import keeps for a run: the automatic numbering and its counter, and the zero-fill
// settings of KANRI record 24.
struct CsvNumbering {
  bool automatic = false;
  std::int32_t counter = 0;  // Gbl_CsvNoCount
  Typ_Kanri winfo;           // Item(60), (61) customers; Item(62), (63) products
};

// The automatic number of the counter for products (customers = false: the customer settings).
std::string csvAutoNumber(const CsvNumbering& n, bool products);

// Why a line was not stored.
enum class CsvSkip : std::uint8_t {
  NotNumeric,    // its number is not numeric text (automatic numbering off)
  NoName,        // 品名 and 規格 (社名 and 店名) both empty
  TooLarge,      // a value too large for its field
  NumberTaken,   // its number is stored already (automatic numbering off)
  NoFreeNumber,  // no automatic number left above those stored
  StrayCr,       // a CR inside the line (a file of LF ends): its fields cannot be told for sure
  OpenQuote,     // a quoted field runs on past the line's end: a line break inside a cell, or a quote never closed
};

struct CsvCustomer {
  Typ_Tokuisaki first;
  Typ_Tokuisaki2 second;
};

// The record of a line, or nothing when the line is passed over (its number not numeric without
// automatic numbering, no name at all, a value too large for its field; why, when asked). Advances
// the counter once per line examined when automatic numbering is on.
std::optional<Typ_Syouhin> csvProductLine(const std::string& line, CsvNumbering& n, CsvSkip* why = nullptr);
std::optional<CsvCustomer> csvCustomerLine(const std::string& line, CsvNumbering& n, CsvSkip* why = nullptr);

// Numeric text: blanks, an optional sign, digits with at most one decimal point, blanks.
bool csvIsNumeric(const std::string& text);
