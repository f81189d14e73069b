// The log of after-images on three plain files: a change that overwrites, grows one file and cuts
// another short; stopped at every operation of its commit (the making of the log file among them)
// and of the recovery that follows (the recovery cut short is simply run again), with no log file,
// with a log holding an earlier generation's record behind its header, with an earlier version's
// idle journal file, and with what an earlier version left under the spare name; a write whose
// program still holds the lock left alone, and the records of a writer still there never redone
// by a program opening the folder; a file under the log's name that fails its check, and a lost
// (empty or zero) one, each marked and set aside; a live journal left by an earlier version;
// records and journals naming files that are not the data set's, a log of a folder reached under
// another path, a link planted under the log's name; the kept file removed or replaced between two
// writes; two programs writing in turn; the log started afresh as it fills; a failed write whose
// bytes could not be put back never made later; a data write the disk lost in the background
// written again before the log starts afresh; and staged writes read back before they reach the
// files.
#include "common/foundation/write_ahead_log.h"
#include "common/foundation/write_ahead_log_format.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <string_view>
#include <vector>

#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/program_idle.h"
#include "platform/core/recfile.h"
#include "tests/support/child.h"
#include "tests/support/ledger_crash_checks.h"
#include "tests/support/temp_dir.h"

using plat::FaultFileSystem;

namespace {

constexpr int kLockRecLen = 240;
constexpr std::int64_t kLockRec = 4;

// The data set of the journal X.JNL in `folder`: its files A to E there, its rebuild mark X.REBUILD.
journal::DataSet dataSetIn(const std::string& folder) {
  return {folder + "/X.JNL",  folder + "/LOCK", kLockRec, kLockRecLen, {"A", "B", "C", "D", "E"}, folder + "/X.REBUILD",
          /*longestRecord=*/100};
}

// Who meets a file under the log's name first: a program opening the folder, or the next writer;
// and what it makes of it.
const char* whoMeets(bool byAWriter) { return byAWriter ? ", the next writer" : ", a program opening the folder"; }
journal::Status meet(const journal::DataSet& ds, bool byAWriter) {
  journal::Writer w(ds);
  return byAWriter ? w.begin() : journal::recoverOnOpen(ds);
}

TEST_CHILD(holdJournalLock) {
  const auto& a = testsupport::childArgs();
  plat::RecordFile f;
  if (f.open(a[0], plat::RecordFile::Access::ReadWrite, kLockRecLen) != 0) return 1;
  if (f.lock(kLockRec) != 0) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  return 0;
}

// One write of a program: record n of A (100-byte records) filled with `fill`, under the lock.
bool saveRecord(const journal::DataSet& ds, const std::string& a, std::int64_t n, char fill) {
  plat::RecordFile lock, file;
  if (lock.open(ds.lockFile, plat::RecordFile::Access::ReadWrite, kLockRecLen) != 0 || lock.lock(kLockRec) != 0)
    return false;
  journal::Writer w(ds);
  if (w.begin() != journal::Status::Ok) return false;
  const std::string bytes(100, fill);
  if (file.open(a, plat::RecordFile::Access::ReadWrite, 100) != 0 || file.write(n, bytes.data(), bytes.size()) != 0)
    return false;
  return w.commit();
}

// Another program writing the same data set: "save <n> <fill>" writes record n; "stop <n> <fill>"
// writes it and stops once its record is in the log, before the first data byte.
TEST_CHILD(saveRecordsOnRequest) {
  const auto& a = testsupport::childArgs();
  const journal::DataSet ds = dataSetIn(plat::folderOf(a[0]));
  for (;;) {
    const std::string line = testsupport::childListen();
    if (line.size() < 8) return 0;
    const std::int64_t n = line[5] - '0';
    if (line.starts_with("stop")) {
      plat::FaultFileSystem faults;
      faults.skipFlushes(true);
      plat::ScopedFileSystem use(faults);
      faults.armAt(FaultFileSystem::Mode::Crash, "write A");
      saveRecord(ds, a[2], n, line[7]);
      return faults.crashed() ? 3 : 4;
    }
    testsupport::childSay(saveRecord(ds, a[2], n, line[7]) ? "saved" : "failed");
  }
}

// Another program rewriting file a[1] outside the log, as a rebuild or an import does: under the
// lock, the log emptied first, then the file's new bytes a[2] written straight into it.
TEST_CHILD(rewriteOutsideTheLog) {
  const auto& a = testsupport::childArgs();
  const journal::DataSet ds = dataSetIn(plat::folderOf(a[0]));
  plat::RecordFile lock;
  if (lock.open(ds.lockFile, plat::RecordFile::Access::ReadWrite, kLockRecLen) != 0 || lock.lock(kLockRec) != 0)
    return 1;
  if (journal::recoverHeld(ds) != journal::Status::Ok) return 2;
  testsupport::writeFileBytes(a[1], a[2]);
  return 0;
}

// Another program opening the folder of the log at a[0]: recovers it and exits.
TEST_CHILD(openFolder) {
  const auto& a = testsupport::childArgs();
  return journal::recoverOnOpen(dataSetIn(plat::folderOf(a[0]))) == journal::Status::Ok ? 0 : 1;
}

// The disk under the page cache, as the kernel treats a data file's write: it reaches the disk
// at a flush of its file, and a flush the disk fails reports the failure once and forgets the
// write, which then counts as written but is on no disk. Only the files written through it are
// modelled (their bytes before the first write count as on the disk); powerCut() leaves each of
// them as its disk holds it.
class LostWriteDisk : public plat::ForwardingFileSystem {
 public:
  // The next flush of the file at `path` fails, and what was written into it since its last
  // flush is lost.
  void loseNextFlushOf(const std::string& path) { losing_ = path; }
  bool lost() const { return lost_; }
  void powerCut() {
    for (const auto& [path, f] : files_) testsupport::writeFileBytes(path, f.disk);
  }

  int open(const std::string& path, unsigned flags, int& fd) override {
    const int rc = target().open(path, flags, fd);
    if (rc == plat::kErrNone) names_[fd] = path;
    return rc;
  }
  int close(int fd) override {
    names_.erase(fd);
    return target().close(fd);
  }
  int closeSoon(int fd) override {
    names_.erase(fd);
    return target().closeSoon(fd);
  }
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    std::int64_t n = 0;
    for (int i = 0; i < count; ++i) n += static_cast<std::int64_t>(iov[i].iov_len);
    File* f = fileOf(fd);
    const int rc = target().pwritev(fd, iov, count, off);
    if (f && rc == plat::kErrNone) f->dirty.emplace_back(off, off + n);
    return rc;
  }
  int truncate(int fd, std::int64_t bytes) override {
    fileOf(fd);
    return target().truncate(fd, bytes);
  }
  int dataSync(int fd) override {
    const auto name = names_.find(fd);
    if (name == names_.end() || !files_.count(name->second)) return target().dataSync(fd);
    File& f = files_[name->second];
    if (name->second == losing_) {
      losing_.clear();
      lost_ = true;
      f.dirty.clear();
      return plat::kErrOther + EIO;
    }
    const std::string now = testsupport::readFileBytes(name->second);
    f.disk.resize(now.size(), '\0');
    for (const auto& [from, to] : f.dirty)
      if (from < static_cast<std::int64_t>(now.size()))
        f.disk.replace(static_cast<std::size_t>(from),
                       static_cast<std::size_t>(std::min<std::int64_t>(to, static_cast<std::int64_t>(now.size())) - from),
                       now, static_cast<std::size_t>(from),
                       static_cast<std::size_t>(std::min<std::int64_t>(to, static_cast<std::int64_t>(now.size())) - from));
    f.dirty.clear();
    return target().dataSync(fd);
  }
  int dataSyncAll(const int* fds, std::size_t count) override {
    int first = plat::kErrNone;
    for (std::size_t i = 0; i < count; ++i)
      if (const int rc = dataSync(fds[i]); rc != plat::kErrNone && first == plat::kErrNone) first = rc;
    return first;
  }
  bool mappedWrites() const override { return false; }

 private:
  struct File {
    std::string disk;
    std::vector<std::pair<std::int64_t, std::int64_t>> dirty;
  };
  // The data file open at fd, its disk taken from the file where it is written first.
  File* fileOf(int fd) {
    const auto name = names_.find(fd);
    if (name == names_.end() || name->second.ends_with(".JNL") || name->second.ends_with("LOCK")) return nullptr;
    auto it = files_.find(name->second);
    if (it == files_.end()) it = files_.emplace(name->second, File{testsupport::readFileBytes(name->second), {}}).first;
    return &it->second;
  }
  std::map<int, std::string> names_;
  std::map<std::string, File> files_;
  std::string losing_;
  bool lost_ = false;
};

