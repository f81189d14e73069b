// Maintenance runs stopped at every file operation they make, each time followed by the folder
// opened as the next program opens it. A search-key rebuild of each kind and an import leave the
// tables as they were, or as the finished run leaves them, or the ledger marked so that every
// search is refused with the damaged-keys message - never tables that silently hold part of the
// records; an import stopped anywhere and run again stores every number once. An initialisation
// leaves its kind as it was, or empty, or marked, and new records then save into it one after
// another. A backup and a restore leave their destination as it was or wholly the new copy, a
// restore with every file it replaced kept, and the next restore goes through; a layout restore
// stopped anywhere leaves the layout the next Vellisca reads either as before (its log redone) or
// as restored, never the restored one with the log's old registering redone over it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <algorithm>
#include <functional>

#include "common/foundation/datapaths.h"
#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "common/foundation/kanri_file.h"
#include "customer_ledger/core/customer_store.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "management/maintenance/csv_import.h"
#include "management/maintenance/data_backup.h"
#include "management/maintenance/data_init.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"
#include "product_ledger/core/product_store.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/management/maintenance/backup_support.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/killing_filesystem.h"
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

// The backup files of a snapshot of a backup folder under the names of the files they restore to
// (`backups` and `files` in the same order).
Snapshot asRestored(const Snapshot& s, const std::vector<std::string>& backups, const std::vector<std::string>& files) {
  Snapshot out;
  const Snapshot held = only(s, backups);
  for (std::size_t i = 0; i < backups.size() && i < files.size(); ++i)
    out[std::filesystem::path(files[i]).filename().string()] =
        held.at(std::filesystem::path(backups[i]).filename().string());
  return out;
}

// Args: the program folder, the kind, k (0: never killed). Runs the initialisation as the
// management program does and, when it lives through it, says how many operations it made.
TEST_CHILD(initialiseUntilKilled) {
  const auto& a = testsupport::childArgs();
  ::setenv(plat::kProgramDirEnv, a.at(0).c_str(), 1);
  testsupport::KillingFileSystem fs(std::stoi(a.at(2)));
  plat::ScopedFileSystem use(fs);
  if (!Fnc_SetDataPaths(true) || !openKanriFile()) return 2;
  initialiseDataSet(std::stoi(a.at(1)), false);
  closeKanriFile();
  testsupport::childSay("operations " + std::to_string(fs.operations()));
  return 0;
}

// Args: the program folder, the kind, 1 to empty the ledger first, k (0: never killed), the CSV
// file. Runs the import as the management program does and, when it lives through it, says how
// many operations it made.
TEST_CHILD(importUntilKilled) {
  const auto& a = testsupport::childArgs();
  ::setenv(plat::kProgramDirEnv, a.at(0).c_str(), 1);
  testsupport::KillingFileSystem fs(std::stoi(a.at(3)));
  plat::ScopedFileSystem use(fs);
  if (!Fnc_SetDataPaths(true)) return 2;
  CsvImportOptions o;
  o.kind = std::stoi(a.at(1));
  o.initialise = a.at(2) == "1";
  testsupport::RebuildRecorder progress;
  if (Fnc_InportData(a.at(4), o, progress).result != CsvImport::Done) return 3;
  testsupport::childSay("operations " + std::to_string(fs.operations()));
  return 0;
}

// Two new numbers and one the fixture's ledgers already hold.
constexpr char kImportLines[] = "900,追加1,店\r\n901,追加2,店\r\n100,既存の番号,店\r\n";

struct ImportCase {
  const char* what;
  int kind;
  idx::Ledger ledger;
  bool initialise;
};
constexpr ImportCase kImportCases[] = {{"products", kCsvProducts, idx::Ledger::Products, false},
                                       {"customers", kCsvCustomers, idx::Ledger::Customers, false},
                                       {"products, emptied first", kCsvProducts, idx::Ledger::Products, true}};

