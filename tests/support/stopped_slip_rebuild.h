#pragma once
// The management program's slip key rebuild run beside the program under test, on the data folder
// it has open: to its end, or stopped at one of its file operations as a crash stops it (that
// operation and every change after it never reach the files), which leaves the slips marked for
// the rebuild with their tables and billing-date check file as far as it had come. The data paths
// must be set and KANRI open; the rebuild opens and closes handles of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "tests/common/index/rebuild_recorder.h"

namespace testsupport {

// The operations the run made, as the fault file system names them ("write SCHECK.QVX"), up to
// the stop where stop > 0 (counted from 1).
inline std::vector<std::string> runSlipKeyRebuild(int stop = 0) {
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  {
    plat::ScopedFileSystem use(faults);
    if (stop > 0) faults.arm(plat::FaultFileSystem::Mode::Crash, stop);
    RebuildRecorder progress;
    EXPECT_TRUE(Fnc_DenpyoSearchRebuild(progress));
  }
  EXPECT_EQ(faults.crashed(), stop > 0) << "stop " << stop << " of " << faults.operations();
  return faults.log();
}

// The operations of a whole run that write the billing-date check file (which it empties and then
// fills again, after emptying the tables), in order.
inline std::vector<int> checkFileOperations(const std::vector<std::string>& log) {
  std::vector<int> at;
  for (std::size_t k = 0; k < log.size(); ++k)
    if (log[k].find("SCHECK.QVX") != std::string::npos) at.push_back(static_cast<int>(k) + 1);
  EXPECT_FALSE(at.empty());
  return at;
}

// The slips as a rebuild stopped at its first write of the check file leaves them: the file cut,
// the tables emptied, the mark left. The whole run is made once first, to learn its operations
// (over sound tables it leaves them as sound).
inline void leaveSlipKeyRebuildStopped() {
  const std::vector<std::string> log = runSlipKeyRebuild();
  for (int k : checkFileOperations(log))
    if (log[static_cast<std::size_t>(k) - 1].starts_with("write ")) {
      runSlipKeyRebuild(k);
      return;
    }
  ADD_FAILURE() << "the rebuild wrote no check file";
}

}  // namespace testsupport
