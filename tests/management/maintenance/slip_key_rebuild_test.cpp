// Rebuilding the slip search tables and SCHECK from DHEAD: the same answers as the tables the slip
// save kept, damaged headers marked deleted and still indexed, the billing-day counts, a stop
// between headers, another program holding the slip write lock and a header or line file that has
// lost slips the counts still name.
#include "management/maintenance/slip_key_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <utility>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/records_kanri.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "common/index/slip_search_entry.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/recfile.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using slipstore::Folder;

using Recorder = testsupport::RebuildRecorder;

class SlipKeyRebuildTest : public ::testing::Test {
 protected:
  ~SlipKeyRebuildTest() override { Gbl_ReNewStop = 0; }

  // Headers written straight into DHEAD (as a damaged or foreign folder holds them), counted in
  // KANRI record 4.
  static void putHeads(const std::vector<Typ_DenpyoHead>& heads) {
    for (std::size_t i = 0; i < heads.size(); ++i)
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, static_cast<std::int64_t>(i + 1), heads[i]));
    Folder::setValue1(KanriRec_Denpyo, 0, static_cast<std::int32_t>(heads.size()));
  }
  static Typ_DenpyoHead good(std::int32_t no, const std::string& billing = "20090228") {
    Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
    h.DenpyoNo = Currency::fromUnits(no);
    h.TokuisakiRecNo = 3;
    h.CompanyName = "丸山商事";
    h.HacchuDate = "20090130";
    h.NouhinDate = "20090202";
    h.SeikyuDate = billing;
    h.MeisaiRecNo[0] = 1;
    h.MeisaiRecNo[1] = 2;
    return h;
  }
  static bool rebuild() {
    Recorder r;
    return Fnc_DenpyoSearchRebuild(r);
  }
  // Every table's (key, slip) pairs in key order.
  static std::vector<std::vector<std::tuple<std::string, std::int32_t, int>>> tables() {
    std::vector<std::vector<std::tuple<std::string, std::int32_t, int>>> out;
    for (int t = 0; t < 5; ++t) {
      const idx::Table table = idx::slipTable(t, false);
      auto& v = out.emplace_back();
      for (const std::string& e : Folder::entriesInDirectoryOrder(t))
        v.emplace_back(idx::entryKey(table, e), idx::entryRecNo(table, e), static_cast<unsigned char>(e[162]));
    }
    return out;
  }

  Folder folder;
};

using Hit = std::tuple<std::string, std::int32_t>;

// Every hit of each search kind from the first key on, deleted slips included, in the order given
// and as a sorted set (equal keys need not keep their order across layouts).
std::vector<std::vector<Hit>> everySearch() {
  std::vector<std::vector<Hit>> out;
  for (std::int16_t kind = 0; kind < 5; ++kind)
    for (std::int16_t skip : {0, 1}) {
      DenpyoHits h;
      std::int32_t n = 0;
      EXPECT_TRUE(Fnc_SearchDenpyo(kind, 0, 2, "", h, n, skip));
      std::vector<Hit> hits;
      for (std::int32_t i = 0; i < n; ++i) hits.emplace_back(h.keyTexts[i], h.recNos[i]);
      std::vector<std::string> keys;
      for (auto& [k, r] : hits) keys.push_back(k);
      std::sort(hits.begin(), hits.end());
      out.push_back(std::move(hits));
      std::vector<Hit> order;
      for (auto& k : keys) order.emplace_back(k, 0);
      out.push_back(std::move(order));
    }
  return out;
}

}  // namespace

