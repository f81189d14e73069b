#pragma once
// Deleting a stored slip: logical, under the slip write lock (the record lock on KANRI record 4,
// taken on the read bank). The header, the line records it names and its entry in each of the five
// slip search tables get DelFlag = 1, and KANRI record 4's live-slip count goes down by one. Nothing
// is moved: mirrors, block directories, table counters and SCHECK stay as they are, and the slip's
// record numbers and own number are never handed out again.
//
// A deletion lands whole or not at all, like the save (slip_save.h): it is settled under the lock
// before anything is marked (the header is re-read: a slip another PC deleted meanwhile is not
// deleted twice), noted in the same journal, and put back when a mark cannot be written. A table
// whose mirror does not lead to this slip's entry is passed over; the others are marked.
//
// Messages: "削除に失敗しました。" (critical) when the lock cannot be had, the slip is no longer
// there to delete or a write fails; kMsgKanriDamaged (critical, alone) when DHEAD or DMEISAI holds
// fewer records than KANRI record 4 counts, or a count is negative, and nothing is written;
// "検索キーが壊れています。" CRLF "検索キー再構築を行って下さい。" (critical, tellDamagedSearchKeys) when
// a table's mirror leads to this slip's own entry where no block holds it, and nothing is written;
// "削除しました。" (information) when it is deleted.
#include <cstdint>

inline constexpr const char* kMsgDeleteFailed = "削除に失敗しました。";
inline constexpr const char* kMsgDeleted = "削除しました。";

// denpyoRecodeNo is the window's Gbl_DenpyoRecodeNo. 0: nothing is done, true. On success the
// working slip is blank (Fnc_ClearDenpyoBuffer, today's order date when the settings say so) and
// denpyoRecodeNo is 0; the window then shows the blank slip, disables MENU_ChangeCode, enables the
// button bar and focuses Text1. On failure the working slip and denpyoRecodeNo are unchanged.
//
// The window calls it from its member of the same name: `return ::Fnc_DenpyouDelete(Gbl_DenpyoRecodeNo);`
bool Fnc_DenpyouDelete(std::int32_t& denpyoRecodeNo);
