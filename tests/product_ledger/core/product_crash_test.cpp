// The product writes land whole or not at all: a file operation that fails leaves every file byte
// for byte as it was, a program that stops at any file operation leaves the folder so that the next
// program to open it finds the write wholly there or wholly absent, with sound tables; and two
// programs saving at once lose nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>

#include "common/foundation/write_ahead_log.h"
#include "common/index/rebuild_mark.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/support/ledger_crash_checks.h"
#include "tests/product_ledger/product_fixture.h"
#include "tests/support/child.h"

using namespace pratmoor;
using ledger::ChangeOutcome;
using product::SaveOutcome;

namespace {

using testsupport::CrashOperation;

// Three products to work on; the operations touch the second or add a fourth.
void prepare() {
  Folder::add("00001", "A品", "A1", "A2");
  Folder::add("00002", "B品", "B1", "B2");
  Folder::add("00003", "C品", "C1", "C2");
}

const std::vector<CrashOperation>& operations() {
  static const std::vector<CrashOperation> ops{
      {"new product",
       [] {
         Typ_Syouhin g = Fnc_ClearSyouhin();
         g.Hinmei = "0品";  // lowest in table 3: the entries there move
         g.SyouhinCode1 = "Z1";
         std::int32_t recNo = 0;
         return product::saveProduct(recNo, "00004", g) == SaveOutcome::Saved;
       }},
      {"changed key",
       [] {
         Typ_Syouhin g = Folder::read(2);
         g.SyouhinCode2 = "02";
         g.Iro = "赤";
         std::int32_t recNo = 2;
         return product::saveProduct(recNo, "00002", g) == SaveOutcome::Saved;
       }},
      {"renumbering", [] { return product::changeProductNo(2, "00002", "00009") == ChangeOutcome::Changed; }},
  };
  return ops;
}

const testsupport::CrashSetting kSetting{prepare, tableProblems, product::journalDataSet};

TEST(ProductCrash, AFailedFileOperationLeavesEveryFileAsItWas) {
  testsupport::expectAFailedFileOperationLeavesEveryFileAsItWas<Folder>(kSetting, operations());
}

TEST(ProductCrash, AProgramStoppingAtAnyFileOperationLeavesTheWriteWholeOrAbsent) {
  testsupport::expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent<Folder>(kSetting, operations());
}

// A damaged journal is never applied: it is set aside and the ledger marked for a key rebuild (the
// write it covered may be half on the disk), the write that meets it is refused with its message,
// every write after it is refused as the tables' damage, and once the keys are rebuilt the next
// one goes ahead.
TEST(ProductCrash, ADamagedJournalIsSetAsideAndRefusesOneWrite) {
  Folder folder;
  prepare();
  const std::string journal = folder.data + "/GOODS.JNL";
  const std::string junk = std::string("BIJNL001") + std::string(40, '\x7f');
  testsupport::writeFileBytes(journal, junk);
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.Hinmei = "D品";
  std::int32_t recNo = 0;
  EXPECT_EQ(product::saveProduct(recNo, "00004", g), SaveOutcome::JournalDamaged);
  EXPECT_EQ(testsupport::readFileBytes(journal + ".bad"), junk);
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Products));
  EXPECT_EQ(product::saveProduct(recNo, "00004", g), SaveOutcome::Failed);
  testsupport::RebuildRecorder progress;
  ASSERT_TRUE(Fnc_SyouhinSearchRebuild(progress));
  EXPECT_EQ(product::saveProduct(recNo, "00004", g), SaveOutcome::Saved);
  EXPECT_EQ(recNo, 4);
  EXPECT_TRUE(tableProblems().empty());
}

}  // namespace

// A second program saving products: {number prefix, count}.
TEST_CHILD(saveProducts) {
  const auto& args = testsupport::childArgs();
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) return 1;
  const int count = std::stoi(args.at(1));
  for (int i = 0; i < count; ++i) {
    Typ_Syouhin g = Fnc_ClearSyouhin();
    g.Hinmei = args.at(0) + "品" + std::to_string(i % 7);
    g.SyouhinCode1 = std::to_string(i % 5);
    std::int32_t recNo = 0;
    SaveOutcome out = SaveOutcome::Failed;
    // The lock is tried 7 times at once; a writer that meets the other one's save tries again, for
    // as long as a busy disk may make the other program's saves take (each flushes its files).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out == SaveOutcome::Failed && std::chrono::steady_clock::now() < giveUp) {
      out = product::saveProduct(recNo, args.at(0) + std::to_string(1000 + i), g);
      if (out == SaveOutcome::Failed) ::usleep(1000);
    }
    if (out != SaveOutcome::Saved) return 2;
  }
  Fnc_CloseAllFiles();
  return 0;
}

namespace {

TEST(ProductConcurrency, TwoProgramsSavingAtOnceLoseNothing) {
  Folder folder;
  const std::vector<std::string> env{std::string(plat::kProgramDirEnv) + "=" + folder.prog};
  constexpr int kEach = 60;
  auto a = testsupport::startChild("saveProducts", {"A", std::to_string(kEach)}, env);
  auto b = testsupport::startChild("saveProducts", {"B", std::to_string(kEach)}, env);
  EXPECT_EQ(a.wait(120000), 0);
  EXPECT_EQ(b.wait(120000), 0);
  ASSERT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 2 * kEach);
  std::set<std::string> numbers;
  for (std::int32_t r = 1; r <= 2 * kEach; ++r) {
    const std::string no = cut(Folder::read(r).SyouhinNo);
    EXPECT_TRUE(numbers.insert(no).second) << no;
    EXPECT_EQ(cut(entryOf(0, r).KeyText), no);
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(2 * kEach));
  EXPECT_TRUE(tableProblems().empty());
}

}  // namespace