class WriteAheadLog : public ::testing::Test {
 protected:
  WriteAheadLog() {
    testsupport::writeFileBytes(dir.file("LOCK"), std::string(10 * kLockRecLen, 'L'));
    testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'a'));
    testsupport::writeFileBytes(dir.file("B"), std::string(300, 'b'));
    testsupport::writeFileBytes(dir.file("C"), std::string(5000, 'c'));
    ds = dataSetIn(dir.path());
    faults.skipFlushes(true);
  }
  // The data files, a log with a write to redo, logs set aside, and the rebuild mark.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> m;
    for (const char* n : {"A", "B", "C", "X.JNL", "X.JNL.bad"})
      if (auto b = testsupport::readFileBytes(dir.file(n)); n[0] != 'X' || (!b.empty() && live(n))) m[n] = b;
    if (::access(dir.file("X.REBUILD").c_str(), F_OK) == 0) m["X.REBUILD"] = "";
    return m;
  }
  bool live(const std::string& name) const {
    return !name.ends_with(".JNL") || testsupport::liveJournalAt(dir.file(name));
  }
  // The files put back; the log file holding startingJournal.kept (none when empty), and the
  // spare name startingJournal.spare (nothing when empty).
  void restore(const std::map<std::string, std::string>& m) {
    for (const char* n : {"X.JNL", "X.JNL.new", "X.JNL.bad", "X.REBUILD"}) std::remove(dir.file(n).c_str());
    if (!startingJournal.kept.empty()) testsupport::writeFileBytes(dir.file("X.JNL"), startingJournal.kept);
    if (!startingJournal.spare.empty()) testsupport::writeFileBytes(dir.file("X.JNL.new"), startingJournal.spare);
    for (const auto& [n, b] : m) testsupport::writeFileBytes(dir.file(n), b);
  }
  // The change, made through record files as any writer makes it, and committed.
  bool change() {
    journal::Writer w(ds);
    if (w.begin() != journal::Status::Ok) return false;
    const std::string atBegin = testsupport::readFileBytes(dir.file("A"));
    plat::RecordFile a, b, c;
    a.open(dir.file("A"), plat::RecordFile::Access::ReadWrite, 100);
    b.open(dir.file("B"), plat::RecordFile::Access::ReadWrite, 100);
    c.open(dir.file("C"), plat::RecordFile::Access::ReadWrite, 0);
    const std::string x(100, 'X'), y(100, 'Y');
    // Staged: read back through the handle, the file itself untouched.
    a.write(3, x.data(), x.size());
    std::string back(100, '\0');
    a.read(3, back.data(), back.size());
    EXPECT_EQ(back, x);
    EXPECT_TRUE(testsupport::readFileBytes(dir.file("A")) == atBegin);
    a.write(4, y.data(), 50);
    b.write(6, y.data(), y.size());  // grows B from 300 to 600 bytes
    EXPECT_EQ(b.size(), 600);
    c.truncate(2000);
    c.write(10, x.data(), 10);
    return w.commit();
  }

  // The change, its program stopped at its k-th file operation; its log goes with it.
  void changeStoppedAt(int k) {
    plat::ScopedFileSystem use(faults);
    faults.arm(FaultFileSystem::Mode::Crash, k);
    change();
    journal::closeKeptLogs();
  }

  // The change made once without faults (it is then in the files); how many operations it took,
  // and (madeAt) the one at which the write is made, the log's flush.
  int operationsOfTheChange() {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    EXPECT_TRUE(change());
    madeAt = testsupport::logFlushIn(faults.log());
    EXPECT_GT(madeAt, 0);
    return faults.operations();
  }

  // body(k, ops, before, after) for each operation k of the ops the change takes, the files put
  // back as they were before the change each time: what a stop there must lead to is before or
  // after. Run from each log file a folder may hold: none; a log holding, behind its header, a
  // record of an earlier generation longer than the change's, which would wreck A and C if it were
  // ever redone; an earlier version's idle journal file with the body of such a journal behind its
  // header; and the spare file an earlier version wrote its journals into before renaming them
  // in, holding that whole journal.
  template <class Body>
  void forEachStop(Body body) {
    const std::string stale = staleJournal();
    const struct {
      const char* what;
      StartingJournal journal;
    } starts[] = {
        {"no log file", {}},
        {"an earlier generation's longer record behind the header", {staleLog(), ""}},
        {"an earlier version's idle journal over a longer body", {std::string("BIJNL000") + std::string(8, '\0') + stale.substr(16), ""}},
        {"an earlier version's spare file", {"", stale}},
    };
    const auto before = files();
    for (const auto& start : starts) {
      SCOPED_TRACE(start.what);
      startingJournal = start.journal;
      restore(before);
      forEachStopFrom(body);
    }
    startingJournal = {};
  }
  // A whole journal that would wreck A and C if it were ever applied.
  std::string staleJournal() const {
    return journal::encode(
        {{dir.file("A"), 1000, {{0, std::string(1000, 'Q')}}}, {dir.file("C"), 5000, {{0, std::string(5000, 'Q')}}}});
  }
  // A log as a program that closed its files leaves it: started afresh behind a record of the
  // generation before, which would wreck A and C if it were ever redone.
  static std::string staleLog() {
    testsupport::TempDir other;
    testsupport::writeFileBytes(other.file("LOCK"), std::string(10 * kLockRecLen, 'L'));
    testsupport::writeFileBytes(other.file("A"), std::string(1000, 'a'));
    testsupport::writeFileBytes(other.file("C"), std::string(5000, 'c'));
    const journal::DataSet ods = dataSetIn(other.path());
    {
      journal::Writer w(ods);
      EXPECT_EQ(w.begin(), journal::Status::Ok);
      plat::RecordFile a, c;
      a.open(other.file("A"), plat::RecordFile::Access::ReadWrite, 1000);
      c.open(other.file("C"), plat::RecordFile::Access::ReadWrite, 5000);
      EXPECT_EQ(a.write(1, std::string(1000, 'Q').data(), 1000), 0);
      EXPECT_EQ(c.write(1, std::string(5000, 'Q').data(), 5000), 0);
      EXPECT_TRUE(w.commit());
    }
    journal::closeKeptLogs();
    const std::string bytes = testsupport::readFileBytes(ods.journalPath);
    EXPECT_GT(bytes.size(), 6000u);
    EXPECT_TRUE(journal::notLive(bytes));
    return bytes;
  }
  template <class Body>
  void forEachStopFrom(Body body) {
    const auto before = files();
    const int ops = operationsOfTheChange();
    const auto after = files();
    for (int k = 1; k <= ops; ++k) {
      SCOPED_TRACE("commit stopped at " + std::to_string(k));
      restore(before);
      body(k, ops, before, after);
    }
  }

  // Writes of D from a log closed and D empty, one program's, up to some hundred bytes short of
  // `room`; D as they leave it.
  std::string fillLogTo(std::int64_t room) {
    journal::closeKeptLogs();
    testsupport::writeFileBytes(dir.file("D"), "");
    std::int64_t end = 0, at = 0;
    for (char fill = 'a'; end < room - 1000; ++fill) {
      const std::int64_t len = std::min<std::int64_t>(200000, room - end - 57 - 100 - (end == 0 ? 32 : 0));
      const std::string bytes(static_cast<std::size_t>(len), fill);
      journal::Writer w(ds);
      EXPECT_EQ(w.begin(), journal::Status::Ok);
      plat::RecordFile d;
      EXPECT_EQ(d.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 0), 0);
      const plat::RecordFile::WritePiece piece{at + 1, bytes.data(), bytes.size()};
      EXPECT_EQ(d.writeBatch({&piece, 1}), 0);
      EXPECT_TRUE(w.commit());
      at += len;
      end = static_cast<std::int64_t>(testsupport::readFileBytes(ds.journalPath).size());
    }
    EXPECT_LT(end, room);
    return testsupport::readFileBytes(dir.file("D"));
  }

  struct StartingJournal {
    std::string kept, spare;
  };
  testsupport::TempDir dir;
  journal::DataSet ds;
  FaultFileSystem faults;
  StartingJournal startingJournal;
  int madeAt = 0;
};

}  // namespace

// The commit writes the change; its record stays in the log, kept for the next write. A program
// opening the folder while the writer is there redoes nothing, even where a file changed since
// (a record is only redone where its writer is gone). A program closing its files empties its log,
// writing its records once more before the flush (a write the disk lost in the background is made
// so): only the record's own bytes, over whatever wrote outside the log without emptying it first,
// which no writer of the suite does.
TEST_F(WriteAheadLog, CommitWritesTheChangeAndAnOpenerWhileItsWriterIsThereWritesNothing) {
  const auto before = files();
  ASSERT_TRUE(change());
  const auto after = files();
  EXPECT_EQ(after.at("A"), std::string(200, 'a') + std::string(100, 'X') + std::string(50, 'Y') + std::string(650, 'a'));
  EXPECT_EQ(after.at("B"), std::string(300, 'b') + std::string(200, '\0') + std::string(100, 'Y'));
  EXPECT_EQ(after.at("C"), std::string(9, 'c') + std::string(10, 'X') + std::string(1981, 'c'));
  EXPECT_EQ(after.count("X.JNL"), 0u);
  EXPECT_NE(after, before);
  EXPECT_FALSE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));  // the record is there
  testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'o'));
  auto changed = after;
  changed["A"] = std::string(1000, 'o');
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
  EXPECT_EQ(files(), changed);
  journal::closeKeptLogs();
  EXPECT_TRUE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  changed["A"] = std::string(200, 'o') + std::string(100, 'X') + std::string(50, 'Y') + std::string(650, 'o');
  EXPECT_EQ(files(), changed);
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
  EXPECT_EQ(files(), changed);
}

// A write whose log file was opened but whose presence could not be marked on it keeps no file:
// reused without that mark, the log would hold later records of this program that an opener takes
// for a gone program's and redoes over files changed since.
TEST_F(WriteAheadLog, AWriteThatCouldNotMarkItsPresenceKeepsNoLogFileForTheNext) {
  ASSERT_TRUE(change());
  // Files let go are closed at once, so that no presence of the write before lingers.
  class PresenceRefused : public plat::ForwardingFileSystem {
   public:
    int closeSoon(int fd) override { return plat::ForwardingFileSystem::close(fd); }
    int setLock(int fd, plat::LockType type, std::int64_t start, std::int64_t len) override {
      if (armed && type == plat::LockType::Read && !refused) {
        refused = true;
        return plat::kErrOther + EIO;
      }
      return plat::ForwardingFileSystem::setLock(fd, type, start, len);
    }
    bool armed = false, refused = false;
  } refusing;
  {
    plat::ScopedFileSystem use(refusing);
    journal::closeKeptLogs();  // the next write opens the log again
    refusing.armed = true;
    journal::Writer w(ds);
    EXPECT_EQ(w.begin(), journal::Status::Failed);
  }
  ASSERT_TRUE(refusing.refused);
  testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'a'));  // so that the record holds A's bytes
  ASSERT_TRUE(change());
  // The writer is there: another program opening the folder redoes nothing over a file changed
  // since.
  testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'o'));
  auto opener = testsupport::startChild("openFolder", {ds.journalPath});
  EXPECT_EQ(opener.wait(), 0);
  EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), std::string(1000, 'o'));
}

TEST_F(WriteAheadLog, StoppedCommitAndStoppedRecoveryEndBeforeOrAfter) {
  forEachStop([&](int k, int commitOps, const auto& before, const auto& after) {
    changeStoppedAt(k);
    const auto stopped = files();
    // The recovery itself stopped at each of its operations, then run again in full.
    int recoveryOps = 0;
    {
      plat::ScopedFileSystem use(faults);
      faults.reset();
      journal::recoverOnOpen(ds);
      recoveryOps = faults.operations();
    }
    for (int j = 1; j <= recoveryOps; ++j) {
      SCOPED_TRACE("recovery stopped at " + std::to_string(j));
      restore(stopped);
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(FaultFileSystem::Mode::Crash, j);
        journal::recoverOnOpen(ds);
      }
      EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
      const auto now = files();
      EXPECT_TRUE(now == before || now == after);
    }
    restore(stopped);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    const auto now = files();
    EXPECT_TRUE(now == before || now == after);
    EXPECT_EQ(now == after, k >= madeAt) << commitOps;
  });
}

// The next writer straight after a stopped commit, no program opening the files between: whatever
// the stop left (a record to redo, or one half written, which the writer writes its own over),
// the change ends whole, nothing stays to redo, and no file under the spare name is ever applied.
TEST_F(WriteAheadLog, NextWriterAfterAStoppedCommitMakesTheChangeWhole) {
  forEachStop([&](int k, int, const auto&, const auto& after) {
    changeStoppedAt(k);
    if (files() == after) return;  // stopped once the change was whole
    EXPECT_TRUE(change());
    EXPECT_EQ(files(), after);
    EXPECT_EQ(::access(ds.journalPath.c_str(), F_OK), 0);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_EQ(files(), after);
  });
}

// A program lays each record out in room kept from its last write. After a far larger change of
// another file (its bytes still in that room), the fixture's change stopped at each of its
// operations is absent, or made whole, alone: its record holds its own bytes and no more.
TEST_F(WriteAheadLog, RecordAfterALargerOneOfTheSameProgramHoldsOnlyItsOwnChange) {
  testsupport::writeFileBytes(dir.file("D"), std::string(40000, 'd'));
  {
    journal::Writer w(ds);
    ASSERT_EQ(w.begin(), journal::Status::Ok);
    plat::RecordFile d;
    ASSERT_EQ(d.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 100), 0);
    const std::string z(100, 'Z');
    for (int n = 1; n <= 400; n += 2) ASSERT_EQ(d.write(n, z.data(), z.size()), 0);
    ASSERT_TRUE(w.commit());
  }
  const std::string d = testsupport::readFileBytes(dir.file("D"));
  // Every run below starts with no log file, as restore leaves it.
  std::remove(ds.journalPath.c_str());
  forEachStopFrom([&](int k, int ops, const auto& before, const auto& after) {
    changeStoppedAt(k);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    const auto now = files();
    EXPECT_TRUE(now == before || now == after);
    EXPECT_EQ(now == after, k >= madeAt) << ops;
    EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), d);
  });
}

// A log that fills starts afresh: before the record that would take it past its room, every data
// file is flushed and a new generation begins, and the file stays within its room. A stop at any
// operation of that write leaves the write absent before its record's flush and whole from there
// on, and every earlier write whole either way.
TEST_F(WriteAheadLog, AFullLogStartsAfreshAndAWriteStoppedThereIsWholeOrAbsent) {
  const auto initial = files();
  // Writes of D that leave the log some hundred bytes short of its room.
  auto fill = [&] {
    restore(initial);
    return fillLogTo(journal::kLogRoom);
  };
  const std::string d = fill();
  const std::string generationBefore = testsupport::readFileBytes(ds.journalPath).substr(8, 8);
  const auto before = files();
  int ops = 0;
  {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    ASSERT_TRUE(change());
    ops = faults.operations();
    madeAt = testsupport::logFlushIn(faults.log());
    const auto& log = faults.log();
    // The data files flushed before the new header, the header before the record.
    const auto flushOfD = std::find(log.begin(), log.end(), "sync D");
    ASSERT_NE(flushOfD, log.end());
    EXPECT_LT(flushOfD - log.begin(), madeAt - 2);
  }
  const auto after = files();
  const std::string logAfter = testsupport::readFileBytes(ds.journalPath);
  EXPECT_NE(logAfter.substr(8, 8), generationBefore);
  EXPECT_LE(static_cast<std::int64_t>(logAfter.size()), journal::kLogRoom);
  for (int k = 1; k <= ops; ++k) {
    SCOPED_TRACE("stopped at " + std::to_string(k));
    EXPECT_EQ(fill(), d);
    changeStoppedAt(k);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_TRUE(files() == (k < madeAt ? before : after));
    EXPECT_TRUE(testsupport::readFileBytes(dir.file("D")) == d);
  }
}

