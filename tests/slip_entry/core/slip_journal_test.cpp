// A save or deletion that cannot finish leaves the slip files as they were: a failure met while
// the write is worked out touches no file, one met while it is written is put back at once, and a
// program that stops in the middle leaves the journal for the next writer. The failures are made by
// another program holding a record lock (holdRecordLock, slip_save_test.cpp) on a record the write
// needs, or by the fault-injecting file system.
#include "slip_entry/core/slip_journal.h"

#include <gtest/gtest.h>

#include <random>

#include "common/index/rebuild_mark.h"
#include "platform/core/fault_filesystem.h"

#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_save.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

using slipstore::Folder;
using slipstore::saveNew;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

std::vector<std::string> contents(int t) { return Folder::entriesInDirectoryOrder(t); }

class SlipJournal : public ::testing::Test {
 protected:
  // Another program locks record n of a file while `body` runs.
  template <class Body>
  void whileLocked(const std::string& file, int recLen, std::int64_t n, Body body) {
    auto holder = testsupport::startChild("holdRecordLock", {file, std::to_string(recLen), std::to_string(n)});
    ASSERT_TRUE(holder.waitForLine("locked"));
    body();
    holder.say("go");
    EXPECT_EQ(holder.wait(), 0);
  }
  testsupport::MessageBoxRecorder boxes;
};

}  // namespace

// A changed slip whose last table cannot be written: the four tables already rewritten and every
// record are put back byte for byte.
TEST_F(SlipJournal, FailedChangedSlipIsPutBackByteForByte) {
  Folder f;
  Slip s;
  for (int c = 1; c <= 101; ++c) {  // customers 1-101: table 4 holds blocks 101-200 and 301
    s.customer = c;
    saveNew(s);
  }
  slipstore::callUp(50);
  Gbl_DenpyoHead[kDenpyoWorking].CompanyName = "新社名";
  Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo = 999;  // its table 4 entry moves to 302
  Gbl_DenpyoHead[kDenpyoWorking].SeikyuDate = "20090331";
  const auto working = Gbl_DenpyoHead;
  const Snapshot before = f.snapshot();
  whileLocked(f.file("DHEADS5.QVX"), 256, 302, [&] {
    std::int32_t rec = 50;
    EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    EXPECT_EQ(boxes.last()->text, "登録に失敗しました。");
    EXPECT_EQ(rec, 50);
  });
  EXPECT_FALSE(f.journalLeft());
  EXPECT_EQ(f.snapshot(), before);
  EXPECT_TRUE(Gbl_DenpyoHead == working);

  std::int32_t rec = 50;
  ASSERT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  EXPECT_EQ(Folder::positionOf(4, 50), 302);
  Folder::expectTablesSound("after the second try");
}

// A new slip whose fourth table cannot be written: the first three lose its entry again and every
// record file is as before.
TEST_F(SlipJournal, FailedNewSlipLeavesNoTrace) {
  Folder f;
  saveNew(Slip{});
  std::array<std::vector<std::string>, 5> tables;
  for (int t = 0; t < 5; ++t) tables[static_cast<std::size_t>(t)] = contents(t);
  Snapshot before = f.snapshot();
  whileLocked(f.file("DHEADS4.QVX"), 256, 102, [&] {
    slipstore::newSlip(Slip{});
    std::int32_t rec = 0;
    EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    EXPECT_EQ(rec, 0);
  });
  EXPECT_FALSE(f.journalLeft());
  Snapshot after = f.snapshot();
  for (const char* name : {"KANRI.QVX", "DHEAD.QVX", "DMEISAI.QVX", "SCHECK.QVX"})
    EXPECT_EQ(after[name], before[name]) << name;
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(contents(t), tables[static_cast<std::size_t>(t)]) << t;
    EXPECT_EQ(Folder::positionOf(t, 2), 0) << t;
  }
  Folder::expectTablesSound("after the undo");
  std::int32_t rec = 0;
  EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  EXPECT_EQ(rec, 2);
  EXPECT_EQ(boxes.last()->text, "登録しました。\r\n自社伝票№：2");
}

