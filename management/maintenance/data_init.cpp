#include "management/maintenance/data_init.h"

#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/rebuild_mark.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace {

struct Kind {
  std::int32_t lockRec;
  std::int32_t firstTable, tables;
};
constexpr Kind kKinds[] = {
    {KanriRec_Syouhin, KanriRec_SyouhinTable, 4},
    {KanriRec_Tokuisaki, KanriRec_TokuisakiTable, 3},
    {KanriRec_Denpyo, KanriRec_DenpyoTable, 5},
};

idx::Ledger ledgerOf(int kind) {
  return kind == kInitProducts ? idx::Ledger::Products : kind == kInitCustomers ? idx::Ledger::Customers : idx::Ledger::Slips;
}

template <std::size_t N>
void append(std::vector<std::string>& out, const std::array<std::string, N>& paths) {
  out.insert(out.end(), paths.begin(), paths.end());
}

std::vector<std::string> filesOf(int kind) {
  std::vector<std::string> out;
  switch (kind) {
    case kInitProducts:
      out.push_back(Gbl_GoodsPath);
      append(out, Gbl_GoodsTablePath), append(out, Gbl_GoodsMirrorPath), append(out, Gbl_GoodsRecordPath);
      break;
    case kInitCustomers:
      out = {Gbl_TokuiPath, Gbl_Tokui2Path};
      append(out, Gbl_TokuiTablePath), append(out, Gbl_TokuiMirrorPath), append(out, Gbl_TokuiRecordPath);
      break;
    default:
      out = {Gbl_DheadPath, Gbl_DmeisaiPath};
      append(out, Gbl_DheadTablePath), append(out, Gbl_DheadMirrorPath), append(out, Gbl_DheadRecordPath);
      break;
  }
  // The set's log goes with its files: its records belong to them.
  out.push_back(journalOf(kind).journalPath);
  return out;
}

bool resetCounters(const Kind& k, int kind, bool ownNumbers) {
  Typ_Kanri rec;
  if (!Fnc_ReadKanri(k.lockRec, rec)) return false;
  const std::int32_t lastNumber = rec.Value1[1], storedKind = rec.Value1[3];
  rec.Value1.fill(0);
  if (kind == kInitSlips) {
    rec.Value1[1] = ownNumbers ? Gbl_DenpyoNoStart : lastNumber;
    rec.Value1[3] = ownNumbers ? Gbl_DenpyoNoKind : storedKind;
  }
  if (!records::writeAt(SLOT_KANRI, k.lockRec, rec)) return false;
  for (std::int32_t r = k.firstTable; r < k.firstTable + k.tables; ++r) {
    if (!Fnc_ReadKanri(r, rec)) return false;
    rec.Value1.fill(0);
    if (!records::writeAt(SLOT_KANRI, r, rec)) return false;
  }
  return kind != kInitSlips || Fnc_CreateScheckFile();
}

}  // namespace

journal::DataSet journalOf(int kind) { return idx::ledgerJournal(ledgerOf(kind)); }

DataInit emptyDataFiles(std::int32_t lockRec, const journal::DataSet& ds, const std::vector<std::string>& files,
                        const std::function<bool()>& reset, idx::RebuildMark* mark) {
  std::int16_t err = 0;
  if (!Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], lockRec, err)) return DataInit::Locked;
  DataInit result = DataInit::Done;
  // Every file is taken for exclusive use, not merely tested: a program started during the run
  // cannot open one and go on saving into it once it is deleted. The hold is taken again right
  // before the deletions, since closing a file of the set on the way (the log's records redone)
  // lets this process's hold on it go.
  std::vector<plat::ExclusiveUse> held(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (held[i].acquire(files[i]) == plat::kErrLocked) result = DataInit::InUse;
  if (result == DataInit::Done && mark && !mark->set()) result = DataInit::Failed;
  if (result == DataInit::Done) {
    journal::Writer w(ds);
    journal::Status s = w.begin();
    // A damaged journal is set aside by the first begin(): its set is being emptied anyway.
    const bool damaged = s == journal::Status::Damaged;
    if (damaged) s = w.begin();
    if (s != journal::Status::Ok || !reset()) {
      // Nothing has reached a file: a mark this run made would only ask for a needless rebuild.
      // Unless the journal was found damaged: the write it covered may be half in the files, and
      // with the journal set aside this run's mark is the only thing left to say so, so it stays.
      w.abandon();
      if (mark && !damaged) mark->undo();
      result = DataInit::Failed;
    } else if (!w.commit() ||
               // The emptied files flushed and the log emptied before any file goes: no record may
               // name a file that is gone.
               journal::recoverHeld(ds) != journal::Status::Ok) {
      result = DataInit::Failed;
    }
  }
  if (result == DataInit::Done)
    for (std::size_t i = 0; i < files.size(); ++i)
      if (held[i].acquire(files[i]) == plat::kErrLocked) result = DataInit::Failed;
  if (result == DataInit::Done) {
    for (const std::string& f : files) {
      plat::PathInfo info;
      if (plat::fs().info(f, info) == plat::kErrNone && info.exists && plat::fs().unlink(f) != plat::kErrNone)
        result = DataInit::Failed;
    }
    if (!files.empty() && plat::fs().syncDir(plat::folderOf(files.front())) != plat::kErrNone)
      result = DataInit::Failed;
  }
  // The mark goes only once the counters and every deletion are on the disk, and while the lock
  // still keeps the next save out; a run that failed or stopped on the way leaves it.
  if (result == DataInit::Done && mark && !mark->finish({})) result = DataInit::Failed;
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], lockRec, err);
  return result;
}

DataInit initialiseDataSet(int kind, bool ownNumbers) {
  const Kind& k = kKinds[kind];
  // Between the counters' reset and the last deletion the tables still hold the old records'
  // directories, entries and mirrors under counts of 0: a run stopped or failed there leaves the
  // ledger marked, so that every program asks for a key rebuild rather than saving into them. The
  // finished run also clears a mark that a rebuild cut short had left: the emptied tables are whole.
  idx::RebuildMark mark(ledgerOf(kind));
  return emptyDataFiles(k.lockRec, journalOf(kind), filesOf(kind), [&] { return resetCounters(k, kind, ownNumbers); },
                        &mark);
}
