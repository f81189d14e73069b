#include "common/ledger/ledger_write.h"

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"

namespace ledger {

idx::Table tableOf(Book book, int t) {
  return book == Book::Customers ? idx::customerTable(t, true) : idx::productTable(t, true);
}

journal::DataSet dataSet(const std::string& masterPath, const char* name, std::int32_t lockRecord) {
  const std::size_t slash = masterPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : masterPath.substr(0, slash);
  journal::DataSet ds{folder + "/" + name, Gbl_KanriPath, lockRecord, slotRecordLength(SLOT_KANRI), {}, {}};
  describeDataFolderSet(ds, lockRecord);
  return ds;
}

LedgerWrite::LedgerWrite(Book book, bool (*openFiles)(), bool (*closeFiles)(), journal::DataSet ds)
    : book_(book),
      open_(openFiles),
      close_(closeFiles),
      lockRecord_(static_cast<std::int32_t>(ds.lockRecord)),
      writer_(std::move(ds)) {}

LedgerWrite::~LedgerWrite() {
  writer_.abandon();
  if (locked_) {
    std::int16_t err = 0;
    Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI + SLOT_WRITE], lockRecord_, err);
  }
  close_();
  Fnc_CloseKanriWriteFile();
}

Taken LedgerWrite::take() {
  if (!Fnc_OpenKanriWriteFile() || !open_()) return Taken::Failed;
  std::int16_t err = 0;
  locked_ = Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI + SLOT_WRITE], lockRecord_, err);
  if (!locked_) return Taken::Failed;
  switch (writer_.begin()) {
    case journal::Status::Ok: return Taken::Ok;
    case journal::Status::Damaged: return Taken::JournalDamaged;
    default: return Taken::Failed;
  }
}

bool LedgerWrite::commit(const WritePlan& plan) {
  // Staged: nothing reaches a file until the journal's commit.
  RetryRule rule;
  bool ok = true;
  for (const WritePlan::Record& r : plan.records) {
    // A master file grows by blank records up to the one written; KANRI is never padded.
    const bool kanri = r.slot == SLOT_KANRI + SLOT_WRITE;
    if ((!kanri && !Fnc_PadRandomFile(r.slot, r.rec)) ||
        rule.put(Gbl_FileNo[r.slot], r.rec, r.bytes.data(), r.bytes.size()) != 0) {
      ok = false;
      break;
    }
  }
  for (std::size_t i = 0; ok && i < plan.entries.size(); ++i)
    ok = idx::put(tableOf(book_, plan.entries[i].t), plan.entries[i].entry, plan.entries[i].counted);
  if (!ok) {
    writer_.abandon();
    return false;
  }
  return writer_.commit();
}

}  // namespace ledger
