// Four programs saving into one data folder at the same time: 300 new slips each, every seventh
// followed by a change of one of its earlier slips. A save that meets the others' lock fails and
// is tried again, as a clerk would. Afterwards every slip is there once, with its own number, its
// lines, one live entry in each of the five tables (which pass the engine's checker), and the
// counters and billing-day counts agree with the headers.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "slip_entry/core/slip_save.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

using slipstore::Folder;
using slipstore::Slip;

namespace {

constexpr int kPrograms = 4;
constexpr int kSlipsEach = 300;
constexpr const char* kStressDay = "20240315";

std::string date(std::mt19937& rng) {
  static const char* days[] = {"20090105", "20090130", "20090131", "20090202", "20090228", "20090301", "20091231"};
  return days[std::uniform_int_distribution<int>(0, 6)(rng)];
}

Slip randomSlip(std::mt19937& rng) {
  Slip s;
  s.customer = std::uniform_int_distribution<int>(1, 40)(rng);
  s.order = date(rng);
  s.delivery = date(rng);
  s.billing = std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? "" : date(rng);
  s.rows.clear();
  for (int k = 0; k < 9; ++k)
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) s.rows.push_back(k);
  if (s.rows.empty()) s.rows.push_back(4);
  return s;
}

// Saves the working slip, trying again while the others hold the lock. A durable save holds the
// lock for its flushes (milliseconds), so the patience is counted in time, not in tries.
bool saveWithRetries(std::int32_t& rec, testsupport::MessageBoxRecorder& boxes, std::mt19937& rng) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (Fnc_DenpyouWrite4(rec, nullptr, kStressDay)) return true;
    if (boxes.last()->text != "登録に失敗しました。") return false;
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(100, 2000)(rng)));
  }
  return false;
}

TEST_CHILD(saveSlips) {
  const auto& a = testsupport::childArgs();
  Folder f(a[0]);
  // All programs open the folder before any saves: a program starting while three others save
  // without pause waits for the slip lock at its start, which is not what this test is about.
  testsupport::childSay("open");
  testsupport::childListen();
  testsupport::MessageBoxRecorder boxes;
  std::mt19937 rng(static_cast<unsigned>(std::stoi(a[1]) * 7919 + 1));
  std::vector<std::int32_t> mine;
  for (int i = 0; i < kSlipsEach; ++i) {
    slipstore::newSlip(randomSlip(rng));
    std::int32_t rec = 0;
    if (!saveWithRetries(rec, boxes, rng)) return 3;
    mine.push_back(rec);
    if (i % 7 == 6) {
      rec = mine[std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(rng)];
      slipstore::callUp(rec);
      Slip changed = randomSlip(rng);
      changed.customer = Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo;
      slipstore::fillWorking(changed);
      if (!saveWithRetries(rec, boxes, rng)) return 4;
    }
  }
  testsupport::childSay("done");
  return 0;
}

std::string trimmed(const std::string& s) { return Fnc_CutAtNulAndTrim(s, 1); }

std::string tenDigits(const std::string& date) {
  std::string s = "0000000000" + trimmed(date);
  return s.substr(s.size() - 10);
}

class SlipStress : public ::testing::TestWithParam<std::int16_t> {};

}  // namespace

