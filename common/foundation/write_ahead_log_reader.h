#pragma once
// What the log's writer shares with its reader: the settling of a log found under the data set's
// lock (its records redone where their writer is gone, then started afresh), the setting aside of
// a damaged one, and the flush every fresh start is preceded by.
#include <cstdint>
#include <functional>

#include "common/foundation/write_ahead_log.h"

namespace journal::detail {

// What settle() does with the records it reads.
enum class Settle {
  // A writer's begin, a program opening the folder: where any was redone, the files flushed and the
  // log started afresh (so that no record of a writer that is gone stays to be redone again).
  Recover,
  // Where the log holds any record, the files flushed and the log started afresh.
  Checkpoint,
};

// The log file open at fd, `size` bytes long, under the lock: its records after those `k` knows
// (all where it knows none of this generation) redone from the first whose writer is gone, then
// flushed and started afresh as `mode` says. An earlier version's live journal is rolled back, its
// idle one left as it is (generation 0). On return `k` says where the log's records end.
Status settle(const DataSet& ds, int fd, std::int64_t size, Settle mode, KeptLog& k);
// The same for the log under the data set's name, the data set's lock taken here (Busy where
// another program holds it).
Status underLock(const DataSet& ds, Settle mode);
// `locked()` run under the data set's lock, taken here without waiting (Busy where another program
// or another handle of this one holds it).
Status underLock(const DataSet& ds, const std::function<Status()>& locked);

// A damaged log or journal, found under the lock: the data set's rebuild mark made to last first
// (the write it covered may be half on the disk, and no table can be trusted), then the file
// renamed aside, never applied. A stop between leaves the mark and the file, which the next opener
// finds damaged again.
Status setAsideDamaged(const DataSet& ds);

// Flushes every file of the data set that is there: whatever the log's records wrote, by this
// program or another, is then on the disk, and the log may start afresh.
bool flushDataSet(const DataSet& ds);

// The flush before a log starts afresh: every record of the log open at fd up to `end` (all of
// `generation`) written into the data files once more, then every file of the data set flushed.
// A data write the disk failed in the background is told by one flush only; written again, it is
// made by this flush or this flush fails, and the log is kept.
bool flushForFreshStart(const DataSet& ds, int fd, std::int64_t end, std::uint64_t generation);

// A new header, made to last: the log holds no record from here on.
bool restart(int fd, std::uint64_t& generation);

}  // namespace journal::detail
