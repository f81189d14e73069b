#pragma once
// How a ledger writer (a customer or product save, a renumbering) changes the data files: it first
// gathers everything it will write into a WritePlan - whole records of the master files and of
// KANRI, and the record's new entry in each search table it touches - and hands that to
// commitPlan, which alone writes. The writer holds its ledger's write lock (KANRI record 2 or 3)
// and has its write bank open throughout.
//
// commitPlan lands the plan whole or not at all. Before the first write it notes in a journal file
// next to the ledger's files the bytes every record holds now, the length of every master file it
// may grow, and the entry the record had in every table it touches; the journal is flushed to disk
// before anything else is written. When a write or an engine call fails, everything is put back
// from the journal; when a program ends in the middle, the next writer of the ledger finds the
// journal under the lock (recoverLeftover) and puts everything back before its own work.
//
// Records are put back byte for byte and grown files cut to their old length; the search tables
// through the engine: the old entry is stored again, or the new one removed.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/index/engine.h"

namespace ledger {

// The ledger whose tables a journal names, so that a journal left behind can be put back.
enum class Book : std::uint8_t { Customers = 0, Products = 1 };
idx::Table tableOf(Book book, int t);  // the table through the write bank

struct WritePlan {
  Book book = Book::Customers;
  std::int32_t recNo = 0;  // the ledger record whose entries the tables get
  struct Record {
    int slot = 0;          // write-bank slot of the file
    std::int64_t rec = 0;
    std::string bytes;     // written whole as record rec
  };
  std::vector<Record> records;  // written in this order, before the tables
  struct Entry {
    int t = 0;
    std::string entry;         // 256 bytes: stored in place while its key is unchanged, else moved
    bool hadEntry = false;     // the record has a live entry in the table now ...
    std::string oldEntry;      // ... these 256 bytes
  };
  std::vector<Entry> entries;  // handled in this order, after the records
};

// A writer's hold on its ledger: the ledger's write bank and KANRI's write handle open, and the
// record lock on the ledger's KANRI record (6 immediate retries), all let go on destruction.
class WriteLock {
 public:
  WriteLock(bool (*openFiles)(), bool (*closeFiles)(), std::int32_t lockRecord)
      : open_(openFiles), close_(closeFiles), record_(lockRecord) {}
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  // False when the files cannot be opened or the lock cannot be taken.
  bool take();

 private:
  bool (*open_)();
  bool (*close_)();
  std::int32_t record_;
  bool locked_ = false;
};

// <folder of the ledger's master file>/<name>, e.g. TOKUI.JNL beside TOKUI.QVX.
std::string journalPath(const std::string& masterPath, const char* name);

// Writes the plan; false when anything failed, with every file as it was before the call (or, when
// even the undo failed, the journal left for the next writer).
bool commitPlan(const WritePlan& plan, const std::string& journal);

// For tests of the undo: step `step` of every later commit (1 the journal, then each record write,
// then each table, in the plan's order) fails, or with `crash` ends the process before it as a
// power cut would. 0 turns it off.
void injectFault(int step, bool crash);

// Under the ledger's write lock, before the writer reads anything: puts back what a program that
// ended mid-write left. True when no journal is left; false when it could not be put back, and the
// writer must not go on. A journal that is cut short or does not pass its check is set aside as
// <journal>.bad and counts as absent.
bool recoverLeftover(const std::string& journal);

}  // namespace ledger