// A program's idle moment starts its log afresh once the log's records reach past kLogIdleRoom,
// the data files and their folder flushed before the new header, and only where the lock is free:
// below that room, or with the lock held by another program, it touches no file. Stopped at any
// operation of it, the program gone, the next program to open the folder finds every write whole.
TEST_F(WriteAheadLog, AnIdleMomentStartsAFilledLogAfreshAndAStopThereLeavesEveryWriteWhole) {
  const auto initial = files();
  ASSERT_TRUE(change());
  {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    plat::runIdle();
    EXPECT_EQ(faults.operations(), 0) << "a log below its idle room";
  }
  EXPECT_FALSE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  // Writes of D past the idle room, then the change: a log that holds every one of them.
  auto filled = [&] {
    restore(initial);
    std::string d = fillLogTo(journal::kLogIdleRoom + 20000);
    EXPECT_TRUE(change());
    return d;
  };
  const std::string d = filled();
  const auto after = files();
  const std::string logBefore = testsupport::readFileBytes(ds.journalPath);
  {
    auto holder = testsupport::startChild("holdJournalLock", {dir.file("LOCK")});
    ASSERT_TRUE(holder.waitForLine("locked"));
    plat::ScopedFileSystem use(faults);
    faults.reset();
    plat::runIdle();
    EXPECT_EQ(testsupport::readFileBytes(ds.journalPath), logBefore) << "the lock held by another program";
    holder.say("go");
    EXPECT_EQ(holder.wait(), 0);
  }
  {
    // A flush that fails leaves the log as it was, and is not tried again before the next write.
    plat::ScopedFileSystem use(faults);
    faults.reset();
    faults.armAt(FaultFileSystem::Mode::Fail, "sync A");
    plat::runIdle();
    EXPECT_TRUE(faults.failed());
    faults.reset();
    plat::runIdle();
    EXPECT_EQ(faults.operations(), 0);
  }
  EXPECT_EQ(testsupport::readFileBytes(ds.journalPath), logBefore);
  EXPECT_EQ(filled(), d);
  int ops = 0;
  {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    plat::runIdle();
    ops = faults.operations();
    const auto& log = faults.log();
    const auto header = std::find(log.begin(), log.end(), "write X.JNL");
    ASSERT_NE(header, log.end());
    for (const char* flushed : {"sync A", "sync B", "sync C", "sync D", "syncdir "})
      EXPECT_LT(std::find_if(log.begin(), log.end(), [&](const std::string& op) { return op.starts_with(flushed); }),
                header)
          << flushed;
  }
  EXPECT_TRUE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  EXPECT_EQ(files(), after);
  {
    // Another program's record behind ours, its program stopped before its data write: the idle
    // moment leaves the log to whoever opens the folder next, who writes that record too.
    EXPECT_EQ(filled(), d);
    auto other = testsupport::startChild("saveRecordsOnRequest", {ds.journalPath, ds.lockFile, dir.file("A")});
    other.say("stop 9 z");
    EXPECT_EQ(other.wait(), 3);
    const std::string logWithTheirs = testsupport::readFileBytes(ds.journalPath);
    plat::runIdle();
    EXPECT_EQ(testsupport::readFileBytes(ds.journalPath), logWithTheirs);
    journal::closeKeptLogs();
    std::string a = after.at("A");
    a.replace(800, 100, 100, 'z');
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), a);
  }
  // The next write goes on behind the new header.
  restore(initial);
  ASSERT_TRUE(change());
  EXPECT_LT(testsupport::readFileBytes(ds.journalPath).size(), logBefore.size());
  for (int k = 1; k <= ops; ++k) {
    SCOPED_TRACE("stopped at " + std::to_string(k));
    EXPECT_EQ(filled(), d);
    {
      plat::ScopedFileSystem use(faults);
      faults.arm(FaultFileSystem::Mode::Crash, k);
      plat::runIdle();
      ASSERT_TRUE(faults.crashed());
      journal::closeKeptLogs();
    }
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_EQ(files(), after);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), d);
    EXPECT_TRUE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  }
}

// A data write the disk fails in the background (a bad spot, a network folder gone for a moment)
// is told by one flush only: here the idle moment's, which then leaves the log as it is. The next
// fresh start of the log - at an idle moment, as the program closes its files, or in a save that
// fills the log - flushes again, meets nothing and starts the log afresh: it writes every record
// once more before its flush, so that the write lost on the disk is made, and a power cut after it
// leaves every write whole.
TEST_F(WriteAheadLog, AWriteTheDiskLostInTheBackgroundIsMadeBeforeTheLogStartsAfresh) {
  const auto initial = files();
  const struct {
    const char* how;
    std::function<void()> startAfresh;
  } ways[] = {
      {"at the next idle moment",
       [&] {
         journal::Writer w(ds);  // a write hands the log back to the idle moments
         ASSERT_EQ(w.begin(), journal::Status::Ok);
         plat::RecordFile b;
         ASSERT_EQ(b.open(dir.file("B"), plat::RecordFile::Access::ReadWrite, 100), 0);
         ASSERT_EQ(b.write(1, std::string(100, 'W').data(), 100), 0);
         ASSERT_TRUE(w.commit());
         plat::runIdle();
       }},
      {"as the program closes its files", [&] { journal::closeKeptLogs(); }},
      {"in a save that fills the log",
       [&] {
         const std::string head = testsupport::readFileBytes(ds.journalPath).substr(0, 32);
         testsupport::writeFileBytes(dir.file("E"), "");
         for (int i = 0; i < 20 && testsupport::readFileBytes(ds.journalPath).substr(0, 32) == head; ++i) {
           journal::Writer w(ds);
           ASSERT_EQ(w.begin(), journal::Status::Ok);
           plat::RecordFile e;
           ASSERT_EQ(e.open(dir.file("E"), plat::RecordFile::Access::ReadWrite, 0), 0);
           const std::string bytes(100000, static_cast<char>('0' + i));
           const plat::RecordFile::WritePiece piece{1, bytes.data(), bytes.size()};
           ASSERT_EQ(e.writeBatch({&piece, 1}), 0);
           ASSERT_TRUE(w.commit());
         }
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    restore(initial);
    std::remove(dir.file("E").c_str());
    LostWriteDisk disk;
    std::string d, e;
    std::map<std::string, std::string> after;
    {
      plat::ScopedFileSystem use(disk);
      d = fillLogTo(journal::kLogIdleRoom + 20000);
      ASSERT_TRUE(change());
      after = files();
      const std::string logBefore = testsupport::readFileBytes(ds.journalPath);
      disk.loseNextFlushOf(dir.file("A"));
      plat::runIdle();
      ASSERT_TRUE(disk.lost());
      EXPECT_EQ(testsupport::readFileBytes(ds.journalPath), logBefore) << "a failed flush keeps the log";
      way.startAfresh();
      EXPECT_NE(testsupport::readFileBytes(ds.journalPath).substr(0, 32), logBefore.substr(0, 32))
          << "the log started afresh";
      after["B"] = testsupport::readFileBytes(dir.file("B"));
      e = testsupport::readFileBytes(dir.file("E"));
    }
    disk.powerCut();
    {
      // The program is gone with the machine: its log files let go of without a write.
      plat::ScopedFileSystem use(faults);
      faults.arm(FaultFileSystem::Mode::Crash, 1);
      journal::closeKeptLogs();
    }
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    auto now = files();
    now.erase("X.JNL");
    after.erase("X.JNL");
    for (const auto& [name, bytes] : after) EXPECT_TRUE(now[name] == bytes) << name << " lacks a write";
    EXPECT_TRUE(testsupport::readFileBytes(dir.file("D")) == d);
    EXPECT_TRUE(testsupport::readFileBytes(dir.file("E")) == e);
  }
}

// A program closing its files flushes them and starts its log afresh; stopped at any operation of
// that, it leaves the write whole, and the next program to open the folder has at most a record to
// redo that writes nothing new.
TEST_F(WriteAheadLog, ClosingStoppedAnywhereLeavesTheWriteWhole) {
  const auto before = files();
  ASSERT_TRUE(change());
  const auto after = files();
  int ops = 0;
  {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    journal::closeKeptLogs();
    ops = faults.operations();
  }
  ASSERT_GT(ops, 1);  // the data files flushed, the new header
  EXPECT_TRUE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  for (int k = 1; k <= ops; ++k) {
    SCOPED_TRACE("stopped at " + std::to_string(k));
    restore(before);
    ASSERT_TRUE(change());
    {
      plat::ScopedFileSystem use(faults);
      faults.arm(FaultFileSystem::Mode::Crash, k);
      journal::closeKeptLogs();
      ASSERT_TRUE(faults.crashed());
    }
    // The record stays, its writer gone, unless the new header was written (its flush the last step).
    EXPECT_EQ(files().count("X.JNL"), k < ops ? 1u : 0u);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_EQ(files(), after);
    EXPECT_TRUE(journal::notLive(testsupport::readFileBytes(ds.journalPath)));
  }
}

TEST_F(WriteAheadLog, FailedOperationLeavesEveryFileAsItWas) {
  forEachStop([&](int k, int, const auto& before, const auto&) {
    plat::ScopedFileSystem use(faults);
    faults.arm(FaultFileSystem::Mode::Fail, k);
    EXPECT_FALSE(change());
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(files(), before);
  });
}

// A data file that cannot be written for a while (a bad spot on the disk): the commit fails among
// the data writes, and putting back fails too. Once the file can be written again, whoever meets
// the log next - another program opening the folder, or the failed program's next write - finds
// every file as it was before the failed write: a save the clerk was told failed is never made
// afterwards (a slip saved again would be there twice).
TEST_F(WriteAheadLog, AFailedWriteWhoseBytesCouldNotBePutBackIsNeverMadeLater) {
  // Every write and cut of A fails; a file let go is closed at once, as the program's closer
  // thread soon does.
  struct UnwritableA : plat::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    static bool isA(int fd) {
      std::error_code ec;
      const auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
      return !ec && p.filename() == "A";
    }
    int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
      return isA(fd) ? plat::kErrOther + 5 : ForwardingFileSystem::pwritev(fd, iov, count, off);
    }
    int truncate(int fd, std::int64_t bytes) override {
      return isA(fd) ? plat::kErrOther + 5 : ForwardingFileSystem::truncate(fd, bytes);
    }
    int closeSoon(int fd) override { return close(fd); }
    bool mappedWrites() const override { return false; }
  };
  const auto before = files();
  const std::string a9(100, 'n');
  std::string aAfterNext = before.at("A");
  aAfterNext.replace(800, 100, a9);
  const struct {
    const char* who;
    bool nextWrite;
  } cases[] = {{"another program opening the folder", false}, {"the failed program's next write", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    restore(before);
    journal::closeKeptLogs();
    std::remove(ds.journalPath.c_str());
    {
      UnwritableA broken;
      plat::ScopedFileSystem use(broken);
      EXPECT_FALSE(change());
    }
    auto expected = before;
    if (c.nextWrite) {
      ASSERT_TRUE(saveRecord(ds, dir.file("A"), 9, 'n'));
      expected["A"] = aAfterNext;
    } else {
      auto opener = testsupport::startChild("openFolder", {ds.journalPath});
      EXPECT_EQ(opener.wait(), 0);
    }
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    auto now = files();
    now.erase("X.JNL");
    EXPECT_TRUE(now == expected);
  }
  // Stopped at any operation of that commit, the program gone: the next opener finds the write
  // whole or absent, never half made.
  restore(before);
  std::remove(ds.journalPath.c_str());
  ASSERT_TRUE(change());
  journal::closeKeptLogs();
  auto after = files();
  after.erase("X.JNL");
  int ops = 0;
  for (int k = 0; k == 0 || k <= ops; ++k) {
    SCOPED_TRACE("stopped at " + std::to_string(k));
    restore(before);
    std::remove(ds.journalPath.c_str());
    {
      faults.reset();
      UnwritableA broken(faults);
      plat::ScopedFileSystem use(broken);
      if (k > 0) faults.arm(FaultFileSystem::Mode::Crash, k);
      EXPECT_FALSE(change());
      journal::closeKeptLogs();
      if (k == 0) ops = faults.operations();
    }
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    auto now = files();
    now.erase("X.JNL");
    EXPECT_TRUE(now == before || now == after);
  }
}

// The disk goes as the commit writes B: A is written, B is not, and A cannot be put back. The
// program lets go of its log at once, before its lock is free: another program writing straight
// after it finds the failed write's writer gone, redoes what the log holds and plans its own write
// on whole files - not on A half changed, with records in the log that it would count as written.
TEST_F(WriteAheadLog, AnotherProgramWritingStraightAfterAWriteThatCouldNotBePutBackFindsTheFilesWhole) {
  // From the first write of B on no data file can be written; a file handed to be closed soon is
  // closed only once the test says so, as a busy program may take a while to.
  struct DiskGoneAtB : plat::ForwardingFileSystem {
    bool gone = false;
    std::vector<int> closing;
    ~DiskGoneAtB() override { closeNow(); }
    void closeNow() {
      for (int fd : closing) close(fd);
      closing.clear();
    }
    bool refused(int fd) {
      std::error_code ec;
      const std::string name =
          std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
      gone = gone || name == "B";
      return gone && (name == "A" || name == "B" || name == "C");
    }
    int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
      return refused(fd) ? plat::kErrOther + 5 : ForwardingFileSystem::pwritev(fd, iov, count, off);
    }
    int truncate(int fd, std::int64_t bytes) override {
      return refused(fd) ? plat::kErrOther + 5 : ForwardingFileSystem::truncate(fd, bytes);
    }
    int closeSoon(int fd) override {
      closing.push_back(fd);
      return plat::kErrNone;
    }
    bool mappedWrites() const override { return false; }
  };
  auto expected = files();
  expected["A"].replace(800, 100, 100, 'n');
  auto other = testsupport::startChild("saveRecordsOnRequest", {ds.journalPath, ds.lockFile, dir.file("A")});
  DiskGoneAtB disk;
  {
    plat::ScopedFileSystem use(disk);
    EXPECT_FALSE(change());
  }
  ASSERT_TRUE(disk.gone);
  other.say("save 9 n");
  ASSERT_TRUE(other.waitForLine("saved"));
  auto now = files();
  now.erase("X.JNL");
  EXPECT_TRUE(now == expected);
  other.say("");
  EXPECT_EQ(other.wait(), 0);
  disk.closeNow();
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
  now = files();
  now.erase("X.JNL");
  EXPECT_TRUE(now == expected);
}