TEST_F(SlipKeyRebuildTest, FiveThousandSavedSlipsGiveTheSameSearchesAfterARebuild) {
  // The saves' flushes are skipped: the test is about the tables, not the disk.
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  plat::ScopedFileSystem use(faults);
  std::mt19937 rng(20261212);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::map<std::string, int> perBillingDay;
  constexpr int kSlips = 5000;
  for (int i = 0; i < kSlips; ++i) {
    slipstore::Slip s;
    s.customer = pick(1, 40);
    s.aite = std::to_string(pick(1, 900));
    s.order = "200901" + std::to_string(10 + pick(0, 9));  // many equal order dates
    s.delivery = "2009020" + std::to_string(pick(1, 9));
    s.billing = pick(0, 5) == 0 ? "" : "2009022" + std::to_string(pick(0, 8));
    s.rows = {0};
    ASSERT_GT(slipstore::saveNew(s), 0) << i;
    if (!s.billing.empty()) ++perBillingDay[s.billing];
  }
  const auto searches = everySearch();
  const auto before = tables();
  Recorder r;
  ASSERT_TRUE(Fnc_DenpyoSearchRebuild(r));
  folder.reopen();
  Folder::expectTablesSound("after the rebuild");
  EXPECT_EQ(everySearch(), searches);
  // The same keys in the same order with the same slips behind each run of equal keys.
  auto after = tables();
  for (int t = 0; t < 5; ++t) {
    auto a = after[t], b = before[t];
    ASSERT_EQ(a.size(), static_cast<std::size_t>(kSlips));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "table " << t;
  }
  for (const auto& [day, n] : perBillingDay) EXPECT_EQ(Folder::scheck(day), n) << day;
  EXPECT_EQ(r.captions.back(), "伝票検索キー再構築中(100%)");
  EXPECT_EQ(r.min, 1);
  EXPECT_EQ(r.max, kSlips);
}

TEST_F(SlipKeyRebuildTest, DamagedHeadersAreMarkedDeletedAndStillIndexed) {
  struct Case {
    const char* what;
    std::function<void(Typ_DenpyoHead&)> spoil;
    bool deleted;
  };
  const std::vector<Case> cases{
      {"sound", [](Typ_DenpyoHead&) {}, false},
      {"deleted flag 2", [](Typ_DenpyoHead& h) { h.DelFlag = 2; }, true},
      {"own number above eight digits", [](Typ_DenpyoHead& h) { h.DenpyoNo = Currency::fromUnits(100'000'000); }, true},
      {"own number of eight digits", [](Typ_DenpyoHead& h) { h.DenpyoNo = Currency::fromUnits(99'999'999); }, false},
      {"correction mark 2", [](Typ_DenpyoHead& h) { h.TeiseiKubun[1] = 2; }, true},
      {"printed mark 2", [](Typ_DenpyoHead& h) { h.Flag[0] = 2; }, true},
      {"flag 1 set", [](Typ_DenpyoHead& h) { h.Flag[1] = 1; }, true},
      {"slip type 4", [](Typ_DenpyoHead& h) { h.Flag[2] = 4; }, true},
      {"slip type 3", [](Typ_DenpyoHead& h) { h.Flag[2] = 3; }, false},
      {"letter in the order date", [](Typ_DenpyoHead& h) { h.HacchuDate = "2009O130"; }, true},
      {"letter in the billing date", [](Typ_DenpyoHead& h) { h.SeikyuDate = "2009022x"; }, true},
      {"empty dates", [](Typ_DenpyoHead& h) { h.HacchuDate = ""; h.SeikyuDate = ""; }, false},
      {"no own number at all", [](Typ_DenpyoHead& h) { h.DenpyoNo = Currency{}; }, true},
  };
  std::vector<Typ_DenpyoHead> heads;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    heads.push_back(good(static_cast<std::int32_t>(i + 1)));
    cases[i].spoil(heads.back());
  }
  putHeads(heads);
  const std::string soundBytes = folder.record("DHEAD.QVX", kDheadRecordLength, 1, 708);
  ASSERT_TRUE(rebuild());
  folder.reopen();
  Folder::expectTablesSound("repaired");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::int32_t rec = static_cast<std::int32_t>(i + 1);
    const bool deleted = cases[i].deleted;
    EXPECT_EQ(Folder::head(rec).DelFlag, deleted ? 1 : (heads[i].DelFlag)) << cases[i].what;
    for (int t = 0; t < 5; ++t) {
      const std::string e = Folder::entryOf(t, rec);
      ASSERT_EQ(e.size(), 256u) << cases[i].what << " table " << t;
      EXPECT_EQ(static_cast<unsigned char>(e[162]), deleted ? 1 : 0) << cases[i].what << " table " << t;
    }
  }
  // A sound header is not written back.
  EXPECT_EQ(folder.record("DHEAD.QVX", kDheadRecordLength, 1, 708), soundBytes);
  // Without an own number the kind-0 key is 0.
  EXPECT_EQ(Fnc_CutAtNulAndTrim(Folder::entryOf(0, static_cast<std::int32_t>(cases.size())).substr(50, 25), 1), "0");
}

