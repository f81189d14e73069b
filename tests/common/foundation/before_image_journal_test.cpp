// The before-image journal on three plain files: a change that overwrites, grows one file and
// cuts another short; stopped at every operation of its commit (the making of the journal file
// among them) and of the recovery that follows (the recovery cut short is simply run again), with
// no journal file, with the kept journal file holding the body of a longer journal of another
// change behind its idle header, and with what an earlier version left under the spare name; a
// journal whose writer still holds the lock left alone; a journal file never made live, a live one
// damaged, and a lost (empty or zero) one, each marked and set aside; a live journal left by an
// earlier version; journals naming files that are not the data set's, a journal of a folder
// reached under another path, a link planted under the journal's name; the kept file removed or
// replaced between two writes; two programs writing in turn; and staged writes read back before
// they reach the files.
#include "common/foundation/before_image_journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/recfile.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using plat::FaultFileSystem;

namespace {

constexpr int kLockRecLen = 240;
constexpr std::int64_t kLockRec = 4;

// The data set of the journal X.JNL in `folder`: its files A to E there, its rebuild mark X.REBUILD.
journal::DataSet dataSetIn(const std::string& folder) {
  return {folder + "/X.JNL", folder + "/LOCK", kLockRec, kLockRecLen, {"A", "B", "C", "D", "E"}, folder + "/X.REBUILD"};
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
// writes it and stops once its journal is live, before the first data byte.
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

class BeforeImageJournal : public ::testing::Test {
 protected:
  BeforeImageJournal() {
    testsupport::writeFileBytes(dir.file("LOCK"), std::string(10 * kLockRecLen, 'L'));
    testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'a'));
    testsupport::writeFileBytes(dir.file("B"), std::string(300, 'b'));
    testsupport::writeFileBytes(dir.file("C"), std::string(5000, 'c'));
    ds = dataSetIn(dir.path());
    faults.skipFlushes(true);
  }
  // The data files, a live journal, journals set aside, and the rebuild mark.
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
  // The files put back; the journal file holding startingJournal.kept (none when empty), and the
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
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), std::string(1000, 'a'));
    a.write(4, y.data(), 50);
    b.write(6, y.data(), y.size());  // grows B from 300 to 600 bytes
    EXPECT_EQ(b.size(), 600);
    c.truncate(2000);
    c.write(10, x.data(), 10);
    return w.commit();
  }

  // The change, its program stopped at its k-th file operation.
  void changeStoppedAt(int k) {
    plat::ScopedFileSystem use(faults);
    faults.arm(FaultFileSystem::Mode::Crash, k);
    change();
  }

  // The change made once without faults (it is then in the files); how many operations it took.
  int operationsOfTheChange() {
    plat::ScopedFileSystem use(faults);
    faults.reset();
    EXPECT_TRUE(change());
    return faults.operations();
  }

  // body(k, ops, before, after) for each operation k of the ops the change takes, the files put
  // back as they were before the change each time: what a stop there must lead to is before or
  // after. Run from each journal file a folder may hold: none; the kept file holding, behind the
  // header a finished write leaves, the body of a journal longer than the change's, which would
  // wreck A and C if it were ever applied; and the spare file an earlier version wrote its
  // journals into before renaming them in, holding that whole journal.
  template <class Body>
  void forEachStop(Body body) {
    const std::string stale = staleJournal();
    const struct {
      const char* what;
      StartingJournal journal;
    } starts[] = {
        {"no journal file", {}},
        {"a longer journal's body kept behind the idle header", {idleHeader() + stale.substr(16), ""}},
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
  // The header a writer leaves over its journal once the write is whole, as a write leaves it.
  std::string idleHeader() {
    testsupport::TempDir other;
    testsupport::writeFileBytes(other.file("LOCK"), std::string(10 * kLockRecLen, 'L'));
    testsupport::writeFileBytes(other.file("A"), std::string(1000, 'a'));
    const journal::DataSet ods = dataSetIn(other.path());
    EXPECT_TRUE(saveRecord(ods, other.file("A"), 1, 'i'));
    const std::string head = testsupport::readFileBytes(ods.journalPath).substr(0, 16);
    EXPECT_TRUE(journal::notLive(head));
    return head;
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

  struct StartingJournal {
    std::string kept, spare;
  };
  testsupport::TempDir dir;
  journal::DataSet ds;
  FaultFileSystem faults;
  StartingJournal startingJournal;
};

}  // namespace

TEST_F(BeforeImageJournal, CommitWritesTheChangeAndLeavesNoJournal) {
  const auto before = files();
  ASSERT_TRUE(change());
  const auto after = files();
  EXPECT_EQ(after.at("A"), std::string(200, 'a') + std::string(100, 'X') + std::string(50, 'Y') + std::string(650, 'a'));
  EXPECT_EQ(after.at("B"), std::string(300, 'b') + std::string(200, '\0') + std::string(100, 'Y'));
  EXPECT_EQ(after.at("C"), std::string(9, 'c') + std::string(10, 'X') + std::string(1981, 'c'));
  EXPECT_EQ(after.count("X.JNL"), 0u);
  EXPECT_NE(after, before);
  // The journal file stays for the next write, holding no live journal.
  EXPECT_EQ(::access(ds.journalPath.c_str(), F_OK), 0);
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
  EXPECT_EQ(files(), after);
}

TEST_F(BeforeImageJournal, StoppedCommitAndStoppedRecoveryEndBeforeOrAfter) {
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
    EXPECT_EQ(now == after, k == commitOps);
  });
}

