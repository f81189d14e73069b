#pragma once
// The column patterns of the export programs: which columns an export writes and in which order,
// stored per PC in KANRI2 as a list of column codes (1 to the column count) ended by the first 0.
// Four kinds of export, two patterns each; the chooser window edits them and the writers read them.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/records_kanri.h"

namespace xls {

enum class PatternKind { SlipLine, SlipDenpyo, Customer, Product };

struct PatternKindInfo {
  const char* caption;          // the chooser's caption
  std::int32_t records[2];      // KANRI2 records of pattern 1 and pattern 2
  std::vector<std::string> names;  // column names by code - 1
};

const PatternKindInfo& patternKind(PatternKind kind);

// The codes of a stored pattern in output order. A code outside 1 to the column count, or one
// already listed, is passed over: a damaged byte costs that one column, not the rest of the list.
std::vector<int> patternCodes(const Typ_Kanri& rec, int columnCount);

// Item(0 To 99) of the record replaced by the codes, the rest cleared.
void putPatternCodes(Typ_Kanri& rec, const std::vector<int>& codes);

}  // namespace xls
