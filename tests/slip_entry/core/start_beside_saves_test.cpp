// Programs start while clerks save slips back to back: eleven processes save new slips one after
// another (the slip write lock on KANRI record 4 is then held nearly all the time), and every kind
// of program is started again and again in processes of its own. Each start opens the data folder
// as its program does and must succeed without a message.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/msgbox.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

using slipstore::Folder;

namespace {

// The file sets each kind of program opens at its start: the slip programs (entry, invoices, batch
// print, the slip and sales exports) all of them, the product ledger and its export the products,
// the customer ledger and its export the customers.
struct ProgramKind {
  const char* name;
  bool products, customers, slips;
};
constexpr ProgramKind kKinds[] = {{"slips", true, true, true},
                                  {"products", true, false, false},
                                  {"customers", false, true, false}};

// Args: the program folder, a seed, the file whose appearance ends the run. Saves new slips one
// after another; says "open" when ready, "under way" after its first save and "saved N" at the end.
TEST_CHILD(saveBackToBack) {
  const auto& a = testsupport::childArgs();
  Folder f(a.at(0));
  testsupport::MessageBoxRecorder boxes;
  testsupport::childSay("open");
  int saved = 0;
  for (int i = 0; !std::filesystem::exists(a.at(2)); ++i) {
    slipstore::Slip s;
    s.customer = i % 60 + 1;
    s.aite = a.at(1) + "-" + std::to_string(i);
    slipstore::newSlip(s);
    std::int32_t rec = 0;
    if (Fnc_DenpyouWrite4(rec, nullptr, "20240315")) {
      if (++saved == 1) testsupport::childSay("under way");
    } else {
      // Refused while another clerk's save held the lock: tried again a moment later, as a clerk
      // answers the message and saves again.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  testsupport::childSay("saved " + std::to_string(saved));
  return 0;
}

// Args: the program folder, the kind's index in kKinds. Opens the folder as that kind of program
// opens it at its start (the data folder, its file sets, for a ledger its journal looked at); says
// "started" or the message a clerk would see, and ends with 0 or 1.
TEST_CHILD(startAsProgram) {
  const auto& a = testsupport::childArgs();
  ::setenv(plat::kProgramDirEnv, a.at(0).c_str(), 1);
  std::string shown;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    shown += c.text;
    return plat::MsgResult::Ok;
  });
  const ProgramKind& k = kKinds[std::stoi(a.at(1))];
  bool ok = Fnc_SetDataPaths(false) && openStartupFileSets(k.products, k.customers, k.slips);
  if (ok && !k.slips) {
    const journal::Status s =
        journal::recoverOnOpen(idx::ledgerJournal(k.products ? idx::Ledger::Products : idx::Ledger::Customers));
    ok = s != journal::Status::Failed;
  }
  testsupport::childSay(ok && shown.empty() ? "started" : "refused " + shown);
  return ok && shown.empty() ? 0 : 1;
}

}  // namespace

TEST(StartBesideSaves, EveryKindOfProgramStartsWhileElevenClerksSaveBackToBack) {
  Folder f;
  const std::string stop = f.data() + "/../stop-saving";
  constexpr int kWriters = 11, kRounds = 4;
  std::vector<testsupport::Child> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(testsupport::startChild("saveBackToBack", {f.prog(), std::to_string(w), stop}));
  // The writers under way, each one's first save done, before the starts begin: however long a
  // loaded machine takes to start them, the starts meet saves.
  for (auto& w : writers) ASSERT_TRUE(w.waitForLine("under way"));

  int started = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < static_cast<int>(std::size(kKinds)); ++k) {
      SCOPED_TRACE(std::string(kKinds[k].name) + " round " + std::to_string(round));
      testsupport::Child start = testsupport::startChild("startAsProgram", {f.prog(), std::to_string(k)});
      const int code = start.wait(60000);
      const std::vector<std::string> said = start.remainingLines();
      EXPECT_EQ(code, 0) << (said.empty() ? "" : said.back());
      started += code == 0;
    }
  }
  testsupport::writeFileBytes(stop, "");
  int saves = 0;
  for (auto& w : writers) {
    EXPECT_EQ(w.wait(60000), 0);
    for (const std::string& line : w.remainingLines())
      if (line.rfind("saved ", 0) == 0) saves += std::stoi(line.substr(6));
  }
  EXPECT_EQ(started, kRounds * static_cast<int>(std::size(kKinds)));
  // The writers did save all along (a start that waited for an idle folder would prove nothing).
  EXPECT_GT(saves, kWriters);
  f.reopen();
  Folder::expectTablesSound("after the saves");
}