struct InitCase {
  const char* what;
  int kind;
  idx::Ledger ledger;
};
constexpr InitCase kInitCases[] = {{"products", kInitProducts, idx::Ledger::Products},
                                   {"customers", kInitCustomers, idx::Ledger::Customers},
                                   {"slips", kInitSlips, idx::Ledger::Slips}};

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

  CsvImport import(int kind, const std::string& lines, bool initialise = false) {
    const std::string path = scratch.file("import.csv");
    testsupport::writeFileBytes(path, plat::sjis::encode(lines));
    Fnc_CloseAllFiles();
    CsvImportOptions o;
    o.kind = kind;
    o.initialise = initialise;
    testsupport::RebuildRecorder progress;
    return Fnc_InportData(path, o, progress).result;
  }

  // The numbers of master records 1..count of a ledger (read bank open), as stored and trimmed.
  static std::vector<std::string> storedNumbers(idx::Ledger l) {
    Typ_Kanri count;
    EXPECT_TRUE(Fnc_ReadKanri(l == idx::Ledger::Products ? KanriRec_Syouhin : KanriRec_Tokuisaki, count));
    std::vector<std::string> out;
    for (std::int32_t r = 1; r <= count.Value1[0]; ++r) {
      if (l == idx::Ledger::Products) {
        Typ_Syouhin g;
        EXPECT_TRUE(Fnc_ReadSyouhin(r, g));
        out.push_back(Fnc_CutAtNulAndTrim(g.SyouhinNo, 1));
      } else {
        Typ_Tokuisaki t;
        Typ_Tokuisaki2 t2;
        EXPECT_TRUE(Fnc_ReadTokuisaki(r, t, t2));
        out.push_back(Fnc_CutAtNulAndTrim(t.TokuisakiNo, 1));
      }
    }
    return out;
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

  // What the stops of an initialisation left, by kind of folder.
  struct InitStops {
    int old = 0, emptied = 0, marked = 0;
  };

  // The initialisation as the management program runs it, on its own handle of KANRI.
  static void initialise(int kind) {
    Fnc_CloseAllFiles();
    ASSERT_TRUE(openKanriFile());
    initialiseDataSet(kind, false);
    closeKanriFile();
  }

  // A new record of the ledger saved as its program saves it (the n-th of the test); true when
  // stored.
  static bool saveNewRecord(idx::Ledger l, int n) {
    const std::string number = std::to_string(800 + n);
    std::int32_t rec = 0;
    if (l == idx::Ledger::Products) {
      Typ_Syouhin g;
      g.Hinmei = "新品" + number;
      return product::saveProduct(rec, number, g) == ledger::SaveOutcome::Saved;
    }
    if (l == idx::Ledger::Customers) {
      Typ_Tokuisaki tokui;
      Typ_Tokuisaki2 tokui2;
      tokui.CompanyName = "新社" + number;
      return customer::saveCustomer(rec, number, tokui, tokui2) == ledger::SaveOutcome::Saved;
    }
    slipstore::Slip s;
    s.aite = number;
    slipstore::newSlip(s);
    return Fnc_DenpyouWrite4(rec, nullptr, "20240315");
  }

  // The folder a stopped initialisation left, opened by the next program: as it was, or emptied as
  // the whole run leaves it, or marked so that every search and save of the kind is refused. Where
  // it is not marked, new records then save one after another (an emptied set's first save alone
  // shows nothing of tables that still hold the old records' mirrors) and leave sound tables.
  void expectOldEmptyOrMarkedThenSaves(const InitCase& c, const Snapshot& base, const Snapshot& after,
                                       InitStops& stops) {
    nextProgram();
    EXPECT_FALSE(folder.journalLeft());
    if (idx::rebuildMarked(c.ledger)) {
      ++stops.marked;
      expectRefusedAsDamaged(c.ledger);
      EXPECT_FALSE(saveNewRecord(c.ledger, 1));
      script.shown.clear();
      return;
    }
    const Snapshot now = dataFiles();
    const bool old = now == base;
    ++(old ? stops.old : stops.emptied);
    // Emptied: the counters and SCHECK as the whole run leaves them, every file it keeps untouched.
    if (!old) {
      for (const auto& [name, bytes] : after)
        EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name << " not as the whole run leaves it";
    }
    std::vector<std::int32_t> counts(static_cast<std::size_t>(tablesOf(c.ledger)));
    for (int t = 0; t < tablesOf(c.ledger); ++t) {
      EXPECT_TRUE(searchAll(c.ledger, t, counts[static_cast<std::size_t>(t)])) << "table " << t;
      if (!old) {
        EXPECT_EQ(counts[static_cast<std::size_t>(t)], 0) << "table " << t;
      }
    }
    expectSound(c.ledger);
    constexpr int kSaves = 3;
    for (int n = 1; n <= kSaves; ++n) EXPECT_TRUE(saveNewRecord(c.ledger, n)) << "save " << n;
    for (int t = 0; t < tablesOf(c.ledger); ++t) {
      std::int32_t count = 0;
      EXPECT_TRUE(searchAll(c.ledger, t, count)) << "table " << t;
      EXPECT_EQ(count, counts[static_cast<std::size_t>(t)] + kSaves) << "table " << t;
    }
    expectSound(c.ledger);
    script.shown.clear();
  }

  // What the stops of an import left.
  struct ImportStops {
    int marked = 0;
    std::vector<std::string> numbers;  // stored after the first run again, for the later ones
  };

  // The folder a stopped import left, opened by the next program: marked and refused, or sound.
  // Then the same import run again: the tables sound and unmarked, every number stored once, and
  // the same numbers whichever operation the first run stopped at.
  void expectMarkedOrSoundThenRunAgain(const ImportCase& c, ImportStops& stops) {
    nextProgram();
    EXPECT_FALSE(folder.journalLeft());
    if (idx::rebuildMarked(c.ledger)) {
      ++stops.marked;
      expectRefusedAsDamaged(c.ledger);
    } else {
      expectSound(c.ledger);
    }
    Fnc_CloseAllFiles();
    EXPECT_NE(import(c.kind, kImportLines, c.initialise), CsvImport::Failed);
    nextProgram();
    EXPECT_FALSE(idx::rebuildMarked(c.ledger));
    expectSound(c.ledger);
    std::vector<std::string> numbers = storedNumbers(c.ledger);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a number stored twice";
    if (stops.numbers.empty()) stops.numbers = numbers;
    EXPECT_EQ(numbers, stops.numbers);
    script.shown.clear();
  }

  // Runs `run` from the folders' state `base` once to count its operations, then stopped at each
  // of them in turn (or with each failing, as mode says), calling check(after) on the folder the
  // stop left (after: the whole run's result). `dirs` are the folders the run may change;
  // alsoPutBack, where given, puts back what their snapshots leave out.
  void stopAtEveryOperation(const std::vector<std::string>& dirs, const std::function<void()>& run,
                            const std::function<void(const std::vector<Snapshot>& base,
                                                     const std::vector<Snapshot>& after)>& check,
                            FaultFileSystem::Mode mode = FaultFileSystem::Mode::Crash,
                            const std::function<void()>& alsoPutBack = {}) {
    std::vector<Snapshot> base, after;
    for (const std::string& d : dirs) base.push_back(filesOf(d));
    auto restore = [&] {
      Fnc_CloseAllFiles();
      for (std::size_t i = 0; i < dirs.size(); ++i) putBack(dirs[i], base[i]);
      if (alsoPutBack) alsoPutBack();  // what the snapshots leave out: a log to be redone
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
        faults.arm(mode, k);
        run();
        ASSERT_TRUE(mode == FaultFileSystem::Mode::Crash ? faults.crashed() : faults.failed());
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

TEST_F(MaintenanceCrash, AnImportStoppedOrFailedAnywhereAndRunAgainStoresEveryNumberOnce) {
  // The second run tells the numbers the first one stored from the master file, not from a number
  // table the stop left half made.
  for (const auto mode : {FaultFileSystem::Mode::Crash, FaultFileSystem::Mode::Fail}) {
    for (const ImportCase& c : kImportCases) {
      SCOPED_TRACE(std::string(c.what) + (mode == FaultFileSystem::Mode::Crash ? " stopped" : " failing"));
      ImportStops stops;
      stopAtEveryOperation(
          {folder.data()}, [&] { import(c.kind, kImportLines, c.initialise); },
          [&](const std::vector<Snapshot>&, const std::vector<Snapshot>&) { expectMarkedOrSoundThenRunAgain(c, stops); },
          mode);
      EXPECT_GT(stops.marked, 0);
    }
  }
}

// The same with the management program's process killed at each operation of the import.
TEST_F(MaintenanceCrash, AnImportKilledAnywhereAndRunAgainStoresEveryNumberOnce) {
  const std::string csv = scratch.file("killed.csv");
  testsupport::writeFileBytes(csv, plat::sjis::encode(kImportLines));
  for (const ImportCase& c : kImportCases) {
    SCOPED_TRACE(c.what);
    Fnc_CloseAllFiles();
    const Snapshot base = filesOf(folder.data());
    auto run = [&](int k) {
      return testsupport::startChild("importUntilKilled", {folder.prog(), std::to_string(c.kind),
                                                           c.initialise ? "1" : "0", std::to_string(k), csv});
    };
    testsupport::Child whole = run(0);
    ASSERT_EQ(whole.wait(), 0);
    const std::vector<std::string> said = whole.remainingLines();
    ASSERT_FALSE(said.empty());
    const int operations = std::stoi(said.back().substr(said.back().find(' ') + 1));
    ASSERT_GT(operations, 5);
    ImportStops stops;
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("killed at operation " + std::to_string(k));
      Fnc_CloseAllFiles();
      putBack(folder.data(), base);
      testsupport::Child child = run(k);
      ASSERT_EQ(child.wait(), 128 + SIGKILL);
      expectMarkedOrSoundThenRunAgain(c, stops);
      if (::testing::Test::HasFailure()) break;  // one kill's report is enough
    }
    EXPECT_GT(stops.marked, 0);
    Fnc_CloseAllFiles();
    putBack(folder.data(), base);
    folder.reopen();
  }
}

TEST_F(MaintenanceCrash, AnInitialisationStoppedOrFailedAnywhereLeavesTheKindAsItWasEmptyOrMarked) {
  for (const auto mode : {FaultFileSystem::Mode::Crash, FaultFileSystem::Mode::Fail}) {
    for (const InitCase& c : kInitCases) {
      SCOPED_TRACE(std::string(c.what) + (mode == FaultFileSystem::Mode::Crash ? " stopped" : " failing"));
      InitStops stops;
      stopAtEveryOperation(
          {folder.data()}, [&] { initialise(c.kind); },
          [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
            expectOldEmptyOrMarkedThenSaves(c, base[0], after[0], stops);
          },
          mode);
      EXPECT_GT(stops.old, 0);
      EXPECT_GT(stops.marked, 0);
      // Only a run that finished leaves the set emptied and unmarked; a failing one reports it.
      if (mode == FaultFileSystem::Mode::Crash) {
        EXPECT_GT(stops.emptied, 0);
      }
    }
  }
}

// The same with the management program's process killed at each operation of the run.
TEST_F(MaintenanceCrash, AnInitialisationKilledAnywhereLeavesTheKindAsItWasEmptyOrMarked) {
  for (const InitCase& c : kInitCases) {
    SCOPED_TRACE(c.what);
    Fnc_CloseAllFiles();
    const Snapshot base = filesOf(folder.data());
    auto run = [&](int k) {
      return testsupport::startChild("initialiseUntilKilled",
                                     {folder.prog(), std::to_string(c.kind), std::to_string(k)});
    };
    // The whole run first, for what it leaves and for the number of its operations; from the same
    // files as every killed run (the journals' kept files among what it lacks).
    putBack(folder.data(), base);
    testsupport::Child whole = run(0);
    ASSERT_EQ(whole.wait(), 0);
    const std::vector<std::string> said = whole.remainingLines();
    ASSERT_FALSE(said.empty());
    const int operations = std::stoi(said.back().substr(said.back().find(' ') + 1));
    ASSERT_GT(operations, 5);
    const Snapshot after = filesOf(folder.data());
    InitStops stops;
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("killed at operation " + std::to_string(k));
      Fnc_CloseAllFiles();
      putBack(folder.data(), base);
      testsupport::Child child = run(k);
      ASSERT_EQ(child.wait(), 128 + SIGKILL);
      expectOldEmptyOrMarkedThenSaves(c, base, after, stops);
      if (::testing::Test::HasFailure()) break;  // one kill's report is enough
    }
    EXPECT_GT(stops.old, 0);
    EXPECT_GT(stops.emptied, 0);
    EXPECT_GT(stops.marked, 0);
    Fnc_CloseAllFiles();
    putBack(folder.data(), base);
    folder.reopen();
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
          if (!restore) {
            // The clerk's restore from the folder the stopped backup left (its list of renames and
            // its temporaries among its files) puts the old backup or the new one back, byte for
            // byte; and so does a restore once a backup into that folder has gone through.
            const Snapshot stopped = filesOf(backup);
            const Snapshot oldData = asRestored(base[1], names, dataSetFiles()),
                           newData = asRestored(after[1], names, dataSetFiles());
            Fnc_CloseAllFiles();
            EXPECT_EQ(restoreDataSet(backup), SetCopy::Done);
            const Snapshot restored = only(filesOf(folder.data()), dataSetFiles());
            EXPECT_TRUE(restored == oldData || restored == newData)
                << "neither backup: " << ::testing::PrintToString(differing(restored, newData)) << " not new";
            putBack(backup, stopped);
            putBack(folder.data(), base[0]);
            EXPECT_EQ(backUpDataSet(backup), SetCopy::Done);
            EXPECT_TRUE(only(filesOf(backup), names) == only(after[1], names));
            putBack(backup, stopped);
            putBack(folder.data(), base[0]);
          }
          // The next program to open the data folder, or the next copy from or to the backup folder,
          // first completes what the stopped run had begun to put into place.
          nextProgram();
          if (!restore) { ASSERT_EQ(plat::finishSetRenames(backup, setRenameNames()), plat::SetRenames::Done); }
          const std::size_t d = restore ? 0 : 1;
          const Snapshot now = only(filesOf(dest), names);
          old += now == only(base[d], names);
          fresh += now == only(after[d], names);
          EXPECT_TRUE(now == only(base[d], names) || now == only(after[d], names))
              << "a mixed set: " << ::testing::PrintToString(differing(now, only(after[d], names))) << " not new";
          EXPECT_FALSE(std::filesystem::exists(dest + "/RENAMES.PENDING"));
          EXPECT_FALSE(folder.journalLeft());
          if (!restore) return;
          // The set replaced is never lost: where the new one is in place, every file it replaced
          // is kept beside it - the good management file first of all.
          if (now == only(after[d], names)) {
            const Snapshot all = filesOf(dest);
            for (const std::string& p : names) {
              const std::string name = std::filesystem::path(p).filename().string();
              if (!base[d].count(name)) continue;
              ASSERT_TRUE(all.count(name + ".OLD")) << name;
              EXPECT_TRUE(all.at(name + ".OLD") == base[d].at(name)) << name << ".OLD";
            }
          }
          // And the clerk's next restore goes through whatever the stop left.
          Fnc_CloseAllFiles();
          EXPECT_EQ(restoreDataSet(backup), SetCopy::Done);
          EXPECT_TRUE(only(filesOf(dest), names) == only(after[d], names));
        });
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
  }
}

