#include "invoice/layout_journal.h"

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "platform/core/filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/recfile.h"

namespace invoice {

journal::DataSet layoutJournalSet() {
  // The SPRINT this program has open, wherever its Data2 is.
  const plat::RecordFile* sprint = fileOf(Gbl_FileNo[SLOT_SPRINT]);
  return layout::journalSet(sprint ? sprint->path() : std::string());
}

journal::Status recoverLayoutFiles() {
  if (!fileOf(Gbl_FileNo[SLOT_SPRINT])) return journal::Status::Failed;
  return journal::recoverOnOpen(layoutJournalSet());
}

bool writeLayout(const std::function<bool()>& write) {
  const std::int16_t fileNo = Gbl_FileNo[SLOT_SPRINT];
  if (!fileOf(fileNo)) return false;
  std::int16_t err = 0;
  if (!Fnc_RecordLock(fileNo, kLayoutLockRecord, err)) return false;
  bool ok = false;
  bool damaged = false;
  {
    journal::Writer w(layoutJournalSet());
    // A damaged journal was set aside by begin(): this registering is refused, the next goes on.
    const journal::Status began = w.begin();
    if (began == journal::Status::Ok) ok = write() && w.commit();
    damaged = began == journal::Status::Damaged;
  }
  Fnc_RecordUnlock(fileNo, kLayoutLockRecord, err);
  // The registering the journal held may be half in the files, as at start-up: the clerk is sent
  // to look at the layout, not told only that this registering failed.
  if (damaged) plat::msgBox(kMsgLayoutJournalDamaged, plat::MsgIcon::Critical);
  return ok;
}

}  // namespace invoice