// The next writer straight after a stopped commit, no program opening the files between: whatever
// the stop left (a live journal, or one half written behind a header that is not live, which the
// writer writes its own into), the change ends whole, no journal stays live, and no file under the
// spare name is ever applied.
TEST_F(BeforeImageJournal, NextWriterAfterAStoppedCommitMakesTheChangeWhole) {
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

// A program lays each journal out in room kept from its last write. After a far larger change of
// another file (its before-images still in that room), the fixture's change stopped at each of its
// operations is rolled back, or kept, alone: its journal holds its own bytes and no more.
TEST_F(BeforeImageJournal, JournalAfterALargerOneOfTheSameProgramHoldsOnlyItsOwnChange) {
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
  // Every run below starts with no journal file, as restore leaves it.
  std::remove(ds.journalPath.c_str());
  forEachStopFrom([&](int k, int ops, const auto& before, const auto& after) {
    changeStoppedAt(k);
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    const auto now = files();
    EXPECT_TRUE(now == before || now == after);
    EXPECT_EQ(now == after, k == ops);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), d);
  });
}

TEST_F(BeforeImageJournal, FailedOperationLeavesEveryFileAsItWas) {
  forEachStop([&](int k, int, const auto& before, const auto&) {
    plat::ScopedFileSystem use(faults);
    faults.arm(FaultFileSystem::Mode::Fail, k);
    EXPECT_FALSE(change());
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(files(), before);
  });
}

