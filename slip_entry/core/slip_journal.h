#pragma once
// The undo journal of the slip writers (save and deletion). Before its first write a writer notes
// in DENPYO.JNL, next to the slip files, every record it is about to write with the bytes there now
// and the bytes it will write, the length of each file it may grow, and for each slip search table
// the entry the slip had there (or none). When a write fails, the writer puts everything back from
// the journal; when a program ends in the middle of a write, the next writer that takes the slip
// write lock finds the journal and puts everything back first. A finished write removes the
// journal.
//
// Records are put back byte for byte and grown files cut to their old length. The search tables
// are put back through the engine: the slip's old entry is stored again (in place when its key is
// unchanged) or its new entry removed, so that the tables hold what they held, with their
// structure kept sound.
//
// The journal is only ever touched under the slip write lock (KANRI record 4). The writers work
// through the read bank of the file-slot table.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"

namespace slipjournal {

struct RecordWrite {
  int slot = 0;           // slot of the file (SLOT_KANRI, SLOT_DHEAD, SLOT_SCHECK, ...)
  std::int64_t rec = 0;   // record number
  std::string before;     // the bytes there before (zeros past the end of the file)
  std::string after;      // the bytes written
};

struct FileLength {
  int slot = 0;
  std::int64_t bytes = 0;   // length before the write
};

struct TableUndo {
  bool touched = false;     // the writer changes this table through the engine
  bool hadEntry = false;    // the slip had a live entry there: `entry` is put back
  std::string entry;        // 256 bytes
};

struct Journal {
  std::int32_t recNo = 0;      // DHEAD record of the slip
  std::int16_t denpyoNoKind = 0;  // the allocation kind, which orders search table 0
  std::vector<FileLength> lengths;
  std::vector<RecordWrite> writes;
  std::array<TableUndo, 5> tables;
};

// <slip folder>/DENPYO.JNL, from Gbl_DheadPath.
std::string journalPath();

// Notes the length of a file the writes may grow (before its records are noted).
bool noteLength(Journal& j, int slot);
// Adds a record to the journal: the bytes there now and `after`.
bool note(Journal& j, int slot, std::int64_t rec, std::string after, RetryRule& rule);
// The same for a record the writer has just read under the lock: `before` is the bytes read.
void noteRead(Journal& j, int slot, std::int64_t rec, std::string before, std::string after);
// A record the writer has read through a window under the lock: the window's test stands for
// writing the record back within the same write.
struct Tested {
  int slot = 0;
  plat::RecordFile::Window window;
};
// Reads len bytes of record rec through a window opened on just them, under the rule.
bool readTested(int slot, std::int64_t rec, void* buf, std::size_t len, RetryRule& rule, Tested& out);

// Writes the journal's records in order, each file grown with blank records first when a record
// lies beyond its end. A record inside one of `tested` is written without testing it again.
bool apply(const Journal& j, RetryRule& rule, const std::vector<Tested>& tested = {});

// Writes the journal; the mark that makes it count is written last, so a journal cut short by the
// end of a program counts as absent. False when it cannot be written (nothing has been changed).
bool begin(const Journal& j);
// Ends the journal of a finished write: it no longer counts, and is removed. False when it could
// be neither disarmed nor removed; the writer must then put its write back (rollBack) itself.
bool finish();
// Closes the journal and leaves it for the next writer (its undo failed).
void keep();
// The writer ends without a write (refused, or failed before begin): the empty journal file made
// by recoverLeftover is removed. Call before the lock is let go.
void release();

enum class Undo : std::uint8_t {
  Done,    // everything is as before the writer began
  Failed,  // a write of the undo failed: the journal stays for the next writer to retry
};
// Puts back what the journal's writer did; tablesBegun = how many tables (0-5) it had begun. A
// table not begun is put back all the same when the count is not known (a journal left behind):
// storing an entry that is there already changes nothing.
Undo rollBack(const Journal& j, int tablesBegun = 5);

// Under the lock, before the writer's own work: rolls back a journal left behind by a program that
// ended mid-write. A journal whose records hold neither their old nor their new bytes belongs to
// other files (the data were restored or initialised since) and is removed unread. True when no
// journal is left; false when the rollback failed (the writer must not go on). Where there was
// none, the writer's journal file is made here, empty: begin writes it, release removes it.
bool recoverLeftover();

// The bytes of a journal and back (for tests).
std::string encode(const Journal& j);
bool decode(const std::string& bytes, Journal& j);

}  // namespace slipjournal
