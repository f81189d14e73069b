#include "management/maintenance/data_set_check.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/rebuild.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/filesystem.h"

namespace {

// The backup's files opened read-only in the read bank's slots, in the place of the data folder's,
// so that the index engine's own check reads the backup's search tables against the backup's
// management file (and looks for a rebuild mark beside the backup's files, not the data folder's).
// The slots' own files, should any be open, are put back as they were.
class BackupInSlots {
 public:
  BackupInSlots(const std::vector<std::string>& backups, const std::vector<int>& slots) : slots_(slots) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const int slot = slots_[i];
      saved_.push_back(Gbl_FileNo[slot]);
      Gbl_FileNo[slot] = 0;
      std::int16_t no = 0, err = 0;
      if (Fnc_FileOpenRandom(slotLabel(slot), backups[i], no, true, kAccessRead, kLockShared,
                             static_cast<std::int16_t>(slotRecordLength(slot)), err))
        Gbl_FileNo[slot] = no;
      else
        opened_ = false;
    }
  }
  ~BackupInSlots() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      std::int16_t err = 0;
      if (Gbl_FileNo[slots_[i]] != 0) Fnc_FileClose(Gbl_FileNo[slots_[i]], err);
      Gbl_FileNo[slots_[i]] = saved_[i];
    }
  }
  BackupInSlots(const BackupInSlots&) = delete;
  BackupInSlots& operator=(const BackupInSlots&) = delete;
  bool opened() const { return opened_; }

 private:
  std::vector<int> slots_;
  std::vector<std::int16_t> saved_;
  bool opened_ = true;
};

// The slot of each file of the data set, in the set's order.
std::vector<int> dataSetSlots(const std::vector<std::string>& data) {
  std::vector<int> out;
  for (const std::string& path : data) {
    int slot = -1;
    for (int s = 0; s < SLOT_WRITE && slot < 0; ++s)
      if (slotPath(s) == path) slot = s;
    out.push_back(slot);
  }
  return out;
}

// A record file as long as the counts of the management file beside it: every record they count
// there (a file with fewer was cut, emptied or taken at another time), and no more than the next
// write could have added ahead of its count (a file with more belongs to another management file).
bool countsAgree(const CountedMasterFile& c, std::int64_t bytes) {
  Typ_Kanri k;
  if (!records::readAt(SLOT_KANRI, c.kanriRec, k)) return false;
  const std::int64_t counted = k.Value1[static_cast<std::size_t>(c.value)];
  const int recLen = slotRecordLength(c.slot);
  const std::int64_t held = (bytes + recLen - 1) / recLen;  // a last record as long as its type counts
  return counted >= 0 && held >= counted && held <= counted + c.ahead;
}

