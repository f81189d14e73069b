#pragma once
// A program folder with KANRI and KANRI2 open, as an export program opens them at its start.
#include <gtest/gtest.h>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "tests/common/foundation/data_folder_fixture.h"

namespace exporttest {

class KanriFolder {
 public:
  KanriFolder() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles());
  }
  void putKanri2(std::int32_t n, const Typ_Kanri& k) const { EXPECT_TRUE(Fnc_WriteKanri(n, k, kFileKanri2)); }
  Typ_Kanri kanri2(std::int32_t n) const {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(n, k, kFileKanri2));
    return k;
  }
  // KANRI2 as it is on disk.
  std::string kanri2Bytes() const { return testsupport::readFileBytes(Gbl_Kanri2Path); }

  testsupport::DataFolder data;
};

}  // namespace exporttest
