// The batch run's printed marks, written a pass's slips together in one crash-safe write, stopped
// or failing at every file operation they make: after a stop, the folder opened again holds each
// slip marked in its header and all five entries or not at all - byte for byte the folder before
// the run, after the first pass's marks, or after both - and a failed write is retried to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "batch_print/batch_run.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/sleep.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

using batchtest::BatchFolder;
using plat::FaultFileSystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& folder) {
  BatchFolder::closeFiles();
  Snapshot s;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && !testsupport::isUnreadJournalFile(e.path().string()))
      s[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
  BatchFolder::openFiles();
  return s;
}

void restore(const std::string& folder, const Snapshot& s) {
  BatchFolder::closeFiles();
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && !s.count(e.path().filename().string())) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : s) {
    const std::string path = folder + "/" + name;
    if (std::filesystem::exists(path) && testsupport::readFileBytes(path) == bytes) continue;
    // Written over in place where the length is the same: truncating the large padded files
    // costs the file system far more than the few records a run changes.
    std::FILE* f = std::filesystem::exists(path) && std::filesystem::file_size(path) == bytes.size()
                       ? std::fopen(path.c_str(), "r+b")
                       : nullptr;
    if (!f) {
      testsupport::writeFileBytes(path, bytes);
      continue;
    }
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  BatchFolder::openFiles();
}

// A new issue of every slip of January, both types.
void runBatch(int types = 0) {
  BatchDisplay d;
  d.confirm = [](const std::string&, const std::string&) { return 1; };
  Fnc_RunBatchPrint({2, "2024/01/01", "2024/01/31", 0, types}, d);
}

}  // namespace

TEST(BatchMarkCrash, StoppedOrFailedAtEveryOperationMarksEachSlipWholeOrNotAtAll) {
  // The order of the operations is what counts here, not the disk's flushes.
  FaultFileSystem quiet;
  quiet.skipFlushes(true);
  plat::ScopedFileSystem useQuiet(quiet);
  testsupport::MessageBoxRecorder boxes;
  plat::setSleepHook([](int) {});
  for (const bool perSlip : {false, true}) {
    SCOPED_TRACE(perSlip ? "type 1 a document a slip" : "one document a type");
    BatchFolder f;
    BatchFolder::setInitPerSlip(0, perSlip);
    std::vector<std::int32_t> slips;
    for (const char* day : {"20240103", "20240104", "20240105", "20240106"}) slips.push_back(BatchFolder::save({0, day}));
    for (const char* day : {"20240107", "20240108"}) slips.push_back(BatchFolder::save({1, day}));
    const std::int32_t outside = BatchFolder::save({0, "20240201"});
    const Snapshot base = snapshot(f.data);

    // The folder after the first pass's marks alone, and after both passes'.
    runBatch(1);
    const Snapshot afterFirst = snapshot(f.data);
    restore(f.data, base);
    FaultFileSystem faults;
    faults.skipFlushes(true);
    {
      plat::ScopedFileSystem use(faults);
      runBatch();
    }
    const int operations = faults.operations();
    const std::vector<std::string> log = faults.log();
    const Snapshot after = snapshot(f.data);
    ASSERT_NE(afterFirst, base);
    ASSERT_NE(after, afterFirst);
    for (std::int32_t rec : slips) EXPECT_EQ(BatchFolder::marks(rec), "111111") << rec;
    // The marks of a pass are one write: one record in the log a pass, not a slip.
    ASSERT_GT(operations, 10);
    std::vector<int> made;  // the flush of each pass's record (operations from 1)
    for (std::size_t i = 1; i < log.size(); ++i)
      if (log[i] == "sync DENPYO.JNL" && log[i - 1] == "write DENPYO.JNL") made.push_back(static_cast<int>(i) + 1);
    ASSERT_EQ(made.size(), 2u) << "one record a pass";

    int kept[3] = {0, 0, 0};  // stops that left base, afterFirst, after
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + ": " + log[static_cast<std::size_t>(k - 1)]);
      restore(f.data, base);
      {
        plat::ScopedFileSystem use(faults);
        faults.reset();
        faults.arm(FaultFileSystem::Mode::Crash, k);
        runBatch();
        ASSERT_TRUE(faults.crashed());
        // The stopped program's files close with it, and nothing it would still write reaches them.
        BatchFolder::closeFiles();
      }
      // Stopped there: the next program's opening puts it right.
      BatchFolder::closeFiles();
      BatchFolder::openFiles();
      EXPECT_FALSE(testsupport::liveJournalAt(f.data + "/DENPYO.JNL"));
      for (std::int32_t rec : slips) {
        const std::string m = BatchFolder::marks(rec);
        EXPECT_TRUE(m == "111111" || m == "000000") << "slip " << rec << " marked in part: " << m;
      }
      EXPECT_EQ(BatchFolder::marks(outside), "000000");
      const Snapshot now = snapshot(f.data);
      const int state = now == base ? 0 : now == afterFirst ? 1 : now == after ? 2 : -1;
      EXPECT_NE(state, -1) << "the folder is neither before, after the first pass's marks nor after both";
      EXPECT_EQ(state, k < made[0] ? 0 : k < made[1] ? 1 : 2) << "a pass is made at its record's flush";
      if (state >= 0) ++kept[state];

      // Failing there once: the marks are tried again and every slip ends up marked.
      restore(f.data, base);
      boxes.shown.clear();
      {
        plat::ScopedFileSystem use(faults);
        faults.reset();
        faults.arm(FaultFileSystem::Mode::Fail, k);
        runBatch();
        ASSERT_TRUE(faults.failed());
      }
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "印刷が終了しました。");
      EXPECT_TRUE(snapshot(f.data) == after) << "a retried mark did not end as the undisturbed run";
    }
    // Every stop before a pass's record is flushed leaves that pass unmarked; from there on it is whole.
    EXPECT_GT(kept[0], 0);
    EXPECT_GT(kept[1], 0);
    EXPECT_EQ(kept[2], operations - made[1] + 1);
  }
  plat::setSleepHook({});
}
