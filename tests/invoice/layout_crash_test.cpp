// A registering of the layout stopped at any file operation leaves SPRINT and SPRINT2 either as
// they were before it or as it left them, byte for byte, once the next Vellisca opens them; failed
// at any operation instead, it reports the failure and leaves both files as they were. Two
// registerings: the standard layout written into empty files at start-up, and the twenty ruled-line
// records registered again over a stored layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "platform/core/fault_filesystem.h"
#include "tests/invoice/sprint_fixture.h"
#include "tests/support/ledger_crash_checks.h"

using plat::FaultFileSystem;

namespace {

class LayoutCrash : public ::testing::Test {
 protected:
  struct Files {
    std::string sprint, sprint2;
    bool operator==(const Files&) const = default;
  };
  Files files() const { return {folder.bytes(folder.sprint()), folder.bytes(folder.sprint2())}; }
  std::string journalPath() const { return folder.dir.file("SPRINT.JNL"); }

  // As the next program finds them: opened again, with a cut-short registering made whole.
  void reopen() {
    Fnc_CloseAllFiles();
    open(SLOT_SPRINT, folder.sprint());
    open(SLOT_SPRINT2, folder.sprint2());
    EXPECT_EQ(invoice::recoverLayoutFiles(), journal::Status::Ok);
  }
  void restore(const Files& f) {
    Fnc_CloseAllFiles();
    std::filesystem::remove(journalPath());  // every run makes it, as the counted one did
    testsupport::writeFileBytes(folder.sprint(), f.sprint);
    testsupport::writeFileBytes(folder.sprint2(), f.sprint2);
    reopen();
  }
  static void open(int slot, const std::string& path) {
    std::int16_t no = 0, err = 0;
    ASSERT_TRUE(Fnc_FileOpenRandom("管理ファイル", path, no, true, kAccessReadWrite, kLockShared, 256, err)) << err;
    Gbl_FileNo[slot] = no;
  }

  // Runs the registering at every operation in turn, stopped and failed there.
  void stopAndFailAtEveryOperation(const Files& before, const std::function<bool()>& registering) {
    FaultFileSystem faults;
    faults.skipFlushes(true);
    restore(before);
    {
      plat::ScopedFileSystem use(faults);
      faults.reset();
      ASSERT_TRUE(registering());
    }
    const Files after = files();
    ASSERT_NE(after, before);
    const int operations = faults.operations();
    ASSERT_GT(operations, 4);
    const std::vector<std::string> log = faults.log();
    const int madeAt = testsupport::logFlushIn(log);
    ASSERT_GT(madeAt, 0);
    int wentThrough = 0;
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + ": " + log[static_cast<std::size_t>(k - 1)]);
      restore(before);
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Crash, k);
        registering();
        ASSERT_TRUE(faults.crashed());
        // The stopped program's files close with it, and nothing it would still write reaches them.
        Fnc_CloseAllFiles();
      }
      reopen();
      const Files now = files();
      EXPECT_FALSE(testsupport::liveJournalAt(journalPath()));
      // The registering is made at the log's flush: absent before, whole from there on.
      EXPECT_TRUE(now == (k < madeAt ? before : after)) << (k < madeAt ? "not as before" : "not whole");
      wentThrough += now == after;

      restore(before);
      bool result = true;
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Fail, k);
        result = registering();
        ASSERT_TRUE(faults.failed());
      }
      EXPECT_FALSE(result);
      EXPECT_TRUE(files() == before) << "files changed by a failed registering";
    }
    EXPECT_EQ(wentThrough, operations - madeAt + 1);
  }

  invoicetest::SprintFiles folder;
};

}  // namespace

TEST_F(LayoutCrash, TheStandardLayoutAtStartUpIsWrittenWholeOrNotAtAll) {
  stopAndFailAtEveryOperation({}, [] { return Fnc_SeikyuLayoutFileInit(); });
}

TEST_F(LayoutCrash, RuledLinesRegisteredAgainAreAllNewOrAllOld) {
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  const Files stored = files();
  stopAndFailAtEveryOperation(stored, [] {
    invoice::KeisenRecords recs = invoice::defaultKeisenRecords();
    for (int n = 0; n < kKeisenCapacity; ++n) {
      invoice::KeisenLine line = invoice::keisenLine(recs, n);
      line.y1 += 1;
      line.y2 += 1;
      invoice::setKeisenLine(recs, n, line);
    }
    recs[0].Count = kKeisenCapacity;
    return invoice::writeLayout([&] {
      for (int k = 0; k < kKeisenRecords; ++k)
        if (!Fnc_WriteSeikyuKeisen(SprintRec_Keisen + k, recs[static_cast<std::size_t>(k)])) return false;
      return true;
    });
  });
}
