#include "management/maintenance/slip_key_rebuild.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/engine.h"
#include "common/index/rebuild_mark.h"
#include "common/index/slip_search_entry.h"
#include "platform/core/recfile.h"

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kDheadWrite = SLOT_DHEAD + SLOT_WRITE;
constexpr int kTables = 5;
constexpr std::size_t kScheckBlock = 4000;
constexpr int kScheckBlocks = 37;

bool digitsOnly(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header the slip entry program could not have written: the searches must pass it over.
bool damaged(const Typ_DenpyoHead& h) {
  if (h.DelFlag > 1 || h.TeiseiKubun[0] > 1 || h.TeiseiKubun[1] > 1) return true;
  if (h.DenpyoNo.raw / Currency::kScale > 99'999'999) return true;
  if (h.Flag[0] > 1 || h.Flag[1] != 0 || h.Flag[2] > 3) return true;
  for (const codec::Text* date : {&h.NouhinDate, &h.HacchuDate, &h.JitsuNouhinDate, &h.SeikyuDate})
    if (!digitsOnly(Fnc_CutAtNulAndTrim(*date, 1))) return true;
  return false;
}

// Marks a header deleted when it has no own number or is damaged, and writes it back; a header
// past DHEAD's end (read blank) is written too, so DHEAD then holds every counted header.
bool repair(std::int32_t i, Typ_DenpyoHead& h, RetryRule& rule) {
  const bool noNumber = h.DenpyoNo.raw == 0 && Fnc_CutAtNulAndTrim(h.DenpyoNoText, 1).empty();
  if (!noNumber && !damaged(h)) return true;
  h.DelFlag = 1;
  return Fnc_PadRandomFile(kDheadWrite, i) && records::writeAt(kDheadWrite, i, h, rule) == 0;
}

// The SCHECK record of the slip's billing date, 0 for none: no date, no valid date or one before
// 2000-01-01 has no day record (the slip is still indexed).
std::int32_t billingDay(const Typ_DenpyoHead& h) {
  const std::int32_t r = ScheckRec_Day(Fnc_CutAtNulAndTrim(h.SeikyuDate, 1));
  return r > 0 ? r : 0;
}

// Adds the slips counted per day to SCHECK, each day's record written once.
bool writeDayCounts(const std::map<std::int32_t, std::int32_t>& days, RetryRule& rule) {
  for (const auto& [r, slips] : days) {
    std::int32_t count = 0;
    if (!Fnc_ReadScheck(SLOT_SCHECK_WRITE, r, count)) return false;
    count += slips;
    if (!Fnc_PadRandomFile(SLOT_SCHECK_WRITE, r) || rule.put(Gbl_FileNo[SLOT_SCHECK_WRITE], r, &count, sizeof count) != 0)
      return false;
  }
  return true;
}

int lineCount(const Typ_DenpyoHead& h) {
  return static_cast<int>(std::count_if(h.MeisaiRecNo.begin(), h.MeisaiRecNo.begin() + 9,
                                        [](std::int32_t m) { return m != 0; }));
}

// Empties the five search tables for the fill (counters 0, directories and mirrors cut) and SCHECK,
// and writes a fresh SCHECK; the caller holds the slip write lock.
bool emptyIndexes(RetryRule& rule) {
  for (int t = 0; t < kTables; ++t) {
    if (!idx::emptyTable(idx::slipTable(t, true), rule)) return false;
  }
  plat::RecordFile* scheck = fileOf(Gbl_FileNo[SLOT_SCHECK_WRITE]);
  return scheck && scheck->truncate(0) == 0 && Fnc_CreateScheckFile();
}

// The files the run writes: the fifteen index files, SCHECK, DHEAD (repaired headers) and KANRI.
std::vector<int> writtenSlots() {
  std::vector<int> slots{kKanriWrite, kDheadWrite, SLOT_SCHECK_WRITE};
  for (int t = 0; t < kTables; ++t) {
    const idx::Table d = idx::slipTable(t, true);
    slots.insert(slots.end(), {d.tableSlot, d.mirrorSlot, d.dirSlot});
  }
  return slots;
}

}  // namespace

bool Fnc_CreateScheckFile() {
  plat::RecordFile f;
  if (f.open(Gbl_ScheckPath, plat::RecordFile::Access::ReadWrite, 0) != 0) return false;
  const std::vector<char> zeros(kScheckBlock, '\0');
  bool ok = true;
  for (int k = 0; k < kScheckBlocks && ok; ++k)
    ok = f.write(static_cast<std::int64_t>(kScheckBlock) * k + 1, zeros.data(), zeros.size()) == 0;
  return f.close() == 0 && ok;
}

