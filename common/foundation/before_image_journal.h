#pragma once
// The before-image journal of earlier versions, as far as this version still reads it: told by its
// header, and rolled back where one is found live.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/write_ahead_log.h"

namespace journal::detail {

// The header of an earlier version's idle journal file, and of a live journal.
bool oldIdle(std::string_view head);
bool oldLive(std::string_view head);

// Rolls back an earlier version's live journal (the file open at fd, `size` bytes long), then makes
// the file a log with no record. The caller holds the lock.
Status rollBackOld(const DataSet& ds, int fd, std::int64_t size, std::uint64_t& generation);

}  // namespace journal::detail