// A program that stops in the middle of writing a save's data files leaves its record in the log;
// the next writer, a deletion or a save, makes the save whole first.
TEST_F(SlipJournal, SaveLeftHalfWrittenIsMadeWholeByTheNextWriter) {
  Folder f;
  const std::int32_t first = saveNew(Slip{});
  auto stopSecond = [&](std::int32_t expectedRec) {
    plat::FaultFileSystem faults;
    {
      plat::ScopedFileSystem use(faults);
      // The record flushed, the header written, the tables not: the program stops.
      faults.armAt(plat::FaultFileSystem::Mode::Crash, "write DHEADS1.QVX");
      slipstore::newSlip(Slip{});
      std::int32_t rec = 0;
      Fnc_DenpyouWrite4(rec, nullptr, "20240315");
      ASSERT_TRUE(faults.crashed());
      EXPECT_EQ(rec, expectedRec);
      // Its log goes with it.
      journal::closeKeptLogs();
    }
    ASSERT_TRUE(f.journalLeft());
    EXPECT_EQ(Folder::positionOf(0, expectedRec), 0);  // the half-done save: no entry yet
  };

  stopSecond(2);
  std::int32_t r = first;
  ASSERT_TRUE(Fnc_DenpyouDelete(r));
  EXPECT_FALSE(f.journalLeft());
  const Typ_Kanri k4 = Folder::kanri(KanriRec_Denpyo);
  EXPECT_EQ(k4.Value1[kDenpyoHeadCount], 2);
  EXPECT_EQ(k4.Value1[kDenpyoLiveCount], 1);
  EXPECT_EQ(k4.Value1[kDenpyoLineCount], 6);
  EXPECT_EQ(Folder::scheck("20090228"), 2);
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(contents(t).size(), 2u) << t;
    EXPECT_EQ(Folder::entryOf(t, first)[162], 1) << t;
    EXPECT_GT(Folder::positionOf(t, 2), 0) << t;
  }
  Folder::expectTablesSound("after the deletion");

  stopSecond(3);
  slipstore::newSlip(Slip{});
  std::int32_t rec = 0;
  ASSERT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  EXPECT_EQ(rec, 4);
  EXPECT_FALSE(f.journalLeft());
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 12);
  EXPECT_EQ(Folder::scheck("20090228"), 4);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(contents(t).size(), 4u) << t;
  Folder::expectTablesSound("after the save");
}

// A journal that fails its check (a cut-short or foreign file, a flipped byte) is never applied:
// whoever meets it first - the next save, or a program opening the folder - marks the slips for a
// key rebuild (the save it covered may be half written) and sets it aside. The save that meets it
// is refused with its message, every save after it is refused while the mark stands, and once the
// keys are rebuilt (which clears the mark) saves go ahead.
TEST_F(SlipJournal, DamagedJournalIsSetAsideAndMarksTheSlipsForARebuild) {
  Folder f;
  saveNew(Slip{});
  journal::Images images{{"DHEAD.QVX", 10, {{0, std::string(10, 'x')}}}};
  const std::string whole = journal::encode(images);
  std::string flipped = whole;
  flipped[flipped.size() - 3] ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut short", whole.substr(0, whole.size() - 1)},
               {"a byte flipped", flipped},
               {"an unknown slot of the old format", std::string("DJNL0001") + std::string(40, '\x7f')},
               {"no mark", std::string(whole.size(), 'j')},
               {"empty, as a lost file reads", ""}};
  for (const Case& c : cases) {
    for (bool opened : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (opened ? ", met by a program opening the folder" : ", met by a save"));
      const Snapshot before = f.snapshot();
      testsupport::writeFileBytes(slipjournal::journalPath(), c.bytes);
      if (opened) f.reopen();
      slipstore::newSlip(Slip{});
      std::int32_t rec = 0;
      EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
      ASSERT_TRUE(boxes.last());
      EXPECT_EQ(boxes.last()->text, opened ? "登録に失敗しました。" : slipjournal::kMsgJournalDamaged);
      EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
      Snapshot after = f.snapshot();
      EXPECT_EQ(after["DENPYO.JNL.bad"], c.bytes);
      EXPECT_EQ(after.count("DENPYO.REBUILD"), 1u);
      for (const char* name : {"DENPYO.JNL.bad", "DENPYO.REBUILD"}) after.erase(name);
      EXPECT_EQ(after, before);
      // Refused while the mark stands.
      slipstore::newSlip(Slip{});
      EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
      std::filesystem::remove(f.file("DENPYO.JNL.bad"));
      ASSERT_TRUE(idx::clearRebuildMark(idx::Ledger::Slips));
      EXPECT_GT(saveNew(Slip{}), 1);
      EXPECT_FALSE(f.journalLeft());
    }
  }
  Folder::expectTablesSound("after the damaged journals");
}

// Random bytes as the journal: no crash, no hang, marked and set aside with the message every time.
TEST_F(SlipJournal, RandomJournalBytesAreSetAside) {
  Folder f;
  saveNew(Slip{});
  journal::Images images{{f.file("KANRI.QVX"), 4096, {{240, std::string(240, 'k')}}}};
  const std::string valid = journal::encode(images);
  std::mt19937 rng(14);
  const Snapshot before = f.snapshot();
  constexpr int kInputs = 150;
  for (int i = 0; i < kInputs; ++i) {
    std::string bytes;
    const std::size_t len = 1 + rng() % (i % 3 == 0 ? 64 : 600);
    if (i % 2 == 0) {
      // The valid journal's header with random changes, so the checks behind the mark are reached.
      bytes = valid;
      for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      if (rng() % 2) bytes.resize(std::max<std::size_t>(1, rng() % bytes.size()));
    } else {
      for (std::size_t k = 0; k < len; ++k) bytes.push_back(static_cast<char>(rng()));
    }
    if (bytes == valid) continue;
    SCOPED_TRACE(i);
    testsupport::writeFileBytes(slipjournal::journalPath(), bytes);
    slipstore::newSlip(Slip{});
    std::int32_t rec = 0;
    ASSERT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    ASSERT_EQ(boxes.last()->text, slipjournal::kMsgJournalDamaged);
    ASSERT_FALSE(f.journalLeft());
    ASSERT_EQ(testsupport::readFileBytes(f.file("DENPYO.JNL.bad")), bytes);
    ASSERT_TRUE(std::filesystem::exists(f.file("DENPYO.REBUILD")));
    std::filesystem::remove(f.file("DENPYO.JNL.bad"));
    std::filesystem::remove(f.file("DENPYO.REBUILD"));
    ASSERT_EQ(f.snapshot(), before);
  }
  EXPECT_EQ(saveNew(Slip{}), 2);
}

