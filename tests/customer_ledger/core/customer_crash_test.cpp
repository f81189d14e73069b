// The customer writes land whole or not at all: a file operation that fails leaves every file
// byte for byte as it was, a program that stops at any file operation leaves the folder so that
// the next program to open it finds the write wholly there or wholly absent, with sound tables;
// and two programs saving at once lose nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>

#include "common/foundation/write_ahead_log.h"
#include "common/index/rebuild_mark.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/support/ledger_crash_checks.h"
#include "tests/customer_ledger/customer_fixture.h"
#include "tests/support/child.h"

using namespace dornhelm;
using customer::SaveOutcome;
using ledger::ChangeOutcome;

namespace {

using testsupport::CrashOperation;

// Three customers to work on; the operations touch the second or add a fourth.
void prepare() {
  Folder::add("00001", "A商事", "A店");
  Folder::add("00002", "B商事", "B店");
  Folder::add("00003", "C商事", "C店");
}

const std::vector<CrashOperation>& operations() {
  static const std::vector<CrashOperation> ops{
      {"new customer",
       [] {
         Typ_Tokuisaki t;
         Typ_Tokuisaki2 t2;
         t.CompanyName = "0商事";  // lowest in table 1: the entries there move
         t.ShopName = "Z店";
         std::int32_t recNo = 0;
         return customer::saveCustomer(recNo, "00004", t, t2) == SaveOutcome::Saved;
       }},
      {"changed keys",
       [] {
         auto [t, t2] = Folder::read(2);
         t.CompanyName = "D商事";
         t.ShopName = "0店";
         t2.Bikou[0] = "備考";
         std::int32_t recNo = 2;
         return customer::saveCustomer(recNo, "00002", t, t2) == SaveOutcome::Saved;
       }},
      {"renumbering", [] { return customer::changeCustomerNo(2, "00002", "00009") == ChangeOutcome::Changed; }},
  };
  return ops;
}

const testsupport::CrashSetting kSetting{prepare, tableProblems, customer::journalDataSet};

TEST(CustomerCrash, AFailedFileOperationLeavesEveryFileAsItWas) {
  testsupport::expectAFailedFileOperationLeavesEveryFileAsItWas<Folder>(kSetting, operations());
}

TEST(CustomerCrash, AProgramStoppingAtAnyFileOperationLeavesTheWriteWholeOrAbsent) {
  testsupport::expectAStopAtAnyFileOperationLeavesTheWriteWholeOrAbsent<Folder>(kSetting, operations());
}

// A damaged journal is never applied: it is set aside and the ledger marked for a key rebuild (the
// write it covered may be half on the disk), the write that meets it is refused with its message,
// every write after it is refused as the tables' damage, and once the keys are rebuilt the next
// one goes ahead.
TEST(CustomerCrash, ADamagedJournalIsSetAsideAndRefusesOneWrite) {
  Folder folder;
  prepare();
  const std::string journal = folder.data + "/TOKUI.JNL";
  const std::string junk = std::string("BIJNL001") + std::string(40, '\x7f');
  testsupport::writeFileBytes(journal, junk);
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.CompanyName = "D商事";
  std::int32_t recNo = 0;
  EXPECT_EQ(customer::saveCustomer(recNo, "00004", t, t2), SaveOutcome::JournalDamaged);
  EXPECT_EQ(testsupport::readFileBytes(journal + ".bad"), junk);
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Customers));
  EXPECT_EQ(customer::saveCustomer(recNo, "00004", t, t2), SaveOutcome::Failed);
  testsupport::RebuildRecorder progress;
  ASSERT_TRUE(Fnc_TokuisakiSearchRebuild(progress));
  EXPECT_EQ(customer::saveCustomer(recNo, "00004", t, t2), SaveOutcome::Saved);
  EXPECT_EQ(recNo, 4);
  EXPECT_TRUE(tableProblems().empty());
}

}  // namespace

// A second program saving customers: {number prefix, count}.
TEST_CHILD(saveCustomers) {
  const auto& args = testsupport::childArgs();
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenTokuisakiFiles()) return 1;
  const int count = std::stoi(args.at(1));
  for (int i = 0; i < count; ++i) {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    t.CompanyName = args.at(0) + "商事" + std::to_string(i % 7);
    t.ShopName = std::to_string(i % 5) + "店";
    std::int32_t recNo = 0;
    SaveOutcome out = SaveOutcome::Failed;
    // The lock is tried 7 times at once; a writer that meets the other one's save tries again, for
    // as long as a busy disk may make the other program's saves take (each flushes its files).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out == SaveOutcome::Failed && std::chrono::steady_clock::now() < giveUp) {
      out = customer::saveCustomer(recNo, args.at(0) + std::to_string(1000 + i), t, t2);
      if (out == SaveOutcome::Failed) ::usleep(1000);
    }
    if (out != SaveOutcome::Saved) return 2;
  }
  Fnc_CloseAllFiles();
  return 0;
}

namespace {

TEST(CustomerConcurrency, TwoProgramsSavingAtOnceLoseNothing) {
  Folder folder;
  const std::vector<std::string> env{std::string(plat::kProgramDirEnv) + "=" + folder.prog};
  constexpr int kEach = 60;
  auto a = testsupport::startChild("saveCustomers", {"A", std::to_string(kEach)}, env);
  auto b = testsupport::startChild("saveCustomers", {"B", std::to_string(kEach)}, env);
  EXPECT_EQ(a.wait(120000), 0);
  EXPECT_EQ(b.wait(120000), 0);
  ASSERT_EQ(Folder::kanri(KanriRec_Tokuisaki).Value1[0], 2 * kEach);
  std::set<std::string> numbers;
  for (std::int32_t r = 1; r <= 2 * kEach; ++r) {
    const std::string no = cut(Folder::read(r).first.TokuisakiNo);
    EXPECT_TRUE(numbers.insert(no).second) << no;
    EXPECT_EQ(cut(entryOf(0, r).KeyText), no);
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(2 * kEach));
  EXPECT_TRUE(tableProblems().empty());
}

}  // namespace