// A record to redo while another program holds the lock may be a write in progress: a program
// opening the files leaves it; once the lock is free, the record is redone.
TEST_F(WriteAheadLog, ARecordToRedoWaitsWhileTheLockIsHeld) {
  ASSERT_TRUE(change());
  const auto after = files();
  testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'a'));
  testsupport::writeFileBytes(dir.file("B"), std::string(300, 'b'));
  testsupport::writeFileBytes(dir.file("C"), std::string(5000, 'c'));
  std::remove(ds.journalPath.c_str());
  {
    plat::ScopedFileSystem use(faults);
    faults.armAt(FaultFileSystem::Mode::Crash, "write C");  // the record flushed, C not written
    change();
    journal::closeKeptLogs();
  }
  const auto stopped = files();
  ASSERT_EQ(stopped.count("X.JNL"), 1u);
  auto holder = testsupport::startChild("holdJournalLock", {dir.file("LOCK")});
  ASSERT_TRUE(holder.waitForLine("locked"));
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Busy);
  EXPECT_EQ(files(), stopped);
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
  EXPECT_EQ(files(), after);
}

// A peer program opening the folder while another program holds the lock, at every step of the
// commit: a record to redo may be a write in progress, left alone (Busy); a log with none (none
// yet, a record torn or not yet flushed) is nothing to wait for, and nothing in it is applied. A
// stop from the log's flush on leaves a record to redo.
TEST_F(WriteAheadLog, PeerOpeningTheFolderAtEachStepOfALiveWritersCommit) {
  auto holder = testsupport::startChild("holdJournalLock", {dir.file("LOCK")});
  ASSERT_TRUE(holder.waitForLine("locked"));
  forEachStop([&](int k, int commitOps, const auto& before, const auto& after) {
    changeStoppedAt(k);
    const auto stopped = files();
    const bool live = testsupport::liveJournalAt(ds.journalPath);
    EXPECT_EQ(journal::recoverOnOpen(ds), live ? journal::Status::Busy : journal::Status::Ok);
    EXPECT_EQ(files(), stopped);
    // Where nothing is to redo the files are as before the change.
    if (!live) {
      EXPECT_TRUE(stopped == before);
    }
    EXPECT_EQ(live, k >= madeAt) << commitOps << (stopped == after);
  });
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
}

// A journal that fails its check is never applied: whoever meets it first under the lock - a
// program opening the files, or the next writer, which is refused once - makes the data set's
// rebuild mark (the write it covered may be half on the disk) and sets the journal aside, and the
// next write goes ahead. A second damaged journal does not take the place of the first one.
TEST_F(WriteAheadLog, DamagedJournalIsMarkedAndSetAsideByWhoeverMeetsItFirst) {
  const auto before = files();
  std::string bytes = journal::encode({{"A", 1000, {{0, std::string(10, 'z')}}}});
  bytes[bytes.size() - 1] ^= 1;
  for (bool byAWriter : {false, true}) {
    SCOPED_TRACE(byAWriter ? "the next writer" : "a program opening the folder");
    restore(before);
    testsupport::writeFileBytes(ds.journalPath, bytes);
    journal::Writer w(ds);
    EXPECT_EQ(byAWriter ? w.begin() : journal::recoverOnOpen(ds), journal::Status::Damaged);
    EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad"), bytes);
    EXPECT_EQ(::access(ds.journalPath.c_str(), F_OK), -1);
    EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK), 0);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), before.at("A"));
    EXPECT_EQ(w.begin(), journal::Status::Ok);
    w.abandon();
  }
  testsupport::writeFileBytes(ds.journalPath, "second");
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Damaged);
  EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad"), bytes);
  EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad2"), "second");
}

// The checksum is the common CRC-32: a journal's header carries it for its body. Bodies of every
// length around the steps the checksum takes (8 and 16 bytes, 64-byte runs) and of a large save's
// size, with bytes of every value.
TEST(WriteAheadLogFormat, ChecksumIsCrc32OfTheBody) {
  std::string pattern;
  for (int i = 0; i < 50000; ++i) pattern += static_cast<char>((i * 7919 + i / 251) & 0xFF);
  for (std::size_t len : {std::size_t{9}, std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                          std::size_t{17}, std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{47},
                          std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{100}, std::size_t{127},
                          std::size_t{128}, std::size_t{129}, std::size_t{1000}, std::size_t{4099},
                          std::size_t{38400}, std::size_t{49999}}) {
    const std::string range = len == 9 ? std::string("123456789") : pattern.substr(0, len);
    const std::string bytes = journal::encode({{"/d/A", static_cast<std::int64_t>(len), {{0, range}}}});
    std::uint32_t crc = 0;
    std::memcpy(&crc, bytes.data() + 12, 4);
    // The body's known CRC-32, computed apart a bit at a time: a change of the checksum would make
    // every journal left behind by an earlier version unreadable.
    const std::string body = bytes.substr(16);
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : body) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    EXPECT_EQ(crc, c ^ 0xFFFFFFFFu) << "a body of " << body.size() << " bytes";
    journal::Images back;
    EXPECT_TRUE(journal::decode(bytes, back)) << body.size();
  }
}

// The checksum taken straight, a bit at a time, against the one the journal uses, which takes
// bytes in runs of 8, 16 and 64 where the processor allows: every length around those steps (and
// the folding of four lanes into one), from starts at many offsets within a cache line and a page,
// so that a load across a boundary or a fold at a run's edge that went wrong would show.
TEST(WriteAheadLogFormat, ChecksumOfEveryLengthAndStartMatchesTheBitwiseOne) {
  std::string pattern;
  for (int i = 0; i < 70000; ++i) pattern += static_cast<char>((i * 2654435761u >> 13) & 0xFF);
  auto bitwise = [](std::string_view s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::vector<std::size_t> lengths;
  for (std::size_t len = 0; len <= 1100; ++len) lengths.push_back(len);
  for (std::size_t len : {4095, 4096, 4097, 25856, 25857, 30612, 65535, 65536, 65600}) lengths.push_back(len);
  for (std::size_t start : {0, 1, 3, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 4095}) {
    for (std::size_t len : lengths) {
      if (start + len > pattern.size()) continue;
      const std::string_view s = std::string_view(pattern).substr(start, len);
      ASSERT_EQ(journal::crc32(s), bitwise(s)) << len << " bytes from " << start;
    }
  }
  // Runs of one value (a blank table entry, zeros past a record) fold as any other bytes.
  for (char fill : {'\0', ' ', '\xFF'})
    for (std::size_t len : {256, 257, 25856}) {
      const std::string s(len, fill);
      EXPECT_EQ(journal::crc32(s), bitwise(s)) << len << " bytes of " << int(static_cast<unsigned char>(fill));
    }
}

// The runs of changed bytes a record holds, found a word at a time, against the same runs found a
// byte at a time: for every length up to a few words and starts around word boundaries, same runs of
// 14 to 17 bytes (around the gap that ends a run) anywhere, short ones at the very end, and the
// tails of moved entries (the same bytes one entry along, with a same byte every few).
TEST(WriteAheadLogFormat, ChangedRunsAreTheOnesFoundByteByByte) {
  auto bytewise = [](std::string_view now, std::string_view was) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < now.size();) {
      if (now[i] == was[i]) {
        ++i;
        continue;
      }
      const std::size_t from = i;
      while (i < now.size() && now[i] != was[i]) ++i;
      if (!runs.empty() && from - runs.back().second < journal::detail::kSameGap)
        runs.back().second = i;
      else
        runs.emplace_back(from, i);
    }
    return runs;
  };
  auto wordwise = [](std::string_view now, std::string_view was) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t from = journal::detail::firstDiffering(now.data(), was.data(), 0, now.size());
         from < now.size();) {
      std::size_t next = now.size();
      runs.emplace_back(from, journal::detail::changedRunEnd(now.data(), was.data(), from, now.size(), next));
      from = next;
    }
    return runs;
  };
  std::mt19937 rng(11);
  auto check = [&](const std::string& now, const std::string& was, const std::string& what) {
    ASSERT_EQ(wordwise(now, was), bytewise(now, was)) << what << ", " << now.size() << " bytes";
  };
  // Same runs of every length from 0 to 20 at every start within two words, between changed bytes
  // and at the end.
  for (std::size_t n = 0; n <= 48; ++n)
    for (std::size_t at = 0; at <= n; ++at)
      for (std::size_t len = 0; at + len <= n && len <= 20; ++len) {
        std::string was(n, 'a'), now(n, 'b');
        for (std::size_t i = at; i < at + len; ++i) now[i] = 'a';
        check(now, was, "a same run of " + std::to_string(len) + " at " + std::to_string(at));
      }
  // Random bytes of a small alphabet (same bytes everywhere, runs of every length), and entries
  // moved by one entry's width against the bytes they moved over.
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = round < 2000 ? rng() % 200 : rng() % 40000;
    const int kinds = 2 + static_cast<int>(rng() % 6);
    std::string was(n, ' '), now;
    for (char& c : was) c = static_cast<char>('a' + rng() % static_cast<unsigned>(kinds));
    if (round % 2 == 0) {
      now = was;
      for (std::size_t k = rng() % 12; k-- > 0 && n > 0;) {
        const std::size_t at = rng() % n, len = std::min<std::size_t>(n - at, rng() % 40);
        for (std::size_t i = at; i < at + len; ++i) now[i] = static_cast<char>('a' + rng() % static_cast<unsigned>(kinds));
      }
    } else {
      const std::size_t shift = 1 + rng() % 64;
      now = std::string(std::min(shift, n), ' ') + was.substr(0, n - std::min(shift, n));
    }
    check(now, was, "round " + std::to_string(round));
  }
}

