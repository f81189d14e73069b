#pragma once
// A ledger left as a rebuild or an import stopped by a crash leaves it: the empty mark file beside
// its master file, and the message every program must then show instead of part of the records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/index/rebuild_mark.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

inline const std::string kKeysDamaged = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";

// The mark of the ledger as open in this program (the folder's files must be open).
inline void leaveRebuildMark(idx::Ledger l) {
  const std::string path = idx::rebuildMarkPath(l);
  ASSERT_FALSE(path.empty());
  writeFileBytes(path, "");
}

}  // namespace testsupport
