#include "slip_entry/core/slip_delete.h"

#include <algorithm>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/search.h"
#include "platform/core/msgbox.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_index.h"
#include "slip_entry/core/slip_journal.h"
#include "slip_entry/core/slip_save.h"

namespace {

constexpr std::size_t kEntryDelFlag = 162;

enum class Outcome { Deleted, Failed, JournalDamaged, Damaged, KeysDamaged };

// Under the lock: settles the marks and writes them, staged until the journal's commit.
Outcome deleteStaged(std::int32_t recNo) {
  RetryRule rule;
  Typ_Kanri denpyo;
  if (records::readAt(SLOT_KANRI, KanriRec_Denpyo, denpyo, rule) != 0) return Outcome::Failed;
  // DHEAD and DMEISAI hold every header and line the counts name, or they have lost some (a copy
  // cut short, a disk that lost its blocks): a mark written to a lost line would fill the gap with
  // blank records, the deletion reported done and the files look whole to the key rebuild and the
  // import, which refuse a short file. Only a restore mends it, as the save tells the clerk too.
  if (!countedMastersHold(KanriRec_Denpyo, denpyo, /*bank=*/0)) return Outcome::Damaged;
  // A record the counters or the header file do not hold is no slip to delete; a slip already
  // deleted (by another PC since it was called up) is not deleted twice.
  Typ_DenpyoHead head;
  if (!readLiveHead(recNo, denpyo.Value1[kDenpyoHeadCount], head, rule)) return Outcome::Failed;

  slipjournal::RecordPlan j;
  head.DelFlag = 1;
  slipjournal::note(j, SLOT_DHEAD, recNo, codec::encode(head));

  std::vector<std::int32_t> marked;
  for (int i = 0; i < Typ_DenpyoHead::kMaxLines; ++i) {
    const std::int32_t m = head.MeisaiRecNo[static_cast<std::size_t>(i)];
    if (m < 1 || m > denpyo.Value1[kDenpyoLineCount]) continue;
    if (std::find(marked.begin(), marked.end(), m) != marked.end()) continue;
    marked.push_back(m);
    Typ_DenpyoMeisai line;
    if (records::readAt(SLOT_DMEISAI, m, line, rule) != 0) return Outcome::Failed;
    line.DelFlag = 1;
    slipjournal::note(j, SLOT_DMEISAI, m, codec::encode(line));
  }
  if (!slipjournal::noteLength(j, SLOT_DMEISAI)) return Outcome::Failed;

  // The entry the mirror leads to, where it is this slip's; a table without one is passed over.
  for (int t = 0; t < kDenpyoTables; ++t) {
    StoredEntry e;
    if (!findStoredEntry(idx::slipTable(t, false), recNo, e)) return e.damaged ? Outcome::KeysDamaged : Outcome::Failed;
    if (!e.found) continue;
    e.bytes[kEntryDelFlag] = 1;
    slipjournal::note(j, SLOT_DHEADS1 + t, e.pos, e.bytes);
  }

  --denpyo.Value1[kDenpyoLiveCount];
  slipjournal::note(j, SLOT_KANRI, KanriRec_Denpyo, codec::encode(denpyo));
  return slipjournal::apply(j, rule) ? Outcome::Deleted : Outcome::Failed;
}

Outcome deleteLocked(std::int32_t recNo) {
  journal::Writer w(slipjournal::dataSet());
  switch (w.begin()) {
    case journal::Status::Ok: break;
    case journal::Status::Damaged: return Outcome::JournalDamaged;
    default: return Outcome::Failed;
  }
  const Outcome o = deleteStaged(recNo);
  if (o != Outcome::Deleted) return o;  // the writer drops what was staged
  return w.commit() ? Outcome::Deleted : Outcome::Failed;
}

}  // namespace

bool Fnc_DenpyouDelete(std::int32_t& denpyoRecodeNo) {
  if (denpyoRecodeNo == 0) return true;
  const std::int16_t kanri = Gbl_FileNo[SLOT_KANRI];
  std::int16_t err = 0;
  Outcome outcome = Outcome::Failed;
  if (kanri != 0 && Fnc_RecordLock(kanri, KanriRec_Denpyo, err)) {
    outcome = deleteLocked(denpyoRecodeNo);
    Fnc_RecordUnlock(kanri, KanriRec_Denpyo, err);
  }
  if (outcome == Outcome::JournalDamaged) {
    plat::msgBox(slipjournal::kMsgJournalDamaged, plat::MsgIcon::Critical);
    return false;
  }
  if (outcome == Outcome::Damaged) {
    plat::msgBox(kMsgKanriDamaged, plat::MsgIcon::Critical);
    return false;
  }
  // Nothing was written, and the same deletion goes through once the keys are rebuilt.
  if (outcome == Outcome::KeysDamaged) {
    tellDamagedSearchKeys();
    return false;
  }
  if (outcome != Outcome::Deleted) {
    plat::msgBox(kMsgDeleteFailed, plat::MsgIcon::Critical);
    return false;
  }
  plat::msgBox(kMsgDeleted, plat::MsgIcon::Information);
  Fnc_ClearDenpyoBuffer();
  denpyoRecodeNo = 0;
  return true;
}
