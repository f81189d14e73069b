#pragma once
// A customer (TOKUI and TOKUI2 under one record number) as the 24 boxes of the customer window
// show it, and the boxes' texts taken back into the two records.
//
//   box  field                 box  field                 box  field
//   0    TokuisakiNo           8    PostCode              16   SeikyuMonth
//   1    CompanyName           9,10 Address(0), (1)       17   SeikyuDay
//   2    ShopName              11,12 Tel(0), (1)          18   Flag(1) tax on invoices
//   3    ShopCode              13   Fax                   19   TaxRate
//   4    BunruiCode            14   SeikyuName            20   Flag(2) amount kind
//   5    DenpyoKubun           15   SimeDay               21   Flag(3) invoice copy
//   6    TorihikisakiCode                                 22,23 Bikou(0), (1)
//   7    Flag(0) + 1, slip type 1 or 2
#include <array>
#include <string>

#include "common/foundation/records_ledger.h"

namespace customer {

inline constexpr int kBoxes = 24;
using BoxTexts = std::array<std::string, kBoxes>;
using BoxFlags = std::array<bool, kBoxes>;

// What each box shows of the customer: texts cut at their first NUL and trimmed, numbers in plain
// decimal, the slip type as 1 or 2, the tax rate without trailing zeros (3.5, 5), the postcode
// hyphenated after its third character when it is longer than three characters and has no "-"
// (a shorter one, the empty one included, is shown as stored).
BoxTexts Fnc_CustomerTexts(const Typ_Tokuisaki& tokui, const Typ_Tokuisaki2& tokui2);

// Boxes 1 to 23 into the records. A box marked in `keep` (unedited since the customer was shown)
// leaves its field as the records hold it, so that a re-save keeps the stored bytes. The others:
//   1-6, 8      trimmed                        9-14, 22, 23  right-trimmed
//   7           0 for the number 1, else 1     15, 17        31 unless a number 1-31 (rounded
//   16          0 unless a number of 0 or more;               halves to even)
//               rounded halves to even         18, 20, 21    0 for the number 0 or no number,
//   19          the number, else 0                            else 1
// Box 0 is the save's (the number may come from the number entry dialog).
void Fnc_TextToCustomer(const BoxTexts& texts, const BoxFlags& keep, Typ_Tokuisaki& tokui, Typ_Tokuisaki2& tokui2);

}  // namespace customer