// The commit writes through the handle that staged a file's writes while that handle is open, and
// opens the file itself once the handle is gone: closed (its descriptor number then handed to
// another file) or moved into another handle. Small scattered pieces, some close together and
// some pages apart, land where they were written; a write that fails among them puts back the
// bytes from before (read in runs) byte for byte; and a stopped one is made whole from its record.
TEST_F(WriteAheadLog, ScatteredPiecesReachTheirFileWhateverBecameOfTheStagingHandle) {
  enum class Handle { KeptOpen, ClosedAndNumberReused, MovedAway };
  constexpr std::int64_t kSize = 40000;
  std::string d(kSize, '\0');
  for (std::int64_t i = 0; i < kSize; ++i) d[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
  // Offsets: a run 300 bytes apart, one piece 10 kB further on, and one past the end.
  std::vector<std::int64_t> offsets;
  for (int i = 0; i < 30; ++i) offsets.push_back(100 + 300 * i);
  offsets.push_back(20000);
  offsets.push_back(kSize + 50);
  for (Handle how : {Handle::KeptOpen, Handle::ClosedAndNumberReused, Handle::MovedAway}) {
    SCOPED_TRACE(static_cast<int>(how));
    testsupport::writeFileBytes(dir.file("D"), d);
    testsupport::writeFileBytes(dir.file("E"), "other");
    std::string expected = d;
    expected.resize(static_cast<std::size_t>(kSize + 54), '\0');
    for (std::int64_t off : offsets) expected.replace(static_cast<std::size_t>(off), 4, "wxyz");

    enum class End { Stopped, Failed, Whole };
    for (End end : {End::Stopped, End::Failed, End::Whole}) {
      SCOPED_TRACE(static_cast<int>(end));
      journal::Writer w(ds);
      ASSERT_EQ(w.begin(), journal::Status::Ok);
      plat::RecordFile f, other, moved;
      ASSERT_EQ(f.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 0), 0);
      std::vector<plat::RecordFile::WritePiece> pieces;
      for (std::int64_t off : offsets) pieces.push_back({off + 1, "wxyz", 4});
      ASSERT_EQ(f.writeBatch(pieces), 0);
      if (how == Handle::ClosedAndNumberReused) {
        f.close();
        ASSERT_EQ(other.open(dir.file("E"), plat::RecordFile::Access::ReadWrite, 0), 0);
      } else if (how == Handle::MovedAway) {
        moved = std::move(f);
      }
      if (end == End::Whole) {
        ASSERT_TRUE(w.commit());
      } else {
        plat::ScopedFileSystem use(faults);
        // The record flushed, then D's first piece stops or fails.
        faults.armAt(end == End::Stopped ? FaultFileSystem::Mode::Crash : FaultFileSystem::Mode::Fail, "write D");
        EXPECT_FALSE(w.commit() && end == End::Failed);
        EXPECT_TRUE(faults.crashed() || faults.failed());
        if (end == End::Stopped) journal::closeKeptLogs();
      }
      // Closed and moved handles leave no open description behind that a redo could miss.
      f.close();
      other.close();
      moved.close();
      EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
      EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), end == End::Failed ? d : expected);
      EXPECT_EQ(testsupport::readFileBytes(dir.file("E")), "other");
      EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
      testsupport::writeFileBytes(dir.file("D"), d);
    }
  }
}



// A change that cuts a file short and then writes inside its old length, past the cut, with no
// flush to follow (so that pieces of a few pages go into the mapping too): the commit cuts the file
// first, and the pieces past the cut lengthen it again byte for byte, none stored into the mapping
// past the file's end, where it would be lost.
TEST_F(WriteAheadLog, PiecesPastAStagedCutReachTheFile) {
  constexpr std::int64_t kSize = 40000, kCut = 5000;
  std::string d(kSize, '\0');
  for (std::int64_t i = 0; i < kSize; ++i) d[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
  testsupport::writeFileBytes(dir.file("D"), d);
  const std::vector<std::int64_t> offsets = {100, 5010, 5100, 6000};
  std::string expected = d.substr(0, kCut);
  expected.resize(6004, '\0');
  for (std::int64_t off : offsets) expected.replace(static_cast<std::size_t>(off), 4, "wxyz");
  plat::NoFlushFileSystem noFlush;
  plat::ScopedFileSystem use(noFlush);
  {
    journal::Writer w(ds);
    ASSERT_EQ(w.begin(), journal::Status::Ok);
    plat::RecordFile f;
    ASSERT_EQ(f.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 0), 0);
    std::string warm(kSize, '.');
    const plat::RecordFile::ReadPiece whole{1, warm.data(), warm.size()};
    ASSERT_EQ(f.readBatch({&whole, 1}), 0);  // mapped, as the planning reads leave it
    ASSERT_EQ(f.truncate(kCut), 0);
    std::vector<plat::RecordFile::WritePiece> pieces;
    for (std::int64_t off : offsets) pieces.push_back({off + 1, "wxyz", 4});
    ASSERT_EQ(f.writeBatch(pieces), 0);
    ASSERT_TRUE(w.commit());
  }
  const std::string after = testsupport::readFileBytes(dir.file("D"));
  EXPECT_EQ(after.size(), expected.size());
  for (std::int64_t off : offsets)
    EXPECT_EQ(after.substr(static_cast<std::size_t>(off), 4), "wxyz") << "at " << off;
  EXPECT_TRUE(after == expected);
}

// The log file is looked for again at every write: removed (data maintenance empties or restores a
// data set with its log), or replaced by another file, the record is written into the file under
// the name. Another program's log started afresh is neither applied nor taken for a damaged one; a
// file that no writer leaves under the name (empty, a record behind a header of zeros: what a disk
// that lost the file's blocks leaves) is marked and set aside, never applied. A write stopped once
// its record is flushed finds that record whole.
TEST_F(WriteAheadLog, KeptFileRemovedOrReplacedBetweenWritesIsFoundAgain) {
  const std::string stale = staleLog();
  const std::string body = stale.substr(32);
  const struct {
    const char* what;
    bool remove;
    std::optional<std::string> put;  // written under the name
    bool lost;                       // a file no writer leaves there
  } cases[] = {
      {"left as it was", false, std::nullopt, false},
      {"a record behind a header of zeros written over it", false, std::string(32, '\0') + body.substr(0, 600), true},
      {"removed", true, std::nullopt, false},
      {"replaced by an empty file", true, std::string(), true},
      {"replaced by a record behind a header of zeros", true, std::string(32, '\0') + body, true},
      {"replaced by another program's log started afresh", true, stale, false},
  };
  const auto initial = files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore(initial);
    ASSERT_TRUE(change());
    ASSERT_EQ(::access(ds.journalPath.c_str(), F_OK), 0);
    const auto between = files();
    if (c.remove) std::remove(ds.journalPath.c_str());
    if (c.put) testsupport::writeFileBytes(ds.journalPath, *c.put);
    EXPECT_EQ(journal::recoverOnOpen(ds), c.lost ? journal::Status::Damaged : journal::Status::Ok);
    auto data = [&] {
      auto m = files();
      m.erase("X.JNL.bad");
      m.erase("X.REBUILD");
      return m;
    };
    EXPECT_EQ(data(), between);
    EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, c.lost);
    for (const std::string& n : {ds.journalPath + ".bad", ds.rebuildMark}) std::remove(n.c_str());
    {
      plat::ScopedFileSystem use(faults);
      faults.armAt(FaultFileSystem::Mode::Crash, "write A");
      saveRecord(ds, dir.file("A"), 1, 'p');
      ASSERT_TRUE(faults.crashed());
      journal::closeKeptLogs();
    }
    EXPECT_TRUE(testsupport::liveJournalAt(ds.journalPath));
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    auto madeWhole = between;
    madeWhole["A"].replace(0, 100, 100, 'p');
    EXPECT_EQ(files(), madeWhole);
    // And the next write goes through.
    ASSERT_TRUE(saveRecord(ds, dir.file("A"), 1, 'p'));
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")).substr(0, 100), std::string(100, 'p'));
    EXPECT_EQ(files().count("X.JNL"), 0u);
    EXPECT_EQ(files().count("X.JNL.bad"), 0u);
  }
}

// What a file under the log's name holds decides, under the lock, between nothing to do, records
// to redo, an earlier version's journal to roll back and a damaged file. A sound header holds a
// log, whatever lies behind it that is no record of its generation; an earlier version's idle
// header holds nothing. A live journal's header over a body that fails its check, a log header
// that fails its own, bytes that are no header, and what a disk that lost the file's blocks leaves
// (an empty file, a header of zeros: no writer leaves one under the name, as the file is made
// whole elsewhere and renamed in) are damaged: marked and set aside by a program opening the
// folder and by the next writer alike, nothing applied, and the write after goes ahead.
TEST_F(WriteAheadLog, OnlyASoundHeaderHoldsALogAndAnythingElseIsDamaged) {
  const std::string whole = journal::encode({{"A", 1000, {{0, std::string(10, 'z')}}}});
  std::string flipped = whole;
  flipped.back() ^= 1;
  const std::string stale = staleLog();
  std::string flippedHeader = stale;
  flippedHeader[9] ^= 1;
  const std::string idle = std::string("BIJNL000") + std::string(8, '\0');
  const struct {
    const char* what;
    std::string bytes;
    journal::Status status;
  } cases[] = {
      {"a header over an earlier generation's record", stale, journal::Status::Ok},
      {"a header alone", stale.substr(0, 32), journal::Status::Ok},
      {"a header over a torn record", stale.substr(0, stale.size() - 5), journal::Status::Ok},
      {"a header failing its check", flippedHeader, journal::Status::Damaged},
      {"an earlier version's idle header over another body", idle + flipped.substr(16), journal::Status::Ok},
      {"an earlier version's idle header alone", idle, journal::Status::Ok},
      {"empty", "", journal::Status::Damaged},
      {"zero header over a whole body", std::string(16, '\0') + whole.substr(16), journal::Status::Damaged},
      {"zero header over half a body", std::string(16, '\0') + whole.substr(16, 20), journal::Status::Damaged},
      {"zeros shorter than a header", std::string(9, '\0'), journal::Status::Damaged},
      {"live header over a body failing its check", flipped, journal::Status::Damaged},
      {"live header over half its body", whole.substr(0, whole.size() - 3), journal::Status::Damaged},
      {"bytes that are no header", std::string(40, 'J'), journal::Status::Damaged},
      {"a few bytes", "second", journal::Status::Damaged},
  };
  const auto before = files();
  for (const auto& c : cases) {
    for (bool byAWriter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + whoMeets(byAWriter));
      restore(before);
      testsupport::writeFileBytes(ds.journalPath, c.bytes);
      EXPECT_EQ(meet(ds, byAWriter), c.status);
      EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), before.at("A"));
      const bool damaged = c.status == journal::Status::Damaged;
      EXPECT_EQ(testsupport::readFileBytes(damaged ? ds.journalPath + ".bad" : ds.journalPath), c.bytes);
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, damaged);
      EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
      // The next write goes ahead.
      ASSERT_TRUE(change());
    }
  }
}

