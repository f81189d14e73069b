// The printed mark of a slip in its header and its five search entries.
#include "common/index/printed_mark.h"

#include <gtest/gtest.h>

#include "common/foundation/records_slip.h"
#include "tests/common/index/index_fixture.h"
#include "tests/support/child.h"

using namespace indextest;

namespace {

// Three slips with their headers and entries in all five tables; slip 2 has none in table 3.
struct Slips {
  // Built before the constructor's body runs, which opens the header file inside this folder.
  IndexFolder f;
  Slips() {
    std::int16_t no = 0, err = 0;
    EXPECT_TRUE(Fnc_FileOpenRandom("t", f.path() + "/DHEAD.QVX", no, true, 3, 4, 768, err));
    Gbl_FileNo[SLOT_DHEAD] = no;
    IndexFolder::setDataCount(idx::slipTable(0, true), 3);
    for (std::int32_t r = 1; r <= 3; ++r) {
      Typ_DenpyoHead h;
      h.DenpyoNo = Currency::fromUnits(r);
      h.CompanyName = "社名";
      h.Flag[2] = 1;
      EXPECT_TRUE(records::writeAt(SLOT_DHEAD, r, h));
      for (int t = 0; t < 5; ++t) {
        // Leaves slip 2's mirror value in table 3 at 0, which marks() skips; the slip then has
        // five marks instead of six.
        if (r == 2 && t == 3) continue;
        EXPECT_TRUE(
            idx::insert(idx::slipTable(t, true), slipEntry(r, std::to_string(10 * r), "0020090131", "0020090101")));
      }
    }
  }
  // The header file followed by the five search tables in table order. marks() adds up its offsets
  // in the same order, so the two must change together. Mirrors and directories are not part of
  // it.
  std::string all() const {
    std::string s = testsupport::readFileBytes(f.path() + "/DHEAD.QVX");
    for (int t = 0; t < 5; ++t) s += f.bytes(SLOT_DHEADS1 + t);
    return s;
  }
  // The byte offsets (in all()) of a slip's six marks.
  std::vector<std::size_t> marks(std::int32_t r) const {
    // Header records are 768 bytes and counted from 1: slip 2's mark is at 768 + 602 = 1370.
    std::vector<std::size_t> at{static_cast<std::size_t>(r - 1) * 768 + 602};
    std::size_t base = testsupport::readFileBytes(f.path() + "/DHEAD.QVX").size();
    for (int t = 0; t < 5; ++t) {
      std::int64_t pos = mirrorOf(idx::slipTable(t, false), r);
      // Positions are counted from 1 and entries are 256 bytes, so position 102 has its mark 101 *
      // 256 + 163 = 26019 bytes into its table.
      if (pos != 0) at.push_back(base + static_cast<std::size_t>(pos - 1) * 256 + 163);
      // Advances even where the slip has no entry, or the offsets in the later tables would be
      // wrong.
      base += f.bytes(SLOT_DHEADS1 + t).size();
    }
    return at;
  }
};

}  // namespace

TEST(PrintedMark, MarksTheHeaderAndEveryEntryAndNothingElse) {
  Slips s;
  // The cases share one set of files and build on each other: marking slip 1 a second time
  // succeeds and changes nothing. Records 0 and 4 lie outside the three slips.
  struct Case {
    std::int32_t rec;
    bool result;
    std::size_t marked;  // how many marks are set afterwards
  } cases[] = {{1, true, 6}, {1, true, 6}, {2, true, 5}, {0, false, 0}, {4, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec);
    std::string before = s.all();
    EXPECT_EQ(Fnc_SetDenpyoPrinted(c.rec), c.result);
    std::string after = s.all();
    ASSERT_EQ(after.size(), before.size());
    // Offsets are computed only where marks are expected; for record 0 the subtraction in marks()
    // would wrap to a huge offset.
    std::vector<std::size_t> at = c.marked ? s.marks(c.rec) : std::vector<std::size_t>{};
    EXPECT_EQ(at.size(), c.marked);
    for (std::size_t i : at) {
      EXPECT_EQ(after[i], 1);
      // Patching the old image at the marks alone lets one comparison cover the remaining bytes.
      before[i] = 1;
    }
    EXPECT_EQ(after, before);  // no other byte changed
  }
}

TEST(PrintedMark, AMirrorLeadingToAnotherSlipsEntryMarksThatEntryNot) {
  Slips s;
  // Slip 3's mirror of table 1 leads to slip 1's entry.
  std::int32_t wrong = static_cast<std::int32_t>(mirrorOf(idx::slipTable(1, false), 1));
  RetryRule r;
  // Overwrites the four-byte mirror value of record 3 directly, past the index engine, so that the
  // table and its mirror disagree.
  ASSERT_EQ(r.put(Gbl_FileNo[SLOT_DHEADS1M + 1], 3, &wrong, 4), 0);
  std::string slip1Entry = s.f.bytes(SLOT_DHEADS1 + 1).substr(static_cast<std::size_t>(wrong - 1) * 256, 256);
  // The call reports failure although the marks it could set stay set; only markSlipsPrinted is
  // held to all or nothing.
  EXPECT_FALSE(Fnc_SetDenpyoPrinted(3));
  EXPECT_EQ(s.f.bytes(SLOT_DHEADS1 + 1).substr(static_cast<std::size_t>(wrong - 1) * 256, 256), slip1Entry);
  Typ_DenpyoSearch t0 = codec::decoded<Typ_DenpyoSearch>(
      s.f.bytes(SLOT_DHEADS1).substr(static_cast<std::size_t>(mirrorOf(idx::slipTable(0, false), 3) - 1) * 256, 256));
  EXPECT_EQ(t0.Flag[0], 1);  // the other tables are still marked
}

TEST(PrintedMark, AGroupIsMarkedWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> recs;
    bool result;
    std::vector<std::int32_t> marked;
  } cases[] = {
      {"three slips", {1, 2, 3}, true, {1, 2, 3}},
      {"none", {}, true, {}},
      {"a slip beyond the count spoils the group", {1, 4, 3}, false, {}},
      {"a record number of 0 too", {0, 2}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh files for each case, since marks left by an earlier group would hide a missing one.
    Slips s;
    std::string expected = s.all();
    for (std::int32_t r : c.marked)
      for (std::size_t i : s.marks(r)) expected[i] = 1;
    EXPECT_EQ(markSlipsPrinted(c.recs), c.result);
    EXPECT_EQ(s.all(), expected);
  }
}

TEST_CHILD(holdSlipLock) {
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("t", testsupport::childArgs().at(0) + "/KANRI.QVX", no, true, 3, 4, 256, err)) return 1;
  if (!Fnc_RecordLock(no, KanriRec_Denpyo, err)) return 2;
  testsupport::childSay("locked");
  // Blocks until the parent sends a line. The lock is not released by a call but goes when the
  // process ends.
  testsupport::childListen();
  return 0;
}

TEST(PrintedMark, NothingIsMarkedWhileAnotherProgramHoldsTheSlipLock) {
  Slips s;
  auto child = testsupport::startChild("holdSlipLock", {s.f.path()});
  // Without this wait the marking could run before the child has the lock.
  ASSERT_TRUE(child.waitForLine("locked"));
  std::string before = s.all();
  EXPECT_FALSE(Fnc_SetDenpyoPrinted(1));
  EXPECT_EQ(s.all(), before);
  child.say("end");
  // The child must be gone before the last call, which needs the lock it held.
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(Fnc_SetDenpyoPrinted(1));
}
