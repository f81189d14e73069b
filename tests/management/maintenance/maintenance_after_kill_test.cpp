// Every maintenance that writes a data set outside its log, run after a writer of that set was
// killed with its save still in the log: the save's record belongs to the files as they were
// before the maintenance, so the maintenance empties the log first, under the set's lock. The next
// program, started for real, then finds nothing to redo, and what the maintenance wrote stands;
// otherwise the start would write the killed save over the restored, emptied, imported or
// rebuilt files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/index/rebuild.h"
#include "customer_ledger/core/customer_store.h"
#include "management/maintenance/csv_import.h"
#include "management/maintenance/data_backup.h"
#include "management/maintenance/data_init.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/msgbox.h"
#include "platform/core/sjis.h"
#include "product_ledger/core/product_store.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using slipstore::Folder;
using Files = std::map<std::string, std::string>;

// Args: the program folder, the data set ("products", "customers", "slips"). Saves one new record
// of the set through the real save code, says so, and waits to be killed: its record stays in the
// set's log, its writer gone.
TEST_CHILD(saveThenAwaitKill) {
  const auto& a = testsupport::childArgs();
  Folder folder(a.at(0));
  bool saved = false;
  if (a.at(1) == "products") {
    Typ_Syouhin g;
    g.Hinmei = "殺された保存";
    std::int32_t rec = 0;
    saved = Fnc_OpenSyouhinFiles() && product::saveProduct(rec, "777", g) == ledger::SaveOutcome::Saved;
  } else if (a.at(1) == "customers") {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    t.CompanyName = "殺された商事";
    std::int32_t rec = 0;
    saved = Fnc_OpenTokuisakiFiles() && customer::saveCustomer(rec, "777", t, t2) == ledger::SaveOutcome::Saved;
  } else {
    slipstore::Slip s;
    s.aite = "7777";
    saved = slipstore::saveNew(s) > 0;
  }
  if (!saved) return 2;
  testsupport::childSay("saved");
  testsupport::childListen();
  return 0;
}

// The environment of a real program of the suite on the folder, its boxes written to `boxes`.
std::vector<std::string> programEnv(const std::string& prog, const std::string& rt, const std::string& boxes) {
  return {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
          std::string(plat::kMessageLogEnv) + "=" + boxes, "XDG_RUNTIME_DIR=" + rt, "TMPDIR=" + rt};
}

// The single-instance locks below the folder: a program takes its lock as its first window shows.
std::set<std::string> locksIn(const std::string& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".lock") found.insert(it->path().string());
  return found;
}

// What the maintenance wrote: the data files of the folder and the layout files of Data2, a file
// that is not there read as empty (a program's start makes a missing data file, empty). The logs,
// the files a restore keeps and the marks are no data.
Files dataOf(const std::string& data, const std::string& data2) {
  Files out;
  for (const std::string& name : dataFileNames()) out[name] = testsupport::readFileBytes(data + "/" + name);
  out["KANRI.QVX"] = testsupport::readFileBytes(data + "/KANRI.QVX");
  for (const char* name : {"SPRINT.QVX", "SPRINT2.QVX"})
    out[std::string("Data2/") + name] = testsupport::readFileBytes(data2 + "/" + name);
  return out;
}

std::vector<std::string> differingFiles(const Files& a, const Files& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (b.at(name) != bytes) out.push_back(name);
  return out;
}

enum class Maintenance {
  DataRestore,
  LayoutRestore,
  InitProducts,
  InitCustomers,
  InitSlips,
  ImportProducts,
  ImportCustomers,
  RebuildProducts,
  RebuildCustomers,
  RebuildSlips
};