TEST_F(SlipKeyRebuildTest, BillingDaysAreCountedWithDeletedSlipsAndDaysBefore2000AreNot) {
  auto deleted = good(3, "20090301");
  deleted.DelFlag = 1;
  putHeads({good(1, "20090301"), good(2, "20090301"), deleted, good(4, "19991231"), good(5, ""), good(6, "20000101")});
  // A count left from before is not carried over.
  ASSERT_TRUE(Fnc_PadRandomFile(SLOT_SCHECK, ScheckRec_Day("20090302")));
  std::int32_t stale = 7;
  RetryRule rule;
  ASSERT_EQ(rule.put(Gbl_FileNo[SLOT_SCHECK], ScheckRec_Day("20090302"), &stale, 4), 0);
  ASSERT_TRUE(rebuild());
  folder.reopen();
  EXPECT_EQ(Folder::scheck("20090301"), 3);
  EXPECT_EQ(Folder::scheck("20000101"), 1);
  EXPECT_EQ(Folder::scheck("20090302"), 0);
  // The slip billed in 1999 is indexed all the same.
  EXPECT_EQ(Folder::entryOf(4, 4).size(), 256u);
  Folder::expectTablesSound("billing days");
}

TEST_F(SlipKeyRebuildTest, ProgressAndTheEmptyAndOneSlipFolders) {
  struct Case {
    int slips;
    std::vector<std::string> captions;
    int max;
  };
  for (const Case& c : std::vector<Case>{{0, {}, 2},
                                         {1, {"伝票検索キー再構築中(100%)"}, 2},
                                         {3, {"伝票検索キー再構築中(33%)", "伝票検索キー再構築中(66%)", "伝票検索キー再構築中(100%)"}, 3}}) {
    std::vector<Typ_DenpyoHead> heads;
    for (int i = 0; i < c.slips; ++i) heads.push_back(good(i + 1));
    putHeads(heads);
    Recorder r;
    ASSERT_TRUE(Fnc_DenpyoSearchRebuild(r)) << c.slips;
    EXPECT_EQ(r.captions, c.captions);
    EXPECT_EQ(r.min, 1);
    EXPECT_EQ(r.max, c.max);
    idx::Counters counters;
    ASSERT_TRUE(idx::readCounters(idx::slipTable(0, false), counters));
    EXPECT_EQ(counters.blocks, c.slips == 0 ? 0 : 1);
    if (c.slips == 1) { EXPECT_EQ(Folder::positionOf(3, 1), 101); }
  }
}

TEST_F(SlipKeyRebuildTest, AStopBetweenHeadersLeavesTheHeadersBeforeItIndexed) {
  std::vector<Typ_DenpyoHead> heads;
  for (int i = 0; i < 250; ++i) heads.push_back(good(250 - i));  // descending: blocks split
  putHeads(heads);
  Recorder r;
  r.onEvents = [](int record) {
    if (record == 180) Gbl_ReNewStop = 1;
  };
  ASSERT_TRUE(Fnc_DenpyoSearchRebuild(r));
  folder.reopen();
  // Not finished: marked for a rebuild; the next rebuild's own reads see what the run left.
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Slips));
  idx::RebuildMark next(idx::Ledger::Slips);
  ASSERT_TRUE(next.set());
  Folder::expectTablesSound("stopped");
  for (int t = 0; t < 5; ++t) EXPECT_EQ(Folder::entriesInDirectoryOrder(t).size(), 179u) << t;
  EXPECT_EQ(Folder::positionOf(0, 180), 0);
  EXPECT_EQ(Folder::scheck("20090228"), 179);
}