// Every search table as the engine's own check judges it (idx::checkTable): its blocks within the
// counters and its directory keys where the searches and the insertion need them, every entry's
// mirror pointing at it, no mirror value beyond the record count, every record within the count
// with its entry, and every entry holding the key the key rebuild makes from the record it names
// and the record's deleted mark. A table, mirror or directory cut or emptied, of another management
// file or of another time (the tables of one backup beside the records of another), or a master
// file whose records are not those its tables were made from, fails it (KeysDamaged; Other where a
// master record could not be read). A table with a file missing (in slots[i] where missing[i]) is
// one of an empty ledger, which holds no entry to look at. Slip entries keyed under another invoice
// line date kind than the management file's (saved before the setting changed, the slip keys not
// rebuilt since) are whole: slipKeysToRebuild, where given, is set for them.
CopyFault tablesFault(std::string& concerned, const std::vector<std::string>& backups, const std::vector<int>& slots,
                      const std::vector<bool>& missing, bool* slipKeysToRebuild) {
  const struct {
    idx::Ledger ledger;
    idx::Table (*table)(int, bool);
    int count;
    int masterSlot;
  } ledgers[] = {{idx::Ledger::Products, idx::productTable, 4, SLOT_GOODS},
                 {idx::Ledger::Customers, idx::customerTable, 3, SLOT_TOKUI},
                 {idx::Ledger::Slips, idx::slipTable, 5, SLOT_DHEAD}};
  auto fileOfSlot = [&](int slot) {
    return static_cast<std::size_t>(std::find(slots.begin(), slots.end(), slot) - slots.begin());
  };
  auto isMissing = [&](int slot) {
    const std::size_t at = fileOfSlot(slot);
    return at < missing.size() && missing[at];
  };
  // The slip tables' order, and the own numbers that key the first, follow the allocation kind of
  // the management file they belong to, which need not be the one the program has open.
  Typ_Kanri denpyo, calc;
  if (!records::readAt(SLOT_KANRI, KanriRec_Denpyo, denpyo) || !records::readAt(SLOT_KANRI, KanriRec_SeikyuCalc, calc)) {
    concerned = backups.front();
    return CopyFault::Other;
  }
  const std::int32_t storedKind = denpyo.Value1[kDenpyoNoKindValue];
  struct KindOfTheSet {
    std::int16_t kept = Gbl_DenpyoNoKind;
    ~KindOfTheSet() { Gbl_DenpyoNoKind = kept; }
  } kindKept;
  Gbl_DenpyoNoKind = static_cast<std::int16_t>(storedKind >= 0 && storedKind <= 3 ? storedKind : 0);
  RetryRule rule;
  for (const auto& l : ledgers) {
    // The records' keys as the ledger's rebuild makes them (the slips' with the management file's
    // invoice line date), for as many records as the management file counts.
    Typ_Kanri counts;
    if (!records::readAt(SLOT_KANRI, l.table(0, false).dataSetRec, counts)) {
      concerned = backups.front();
      return CopyFault::Other;
    }
    const auto count = static_cast<std::size_t>(std::max(counts.Value1[0], 0));
    std::optional<LedgerFields> fields;
    std::optional<SlipTableKeys> slipKeys;
    concerned = backups[fileOfSlot(l.masterSlot)];
    if (l.ledger == idx::Ledger::Slips) {
      if (!slipKeys.emplace().make(SLOT_DHEAD, static_cast<std::int32_t>(count), Gbl_DenpyoNoKind, calc.Value1[2], rule))
        return CopyFault::Other;
    } else {
      fields.emplace(l.ledger);
      fields->reserve(count);
      constexpr std::size_t kRun = 4096;
      while (fields->size() < count) {
        const std::size_t n = std::min(kRun, count - fields->size());
        if (fields->read(l.masterSlot, n, rule) != n) return CopyFault::Other;
      }
    }
    for (int t = 0; t < l.count; ++t) {
      const idx::Table table = l.table(t, false);
      if (isMissing(table.tableSlot) || isMissing(table.mirrorSlot) || isMissing(table.dirSlot)) continue;
      idx::BulkTable::KeyFieldsOf keyOf;
      if (fields) keyOf = ledgerKeyFields(*fields, t);
      const idx::TableCheck judged = idx::checkTable(table, [&](std::int32_t rec) {
        const auto k = static_cast<std::size_t>(rec - 1);
        return slipKeys ? slipKeys->entry(t, k) : idx::RecordEntry{.keyFields = keyOf(k)};
      });
      if (judged.problems.empty()) {
        if (judged.keyedUnderOtherSetting > 0 && slipKeysToRebuild) *slipKeysToRebuild = true;
        continue;
      }
      concerned = backups[fileOfSlot(table.tableSlot)];
      return CopyFault::KeysDamaged;
    }
  }
  concerned.clear();
  return CopyFault::None;
}

}  // namespace