// A backup whose slips were saved under two invoice line date settings: a restore stopped
// anywhere leaves the data folder as it was or restored, and restored only with its slips marked
// for the key rebuild; the clerk's next restore goes through and marks them.
TEST_F(MaintenanceCrash, ARestoreOfSlipKeysOfAnotherLineDateStoppedAnywhereNeverLeavesThemUnmarked) {
  const std::string backup = scratch.file("backup");
  std::filesystem::create_directory(backup);
  slipstore::Folder::setValue1(KanriRec_SeikyuCalc, 2, 1);  // 納品日, the order date before
  slipstore::saveNew(slipstore::Slip{});
  Fnc_CloseAllFiles();
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  folder.reopen();
  slipstore::saveNew(slipstore::Slip{});  // the data differ from the backup
  Fnc_CloseAllFiles();
  folder.reopen();
  const std::vector<std::string> names = dataSetFiles();
  const std::string mark = folder.file("DENPYO.REBUILD");
  int old = 0, fresh = 0;
  stopAtEveryOperation(
      {folder.data(), backup},
      [&] {
        Fnc_CloseAllFiles();
        restoreDataSet(backup);
      },
      [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
        nextProgram();
        const Snapshot now = only(filesOf(folder.data()), names);
        old += now == only(base[0], names);
        fresh += now == only(after[0], names);
        EXPECT_TRUE(now == only(base[0], names) || now == only(after[0], names)) << "a mixed set";
        if (now == only(after[0], names)) {
          EXPECT_TRUE(std::filesystem::exists(mark)) << "restored, not marked";
        }
        Fnc_CloseAllFiles();
        EXPECT_EQ(restoreDataSet(backup), SetCopy::DoneSlipKeysToRebuild);
        EXPECT_TRUE(only(filesOf(folder.data()), names) == only(after[0], names));
        EXPECT_TRUE(std::filesystem::exists(mark));
      });
  EXPECT_GT(old, 0);
  EXPECT_GT(fresh, 0);
}

