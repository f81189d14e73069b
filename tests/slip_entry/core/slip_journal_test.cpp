// A save or deletion that cannot finish leaves the slip files as they were: put back at once when
// its undo can be written, otherwise by the next writer from the journal it left. The failures are
// made by another program holding a record lock (holdRecordLock, slip_save_test.cpp) on a record
// the write needs.
#include "slip_entry/core/slip_journal.h"

#include <gtest/gtest.h>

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

// Entries of a table in key order.
std::vector<std::string> contents(int t) {
  idx::Table table = idx::slipTable(t, false);
  idx::Counters c;
  EXPECT_TRUE(idx::readCounters(table, c));
  std::vector<std::string> out;
  for (std::int32_t b = 1; b <= c.blocks; ++b) {
    idx::Block blk;
    EXPECT_TRUE(idx::readBlock(table, b, blk));
    for (std::int64_t p = blk.startPos; p <= blk.endPos; ++p) {
      std::string e;
      EXPECT_TRUE(idx::readEntry(table, p, e));
      out.push_back(e);
    }
  }
  return out;
}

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

// When the undo cannot be written either (as when a program ends in the middle of a save), the
// journal stays, and the next writer, a deletion or a save, puts everything back first.
TEST_F(SlipJournal, JournalLeftBehindIsRolledBackByTheNextWriter) {
  Folder f;
  const std::int32_t first = saveNew(Slip{});
  const Snapshot clean = f.snapshot();
  auto failSecond = [&] {
    whileLocked(f.file("DHEADS3M.QVX"), 4, 2, [&] {
      slipstore::newSlip(Slip{});
      std::int32_t rec = 0;
      EXPECT_FALSE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    });
    ASSERT_TRUE(f.journalLeft());
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 2);  // the half-done save
  };

  failSecond();
  std::int32_t r = first;
  ASSERT_TRUE(Fnc_DenpyouDelete(r));
  EXPECT_FALSE(f.journalLeft());
  const Typ_Kanri k4 = Folder::kanri(KanriRec_Denpyo);
  EXPECT_EQ(k4.Value1[kDenpyoHeadCount], 1);
  EXPECT_EQ(k4.Value1[kDenpyoLiveCount], 0);
  EXPECT_EQ(k4.Value1[kDenpyoLineCount], 3);
  Snapshot now = f.snapshot();
  EXPECT_EQ(now["DHEAD.QVX"].size(), clean.at("DHEAD.QVX").size());
  EXPECT_EQ(now["DMEISAI.QVX"].size(), clean.at("DMEISAI.QVX").size());
  EXPECT_EQ(Folder::scheck("20090228"), 1);
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(contents(t).size(), 1u) << t;
    EXPECT_EQ(Folder::entryOf(t, first)[162], 1) << t;
  }
  Folder::expectTablesSound("after the deletion");

  failSecond();
  slipstore::newSlip(Slip{});
  std::int32_t rec = 0;
  ASSERT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  EXPECT_EQ(rec, 2);
  EXPECT_FALSE(f.journalLeft());
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
  EXPECT_EQ(Folder::scheck("20090228"), 2);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(contents(t).size(), 2u) << t;
  Folder::expectTablesSound("after the save");
}

// A journal that does not belong to the files (cut short before its mark, or its records holding
// other bytes, as after a restore) is dropped without touching anything.
TEST_F(SlipJournal, ForeignOrUnfinishedJournalIsDropped) {
  for (bool unfinished : {false, true}) {
    SCOPED_TRACE(unfinished);
    Folder f;
    slipjournal::Journal j;
    j.recNo = 1;
    slipjournal::RecordWrite w;
    w.slot = SLOT_KANRI;
    w.rec = KanriRec_Denpyo;
    w.before = std::string(240, 'x');
    w.after = std::string(240, 'y');
    j.writes.push_back(w);
    std::string bytes = slipjournal::encode(j);
    if (unfinished) bytes.replace(0, 8, 8, '\0');
    testsupport::writeFileBytes(slipjournal::journalPath(), bytes);
    EXPECT_EQ(saveNew(Slip{}), 1);
    EXPECT_FALSE(f.journalLeft());
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 1);
  }
}

TEST(SlipJournalFormat, RoundTrips) {
  slipjournal::Journal j;
  j.recNo = 77;
  j.denpyoNoKind = 2;
  j.lengths = {{SLOT_DHEAD, 1234}, {SLOT_SCHECK, 148000}};
  j.writes.push_back({SLOT_DMEISAI, 9, std::string(170, 'a'), std::string(170, 'b')});
  j.tables[1] = {true, true, std::string(256, 'e')};
  j.tables[3] = {true, false, {}};
  const std::string bytes = slipjournal::encode(j);
  slipjournal::Journal back;
  ASSERT_TRUE(slipjournal::decode(bytes, back));
  EXPECT_EQ(back.recNo, 77);
  EXPECT_EQ(back.denpyoNoKind, 2);
  ASSERT_EQ(back.lengths.size(), 2u);
  EXPECT_EQ(back.lengths[1].bytes, 148000);
  ASSERT_EQ(back.writes.size(), 1u);
  EXPECT_EQ(back.writes[0].after, std::string(170, 'b'));
  EXPECT_TRUE(back.tables[1].hadEntry);
  EXPECT_EQ(back.tables[1].entry, std::string(256, 'e'));
  EXPECT_TRUE(back.tables[3].touched && !back.tables[3].hadEntry);
  EXPECT_FALSE(back.tables[0].touched);
  for (std::size_t cut : {bytes.size() - 1, std::size_t{20}, std::size_t{0}})
    EXPECT_FALSE(slipjournal::decode(bytes.substr(0, cut), back)) << cut;
}

// New line records past the end of the file go out together; a lock met there sends them one by
// one, so a lock on a line fails the save (whose undo, meeting the same lock, leaves the journal to
// the next writer) and one on bytes no line covers (the unused tail of a record slot, locked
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
    EXPECT_EQ(f.journalLeft(), !c.saved);
    if (!c.saved) {
      EXPECT_EQ(saveNew(Slip{}), 2);  // put back first, then saved
    }
    EXPECT_FALSE(f.journalLeft());
    EXPECT_EQ(f.snapshot().at("DMEISAI.QVX"), unlocked);
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
    Folder::expectTablesSound(c.what);
  }
}

// A writer that ended between taking the lock and writing its journal leaves the journal file
// empty; the next writer drops it and saves.
TEST_F(SlipJournal, EmptyJournalOfAWriterThatEndedEarlyIsDropped) {
  Folder f;
  testsupport::writeFileBytes(slipjournal::journalPath(), "");
  EXPECT_EQ(saveNew(Slip{}), 1);
  EXPECT_FALSE(f.journalLeft());
  std::int32_t rec = 1;
  EXPECT_TRUE(Fnc_DenpyouDelete(rec));
  EXPECT_FALSE(f.journalLeft());
}
