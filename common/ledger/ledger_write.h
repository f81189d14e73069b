#pragma once
// How a ledger writer (a customer or product save, a renumbering) changes the data files: it takes
// the ledger's write (LedgerWrite::take: write bank open, the record lock on the ledger's KANRI
// record, a journal left by a writer that ended mid-write put back), reads and checks what it
// needs, gathers everything it will write into a WritePlan - whole records of the master files and
// KANRI, and the record's new entry in each search table it touches - and hands that to commit,
// which alone writes.
//
// commit lands the plan whole or not at all, through the before-image journal of the data set
// (common/foundation/before_image_journal.h): the records and the engine's table work are staged
// in memory, then written crash-safely. A failure anywhere leaves every file as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/before_image_journal.h"
#include "common/index/engine.h"

namespace ledger {

enum class Book : std::uint8_t { Customers = 0, Products = 1 };
idx::Table tableOf(Book book, int t);  // the table through the write bank

struct WritePlan {
  struct Record {
    int slot = 0;  // write-bank slot of the file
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
inline constexpr const char* kMsgJournalDamaged = "復旧用ファイルが壊れています。\r\n検索キー再構築を行って下さい。";

enum class Taken {
  Ok,
  Failed,          // the files could not be opened, the lock not taken, or a left journal not put back
  JournalDamaged,  // a left journal failed its check and was set aside: this write is refused
};

// One write of a ledger, from taking its lock to letting it go (on destruction).
class LedgerWrite {
 public:
  LedgerWrite(Book book, bool (*openFiles)(), bool (*closeFiles)(), journal::DataSet ds);
  ~LedgerWrite();
  LedgerWrite(const LedgerWrite&) = delete;
  LedgerWrite& operator=(const LedgerWrite&) = delete;

  Taken take();
  // Writes the plan; false when anything failed, with every file as it was.
  bool commit(const WritePlan& plan);

 private:
  Book book_;
  bool (*open_)();
  bool (*close_)();
  std::int32_t lockRecord_;
  journal::Writer writer_;
  bool locked_ = false;
};

}  // namespace ledger
