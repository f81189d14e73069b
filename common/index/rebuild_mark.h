#pragma once
// The "needs a rebuild" mark of a ledger's search tables. A rebuild or an import empties the
// tables and fills them again record by record, outside the log (its records would be the whole
// tables); a program stopped on the way would leave tables that hold only some of the
// records, which every search would show without a word. So the run first leaves a small file
// beside the ledger's data files (GOODS.REBUILD, TOKUI.REBUILD, DENPYO.REBUILD), flushed with its
// folder before the first table changes, and removes it only after its last write is on the disk.
// While the file is there the engine refuses the ledger's tables as damaged, so that every program
// says "検索キーが壊れています。" CRLF "検索キー再構築を行って下さい。" instead of showing half the records;
// the run that holds the mark in this program goes on using them. No file means the tables are
// whole, so data folders without marks read exactly as before.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"

namespace idx {

enum class Ledger : std::uint8_t { Products, Customers, Slips };

// The mark's file beside the ledger's master file (as open in this program, else as its path
// names it); empty when no data folder is known.
std::string rebuildMarkPath(Ledger l);
// The journal of the ledger's saves (GOODS.JNL, TOKUI.JNL, DENPYO.JNL beside its master file).
journal::DataSet ledgerJournal(Ledger l);
// The ledger whose record count a data-set record of KANRI keeps (3, 2, 4), or false.
bool ledgerOfDataSet(std::int32_t dataSetRec, Ledger& l);

// True when the ledger's tables are marked and no run of this program holds the mark: the engine's
// test on every call that reads a table's counters.
bool rebuildMarked(Ledger l);

// Removes the mark and flushes its folder: for a run that leaves the tables whole by other means
// (an initialisation that emptied the ledger). False when the mark stays.
bool clearRebuildMark(Ledger l);

// One run's hold of the mark. set() before the first change; finish() after the last, which flushes
// the listed files and then removes the mark; undo() when the run gave up before changing
// anything, which removes a mark only this run created. A run that ends otherwise (a failure, a
// stop request, a crash) leaves the mark for the next rebuild to clear.
class RebuildMark {
 public:
  explicit RebuildMark(Ledger l) : ledger_(l) {}
  ~RebuildMark();
  RebuildMark(const RebuildMark&) = delete;
  RebuildMark& operator=(const RebuildMark&) = delete;

  bool set();
  // written: the slots whose open files the run wrote.
  bool finish(const std::vector<int>& written);
  void undo();

 private:
  Ledger ledger_;
  bool held_ = false;
  bool hadMark_ = false;  // a mark was there before this run: undo() leaves it
};

}  // namespace idx
