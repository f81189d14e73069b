#pragma once
// Filling an emptied search table from a whole ledger at once. The entries are handed over in the
// order in which a rebuild inserts them (record order); the table's blocks, directory and mirror
// are then worked out in memory by the insertion rules of the engine - which block takes an entry,
// when the last block hands over, how a full block passes an entry on or splits, where equal keys
// go - and each file is written once from its start. The files come out byte for byte as inserting
// the entries one at a time would leave them, at a small part of the cost: no call reads the files
// again, searches the directory on disk or rewrites a block's tail.
//
// What the layout needs of an entry is its key fields and its record number; the rest of its 256
// bytes is needed only as the table's file is written. So a table keeps the key fields of its
// entries side by side, and has the whole entries made again, in the file's order, straight into
// the piece of the file being written (or copies them from entries handed over whole). Memory taken
// fresh costs a program just started a page fault every few kilobytes; a rebuild of 100k records
// keeps some 30 bytes an entry instead of the entries twice over.
//
// The caller holds the data set's write lock and has emptied the table with emptyTable(), as a
// rebuild does before its first record.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/index/engine.h"

namespace idx {

// Where each entry ends up: the blocks in directory order, each its region's first position and
// its run of `entries` (the entries by the order they were added, from 0, from that position on).
struct BulkLayout {
  struct Run {
    std::int64_t start = 0;
    std::size_t from = 0, count = 0;  // entries[from, from + count)
  };
  std::vector<Run> blocks;
  std::vector<std::int32_t> entries;
  Counters counters;
  std::int32_t maxRec = 0;  // the highest record number of an entry
};

class BulkTable;
using BulkFill = std::function<void(std::size_t table, BulkTable& entries)>;

// Empties a table for a fill: its counters 0, its directory and mirror cut to nothing. The search
// table's file keeps its bytes for the fill to overwrite and cut to its new length - sparing the
// system the freeing and zeroing of its pages - which nothing reaches meanwhile: every reader and
// writer goes through the counters and the directory.
bool emptyTable(const Table& t, RetryRule& rule);

class BulkTable {
 public:
  explicit BulkTable(const Table& t);

  // ---- entries handed over whole ----
  void reserve(std::size_t entries);
  // One entry (256 bytes, its RecNo naming the data record).
  void add(std::string_view entry);

  // ---- entries of records 1..count, made as the file is written ----
  // Entry i (from 0) is record i + 1's. keyFieldsOf(i) gives its key fields as stored - KeyText's
  // bytes, blanks understood behind a shorter view, in a three-part table all keyFieldsWidth()
  // bytes with KeyPart2's and KeyPart3's behind them - in memory the caller keeps while the table is
  // laid out and written (the table keeps no copy). base(i, out) writes the entry's other bytes
  // into out[0, 256); the table puts the key fields and the record number over them.
  using KeyFieldsOf = std::function<std::string_view(std::size_t i)>;
  using EntryBase = std::function<void(std::size_t i, char* out)>;
  void useRecords(std::size_t count, KeyFieldsOf keyFieldsOf, EntryBase base);
  std::size_t keyFieldsWidth() const { return keyStride_; }

  std::size_t size() const { return source_ ? count_ : recNos_.size(); }

  // The layout that inserting the entries added so far, one after another, gives. False (and
  // BadArgument in lastFault) when an insertion would be refused: a record number below 1 or one
  // that has an entry already.
  bool layout(BulkLayout& out) const;

  // Writes the table, its mirror and directory and its counters for the entries added so far (the
  // table's file overwritten from its start and cut where the new table ends).
  // False, with lastFault() telling why, when a record number lies outside 1..the data set's count
  // or comes twice, or a read or write failed (the files may then be half written: the caller's
  // run has failed and says so).
  bool write(RetryRule& rule) const;

 private:
  friend bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill);
  struct Scratch;
  void layout(BulkLayout& out, Scratch& scratch) const;
  // The steps of write(), throwing the engine's failure: the data set's record count, the three
  // files, the counters in KANRI. `piece` and `mirror` are buffers the writer reuses.
  void writeLaidOut(const BulkLayout& lay, RetryRule& rule, std::string& piece, std::vector<std::int32_t>& mirror) const;
  std::int32_t dataCount(RetryRule& rule) const;
  // Entry i whole into out (256 bytes).
  void makeEntry(std::size_t i, char* out) const;
  std::string_view keyFields(std::size_t i) const {
    return source_ ? source_(i) : std::string_view(keys_).substr(i * keyStride_, keyStride_);
  }
  std::int32_t recNo(std::size_t i) const { return source_ ? static_cast<std::int32_t>(i + 1) : recNos_[i]; }

  Table t_;
  std::size_t keyStride_;
  // Entries handed over whole: their bytes, and their key fields (keyStride_ bytes apart) and record
  // numbers taken out of them.
  std::string whole_, keys_;
  std::vector<std::int32_t> recNos_;
  // Entries of records 1..count_, made.
  std::size_t count_ = 0;
  KeyFieldsOf source_;
  EntryBase base_;
};

// Writes the tables one after another as write() does, their layouts worked out beside the writing
// (on a thread of their own, which reuses its working memory from one table to the next: a layout
// touches no file). Stops at the first table that fails, lastFault() telling why. fill, when given,
// adds each table's entries first, on the thread that lays the tables out (it must touch no file).
bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill = {});

}  // namespace idx