struct Row {
  const char* what;
  Maintenance run;
  const char* writer;   // the data set saved into ("products", "customers", "slips"), or "layout": Vellisca
  const char* log;      // the set's log, below the program folder's parent
  const char* next;     // the program started after the maintenance
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

class MaintenanceAfterAKilledWriter : public ::testing::TestWithParam<Row> {
 protected:
  MaintenanceAfterAKilledWriter() {
    ::mkdir(backup.c_str(), 0777);
    for (int i = 1; i <= 4; ++i) {
      slipstore::Slip s;
      s.customer = i;
      s.aite = std::to_string(1000 + i);
      slipstore::saveNew(s);
    }
    EXPECT_EQ(import(kCsvProducts, "100,品1\r\n101,品2\r\n102,品3\r\n"), CsvImport::Done);
    EXPECT_EQ(import(kCsvCustomers, "200,会社1,店1\r\n201,会社2,店2\r\n"), CsvImport::Done);
    // Vellisca's first start lays out Data2 (its standard layout), and ends as a logout ends it.
    runProgram("Vellisca", SIGTERM);
    Fnc_CloseAllFiles();
  }

  CsvImport import(int kind, const std::string& lines) const {
    const std::string path = scratch.file("import.csv");
    testsupport::writeFileBytes(path, plat::sjis::encode(lines));
    Fnc_CloseAllFiles();
    CsvImportOptions o;
    o.kind = kind;
    testsupport::RebuildRecorder progress;
    return Fnc_InportData(path, o, progress).result;
  }

  // Starts the program on the folder and, once its window is up (for layout: once it has written
  // the layout), ends it with the signal; gives what it showed.
  std::string runProgram(const std::string& program, int signal, const std::string& upWhen = {}) const {
    const std::string boxes = scratch.file("boxes");
    fs::remove(boxes);
    // A runtime folder of its own: a killed program leaves its lock and socket in the one it had.
    const std::string rt = scratch.file("rt" + std::to_string(++runs_));
    ::mkdir(rt.c_str(), 0700);
    const std::set<std::string> before = locksIn(rt);
    auto child = testsupport::startProgram(std::string(SUITE_PROGRAM_BIN) + "/" + program, {},
                                           programEnv(folder.prog(), rt, boxes));
    // Seen up once is up: a second look at the runtime folder may meet it mid-change (a file the
    // program makes or removes there while it starts) and read less than is there.
    const bool isUp = testsupport::waitUntil([&] {
      if (upWhen.empty()) return locksIn(rt) != before;
      std::error_code ec;
      return fs::file_size(upWhen, ec) > 0 && !ec;
    });
    EXPECT_TRUE(isUp) << program << " did not come up";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child.pid(), signal);
    EXPECT_EQ(child.wait(), signal == SIGKILL ? 128 + SIGKILL : 0);
    return testsupport::readFileBytes(boxes);
  }