// A journal whose writer still holds the lock is a write in progress: a program opening the files
// leaves it; once the writer is gone, the journal is rolled back.
TEST_F(BeforeImageJournal, JournalOfALiveWriterIsLeftAlone) {
  const auto before = files();
  {
    plat::ScopedFileSystem use(faults);
    faults.armAt(FaultFileSystem::Mode::Crash, "sync A");  // the data written, not flushed
    change();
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
  EXPECT_EQ(files(), before);
}

// A peer program opening the folder while the writer still holds the lock, at every step of the
// commit: a live journal is a write in progress, left alone (Busy); a journal file with no live
// journal in it (none yet, a body behind a header not yet made live, the header made idle again)
// is nothing to wait for, and nothing in it is applied. Only a stop before the data is written
// and after the journal is live, or with the data written and the journal live, leaves it live.
TEST_F(BeforeImageJournal, PeerOpeningTheFolderAtEachStepOfALiveWritersCommit) {
  auto holder = testsupport::startChild("holdJournalLock", {dir.file("LOCK")});
  ASSERT_TRUE(holder.waitForLine("locked"));
  forEachStop([&](int k, int commitOps, const auto& before, const auto& after) {
    changeStoppedAt(k);
    const auto stopped = files();
    const bool live = testsupport::liveJournalAt(ds.journalPath);
    EXPECT_EQ(journal::recoverOnOpen(ds), live ? journal::Status::Busy : journal::Status::Ok);
    EXPECT_EQ(files(), stopped);
    // Where no journal is live the files are whole: as before the change, or as after it.
    if (!live) {
      EXPECT_TRUE(stopped == before || stopped == after);
    }
    EXPECT_EQ(stopped == after && !live, k == commitOps);
  });
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
}

// A journal that fails its check is never applied: whoever meets it first under the lock - a
// program opening the files, or the next writer, which is refused once - makes the data set's
// rebuild mark (the write it covered may be half on the disk) and sets the journal aside, and the
// next write goes ahead. A second damaged journal does not take the place of the first one.
TEST_F(BeforeImageJournal, DamagedJournalIsMarkedAndSetAsideByWhoeverMeetsItFirst) {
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
TEST(BeforeImageJournalFormat, ChecksumIsCrc32OfTheBody) {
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
TEST(BeforeImageJournalFormat, ChecksumOfEveryLengthAndStartMatchesTheBitwiseOne) {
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

// The commit writes through the handle that staged a file's writes while that handle is open, and
// opens the file itself once the handle is gone: closed (its descriptor number then handed to
// another file) or moved into another handle. Small scattered pieces, some close together and
// some pages apart, land where they were written, the journal holds exactly their bytes before
// (read in runs), and putting it back restores the file byte for byte.
TEST_F(BeforeImageJournal, ScatteredPiecesReachTheirFileWhateverBecameOfTheStagingHandle) {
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

    // Stopped before the journal is removed: the journal on the disk is the one the commit wrote.
    std::string journalBytes;
    for (bool stop : {true, false}) {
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
      if (stop) {
        plat::ScopedFileSystem use(faults);
        faults.armAt(FaultFileSystem::Mode::Crash, "sync D");  // the data written, not flushed
        w.commit();
        ASSERT_TRUE(faults.crashed());
      } else {
        ASSERT_TRUE(w.commit());
      }
      if (stop) {
        journalBytes = testsupport::readFileBytes(ds.journalPath);
        EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), expected);
        // Closed and moved handles leave no open description behind that the rollback could
        // miss: the next opener puts the file back.
        f.close();
        other.close();
        moved.close();
        EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
        EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), d);
      }
    }
    EXPECT_EQ(testsupport::readFileBytes(dir.file("D")), expected);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("E")), "other");
    EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));

    journal::Images images;
    ASSERT_TRUE(journal::decode(journalBytes, images));
    EXPECT_EQ(journal::encode(images), journalBytes);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].lengthBefore, kSize);
    // Every piece inside the file as it was, with the bytes it covered; the one past the end
    // has none.
    ASSERT_EQ(images[0].ranges.size(), offsets.size() - 1);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
      EXPECT_EQ(images[0].ranges[i].offset, offsets[i]);
      EXPECT_EQ(images[0].ranges[i].bytes, d.substr(static_cast<std::size_t>(offsets[i]), 4));
    }
  }
}

