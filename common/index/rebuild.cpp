#include "common/index/rebuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/msgbox.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"

std::int16_t Gbl_ReNewStop = 0;

namespace {

// Divided first and multiplied second, then truncated: record 1 of 3 shows 33, 2 of 3 shows 66.
long long rebuildPercent(std::int32_t n, std::int32_t count) {
  const double percent = static_cast<double>(n) / static_cast<double>(count) * 100.0;
  return static_cast<long long>(std::trunc(percent));
}

}  // namespace

void RebuildProgress::tellDamage(const char* message) {
  plat::msgBox(message, plat::MsgIcon::Critical);
  damageTold_ = true;
}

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

// The double-byte codes that come back as themselves through decoding and encoding again (one
// character each, whose encoding is that same code): for a field made only of those, ASCII and
// half-width kana, the key a save builds is the field's own bytes, cut on a character boundary.
// Worked out from the converter itself, a lead byte's row (its 188 trail bytes) the first time a
// key holds it: the converter asks iconv once for each code a process meets, and a ledger's names
// meet a few dozen of the sixty lead bytes. The layouts ask from two threads at once.
class SameTwoBytes {
 public:
  bool has(unsigned char lead, unsigned char trail) const {
    std::call_once(rows_[lead], [&] { fillRow(lead); });
    return same_[static_cast<std::size_t>(lead << 8 | trail)];
  }

 private:
  void fillRow(unsigned char lead) const {
    if (!plat::sjis::isLeadByte(lead)) return;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!plat::sjis::isTrailByte(static_cast<unsigned char>(trail))) continue;
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = plat::sjis::decode(std::string_view(two, 2));
      const bool oneCharacter = utf8.size() >= 2 && utf8.size() <= 4 &&
                                (static_cast<unsigned char>(utf8[0]) & 0xC0) == 0xC0 &&
                                std::all_of(utf8.begin() + 1, utf8.end(), [](char c) {
                                  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
                                });
      same_[static_cast<std::size_t>(lead << 8 | trail)] =
          oneCharacter && plat::sjis::encode(utf8) == std::string_view(two, 2);
    }
  }
  mutable std::array<std::once_flag, 256> rows_;
  mutable std::array<bool, 0x10000> same_{};
};

const SameTwoBytes& sameTwoBytes() {
  static const SameTwoBytes table;
  return table;
}

}  // namespace

// The bytes as they stand, or decoded and encoded again where a character would not come back
// as itself. A key's bytes are worked out once per distinct stored key on that way; the answer
// stays valid as long as the maker.
std::string_view KeyMaker::keyBytes(std::string_view raw) {
  const auto& cleared = static_cast<const std::string&>(keyTemplate_);
  // ASCII and half-width kana are one byte a character and convert to the same bytes and back, as
  // do most double-byte characters: numbers, codes and most names need no conversion.
  bool ascii = true, pairs = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) continue;
    ascii = false;
    if (c >= 0xA1 && c <= 0xDF) continue;
    if (i + 1 < raw.size() && plat::sjis::isLeadByte(c) &&
        sameTwoBytes().has(c, static_cast<unsigned char>(raw[i + 1]))) {
      pairs = true;
      ++i;
      continue;
    }
    auto it = keys_.find(raw);
    if (it == keys_.end())
      it = keys_.emplace(std::string(raw), assignedFieldBytes(keyTemplate_, plat::sjis::decode(raw), width_)).first;
    return it->second;
  }
  // The field's own bytes, blanks understood behind them up to the width.
  if (pairs) return plat::sjis::cutBytes(raw, width_);
  return ascii && kept_ && raw == cleared ? std::string_view(*kept_) : raw.substr(0, width_);
}

// How a ledger's tables are made from its master records: the fields kept of each record, which of
// them keys each table, and which an entry copies; the cleared entry the others start from.
struct LedgerShape {
  idx::Ledger ledger;
  std::int32_t dataSetRec;  // KANRI: write lock and record count
  int tables;
  idx::Table (*table)(int, bool);
  std::size_t masterSize;
  std::vector<RecordField> kept;  // in the master record
  std::vector<std::size_t> keys;  // the kept field that keys table t
  struct Copy {
    std::size_t from;  // kept field
    RecordField to;    // in the entry
  };
  std::vector<Copy> copies;
  std::string blankEntry;
  codec::Text keyTemplate;  // the cleared entry's KeyText
  std::size_t keyWidth;
};

