// Maintenance runs stopped at every file operation they make, each time followed by the folder
// opened as the next program opens it. A search-key rebuild of each kind and an import leave the
// tables as they were, or as the finished run leaves them, or the ledger marked so that every
// search is refused with the damaged-keys message - never tables that silently hold part of the
// records. An initialisation leaves its kind as it was or empty. A backup and a restore leave their
// destination as it was or wholly the new copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <functional>

#include "common/foundation/datapaths.h"
#include "common/index/engine.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/csv_import.h"
#include "management/maintenance/data_backup.h"
#include "management/maintenance/data_init.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/sjis.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

using plat::FaultFileSystem;
using slipstore::Folder;
using slipstore::Snapshot;

constexpr char kKeysDamaged[] = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";

int tablesOf(idx::Ledger l) { return l == idx::Ledger::Products ? 4 : l == idx::Ledger::Customers ? 3 : 5; }

idx::Table tableOf(idx::Ledger l, int t) {
  if (l == idx::Ledger::Products) return idx::productTable(t, false);
  if (l == idx::Ledger::Customers) return idx::customerTable(t, false);
  return idx::slipTable(t, false);
}

// The search of every key of table t from its first entry; false when it failed.
bool searchAll(idx::Ledger l, int t, std::int32_t& count) {
  count = 0;
  const auto kind = static_cast<std::int16_t>(t);
  if (l == idx::Ledger::Slips) {
    DenpyoHits h;
    return Fnc_SearchDenpyo(kind, 0, 2, "", h, count, 0);
  }
  LedgerHits h;
  return l == idx::Ledger::Products ? Fnc_SearchSyouhin(kind, 0, 2, "", h, count)
                                    : Fnc_SearchTokuisaki(kind, 0, 2, "", h, count);
}

// Every file of a folder by name, and the folder made to hold exactly those again.
Snapshot filesOf(const std::string& dir) {
  Snapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (!testsupport::isUnreadJournalFile(e.path().string()))
      s[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
  return s;
}
void putBack(const std::string& dir, const Snapshot& s) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (!s.count(e.path().filename().string())) std::filesystem::remove(e.path());
  // Only what differs is written again, over the old bytes and cut only where it was longer: the
  // stops are many, and cutting files is what costs on a busy disk.
  for (const auto& [name, bytes] : s) {
    const std::string path = dir + "/" + name;
    if (std::filesystem::exists(path) && testsupport::readFileBytes(path) == bytes) continue;
    std::FILE* f = std::fopen(path.c_str(), std::filesystem::exists(path) ? "r+b" : "wb");
    ASSERT_TRUE(f) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    if (std::filesystem::file_size(path) > bytes.size()) std::filesystem::resize_file(path, bytes.size());
  }
}

// The names of the files that differ between two snapshots (the bytes would flood the report).
std::vector<std::string> differing(const Snapshot& a, const Snapshot& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out.push_back(name);
  return out;
}

// Only the named files of a snapshot.
Snapshot only(const Snapshot& s, const std::vector<std::string>& paths) {
  Snapshot out;
  for (const std::string& p : paths) {
    const std::string name = std::filesystem::path(p).filename().string();
    const auto it = s.find(name);
    out[name] = it == s.end() ? "<missing>" : it->second;
  }
  return out;
}

