#pragma once
// The read-only searches over the search tables: slips (five tables), customers (three) and
// products (four), the first and last live slip and the highest own number of a month prefix.
//
// They read through the read bank of the file-slot table and take no lock; a ledger saved by
// another program at the same moment may or may not show. Hits come in table order (ascending key,
// equal keys in table order) in caller-owned parallel arrays with a hit count:
//   - maximum > 0: every array is set to exactly `maximum` elements before the scan (previous
//     contents dropped) and only the first `count` are filled;
//   - maximum 0: no limit; the arrays grow by one element per hit, keeping what they held, and an
//     exact hit sets them to one element;
//   - an empty table (or a failed positioning) leaves the arrays as they were passed.
// A search that fails part-way returns false with the hits gathered so far (count stays valid).
//
// Match modes: 0 exact (at most one hit), 1 prefix (the key begins with the text), 2 from the text
// onward (keys not less than the text); any other value gives no hits. The text is used as passed
// (callers trim it).
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/codec.h"

namespace idx {
enum class MatchMode : std::int32_t { Exact = 0, Prefix = 1, From = 2 };
}

// ---- slips ----

// The nine result arrays of a slip search; element i of each describes hit i.
struct DenpyoHits {
  std::vector<std::string> keyTexts;  // table 4: the customer part only
  std::vector<Currency> denpyoNos;
  std::vector<std::string> companyNames;
  std::vector<std::string> shopNames;
  std::vector<std::string> aiteDenpyoNos;
  std::vector<std::string> hacchuDates;
  std::vector<std::string> nouhinDates;
  std::vector<std::string> jitsuNouhinDates;
  std::vector<std::int32_t> recNos;  // DHEAD record of the slip
};

// Kinds: 0 own slip number (compared as numbers while Gbl_DenpyoNoKind is 0: "007" finds slip 7,
// a text that is not a number counts as 0; the prefix mode always compares text), 1 partner slip
// number, 2 order date YYYYMMDD, 3 delivery date YYYYMMDD, 4 customer record "0000000000" + " " +
// billing date as ten digits (every slip of that customer and day, whatever the line date).
// skipDeleted 1: slips marked deleted are passed over; any other value: they are hits too.
bool Fnc_SearchDenpyo(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                      DenpyoHits& hits, std::int32_t& count, std::int16_t skipDeleted);

// The block of the kind's directory at which a scan for the text starts: the last block whose low
// key is strictly below the text (block 1 when there is none), so that a run of equal keys over
// any number of blocks is met at its first entry; 0 for an empty table. False on a read failure,
// block unchanged.
bool Fnc_FindDenpyoKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block);

// The DHEAD record of the first (first != 0) or last live slip in own-number order; 0 when none.
bool Fnc_GetFirstLastDenpyo(std::int16_t first, std::int32_t& recNo);

// The highest own number (table 0 as text) whose first four characters equal the prefix; when no
// number has the prefix, the highest number of the last block whose numbers all lie below it (the
// saving code recognises it by its prefix), or empty. Deleted slips count. On failure `number` is
// left as passed.
bool Fnc_GetMaxDenpyoNo(const std::string& prefix, std::string& number);
// The block Fnc_GetMaxDenpyoNo starts at: 1, or 0 for an empty table.
bool Fnc_FindDenpyoPrefixBlock(const std::string& prefix, std::int32_t& block);

// ---- customers and products ----

// The three result arrays of a customer or product search.
struct LedgerHits {
  std::vector<std::string> keyTexts;
  std::vector<std::string> names;    // customers: company + " " + shop, trimmed; products: name
  std::vector<std::int32_t> recNos;  // TOKUI/TOKUI2 or GOODS record
};

// Customer kinds: 0 customer number, 1 company name, 2 shop name.
bool Fnc_SearchTokuisaki(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                         LedgerHits& hits, std::int32_t& count);
// Product kinds: 0 product number, 1 product code 1, 2 product code 2, 3 product name.
bool Fnc_SearchSyouhin(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                       LedgerHits& hits, std::int32_t& count);

// Block finders of the two ledgers, as Fnc_FindDenpyoKeyBlock.
// After a search that returned false: when the engine found the search table damaged, shows
// "検索キーが壊れています。" CRLF "検索キー再構築を行って下さい。" (critical) and gives true. A
// search that only met another program's lock past the retries shows nothing here.
bool reportDamagedSearchKeys();
// The same message, for damage the caller found in the hits themselves.
void tellDamagedSearchKeys();
// Its text, for the windows that show it among other reasons.
inline constexpr char kMsgDamagedSearchKeys[] = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";

bool Fnc_FindTokuisakiKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block);
bool Fnc_FindSyouhinKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block);