namespace {

template <class Entry>
RecordField keyTextOf() {
  return fieldOf<Entry>(&Entry::KeyText);
}

// A ledger's shape is made for each pass: the cleared product entry carries blanks or zeros in its
// texts depending on whether this program has opened the product files (as a save's entries do).
LedgerShape productShape() {
  const Typ_SyouhinSearch blank = Fnc_ClearSyouhinSearch();
  return LedgerShape{idx::Ledger::Products,
                     KanriRec_Syouhin,
                     4,
                     idx::productTable,
                     Typ_Syouhin::kSize,
                     {fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinNo), fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinCode1),
                      fieldOf<Typ_Syouhin>(&Typ_Syouhin::SyouhinCode2), fieldOf<Typ_Syouhin>(&Typ_Syouhin::Hinmei)},
                     {0, 1, 2, 3},
                     {{3, fieldOf<Typ_SyouhinSearch>(&Typ_SyouhinSearch::Hinmei)}},
                     codec::encode(blank),
                     blank.KeyText,
                     keyTextOf<Typ_SyouhinSearch>().width};
}

LedgerShape customerShape() {
  const Typ_TokuisakiSearch blank = Fnc_ClearTokuisakiSearch();
  return LedgerShape{idx::Ledger::Customers,
                     KanriRec_Tokuisaki,
                     3,
                     idx::customerTable,
                     Typ_Tokuisaki::kSize,
                     {fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::TokuisakiNo),
                      fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::CompanyName),
                      fieldOf<Typ_Tokuisaki>(&Typ_Tokuisaki::ShopName)},
                     {0, 1, 2},
                     {{1, fieldOf<Typ_TokuisakiSearch>(&Typ_TokuisakiSearch::CompanyName)},
                      {2, fieldOf<Typ_TokuisakiSearch>(&Typ_TokuisakiSearch::ShopName)}},
                     codec::encode(blank),
                     blank.KeyText,
                     keyTextOf<Typ_TokuisakiSearch>().width};
}

LedgerShape shapeOf(idx::Ledger ledger) { return ledger == idx::Ledger::Customers ? customerShape() : productShape(); }

// Empties the ledger's search tables and fills them from the fields: the tables laid out from their
// keys beside the writing, each entry made only as its table's file is written.
bool fillTables(const LedgerFields& fields, RetryRule& rule) {
  const LedgerShape& l = fields.shape();
  for (int t = 0; t < l.tables; ++t)
    if (!idx::emptyTable(l.table(t, true), rule)) return false;
  std::vector<idx::BulkTable> tables;
  for (int t = 0; t < l.tables; ++t) tables.emplace_back(l.table(t, true));
  auto fill = [&](std::size_t t, idx::BulkTable& table) {
    // The cleared entry takes the names copied over from the master record, their stored bytes
    // kept where the widths agree, otherwise their values encoded.
    table.useRecords(
        fields.size(), ledgerKeyFields(fields, static_cast<int>(t)),
        [&l, &fields](std::size_t i, char* out) {
          std::memcpy(out, l.blankEntry.data(), idx::kEntrySize);
          for (const LedgerShape::Copy& c : l.copies) {
            const std::string_view raw = fields.field(i, c.from);
            if (raw.size() == c.to.width)
              std::memcpy(out + c.to.at, raw.data(), raw.size());
            else
              plat::sjis::toField(plat::sjis::decode(raw), out + c.to.at, c.to.width);
          }
        });
  };
  return idx::writeTables(tables, rule, fill);
}

struct LedgerRun {
  idx::Ledger ledger;
  const char* prefix;
  bool (*openWrite)();
  bool (*closeWrite)();
  int masterSlot;  // write bank: the master file the keys are read from
};

