#include "common/index/rebuild_mark.h"

#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/staged_writes.h"

namespace idx {
namespace {

// Runs of this program holding each ledger's mark (an import holds it around its own rebuild).
std::array<int, 3> heldHere{};

int& holds(Ledger l) { return heldHere[static_cast<std::size_t>(l)]; }

bool exists(const std::string& path) {
  plat::PathInfo info;
  return plat::fs().info(path, info) == plat::kErrNone && info.exists;
}

// A file named `name` beside the ledger's master file (as open in this program, else as its path
// names it); empty when no folder is known (never one in the current folder).
std::string besideMaster(Ledger l, const char* name) {
  const std::string* path = &Gbl_DheadPath;
  int slot = SLOT_DHEAD;
  if (l == Ledger::Products) path = &Gbl_GoodsPath, slot = SLOT_GOODS;
  if (l == Ledger::Customers) path = &Gbl_TokuiPath, slot = SLOT_TOKUI;
  std::string master = *path;
  for (int s : {slot, slot + SLOT_WRITE})
    if (const plat::RecordFile* f = fileOf(Gbl_FileNo[s])) master = f->path();
  if (master.empty()) return {};
  return plat::folderOf(master) + "/" + name;
}

}  // namespace

std::string rebuildMarkPath(Ledger l) {
  return besideMaster(l, l == Ledger::Products ? "GOODS.REBUILD" : l == Ledger::Customers ? "TOKUI.REBUILD" : "DENPYO.REBUILD");
}

journal::DataSet ledgerJournal(Ledger l) {
  return l == Ledger::Slips ? slipJournalSet() : l == Ledger::Products ? productJournalSet() : customerJournalSet();
}

bool ledgerOfDataSet(std::int32_t dataSetRec, Ledger& l) {
  switch (dataSetRec) {
    case KanriRec_Syouhin: l = Ledger::Products; return true;
    case KanriRec_Tokuisaki: l = Ledger::Customers; return true;
    case KanriRec_Denpyo: l = Ledger::Slips; return true;
    default: return false;
  }
}

namespace {

// What the last look for each ledger's mark found, within one staged write. The mark is set and
// cleared only under the data set's write lock, which the stage's writer holds until its commit:
// every table of a save asks, and the answer cannot change between them.
struct MarkSeen {
  std::uint64_t epoch = 0;  // the stage epoch it was learnt in (0: never)
  std::string path;
  bool marked = false;
};
std::array<MarkSeen, 3> seen{};

MarkSeen& seenFor(Ledger l) { return seen[static_cast<std::size_t>(l)]; }
void forgetSeen(Ledger l) { seenFor(l).epoch = 0; }

}  // namespace

bool rebuildMarked(Ledger l) {
  if (holds(l) > 0) return false;
  std::string path = rebuildMarkPath(l);
  if (path.empty()) return false;
  MarkSeen& s = seenFor(l);
  const bool staging = plat::activeStage() != nullptr;
  if (staging && s.epoch == plat::stageEpoch() && s.path == path) return s.marked;
  const bool marked = exists(path);
  if (staging) s = MarkSeen{plat::stageEpoch(), std::move(path), marked};
  return marked;
}

bool clearRebuildMark(Ledger l) {
  forgetSeen(l);
  const std::string path = rebuildMarkPath(l);
  if (path.empty() || !exists(path)) return true;
  return plat::fs().unlink(path) == plat::kErrNone && plat::fs().syncDir(plat::folderOf(path)) == plat::kErrNone;
}

RebuildMark::~RebuildMark() {
  if (held_) --holds(ledger_);
}

bool RebuildMark::set() {
  forgetSeen(ledger_);
  const std::string path = rebuildMarkPath(ledger_);
  if (path.empty()) return false;
  hadMark_ = exists(path);
  // The file and the folder entry are both on the disk before the run empties anything.
  if (!hadMark_ && plat::fs().writeWhole(path, "") != plat::kErrNone) return false;
  if (plat::fs().syncDir(plat::folderOf(path)) != plat::kErrNone) return false;
  if (!held_) ++holds(ledger_);
  held_ = true;
  return true;
}

bool RebuildMark::finish(const std::vector<int>& written) {
  // Every table written must be on the disk before the mark that covers it goes. The files are
  // flushed together, so that the disk writes them side by side rather than one after another.
  std::vector<int> fds;
  for (int slot : written)
    if (const plat::RecordFile* f = fileOf(Gbl_FileNo[slot]); f && f->isOpen()) fds.push_back(f->descriptor());
  if (plat::fs().dataSyncAll(fds.data(), fds.size()) != plat::kErrNone) return false;
  return clearRebuildMark(ledger_);
}

void RebuildMark::undo() {
  if (held_ && !hadMark_) clearRebuildMark(ledger_);
}

}  // namespace idx