class MaintenanceCrash : public ::testing::Test {
 protected:
  MaintenanceCrash() {
    for (int i = 1; i <= 8; ++i) {
      slipstore::Slip s;
      s.customer = i % 7 + 1;
      s.aite = std::to_string(1000 + i);
      s.billing = i % 2 ? "20090228" : "20090331";
      slipstore::saveNew(s);
    }
    std::string products, customers;
    for (int i = 1; i <= 6; ++i) {
      products += std::to_string(100 + (i * 7) % 16) + ",品" + std::to_string(i) + "\r\n";
      customers += std::to_string(200 + (i * 5) % 16) + ",会社" + std::to_string(i % 4) + ",店" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(import(kCsvProducts, products), CsvImport::Done);
    EXPECT_EQ(import(kCsvCustomers, customers), CsvImport::Done);
    folder.reopen();
    script.shown.clear();
  }
  ~MaintenanceCrash() override { Gbl_ReNewStop = 0; }

  CsvImport import(int kind, const std::string& lines) {
    const std::string path = scratch.file("import.csv");
    testsupport::writeFileBytes(path, plat::sjis::encode(lines));
    Fnc_CloseAllFiles();
    CsvImportOptions o;
    o.kind = kind;
    testsupport::RebuildRecorder progress;
    return Fnc_InportData(path, o, progress);
  }

  // The data folder without the marks, which the checks look at through the engine.
  Snapshot dataFiles() const {
    Snapshot s = folder.snapshot();
    std::erase_if(s, [](const auto& e) { return e.first.ends_with(".REBUILD"); });
    return s;
  }

  // The folder opened again as the next program opens it, with the ledgers' read sets: the slip
  // journal is rolled back by the opening, those of the ledgers as their programs do at start.
  void nextProgram() const {
    folder.reopen();
    for (idx::Ledger l : {idx::Ledger::Products, idx::Ledger::Customers})
      EXPECT_EQ(journal::recoverOnOpen(idx::ledgerJournal(l)), journal::Status::Ok);
    ASSERT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
  }

  // A marked ledger: every search of every table refused as damaged, the clerk told so.
  void expectRefusedAsDamaged(idx::Ledger l) {
    for (int t = 0; t < tablesOf(l); ++t) {
      std::int32_t n = 0;
      EXPECT_FALSE(searchAll(l, t, n)) << "table " << t;
      script.shown.clear();
      EXPECT_TRUE(reportDamagedSearchKeys());
      ASSERT_EQ(script.shown.size(), 1u);
      EXPECT_EQ(script.shown[0].text, kKeysDamaged);
      EXPECT_EQ(script.shown[0].icon, plat::MsgIcon::Critical);
    }
  }
  static void expectSound(idx::Ledger l) {
    for (int t = 0; t < tablesOf(l); ++t) {
      const auto problems = idx::checkTable(tableOf(l, t));
      EXPECT_TRUE(problems.empty()) << "table " << t << ": " << (problems.empty() ? "" : problems[0]);
    }
  }

  // Runs `run` from the folders' state `base` once to count its operations, then stopped at each
  // of them in turn, calling check(after) on the folder the stop left (after: the whole run's
  // result). `dirs` are the folders the run may change.
  void stopAtEveryOperation(const std::vector<std::string>& dirs, const std::function<void()>& run,
                            const std::function<void(const std::vector<Snapshot>& base,
                                                     const std::vector<Snapshot>& after)>& check) {
    std::vector<Snapshot> base, after;
    for (const std::string& d : dirs) base.push_back(filesOf(d));
    auto restore = [&] {
      Fnc_CloseAllFiles();
      for (std::size_t i = 0; i < dirs.size(); ++i) putBack(dirs[i], base[i]);
      folder.reopen();
    };
    // Counted from base as every stopped run starts (the journals' kept files among what it lacks).
    restore();
    FaultFileSystem faults;
    faults.skipFlushes(true);
    {
      plat::ScopedFileSystem use(faults);
      faults.reset();
      run();
    }
    const int operations = faults.operations();
    const std::vector<std::string> log = faults.log();
    ASSERT_GT(operations, 5);
    Fnc_CloseAllFiles();
    for (const std::string& d : dirs) after.push_back(filesOf(d));
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("stopped at operation " + std::to_string(k) + ": " + log[static_cast<std::size_t>(k - 1)]);
      restore();
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Crash, k);
        run();
        ASSERT_TRUE(faults.crashed());
      }
      Gbl_ReNewStop = 0;
      check(base, after);
      if (::testing::Test::HasFailure()) return;  // one stop's report is enough
    }
    restore();
  }

  // A run that empties and refills a ledger's tables: stopped anywhere, the next program finds
  // them as before, as after, or marked and refused.
  void expectOldNewOrMarked(idx::Ledger l, const std::function<void()>& run) {
    int marked = 0, old = 0, fresh = 0;
    stopAtEveryOperation({folder.data()}, run, [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
      nextProgram();
      EXPECT_FALSE(folder.journalLeft());
      if (idx::rebuildMarked(l)) {
        ++marked;
        expectRefusedAsDamaged(l);
        return;
      }
      const Snapshot now = dataFiles();
      old += now == base[0];
      fresh += now == after[0];
      EXPECT_TRUE(now == base[0] || now == after[0])
          << "neither as before nor as after, and not marked: " << ::testing::PrintToString(differing(now, base[0]))
          << " differ from before, " << ::testing::PrintToString(differing(now, after[0])) << " from after";
      expectSound(l);
    });
    EXPECT_GT(marked, 0);
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
  }

  // The order of the operations is what counts here, not the disk's flushes.
  FaultFileSystem quiet = [] {
    FaultFileSystem f;
    f.skipFlushes(true);
    return f;
  }();
  plat::ScopedFileSystem useQuiet{quiet};
  Folder folder;
  testsupport::TempDir scratch;
  testsupport::MessageBoxRecorder script;
};

}  // namespace

TEST_F(MaintenanceCrash, ARebuildOfEachKindStoppedAnywhereIsMarkedOrWhole) {
  struct Case {
    const char* what;
    idx::Ledger ledger;
    bool (*rebuild)(RebuildProgress&);
  };
  const Case cases[] = {{"products", idx::Ledger::Products, Fnc_SyouhinSearchRebuild},
                        {"customers", idx::Ledger::Customers, Fnc_TokuisakiSearchRebuild},
                        {"slips", idx::Ledger::Slips, Fnc_DenpyoSearchRebuild}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectOldNewOrMarked(c.ledger, [&] {
      testsupport::RebuildRecorder progress;
      c.rebuild(progress);
    });
    // A finished rebuild leaves no mark, and the next one clears a mark a stopped one left.
    nextProgram();
    EXPECT_FALSE(idx::rebuildMarked(c.ledger));
  }
}

