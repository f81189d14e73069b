#pragma once
// A program folder naming a data folder whose management file is as the management program
// creates it: what the tests that start the real programs begin from.
#include <string>

#include "common/foundation/kanri_file.h"
#include "tests/support/temp_dir.h"

namespace programtest {

// DazuriZ3.INI in `prog` names `data`; data/KANRI.QVX holds the default records, 256 bytes apart.
inline void writeRegisteredFolder(const std::string& prog, const std::string& data) {
  testsupport::writeFileBytes(prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + data + "\r\n");
  std::string kanri;
  const auto records = Fnc_DefaultKanriRecords();
  for (std::size_t n = 0; n < records.size(); ++n) {
    kanri.resize(n * 256, '\0');
    kanri += records[n];
  }
  testsupport::writeFileBytes(data + "/KANRI.QVX", kanri);
}

}  // namespace programtest
