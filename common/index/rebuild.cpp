#include "common/index/rebuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/sjis.h"

std::int16_t Gbl_ReNewStop = 0;

namespace {

// Divided first and multiplied second, then truncated: record 1 of 3 shows 33, 2 of 3 shows 66.
long long rebuildPercent(std::int32_t n, std::int32_t count) {
  const double percent = static_cast<double>(n) / static_cast<double>(count) * 100.0;
  return static_cast<long long>(std::trunc(percent));
}

}  // namespace

std::string rebuildCaption(const std::string& prefix, std::int32_t n, std::int32_t count) {
  return prefix + std::to_string(rebuildPercent(n, count)) + "%)";
}

void showRebuildRecord(RebuildProgress& progress, const std::string& prefix, std::int32_t n, std::int32_t count,
                       long long& shown) {
  if (const long long percent = rebuildPercent(n, count); percent != shown) {
    progress.setCaption(rebuildCaption(prefix, n, count));
    shown = percent;
  }
  progress.setValue(n);
}

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;

// The entries of a ledger's master records, made from the records' bytes: the bytes that encoding
// the entry a save builds gives (the cleared entry, the key's value assigned to its KeyText, the
// name fields copied over from the master record with their stored bytes), without decoding the
// record or encoding whole entries. A key's bytes are worked out once per distinct stored key.
class EntryMaker {
 public:
  struct Copy {
    RecordField from, to;
  };
  EntryMaker(std::string blank, codec::Text keyTemplate, RecordField key, std::size_t recNoAt, std::vector<Copy> copies)
      : entry_(std::move(blank)), keyTemplate_(std::move(keyTemplate)), key_(key), recNoAt_(recNoAt),
        copies_(std::move(copies)) {}

  // Starts the entries of master record n.
  void begin(std::string_view master, std::int32_t n) {
    std::memcpy(entry_.data() + recNoAt_, &n, sizeof n);
    for (const Copy& c : copies_) {
      const std::string_view raw = master.substr(c.from.at, c.from.width);
      // A copied field keeps its stored bytes where the widths agree; otherwise its value is encoded.
      if (c.from.width == c.to.width)
        entry_.replace(c.to.at, c.to.width, raw);
      else
        entry_.replace(c.to.at, c.to.width, plat::sjis::toField(plat::sjis::decode(raw), c.to.width));
    }
  }
  // The entry keyed by the master record's field.
  std::string_view withKey(std::string_view master, RecordField from) {
    const std::string_view raw = master.substr(from.at, from.width);
    entry_.replace(key_.at, key_.width, keyBytes(raw));
    return entry_;
  }

 private:
  // The key's value assigned to the cleared entry's KeyText, then written as the codec writes it:
  // its stored bytes while the value is the cleared one, else the value encoded to the width.
  std::string_view keyBytes(std::string_view raw) {
    const auto& cleared = static_cast<const std::string&>(keyTemplate_);
    const std::string* kept = keyTemplate_.unchangedBytes(key_.width);
    // ASCII and half-width kana are one byte a character and convert to the same bytes and back:
    // numbers, codes and kana names need no conversion.
    bool ascii = true, single = true;
    for (char ch : raw) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80) ascii = false;
      if (c >= 0x80 && (c < 0xA1 || c > 0xDF)) {
        single = false;
        break;
      }
    }
    if (single) {
      if (ascii && kept && raw == cleared) return *kept;
      scratch_.assign(raw.substr(0, key_.width));
      scratch_.resize(key_.width, ' ');
      return scratch_;
    }
    auto it = keys_.find(raw);
    if (it == keys_.end())
      it = keys_.emplace(std::string(raw), assignedFieldBytes(keyTemplate_, plat::sjis::decode(raw), key_.width)).first;
    return it->second;
  }

  std::string entry_, scratch_;
  codec::Text keyTemplate_;
  RecordField key_;
  std::size_t recNoAt_;
  std::vector<Copy> copies_;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

struct Ledger {
  std::int32_t dataSetRec;  // KANRI: write lock and record count
  int tables;
  idx::Table (*table)(int, bool);
  const char* prefix;
  bool (*openWrite)();
  bool (*closeWrite)();
  int masterSlot;  // write bank
  std::size_t masterSize;
  std::vector<RecordField> keys;  // the master record's key field of each table
  // The maker of the entries, set up at the start of a pass.
  EntryMaker (*maker)();
};

