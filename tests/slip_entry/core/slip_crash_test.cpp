// A save stopped at any point leaves the slip files whole: a new slip, a re-save that changes
// every kind of key, a deletion and the printed mark are each stopped at every file operation they make (in turn),
// the folder is then opened as the next program opens it, and it must hold either everything
// before the write or everything after it - byte for byte - with every table passing the engine's
// checker and the counters agreeing with the records. The same writes with one operation failing
// instead must report the failure and leave every file as it was. And a real program saving in a
// loop is killed at random moments: what it reported saved is there, and the tables are sound.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/core/fault_filesystem.h"
#include "tests/support/ledger_crash_checks.h"
#include "common/index/printed_mark.h"
#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_save.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

using plat::FaultFileSystem;
using slipstore::Folder;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

constexpr const char* kToday = "20240315";

// The counters of KANRI record 4 and the billing-day counts of SCHECK, against the records.
void expectCountersMatchRecords(const std::string& where) {
  const Typ_Kanri k4 = Folder::kanri(KanriRec_Denpyo);
  plat::RecordFile* dhead = fileOf(Gbl_FileNo[SLOT_DHEAD]);
  plat::RecordFile* dmeisai = fileOf(Gbl_FileNo[SLOT_DMEISAI]);
  ASSERT_TRUE(dhead && dmeisai);
  EXPECT_EQ(k4.Value1[kDenpyoHeadCount], dhead->recordCount()) << where;
  EXPECT_EQ(k4.Value1[kDenpyoLineCount], dmeisai->recordCount()) << where;
  std::int32_t live = 0;
  std::map<std::string, std::int32_t> billed;
  for (std::int32_t r = 1; r <= k4.Value1[kDenpyoHeadCount]; ++r) {
    const Typ_DenpyoHead h = Folder::head(r);
    live += h.DelFlag != 1;
    ++billed[Fnc_CutAtNulAndTrim(h.SeikyuDate, 1)];
  }
  EXPECT_EQ(k4.Value1[kDenpyoLiveCount], live) << where;
  for (const auto& [date, n] : billed) {
    if (ScheckRec_Day(date) > 0) {
      EXPECT_EQ(Folder::scheck(date), n) << where << " " << date;
    }
  }
}

struct Scenario {
  const char* what;
  std::function<void()> prepare;  // the screen before the command
  std::function<bool()> run;      // the command
  bool showsFailure = true;       // a failure is reported with a critical message box
};

class SlipCrash : public ::testing::Test {
 protected:
  testsupport::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(SlipCrash, StoppedOrFailedAtEveryOperationLeavesTheFolderWhole) {
  // The order of the operations is what counts here, not the disk's flushes.
  FaultFileSystem quiet;
  quiet.skipFlushes(true);
  plat::ScopedFileSystem useQuiet(quiet);
  Folder f;
  // 120 slips over 101 customers: search table 4 has several blocks and a re-save moves an entry
  // between them.
  for (int i = 1; i <= 120; ++i) {
    Slip s;
    s.customer = (i * 37) % 101 + 1;
    s.aite = std::to_string(1000 + i);
    slipstore::saveNew(s);
  }
  const Snapshot base = f.snapshot();

  const Scenario scenarios[] = {
      {"new slip",
       [] {
         Slip s;
         s.customer = 50;
         s.aite = "5000";
         s.billing = "20090331";
         slipstore::newSlip(s);
       },
       [] {
         std::int32_t rec = 0;
         return Fnc_DenpyouWrite4(rec, nullptr, kToday);
       }},
      {"re-save with changed keys",
       [] {
         slipstore::callUp(50);
         Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
         h.TokuisakiRecNo = 999;  // table 4 key
         h.AiteDenpyoNo = "7";    // table 1 key
         h.HacchuDate = "20081224";
         h.NouhinDate = "20081226";
         h.SeikyuDate = "20090331";  // another billing day
         Gbl_DenpyoMeisai[kDenpyoWorking][5] = slipstore::lineFor(5);
       },
       [] {
         std::int32_t rec = 50;
         return Fnc_DenpyouWrite4(rec, nullptr, kToday);
       }},
      {"deletion", [] { slipstore::callUp(60); },
       [] {
         std::int32_t rec = 60;
         return Fnc_DenpyouDelete(rec);
       }},
      {"printed mark", [] {}, [] { return Fnc_SetDenpyoPrinted(70); }, false},
  };

  FaultFileSystem faults;
  faults.skipFlushes(true);
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.what);
    f.restore(base);
    sc.prepare();
    bool done = false;
    {
      plat::ScopedFileSystem use(faults);
      faults.reset();
      done = sc.run();
    }
    ASSERT_TRUE(done);
    const int operations = faults.operations();
    ASSERT_GT(operations, 10);
    const std::vector<std::string> log = faults.log();
    const Snapshot after = f.snapshot();
    ASSERT_NE(after, base);