// Headers are decoded in ranges on several threads, their repairs written afterwards: a header
// that cannot be read, or a repair that cannot be written, still ends the run with exactly the
// headers before it indexed and counted, and the repairs before it written.
TEST_F(SlipKeyRebuildTest, AFailedReadOrRepairEndsTheRunWithTheHeadersBeforeIt) {
  constexpr int kSlips = 3000;  // several ranges of headers
  constexpr std::int32_t kFirstDamaged = 1500, kSecondDamaged = 2600;
  struct Case {
    const char* what;
    bool lockSecond;  // else the first repair's write fails
    std::int32_t indexed;
    bool firstRepaired;
  } cases[] = {
      {"header 2600 held by another program", true, kSecondDamaged - 1, true},
      {"the repair of header 1500 not written", false, kFirstDamaged - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Typ_DenpyoHead> heads;
    for (int i = 1; i <= kSlips; ++i) heads.push_back(good(i));
    heads[kFirstDamaged - 1].DelFlag = 2;
    heads[kSecondDamaged - 1].DelFlag = 2;
    putHeads(heads);
    std::int16_t err = 0;
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    if (c.lockSecond)
      ASSERT_TRUE(Fnc_RecordLock(Gbl_FileNo[SLOT_DHEAD], kSecondDamaged, err));  // another handle: another program
    else
      faults.armAt(plat::FaultFileSystem::Mode::Fail, "write DHEAD.QVX");
    {
      plat::ScopedFileSystem use(faults);
      EXPECT_FALSE(rebuild());
    }
    if (c.lockSecond) Fnc_RecordUnlock(Gbl_FileNo[SLOT_DHEAD], kSecondDamaged, err);
    EXPECT_EQ(faults.failed(), !c.lockSecond);
    folder.reopen();
    EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Slips));
    idx::RebuildMark next(idx::Ledger::Slips);
    ASSERT_TRUE(next.set());
    Folder::expectTablesSound(c.what);
    for (int t = 0; t < 5; ++t)
      EXPECT_EQ(Folder::entriesInDirectoryOrder(t).size(), static_cast<std::size_t>(c.indexed)) << t;
    EXPECT_EQ(Folder::scheck("20090228"), c.indexed);
    EXPECT_EQ(Folder::head(kFirstDamaged).DelFlag, c.firstRepaired ? 1 : 2);
    EXPECT_EQ(Folder::head(kSecondDamaged).DelFlag, 2);
    next.undo();
  }
}

