#include "management/maintenance/data_init.h"

#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "management/kanri_file.h"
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
      out.push_back(plat::folderOf(Gbl_GoodsPath) + "/GOODS.JNL");
      break;
    case kInitCustomers:
      out = {Gbl_TokuiPath, Gbl_Tokui2Path};
      append(out, Gbl_TokuiTablePath), append(out, Gbl_TokuiMirrorPath), append(out, Gbl_TokuiRecordPath);
      out.push_back(plat::folderOf(Gbl_TokuiPath) + "/TOKUI.JNL");
      break;
    default:
      out = {Gbl_DheadPath, Gbl_DmeisaiPath};
      append(out, Gbl_DheadTablePath), append(out, Gbl_DheadMirrorPath), append(out, Gbl_DheadRecordPath);
      out.push_back(slipJournalSet().journalPath);
      break;
  }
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

DataInit emptyDataFiles(std::int32_t lockRec, const std::vector<std::string>& files, const std::function<bool()>& reset) {
  std::int16_t err = 0;
  if (!Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], lockRec, err)) return DataInit::Locked;
  DataInit result = DataInit::Done;
  for (const std::string& f : files)
    if (plat::isFileInUse(f)) result = DataInit::InUse;
  if (result == DataInit::Done) {
    for (const std::string& f : files) {
      plat::PathInfo info;
      if (plat::fs().info(f, info) == plat::kErrNone && info.exists && plat::fs().unlink(f) != plat::kErrNone)
        result = DataInit::Failed;
    }
    if (result == DataInit::Done && !reset()) result = DataInit::Failed;
  }
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], lockRec, err);
  return result;
}

DataInit initialiseDataSet(int kind, bool ownNumbers) {
  const Kind& k = kKinds[kind];
  return emptyDataFiles(k.lockRec, filesOf(kind), [&] { return resetCounters(k, kind, ownNumbers); });
}
