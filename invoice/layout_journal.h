#pragma once
// The layout files' crash-safe write path. SPRINT and SPRINT2 belong to this PC (Data2), not to
// the shared data folder, so they keep a journal of their own beside them, Data2/SPRINT.JNL,
// written under a lock on a SPRINT record no layout uses. Each registering (the standard layout at
// start-up, 罫線 登録, 印字位置 登録, a settings window's 登録) goes through it as one change:
// a program stopped half-way leaves the layout as it was before, never a mix of old and new records.
#include <cstdint>
#include <functional>

#include "common/foundation/layout_records.h"
#include "common/foundation/write_ahead_log.h"

namespace invoice {

inline constexpr std::int32_t kLayoutLockRecord = layout::kLockRecord;

journal::DataSet layoutJournalSet();

// What Vellisca tells the clerk at start-up when the layout's journal is damaged.
inline constexpr const char* kMsgLayoutJournalDamaged = layout::kMsgJournalDamaged;

// Vellisca's start-up, before the layout is read or the standard layout written: puts back a
// registering that was cut short. Damaged: the journal could not be used and was set aside;
// Failed: it could not be put back; Busy: another Vellisca of this PC is registering.
journal::Status recoverLayoutFiles();

// Runs `write` (the record writes of one registering) staged under the layout lock, then commits
// it; false when the lock was not had, a write failed or the commit failed: then no file changed.
// A journal found damaged is set aside and the clerk told so (kMsgLayoutJournalDamaged); false too.
bool writeLayout(const std::function<bool()>& write);

}  // namespace invoice