// A header or line file that holds fewer records than the management file counts, or that is cut
// mid-record, has lost slips the counts still name: the run tells the clerk the folder is damaged
// and writes nothing (no table, no day count, no header marked deleted), the mark of an earlier
// run left in place, rather than marking the lost headers deleted and reporting the keys whole.
// Records past the counts are no loss. A negative count is no count the save ever stored: rebuilding
// nothing over it would clear the mark over every slip the files hold.
TEST_F(SlipKeyRebuildTest, ASlipFileShorterThanItsCountIsDamageAndNothingIsWritten) {
  struct Case {
    const char* what;
    const char* file;
    std::function<std::string(const std::string&)> spoil;  // the file's bytes as the case leaves them
    bool whole;
  };
  const std::size_t head = kDheadRecordLength, line = 256;
  // The file's first bytes, cut there or filled with zeros up to there (a save leaves its last
  // record no longer than its type).
  auto upTo = [](const std::string& b, std::size_t bytes) {
    std::string out = b;
    out.resize(bytes, '\0');
    return out;
  };
  // KANRI's bytes with one of the slip counts set to n.
  auto counting = [](int value, std::int32_t n) {
    return [value, n](const std::string& b) {
      const std::size_t at = (KanriRec_Denpyo - 1) * std::size_t{256};
      auto k = codec::decoded<Typ_Kanri>(std::string_view(b).substr(at, Typ_Kanri::kSize));
      k.Value1[static_cast<std::size_t>(value)] = n;
      std::string out = b;
      out.replace(at, Typ_Kanri::kSize, codec::encode(k));
      return out;
    };
  };
  const std::vector<Case> cases{
      {"a sound folder", "DHEAD.QVX", [](const std::string& b) { return b; }, true},
      {"a negative header count", "KANRI.QVX", counting(kDenpyoHeadCount, -1), false},
      {"a negative line count", "KANRI.QVX", counting(kDenpyoLineCount, -6), false},
      {"no lines counted over the lines held", "KANRI.QVX", counting(kDenpyoLineCount, 0), true},
      {"DHEAD short by one header", "DHEAD.QVX", [&](const std::string& b) { return upTo(b, 2 * head); }, false},
      {"DHEAD empty", "DHEAD.QVX", [](const std::string&) { return std::string(); }, false},
      {"DHEAD cut in its last header", "DHEAD.QVX",
       [&](const std::string& b) { return upTo(b, 2 * head + Typ_DenpyoHead::kSize / 2); }, false},
      {"DHEAD cut in a header past the count", "DHEAD.QVX",
       [&](const std::string& b) { return upTo(b, 3 * head) + b.substr(0, Typ_DenpyoHead::kSize / 2); }, false},
      {"DMEISAI short by one line", "DMEISAI.QVX", [&](const std::string& b) { return upTo(b, 5 * line); }, false},
      {"DMEISAI cut in its last line", "DMEISAI.QVX",
       [&](const std::string& b) { return upTo(b, 5 * line + Typ_DenpyoMeisai::kSize - 1); }, false},
      {"DHEAD with a header past the count", "DHEAD.QVX",
       [&](const std::string& b) { return upTo(b, 3 * head) + b.substr(0, Typ_DenpyoHead::kSize); }, true},
      {"DMEISAI with lines past the count", "DMEISAI.QVX",
       [&](const std::string& b) { return upTo(b, 6 * line) + b.substr(0, line + Typ_DenpyoMeisai::kSize); }, true},
  };
  for (int i = 0; i < 3; ++i) {
    slipstore::Slip s;
    s.aite = std::to_string(300 - i);
    s.rows = {0, 1};
    ASSERT_GT(slipstore::saveNew(s), 0);
  }
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 3);
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
  const auto saved = folder.snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = saved;
    start["DENPYO.REBUILD"] = "";  // an earlier run stopped
    auto spoiled = start;
    spoiled[c.file] = c.spoil(saved.at(c.file));
    // A count is spoiled once the folder is open, as damage met while the program runs: a folder
    // counting below zero does not open at all.
    const bool countSpoiled = std::string_view(c.file) == "KANRI.QVX";
    folder.restore(countSpoiled ? start : spoiled);
    if (countSpoiled) testsupport::writeFileBytes(folder.file(c.file), spoiled.at(c.file));
    testsupport::MessageBoxRecorder boxes;
    Recorder progress;
    EXPECT_EQ(Fnc_DenpyoSearchRebuild(progress), c.whole);
    if (c.whole || !countSpoiled) folder.reopen();
    EXPECT_EQ(idx::rebuildMarked(idx::Ledger::Slips), !c.whole);
    std::vector<std::pair<std::string, plat::MsgIcon>> told;
    for (const plat::MessageBoxCall& box : boxes.shown) told.emplace_back(box.text, box.icon);
    if (c.whole) {
      EXPECT_TRUE(told.empty());
      Folder::expectTablesSound(c.what);
      for (int t = 0; t < 5; ++t) EXPECT_EQ(Folder::entriesInDirectoryOrder(t).size(), 3u) << t;
      continue;
    }
    EXPECT_EQ(told, (decltype(told){{kMsgKanriDamaged, plat::MsgIcon::Critical}}));
    EXPECT_TRUE(progress.captions.empty());
    EXPECT_EQ(folder.snapshot(), spoiled);
  }
}

TEST_F(SlipKeyRebuildTest, AnotherProgramHoldingTheSlipLockChangesNothing) {
  putHeads({good(1), good(2)});
  ASSERT_TRUE(rebuild());
  putHeads({good(1), good(2), good(3)});
  const auto withThird = folder.snapshot();
  plat::RecordFile other;
  ASSERT_EQ(other.open(folder.file("KANRI.QVX"), plat::RecordFile::Access::ReadWrite, 256), 0);
  ASSERT_EQ(other.lock(KanriRec_Denpyo), 0);
  EXPECT_FALSE(rebuild());
  other.close();
  EXPECT_EQ(folder.snapshot(), withThird);
}

