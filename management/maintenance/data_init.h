#pragma once
// Emptying one data set of the shared folder (products, customers or slips): its data and index
// files are deleted and its counters in KANRI set to 0, under the set's write lock, so that no save
// lands in between. Every file is taken for exclusive use before anything changes and held until
// it is deleted (Linux would let a running program go on writing into a deleted file), and the
// set's log goes with its files, emptied first (its records, redone later, would name files that
// are gone).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
#include "common/index/rebuild_mark.h"

enum class DataInit {
  Done,
  Locked,  // another program saves into the set: nothing changed
  InUse,   // a file of the set is held by another program: nothing changed
  Failed,  // a deletion or a counter write failed
};

inline constexpr int kInitProducts = 0, kInitCustomers = 1, kInitSlips = 2;

// Under the write lock on KANRI record lockRec (through SLOT_KANRI): every file taken for exclusive
// use (InUse where another program has one open), then reset() run for the counters as one
// journalled write of the set's journal, then the existing files deleted. Counters at 0 make the
// set empty to every reader at once, so a program stopped among the deletions leaves an empty set,
// never counters that point into files that are gone. With a mark, the ledger is marked for a
// rebuild from before the reset until the counters and the deletions are on the disk (a run that
// failed before anything was written takes back a mark it made, unless it found the set's journal
// damaged and set it aside); without one, the caller holds a mark of its own around the run.
DataInit emptyDataFiles(std::int32_t lockRec, const journal::DataSet& journal, const std::vector<std::string>& files,
                        const std::function<bool()>& reset, idx::RebuildMark* mark = nullptr);
// The journal of a kind's data set.
journal::DataSet journalOf(int kind);

// Initialises the kind through the management file open in SLOT_KANRI. For slips, ownNumbers
// restarts the own slip numbering with Gbl_DenpyoNoKind and Gbl_DenpyoNoStart; otherwise record 4
// keeps its kind and its last number, and SCHECK is zeroed. A run that does not finish leaves the
// ledger marked for a rebuild; one that does leaves it unmarked (also where a rebuild cut short had
// marked it: the emptied tables are whole).
DataInit initialiseDataSet(int kind, bool ownNumbers);