bool rebuild(const LedgerRun& run, RebuildProgress& progress) {
  LedgerFields fields(run.ledger);
  const LedgerShape& l = fields.shape();
  // A save cut short is made whole first: its record must not be indexed half written. A damaged
  // log is never applied; it waits for the next save to set it aside.
  const journal::Status left = journal::recoverOnOpen(idx::ledgerJournal(l.ledger));
  if (left != journal::Status::Ok && left != journal::Status::Damaged) return false;
  bool ok = run.openWrite() && Fnc_OpenKanriWriteFile();
  std::int16_t err = 0;
  bool locked = ok && Fnc_RecordLock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  ok = locked;
  idx::RebuildMark mark(l.ledger);
  if (ok) ok = mark.set();
  // The tables are written afresh outside the log: whatever it still holds is redone, flushed and
  // emptied under the lock first, or a later recovery would write old records into them.
  if (ok) ok = journal::recoverHeld(idx::ledgerJournal(l.ledger)) != journal::Status::Failed;
  RetryRule rule;  // one budget for the pass's own reads and writes
  Typ_Kanri dataSet;
  if (ok) ok = records::readAt(kKanriWrite, l.dataSetRec, dataSet, rule) == 0;
  // A master file that holds fewer records than the management file counts has lost some (a copy
  // cut short, a disk that lost its blocks): its missing records would read blank, be indexed and
  // the rebuild reported whole. A customer's second part (TOKUI2) holds no key but is lost all the
  // same, and the import refuses the ledger over it on every run: a rebuild must not clear the
  // mark over it either. A negative count, which no program stores, would rebuild nothing and clear
  // the mark over every record the files hold. Only a restore mends it: the tables are left as
  // they are, under the mark, and the clerk is told.
  if (ok && !countedMastersHold(l.dataSetRec, dataSet, SLOT_WRITE)) {
    progress.tellDamage(kMsgKanriDamaged);
    ok = false;
  }
  if (ok) {
    const std::int32_t count = dataSet.Value1[0];
    progress.setRange(1, count <= 1 ? 2 : count);
    // The master records are read in record order and their keys and names kept; the tables are
    // then made from them, laid out in memory and written once, each file as inserting the records
    // one by one in this order would leave it.
    fields.reserve(static_cast<std::size_t>(std::max(count, 0)));
    bool read = true;
    const std::string prefix = run.prefix;
    long long shown = -1;
    // The records' fields are read a run at a time, once the run's progress is shown.
    constexpr std::int32_t kRun = 256;
    for (std::int32_t n = 1; n <= count && read && !Gbl_ReNewStop;) {
      std::int32_t to = n;
      for (; to <= count && to < n + kRun; ++to) {
        showRebuildRecord(progress, prefix, to, count, shown);
        progress.processEvents();
        if (Gbl_ReNewStop) break;
      }
      const auto records = static_cast<std::size_t>(to - n);
      read = fields.read(run.masterSlot, records, rule) == records;
      n = to;
    }
    // After a stop or a failed read the tables hold the records before it.
    ok = fillTables(fields, rule) && read;
  }
  // A pass cut short by a stop request leaves its tables marked, as a failed one does.
  if (ok && !Gbl_ReNewStop) ok = mark.finish(ledgerTableSlots(l.ledger));
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], l.dataSetRec, err);
  run.closeWrite();
  Fnc_CloseKanriWriteFile();
  return ok;
}

}  // namespace

LedgerFields::LedgerFields(idx::Ledger ledger) : shape_(std::make_shared<const LedgerShape>(shapeOf(ledger))) {
  const std::vector<RecordField>& kept = shape_->kept;
  std::vector<std::size_t> byOffset(kept.size());
  std::iota(byOffset.begin(), byOffset.end(), 0);
  std::sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) { return kept[a].at < kept[b].at; });
  at_.resize(kept.size());
  for (std::size_t k : byOffset) {
    at_[k] = stride_;
    stride_ += kept[k].width;
    if (!runs_.empty() && runs_.back().from + runs_.back().width == kept[k].at)
      runs_.back().width += kept[k].width;
    else
      runs_.push_back({kept[k].at, kept[k].width});
  }
}

void LedgerFields::reserve(std::size_t records) { bytes_.reserve(records * stride_); }