TEST_F(SlipKeyRebuildTest, CreatedScheckIsZeroedFromItsStart) {
  const std::string path = folder.file("SCHECK.QVX");
  testsupport::writeFileBytes(path, std::string(148'010, '\x05'));
  ASSERT_TRUE(Fnc_CreateScheckFile());
  const std::string bytes = testsupport::readFileBytes(path);
  ASSERT_EQ(bytes.size(), 148'010u);
  EXPECT_EQ(bytes.substr(0, 148'000), std::string(148'000, '\0'));
  EXPECT_EQ(bytes.substr(148'000), std::string(10, '\x05'));
}

TEST_F(SlipKeyRebuildTest, RebuiltFilesAreThoseOfInsertingEachHeaderInTurn) {
  std::mt19937 rng(4242);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  constexpr int kSlips = 3000;  // equal numbers and dates in runs longer than a block
  std::vector<Typ_DenpyoHead> heads;
  for (int i = 0; i < kSlips; ++i) {
    Typ_DenpyoHead h = good(1 + pick(400), pick(4) ? "2009022" + std::to_string(pick(3)) : "");
    h.NouhinDate = pick(3) ? "20090202" : "2009020" + std::to_string(1 + pick(9));
    h.AiteDenpyoNo = std::to_string(pick(50));
    // Keys that are not their field's bytes as they stand: blanks in front, none at all, full-width
    // digits (decoded and encoded again).
    if (const int odd = pick(40); odd < 3) h.AiteDenpyoNo = odd == 0 ? "  " + std::to_string(pick(50)) : odd == 1 ? "" : "１２";
    if (pick(50) == 0) h.DelFlag = 7;  // damaged: marked deleted and indexed
    heads.push_back(h);
  }
  putHeads(heads);
  ASSERT_TRUE(rebuild());
  folder.reopen();
  Folder::expectTablesSound("after the rebuild");
  const auto rebuilt = folder.snapshot();

  // Each slip's entries built on their own from its header as rebuilt (damaged ones marked deleted),
  // inserted one by one into emptied tables, header by header.
  std::vector<std::vector<std::string>> entries(5);
  for (std::int32_t i = 1; i <= kSlips; ++i) {
    const Typ_DenpyoHead h = Folder::head(i);
    const int lines = static_cast<int>(std::count_if(h.MeisaiRecNo.begin(), h.MeisaiRecNo.begin() + 9,
                                                     [](std::int32_t m) { return m != 0; }));
    for (int t = 0; t < 5; ++t) {
      Typ_DenpyoSearch e = denpyoSearchEntry(t, h, i, lines, Gbl_DenpyoNoKind, Folder::kanri(KanriRec_SeikyuCalc).Value1[2]);
      e.DelFlag = h.DelFlag;
      entries[t].push_back(codec::encode(e));
    }
  }
  ASSERT_TRUE(Fnc_OpenDenpyoWriteFiles() && Fnc_OpenKanriWriteFile());
  for (int t = 0; t < 5; ++t) {
    const idx::Table d = idx::slipTable(t, true);
    for (int slot : {d.tableSlot, d.mirrorSlot, d.dirSlot}) ASSERT_EQ(fileOf(Gbl_FileNo[slot])->truncate(0), 0);
    Typ_Kanri k = Folder::kanri(d.counterRec);
    k.Value1.fill(0);
    Folder::putKanri(d.counterRec, k);
  }
  for (std::int32_t i = 1; i <= kSlips; ++i)
    for (int t = 0; t < 5; ++t) ASSERT_TRUE(idx::insert(idx::slipTable(t, true), entries[t][i - 1])) << i;
  Fnc_CloseDenpyoWriteFiles();
  Fnc_CloseKanriWriteFile();
  const auto inserted = folder.snapshot();
  ASSERT_EQ(rebuilt.size(), inserted.size());
  for (const auto& [name, bytes] : rebuilt) EXPECT_TRUE(inserted.at(name) == bytes) << name;
  idx::Counters c;
  ASSERT_TRUE(idx::readCounters(idx::slipTable(1, false), c));
  EXPECT_GE(c.blocks, 15);
}