TEST_F(MaintenanceCrash, ALayoutRestoreStoppedAnywhereLeavesTheLayoutOldOrRestoredNeverRedoneOver) {
  const std::string backup = scratch.file("layout");
  std::filesystem::create_directory(backup);
  const std::string data2 = std::filesystem::path(Gbl_SprintPath).parent_path().string();
  auto text = [](const char* t) {
    Typ_PrintText r;
    r.Text = t;
    return r;
  };
  // The standard layout backed up; then one registering stored, and one left in the log alone, as
  // Vellisca killed after it leaves them (its data writes lost with the machine).
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  folder.reopen();
  ASSERT_TRUE(invoice::writeLayout([&] { return Fnc_WriteSeikyuText(Sprint2Rec_Text + 1, text("変更後")); }));
  const Snapshot stored = filesOf(data2);
  ASSERT_TRUE(invoice::writeLayout([&] { return Fnc_WriteSeikyuText(Sprint2Rec_Text, text("ログのみ")); }));
  const Snapshot logged = filesOf(data2);
  const std::string log = testsupport::readFileBytes(data2 + "/SPRINT.JNL");
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  putBack(data2, stored);
  testsupport::writeFileBytes(data2 + "/SPRINT.JNL", log);
  ASSERT_TRUE(journal::pendingAt(data2 + "/SPRINT.JNL"));
  const std::vector<std::string> names{"SPRINT.QVX", "SPRINT2.QVX", "KANRI2.QVX"};
  auto layoutOf = [&](const Snapshot& s) { return only(s, names); };
  const Snapshot restored = [&] {
    Snapshot r;
    for (const std::string& n : names)
      r[n] = testsupport::readFileBytes(backup + "/" + n.substr(0, n.find('.')) + ".BAK");
    return r;
  }();
  int old = 0, fresh = 0;
  stopAtEveryOperation(
      {data2, backup},
      [&] {
        Fnc_CloseAllFiles();
        restoreLayoutSet(backup);
      },
      [&](const std::vector<Snapshot>&, const std::vector<Snapshot>&) {
        // The next Vellisca: its files opened, its log's registerings whose writer is gone redone.
        folder.reopen();
        EXPECT_EQ(invoice::recoverLayoutFiles(), journal::Status::Ok);
        const Snapshot now = layoutOf(filesOf(data2));
        old += now == layoutOf(logged);
        fresh += now == restored;
        EXPECT_TRUE(now == layoutOf(logged) || now == restored)
            << "neither as before nor as restored: " << ::testing::PrintToString(differing(now, restored));
        // And the clerk's next restore goes through whatever the stop left.
        Fnc_CloseAllFiles();
        EXPECT_EQ(restoreLayoutSet(backup), SetCopy::Done);
        folder.reopen();
        EXPECT_EQ(invoice::recoverLayoutFiles(), journal::Status::Ok);
        EXPECT_TRUE(layoutOf(filesOf(data2)) == restored);
      },
      FaultFileSystem::Mode::Crash, [&] { testsupport::writeFileBytes(data2 + "/SPRINT.JNL", log); });
  EXPECT_GT(old, 0);
  EXPECT_GT(fresh, 0);
}

