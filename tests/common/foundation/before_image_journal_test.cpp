// The before-image journal on three plain files: a change that overwrites, grows one file and
// cuts another short; stopped at every operation of its commit and of the recovery that follows
// (the recovery cut short is simply run again), a journal whose writer still holds the lock left
// alone, and staged writes read back before they reach the files.
#include "common/foundation/before_image_journal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/core/fault_filesystem.h"
#include "platform/core/recfile.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using plat::FaultFileSystem;

namespace {

constexpr int kLockRecLen = 240;
constexpr std::int64_t kLockRec = 4;

TEST_CHILD(holdJournalLock) {
  const auto& a = testsupport::childArgs();
  plat::RecordFile f;
  if (f.open(a[0], plat::RecordFile::Access::ReadWrite, kLockRecLen) != 0) return 1;
  if (f.lock(kLockRec) != 0) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  return 0;
}

class BeforeImageJournal : public ::testing::Test {
 protected:
  BeforeImageJournal() {
    testsupport::writeFileBytes(dir.file("LOCK"), std::string(10 * kLockRecLen, 'L'));
    testsupport::writeFileBytes(dir.file("A"), std::string(1000, 'a'));
    testsupport::writeFileBytes(dir.file("B"), std::string(300, 'b'));
    testsupport::writeFileBytes(dir.file("C"), std::string(5000, 'c'));
    ds = {dir.file("X.JNL"), dir.file("LOCK"), kLockRec, kLockRecLen};
    faults.skipFlushes(true);
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> m;
    for (const char* n : {"A", "B", "C", "X.JNL", "X.JNL.bad"})
      if (auto b = testsupport::readFileBytes(dir.file(n)); !b.empty() || n[0] != 'X') m[n] = b;
    return m;
  }
  void restore(const std::map<std::string, std::string>& m) {
    std::remove(dir.file("X.JNL").c_str());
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
  // after.
  template <class Body>
  void forEachStop(Body body) {
    const auto before = files();
    const int ops = operationsOfTheChange();
    const auto after = files();
    for (int k = 1; k <= ops; ++k) {
      SCOPED_TRACE("commit stopped at " + std::to_string(k));
      restore(before);
      body(k, ops, before, after);
    }
  }

  testsupport::TempDir dir;
  journal::DataSet ds;
  FaultFileSystem faults;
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
// the stop left (a journal under its own name, or one half written under its new name, which a
// writer no longer removes first), the change ends whole and nothing of either journal stays.
TEST_F(BeforeImageJournal, NextWriterAfterAStoppedCommitMakesTheChangeWhole) {
  forEachStop([&](int k, int, const auto&, const auto& after) {
    std::remove(dir.file("X.JNL.new").c_str());
    changeStoppedAt(k);
    if (files() == after) return;  // stopped once the change was whole
    EXPECT_TRUE(change());
    EXPECT_EQ(files(), after);
    EXPECT_NE(::access(dir.file("X.JNL.new").c_str(), F_OK), 0);
  });
}

TEST_F(BeforeImageJournal, FailedOperationLeavesEveryFileAsItWas) {
  const auto before = files();
  const int ops = operationsOfTheChange();
  for (int k = 1; k <= ops; ++k) {
    SCOPED_TRACE(k);
    restore(before);
    plat::ScopedFileSystem use(faults);
    faults.arm(FaultFileSystem::Mode::Fail, k);
    EXPECT_FALSE(change());
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(files(), before);
  }
}

// A journal whose writer still holds the lock is a write in progress: a program opening the files
// leaves it; once the writer is gone, the journal is rolled back.
TEST_F(BeforeImageJournal, JournalOfALiveWriterIsLeftAlone) {
  const auto before = files();
  {
    plat::ScopedFileSystem use(faults);
    faults.armAt(FaultFileSystem::Mode::Crash, "unlink X.JNL");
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

// A journal that fails its check is never applied: left by a program opening the files, set aside
// by the next writer, which is refused once.
TEST_F(BeforeImageJournal, DamagedJournalIsSetAsideByTheWriter) {
  const auto before = files();
  std::string bytes = journal::encode({{dir.file("A"), 1000, {{0, std::string(10, 'z')}}}});
  bytes[bytes.size() - 1] ^= 1;
  testsupport::writeFileBytes(ds.journalPath, bytes);
  EXPECT_EQ(journal::recoverOnOpen(ds), journal::Status::Damaged);
  EXPECT_EQ(testsupport::readFileBytes(ds.journalPath), bytes);
  journal::Writer w(ds);
  EXPECT_EQ(w.begin(), journal::Status::Damaged);
  EXPECT_EQ(testsupport::readFileBytes(ds.journalPath + ".bad"), bytes);
  EXPECT_EQ(testsupport::readFileBytes(dir.file("A")), before.at("A"));
  EXPECT_EQ(w.begin(), journal::Status::Ok);
  w.abandon();
  // A second damaged journal does not take the place of the first one set aside.
  testsupport::writeFileBytes(ds.journalPath, "second");
  EXPECT_EQ(w.begin(), journal::Status::Damaged);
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
        faults.armAt(FaultFileSystem::Mode::Crash, "unlink X.JNL");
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
    EXPECT_TRUE(testsupport::readFileBytes(ds.journalPath).empty());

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
