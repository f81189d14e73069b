#pragma once
// The crash checks of a journalled writer, run over each of its operations on a fresh folder per
// file operation: every file operation the whole write makes is failed in turn (the files must stay
// byte for byte as they were, unless the failure came after the write was made), and the program
// is stopped at each in turn (the next program to open the folder must find the write wholly there
// or wholly absent, with sound tables).
//
// Folder: a fixture with files() (every file by name) and open() (the read bank as the program
// opens it); prepare() fills it; problems() lists what the engine's checker finds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/before_image_journal.h"
#include "common/foundation/filesets.h"
#include "platform/core/fault_filesystem.h"

namespace testsupport {

struct CrashOperation {
  const char* what;
  std::function<bool()> run;  // true when it reports success
};

struct CrashSetting {
  std::function<void()> prepare;
  std::function<std::vector<std::string>()> problems;
  std::function<journal::DataSet()> journal;
};

// The data folder after the operation has run whole, and the number of file operations it makes.
template <class Folder>
std::map<std::string, std::string> wholeRun(const CrashSetting& s, const CrashOperation& op, int& fileOperations) {
  Folder folder;
  s.prepare();
  plat::FaultFileSystem fs;
  {
    plat::ScopedFileSystem use(fs);
    EXPECT_TRUE(op.run()) << op.what;
  }
  fileOperations = fs.operations();
  EXPECT_TRUE(s.problems().empty()) << op.what;
  return folder.files();
}

template <class Folder>
void expectAFailedFileOperationLeavesEveryFileAsItWas(const CrashSetting& s, const std::vector<CrashOperation>& ops) {
  for (const CrashOperation& op : ops) {
    int n = 0;
    wholeRun<Folder>(s, op, n);
    ASSERT_GT(n, 4) << op.what;
    int refused = 0;
    for (int k = 1; k <= n; ++k) {
      Folder folder;
      s.prepare();
      const auto before = folder.files();
      plat::FaultFileSystem fs;
      fs.arm(plat::FaultFileSystem::Mode::Fail, k);
      bool reported = false;
      {
        plat::ScopedFileSystem use(fs);
        reported = op.run();
      }
      const std::string at =
          std::string(op.what) + " failing at " + (k <= static_cast<int>(fs.log().size()) ? fs.log()[k - 1] : "?");
      // A failure after the journal has ended (the flush of the header that ends it) leaves the
      // whole write.
      if (reported) continue;
      ++refused;
      EXPECT_EQ(folder.files(), before) << at;
    }
    // Only the header that ends the journal and its flush come after the write is made.
    EXPECT_GE(refused, n - 2) << op.what;
  }
}

template <class Folder>
void expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent(const CrashSetting& s,
                                                              const std::vector<CrashOperation>& ops) {
  for (const CrashOperation& op : ops) {
    int n = 0;
    const auto whole = wholeRun<Folder>(s, op, n);
    int stoppedWhole = 0;
    for (int k = 1; k <= n; ++k) {
      Folder folder;
      s.prepare();
      const auto before = folder.files();
      plat::FaultFileSystem fs;
      fs.arm(plat::FaultFileSystem::Mode::Crash, k);
      {
        plat::ScopedFileSystem use(fs);
        op.run();
      }
      const std::string at = std::string(op.what) + " stopping at " + fs.log()[static_cast<std::size_t>(k - 1)];
      // The next program opens the folder.
      Fnc_CloseAllFiles();
      folder.open();
      EXPECT_EQ(journal::recoverOnOpen(s.journal()), journal::Status::Ok) << at;
      const auto after = folder.files();
      EXPECT_TRUE(after == before || after == whole) << at;
      stoppedWhole += after == whole;
      EXPECT_TRUE(s.problems().empty()) << at;
    }
    EXPECT_LE(stoppedWhole, 2) << op.what;
  }
}

}  // namespace testsupport