namespace {

bool countedMaster(int slot) {
  return std::any_of(std::begin(kCountedMasterFiles), std::end(kCountedMasterFiles),
                     [slot](const CountedMasterFile& c) { return c.slot == slot; });
}

// Whether the management file open in SLOT_KANRI counts what the file in `slot` would hold, so
// that it cannot be missing: a search table, its mirror and its directory where the ledger counts
// a record (each has its entry in every table) or the table a block or region; SCHECK where a slip
// is counted. (A master file holds what its own count says, which countsAgree looks at.)
bool countsNeed(int slot) {
  const struct {
    idx::Table (*table)(int, bool);
    int count;
  } ledgers[] = {{idx::productTable, 4}, {idx::customerTable, 3}, {idx::slipTable, 5}};
  Typ_Kanri k;
  auto counts = [&](std::int32_t rec, std::initializer_list<int> values) {
    if (!records::readAt(SLOT_KANRI, rec, k)) return true;
    return std::any_of(values.begin(), values.end(), [&](int v) { return k.Value1[static_cast<std::size_t>(v)] != 0; });
  };
  if (slot == SLOT_SCHECK) return counts(KanriRec_Denpyo, {kDenpyoHeadCount});
  for (const auto& l : ledgers)
    for (int t = 0; t < l.count; ++t) {
      const idx::Table table = l.table(t, false);
      if (slot == table.tableSlot || slot == table.mirrorSlot || slot == table.dirSlot)
        return counts(table.dataSetRec, {0}) || counts(table.counterRec, {0, 1});
    }
  return false;
}

}  // namespace

CopyFault managementFault(const std::string& kanri, std::string& concerned) {
  concerned = kanri;
  if (Fnc_ProbeKanriFile(kanri) != KanriFileState::Whole) return CopyFault::ManagementDamaged;
  int fd = -1;
  if (plat::fs().open(kanri, plat::kOpenRead, fd) != plat::kErrNone) return CopyFault::Other;
  std::string bytes(Typ_Kanri::kSize, '\0');
  const int rc = plat::fs().preadFull(fd, bytes.data(), bytes.size(), std::int64_t{KanriRec_Winfo - 1} * 256);
  plat::fs().close(fd);
  if (rc != plat::kErrNone) return CopyFault::Other;
  Typ_Kanri winfo;
  codec::decode(bytes, winfo);
  if (winfo.Item[kWinfoVersionItem] != kDataVersion) return CopyFault::Other;
  concerned.clear();
  return CopyFault::None;
}

CopyFault setRecordsFault(const std::vector<std::string>& files, std::string& concerned,
                          std::vector<bool>* emptyWhereMissing, bool* slipKeysToRebuild) {
  const std::vector<int> slots = dataSetSlots(dataSetFiles());
  std::vector<std::int64_t> sizes(files.size());
  std::vector<std::string> present;
  std::vector<int> presentSlots;
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < files.size(); ++i) {
    concerned = files[i];
    plat::PathInfo pi;
    if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone) return CopyFault::Other;
    if (!pi.exists) {
      missing.push_back(i);
      continue;
    }
    if (slots[i] < 0) return CopyFault::Other;
    if (i > 0 && !wholeRecordsOf(slots[i], pi.size))
      return countedMaster(slots[i]) ? CopyFault::ManagementDamaged : CopyFault::KeysDamaged;
    // No save writes SCHECK past the record of 9999-12-31: a longer one was grown by something else
    // (a hole, garbage), and its copy would run until the backup's disk is full.
    if (slots[i] == SLOT_SCHECK && pi.size > std::int64_t{kScheckLastRec} * slotRecordLength(SLOT_SCHECK))
      return CopyFault::KeysDamaged;
    sizes[i] = pi.size;
    present.push_back(files[i]);
    presentSlots.push_back(slots[i]);
  }
  BackupInSlots opened(present, presentSlots);
  concerned = files.front();
  if (!opened.opened()) return CopyFault::Other;
  // A missing master file holds none of the records counted in it.
  for (const CountedMasterFile& c : kCountedMasterFiles) {
    const std::size_t i = static_cast<std::size_t>(std::find(slots.begin(), slots.end(), c.slot) - slots.begin());
    concerned = files[i];
    if (!countsAgree(c, sizes[i])) return CopyFault::ManagementDamaged;
  }
  std::vector<bool> empty(files.size(), false);
  for (const std::size_t i : missing) {
    concerned = files[i];
    if (!emptyWhereMissing || i == 0) return CopyFault::Other;
    if (countsNeed(slots[i])) return CopyFault::KeysDamaged;
    empty[i] = true;
  }
  if (const CopyFault keys = tablesFault(concerned, files, slots, empty, slipKeysToRebuild); keys != CopyFault::None)
    return keys;
  if (emptyWhereMissing) *emptyWhereMissing = std::move(empty);
  concerned.clear();
  return CopyFault::None;
}