    const int madeAt = testsupport::logFlushIn(log);
    ASSERT_GT(madeAt, 0);
    int wentThrough = 0;
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + ": " + log[static_cast<std::size_t>(k - 1)]);
      // Stopped there: the next program's opening puts it right.
      f.restore(base);
      sc.prepare();
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Crash, k);
        sc.run();
        ASSERT_TRUE(faults.crashed());
        // The stopped program's files close with it, and nothing it would still write reaches them.
        Fnc_CloseAllFiles();
      }
      f.reopen();
      const Snapshot now = f.snapshot();
      EXPECT_FALSE(f.journalLeft());
      // The write is made at the log's flush: absent before, whole from there on.
      EXPECT_TRUE(now == (k < madeAt ? base : after)) << (k < madeAt ? "not as before" : "not whole");
      wentThrough += now == after;
      Folder::expectTablesSound("stopped");
      expectCountersMatchRecords("stopped");

      // Failing there: reported, and nothing changed.
      f.restore(base);
      sc.prepare();
      bool result = true;
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Fail, k);
        result = sc.run();
        ASSERT_TRUE(faults.failed());
      }
      EXPECT_FALSE(result);
      if (sc.showsFailure) {
        ASSERT_TRUE(boxes.last());
        EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
      }
      EXPECT_TRUE(f.snapshot() == base) << "files changed by a failed write";
    }
    EXPECT_EQ(wentThrough, operations - madeAt + 1);
  }
}

namespace {

// Saves new slips (and every third time changes an earlier one) until killed; prints the record
// of each save reported done.
TEST_CHILD(saveUntilKilled) {
  const auto& a = testsupport::childArgs();
  Folder f(a[0]);
  testsupport::MessageBoxRecorder boxes;
  std::mt19937 rng(static_cast<unsigned>(std::stoi(a[1])));
  testsupport::childSay("open");
  for (int i = 0;; ++i) {
    std::int32_t rec = 0;
    const std::int32_t count = Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount];
    if (i % 3 == 2 && count > 0) {
      rec = std::uniform_int_distribution<std::int32_t>(1, count)(rng);
      slipstore::callUp(rec);
      Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo = std::uniform_int_distribution<int>(1, 60)(rng);
      Gbl_DenpyoHead[kDenpyoWorking].AiteDenpyoNo = std::to_string(rng() % 100000);
    } else {
      Slip s;
      s.customer = std::uniform_int_distribution<int>(1, 60)(rng);
      s.aite = std::to_string(rng() % 100000);
      slipstore::newSlip(s);
    }
    if (Fnc_DenpyouWrite4(rec, nullptr, kToday)) testsupport::childSay("saved " + std::to_string(rec));
  }
}

}  // namespace

TEST_F(SlipCrash, ProgramKilledWhileSavingLeavesSoundTables) {
  Folder f;
  std::mt19937 rng(1414);
  std::set<std::int32_t> reported;  // slips reported saved
  constexpr int kRounds = 8;
  int leftBehind = 0;  // kills that came while a journal was on the disk
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto child = testsupport::startChild("saveUntilKilled", {f.prog(), std::to_string(round + 1)});
    ASSERT_TRUE(child.waitForLine("open"));
    // On a loaded machine (a sanitizer build, other tests beside it) a child's first save can take
    // longer than the kill waits: until one save is reported, the kill waits for the child's first.
    if (reported.empty()) {
      const std::optional<std::string> first = child.waitForLineStartingWith("saved ");
      ASSERT_TRUE(first) << "no save reported";
      reported.insert(std::stoi(first->substr(6)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(rng)));
    ::kill(child.pid(), SIGKILL);
    child.wait();
    // What it reported before it was killed.
    for (const std::string& line : child.remainingLines())
      if (line.rfind("saved ", 0) == 0) reported.insert(std::stoi(line.substr(6)));
    leftBehind += f.journalLeft();
    f.reopen();
    EXPECT_FALSE(f.journalLeft());
    Folder::expectTablesSound("after the kill");
    expectCountersMatchRecords("after the kill");
    for (std::int32_t rec : reported) {
      // A re-save cut short may be there or not; the slip is there either way.
      EXPECT_EQ(Folder::head(rec).DelFlag, 0) << rec;
      for (int t = 0; t < 5; ++t) EXPECT_GT(Folder::positionOf(t, rec), 0) << rec << " table " << t;
    }
  }
  EXPECT_GT(reported.size(), 0u);
  // Most of a durable save's time is its flushes, with the journal on the disk: kills land there.
  EXPECT_GT(leftBehind, 0);
}
