#pragma once
// How a ledger writer (a customer or product save, a renumbering) changes the data files: it takes
// the ledger's write (LedgerWrite::take: the record lock on the ledger's KANRI record, a journal
// left by a writer that ended mid-write put back), reads and checks what it needs, gathers
// everything it will write into a WritePlan - whole records of the master files and KANRI, and the
// record's new entry in each search table it touches - and hands that to commit, which alone writes.
//
// The ledger programs save through the read bank they keep open from start to end, as the slip
// save does: a second bank opened, mapped and torn down around every save cost more than the save
// itself (a product save spent some 40 % unmapping), and one handle per file locks the same
// against every other program. Kept open, the files carry no in-use mark that the read bank did
// not carry already, and nothing of the program's is left open once it closes the set. Their
// lengths are learnt afresh under the ledger's lock at every save (another program's save, or a
// key rebuild, changes them between two saves), and a mapped page that another program has cut
// off the file is read by pread, never stored into. A mapping is let go only when the program
// closes the set, when the file has grown past it (mapped again, larger), or when the system
// refuses one (its limit on a program's mappings reached): that file is then read and written by
// pread and pwrite, as correct and a little slower.
//
// commit lands the plan whole or not at all, through the log of after-images of the data set
// (common/foundation/write_ahead_log.h): the records and the engine's table work are staged
// in memory, then written crash-safely. A failure anywhere leaves every file as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
#include "common/index/engine.h"

namespace ledger {

enum class Book : std::uint8_t { Customers = 0, Products = 1 };
// Table t through the read bank, or through the write bank (writeBank).
idx::Table tableOf(Book book, int t, bool writeBank = false);

struct WritePlan {
  struct Record {
    int slot = 0;  // slot of the file in the bank the write works through (LedgerWrite::slotOf)
    std::int64_t rec = 0;
    std::string bytes;  // written whole as record rec
  };
  std::vector<Record> records;  // written in this order, before the tables
  struct Entry {
    int t = 0;
    std::string entry;  // 256 bytes: stored in place while its key is unchanged, else moved
    idx::Counted counted = idx::Counted::Before;  // Now: the record is new, counted in by this write
  };
  std::vector<Entry> entries;  // handled in this order, after the records
};

// The journal of a ledger: <folder of its master file>/<name> (TOKUI.JNL, GOODS.JNL) under the lock
// on its KANRI record.
journal::DataSet dataSet(const std::string& masterPath, const char* name, std::int32_t lockRecord);

// Shown when a writer meets a journal that fails its check (it has been set aside as .bad).
inline constexpr const char* kMsgJournalDamaged = journal::kMsgDamaged;

enum class Taken {
  Ok,
  Failed,          // the files could not be opened, the lock not taken, or a left journal not put back
  JournalDamaged,  // a left journal failed its check and was set aside: this write is refused
};

// One write of a ledger, from taking its lock to letting it go (on destruction).
class LedgerWrite {
 public:
  // Through the read bank of the ledger and KANRI, which the caller has open and keeps open.
  LedgerWrite(Book book, journal::DataSet ds);
  // Through the write bank: opened by openFiles (and KANRI's write handle) in take, closed again
  // with closeFiles when the write ends; for a writer that does not keep the ledger open.
  LedgerWrite(Book book, bool (*openFiles)(), bool (*closeFiles)(), journal::DataSet ds);
  ~LedgerWrite();
  LedgerWrite(const LedgerWrite&) = delete;
  LedgerWrite& operator=(const LedgerWrite&) = delete;

  Taken take();
  // The slot of a file (by its read-bank slot) in the bank this write works through: everything
  // under the lock is read and written there, as a lock held through one handle denies every other.
  int slotOf(int readSlot) const { return readSlot + bank_; }
  // Writes the plan; false when anything failed, with every file as it was. Grows no file with
  // blank records: the writer has checked under the lock that each master file holds the records
  // the count names (ledger::mastersHold), and writes a master record no further than one past them.
  bool commit(const WritePlan& plan);

 private:
  Book book_;
  bool (*open_)() = nullptr;
  bool (*close_)() = nullptr;
  int bank_ = 0;
  std::int32_t lockRecord_;
  journal::Writer writer_;
  bool locked_ = false;
};

}  // namespace ledger