// A folder as an earlier version leaves it: its journal made whole under the spare name, renamed
// in under the journal's name (live wherever it lies, in the layout of a live journal), and its
// spare file. The journal is rolled back by a program opening the folder and by a writer alike; the
// spare file, whole journal though it holds, is never applied, and goes.
TEST_F(WriteAheadLog, EarlierVersionsLiveJournalIsRolledBackAndItsSpareFileNeverApplied) {
  const auto before = files();
  // The earlier version's journal of a change of A and C, and the change made.
  const std::string left = journal::encode(
      {{dir.file("A"), 1000, {{200, std::string(100, 'a')}}}, {dir.file("C"), 5000, {{4000, std::string(1000, 'c')}}}});
  for (bool byAWriter : {false, true}) {
    SCOPED_TRACE(byAWriter ? "the next writer" : "a program opening the folder");
    restore(before);
    testsupport::writeFileBytes(dir.file("A"), std::string(200, 'a') + std::string(100, 'E') + std::string(700, 'a'));
    testsupport::writeFileBytes(dir.file("C"), std::string(4000, 'c'));
    testsupport::writeFileBytes(ds.journalPath, left);
    testsupport::writeFileBytes(dir.file("X.JNL.new"), staleJournal());
    if (byAWriter) {
      journal::Writer w(ds);
      EXPECT_EQ(w.begin(), journal::Status::Ok);
    } else {
      EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    }
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
    EXPECT_EQ(::access(dir.file("X.JNL.new").c_str(), F_OK), -1);
    ASSERT_TRUE(change());
    for (const char* n : {"A", "C"}) EXPECT_EQ(testsupport::readFileBytes(dir.file(n)).find('Q'), std::string::npos);
  }
}

// Two programs writing the same data set in turn share the log file (the first one's stays the file
// under the name), and each one's write is whole. One of them stopped with its record flushed and
// its data not written: the other's next write makes it whole first.
TEST_F(WriteAheadLog, TwoProgramsWritingInTurnShareTheKeptFile) {
  auto other = testsupport::startChild("saveRecordsOnRequest", {ds.journalPath, ds.lockFile, dir.file("A")});
  std::string expected = testsupport::readFileBytes(dir.file("A"));
  auto put = [&](int n, char fill) { expected.replace(static_cast<std::size_t>(n - 1) * 100, 100, 100, fill); };
  auto inodeOfKeptFile = [&] {
    struct stat st{};
    EXPECT_EQ(::stat(ds.journalPath.c_str(), &st), 0);
    return st.st_ino;
  };
  ASSERT_TRUE(saveRecord(ds, dir.file("A"), 1, 'p'));
  put(1, 'p');
  const auto kept = inodeOfKeptFile();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const char theirs = static_cast<char>('r' + round), ours = static_cast<char>('u' + round);
    other.say(std::string("save ") + static_cast<char>('2' + round) + " " + theirs);
    ASSERT_TRUE(other.waitForLine("saved"));
    put(2 + round, theirs);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
    ASSERT_TRUE(saveRecord(ds, dir.file("A"), 5 + round, ours));
    put(5 + round, ours);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
    EXPECT_EQ(inodeOfKeptFile(), kept);
  }
  other.say("stop 9 z");
  EXPECT_EQ(other.wait(), 3);
  ASSERT_TRUE(testsupport::liveJournalAt(ds.journalPath));
  ASSERT_TRUE(saveRecord(ds, dir.file("A"), 1, 'q'));
  put(9, 'z');
  put(1, 'q');
  EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
  EXPECT_EQ(files().count("X.JNL"), 0u);
}

// A writer appends behind whatever the file holds now, however it came there since the writer's
// last write of the data set: another program's logged write, another program's rewrite outside
// the log (a rebuild, an import), or a write of this program's own outside any log. A length
// remembered from the writer's own last write would put the record over theirs.
TEST_F(WriteAheadLog, AWriteAppendsBehindWhatWasWrittenSinceTheWritersLast) {
  const std::string e = dir.file("E");
  // One 100-byte record of `fill` appended to E, under the lock, its place from E's length.
  auto append = [&](char fill) {
    plat::RecordFile lock, file;
    if (lock.open(ds.lockFile, plat::RecordFile::Access::ReadWrite, kLockRecLen) != 0 || lock.lock(kLockRec) != 0)
      return false;
    journal::Writer w(ds);
    if (w.begin() != journal::Status::Ok || file.open(e, plat::RecordFile::Access::ReadWrite, 100) != 0) return false;
    const std::string bytes(100, fill);
    return file.write(file.recordCount() + 1, bytes.data(), bytes.size()) == 0 && w.commit();
  };
  auto other = testsupport::startChild("saveRecordsOnRequest", {ds.journalPath, ds.lockFile, e});
  struct Case {
    const char* what;
    std::function<void(std::string&)> meanwhile;  // writes E, and says so in the bytes expected
  } cases[] = {
      {"another program's logged write",
       [&](std::string& expected) {
         other.say("save " + std::to_string(expected.size() / 100 + 1) + " o");
         ASSERT_TRUE(other.waitForLine("saved"));
         expected += std::string(100, 'o');
       }},
      {"another program's rewrite outside the log",
       [&](std::string& expected) {
         expected = std::string(expected.size() + 300, 'r');
         auto rewrite = testsupport::startChild("rewriteOutsideTheLog", {ds.journalPath, e, expected});
         EXPECT_EQ(rewrite.wait(), 0);
       }},
      {"this program's write outside any log",
       [&](std::string& expected) {
         plat::RecordFile file;
         ASSERT_EQ(file.open(e, plat::RecordFile::Access::ReadWrite, 0), 0);
         const std::string bytes(100, 't');
         ASSERT_EQ(file.write(static_cast<std::int64_t>(expected.size()) + 1, bytes.data(), bytes.size()), 0);
         expected += bytes;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeFileBytes(e, "");
    std::string expected;
    ASSERT_TRUE(append('p'));
    ASSERT_TRUE(append('q'));  // the second write of the program finds the set as its first left it
    expected = std::string(100, 'p') + std::string(100, 'q');
    c.meanwhile(expected);
    ASSERT_TRUE(append('s'));
    expected += std::string(100, 's');
    EXPECT_EQ(testsupport::readFileBytes(e), expected);
  }
  other.say("end");
  EXPECT_EQ(other.wait(), 0);
}

// A journal lies in a folder every clerk may write, and every program applies it at its start: it
// is data, never an instruction. One naming a file outside its folder (by a whole path, by '..',
// through a folder part of its own) or a name that is none of the data set's files is damaged -
// marked and set aside, nothing it names touched - found by a program opening the files and by a
// writer alike. A whole path into the journal's own folder, as earlier versions wrote them, names
// its file however the folder is spelt (through a link to it, with '..' that comes back).
TEST(WriteAheadLogNames, OnlyTheDataSetsOwnFilesAreEverWrittenFromAJournal) {
  testsupport::TempDir root;
  const std::string set = root.file("set");
  ASSERT_EQ(::mkdir(set.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((set + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(::symlink(set.c_str(), root.file("alias").c_str()), 0);
  const journal::DataSet ds = dataSetIn(set);
  // Files that a journal must never write: beside the folder, below it, and a file of the folder
  // that is not the data set's.
  const std::vector<std::string> untouchable = {root.file("A"), set + "/sub/A", set + "/F"};
  const struct {
    std::string name;
    bool own;
  } cases[] = {
      {"A", true},
      {set + "/A", true},
      {root.file("alias") + "/A", true},
      {set + "/../set/A", true},
      {root.file("A"), false},
      {"../A", false},
      {set + "/../A", false},
      {"sub/A", false},
      {set + "/sub/A", false},
      {"F", false},
      {"..", false},
      {set + "/", false},
  };
  for (const auto& c : cases) {
    for (bool byAWriter : {false, true}) {
      SCOPED_TRACE(c.name + whoMeets(byAWriter));
      for (const char* n : {"X.JNL", "X.JNL.bad", "X.REBUILD"}) std::remove((set + "/" + n).c_str());
      testsupport::writeFileBytes(set + "/LOCK", std::string(10 * kLockRecLen, 'L'));
      testsupport::writeFileBytes(set + "/A", std::string(1000, 'a'));
      for (const std::string& u : untouchable) testsupport::writeFileBytes(u, std::string(1000, 'u'));
      testsupport::writeFileBytes(ds.journalPath, journal::encode({{c.name, 1000, {{0, std::string(1000, 'r')}}}}));
      EXPECT_EQ(meet(ds, byAWriter), c.own ? journal::Status::Ok : journal::Status::Damaged);
      for (const std::string& u : untouchable) EXPECT_EQ(testsupport::readFileBytes(u), std::string(1000, 'u')) << u;
      EXPECT_EQ(testsupport::readFileBytes(set + "/A"), std::string(1000, c.own ? 'r' : 'a'));
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, !c.own);
      EXPECT_EQ(::access((ds.journalPath + ".bad").c_str(), F_OK) == 0, !c.own);
      EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
    }
  }
}

// A share reached under one path on one PC and under another on the next: a save stopped with its
// record flushed is made whole by the next program wherever it finds the folder, as the log names
// its files relative to its own folder - and never into a folder that lies where the share was.
TEST(WriteAheadLogNames, AJournalIsRecoveredWhereverItsFolderIsFound) {
  testsupport::TempDir root;
  const std::string first = root.file("mnt-shop"), second = root.file("home-shop");
  ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
  testsupport::writeFileBytes(first + "/LOCK", std::string(10 * kLockRecLen, 'L'));
  testsupport::writeFileBytes(first + "/A", std::string(1000, 'a'));
  {
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    plat::ScopedFileSystem use(faults);
    faults.armAt(FaultFileSystem::Mode::Crash, "write A");  // the record flushed, the data not written
    saveRecord(dataSetIn(first), first + "/A", 1, 'p');
    ASSERT_TRUE(faults.crashed());
    journal::closeKeptLogs();
  }
  ASSERT_EQ(testsupport::readFileBytes(first + "/A"), std::string(1000, 'a'));
  std::filesystem::rename(first, second);
  // Another folder now lies under the first path, with a file of the same name.
  ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
  testsupport::writeFileBytes(first + "/A", std::string(1000, 'o'));
  EXPECT_EQ(journal::recoverOnOpen(dataSetIn(second)), journal::Status::Ok);
  EXPECT_EQ(testsupport::readFileBytes(second + "/A"), std::string(100, 'p') + std::string(900, 'a'));
  EXPECT_EQ(testsupport::readFileBytes(first + "/A"), std::string(1000, 'o'));
  EXPECT_FALSE(testsupport::liveJournalAt(second + "/X.JNL"));
}

// Links planted under the journal's names are never followed: one under the journal's name is set
// aside (the link itself; the live journal it points to, which would wreck A, is never applied)
// and the set marked; one under the spare name is removed, not written through, when the next
// writer makes its journal file.
TEST_F(WriteAheadLog, LinksUnderTheJournalsNamesAreNeverFollowed) {
  testsupport::TempDir elsewhere;
  const std::string target = elsewhere.file("target");
  const std::string wrecking = journal::encode({{"A", 1000, {{0, std::string(1000, 'Q')}}}});
  testsupport::writeFileBytes(target, wrecking);
  const auto before = files();
  ASSERT_EQ(::symlink(target.c_str(), ds.journalPath.c_str()), 0);
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Damaged);
  struct stat st{};
  ASSERT_EQ(::lstat((ds.journalPath + ".bad").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK), 0);
  EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), before.at("A"));
  EXPECT_EQ(testsupport::readFileBytes(target), wrecking);

  ASSERT_EQ(::symlink(target.c_str(), (ds.journalPath + ".new").c_str()), 0);
  ASSERT_TRUE(change());
  EXPECT_EQ(testsupport::readFileBytes(target), wrecking);
  ASSERT_EQ(::lstat(ds.journalPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(::access((ds.journalPath + ".new").c_str(), F_OK), -1);
}

// A writer's change of a file that is not the data set's could never be put back from its journal:
// the commit refuses it, and no file changes.
TEST_F(WriteAheadLog, AChangeOfAFileOutsideTheDataSetIsRefused) {
  testsupport::writeFileBytes(dir.file("F"), std::string(300, 'f'));
  const auto before = files();
  journal::Writer w(ds);
  ASSERT_EQ(w.begin(), journal::Status::Ok);
  plat::RecordFile a, f;
  ASSERT_EQ(a.open(dir.file("A"), plat::RecordFile::Access::ReadWrite, 100), 0);
  ASSERT_EQ(f.open(dir.file("F"), plat::RecordFile::Access::ReadWrite, 100), 0);
  const std::string x(100, 'X');
  ASSERT_EQ(a.write(1, x.data(), x.size()), 0);
  ASSERT_EQ(f.write(1, x.data(), x.size()), 0);
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(files(), before);
  EXPECT_EQ(testsupport::readFileBytes(dir.file("F")), std::string(300, 'f'));
}

namespace {

// One change as a log record holds it: a file of the data set cut (-1: not) and written at offset.
struct Logged {
  std::int64_t cut = -1;
  std::int64_t offset = 0;
  std::string bytes;
  std::string file = "A";
};

template <class T>
void append(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A log laid out byte for byte as a writer lays it: its header, then a record a change, numbered
// from 1, written by a program that is gone (no one holds its slot's lock). `starts` receives
// where each record begins.
std::string logOf(const std::vector<Logged>& changes, std::vector<std::size_t>* starts = nullptr) {
  constexpr std::uint64_t kGeneration = 0x5EED5EED1234ABCDull;
  std::string log("AIJNL001");
  append(log, kGeneration);
  log.append(12, '\0');
  append(log, journal::crc32(log));
  std::uint32_t seq = 0;
  for (const Logged& c : changes) {
    std::string body;
    append(body, std::uint32_t{1});
    append(body, static_cast<std::uint32_t>(c.file.size()));
    body += c.file;
    append(body, c.cut);
    append(body, std::uint32_t{1});
    append(body, c.offset);
    append(body, static_cast<std::uint32_t>(c.bytes.size()));
    body += c.bytes;
    std::string head;
    append(head, kGeneration);
    append(head, ++seq);
    append(head, static_cast<std::uint32_t>(body.size()));
    append(head, std::uint32_t{0x600DD1ED});
    append(head, journal::crc32(head + body));
    if (starts) starts->push_back(log.size());
    log += head + body;
  }
  return log;
}

}  // namespace

// A record is appended only once the one before it is flushed, so a torn record is always the
// last. A record that fails its check (a flipped byte, a sector the disk lost, a head of zeros) with
// a whole record of the log behind it is damage, not the log's end: the whole records before it
// (each a write reported made) are redone, nothing at it or behind it, and the log is marked and
// set aside, by a program opening the folder and by the next writer alike. The same failure in the
// last record is a torn end: the records before it are redone, and the log goes on.
TEST_F(WriteAheadLog, ADamagedRecordWithWholeOnesBehindItIsDamageAndATornLastOneTheEnd) {
  constexpr std::size_t kSpan = 1200;  // each record writes this much of A, so that it holds a whole sector
  const std::string original(4 * kSpan, 'a');
  std::vector<Logged> changes;
  for (std::size_t k = 0; k < 4; ++k)
    changes.push_back({-1, static_cast<std::int64_t>(k * kSpan), std::string(kSpan, static_cast<char>('p' + k))});
  std::vector<std::size_t> starts;
  const std::string sound = logOf(changes, &starts);
  using Damage = std::function<void(std::string&, std::size_t start)>;
  const Damage flipByte = [](std::string& log, std::size_t start) { log[start + 24 + 700] ^= 0x10; };
  const Damage zeroSector = [](std::string& log, std::size_t start) {
    const std::size_t sector = (start + 24 + 511) / 512 * 512;
    log.replace(sector, 512, 512, '\0');
  };
  const Damage zeroHead = [](std::string& log, std::size_t start) { log.replace(start, 24, 24, '\0'); };
  const Damage cutShort = [](std::string& log, std::size_t start) { log.resize(start + 24 + 600); };
  const struct {
    const char* what;
    Damage damage;
    std::size_t record;
    bool damaged;
  } cases[] = {
      {"a flipped byte in the first record", flipByte, 0, true},
      {"a zeroed sector in the first record", zeroSector, 0, true},
      {"a zeroed head of the first record", zeroHead, 0, true},
      {"a flipped byte in a middle record", flipByte, 1, true},
      {"a zeroed sector in a middle record", zeroSector, 2, true},
      {"a zeroed head of a middle record", zeroHead, 1, true},
      {"the last record cut short", cutShort, 3, false},
      {"a flipped byte in the last record", flipByte, 3, false},
      {"a zeroed sector in the last record", zeroSector, 3, false},
      {"a zeroed head of the last record", zeroHead, 3, false},
  };
  for (const auto& c : cases) {
    std::string log = sound;
    c.damage(log, starts[c.record]);
    for (bool byAWriter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + whoMeets(byAWriter));
      for (const char* n : {"X.JNL", "X.JNL.bad", "X.REBUILD"}) std::remove(dir.file(n).c_str());
      testsupport::writeFileBytes(dir.file("A"), original);
      testsupport::writeFileBytes(ds.journalPath, log);
      EXPECT_EQ(meet(ds, byAWriter), c.damaged ? journal::Status::Damaged : journal::Status::Ok);
      std::string expected = original;
      for (std::size_t k = 0; k < c.record; ++k) expected.replace(k * kSpan, kSpan, changes[k].bytes);
      EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, c.damaged);
      EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad"), c.damaged ? log : std::string());
      EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
    }
  }
}

// The offsets, lengths and cuts a log or an earlier version's journal gives are checked without a
// sum that can overflow, and against what a file of the data set can hold (its longest record
// times the most records the management file counts): a journal rolling back to an offset near
// 2^63, a record extending or cutting a file to 2^40 (a terabyte of sparse file), a range past the
// set's room are damaged - marked and set aside, nothing applied - and the folder opens after.
TEST_F(WriteAheadLog, RangesAndCutsBeyondWhatTheFilesCanHoldAreDamaged) {
  const std::int64_t tb = std::int64_t{1} << 40, room = 100 * journal::kMostRecords;
  const std::string old = journal::encode({{"A", 1000, {{INT64_MAX - 1, std::string(3, 'z')}}}});
  const std::string oldTooLong = journal::encode({{"A", room + 1, {{0, std::string(3, 'z')}}}});
  const struct {
    const char* what;
    std::string journal;
  } cases[] = {
      {"an earlier journal's range near 2^63", old},
      {"an earlier journal's file longer than the set's room", oldTooLong},
      {"a record extending a file to 2^40", logOf({{-1, tb - 1, "z"}})},
      {"a record cutting a file to 2^40", logOf({{tb, 0, "z"}})},
      {"a record writing past the set's room", logOf({{-1, room, "z"}})},
      {"a record cutting a file past the set's room", logOf({{room + 1, 0, "z"}})},
      {"a record's range whose end overflows", logOf({{-1, INT64_MAX - 1, "zz"}})},
      {"a sound record before one past the room", logOf({{-1, 0, "zz"}, {-1, tb - 1, "z"}})},
  };
  const auto before = files();
  for (const auto& c : cases) {
    for (bool byAWriter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + whoMeets(byAWriter));
      restore(before);
      testsupport::writeFileBytes(ds.journalPath, c.journal);
      EXPECT_EQ(meet(ds, byAWriter), journal::Status::Damaged);
      EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad"), c.journal);
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK), 0);
      EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), before.at("A"));
      EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
      EXPECT_TRUE(change());
    }
  }
  journal::Images back;
  EXPECT_FALSE(journal::decode(old, back));
}