TEST_F(MaintenanceCrash, AnImportStoppedAnywhereIsMarkedOrWhole) {
  for (const int kind : {kCsvProducts, kCsvCustomers}) {
    SCOPED_TRACE(kind);
    expectOldNewOrMarked(kind == kCsvProducts ? idx::Ledger::Products : idx::Ledger::Customers,
                         [&] { import(kind, "900,追加1,店\r\n901,追加2,店\r\n"); });
  }
}

TEST_F(MaintenanceCrash, AnInitialisationStoppedAnywhereLeavesTheKindAsItWasOrEmpty) {
  struct Case {
    int kind;
    idx::Ledger ledger;
  };
  for (const Case c : {Case{kInitProducts, idx::Ledger::Products}, Case{kInitCustomers, idx::Ledger::Customers},
                       Case{kInitSlips, idx::Ledger::Slips}}) {
    SCOPED_TRACE(c.kind);
    int old = 0, emptied = 0;
    stopAtEveryOperation(
        {folder.data()},
        [&] {
          Fnc_CloseAllFiles();
          ASSERT_TRUE(openKanriFile());
          initialiseDataSet(c.kind, false);
          closeKanriFile();
        },
        [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
          nextProgram();
          EXPECT_FALSE(folder.journalLeft());
          EXPECT_FALSE(idx::rebuildMarked(c.ledger));
          const Snapshot now = dataFiles();
          if (now == base[0]) {
            ++old;
            return;
          }
          // Emptied: the counters and SCHECK as the whole run leaves them, every file the run keeps
          // untouched; a file it had still to delete holds only bytes past the counters.
          ++emptied;
          for (const auto& [name, bytes] : after[0])
            EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name << " not as the whole run leaves it";
          for (int t = 0; t < tablesOf(c.ledger); ++t) {
            std::int32_t n = -1;
            EXPECT_TRUE(searchAll(c.ledger, t, n));
            EXPECT_EQ(n, 0) << "table " << t;
          }
          expectSound(c.ledger);
        });
    EXPECT_GT(old, 0);
    EXPECT_GT(emptied, 0);
  }
}

TEST_F(MaintenanceCrash, InitialisationClearsAMarkAStoppedRebuildLeft) {
  testsupport::RebuildRecorder stopped;
  stopped.onEvents = [](int record) {
    if (record == 3) Gbl_ReNewStop = 1;
  };
  ASSERT_TRUE(Fnc_SyouhinSearchRebuild(stopped));
  Gbl_ReNewStop = 0;
  nextProgram();
  ASSERT_TRUE(idx::rebuildMarked(idx::Ledger::Products));
  Fnc_CloseAllFiles();
  ASSERT_TRUE(openKanriFile());
  EXPECT_EQ(initialiseDataSet(kInitProducts, false), DataInit::Done);
  closeKanriFile();
  nextProgram();
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));
  std::int32_t n = -1;
  EXPECT_TRUE(searchAll(idx::Ledger::Products, 0, n));
  EXPECT_EQ(n, 0);
}

TEST_F(MaintenanceCrash, ABackupOrRestoreStoppedAnywhereLeavesItsDestinationOldOrNew) {
  const std::string backup = scratch.file("backup");
  std::filesystem::create_directory(backup);
  // An older backup in the folder, and data that differ from it. The programs' files are closed
  // while a copy runs (another program holding one blocks it).
  Fnc_CloseAllFiles();
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  folder.reopen();
  slipstore::Slip s;
  s.aite = "77777";
  slipstore::saveNew(s);
  Fnc_CloseAllFiles();
  folder.reopen();
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    const std::vector<std::string> names = restore ? dataSetFiles() : backupFiles(backup);
    const std::string dest = restore ? folder.data() : backup;
    int old = 0, fresh = 0;
    stopAtEveryOperation(
        {folder.data(), backup},
        [&] {
          Fnc_CloseAllFiles();
          restore ? restoreDataSet(backup) : backUpDataSet(backup);
        },
        [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
          // The next program to open the data folder, or the next copy from or to the backup folder,
          // first completes what the stopped run had begun to put into place.
          nextProgram();
          if (!restore) { ASSERT_TRUE(plat::finishSetRenames(backup)); }
          const std::size_t d = restore ? 0 : 1;
          const Snapshot now = only(filesOf(dest), names);
          old += now == only(base[d], names);
          fresh += now == only(after[d], names);
          EXPECT_TRUE(now == only(base[d], names) || now == only(after[d], names))
              << "a mixed set: " << ::testing::PrintToString(differing(now, only(after[d], names))) << " not new";
          EXPECT_FALSE(std::filesystem::exists(dest + "/RENAMES.PENDING"));
          EXPECT_FALSE(folder.journalLeft());
        });
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
  }
}