TEST(SlipJournalFormat, RoundTripsAndEveryCutOrFlipFails) {
  journal::Images images{{"/d/DHEAD.QVX", 1234, {{0, std::string(170, 'a')}, {1000, "xyz"}}},
                         {"/d/SCHECK.QVX", 148000, {}}};
  const std::string bytes = journal::encode(images);
  journal::Images back;
  ASSERT_TRUE(journal::decode(bytes, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].path, "/d/DHEAD.QVX");
  EXPECT_EQ(back[0].lengthBefore, 1234);
  ASSERT_EQ(back[0].ranges.size(), 2u);
  EXPECT_EQ(back[0].ranges[1].offset, 1000);
  EXPECT_EQ(back[0].ranges[1].bytes, "xyz");
  EXPECT_EQ(back[1].lengthBefore, 148000);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(journal::decode(bytes.substr(0, cut), back)) << cut;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string b = bytes;
    b[at] ^= 0x20;
    EXPECT_FALSE(journal::decode(b, back)) << at;
  }
  // A before-image reaching past the length the file had is no journal of ours.
  EXPECT_FALSE(journal::decode(journal::encode({{"/d/X", 10, {{8, "abc"}}}}), back));
}

// New line records past the end of the file go out together; a lock met there sends them one by
// one, so a lock on a line fails the save (before any file is touched) and one on bytes no line covers (the unused tail of a record slot, locked
// through a byte-mode handle) does not.
TEST_F(SlipJournal, LinesPastTheEndMeetLocksOnlyWhereTheyAreWritten) {
  std::string unlocked;  // DMEISAI after two saves with no lock anywhere
  {
    Folder f;
    saveNew(Slip{});
    saveNew(Slip{});
    unlocked = f.snapshot().at("DMEISAI.QVX");
  }
  // The second save writes lines 4-6 at 768, 1024 and 1280, 170 bytes each.
  struct Case {
    const char* what;
    int recLen;         // of the handle holding the lock (0 byte mode)
    std::int64_t at;    // its record or byte position
    bool saved;
  } cases[] = {{"line 5 locked", 256, 5, false}, {"tail of line 4 locked", 0, 951, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    saveNew(Slip{});
    whileLocked(f.file("DMEISAI.QVX"), c.recLen, c.at, [&] {
      slipstore::newSlip(Slip{});
      std::int32_t rec = 0;
      EXPECT_EQ(Fnc_DenpyouWrite4(rec, nullptr, "20240315"), c.saved);
    });
    EXPECT_FALSE(f.journalLeft());  // a failure while the save is worked out writes nothing
    if (!c.saved) {
      EXPECT_EQ(saveNew(Slip{}), 2);  // put back first, then saved
    }
    EXPECT_FALSE(f.journalLeft());
    EXPECT_EQ(f.snapshot().at("DMEISAI.QVX"), unlocked);
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
    Folder::expectTablesSound(c.what);
  }
}

// A writer that ended while it was making its journal file (under the spare name, before it is
// renamed in) leaves no file under the journal's name - never an empty one, which would be taken
// for a lost journal - and the next writer saves and deletes as usual, with no mark.
TEST_F(SlipJournal, AWriterThatEndedWhileMakingItsJournalFileLeavesNothingToRecover) {
  for (const char* stop :
       {"create DENPYO.JNL.new", "write DENPYO.JNL.new", "sync DENPYO.JNL.new", "rename DENPYO.JNL.new"}) {
    SCOPED_TRACE(stop);
    Folder f;
    {
      plat::FaultFileSystem faults;
      faults.skipFlushes(true);
      plat::ScopedFileSystem use(faults);
      faults.armAt(plat::FaultFileSystem::Mode::Crash, stop);
      slipstore::newSlip(Slip{});
      std::int32_t rec = 0;
      Fnc_DenpyouWrite4(rec, nullptr, "20240315");
      ASSERT_TRUE(faults.crashed());
    }
    f.reopen();
    EXPECT_FALSE(std::filesystem::exists(slipjournal::journalPath()));
    EXPECT_FALSE(std::filesystem::exists(f.file("DENPYO.REBUILD")));
    EXPECT_EQ(saveNew(Slip{}), 1);
    EXPECT_FALSE(f.journalLeft());
    std::int32_t rec = 1;
    EXPECT_TRUE(Fnc_DenpyouDelete(rec));
    EXPECT_FALSE(f.journalLeft());
  }
}