  // A writer of the row's set killed with its save in the log.
  void killAWriter(const Row& r) const {
    if (std::string(r.writer) == "layout") {
      // Vellisca writes its standard layout into an empty Data2 as it starts.
      for (const char* name : {"SPRINT.QVX", "SPRINT2.QVX"}) fs::resize_file(data2() + "/" + name, 0);
      runProgram("Vellisca", SIGKILL, data2() + "/SPRINT.QVX");
    } else {
      testsupport::Child writer = testsupport::startChild("saveThenAwaitKill", {folder.prog(), r.writer});
      ASSERT_TRUE(writer.waitForLine("saved"));
      ::kill(writer.pid(), SIGKILL);
      ASSERT_EQ(writer.wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(testsupport::liveJournalAt(logPath(r))) << "no record left in " << r.log;
  }

  std::string data2() const { return folder.prog() + "/Data2"; }
  std::string logPath(const Row& r) const { return fs::path(folder.prog()).parent_path() / r.log; }

  Folder folder;
  testsupport::TempDir scratch;
  testsupport::MessageBoxRecorder boxes;
  mutable int runs_ = 0;
  const std::string backup = scratch.file("backup");
};

// The maintenance as the management program runs it, no file of the test process open.
void runMaintenance(Maintenance m, const std::string& backup, const std::function<CsvImport(int)>& import) {
  testsupport::RebuildRecorder progress;
  auto initialise = [](int kind) {
    ASSERT_TRUE(openKanriFile());
    EXPECT_EQ(initialiseDataSet(kind, false), DataInit::Done);
    closeKanriFile();
  };
  switch (m) {
    case Maintenance::DataRestore: EXPECT_EQ(restoreDataSet(backup), SetCopy::Done); break;
    case Maintenance::LayoutRestore: EXPECT_EQ(restoreLayoutSet(backup), SetCopy::Done); break;
    case Maintenance::InitProducts: initialise(kInitProducts); break;
    case Maintenance::InitCustomers: initialise(kInitCustomers); break;
    case Maintenance::InitSlips: initialise(kInitSlips); break;
    case Maintenance::ImportProducts: EXPECT_EQ(import(kCsvProducts), CsvImport::Done); break;
    case Maintenance::ImportCustomers: EXPECT_EQ(import(kCsvCustomers), CsvImport::Done); break;
    case Maintenance::RebuildProducts: EXPECT_TRUE(Fnc_SyouhinSearchRebuild(progress)); break;
    case Maintenance::RebuildCustomers: EXPECT_TRUE(Fnc_TokuisakiSearchRebuild(progress)); break;
    case Maintenance::RebuildSlips: EXPECT_TRUE(Fnc_DenpyoSearchRebuild(progress)); break;
  }
}

TEST_P(MaintenanceAfterAKilledWriter, WhatTheMaintenanceWroteStandsAfterTheNextStart) {
  const Row& r = GetParam();
  Fnc_CloseAllFiles();
  // The backups hold the folder before the killed save; the layout's, a layout the clerk changed.
  if (r.run == Maintenance::DataRestore) {
    ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  }
  if (r.run == Maintenance::LayoutRestore) {
    std::string text = testsupport::readFileBytes(data2() + "/SPRINT2.QVX");
    ASSERT_GE(text.size(), 53u * 256);
    text.replace(52 * 256, 8, "TEST CO.");
    testsupport::writeFileBytes(data2() + "/SPRINT2.QVX", text);
    ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  }
  killAWriter(r);
  if (HasFatalFailure()) return;
  runMaintenance(r.run, backup,
                 [&](int kind) { return import(kind, kind == kCsvProducts ? "900,追加\r\n" : "900,追加,店\r\n"); });
  // Read before this process closes anything: a log left by the maintenance is redone by whoever
  // closes or opens the set next.
  const Files written = dataOf(folder.data(), data2());
  Fnc_CloseAllFiles();
  const std::string shown = runProgram(r.next, SIGTERM);
  const Files after = dataOf(folder.data(), data2());
  const std::vector<std::string> changed = differingFiles(written, after);
  EXPECT_EQ(changed, std::vector<std::string>{}) << "the killed save was redone over what " << r.what << " wrote";
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(testsupport::liveJournalAt(logPath(r)));
}

INSTANTIATE_TEST_SUITE_P(
    EachMaintenance, MaintenanceAfterAKilledWriter,
    ::testing::Values(Row{"data restore", Maintenance::DataRestore, "products", "data/GOODS.JNL", "Pratmoor"},
                      Row{"layout restore", Maintenance::LayoutRestore, "layout", "prog/Data2/SPRINT.JNL", "Vellisca"},
                      Row{"initialising products", Maintenance::InitProducts, "products", "data/GOODS.JNL", "Pratmoor"},
                      Row{"initialising customers", Maintenance::InitCustomers, "customers", "data/TOKUI.JNL",
                          "Dornhelm"},
                      Row{"initialising slips", Maintenance::InitSlips, "slips", "data/DENPYO.JNL", "Tarnwick"},
                      Row{"importing products", Maintenance::ImportProducts, "products", "data/GOODS.JNL", "Pratmoor"},
                      Row{"importing customers", Maintenance::ImportCustomers, "customers", "data/TOKUI.JNL",
                          "Dornhelm"},
                      Row{"rebuilding the product keys", Maintenance::RebuildProducts, "products", "data/GOODS.JNL",
                          "Pratmoor"},
                      Row{"rebuilding the customer keys", Maintenance::RebuildCustomers, "customers", "data/TOKUI.JNL",
                          "Dornhelm"},
                      Row{"rebuilding the slip keys", Maintenance::RebuildSlips, "slips", "data/DENPYO.JNL",
                          "Tarnwick"}),
    [](const ::testing::TestParamInfo<Row>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
