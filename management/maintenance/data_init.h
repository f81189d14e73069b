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

enum class DataInit {
  Done,
  Locked,  // another program saves into the set: nothing changed
  InUse,   // a file of the set is held by another program: nothing changed
  Failed,  // a deletion or a counter write failed
};

inline constexpr int kInitProducts = 0, kInitCustomers = 1, kInitSlips = 2;

// Under the write lock on KANRI record lockRec (through SLOT_KANRI): every file tested for another
// program's use, then the existing ones deleted, then reset() run for the counters.
DataInit emptyDataFiles(std::int32_t lockRec, const std::vector<std::string>& files, const std::function<bool()>& reset);

// Initialises the kind through the management file open in SLOT_KANRI. For slips, ownNumbers
// restarts the own slip numbering with Gbl_DenpyoNoKind and Gbl_DenpyoNoStart; otherwise record 4
// keeps its kind and its last number, and SCHECK is zeroed.
DataInit initialiseDataSet(int kind, bool ownNumbers);
