// A search tests what it reads for other programs' record locks: the directory as a whole where no
// lock lies in it, otherwise page by page, so that a lock in a part of the directory the search
// does not read does not fail it, and one in a part it reads fails it after the retries.
#include <gtest/gtest.h>

#include "common/index/search.h"
#include "platform/core/recfile.h"
#include "platform/core/sleep.h"
#include "tests/common/index/index_fixture.h"
#include "tests/support/child.h"

using namespace indextest;

namespace {

struct PauseCounter {
  int pauses = 0;
  PauseCounter() {
    plat::setSleepHook([this](int) { ++pauses; });
    Fnc_SetRetryWait();
  }
  ~PauseCounter() { plat::setSleepHook({}); }
};

// 70 blocks of 3 keys in slip table 1: block b holds K<b>a, K<b>b, K<b>c (b in three digits).
void seventyBlocks() {
  std::vector<std::vector<std::string>> keys;
  for (int b = 1; b <= 70; ++b) {
    char stem[16];  // room for any int, so that the compiler sees no cut
    std::snprintf(stem, sizeof stem, "K%03d", b);
    keys.push_back({std::string(stem) + "a", std::string(stem) + "b", std::string(stem) + "c"});
  }
  layOut(idx::slipTable(1, true), keys);
}

}  // namespace

// Locks record n of a file (record length as given) until told to let go.
TEST_CHILD(holdIndexRecord) {
  const auto& a = testsupport::childArgs();
  plat::RecordFile f;
  if (f.open(a.at(0), plat::RecordFile::Access::ReadWrite, std::stoi(a.at(1))) != 0) return 1;
  if (f.lock(std::stoll(a.at(2))) != 0) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  return 0;
}

TEST(SearchLocks, ALockInTheDirectoryFailsOnlySearchesThatReadItsPage) {
  IndexFolder f;
  seventyBlocks();
  // Directory record 70 lies in the third page of 32 records; a search for a key of block 1 reads
  // only the first.
  auto holder = testsupport::startChild("holdIndexRecord", {f.file(SLOT_DHEADS1S + 1), "128", "70"});
  ASSERT_TRUE(holder.waitForLine("locked"));
  struct Case {
    const char* text;
    bool found;
    int pauses;
  } cases[] = {{"K001b", true, 0}, {"K070b", false, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PauseCounter sleeps;
    DenpyoHits d;
    std::int32_t n = -1;
    EXPECT_EQ(Fnc_SearchDenpyo(1, 1, 0, c.text, d, n, 1), c.found);
    EXPECT_EQ(n, c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(d.keyTexts[0], c.text);
    }
    EXPECT_EQ(sleeps.pauses, c.pauses);
  }
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);

  // Let go, the directory is read whole again: every key is found without a pause.
  PauseCounter sleeps;
  for (const char* text : {"K001b", "K035c", "K070a"}) {
    DenpyoHits d;
    std::int32_t n = 0;
    EXPECT_TRUE(Fnc_SearchDenpyo(1, 1, 0, text, d, n, 1)) << text;
    EXPECT_EQ(n, 1) << text;
  }
  EXPECT_EQ(sleeps.pauses, 0);
}

// A lock on an entry a writer is about to move fails the insertion and leaves the table as it was.
TEST(SearchLocks, ALockOnAnEntryAnInsertionMovesFailsItUntouched) {
  IndexFolder f;
  idx::Table t = idx::slipTable(1, true);
  layOut(t, {{"A", "C", "E"}});
  IndexFolder::setDataCount(t, 4);
  const std::string table = f.bytes(SLOT_DHEADS1 + 1), mirror = f.bytes(SLOT_DHEADS1M + 1),
                    dir = f.bytes(SLOT_DHEADS1S + 1);
  auto holder = testsupport::startChild("holdIndexRecord", {f.file(SLOT_DHEADS1 + 1), "256", "103"});
  ASSERT_TRUE(holder.waitForLine("locked"));
  PauseCounter sleeps;
  EXPECT_FALSE(idx::insert(t, slipEntry(4, "B")));
  EXPECT_EQ(idx::lastFault(), idx::Fault::Io);
  EXPECT_EQ(sleeps.pauses, 11);
  EXPECT_EQ(f.bytes(SLOT_DHEADS1 + 1), table);
  EXPECT_EQ(f.bytes(SLOT_DHEADS1M + 1), mirror);
  EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 1), dir);
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_TRUE(idx::insert(t, slipEntry(4, "B")));
  EXPECT_EQ(recAt(t, 102), 4);
  EXPECT_EQ(mirrorOf(t, 3), 104);
  expectSound(t);
}

// A writer tests the whole mirror once; a lock somewhere in it fails only the insertion that reads
// or writes the locked value, and that one before anything is written.
TEST(SearchLocks, ALockInTheMirrorFailsOnlyTheInsertionThatNeedsItsValue) {
  struct Case {
    const char* what;
    const char* lockedRecord;
    bool inserted;
    int pauses;
  } cases[] = {{"another record's value", "5", true, 0}, {"the inserted record's own value", "4", false, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFolder f;
    idx::Table t = idx::slipTable(1, true);
    layOut(t, {{"A", "C", "E"}});
    IndexFolder::setDataCount(t, 5);
    const std::string table = f.bytes(SLOT_DHEADS1 + 1), dir = f.bytes(SLOT_DHEADS1S + 1);
    auto holder = testsupport::startChild("holdIndexRecord", {f.file(SLOT_DHEADS1M + 1), "4", c.lockedRecord});
    ASSERT_TRUE(holder.waitForLine("locked"));
    PauseCounter sleeps;
    EXPECT_EQ(idx::insert(t, slipEntry(4, "B")), c.inserted);
    EXPECT_EQ(sleeps.pauses, c.pauses);
    holder.say("go");
    EXPECT_EQ(holder.wait(), 0);
    if (c.inserted) {
      EXPECT_EQ(recAt(t, 102), 4);
      EXPECT_EQ(mirrorOf(t, 4), 102);
      EXPECT_EQ(mirrorOf(t, 3), 104);
      expectSound(t);
    } else {
      EXPECT_EQ(idx::lastFault(), idx::Fault::Io);
      EXPECT_EQ(f.bytes(SLOT_DHEADS1 + 1), table);
      EXPECT_EQ(f.bytes(SLOT_DHEADS1S + 1), dir);
    }
  }
}
