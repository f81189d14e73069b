// The product writes land whole or not at all: a step that fails puts every file back byte for
// byte, a program that ends at any step leaves a journal that the next writer puts back, and two
// programs saving at once lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "customer_ledger/shared/ledger_write.h"
#include "tests/product_ledger/product_fixture.h"
#include "tests/support/child.h"

using namespace pratmoor;
using product::SaveOutcome;

namespace {

struct Operation {
  const char* what;
  int steps;                  // journal, record writes, tables
  std::function<bool()> run;  // true when it reports success
};

// Three products to work on; the operations touch the second.
void prepare() {
  Folder::add("00001", "A品", "A1", "A2");
  Folder::add("00002", "B品", "B1", "B2");
  Folder::add("00003", "C品", "C1", "C2");
}

std::vector<Operation> operations() {
  return {
      {"new product", 7,
       [] {
         Typ_Syouhin g = Fnc_ClearSyouhin();
         g.Hinmei = "0品";  // lowest in table 3: the entries there move
         g.SyouhinCode1 = "Z1";
         std::int32_t recNo = 0;
         return product::saveProduct(recNo, "00004", g) == SaveOutcome::Saved;
       }},
      {"changed key", 6,
       [] {
         Typ_Syouhin g = Folder::read(2);
         g.SyouhinCode2 = "02";
         g.Iro = "赤";
         std::int32_t recNo = 2;
         return product::saveProduct(recNo, "00002", g) == SaveOutcome::Saved;
       }},
      {"renumbering", 3,
       [] { return product::changeProductNo(2, "00002", "00009") == ledger::ChangeOutcome::Changed; }},
  };
}

// The next writer of the product ledger: takes the lock and puts back what was left.
bool recoverAsNextWriter() {
  ledger::WriteLock lock(Fnc_OpenSyouhinWriteFiles, Fnc_CloseSyouhinWriteFiles, KanriRec_Syouhin);
  return lock.take() && ledger::recoverLeftover(ledger::journalPath(Gbl_GoodsPath, "GOODS.JNL"));
}

TEST(ProductCrash, AFailedStepPutsEveryFileBack) {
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

TEST(ProductCrash, AProgramEndingAtAnyStepIsPutBackByTheNextWriter) {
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
      EXPECT_EQ(::access((folder.data + "/GOODS.JNL").c_str(), F_OK) == 0, k > 1) << op.what << " step " << k;
      ASSERT_TRUE(recoverAsNextWriter()) << op.what << " step " << k;
      EXPECT_EQ(folder.files(), before) << op.what << " step " << k;
      EXPECT_TRUE(tableProblems().empty()) << op.what << " step " << k;
    }
  }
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
    // The lock is tried 7 times at once; a writer that meets the other one's save tries again.
    for (int attempt = 0; attempt < 500 && out == SaveOutcome::Failed; ++attempt) {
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
