#pragma once
// The body of a test child that plays another program holding the lock of one record of a
// 256-byte-record data file (the management file, as a rule) until it is told to let go. Started
// with {path, record number}; says "locked" once it holds the lock.
#include <string>

#include "common/foundation/fileio.h"
#include "tests/support/child.h"

namespace testsupport {

inline int holdRecordLockChild() {
  const auto& args = childArgs();
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("管理ファイル", args.at(0), no, true, kAccessReadWrite, kLockShared, 256, err)) return 1;
  if (!Fnc_RecordLock(no, std::stoi(args.at(1)), err)) return 2;
  childSay("locked");
  childListen();
  Fnc_RecordUnlock(no, std::stoi(args.at(1)), err);
  // Closed here, not by the file table's destruction at exit, which may come after the file
  // system's own.
  Fnc_FileClose(no, err);
  return 0;
}

}  // namespace testsupport