// A change that cuts a file short and then writes inside its old length, past the cut, with no
// flush to follow (so that pieces of a few pages go into the mapping too): the commit cuts the file
// first, and the pieces past the cut lengthen it again byte for byte, none stored into the mapping
// past the file's end, where it would be lost.
TEST_F(BeforeImageJournal, PiecesPastAStagedCutReachTheFile) {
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

// The journal file is looked for again at every write: removed (data maintenance empties or
// restores a data set with its journal), or replaced by another file, the journal is written into
// the file under the name. A journal made idle by another program is neither applied nor taken for
// a damaged one; a file that no writer leaves under the name (empty, a body behind a header of
// zeros: what a disk that lost the file's blocks leaves) is marked and set aside, never applied. A
// write stopped once its journal is live finds that journal whole.
TEST_F(BeforeImageJournal, KeptFileRemovedOrReplacedBetweenWritesIsFoundAgain) {
  const std::string body = journal::encode({{dir.file("A"), 1000, {{0, std::string(1000, 'H')}}}}).substr(16);
  const struct {
    const char* what;
    bool remove;
    std::optional<std::string> put;  // written under the name
    bool lost;                       // a file no writer leaves there
  } cases[] = {
      {"left as it was", false, std::nullopt, false},
      {"a body behind a header of zeros written over it", false, std::string(16, '\0') + body.substr(0, 600), true},
      {"removed", true, std::nullopt, false},
      {"replaced by an empty file", true, std::string(), true},
      {"replaced by a body behind a header of zeros", true, std::string(16, '\0') + body, true},
      {"replaced by another program's idle journal", true, idleHeader() + body, false},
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
    }
    journal::Images images;
    EXPECT_TRUE(journal::decode(testsupport::readFileBytes(ds.journalPath), images));
    EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Ok);
    EXPECT_EQ(files(), between);
    // And the next write goes through.
    ASSERT_TRUE(saveRecord(ds, dir.file("A"), 1, 'p'));
    EXPECT_EQ(testsupport::readFileBytes(dir.file("A")).substr(0, 100), std::string(100, 'p'));
    EXPECT_EQ(files().count("X.JNL"), 0u);
    EXPECT_EQ(files().count("X.JNL.bad"), 0u);
  }
}

// What a file under the journal's name holds decides, under the lock, between nothing to do, a
// journal to roll back and a damaged one. Only the idle header holds no journal, whatever the body
// behind it. A live header over a body that fails its check, bytes that are no header, and what a
// disk that lost the file's blocks leaves (an empty file, a header of zeros: no writer leaves one
// under the name, as the file is made whole elsewhere and renamed in) are damaged: marked and set
// aside by a program opening the folder and by the next writer alike, nothing applied, and the
// write after goes ahead.
TEST_F(BeforeImageJournal, OnlyAnIdleHeaderHoldsNoJournalAndAnythingButALiveOneIsDamaged) {
  const std::string whole = journal::encode({{"A", 1000, {{0, std::string(10, 'z')}}}});
  std::string flipped = whole;
  flipped.back() ^= 1;
  const std::string idle = idleHeader();
  const struct {
    const char* what;
    std::string bytes;
    journal::Status status;
  } cases[] = {
      {"idle header over another body", idle + flipped.substr(16), journal::Status::Ok},
      {"idle header alone", idle, journal::Status::Ok},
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
      SCOPED_TRACE(std::string(c.what) + (byAWriter ? ", the next writer" : ", a program opening the folder"));
      restore(before);
      testsupport::writeFileBytes(ds.journalPath, c.bytes);
      {
        journal::Writer w(ds);
        EXPECT_EQ(byAWriter ? w.begin() : journal::recoverOnOpen(ds), c.status);
      }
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
TEST_F(BeforeImageJournal, EarlierVersionsLiveJournalIsRolledBackAndItsSpareFileNeverApplied) {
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

// Two programs writing the same data set in turn share the journal file (the first one's stays the
// file under the name), and each one's write is whole. One of them
// stopped with its journal live: the other's next write rolls that back first.
TEST_F(BeforeImageJournal, TwoProgramsWritingInTurnShareTheKeptFile) {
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
  put(1, 'q');
  EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), expected);
  EXPECT_EQ(files().count("X.JNL"), 0u);
}

// A journal lies in a folder every clerk may write, and every program applies it at its start: it
// is data, never an instruction. One naming a file outside its folder (by a whole path, by '..',
// through a folder part of its own) or a name that is none of the data set's files is damaged -
// marked and set aside, nothing it names touched - found by a program opening the files and by a
// writer alike. A whole path into the journal's own folder, as earlier versions wrote them, names
// its file however the folder is spelt (through a link to it, with '..' that comes back).
TEST(BeforeImageJournalNames, OnlyTheDataSetsOwnFilesAreEverWrittenFromAJournal) {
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
      SCOPED_TRACE(c.name + (byAWriter ? ", the next writer" : ", a program opening the folder"));
      for (const char* n : {"X.JNL", "X.JNL.bad", "X.REBUILD"}) std::remove((set + "/" + n).c_str());
      testsupport::writeFileBytes(set + "/LOCK", std::string(10 * kLockRecLen, 'L'));
      testsupport::writeFileBytes(set + "/A", std::string(1000, 'a'));
      for (const std::string& u : untouchable) testsupport::writeFileBytes(u, std::string(1000, 'u'));
      testsupport::writeFileBytes(ds.journalPath, journal::encode({{c.name, 1000, {{0, std::string(1000, 'r')}}}}));
      {
        journal::Writer w(ds);
        EXPECT_EQ(byAWriter ? w.begin() : journal::recoverOnOpen(ds),
                  c.own ? journal::Status::Ok : journal::Status::Damaged);
      }
      for (const std::string& u : untouchable) EXPECT_EQ(testsupport::readFileBytes(u), std::string(1000, 'u')) << u;
      EXPECT_EQ(testsupport::readFileBytes(set + "/A"), std::string(1000, c.own ? 'r' : 'a'));
      EXPECT_EQ(::access(ds.rebuildMark.c_str(), F_OK) == 0, !c.own);
      EXPECT_EQ(::access((ds.journalPath + ".bad").c_str(), F_OK) == 0, !c.own);
      EXPECT_FALSE(testsupport::liveJournalAt(ds.journalPath));
    }
  }
}

