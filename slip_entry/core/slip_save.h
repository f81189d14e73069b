#pragma once
// Saving the working slip (Gbl_DenpyoHead[1], Gbl_DenpyoMeisai[1]) to the slip files under the
// suite-wide slip write lock (the record lock on KANRI record 4): the header, its lines, KANRI
// record 4's counters, the billing-day counts of SCHECK and the five slip search tables.
//
// A save lands whole or not at all. Everything that can refuse it (required items, no lines, too
// many lines for type 1, the lock, a slip deleted meanwhile by another PC, no free own number, a
// counter at its end) is settled before the first byte is written. What is written then is first
// noted in a journal next to the slip files (slip_journal.h); when a write fails, or the search-table
// engine refuses a table it finds damaged, the save puts everything back and reports
// "登録に失敗しました。" (for the damage: that the search keys are damaged, to be rebuilt), and a save
// whose program ended once its record was in the log is made whole by the next writer that takes
// the lock (save or deletion), or the next program to open the folder.
//
// The save works through the read bank of the file-slot table and takes the lock there, as the
// deletion does; it opens no second bank.
//
// Messages (all shown here, through plat::msgBox):
//   "必須入力項目が入力されていません。"  (exclamation)  a required item is empty, or kind 2 / 3 with
//                                                     an empty order / delivery date
//   "明細行が入力されていません。"        (exclamation)  no line has input
//   "ターンアラウンド用1型では明細行数は6行まです。" (plain) a type 1 slip with more than 6 lines
//   "登録に失敗しました。"                (critical)     lock, stale slip, no own number, any write
//   kMsgKanriDamaged                      (critical)     DHEAD or DMEISAI holds fewer records than
//                                                     KANRI record 4 counts, or a count is negative
//   "検索キーが壊れています。" CRLF "検索キー再構築を行って下さい。" (critical, tellDamagedSearchKeys)
//                                                     a search table the save works on contradicts
//                                                     itself: the slip's mirror leads to another
//                                                     slip's entry, or its own entry lies in no block
//   "登録しました。" CRLF "自社伝票№：" + number (information) saved
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/codec.h"
#include "common/foundation/records_slip.h"
#include "slip_entry/core/required.h"

inline constexpr const char* kMsgNoMeisai = "明細行が入力されていません。";
inline constexpr const char* kMsgType1Lines = "ターンアラウンド用1型では明細行数は6行まです。";
inline constexpr const char* kMsgSaveFailed = "登録に失敗しました。";
inline constexpr const char* kMsgSaved = "登録しました。\r\n自社伝票№：";

// The box that gets the focus after "必須入力項目が入力されていません。": area 0 RText01, 1 HText01,
// 2 MText01, 3 RText02 (the window's SlipArea numbering) and the box index in that array; area -1
// when the focus stays where it is.
struct SlipBox {
  int area = -1;
  int index = -1;
};
SlipBox requiredItemBox(const NecessaryCheck& missing);

// The save. denpyoRecodeNo is the window's Gbl_DenpyoRecodeNo: 0 stores a new slip, otherwise a
// new version of that DHEAD record; on success it is set to the record saved. missing (optional)
// receives the required item that refused the save (NecessaryCheckNo -1 otherwise) so that the
// window can move the focus with requiredItemBox. today ("YYYYMMDD") stands for the computer's
// date in own numbers of kind 1; empty = the clock.
//
// The working slip is changed only by a save that succeeds: it then holds what was
// stored (packed lines numbered 1..n, own number, line record numbers, the 伝票番号 if it was filled,
// Flag(1) = 0), and so does the stored set (element 0); a refused or failed save leaves both
// exactly as they were. Gbl_DenpyoNoKind is refreshed from KANRI record 4 under the lock.
//
// The window calls it from its member of the same name: `return ::Fnc_DenpyouWrite4(Gbl_DenpyoRecodeNo,
// &missing);` and then focuses requiredItemBox(missing) when missing.NecessaryCheckNo != -1.
bool Fnc_DenpyouWrite4(std::int32_t& denpyoRecodeNo, NecessaryCheck* missing = nullptr, std::string_view today = {});

// The own number of allocation kind 0 for a serial counter: ((counter - 1) mod 99999999) + 1 for a
// counter of 1 or more; a counter of 0 or below unchanged. True.
bool Fnc_GetNewDenpyouNo(std::int32_t sourceNo, Currency& retNo);

// Under the slip write lock, with the header count of KANRI record 4 (Value1(0)) as read there: the
// header of slip recNo as stored now. False when the counters or DHEAD do not hold that record, it
// cannot be read, or the slip is deleted (another PC may have deleted it since it was called up).
bool readLiveHead(std::int32_t recNo, std::int32_t headCount, Typ_DenpyoHead& head, RetryRule& rule);

// The own number text of kind 0 (the decimal digits of DenpyoNo) or of kinds 1-3 (DenpyoNoText cut
// at NUL and trimmed), as the completion message and search table 0 show it.
std::string denpyoNoShown(const Currency& denpyoNo, std::string_view denpyoNoText, int kind);