void LedgerFields::add(std::string_view master) {
  // The runs in the order they lie in a record's part; a record too short for them reads as zeros.
  for (const Run& run : runs_) {
    const std::string_view bytes = master.substr(std::min(run.from, master.size()), run.width);
    bytes_.append(bytes);
    bytes_.append(run.width - bytes.size(), '\0');
  }
  ++size_;
}

std::size_t LedgerFields::read(int slot, std::size_t count, RetryRule& rule) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f || count == 0) return 0;
  const std::size_t size = shape_->masterSize;
  const int len = slotRecordLength(slot);
  const std::size_t recLen = len > 0 ? static_cast<std::size_t>(len) : size;
  const auto first = static_cast<std::int64_t>(size_) + 1;
  auto keep = [&](const char* record) {
    for (const Run& run : runs_) bytes_.append(record + run.from, run.width);
    ++size_;
  };
  // Read by the system's copy, not through the file's mapping: a program just started would map
  // every page of the master file one by one for the sake of a few bytes of each record.
  readBuffer_.resize((count - 1) * recLen + size);
  if (rule.run([&] { return f->read(first, readBuffer_.data(), readBuffer_.size()); }) == 0) {
    for (std::size_t r = 0; r < count; ++r) keep(readBuffer_.data() + r * recLen);
    return count;
  }
  for (std::size_t r = 0; r < count; ++r) {
    if (rule.run([&] { return f->read(first + static_cast<std::int64_t>(r), readBuffer_.data(), size); }) != 0) return r;
    keep(readBuffer_.data());
  }
  return count;
}

std::string_view LedgerFields::field(std::size_t i, std::size_t k) const {
  return std::string_view(bytes_).substr(i * stride_ + at_[k], shape_->kept[k].width);
}

std::string_view LedgerFields::number(std::size_t i) const {
  std::string_view raw = field(i, shape_->keys[0]);
  raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return raw;
}

bool writeLedgerTables(const LedgerFields& fields, RetryRule& rule) { return fillTables(fields, rule); }

idx::BulkTable::KeyFieldsOf ledgerKeyFields(const LedgerFields& fields, int t) {
  const LedgerShape& l = fields.shape();
  const std::size_t k = l.keys[static_cast<std::size_t>(t)];
  // The keys are the master fields themselves or made once per distinct field (kept by the maker).
  return [maker = std::make_shared<KeyMaker>(l.keyTemplate, l.keyWidth), &fields, k](std::size_t i) {
    return maker->keyBytes(fields.field(i, k));
  };
}

std::vector<int> ledgerTableSlots(idx::Ledger ledger) {
  const LedgerShape l = shapeOf(ledger);
  std::vector<int> slots{kKanriWrite};
  for (int t = 0; t < l.tables; ++t) {
    const idx::Table d = l.table(t, true);
    slots.insert(slots.end(), {d.tableSlot, d.mirrorSlot, d.dirSlot});
  }
  return slots;
}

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
      if (rule_.run([&] { return f->read(n, run_.data(), run_.size()); }) == 0)
        count_ = count;
      else
        singleUntil_ = n + count - 1;  // read the records of this run one by one
    }
    if (count_ == 0) {
      run_.assign(size_, '\0');
      if (rule_.run([&] { return f->read(n, run_.data(), run_.size()); }) != 0) return false;
      count_ = 1;
    }
  }
  bytes = std::string_view(run_).substr(static_cast<std::size_t>(n - first_) * recLen_, size_);
  return true;
}

bool Fnc_SyouhinSearchRebuild(RebuildProgress& progress) {
  static const LedgerRun products{idx::Ledger::Products, "商品検索キー再構築中(", Fnc_OpenSyouhinWriteFiles,
                                  Fnc_CloseSyouhinWriteFiles, SLOT_GOODS + SLOT_WRITE};
  return rebuild(products, progress);
}

bool Fnc_TokuisakiSearchRebuild(RebuildProgress& progress) {
  static const LedgerRun customers{
      idx::Ledger::Customers,
      "得意先検索キー再構築中(",
      Fnc_OpenTokuisakiWriteFiles,
      Fnc_CloseTokuisakiWriteFiles,
      SLOT_TOKUI + SLOT_WRITE};
  return rebuild(customers, progress);
}
