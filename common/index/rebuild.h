#pragma once
// Rebuilding the product and customer search tables from their master files (GOODS; TOKUI, whose
// second part TOKUI2 holds no key). A rebuild holds the ledger's write lock (KANRI record 3 for
// products, 2 for customers) from emptying the tables to the last record, so a save by another
// program cannot slip in between and be indexed twice; it then inserts the keys of every master
// record 1..count in record order, one table after the other. It shows its progress once per
// record and ends early, with the records so far fully indexed, when Gbl_ReNewStop is set.
#include <cstdint>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"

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
};

// True when the pass ended, after the last record or after a stop request; false when the files
// did not open, the lock was not obtained or a read, write or insertion failed (the caller reports
// it; the tables then hold the records before the failing one). Opens and closes the ledger's write
// set and KANRI's write handle itself.
bool Fnc_SyouhinSearchRebuild(RebuildProgress& progress);
bool Fnc_TokuisakiSearchRebuild(RebuildProgress& progress);

// The progress text of record n of count: prefix, the whole percent (truncated), "%)".
std::string rebuildCaption(const std::string& prefix, std::int32_t n, std::int32_t count);

// A ledger record read for a rebuild, as records::readAt reads it (a record past the end of the
// file is the blank record), through a batch of one piece: the same test of its range, and a copy
// from the file's mapping in place of a system call per record.
template <class T>
bool readRebuildRecord(int slot, std::int32_t n, T& rec, RetryRule& rule) {
  rec = T{};
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f) return false;
  std::string buf(T::kSize, '\0');
  const plat::RecordFile::ReadPiece piece{n, buf.data(), buf.size()};
  if (rule.run([&] { return f->readBatch({&piece, 1}); }) != 0) return false;
  codec::decode(buf, rec);
  return true;
}