// Refuses the file under the log's name in a child whose address space is held to what it uses
// now and a quarter gigabyte more: a 3 GB file (an earlier version's live journal, or a log) must
// be refused by its size, not read into memory first. Exits 0 where it was found damaged.
TEST_CHILD(refuseWithLittleMemory) {
  const auto& a = testsupport::childArgs();
  std::ifstream status("/proc/self/status");
  std::string line;
  long kb = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) kb = std::stol(line.substr(7));
  const rlimit limit{static_cast<rlim_t>(kb) * 1024 + (rlim_t{1} << 28), static_cast<rlim_t>(kb) * 1024 + (rlim_t{1} << 28)};
  if (kb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  return journal::recoverOnOpen(dataSetIn(a[0])) == journal::Status::Damaged ? 0 : 1;
}

TEST_F(WriteAheadLog, AFileLongerThanAnyLogIsRefusedByItsSize) {
  std::string oldHead = journal::encode({{"A", 1000, {{0, std::string(10, 'z')}}}}).substr(0, 16);
  const std::uint32_t claimed = 0x7FFFFFF0u;  // a body just within what earlier versions read
  std::memcpy(oldHead.data() + 8, &claimed, sizeof claimed);
  const struct {
    const char* what;
    std::string head;
  } cases[] = {
      {"an earlier version's live journal", oldHead},
      {"a log", logOf({{-1, 0, "z"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"X.JNL", "X.JNL.bad", "X.REBUILD"}) std::remove(dir.file(n).c_str());
    testsupport::writeFileBytes(ds.journalPath, c.head);
    ASSERT_EQ(::truncate(ds.journalPath.c_str(), std::int64_t{3} << 30), 0);  // sparse: no disk taken
    auto child = testsupport::startChild("refuseWithLittleMemory", {dir.path()});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(::access((ds.journalPath + ".bad").c_str(), F_OK), 0);
    std::remove((ds.journalPath + ".bad").c_str());
  }
}

namespace {

// Counts the bytes read from files whose paths end so.
class CountingReads : public plat::ForwardingFileSystem {
 public:
  explicit CountingReads(std::string suffix) : suffix_(std::move(suffix)) {}
  int open(const std::string& path, unsigned flags, int& fd) override {
    const int rc = target().open(path, flags, fd);
    if (rc == plat::kErrNone && path.ends_with(suffix_)) counted_.insert(fd);
    return rc;
  }
  int close(int fd) override {
    counted_.erase(fd);
    return target().close(fd);
  }
  int closeSoon(int fd) override {
    counted_.erase(fd);
    return target().closeSoon(fd);
  }
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    const int rc = target().pread(fd, buf, len, off, got);
    if (counted_.count(fd)) bytes += static_cast<std::int64_t>(got);
    return rc;
  }
  std::int64_t bytes = 0;

 private:
  std::string suffix_;
  std::set<int> counted_;
};

}  // namespace

// A log may cut or extend a file of the slips no further than the records the management file can
// count of it, one record more (a save writes its record before it counts it): the counts are
// Longs, so a slip's lines end before 2^31 lines (and the nine a slip writes ahead), a mirror
// before 2^31 values, the management file after its own 37 records, the billing-day file at the
// last day a date names. Past that a record is damage - marked, set aside, nothing applied - though
// it lies below the set's longest record times the count (a slip's lines extended to half a
// terabyte and more). An earlier version's journal longer than any it wrote, its checksum true, is
// damaged by its length alone: its body is neither read nor given room.
TEST(WriteAheadLogBounds, PastWhatTheManagementFileCountsOrAnyEarlierJournalIsDamage) {
  testsupport::TempDir dir;
  journal::DataSet ds{dir.file("DENPYO.JNL"), dir.file("KANRI.QVX"), KanriRec_Denpyo, 256, {}, {}};
  describeDataFolderSet(ds, KanriRec_Denpyo);
  const std::vector<std::string> files = {"KANRI.QVX", "DMEISAI.QVX", "DHEADS1M.QVX", "SCHECK.QVX"};
  const std::int64_t lines = (journal::kMostRecords + 9) * 256, mirror = (journal::kMostRecords + 1) * 4,
                     kanri = (KanriRec_Last + 1) * 256, days = std::int64_t{kScheckLastRec} * 4,
                     tb = std::int64_t{1} << 40;
  // An earlier version's live journal one byte longer than the longest record this version lays
  // out, its checksum that of the zeros its body is (a sparse file).
  const std::uint32_t oldBody = (std::uint32_t{1} << 28) + 1;
  std::string oldHead = journal::encode({}).substr(0, 16);
  {
    const std::string zeros(std::size_t{1} << 20, '\0');
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t done = 0; done < oldBody; done += static_cast<std::uint32_t>(zeros.size())) {
      const std::size_t n = std::min<std::size_t>(oldBody - done, zeros.size());
      crc = journal::detail::crcUpdate(crc, std::string_view(zeros).substr(0, n));
    }
    crc ^= 0xFFFFFFFFu;
    std::memcpy(oldHead.data() + 8, &oldBody, sizeof oldBody);
    std::memcpy(oldHead.data() + 12, &crc, sizeof crc);
  }
  const struct {
    const char* what;
    std::string journal;
    std::int64_t length;  // of the journal file, where a sparse one
    bool damaged;
    const char* file = nullptr;  // where not damaged: the file written, and the length it reaches
    std::int64_t reaches = 0;
  } cases[] = {
      {"slip lines extended one byte past what the count names", logOf({{-1, lines, "z", "DMEISAI.QVX"}}), 0, true},
      {"slip lines cut past it", logOf({{lines + 1, 0, "z", "DMEISAI.QVX"}}), 0, true},
      {"slip lines extended to a terabyte", logOf({{-1, tb - 2, "z", "DMEISAI.QVX"}}), 0, true},
      {"a mirror extended past the slips the count names", logOf({{-1, mirror, "zzzz", "DHEADS1M.QVX"}}), 0, true},
      {"the management file written past its records", logOf({{-1, kanri, "z", "KANRI.QVX"}}), 0, true},
      {"the billing-day file written past the last day", logOf({{-1, days, "zzzz", "SCHECK.QVX"}}), 0, true},
      {"the management file written to its record after the last", logOf({{-1, kanri - 1, "z", "KANRI.QVX"}}), 0,
       false, "KANRI.QVX", kanri},
      {"the billing-day file's last day written", logOf({{-1, days - 4, "zzzz", "SCHECK.QVX"}}), 0, false,
       "SCHECK.QVX", days},
      {"an earlier version's journal longer than any it wrote", oldHead, 16 + std::int64_t{oldBody}, true},
  };
  for (const auto& c : cases) {
    for (bool byAWriter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + whoMeets(byAWriter));
      for (const char* n : {"DENPYO.JNL", "DENPYO.JNL.bad", "DENPYO.REBUILD"}) std::remove(dir.file(n).c_str());
      std::map<std::string, std::string> before;
      for (const std::string& n : files) testsupport::writeFileBytes(dir.file(n), before[n] = std::string(1024, 'f'));
      testsupport::writeFileBytes(ds.journalPath, c.journal);
      if (c.length > 0) {
        ASSERT_EQ(::truncate(ds.journalPath.c_str(), c.length), 0);
      }
      CountingReads reads(".JNL");
      {
        plat::ScopedFileSystem use(reads);
        EXPECT_EQ(meet(ds, byAWriter), c.damaged ? journal::Status::Damaged : journal::Status::Ok);
      }
      EXPECT_LT(reads.bytes, std::int64_t{1} << 20);
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, c.damaged);
      EXPECT_EQ(::access((ds.journalPath + ".bad").c_str(), F_OK) == 0, c.damaged);
      for (const std::string& n : files) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(n).c_str(), &st), 0);
        if (!c.damaged && n == c.file) {
          EXPECT_EQ(st.st_size, c.reaches) << n;
        } else if (st.st_size != static_cast<off_t>(before[n].size())) {
          ADD_FAILURE() << n << " is " << st.st_size << " bytes long";  // not read: it may be a terabyte
        } else {
          EXPECT_EQ(testsupport::readFileBytes(dir.file(n)), before[n]) << n;
        }
      }
    }
  }
}