template <class Entry>
RecordField keyTextOf() {
  return fieldOf<Entry>(&Entry::KeyText);
}

EntryMaker productMaker() {
  const Typ_SyouhinSearch blank = Fnc_ClearSyouhinSearch();
  return EntryMaker(codec::encode(blank), blank.KeyText, keyTextOf<Typ_SyouhinSearch>(),
                    idx::productTable(0, true).recNoOffset,
                    {{fieldOf<Typ_Syouhin>(&Typ_Syouhin::Hinmei), fieldOf<Typ_SyouhinSearch>(&Typ_SyouhinSearch::Hinmei)}});
}

EntryMaker customerMaker() {
  const Typ_TokuisakiSearch blank = Fnc_ClearTokuisakiSearch();
  return EntryMaker(
      codec::encode(blank), blank.KeyText, keyTextOf<Typ_TokuisakiSearch>(), idx::customerTable(0, true).recNoOffset,
      {{fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::CompanyName), fieldOf<Typ_TokuisakiSearch>(&Typ_TokuisakiSearch::CompanyName)},
       {fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::ShopName), fieldOf<Typ_TokuisakiSearch>(&Typ_TokuisakiSearch::ShopName)}});
}

// Empties the ledger's search tables for the fill (counters 0, directories and mirrors cut); the
// caller holds the ledger's lock.
bool emptyTables(const Ledger& l, RetryRule& rule) {
  for (int t = 0; t < l.tables; ++t) {
    if (!idx::emptyTable(l.table(t, true), rule)) return false;
  }
  return true;
}

// The files a pass writes: the tables, their mirrors and directories, and KANRI.
std::vector<int> writtenSlots(const Ledger& l) {
  std::vector<int> slots{kKanriWrite};
  for (int t = 0; t < l.tables; ++t) {
    const idx::Table d = l.table(t, true);
    slots.insert(slots.end(), {d.tableSlot, d.mirrorSlot, d.dirSlot});
  }
  return slots;
}

bool rebuild(const Ledger& l, RebuildProgress& progress) {
  idx::Ledger marked{};
  idx::ledgerOfDataSet(l.dataSetRec, marked);
  // A save cut short is rolled back first: its record must not be indexed half written. A damaged
  // journal is never applied; it waits for the next save to set it aside.
  const journal::Status left = journal::recoverOnOpen(idx::ledgerJournal(marked));
  if (left != journal::Status::Ok && left != journal::Status::Damaged) return false;
  bool ok = l.openWrite() && Fnc_OpenKanriWriteFile();
  std::int16_t err = 0;
  bool locked = ok && Fnc_RecordLock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  ok = locked;
  idx::RebuildMark mark(marked);
  if (ok) ok = mark.set();
  RetryRule rule;  // one budget for the pass's own reads and writes
  Typ_Kanri dataSet;
  if (ok) ok = emptyTables(l, rule) && records::readAt(kKanriWrite, l.dataSetRec, dataSet, rule) == 0;
  if (ok) {
    const std::int32_t count = dataSet.Value1[0];
    progress.setRange(1, count <= 1 ? 2 : count);
    // The master records are read in record order; the tables are then made from them, laid out
    // in memory and written once, each file as inserting the records one by one in this order
    // would leave it. Each table's entries are made by the thread that lays the table out.
    std::vector<idx::BulkTable> tables;
    for (int t = 0; t < l.tables; ++t) tables.emplace_back(l.table(t, true));
    std::string masters;
    masters.reserve(static_cast<std::size_t>(std::max(count, 0)) * l.masterSize);
    RebuildReader reader(l.masterSlot, l.masterSize, count, rule);
    bool read = true;
    const std::string prefix = l.prefix;
    long long shown = -1;
    for (std::int32_t n = 1; n <= count && read; ++n) {
      showRebuildRecord(progress, prefix, n, count, shown);
      progress.processEvents();
      if (Gbl_ReNewStop) break;
      std::string_view master;
      read = reader.read(n, master);
      if (read) masters.append(master);
    }
    // After a stop or a failed read the tables hold the records before it.
    const std::vector<EntryMaker> makers(static_cast<std::size_t>(l.tables), l.maker());
    auto fill = [&](std::size_t t, idx::BulkTable& table) {
      EntryMaker maker = makers[t];
      const std::size_t records = masters.size() / l.masterSize;
      table.reserve(records);
      for (std::size_t i = 0; i < records; ++i) {
        const std::string_view master = std::string_view(masters).substr(i * l.masterSize, l.masterSize);
        maker.begin(master, static_cast<std::int32_t>(i + 1));
        table.add(maker.withKey(master, l.keys[t]));
      }
    };
    ok = ok && idx::writeTables(tables, rule, fill);
    ok = ok && read;
  }
  // A pass cut short by a stop request leaves its tables marked, as a failed one does.
  if (ok && !Gbl_ReNewStop) ok = mark.finish(writtenSlots(l));
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  l.closeWrite();
  Fnc_CloseKanriWriteFile();
  return ok;
}

}  // namespace