bool Fnc_DenpyoSearchRebuild(RebuildProgress& progress) {
  // A save cut short is rolled back first: its header must not be indexed half written.
  // A damaged journal is never applied; it waits for the next save to set it aside.
  const journal::Status left = journal::recoverOnOpen(slipJournalSet());
  if (left != journal::Status::Ok && left != journal::Status::Damaged) return false;
  bool ok = Fnc_OpenDenpyoWriteFiles() && Fnc_OpenKanriWriteFile();
  std::int16_t err = 0;
  const bool locked = ok && Fnc_RecordLock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
  ok = locked;
  idx::RebuildMark mark(idx::Ledger::Slips);
  if (ok) ok = mark.set();
  RetryRule rule;  // one budget for the whole run
  Typ_Kanri calc, denpyo;
  if (ok) ok = emptyIndexes(rule) && records::readAt(kKanriWrite, KanriRec_SeikyuCalc, calc, rule) == 0 &&
               records::readAt(kKanriWrite, KanriRec_Denpyo, denpyo, rule) == 0;
  if (ok) {
    const std::int32_t kind = denpyo.Value1[3];
    Gbl_DenpyoNoKind = static_cast<std::int16_t>(kind >= 0 && kind <= 3 ? kind : 0);
    const std::int32_t lineDate = calc.Value1[2];
    const std::int32_t n = denpyo.Value1[0];
    progress.setRange(1, n > 1 ? n : 2);
    // The tables are laid out in memory as the headers come and written once at the end, each file
    // as inserting the headers one by one in this order would leave it; the day counts likewise.
    std::vector<idx::BulkTable> tables;
    for (int t = 0; t < kTables; ++t) {
      tables.emplace_back(idx::slipTable(t, true));
      tables.back().reserve(static_cast<std::size_t>(std::max(n, 0)));
    }
    std::map<std::int32_t, std::int32_t> days;
    const Typ_DenpyoSearch cleared = Fnc_ClearDenpyoSearch();
    const RecordField key = fieldOf(&Typ_DenpyoSearch::KeyText), part2 = fieldOf(&Typ_DenpyoSearch::KeyPart2),
                      part3 = fieldOf(&Typ_DenpyoSearch::KeyPart3);
    RebuildReader reader(kDheadWrite, Typ_DenpyoHead::kSize, n, rule);
    bool step = true;
    Typ_DenpyoHead h;
    for (std::int32_t i = 1; i <= n && step; ++i) {
      progress.setCaption(rebuildCaption("伝票検索キー再構築中(", i, n));
      progress.setValue(i);
      progress.processEvents();
      if (Gbl_ReNewStop) break;
      // A header past DHEAD's end reads blank: it is marked deleted below and indexed.
      step = readRebuildRecord(reader, i, h) && repair(i, h, rule);
      if (!step) break;
      if (const std::int32_t day = billingDay(h)) ++days[day];
      // The five entries differ in their key alone (table 4 also in its two key parts): the first is
      // encoded whole, the others take its bytes with their own key fields.
      Typ_DenpyoSearch e = denpyoSearchEntry(0, h, i, lineCount(h), Gbl_DenpyoNoKind, lineDate);
      e.DelFlag = h.DelFlag;
      std::string bytes = codec::encode(e);
      tables[0].add(bytes);
      for (int t = 1; t < kTables; ++t) {
        auto put = [&](const RecordField& f, const codec::Text& cleared, const std::string& value) {
          bytes.replace(f.at, f.width, assignedFieldBytes(cleared, value, f.width));
        };
        put(key, cleared.KeyText, denpyoKeyText(t, h, Gbl_DenpyoNoKind));
        if (t == 4) {
          put(part2, cleared.KeyPart2, denpyoKeyPart2(h));
          put(part3, cleared.KeyPart3, denpyoKeyPart3(h, lineDate));
        }
        tables[static_cast<std::size_t>(t)].add(bytes);
      }
    }
    // After a stop or a failed step the tables and counts hold the headers before it.
    ok = writeDayCounts(days, rule);
    ok = ok && idx::writeTables(tables, rule);
    ok = ok && step;
  }
  // A run cut short by a stop request leaves the tables marked, as a failed one does.
  if (ok && !Gbl_ReNewStop) ok = mark.finish(writtenSlots());
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
  Fnc_CloseDenpyoWriteFiles();
  Fnc_CloseKanriWriteFile();
  return ok;
}
