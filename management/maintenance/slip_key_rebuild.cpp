#include "management/maintenance/slip_key_rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <thread>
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
bool needsRepair(const Typ_DenpyoHead& h) {
  const bool noNumber = h.DenpyoNo.raw == 0 && Fnc_CutAtNulAndTrim(h.DenpyoNoText, 1).empty();
  return noNumber || damaged(h);
}

bool repair(std::int32_t i, Typ_DenpyoHead& h, RetryRule& rule) {
  if (!needsRepair(h)) return true;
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

// Reads a header's bytes into h, decoding only the text fields the rebuild looks at: the entries'
// fields and keys, the own number, the dates the repair test checks and the billing date. The other
// forty-odd text fields (totals, columns) are left as they were, so h serves the rebuild's reading
// only; a header to be written back is decoded whole.
class RebuildFieldsReader : public codec::Reader {
 public:
  RebuildFieldsReader(std::string_view bytes, const Typ_DenpyoHead& h)
      : codec::Reader(reinterpret_cast<const unsigned char*>(bytes.data())),
        needed_{&h.CompanyName, &h.ShopName,        &h.AiteDenpyoNo, &h.NouhinDate,
                &h.HacchuDate,  &h.JitsuNouhinDate, &h.DenpyoNoText, &h.SeikyuDate} {}
  using codec::Reader::cur;
  using codec::Reader::f32;
  using codec::Reader::i16;
  using codec::Reader::i32;
  using codec::Reader::i64;
  using codec::Reader::u8;
  // A field passed over is only stepped past: its bytes land in a scratch string, undecoded.
  void text(codec::Text& v, std::size_t n) {
    if (std::find(needed_.begin(), needed_.end(), &v) != needed_.end())
      codec::Reader::text(v, n);
    else
      codec::Reader::raw(skipped_, n);
  }
  void raw(std::string&, std::size_t n) { codec::Reader::raw(skipped_, n); }
  void text(auto& arr, std::size_t n) requires requires { arr.size(); } { for (auto& x : arr) text(x, n); }

 private:
  std::array<const codec::Text*, 8> needed_;
  std::string skipped_;
};

// The key fields of the five tables as the entries store them (KeyText, and for table 4 KeyPart2
// and KeyPart3 behind it), and the part of an entry that a slip's header fills: from the own number
// to the flags. Outside these and the record number every entry holds the cleared entry's bytes.
struct EntryShape {
  const Typ_DenpyoSearch cleared = Fnc_ClearDenpyoSearch();
  const std::string blank = codec::encode(cleared);
  const RecordField key = fieldOf(&Typ_DenpyoSearch::KeyText), part2 = fieldOf(&Typ_DenpyoSearch::KeyPart2),
                    part3 = fieldOf(&Typ_DenpyoSearch::KeyPart3);
  const std::size_t filledFrom = fieldOf(&Typ_DenpyoSearch::DenpyoNo).at, filledTo = part2.at;
};
const EntryShape& entryShape() {
  static const EntryShape shape;
  return shape;
}

// What the run learns of each header away from the files: whether it needs its repair, its
// billing day, the part of its entries that its header fills (the same in all five tables) and
// each table's key fields. Sized once from the header count.
struct HeaderWork {
  std::vector<std::uint8_t> repair;
  std::vector<std::int32_t> day;
  std::string filled;                         // each header's filled part
  std::array<std::string, kTables> keys;      // each table's key fields of each header
  std::array<std::size_t, kTables> widths{};  // their width a header

  explicit HeaderWork(std::size_t count) {
    const EntryShape& e = entryShape();
    repair.assign(count, 0);
    day.assign(count, 0);
    filled.resize(count * (e.filledTo - e.filledFrom));
    for (int t = 0; t < kTables; ++t) {
      const auto ti = static_cast<std::size_t>(t);
      widths[ti] = e.key.width + (t == 4 ? e.part2.width + e.part3.width : 0);
      keys[ti].resize(count * widths[ti]);
    }
  }
  // Header k's entry but for its key fields and record number.
  void makeBase(std::size_t k, char* out) const {
    const EntryShape& e = entryShape();
    const std::size_t width = e.filledTo - e.filledFrom;
    std::memcpy(out, e.blank.data(), idx::kEntrySize);
    std::memcpy(out + e.filledFrom, filled.data() + k * width, width);
  }
};

// Headers [first, first + count) of the run, whose bytes lie one after another in `heads`: decoded
// and made into what the work keeps, on up to eight threads by ranges of headers.
void workOnHeaders(std::string_view heads, std::size_t first, std::size_t count, int kind, std::int32_t lineDate,
                   HeaderWork& w) {
  const EntryShape& f = entryShape();
  const std::size_t threads =
      std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), count / 512 + 1), 1, 8);
  auto range = [&](std::size_t part) {
    const std::size_t from = count * part / threads, to = count * (part + 1) / threads;
    Typ_DenpyoHead h;
    for (std::size_t j = from; j < to; ++j) {
      const std::size_t k = first + j;
      const auto i = static_cast<std::int32_t>(k + 1);
      RebuildFieldsReader r(heads.substr(j * Typ_DenpyoHead::kSize, Typ_DenpyoHead::kSize), h);
      Typ_DenpyoHead::fields(r, h);
      if (needsRepair(h)) {
        w.repair[k] = 1;
        h.DelFlag = 1;  // as its repair leaves it
      }
      w.day[k] = billingDay(h);
      Typ_DenpyoSearch e = denpyoSearchEntry(0, h, i, lineCount(h), kind, lineDate);
      e.DelFlag = h.DelFlag;
      const std::string bytes = codec::encode(e);
      const std::size_t width = f.filledTo - f.filledFrom;
      std::memcpy(w.filled.data() + k * width, bytes.data() + f.filledFrom, width);
      for (int t = 0; t < kTables; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        char* out = w.keys[ti].data() + k * w.widths[ti];
        if (t == 0) {
          std::memcpy(out, bytes.data() + f.key.at, f.key.width);
          continue;
        }
        auto put = [&](char* to, const codec::Text& blank, const std::string& value, std::size_t width) {
          const std::string field = assignedFieldBytes(blank, value, width);
          std::memcpy(to, field.data(), width);
        };
        put(out, f.cleared.KeyText, denpyoKeyText(t, h, kind), f.key.width);
        if (t == 4) {
          put(out + f.key.width, f.cleared.KeyPart2, denpyoKeyPart2(h), f.part2.width);
          put(out + f.key.width + f.part2.width, f.cleared.KeyPart3, denpyoKeyPart3(h, lineDate), f.part3.width);
        }
      }
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t part = 1; part < threads; ++part) workers.emplace_back(range, part);
  range(0);
  for (std::thread& t : workers) t.join();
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
    // The headers are read in record order, a batch at a time into one buffer; decoding a batch
    // and making its entries, the bulk of the work, is shared out over threads by ranges of
    // headers, and its repairs are then written on this thread in record order. The tables are
    // laid out in memory and written once, each file as inserting the headers one by one in this
    // order would leave it.
    constexpr std::size_t kBatch = 8192;
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    HeaderWork work(count);
    std::string heads;
    heads.reserve(std::min(count, kBatch) * Typ_DenpyoHead::kSize);
    RebuildReader reader(kDheadWrite, Typ_DenpyoHead::kSize, n, rule);
    bool read = true, repaired = true;
    const std::string prefix = "伝票検索キー再構築中(";
    long long shown = -1;
    std::size_t done = 0;  // headers read, made and repaired
    while (read && repaired && done < count && !Gbl_ReNewStop) {
      heads.clear();
      const std::size_t first = done;
      for (std::size_t k = first; k < count && k - first < kBatch; ++k) {
        const auto i = static_cast<std::int32_t>(k + 1);
        showRebuildRecord(progress, prefix, i, n, shown);
        progress.processEvents();
        if (Gbl_ReNewStop) break;
        std::string_view bytes;
        read = reader.read(i, bytes);
        if (!read) break;
        heads.append(bytes);
      }
      const std::size_t got = heads.size() / Typ_DenpyoHead::kSize;
      workOnHeaders(heads, first, got, Gbl_DenpyoNoKind, lineDate, work);
      // A header past DHEAD's end read blank: it is marked deleted here and indexed. A repair that
      // cannot be written ends the run with the headers before it.
      for (std::size_t j = 0; j < got; ++j, ++done) {
        if (!work.repair[first + j]) continue;
        Typ_DenpyoHead h;
        codec::decode(std::string_view(heads).substr(j * Typ_DenpyoHead::kSize, Typ_DenpyoHead::kSize), h);
        if (!(repaired = repair(static_cast<std::int32_t>(first + j + 1), h, rule))) break;
      }
    }
    const bool step = read && repaired;
    std::map<std::int32_t, std::int32_t> days;
    for (std::size_t k = 0; k < done; ++k)
      if (work.day[k]) ++days[work.day[k]];
    std::vector<idx::BulkTable> tables;
    for (int t = 0; t < kTables; ++t) tables.emplace_back(idx::slipTable(t, true));
    // Each table takes the key fields of the first `done` headers; its entries are table 0's with
    // its own key fields, made as its file is written.
    auto fill = [&](std::size_t t, idx::BulkTable& table) {
      const std::size_t width = work.widths[t];
      table.useRecords(
          done, [&work, t, width](std::size_t k) { return std::string_view(work.keys[t]).substr(k * width, width); },
          [&work](std::size_t k, char* out) { work.makeBase(k, out); });
    };
    // After a stop or a failed step the tables and counts hold the headers before it.
    ok = writeDayCounts(days, rule);
    ok = ok && idx::writeTables(tables, rule, fill);
    ok = ok && step;
  }
  // A run cut short by a stop request leaves the tables marked, as a failed one does.
  if (ok && !Gbl_ReNewStop) ok = mark.finish(writtenSlots());
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
  Fnc_CloseDenpyoWriteFiles();
  Fnc_CloseKanriWriteFile();
  return ok;
}
