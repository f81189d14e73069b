#include "invoice/layout_journal.h"

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "platform/core/filesystem.h"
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
  {
    journal::Writer w(layoutJournalSet());
    // A damaged journal was set aside by begin(): this registering is refused, the next goes on.
    if (w.begin() == journal::Status::Ok) ok = write() && w.commit();
  }
  Fnc_RecordUnlock(fileNo, kLayoutLockRecord, err);
  return ok;
}

}  // namespace invoice