// A layout backup stopped anywhere, its renames into place among it: the clerk's restore from that
// folder puts the old layout backup or the new one into Data2, byte for byte, and a layout backup
// into that folder goes through.
TEST_F(MaintenanceCrash, ALayoutBackupStoppedAnywhereRestoresAsTheOldOrTheNewBackup) {
  const std::string backup = scratch.file("layout");
  std::filesystem::create_directory(backup);
  const std::string data2 = std::filesystem::path(Gbl_SprintPath).parent_path().string();
  // The standard layout backed up; then the clerk's own slip print settings stored and own title
  // registered, so that the first file and the last differ between the two backups.
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  std::string settings = testsupport::readFileBytes(Gbl_Kanri2Path);
  settings.resize(std::max<std::size_t>(settings.size(), 3 * 256), '\0');
  settings[2 * 256] = 'X';
  testsupport::writeFileBytes(Gbl_Kanri2Path, settings);
  folder.reopen();
  backupsupport::registerTitle("御請求書（控）");
  const std::vector<std::string> names = layoutBackupFiles(backup), files = layoutSetFiles();
  int old = 0, fresh = 0;
  stopAtEveryOperation(
      {data2, backup},
      [&] {
        Fnc_CloseAllFiles();
        backUpLayoutSet(backup);
      },
      [&](const std::vector<Snapshot>& base, const std::vector<Snapshot>& after) {
        const Snapshot stopped = filesOf(backup);
        const Snapshot oldLayout = asRestored(base[1], names, files), newLayout = asRestored(after[1], names, files);
        Fnc_CloseAllFiles();
        EXPECT_EQ(restoreLayoutSet(backup), SetCopy::Done);
        const Snapshot restored = only(filesOf(data2), files);
        old += restored == oldLayout;
        fresh += restored == newLayout;
        EXPECT_TRUE(restored == oldLayout || restored == newLayout)
            << "neither backup: " << ::testing::PrintToString(differing(restored, newLayout)) << " not new";
        putBack(backup, stopped);
        putBack(data2, base[0]);
        EXPECT_EQ(backUpLayoutSet(backup), SetCopy::Done);
        EXPECT_TRUE(only(filesOf(backup), names) == only(after[1], names));
      });
  EXPECT_GT(old, 0);
  EXPECT_GT(fresh, 0);
}
