#pragma once
// Filling an emptied search table from a whole ledger at once. The entries are handed over in the
// order in which a rebuild inserts them (record order); the table's blocks, directory and mirror
// are then worked out in memory by the insertion rules of the engine - which block takes an entry,
// when the last block hands over, how a full block passes an entry on or splits, where equal keys
// go - and each file is written once from its start. The files come out byte for byte as inserting
// the entries one at a time would leave them, at a small part of the cost: no call reads the files
// again, searches the directory on disk or rewrites a block's tail.
//
// The caller holds the data set's write lock and has emptied the table with emptyTable(), as a
// rebuild does before its first record.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/index/engine.h"

namespace idx {

// Where each entry ends up: the blocks in directory order, each its region's first position and
// the entries (by the order they were added, from 0) from that position on.
struct BulkLayout {
  struct Run {
    std::int64_t start = 0;
    std::vector<std::int32_t> entries;
  };
  std::vector<Run> blocks;
  Counters counters;
};

// The three files of a laid-out table, ready to be written (bulk_build.cpp).
struct BulkImage;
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

  void reserve(std::size_t entries);
  // One entry (256 bytes, its RecNo naming the data record).
  void add(std::string_view entry);
  // Entries one after another (a whole number of 256-byte entries), as add() of each in turn.
  void addEntries(std::string_view entries) { bytes_.append(entries.substr(0, entries.size() / kEntrySize * kEntrySize)); }
  std::size_t size() const { return bytes_.size() / kEntrySize; }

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
  // The same with the layout worked out already (by layout()).
  bool write(const BulkLayout& layout, RetryRule& rule) const;

 private:
  friend bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill);
  // The files' bytes for a layout, worked out without touching a file (so beside other tables'),
  // the table's as pieces of the entries and blanks.
  void prepare(const BulkLayout& layout, BulkImage& out) const;
  // The steps of write(), throwing the engine's failure: the data set's record count, the three
  // files, the counters in KANRI.
  std::int32_t dataCount(RetryRule& rule) const;
  void writeFiles(const BulkImage& image, std::int32_t dataCount, RetryRule& rule) const;
  void writeCounters(const BulkImage& image, RetryRule& rule) const;
  bool writeImage(const BulkImage& image, RetryRule& rule) const;
  // The RecNo of entry i, read in place (entryRecNo's bytes).
  std::int32_t recNoAt(std::size_t i) const {
    std::int32_t v = 0;
    std::memcpy(&v, bytes_.data() + i * kEntrySize + static_cast<std::size_t>(t_.recNoOffset), sizeof v);
    return v;
  }
  Table t_;
  std::string bytes_;
};

// Writes the tables one after another as write() does, their layouts worked out side by side first
// (one thread a table: a layout touches no file). Stops at the first table that fails, lastFault()
// telling why. fill, when given, adds each table's entries first, on that table's thread (it must
// touch no file and share nothing it changes with the other tables' calls).
bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill = {});

}  // namespace idx
