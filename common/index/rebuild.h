#pragma once
// Rebuilding the product and customer search tables from their master files (GOODS; TOKUI, whose
// second part TOKUI2 holds no key). A rebuild holds the ledger's write lock (KANRI record 3 for
// products, 2 for customers) from emptying the tables to the last record, so a save by another
// program cannot slip in between and be indexed twice; it then inserts the keys of every master
// record 1..count in record order, one table after the other. It shows its progress once per
// record and ends early, with the records so far fully indexed, when Gbl_ReNewStop is set.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/rebuild_mark.h"

// Set by the management program's rebuild window when the user asks to stop; read (never written)
// once per master record, after pending window events have run.
extern std::int16_t Gbl_ReNewStop;

// Where a rebuild shows how far it is: a label and a bar from min to max, and the window's event
// processing.
class RebuildProgress {
 public:
  virtual ~RebuildProgress() = default;
  virtual void setCaption(const std::string& text) = 0;
  virtual void setRange(int min, int max) = 0;
  virtual void setValue(int value) = 0;
  // Lets the window run its pending events (a close request may set the stop flag).
  virtual void processEvents() = 0;

  // For a run that ends on damage in the data folder, which only the clerk can mend: shows the
  // message (critical) and remembers it, so that the window that started the run adds no second
  // message of its own for the same fault.
  void tellDamage(const char* message);
  bool damageTold() const { return damageTold_; }

 private:
  bool damageTold_ = false;
};

// True when the pass ended, after the last record or after a stop request; false when the files
// did not open, the lock was not obtained or a read, write or insertion failed (the caller reports
// it; the tables then hold the records before the failing one). A master file shorter than its
// count (for customers TOKUI or TOKUI2), or a negative count, is damage: the pass says so itself
// (kMsgKanriDamaged, through progress.tellDamage), writes no table and leaves the ledger marked.
// Opens and closes the ledger's write set and KANRI's write handle itself.
bool Fnc_SyouhinSearchRebuild(RebuildProgress& progress);
bool Fnc_TokuisakiSearchRebuild(RebuildProgress& progress);

// The progress text of record n of count: prefix, the whole percent (truncated), "%)".
std::string rebuildCaption(const std::string& prefix, std::int32_t n, std::int32_t count);

// Shows record n of count: its caption, made only when its percent differs from the one shown
// (a label then showing the very text it shows), and the bar's value. shown: the percent shown
// so far, -1 before the first record.
void showRebuildRecord(RebuildProgress& progress, const std::string& prefix, std::int32_t n, std::int32_t count,
                       long long& shown);

// Where a field lies in its record type's bytes, found by walking the fields as the codec does.
struct RecordField {
  std::size_t at = 0, width = 0;
};
namespace rebuild_detail {
struct FieldFinder {
  const void* target;
  std::size_t off = 0;
  RecordField found;
  void hit(const void* p, std::size_t n) {
    if (p == target) found = {off, n};
    off += n;
  }
  void i16(std::int16_t& v) { hit(&v, 2); }
  void i32(std::int32_t& v) { hit(&v, 4); }
  void i64(std::int64_t& v) { hit(&v, 8); }
  void u8(std::uint8_t& v) { hit(&v, 1); }
  void f32(float& v) { hit(&v, 4); }
  void cur(Currency& v) { hit(&v, 8); }
  void text(std::string& v, std::size_t n) { hit(&v, n); }
  void text(codec::Text& v, std::size_t n) { hit(&v, n); }
  void raw(std::string& v, std::size_t n) { hit(&v, n); }
  void i16(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i16(x); }
  void i32(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i32(x); }
  void u8(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) u8(x); }
  void cur(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) cur(x); }
  void text(auto& arr, std::size_t n) requires requires { arr.size(); } { for (auto& x : arr) text(x, n); }
};
}  // namespace rebuild_detail
template <class T, class M>
RecordField fieldOf(M T::*member) {
  T rec{};
  rebuild_detail::FieldFinder f{&(rec.*member), 0, {}};
  T::fields(f, rec);
  return f.found;
}

// The bytes the codec writes for a text field of `width` bytes that held `cleared` (as a cleared
// record holds it) and was then assigned `value`: the cleared field's stored bytes while the value
// is what they decoded to, otherwise the value encoded to the width. A whole entry need not be
// encoded again to change its key.
std::string assignedFieldBytes(const codec::Text& cleared, const std::string& value, std::size_t width);

