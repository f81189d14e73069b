#include "common/ledger/ledger_write.h"

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"

namespace ledger {

idx::Table tableOf(Book book, int t, bool writeBank) {
  return book == Book::Customers ? idx::customerTable(t, writeBank) : idx::productTable(t, writeBank);
}

journal::DataSet dataSet(const std::string& masterPath, const char* name, std::int32_t lockRecord) {
  const std::size_t slash = masterPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : masterPath.substr(0, slash);
  journal::DataSet ds{folder + "/" + name, Gbl_KanriPath, lockRecord, slotRecordLength(SLOT_KANRI), {}, {}};
  describeDataFolderSet(ds, lockRecord);
  return ds;
}

LedgerWrite::LedgerWrite(Book book, journal::DataSet ds)
    : book_(book), lockRecord_(static_cast<std::int32_t>(ds.lockRecord)), writer_(std::move(ds)) {}

LedgerWrite::LedgerWrite(Book book, bool (*openFiles)(), bool (*closeFiles)(), journal::DataSet ds)
    : book_(book),
      open_(openFiles),
      close_(closeFiles),
      bank_(SLOT_WRITE),
      lockRecord_(static_cast<std::int32_t>(ds.lockRecord)),
      writer_(std::move(ds)) {}

LedgerWrite::~LedgerWrite() {
  writer_.abandon();
  if (locked_) {
    std::int16_t err = 0;
    Fnc_RecordUnlock(Gbl_FileNo[slotOf(SLOT_KANRI)], lockRecord_, err);
  }
  if (close_) {
    close_();
    Fnc_CloseKanriWriteFile();
  }
}

Taken LedgerWrite::take() {
  if (open_ && (!Fnc_OpenKanriWriteFile() || !open_())) return Taken::Failed;
  const std::int16_t kanri = Gbl_FileNo[slotOf(SLOT_KANRI)];
  std::int16_t err = 0;
  locked_ = kanri != 0 && Fnc_RecordLock(kanri, lockRecord_, err);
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
    // No file is grown with blank records: a master record goes at most one past the records its
    // file holds (the writer checked them against the count under the lock), a KANRI record into
    // a record that is there.
    if (rule.put(Gbl_FileNo[r.slot], r.rec, r.bytes.data(), r.bytes.size()) != 0) {
      ok = false;
      break;
    }
  }
  for (std::size_t i = 0; ok && i < plan.entries.size(); ++i)
    ok = idx::put(tableOf(book_, plan.entries[i].t, bank_ != 0), plan.entries[i].entry, plan.entries[i].counted);
  if (!ok) {
    writer_.abandon();
    return false;
  }
  return writer_.commit();
}

}  // namespace ledger
