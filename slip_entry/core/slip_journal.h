#pragma once
// The slip writers' (save and deletion) side of the crash-safe write path: the slip data set's
// journal (DENPYO.JNL next to the slip files, under the slip write lock, KANRI record 4) and the
// record writes a writer plans and then makes in order, between the journal's begin and commit
// (common/foundation/write_ahead_log.h), so that they are staged and reach the files only
// through the journal.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/fileio.h"

namespace slipjournal {

// Shown, once, by a save or deletion that found the journal damaged and set it aside.
inline constexpr const char* kMsgJournalDamaged = journal::kMsgDamaged;

// <slip folder>/DENPYO.JNL, from Gbl_DheadPath.
std::string journalPath();
journal::DataSet dataSet();

struct RecordWrite {
  int slot = 0;           // slot of the file (SLOT_KANRI, SLOT_DHEAD, SLOT_SCHECK, ...)
  std::int64_t rec = 0;   // record number
  std::string after;      // the bytes written
};

struct FileLength {
  int slot = 0;
  std::int64_t bytes = 0;   // length before the write
};

// The record writes of one save or deletion, in order.
struct RecordPlan {
  std::vector<FileLength> lengths;
  std::vector<RecordWrite> writes;
  std::vector<std::string> spare;  // the bytes' room of writes cleared, handed out again by noteRoom
};

// Empties the plan and keeps the room its writes' bytes took, so that a plan kept from one save
// to the next notes its records without allocating.
void clear(RecordPlan& j);
// Notes the length of a file the writes may grow (before its records are noted).
bool noteLength(RecordPlan& j, int slot);
void note(RecordPlan& j, int slot, std::int64_t rec, std::string after);
// Notes a write of `size` bytes and gives the place to put them, every one of them (it may hold
// an earlier write's bytes); valid until the next note.
unsigned char* noteRoom(RecordPlan& j, int slot, std::int64_t rec, std::size_t size);

// A record the writer has read through a window under the lock: the window's test stands for
// writing the record back within the same write.
struct Tested {
  int slot = 0;
  plat::RecordFile::Window window;
};
// Reads len bytes of record rec through a window opened on just them, under the rule.
bool readTested(int slot, std::int64_t rec, void* buf, std::size_t len, RetryRule& rule, Tested& out);

// Writes the records in order, each file grown with blank records first when a record lies
// beyond its end. A record inside one of `tested` is written without testing it again.
bool apply(const RecordPlan& j, RetryRule& rule, const std::vector<Tested>& tested = {});

}  // namespace slipjournal