// The KeyText bytes of entries keyed by a master record's field, made from the field's stored bytes:
// what encoding the entry a save builds gives (the cleared entry's KeyText, the key's value
// assigned to it), without decoding the record or encoding whole entries. The answer is a view of
// the field itself where that is what the save would store (blanks understood behind a shorter
// view), else of bytes the maker keeps, valid as long as the maker.
class KeyMaker {
 public:
  KeyMaker(codec::Text keyTemplate, std::size_t width)
      : keyTemplate_(std::move(keyTemplate)), width_(width), kept_(keyTemplate_.unchangedBytes(width_)) {}
  KeyMaker(const KeyMaker&) = delete;  // kept_ points into its own keyTemplate_
  KeyMaker& operator=(const KeyMaker&) = delete;
  std::string_view keyBytes(std::string_view raw);

 private:
  codec::Text keyTemplate_;
  std::size_t width_;
  const std::string* kept_;  // the cleared KeyText's stored bytes
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

// Reads a ledger's records in ascending order for a rebuild, a run of records at a time by the
// system's copy (one test of the range for the run, not one per record; the file's pages are not
// mapped one by one into a program that reads each once). A run that cannot be read
// is read again record by record, so that a failure falls on the record that causes it, as reading
// each record on its own would. A record past the end of the file reads as zero bytes (blank).
class RebuildReader {
 public:
  RebuildReader(int slot, std::size_t recordSize, std::int32_t last, RetryRule& rule);
  // The first recordSize bytes of record n; false when it could not be read.
  bool read(std::int32_t n, std::string_view& bytes);

 private:
  int slot_;
  std::size_t size_, recLen_ = 0;
  std::int32_t last_;
  RetryRule& rule_;
  std::string run_;
  std::int32_t first_ = 0, count_ = 0, singleUntil_ = 0;
};

// A ledger record for a rebuild, decoded into rec (every field of which decoding sets: a record
// kept over the pass reuses its fields' storage).
template <class T>
bool readRebuildRecord(RebuildReader& reader, std::int32_t n, T& rec) {
  std::string_view bytes;
  if (!reader.read(n, bytes)) return false;
  codec::decode(bytes, rec);
  return true;
}

// How a ledger's tables are made from its master records (rebuild.cpp).
struct LedgerShape;

// The fields of a ledger's master records that its search tables are made from - each table's key
// and the names an entry copies - kept side by side for every record in record order: a rebuild
// or an import keeps some 60 bytes of each record rather than the whole of it.
class LedgerFields {
 public:
  explicit LedgerFields(idx::Ledger ledger);  // Products or Customers
  void reserve(std::size_t records);
  // The next record's fields, from its stored bytes (TOKUI's for a customer).
  void add(std::string_view master);
  // The fields of the next `count` records, read from master record size() + 1 on in the file open
  // in `slot` (the ledger's master file; TOKUI for customers), the whole run at once; a run that
  // cannot be read is read again record by record, so that a failure falls on the record that
  // causes it. A record past the end of the file reads as zero bytes.
  // The number of records read: fewer than count when one could not be.
  std::size_t read(int slot, std::size_t count, RetryRule& rule);
  std::size_t size() const { return size_; }
  // The stored bytes of kept field k of record i (from 0).
  std::string_view field(std::size_t i, std::size_t k) const;
  // Record i's number as stored: the number field's bytes cut at a NUL and trimmed of blanks.
  std::string_view number(std::size_t i) const;
  const LedgerShape& shape() const { return *shape_; }

 private:
  std::shared_ptr<const LedgerShape> shape_;
  std::size_t stride_ = 0, size_ = 0;
  std::vector<std::size_t> at_;  // where each kept field lies in a record's part
  // The kept fields as runs of the master record's bytes, each a piece of a read: the fields lie
  // in a record's part in the order of the master record.
  struct Run {
    std::size_t from, width;
  };
  std::vector<Run> runs_;
  std::string bytes_, readBuffer_;
};

// The key fields that table t of the fields' ledger takes from record i + 1, as a rebuild makes them
// (BulkTable::useRecords's keyFieldsOf): what its entry holds in a sound table. The answer for i is
// valid while the function and the fields live.
idx::BulkTable::KeyFieldsOf ledgerKeyFields(const LedgerFields& fields, int t);

// For a run that holds the ledger's write lock and its rebuild mark, with the ledger's write set
// and KANRI's write handle open: the ledger's search tables emptied and filled with the entries of
// master records 1..fields.size(), as inserting them one by one in that order would leave them.
// False when a write failed (idx::lastFault() tells why; the tables are then incomplete).
bool writeLedgerTables(const LedgerFields& fields, RetryRule& rule);

// The write-bank slots of the files such a run writes (the tables, their mirrors and directories,
// and KANRI), for RebuildMark::finish.
std::vector<int> ledgerTableSlots(idx::Ledger ledger);
