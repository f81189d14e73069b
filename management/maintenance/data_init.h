#pragma once
// Emptying one data set of the shared folder (products, customers or slips): its data and index
// files are deleted and its counters in KANRI set to 0, under the set's write lock, so that no save
// lands in between. Every file is tested for another program's in-use mark before any is deleted
// (Linux would let a running program go on writing into a deleted file), and the set's journal goes
// with its files, since its before-images belong to them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/before_image_journal.h"

enum class DataInit {
  Done,
  Locked,  // another program saves into the set: nothing changed
  InUse,   // a file of the set is held by another program: nothing changed
  Failed,  // a deletion or a counter write failed
};

inline constexpr int kInitProducts = 0, kInitCustomers = 1, kInitSlips = 2;

// Under the write lock on KANRI record lockRec (through SLOT_KANRI): every file tested for another
// program's use, then reset() run for the counters as one journalled write of the set's journal,
// then the existing files deleted. Counters at 0 make the set empty to every reader at once, so a
// program stopped among the deletions leaves an empty set, never counters that point into files
// that are gone.
DataInit emptyDataFiles(std::int32_t lockRec, const journal::DataSet& journal, const std::vector<std::string>& files,
                        const std::function<bool()>& reset);
// The journal of a kind's data set.
journal::DataSet journalOf(int kind);

// Initialises the kind through the management file open in SLOT_KANRI. For slips, ownNumbers
// restarts the own slip numbering with Gbl_DenpyoNoKind and Gbl_DenpyoNoStart; otherwise record 4
// keeps its kind and its last number, and SCHECK is zeroed. An emptied kind's tables are whole, so
// a mark left by a rebuild cut short is removed.
DataInit initialiseDataSet(int kind, bool ownNumbers);