// A share reached under one path on one PC and under another on the next: a save stopped with its
// journal live is put back by the next program wherever it finds the folder, as the journal names
// its files relative to its own folder - and never into a folder that lies where the share was.
TEST(BeforeImageJournalNames, AJournalIsRecoveredWhereverItsFolderIsFound) {
  testsupport::TempDir root;
  const std::string first = root.file("mnt-shop"), second = root.file("home-shop");
  ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
  testsupport::writeFileBytes(first + "/LOCK", std::string(10 * kLockRecLen, 'L'));
  testsupport::writeFileBytes(first + "/A", std::string(1000, 'a'));
  {
    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    plat::ScopedFileSystem use(faults);
    faults.armAt(FaultFileSystem::Mode::Crash, "sync A");  // the data written, the journal live
    saveRecord(dataSetIn(first), first + "/A", 1, 'p');
    ASSERT_TRUE(faults.crashed());
  }
  ASSERT_EQ(testsupport::readFileBytes(first + "/A").substr(0, 100), std::string(100, 'p'));
  std::filesystem::rename(first, second);
  // Another folder now lies under the first path, with a file of the same name.
  ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
  testsupport::writeFileBytes(first + "/A", std::string(1000, 'o'));
  EXPECT_EQ(journal::recoverOnOpen(dataSetIn(second)), journal::Status::Ok);
  EXPECT_EQ(testsupport::readFileBytes(second + "/A"), std::string(1000, 'a'));
  EXPECT_EQ(testsupport::readFileBytes(first + "/A"), std::string(1000, 'o'));
  EXPECT_FALSE(testsupport::liveJournalAt(second + "/X.JNL"));
}

// Links planted under the journal's names are never followed: one under the journal's name is set
// aside (the link itself; the live journal it points to, which would wreck A, is never applied)
// and the set marked; one under the spare name is removed, not written through, when the next
// writer makes its journal file.
TEST_F(BeforeImageJournal, LinksUnderTheJournalsNamesAreNeverFollowed) {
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
TEST_F(BeforeImageJournal, AChangeOfAFileOutsideTheDataSetIsRefused) {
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
