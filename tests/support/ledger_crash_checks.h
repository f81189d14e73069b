#pragma once
// The crash checks of a logged writer, run over each of its operations on a fresh folder per file
// operation: every file operation the whole write makes is failed in turn (the files must stay
// byte for byte as they were, unless the failure came after the write was made), and the program
// is stopped at each in turn (the next program to open the folder must find the write wholly
// absent where the stop came before the log's flush, and wholly there from the flush on, with
// sound tables).
//
// Folder: a fixture with files() (every file by name) and open() (the read bank as the program
// opens it); prepare() fills it; problems() lists what the engine's checker finds. Each operation
// runs on the folder as prepare() leaves it (the journal file kept from its writes) and on the
// folder without a journal file, as data maintenance leaves it, so that the making of the journal
// file is among the operations stopped and failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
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

// The folder as prepare() leaves it, or without its journal file.
inline void prepareFolder(const CrashSetting& s, bool withoutJournal) {
  s.prepare();
  if (withoutJournal) std::remove(s.journal().journalPath.c_str());
}

inline std::string startOf(const CrashOperation& op, bool withoutJournal) {
  return std::string(op.what) + (withoutJournal ? " (no journal file)" : "");
}

// The data folder after the operation has run whole, and the number of file operations it makes.
template <class Folder>
std::map<std::string, std::string> wholeRun(const CrashSetting& s, const CrashOperation& op, bool withoutJournal,
                                            int& fileOperations) {
  Folder folder;
  prepareFolder(s, withoutJournal);
  plat::FaultFileSystem fs;
  {
    plat::ScopedFileSystem use(fs);
    EXPECT_TRUE(op.run()) << startOf(op, withoutJournal);
  }
  fileOperations = fs.operations();
  EXPECT_TRUE(s.problems().empty()) << startOf(op, withoutJournal);
  return folder.files();
}

template <class Folder>
void expectAFailedFileOperationLeavesEveryFileAsItWas(const CrashSetting& s, const CrashOperation& op,
                                                      bool withoutJournal) {
  const std::string what = startOf(op, withoutJournal);
  int n = 0;
  wholeRun<Folder>(s, op, withoutJournal, n);
  ASSERT_GT(n, 4) << what;
  int refused = 0;
  for (int k = 1; k <= n; ++k) {
    Folder folder;
    prepareFolder(s, withoutJournal);
    const auto before = folder.files();
    plat::FaultFileSystem fs;
    fs.arm(plat::FaultFileSystem::Mode::Fail, k);
    bool reported = false;
    {
      plat::ScopedFileSystem use(fs);
      reported = op.run();
    }
    const std::string at = what + " failing at " + (k <= static_cast<int>(fs.log().size()) ? fs.log()[k - 1] : "?");
    EXPECT_FALSE(reported) << at;
    if (reported) continue;
    ++refused;
    EXPECT_EQ(folder.files(), before) << at;
  }
  // Nothing comes after the write's last data write: every failure refuses it.
  EXPECT_EQ(refused, n) << what;
}

template <class Folder>
void expectAFailedFileOperationLeavesEveryFileAsItWas(const CrashSetting& s, const std::vector<CrashOperation>& ops) {
  for (const CrashOperation& op : ops)
    for (bool withoutJournal : {false, true})
      expectAFailedFileOperationLeavesEveryFileAsItWas<Folder>(s, op, withoutJournal);
}

// The file operation (from 1) in a write's log of operations at which the write is made: the
// flush of the log after its record is written, the last before the first data write.
inline int logFlushIn(const std::vector<std::string>& log) {
  int at = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const bool ofLog = log[i].find(".JNL") != std::string::npos;
    if (ofLog && log[i].starts_with("sync ")) at = static_cast<int>(i) + 1;
    if (!ofLog && at > 0 && (log[i].starts_with("write ") || log[i].starts_with("truncate "))) break;
  }
  return at;
}

template <class Folder>
int logFlushOf(const CrashSetting& s, const CrashOperation& op, bool withoutJournal) {
  Folder folder;
  prepareFolder(s, withoutJournal);
  plat::FaultFileSystem fs;
  {
    plat::ScopedFileSystem use(fs);
    op.run();
  }
  Fnc_CloseAllFiles();
  return logFlushIn(fs.log());
}

template <class Folder>
void expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent(const CrashSetting& s, const CrashOperation& op,
                                                              bool withoutJournal) {
  const std::string what = startOf(op, withoutJournal);
  int n = 0;
  const auto whole = wholeRun<Folder>(s, op, withoutJournal, n);
  int firstWhole = 0;
  for (int k = 1; k <= n; ++k) {
    Folder folder;
    prepareFolder(s, withoutJournal);
    const auto before = folder.files();
    plat::FaultFileSystem fs;
    fs.arm(plat::FaultFileSystem::Mode::Crash, k);
    {
      plat::ScopedFileSystem use(fs);
      op.run();
      // The stopped program's files close with it, and nothing it would still write reaches them.
      Fnc_CloseAllFiles();
    }
    const std::string at = what + " stopping at " + fs.log()[static_cast<std::size_t>(k - 1)];
    // The next program opens the folder: never a damaged journal file, whatever step of its making
    // the stop came at.
    Fnc_CloseAllFiles();
    folder.open();
    EXPECT_EQ(journal::recoverOnOpen(s.journal()), journal::Status::Ok) << at;
    const auto after = folder.files();
    if (firstWhole == 0 && after == whole && after != before) firstWhole = k;
    if (firstWhole == 0) {
      EXPECT_TRUE(after == before) << at;
    } else {
      EXPECT_TRUE(after == whole) << at;
    }
    EXPECT_TRUE(s.problems().empty()) << at;
  }
  // The write is made where the log's flush is: every stop before leaves it absent, every stop
  // from there on whole.
  ASSERT_GT(firstWhole, 0) << what;
  EXPECT_EQ(firstWhole, logFlushOf<Folder>(s, op, withoutJournal)) << what;
}

template <class Folder>
void expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent(const CrashSetting& s,
                                                              const std::vector<CrashOperation>& ops) {
  for (const CrashOperation& op : ops)
    for (bool withoutJournal : {false, true})
      expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent<Folder>(s, op, withoutJournal);
}

}  // namespace testsupport
