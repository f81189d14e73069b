#pragma once
// Every test process works in a scratch folder of its own instead of the machine's /tmp: TMPDIR
// (temp folders, Qt's local sockets) and XDG_RUNTIME_DIR (the single-instance locks) point into
// it, child processes inherit it, and it goes with everything in it when the test process ends,
// whatever happened to its children. The folder lies in the build's test-scratch beside the test
// programs (or under SUITE_TEST_SCRATCH_ROOT), or in the temp folder where the build lies too deep
// for a socket's path; one left by a test process that was killed is removed by the next test
// process that finds its owner gone.
namespace testsupport {

class ScratchFolder {
 public:
  // Called first thing in a test program's main; a child of a test process keeps its parent's.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace testsupport
