/*
 * Makes blank index records and by-value copies of entries; every blank except the product entry's
 * comes straight from the field defaults.
 */
#include "common/index/index_records.h"

#include "common/foundation/filesets.h"

Typ_DenpyoSearch Fnc_ClearDenpyoSearch() { return {}; }
Typ_DenpyoSearchInfo Fnc_ClearDenpyoSearchInfo() { return {}; }
Typ_TokuisakiSearch Fnc_ClearTokuisakiSearch() { return {}; }
Typ_SearchInfo Fnc_ClearTokuisakiSearchInfo() { return {}; }
Typ_SearchInfo Fnc_ClearSyouhinSearchInfo() { return {}; }

// Decoded afresh on each call because the blank bytes change when the product read bank is opened;
// returning {} would keep KeyText and Hinmei at NULs.
Typ_SyouhinSearch Fnc_ClearSyouhinSearch() { return codec::decoded<Typ_SyouhinSearch>(blankSyouhinSearchBytes()); }

Typ_DenpyoSearch Fnc_CopyDenpyoSearch(const Typ_DenpyoSearch& entry) { return entry; }
Typ_SyouhinSearch Fnc_CopySyouhinSearch(const Typ_SyouhinSearch& entry) { return entry; }
Typ_TokuisakiSearch Fnc_CopyTokuisakiSearch(const Typ_TokuisakiSearch& entry) { return entry; }