// A data file made since the folder was last flushed lives only once its name is on the disk: the
// log that would redo the writes into it starts afresh only after the folder is flushed too, as a
// writer's log fills, as a program closes its files and as maintenance empties it.
TEST_F(WriteAheadLog, TheFolderIsFlushedBeforeTheLogThatCoversANewFileStartsAfresh) {
  const std::string folderName = dir.path().substr(dir.path().find_last_of('/') + 1);
  const std::function<void()> emptyings[] = {
      [&] { EXPECT_EQ(journal::recoverHeld(ds), journal::Status::Ok); },
      [&] { journal::closeKeptLogs(); },
  };
  for (const auto& emptyLog : emptyings) {
    std::remove(dir.file("D").c_str());
    plat::FaultFileSystem traced;
    traced.skipFlushes(true);
    plat::ScopedFileSystem use(traced);
    {
      journal::Writer w(ds);
      ASSERT_EQ(w.begin(), journal::Status::Ok);
      plat::RecordFile d;
      ASSERT_EQ(d.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 100), 0);  // made here
      const std::string x(100, 'X');
      ASSERT_EQ(d.write(1, x.data(), x.size()), 0);
      ASSERT_TRUE(w.commit());
    }
    traced.reset();
    emptyLog();
    const auto& ops = traced.log();
    const auto header = std::find(ops.begin(), ops.end(), "write X.JNL");
    ASSERT_NE(header, ops.end());
    const auto syncD = std::find(ops.begin(), header, "sync D");
    EXPECT_NE(syncD, header);
    EXPECT_NE(std::find(syncD, header, "syncdir " + folderName), header);
  }
}

// A save rewrites whole records and entries to change a few bytes in them: its log record holds the
// bytes that differ from the file (runs a few bytes apart joined into one range), and the bytes it
// writes past the file's end whole. A save stopped once its record is flushed, before any data
// byte, is made whole from that record all the same.
TEST_F(WriteAheadLog, ARecordHoldsTheChangedBytesAndRedoesTheWholeChange) {
  auto with = [](std::string s, std::initializer_list<std::pair<std::size_t, char>> changes) {
    for (const auto& [at, c] : changes) s[at] = c;
    return s;
  };
  const std::string a(1000, 'a');
  const struct {
    const char* what;
    std::int64_t record;  // the first of the 100-byte records written, from 1
    std::string bytes;
    std::size_t changed;  // the bytes the record holds of them, at most
  } cases[] = {
      {"one byte of a record", 3, with(std::string(100, 'a'), {{40, 'Z'}}), 1},
      {"two runs far apart", 3, with(std::string(100, 'a'), {{10, 'Z'}, {11, 'Z'}, {90, 'Z'}}), 3},
      {"two runs a few bytes apart, joined", 3, with(std::string(100, 'a'), {{10, 'Z'}, {20, 'Z'}}), 11},
      {"a run across words with a same byte inside it", 3,
       with(std::string(100, 'a'), {{5, 'Z'}, {6, 'Z'}, {7, 'Z'}, {8, 'Z'}, {9, 'Z'}, {10, 'Z'}, {11, 'Z'}, {13, 'Z'},
                                    {14, 'Z'}, {15, 'Z'}, {16, 'Z'}, {17, 'Z'}, {18, 'Z'}, {19, 'Z'}, {20, 'Z'}}),
       16},
      {"nothing changed", 5, std::string(100, 'a'), 0},
      {"a record rewritten and one past the end", 10, with(std::string(200, 'a'), {{5, 'Z'}}), 101},
      {"every byte", 1, std::string(300, 'Y'), 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"X.JNL", "X.JNL.bad"}) std::remove(dir.file(n).c_str());
    testsupport::writeFileBytes(dir.file("A"), a);
    std::string expected = a;
    expected.resize(std::max(a.size(), static_cast<std::size_t>(c.record - 1) * 100 + c.bytes.size()), '\0');
    expected.replace(static_cast<std::size_t>(c.record - 1) * 100, c.bytes.size(), c.bytes);
    {
      plat::FaultFileSystem faults;
      faults.skipFlushes(true);
      plat::ScopedFileSystem use(faults);
      faults.armAt(FaultFileSystem::Mode::Crash, "write A");  // the record flushed, no data byte written
      journal::Writer w(ds);
      ASSERT_EQ(w.begin(), journal::Status::Ok);
      plat::RecordFile f;
      ASSERT_EQ(f.open(dir.file("A"), plat::RecordFile::Access::ReadWrite, 100), 0);
      ASSERT_EQ(f.write(c.record, c.bytes.data(), c.bytes.size()), 0);
      w.commit();
      ASSERT_TRUE(faults.crashed());
      journal::closeKeptLogs();
    }
    ASSERT_EQ(testsupport::readFileBytes(dir.file("A")), a);
    // Header, record head, file count, the name, its cut and range count, then the ranges.
    const std::size_t fixed = 32 + 24 + 4 + 4 + 1 + 8 + 4;
    const std::string log = testsupport::readFileBytes(ds.journalPath);
    EXPECT_LE(log.size(), fixed + c.changed + 12 * 2);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
  }
}

// A save's record holds hundreds of small runs (entries moved along a block, their mirror values),
// and a redo that wrote each by itself took a second for a few saves. The runs a record writes into
// one file, in the same page or the next, go out as one write, the file's bytes between them as
// the file holds them (zeros past its end, as the holes the runs alone leave): so a few writes a
// record, and files byte for byte as the runs one by one leave them. Not in the management file,
// which other data sets write between the runs under locks of their own: there each run is a write.
TEST_F(WriteAheadLog, ARedoWritesARecordsRunsOfAPageTogetherAndTheFilesAsRunByRun) {
  journal::DataSet withLock = ds;
  withLock.files.push_back("LOCK");
  testsupport::writeFileBytes(dir.file("D"), std::string(40000, 'd'));
  const std::vector<std::string> names = {"A", "B", "C", "D", "LOCK"};
  auto read = [&] {
    std::map<std::string, std::string> m;
    for (const std::string& n : names) m[n] = testsupport::readFileBytes(dir.file(n));
    return m;
  };
  const auto before = read();
  constexpr int kRecords = 3, kLockRuns = 3;
  for (int r = 0; r < kRecords; ++r) {
    const char fill = static_cast<char>('P' + r);
    journal::Writer w(withLock);
    ASSERT_EQ(w.begin(), journal::Status::Ok);
    plat::RecordFile a, b, d, lock;
    ASSERT_EQ(a.open(dir.file("A"), plat::RecordFile::Access::ReadWrite, 0), 0);
    ASSERT_EQ(b.open(dir.file("B"), plat::RecordFile::Access::ReadWrite, 0), 0);
    ASSERT_EQ(d.open(dir.file("D"), plat::RecordFile::Access::ReadWrite, 0), 0);
    ASSERT_EQ(lock.open(dir.file("LOCK"), plat::RecordFile::Access::ReadWrite, 0), 0);
    // Every 37th byte of D (a run each, over ten pages), shifted by the record so that each record
    // writes over some of the one before; three runs far apart in A and in LOCK; and in the first
    // record two runs past B's end, a hole before and between them.
    for (std::int64_t at = 1 + r; at <= 40000; at += 37) ASSERT_EQ(d.write(at, &fill, 1), 0);
    for (std::int64_t at : {101, 401, 801}) ASSERT_EQ(a.write(at + r, &fill, 1), 0);
    for (int k = 0; k < kLockRuns; ++k) ASSERT_EQ(lock.write(100 + 600 * k + r, &fill, 1), 0);
    if (r == 0) {
      const std::string x(10, 'X');
      ASSERT_EQ(b.write(311, x.data(), x.size()), 0);
      ASSERT_EQ(b.write(401, x.data(), x.size()), 0);
    }
    ASSERT_TRUE(w.commit());
  }
  const auto after = read();
  ASSERT_NE(after.at("D"), before.at("D"));
  // The log as its writer left it on stopping, the data files as they were before its records.
  const std::string log = testsupport::readFileBytes(ds.journalPath);
  journal::closeKeptLogs();
  for (const auto& [n, b] : before) testsupport::writeFileBytes(dir.file(n), b);
  testsupport::writeFileBytes(ds.journalPath, log);

  FaultFileSystem counting;
  counting.skipFlushes(true);
  {
    plat::ScopedFileSystem use(counting);
    ASSERT_EQ(journal::recoverOnOpen(withLock), journal::Status::Ok);
  }
  EXPECT_TRUE(read() == after);
  auto writesOf = [&](const std::string& name) {
    return std::count(counting.log().begin(), counting.log().end(), "write " + name);
  };
  // The redo's writes, and the ones that write the records once more before the log starts afresh.
  EXPECT_LE(writesOf("D"), kRecords + 1);
  EXPECT_LE(writesOf("A"), kRecords + 1);
  EXPECT_LE(writesOf("B"), 2);
  EXPECT_GE(writesOf("LOCK"), kRecords * kLockRuns);
}