std::string assignedFieldBytes(const codec::Text& cleared, const std::string& value, std::size_t width) {
  codec::Text field = cleared;
  field = value;
  if (const std::string* kept = field.unchangedBytes(width)) return *kept;
  return plat::sjis::toField(value, width);
}

RebuildReader::RebuildReader(int slot, std::size_t recordSize, std::int32_t last, RetryRule& rule)
    : slot_(slot), size_(recordSize), last_(last), rule_(rule) {
  const int len = slotRecordLength(slot);
  recLen_ = len > 0 ? static_cast<std::size_t>(len) : recordSize;
}

bool RebuildReader::read(std::int32_t n, std::string_view& bytes) {
  constexpr std::int32_t kRun = 256;
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot_]);
  if (!f) return false;
  if (n < first_ || n >= first_ + count_) {
    first_ = n;
    count_ = 0;
    if (n > singleUntil_) {
      const std::int32_t count = std::min(kRun, std::max(last_ - n + 1, 1));
      run_.assign(static_cast<std::size_t>(count - 1) * recLen_ + size_, '\0');
      const plat::RecordFile::ReadPiece piece{n, run_.data(), run_.size()};
      if (rule_.run([&] { return f->readBatch({&piece, 1}); }) == 0)
        count_ = count;
      else
        singleUntil_ = n + count - 1;  // read the records of this run one by one
    }
    if (count_ == 0) {
      run_.assign(size_, '\0');
      const plat::RecordFile::ReadPiece piece{n, run_.data(), run_.size()};
      if (rule_.run([&] { return f->readBatch({&piece, 1}); }) != 0) return false;
      count_ = 1;
    }
  }
  bytes = std::string_view(run_).substr(static_cast<std::size_t>(n - first_) * recLen_, size_);
  return true;
}

bool Fnc_SyouhinSearchRebuild(RebuildProgress& progress) {
  static const Ledger products{KanriRec_Syouhin,
                               4,
                               idx::productTable,
                               "商品検索キー再構築中(",
                               Fnc_OpenSyouhinWriteFiles,
                               Fnc_CloseSyouhinWriteFiles,
                               SLOT_GOODS + SLOT_WRITE,
                               Typ_Syouhin::kSize,
                               {fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinNo), fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinCode1),
                                fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinCode2), fieldOf<Typ_Syouhin>(&Typ_Syouhin::Hinmei)},
                               productMaker};
  return rebuild(products, progress);
}

bool Fnc_TokuisakiSearchRebuild(RebuildProgress& progress) {
  static const Ledger customers{KanriRec_Tokuisaki,
                                3,
                                idx::customerTable,
                                "得意先検索キー再構築中(",
                                Fnc_OpenTokuisakiWriteFiles,
                                Fnc_CloseTokuisakiWriteFiles,
                                SLOT_TOKUI + SLOT_WRITE,
                                Typ_Tokuisaki::kSize,
                                {fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::TokuisakiNo),
                                 fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::CompanyName),
                                 fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::ShopName)},
                                customerMaker};
  return rebuild(customers, progress);
}
