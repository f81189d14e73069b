#include "common/index/rebuild.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"

std::int16_t Gbl_ReNewStop = 0;

std::string rebuildCaption(const std::string& prefix, std::int32_t n, std::int32_t count) {
  // Divided first and multiplied second, then truncated: record 1 of 3 shows 33, 2 of 3 shows 66.
  const double percent = static_cast<double>(n) / static_cast<double>(count) * 100.0;
  return prefix + std::to_string(static_cast<long long>(std::trunc(percent))) + "%)";
}

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;

struct Ledger {
  std::int32_t dataSetRec;  // KANRI: write lock and record count
  int tables;
  idx::Table (*table)(int, bool);
  const char* prefix;
  bool (*openWrite)();
  bool (*closeWrite)();
  // The entries of master record n, one per table, read under the pass's retry budget; false when
  // the read failed.
  std::function<bool(std::int32_t n, RetryRule& rule, std::vector<std::string>& entries)> entries;
};

bool productEntries(std::int32_t n, RetryRule& rule, std::vector<std::string>& out) {
  Typ_Syouhin s;
  if (!readRebuildRecord(SLOT_GOODS + SLOT_WRITE, n, s, rule)) return false;
  out.clear();
  for (const std::string* key : {&s.SyouhinNo, &s.SyouhinCode1, &s.SyouhinCode2, &s.Hinmei}) {
    Typ_SyouhinSearch e = Fnc_ClearSyouhinSearch();
    e.KeyText = *key;  // a shorter field is padded with blanks to the key's width
    e.RecNo = n;
    e.Hinmei = s.Hinmei;
    out.push_back(codec::encode(e));
  }
  return true;
}

bool customerEntries(std::int32_t n, RetryRule& rule, std::vector<std::string>& out) {
  Typ_Tokuisaki c;
  if (!readRebuildRecord(SLOT_TOKUI + SLOT_WRITE, n, c, rule)) return false;
  out.clear();
  for (const std::string* key : {&c.TokuisakiNo, &c.CompanyName, &c.ShopName}) {
    Typ_TokuisakiSearch e = Fnc_ClearTokuisakiSearch();
    e.KeyText = *key;
    e.RecNo = n;
    e.CompanyName = c.CompanyName;
    e.ShopName = c.ShopName;
    out.push_back(codec::encode(e));
  }
  return true;
}

// Empties the ledger's search tables, mirrors and directories and sets their counters to 0; the
// caller holds the ledger's lock.
bool emptyTables(const Ledger& l, RetryRule& rule) {
  for (int t = 0; t < l.tables; ++t) {
    const idx::Table d = l.table(t, true);
    for (int slot : {d.tableSlot, d.mirrorSlot, d.dirSlot}) {
      plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
      if (!f || f->truncate(0) != 0) return false;
    }
    Typ_Kanri k;
    if (records::readAt(kKanriWrite, d.counterRec, k, rule) != 0) return false;
    k.Value1.fill(0);
    if (records::writeAt(kKanriWrite, d.counterRec, k, rule) != 0) return false;
  }
  return true;
}

bool rebuild(const Ledger& l, RebuildProgress& progress) {
  bool ok = l.openWrite() && Fnc_OpenKanriWriteFile();
  std::int16_t err = 0;
  bool locked = ok && Fnc_RecordLock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  ok = locked;
  RetryRule rule;  // one budget for the pass's own reads and writes
  Typ_Kanri dataSet;
  if (ok) ok = emptyTables(l, rule) && records::readAt(kKanriWrite, l.dataSetRec, dataSet, rule) == 0;
  if (ok) {
    const std::int32_t count = dataSet.Value1[0];
    progress.setRange(1, count <= 1 ? 2 : count);
    // The tables are laid out in memory as the records come and written once at the end, each file
    // as inserting the records one by one in this order would leave it.
    std::vector<idx::BulkTable> tables;
    for (int t = 0; t < l.tables; ++t) {
      tables.emplace_back(l.table(t, true));
      tables.back().reserve(static_cast<std::size_t>(std::max(count, 0)));
    }
    std::vector<std::string> entries;
    bool read = true;
    for (std::int32_t n = 1; n <= count && read; ++n) {
      progress.setCaption(rebuildCaption(l.prefix, n, count));
      progress.setValue(n);
      progress.processEvents();
      if (Gbl_ReNewStop) break;
      read = l.entries(n, rule, entries);
      if (read)
        for (int t = 0; t < l.tables; ++t) tables[static_cast<std::size_t>(t)].add(entries[static_cast<std::size_t>(t)]);
    }
    // After a stop or a failed read the tables hold the records before it.
    for (const idx::BulkTable& table : tables) ok = ok && table.write(rule);
    ok = ok && read;
  }
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  l.closeWrite();
  Fnc_CloseKanriWriteFile();
  return ok;
}

}  // namespace

bool Fnc_SyouhinSearchRebuild(RebuildProgress& progress) {
  static const Ledger products{KanriRec_Syouhin,
                               4,
                               idx::productTable,
                               "商品検索キー再構築中(",
                               Fnc_OpenSyouhinWriteFiles,
                               Fnc_CloseSyouhinWriteFiles,
                               productEntries};
  return rebuild(products, progress);
}

bool Fnc_TokuisakiSearchRebuild(RebuildProgress& progress) {
  static const Ledger customers{KanriRec_Tokuisaki,
                                3,
                                idx::customerTable,
                                "得意先検索キー再構築中(",
                                Fnc_OpenTokuisakiWriteFiles,
                                Fnc_CloseTokuisakiWriteFiles,
                                customerEntries};
  return rebuild(customers, progress);
}
