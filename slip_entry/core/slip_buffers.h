#pragma once
// The slip on the entry screen. The screen never edits a slip record in place: it keeps two sets,
// the stored copy (set 0: the slip exactly as read from DHEAD/DMEISAI, blank for a new slip) and the
// working copy (set 1: what the screen shows and the clerk edits). Every input procedure writes set
// 1 only; the save writes set 1 and takes from set 0 the record numbers, search keys and billing
// date it replaces; the deletion works on set 0.
//
// Reading a slip: Fnc_ClearDenpyoBuffer; header into Gbl_DenpyoHead[0]; Gbl_DenpyoHead[1] =
// Fnc_CopyDenpyoHead of it; for each n whose MeisaiRecNo(n) is not 0, that line into
// Gbl_DenpyoMeisai[0][n] and its copy into Gbl_DenpyoMeisai[1][n]; every other line stays blank.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"

inline constexpr int kDenpyoStored = 0;
inline constexpr int kDenpyoWorking = 1;

// Gbl_DenpyoHead[s] and Gbl_DenpyoMeisai[s][n]: set s (kDenpyoStored / kDenpyoWorking), line n on
// screen (0 = line 1 .. 8 = line 9).
extern std::array<Typ_DenpyoHead, 2> Gbl_DenpyoHead;
extern std::array<DenpyoLines, 2> Gbl_DenpyoMeisai;

// KANRI record 24 as the screen read it at start-up.
extern Typ_Kanri Gbl_Winfo;

// Both sets blank; when Gbl_Winfo item 56 is 1 the working header's HacchuDate becomes today's
// date "YYYYMMDD" (the stored copy never gets it). True.
bool Fnc_ClearDenpyoBuffer();
// The same with "today" given as "YYYYMMDD".
bool Fnc_ClearDenpyoBuffer(std::string_view today);
// Today's date on the computer clock as "YYYYMMDD": the default order date and the save's date.
std::string clockToday();

// The blank header and line: every number 0, every text all NUL, which reads back empty once cut
// at its first NUL and encodes to the all-zero record.
Typ_DenpyoHead Fnc_ClearHeadWork();
Typ_DenpyoMeisai Fnc_ClearMeisaiWork();

Typ_DenpyoHead Fnc_CopyDenpyoHead(const Typ_DenpyoHead& head);
Typ_DenpyoMeisai Fnc_CopyDenpyoMeisai(const Typ_DenpyoMeisai& line);

// True when the line holds any input: a number (the leading byte, Irisu, Suryo, SyouhinRecNo, CaseSu,
// GenTanka, GenkaKingaku, BaiTanka, BaikaKingaku) other than 0, or a text that is not empty once
// cut at its first NUL and trimmed. DelFlag does not count: a line that is only marked deleted is
// empty.
bool Fnc_CheckMeisaiInput(const Typ_DenpyoMeisai& line);
