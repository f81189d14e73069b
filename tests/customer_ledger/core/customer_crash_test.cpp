// The customer writes land whole or not at all: a step that fails puts every file back byte for
// byte, a program that ends at any step leaves a journal that the next writer puts back, and two
// programs saving at once lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "customer_ledger/shared/ledger_write.h"
#include "tests/customer_ledger/customer_fixture.h"
#include "tests/support/child.h"

using namespace dornhelm;
using customer::SaveOutcome;

namespace {

struct Operation {
  const char* what;
  int steps;                     // journal, record writes, tables
  std::function<bool()> run;     // true when it reports success
};

// Three customers to work on; the operations touch the second.
void prepare() {
  Folder::add("00001", "A商事", "A店");
  Folder::add("00002", "B商事", "B店");
  Folder::add("00003", "C商事", "C店");
}

std::vector<Operation> operations() {
  return {
      {"new customer", 7,
       [] {
         Typ_Tokuisaki t;
         Typ_Tokuisaki2 t2;
         t.CompanyName = "0商事";  // lowest in table 1: the entries there move
         t.ShopName = "Z店";
         std::int32_t recNo = 0;
         return customer::saveCustomer(recNo, "00004", t, t2) == SaveOutcome::Saved;
       }},
      {"changed keys", 6,
       [] {
         auto [t, t2] = Folder::read(2);
         t.CompanyName = "D商事";
         t.ShopName = "0店";
         t2.Bikou[0] = "備考";
         std::int32_t recNo = 2;
         return customer::saveCustomer(recNo, "00002", t, t2) == SaveOutcome::Saved;
       }},
      {"renumbering", 3,
       [] { return customer::changeCustomerNo(2, "00002", "00009") == ledger::ChangeOutcome::Changed; }},
  };
}

// The next writer of the customer ledger: takes the lock and puts back what was left.
bool recoverAsNextWriter() {
  ledger::WriteLock lock(Fnc_OpenTokuisakiWriteFiles, Fnc_CloseTokuisakiWriteFiles, KanriRec_Tokuisaki);
  return lock.take() && ledger::recoverLeftover(ledger::journalPath(Gbl_TokuiPath, "TOKUI.JNL"));
}

TEST(CustomerCrash, AFailedStepPutsEveryFileBack) {
  for (const Operation& op : operations()) {
    for (int k = 1; k <= op.steps; ++k) {
      Folder folder;
      prepare();
      const auto before = folder.files();
      ledger::injectFault(k, false);
      EXPECT_FALSE(op.run()) << op.what << " step " << k;
      ledger::injectFault(0, false);
      EXPECT_EQ(folder.files(), before) << op.what << " step " << k;
    }
    Folder folder;
    prepare();
    EXPECT_TRUE(op.run()) << op.what;
    EXPECT_TRUE(tableProblems().empty()) << op.what;
  }
}

TEST(CustomerCrash, AProgramEndingAtAnyStepIsPutBackByTheNextWriter) {
  for (const Operation& op : operations()) {
    for (int k = 1; k <= op.steps; ++k) {
      Folder folder;
      prepare();
      const auto before = folder.files();
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ledger::injectFault(k, true);
        op.run();
        ::_exit(3);  // the fault did not strike
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op.what << " step " << k;
      // Before the journal counts (step 1) nothing is there to put back.
      EXPECT_EQ(::access((folder.data + "/TOKUI.JNL").c_str(), F_OK) == 0, k > 1) << op.what << " step " << k;
      ASSERT_TRUE(recoverAsNextWriter()) << op.what << " step " << k;
      EXPECT_EQ(folder.files(), before) << op.what << " step " << k;
      EXPECT_TRUE(tableProblems().empty()) << op.what << " step " << k;
    }
  }
}

// A damaged journal is never applied: it is set aside and the next save works.
TEST(CustomerCrash, ADamagedJournalIsSetAside) {
  Folder folder;
  prepare();
  const std::string journal = folder.data + "/TOKUI.JNL";
  const auto before = folder.files();
  // A journal of a new customer, with one byte of its body changed.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ledger::injectFault(2, true);
    Folder::add("00004", "D商事");
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::string bytes = testsupport::readFileBytes(journal);
  ASSERT_GT(bytes.size(), 40u);
  bytes[30] ^= 0x5A;
  testsupport::writeFileBytes(journal, bytes);
  auto files = before;
  files["TOKUI.JNL"] = bytes;
  EXPECT_EQ(folder.files(), files);
  Folder::add("00004", "D商事");
  EXPECT_EQ(testsupport::readFileBytes(journal + ".bad"), bytes);
  EXPECT_EQ(Folder::kanri(KanriRec_Tokuisaki).Value1[0], 4);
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
    // The lock is tried 7 times at once; a writer that meets the other one's save tries again.
    for (int attempt = 0; attempt < 500 && out == SaveOutcome::Failed; ++attempt) {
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