TEST_P(SlipStress, FourProgramsSavingAtOnce) {
  const std::int16_t kind = GetParam();
  Folder f(kind);
  std::vector<testsupport::Child> programs;
  for (int i = 0; i < kPrograms; ++i) programs.push_back(testsupport::startChild("saveSlips", {f.prog(), std::to_string(i)}));
  for (auto& p : programs) ASSERT_TRUE(p.waitForLine("open"));
  for (auto& p : programs) p.say("go");
  for (auto& p : programs) {
    EXPECT_TRUE(p.waitForLine("done", 600000));
    EXPECT_EQ(p.wait(60000), 0);
  }
  ASSERT_FALSE(HasFailure());
  EXPECT_FALSE(f.journalLeft());

  constexpr std::int32_t kSlips = kPrograms * kSlipsEach;
  const Typ_Kanri k4 = Folder::kanri(KanriRec_Denpyo);
  EXPECT_EQ(k4.Value1[kDenpyoHeadCount], kSlips);
  EXPECT_EQ(k4.Value1[kDenpyoNoCounter], kSlips);
  EXPECT_EQ(k4.Value1[kDenpyoLiveCount], kSlips);

  std::set<std::string> numbers;
  std::map<std::int32_t, std::int32_t> lineOwner;  // line record -> slip
  std::map<std::int32_t, std::int32_t> days;       // SCHECK record -> slips
  const std::int32_t lineRecords = k4.Value1[kDenpyoLineCount];
  for (std::int32_t r = 1; r <= kSlips; ++r) {
    SCOPED_TRACE("slip " + std::to_string(r));
    const Typ_DenpyoHead h = Folder::head(r);
    EXPECT_EQ(h.DelFlag, 0);
    const std::string number = kind == 0 ? std::to_string(h.DenpyoNo.raw / 10000) : trimmed(h.DenpyoNoText);
    EXPECT_TRUE(numbers.insert(number).second) << number;
    int n = 0;
    for (int i = 0; i < 9; ++i) {
      const std::int32_t m = h.MeisaiRecNo[static_cast<std::size_t>(i)];
      if (m == 0) continue;
      EXPECT_EQ(i, n++) << "lines packed";
      EXPECT_TRUE(m >= 1 && m <= lineRecords);
      EXPECT_TRUE(lineOwner.emplace(m, r).second) << "line record " << m << " shared";
      const Typ_DenpyoMeisai line = Folder::line(m);
      EXPECT_EQ(line.LineNo, i + 1);
      EXPECT_EQ(line.DelFlag, 0);
    }
    EXPECT_GE(n, 1);
    if (std::int32_t d = ScheckRec_Day(h.SeikyuDate); d > 0) ++days[d];

    const std::string keys[] = {number, trimmed(h.AiteDenpyoNo), trimmed(h.HacchuDate), trimmed(h.NouhinDate),
                                std::string(10 - std::to_string(h.TokuisakiRecNo).size(), '0') +
                                    std::to_string(h.TokuisakiRecNo)};
    for (int t = 0; t < 5; ++t) {
      const std::string e = Folder::entryOf(t, r);
      ASSERT_EQ(e.size(), 256u) << t;
      EXPECT_EQ(Folder::longAt(e, 75), r) << t;
      EXPECT_EQ(trimmed(e.substr(50, 25)), keys[t]) << t;
      EXPECT_EQ(e[162], 0) << t;
      EXPECT_EQ(e[164], n) << t;
      if (t == 4) {
        EXPECT_EQ(e.substr(173, 10), tenDigits(h.SeikyuDate));
        EXPECT_EQ(e.substr(183, 10), tenDigits(h.HacchuDate));
      }
    }
  }
  // Line records no slip names any more are the ones its changes left marked deleted.
  for (std::int32_t m = 1; m <= lineRecords; ++m)
    if (!lineOwner.count(m)) {
      EXPECT_EQ(Folder::line(m).DelFlag, 1) << "line record " << m;
    }
  // The own numbers are the first 1200 of their kind, each once.
  std::set<std::string> expected;
  for (int i = 1; i <= kSlips; ++i) {
    const std::string serial = "000" + std::to_string(i);
    expected.insert(kind == 0 ? std::to_string(i) : "2403" + serial.substr(serial.size() - 4));
  }
  EXPECT_TRUE(numbers == expected);

  for (int t = 0; t < 5; ++t) {
    idx::Table table = idx::slipTable(t, false);
    const auto problems = idx::checkTable(table);
    EXPECT_TRUE(problems.empty()) << "table " << t << ": " << (problems.empty() ? "" : problems[0]);
    idx::Counters c;
    ASSERT_TRUE(idx::readCounters(table, c));
    std::int64_t entries = 0;
    for (std::int32_t b = 1; b <= c.blocks; ++b) {
      idx::Block blk;
      ASSERT_TRUE(idx::readBlock(table, b, blk));
      entries += blk.endPos - blk.startPos + 1;
    }
    EXPECT_EQ(entries, kSlips) << "table " << t;
  }

  const std::string scheck = testsupport::readFileBytes(f.file("SCHECK.QVX"));
  for (std::size_t off = 0; off + 4 <= scheck.size(); off += 4) {
    const std::int32_t rec = static_cast<std::int32_t>(off / 4 + 1);
    const auto it = days.find(rec);
    EXPECT_EQ(Folder::longAt(scheck, off), it == days.end() ? 0 : it->second) << "SCHECK record " << rec;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlipStress, ::testing::Values(0, 1),
                         [](const auto& info) { return "kind" + std::to_string(info.param); });
