#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/staged_writes.h"
#include "tests/support/child.h"
#include "tests/support/range_lock_child.h"
#include "tests/support/temp_dir.h"

using plat::RecordFile;
using testsupport::TempDir;

TEST(RecordFile, RecordsNumberedFromOneAndBlankPastTheEnd) {
  TempDir d;
  RecordFile f;
  ASSERT_EQ(f.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(f.write(2, "ABCDEFGH", 8), 0);
  char buf[8];
  ASSERT_EQ(f.read(2, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), "ABCDEFGH");
  ASSERT_EQ(f.read(9, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
  EXPECT_EQ(f.size(), 16);
  EXPECT_EQ(f.read(0, buf, 8), plat::kErrBadRecordNumber);
  EXPECT_EQ(f.read(-5, buf, 8), plat::kErrBadRecordNumber);
  EXPECT_EQ(f.write(0, buf, 8), plat::kErrBadRecordNumber);
}

TEST(RecordFile, MissingFolderFailsAndNothingIsCreated) {
  TempDir d;
  RecordFile f;
  EXPECT_EQ(f.open(d.file("none/r.qvx"), RecordFile::Access::ReadWrite, 8), plat::kErrPathNotFound);
  EXPECT_FALSE(f.isOpen());
}

TEST(RecordFile, LockOfOneHandleDeniesTheOtherHandle) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(a.lock(3), 0);
  char buf[8] = {};
  EXPECT_EQ(b.read(3, buf, 8), plat::kErrLocked);
  EXPECT_EQ(b.write(3, buf, 8), plat::kErrLocked);
  EXPECT_EQ(b.lock(3), plat::kErrLocked);
  EXPECT_EQ(b.read(2, buf, 8), 0);  // the neighbours stay free
  EXPECT_EQ(b.read(4, buf, 8), 0);
  EXPECT_EQ(a.write(3, "12345678", 8), 0);  // the holder itself reads and writes freely
  ASSERT_EQ(a.unlock(3), 0);
  EXPECT_EQ(b.read(3, buf, 8), 0);
  ASSERT_EQ(b.lock(0), 0);  // whole file
  EXPECT_EQ(a.read(1000000, buf, 8), plat::kErrLocked);
}

TEST_CHILD(openAndWait) {
  RecordFile f;
  if (f.open(testsupport::childArgs().at(0), RecordFile::Access::ReadWrite, 8) != 0) return 1;
  testsupport::childSay("open");
  testsupport::childListen();
  return 0;
}

TEST(RecordFile, InUseMarkSeenFromAnotherProcess) {
  TempDir d;
  std::string p = d.file("r.qvx");
  EXPECT_FALSE(plat::isFileInUse(p));
  auto child = testsupport::startChild("openAndWait", {p});
  ASSERT_TRUE(child.waitForLine("open"));
  EXPECT_TRUE(plat::isFileInUse(p));
  plat::ExclusiveUse use;
  EXPECT_EQ(use.acquire(p), plat::kErrLocked);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(plat::isFileInUse(p));
  ASSERT_EQ(use.acquire(p), 0);
  RecordFile f;  // while held for exclusive use, nobody opens it
  EXPECT_EQ(f.open(p, RecordFile::Access::ReadWrite, 8), plat::kErrLocked);
  use.release();
  EXPECT_EQ(f.open(p, RecordFile::Access::ReadWrite, 8), 0);
  // A whole-file record lock never meets another program's in-use mark.
  RecordFile g;
  ASSERT_EQ(g.open(p, RecordFile::Access::ReadWrite, 8), 0);
  EXPECT_EQ(f.lock(0), 0);
}

// Reads through the shared mapping ask for no length: what another handle wrote past the length
// this one knew is read, bytes past the end read as zero, and a file cut short meanwhile reads as
// zeros where it no longer reaches.
TEST(RecordFile, BatchReadsSeeOtherHandlesGrowAndCutTheFile) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(a.write(1, "AAAAAAAA", 8), 0);
  auto readOne = [&](std::int64_t n) {
    std::string buf(8, 'x');
    const RecordFile::ReadPiece piece{n, buf.data(), buf.size()};
    EXPECT_EQ(a.readBatch({&piece, 1}), 0) << n;
    return buf;
  };
  EXPECT_EQ(readOne(1), "AAAAAAAA");
  ASSERT_EQ(b.write(3, "CCCCCCCC", 8), 0);
  ASSERT_EQ(b.write(700, "ZZZZZZZZ", 8), 0);  // a later page
  EXPECT_EQ(readOne(3), "CCCCCCCC");
  EXPECT_EQ(readOne(2), std::string(8, '\0'));
  EXPECT_EQ(readOne(700), "ZZZZZZZZ");
  EXPECT_EQ(readOne(701), std::string(8, '\0'));
  ASSERT_EQ(b.truncate(4), 0);
  EXPECT_EQ(readOne(1), std::string("AAAA") + std::string(4, '\0'));
  EXPECT_EQ(readOne(700), std::string(8, '\0'));
}

// A search asks for the bytes it may read next through its window. That must never fault or read:
// not past the end of a file another handle has cut short (its mapping still spans the old
// length), not outside the mapping, not for a bad record number or an unopened window.
TEST(RecordFile, PrefetchNeverFaultsWhereverItPoints) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 256), 0);
  ASSERT_EQ(b.write(2000, std::string(256, 'Z').data(), 256), 0);  // 500 kB: a mapping of several pages
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::Read, 256), 0);
  RecordFile::Window w;
  ASSERT_EQ(a.window(1, 2000 * 256, w), 0);
  std::string buf(25, 'x');
  ASSERT_EQ(w.readPart(2000, 50, buf.data(), buf.size()), 0);  // maps the file
  EXPECT_EQ(buf, std::string(25, 'Z'));
  ASSERT_EQ(b.truncate(256), 0);  // the pages behind the first now fault when touched
  const struct {
    std::int64_t n;
    std::size_t skip, len;
  } cases[] = {{1, 50, 143}, {1500, 50, 143}, {2000, 0, 256}, {100000, 50, 25}, {0, 0, 8}, {-3, 0, 8}, {2, 250, 100}, {3, 0, 0}};
  for (const auto& c : cases) w.prefetch(c.n, c.skip, c.len);
  RecordFile::Window().prefetch(1, 0, 256);
  const std::int32_t records[] = {1, 1500, 2000, 100000, 0, -3, 2147483647};
  w.prefetchRecords(records);
  RecordFile::Window().prefetchRecords(records);
  // Reads go on as before: what is left reads, what was cut reads blank.
  ASSERT_EQ(w.readPart(1500, 50, buf.data(), buf.size()), 0);
  EXPECT_EQ(buf, std::string(25, '\0'));
}

// A write batch after windows opened in the same call: pieces inside them are not tested again,
// a piece outside every window of this file is, and a bad record number writes nothing.
TEST(RecordFile, WriteBatchTestsOnlyWhatItsWindowsDoNotHold) {
  TempDir d;
  RecordFile a, b, other;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(other.open(d.file("o.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  RecordFile::Window w, elsewhere;
  ASSERT_EQ(a.window(1, 24, w), 0);  // records 1-3
  ASSERT_EQ(other.window(1, 80, elsewhere), 0);
  ASSERT_EQ(b.lock(5), 0);
  const RecordFile::Window both[] = {w, elsewhere};
  struct Case {
    const char* what;
    std::vector<RecordFile::WritePiece> pieces;
    int rc;
  } cases[] = {
      {"inside the window", {{1, "11111111", 8}, {3, "33333333", 8}}, plat::kErrNone},
      {"one piece on the lock outside it", {{3, "33333333", 8}, {5, "55555555", 8}}, plat::kErrLocked},
      {"a bad record number", {{2, "22222222", 8}, {0, "00000000", 8}}, plat::kErrBadRecordNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(a.writeBatch(c.pieces, both), c.rc);
  }
  char buf[8];
  ASSERT_EQ(b.read(1, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), "11111111");
  ASSERT_EQ(b.read(2, buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
  ASSERT_EQ(b.unlock(5), 0);
  // Another file's window holds nothing of this one: the lock on record 2 is met.
  ASSERT_EQ(b.lock(2), 0);
  const RecordFile::WritePiece two{2, "22222222", 8};
  EXPECT_EQ(a.writeBatch({&two, 1}, {&elsewhere, 1}), plat::kErrLocked);
}

// Pieces of a field inside records: the bytes from `skip` on are read, tested against other
// handles' locks and written, written straight or staged, and the rest of the record is left as it
// is. A window covers a piece by where its field lies, not by where its record starts.
TEST(RecordFile, BatchPiecesOfAFieldInsideTheRecords) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8), 0);
  for (std::int64_t n = 1; n <= 4; ++n) ASSERT_EQ(a.write(n, std::string(8, char('A' + n - 1)).data(), 8), 0);
  ASSERT_EQ(b.lock(3), 0);
  RecordFile::Window firstTwo;
  ASSERT_EQ(a.window(1, 16, firstTwo), 0);
  struct Case {
    const char* what;
    std::vector<RecordFile::WritePiece> pieces;
    bool throughWindow, staged;
    int rc;
    const char* file;  // the 32 bytes after the batch (the stage's view when staged)
  } cases[] = {
      {"fields of free records", {{1, "x", 1, 5}, {2, "yy", 2, 6}, {4, "z", 1, 0}}, false, false, plat::kErrNone,
       "AAAAAxAABBBBBByyCCCCCCCCzDDDDDDD"},
      {"a field of a locked record", {{1, "x", 1, 5}, {3, "q", 1, 7}}, false, false, plat::kErrLocked,
       "AAAAAxAABBBBBByyCCCCCCCCzDDDDDDD"},
      {"a skip that runs into the locked record", {{2, "qq", 2, 8}}, false, false, plat::kErrLocked,
       "AAAAAxAABBBBBByyCCCCCCCCzDDDDDDD"},
      {"the window's record, the field past it", {{2, "q", 1, 8}}, true, false, plat::kErrLocked,
       "AAAAAxAABBBBBByyCCCCCCCCzDDDDDDD"},
      {"inside the window", {{2, "w", 1, 0}, {1, "v", 1, 7}}, true, false, plat::kErrNone,
       "AAAAAxAvwBBBBByyCCCCCCCCzDDDDDDD"},
      {"staged", {{4, "s", 1, 3}, {1, "t", 1, 1}}, false, true, plat::kErrNone, "AtAAAxAvwBBBBByyCCCCCCCCzDDsDDDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::StagedWrites stage;
    if (c.staged) plat::setActiveStage(&stage);
    EXPECT_EQ(c.throughWindow ? a.writeBatch(c.pieces, {&firstTwo, 1}) : a.writeBatch(c.pieces), c.rc);
    std::string all(32, '.');
    std::vector<RecordFile::ReadPiece> reads;
    for (std::int64_t n : {1, 2, 4}) reads.push_back({n, &all[std::size_t(n - 1) * 8], 8});
    ASSERT_EQ(a.readBatch(reads), 0);
    ASSERT_EQ(b.read(3, &all[16], 8), 0);  // b's own lock
    EXPECT_EQ(all, c.file);
    if (c.staged) {
      plat::setActiveStage(nullptr);
      ASSERT_EQ(stage.files().size(), 1u);
      const auto& extents = stage.files().begin()->second.extents;
      EXPECT_EQ(extents.size(), 2u) << "only the two fields are staged";
      std::string onDisk(8, '.');
      ASSERT_EQ(b.read(4, onDisk.data(), 8), 0);
      EXPECT_EQ(onDisk, "zDDDDDDD");
    }
  }
  // A field read: only its bytes, and a locked record's field is refused.
  std::string field(2, '.');
  const RecordFile::ReadPiece free{2, field.data(), 2, 6}, locked{3, field.data(), 1, 7};
  ASSERT_EQ(a.readBatch({&free, 1}), 0);
  EXPECT_EQ(field, "yy");
  EXPECT_EQ(a.readBatch({&locked, 1}), plat::kErrLocked);
}

// Counts the calls that make pages of a mapping writable ahead, and the pages they name.
template <class Base>
class CountingPrepares : public Base {
 public:
  using Base::Base;
  int prepareStores(void* at, std::size_t len) override {
    ++calls;
    pages += static_cast<long>(len / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    return Base::prepareStores(at, len);
  }
  int calls = 0;
  long pages = 0;
};

// The file holds exactly `file` (its length too): read through the writing handle's mapping,
// through another handle, and from the file itself once both are closed.
void expectEverywhere(RecordFile& a, RecordFile& b, const std::string& path, const std::string& file) {
  std::string viaMap(file.size(), '.'), viaOther(file.size(), '.');
  const RecordFile::ReadPiece all{1, viaMap.data(), viaMap.size()};
  ASSERT_EQ(a.readBatch({&all, 1}), 0);
  EXPECT_TRUE(viaMap == file);
  ASSERT_EQ(b.read(1, viaOther.data(), viaOther.size()), 0);
  EXPECT_TRUE(viaOther == file);
  EXPECT_EQ(b.size(), static_cast<std::int64_t>(file.size()));
  a.close();
  b.close();
  EXPECT_TRUE(testsupport::readFileBytes(path) == file);
}

// A commit's scattered small pieces and a large one reach the file: read again through the same
// handle's mapping, through another handle and from the file itself, with the bytes between them
// kept.
TEST(RecordFile, CommittedPiecesReachTheFileAndTheMapping) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  std::string file(64 * 1024, 'o');
  ASSERT_EQ(a.write(1, file.data(), file.size()), 0);
  std::string warm(8, '.');
  const RecordFile::ReadPiece firstRead{1, warm.data(), warm.size()};
  ASSERT_EQ(a.readBatch({&firstRead, 1}), 0);  // the mapping is in use before the commit
  const std::string large(9000, 'L');
  std::vector<std::int64_t> offsets;
  std::vector<RecordFile::WritePiece> pieces;
  for (std::int64_t at = 100; at < 40000; at += 3001) {
    offsets.push_back(at);
    pieces.push_back({0, "x", 1});
    file[static_cast<std::size_t>(at)] = 'x';
  }
  offsets.push_back(50000);
  pieces.push_back({0, large.data(), large.size()});
  file.replace(50000, large.size(), large);
  ASSERT_EQ(a.writeCommitted(offsets, pieces), 0);
  expectEverywhere(a, b, d.file("r.qvx"), file);
}

// With a flush to follow, a commit writes every piece by pwrite, none through the mapping (a store
// would cost a write fault after the last flush, and in a file cached in large folios mark the
// whole folio dirty), and pieces that share a block, or lie in neighbouring blocks less than a
// block apart, go out in one call with the bytes between them as the file holds them now (another
// handle wrote some of them after the mapping had read the page); a block that no piece writes
// into is never written, and a run across the file's end lengthens it exactly.
TEST(RecordFile, CommittedPiecesBeforeAFlushGoOutByPwriteJoinedWithinABlock) {
  class Recording : public plat::ForwardingFileSystem {
   public:
    int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
      std::int64_t len = 0;
      for (int k = 0; k < count; ++k) len += static_cast<std::int64_t>(iov[k].iov_len);
      writes.emplace_back(off, off + len);
      return ForwardingFileSystem::pwritev(fd, iov, count, off);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> writes;  // [from, to)
  } recording;
  const std::int64_t block = sysconf(_SC_PAGESIZE);
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("m.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(b.open(d.file("m.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  std::string file(static_cast<std::size_t>(6 * block + 100), 'o');
  for (std::size_t i = 0; i < file.size(); i += 7) file[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(a.write(1, file.data(), file.size()), 0);
  std::string warm(file.size(), '.');
  const RecordFile::ReadPiece whole{1, warm.data(), warm.size()};
  ASSERT_EQ(a.readBatch({&whole, 1}), 0);  // mapped, as the planning reads left it
  // Between two pieces of block 0, after the mapping read it.
  ASSERT_EQ(b.write(2001, "NEW", 3), 0);
  file.replace(2000, 3, "NEW");
  struct At {
    std::int64_t off;
    std::string bytes;
  } const pieces[] = {
      {100, "m1"}, {1000, "m2"}, {3000, "m3"},  // block 0: one run
      {block + 2000, "m4"},                     // block 1, less than a block behind: joins
      {3 * block + 10, "m5"},                   // block 3, past an untouched block 2: a run of its own
      {6 * block + 90, "end"},                  // across the file's end
      {6 * block + 300, "past"},                // past it, in the same block: joins, zeros between
  };
  std::vector<std::int64_t> offsets;
  std::vector<RecordFile::WritePiece> written;
  for (const At& p : pieces) {
    offsets.push_back(p.off);
    written.push_back({0, p.bytes.data(), p.bytes.size()});
    const auto at = static_cast<std::size_t>(p.off);
    if (file.size() < at + p.bytes.size()) file.resize(at + p.bytes.size(), '\0');
    file.replace(at, p.bytes.size(), p.bytes);
  }
  plat::setFileSystem(&recording);
  ASSERT_EQ(a.writeCommitted(offsets, written, 6 * block + 100, true), 0);
  plat::setFileSystem(nullptr);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected{
      {100, block + 2002}, {3 * block + 10, 3 * block + 12}, {6 * block + 90, 6 * block + 304}};
  EXPECT_EQ(recording.writes, expected);
  expectEverywhere(a, b, d.file("m.qvx"), file);
}

// A commit's pieces of every size, with and without a flush to follow (without one, large pieces
// go into the mapping too and no page is let go): pieces inside the file, one across its end and
// one past it with a gap reach the file, which grows by exactly what they add, the gap reading
// zero. A file that another handle cut short after the handle learnt its length still gets every
// byte (a store past its end would be lost), and no byte past what the pieces write.
TEST(RecordFile, CommittedPiecesOfEverySizeReachTheFileAndLengthenItExactly) {
  struct Case {
    const char* what;
    bool flushes;
    std::int64_t cutTo;  // another handle cuts the file to this length first (-1: no cut)
  } cases[] = {
      {"a flush follows", true, -1},
      {"no flush follows", false, -1},
      {"no flush follows, the file cut short meanwhile", false, 20000},
      {"a flush follows, the file cut short meanwhile", true, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::NoFlushFileSystem noFlush;
    if (!c.flushes) plat::setFileSystem(&noFlush);
    {
      TempDir d;
      RecordFile a, b;
      ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
      ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
      std::string file(64 * 1024, 'o');
      for (std::size_t i = 0; i < file.size(); i += 7) file[i] = static_cast<char>('a' + i % 26);
      ASSERT_EQ(a.write(1, file.data(), file.size()), 0);
      std::string warm(file.size(), '.');
      const RecordFile::ReadPiece whole{1, warm.data(), warm.size()};
      ASSERT_EQ(a.readBatch({&whole, 1}), 0);  // the pages are mapped, as the planning reads left them
      if (c.cutTo >= 0) {
        ASSERT_EQ(b.truncate(c.cutTo), 0);
        file.resize(static_cast<std::size_t>(c.cutTo));
      }
      const std::string shifted(25856, 'S'), across(300, 'E'), past(2218, 'P');
      struct At {
        std::int64_t off;
        std::string bytes;
      } writes[] = {{100, "x"}, {4095, "yz"}, {30000, shifted}, {61000, "m"}, {65536 - 100, across},
                    {70000, past}};
      std::vector<std::int64_t> offsets;
      std::vector<RecordFile::WritePiece> pieces;
      for (const At& w : writes) {
        offsets.push_back(w.off);
        pieces.push_back({0, w.bytes.data(), w.bytes.size()});
        const auto at = static_cast<std::size_t>(w.off);
        if (file.size() < at + w.bytes.size()) file.resize(at + w.bytes.size(), '\0');
        file.replace(at, w.bytes.size(), w.bytes);
      }
      ASSERT_EQ(a.writeCommitted(offsets, pieces), 0);
      expectEverywhere(a, b, d.file("r.qvx"), file);
    }
    plat::setFileSystem(nullptr);
  }
}

// A commit with no flush to follow makes the pages it stores into writable first, where this
// handle has not lately: pieces a few pages apart or closer in one call for the run, a piece far
// from them in a call of its own (a store faulting into each page costs more than the call); stored
// again into the same pages, nothing is asked; the file cut short forgets its pages, so a commit
// into them after it is written anew asks again. The bytes are right every time.
TEST(RecordFile, ACommitMakesThePagesItStoresIntoWritableAheadInRunsOfNearPages) {
  CountingPrepares<plat::NoFlushFileSystem> counting;
  plat::ScopedFileSystem use(counting);
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  std::string file(static_cast<std::size_t>(256 * page), 'o');
  // Two pieces on pages 10 and 12 (one run, the page between made writable with them), one on
  // page 200, each small enough to be stored.
  const std::int64_t at[] = {10 * page + 5, 12 * page + 9, 200 * page + 100};
  struct Step {
    const char* what;
    bool cutAndWrite;  // a cuts the file to nothing and b writes it anew first
    char fill;
    int calls;
    long pages;
  } steps[] = {
      {"pages this handle never stored into", true, 'x', 2, 4},
      {"the same pages again", false, 'y', 0, 0},
      {"after the file was cut and written anew", true, 'z', 2, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.cutAndWrite) {
      ASSERT_EQ(a.truncate(0), 0);
      ASSERT_EQ(b.write(1, file.data(), file.size()), 0);
    }
    const std::string bytes(300, s.fill);
    std::vector<std::int64_t> offsets(std::begin(at), std::end(at));
    std::vector<RecordFile::WritePiece> pieces(offsets.size(), RecordFile::WritePiece{0, bytes.data(), bytes.size()});
    for (const std::int64_t off : offsets) file.replace(static_cast<std::size_t>(off), bytes.size(), bytes);
    counting.calls = 0;
    counting.pages = 0;
    ASSERT_EQ(a.writeCommitted(offsets, pieces), 0);
    EXPECT_EQ(counting.calls, s.calls);
    EXPECT_EQ(counting.pages, s.pages);
    std::string viaA(file.size(), '.'), viaB(file.size(), '.');
    ASSERT_EQ(a.read(1, viaA.data(), viaA.size()), 0);
    ASSERT_EQ(b.read(1, viaB.data(), viaB.size()), 0);
    EXPECT_TRUE(viaA == file && viaB == file);
  }
  expectEverywhere(a, b, d.file("r.qvx"), file);
}

// A commit with no flush to follow stores a file's single piece inside the file (a counters
// record, a directory's last record) into the mapping of a handle kept open from an earlier commit,
// after asking the file's length: it never costs a pwrite there, and a piece the file no longer holds (cut short by another handle since
// the change learnt its length, where a store into the last page would be lost without a fault)
// or one that lengthens it is written, so that the file ends exactly where its bytes do. A commit
// that holds the data set's lock under which its change learnt the length passes it as held, and
// the length is not asked again.
TEST(RecordFile, CommittedSinglePieceStoredOnlyInsideTheFileItsLengthShows) {
  class Counting : public plat::NoFlushFileSystem {
   public:
    int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
      ++writes;
      return NoFlushFileSystem::pwritev(fd, iov, count, off);
    }
    int size(int fd, std::int64_t& bytes, bool* isDir) override {
      ++sizes;
      return NoFlushFileSystem::size(fd, bytes, isDir);
    }
    int writes = 0, sizes = 0;
  };
  constexpr std::int64_t kLength = 5000, kMapped = std::int64_t{1} << 20;
  struct Case {
    const char* what;
    std::int64_t off, len;
    std::int64_t cutTo = -1;    // another handle cuts the file to this length first
    std::int64_t growTo = -1;   // another handle lengthens the file to this first (past the mapping)
    bool stored;                // no pwrite needed
    bool keptOpen = true;       // the handle wrote an earlier commit
    bool held = false;          // the commit holds the length it passes (not asked again)
  } cases[] = {
      {"inside the first page", 100, 4, -1, -1, true},
      {"ending at the file's end", kLength - 128, 128, -1, -1, true},
      {"inside the last page, short of its end", kLength - 10, 4, -1, -1, true},
      {"across the file's end", kLength - 2, 6, -1, -1, false},
      {"past the end behind a gap", kLength + 60, 708, -1, -1, false},
      {"inside the length the change saw, past the end of the file cut short", 4800, 4, 4500, -1, false},
      {"across the end of the mapping, the file lengthened meanwhile", kMapped - 2, 4, -1, kMapped + 4096, true},
      {"inside the file, through a handle opened for this change", 100, 4, -1, -1, false, false},
      {"inside the last page, the length held", kLength - 10, 4, -1, -1, true, true, true},
      {"past the end behind a gap, the length held", kLength + 60, 708, -1, -1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counting counting;
    plat::setFileSystem(&counting);
    {
      TempDir d;
      RecordFile a, b;
      ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
      ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
      std::string file(static_cast<std::size_t>(kLength), 'o');
      for (std::size_t i = 0; i < file.size(); i += 7) file[i] = static_cast<char>('a' + i % 26);
      ASSERT_EQ(a.write(1, file.data(), file.size()), 0);
      std::string warm(file.size(), '.');
      const RecordFile::ReadPiece whole{1, warm.data(), warm.size()};
      ASSERT_EQ(a.readBatch({&whole, 1}), 0);  // mapped, as the planning reads left it
      if (c.keptOpen) {
        const std::vector<std::int64_t> earlierAt = {7};
        const std::vector<RecordFile::WritePiece> earlier = {{0, file.data() + 7, 3}};
        ASSERT_EQ(a.writeCommitted(earlierAt, earlier, kLength), 0);
      }
      std::int64_t lengthBefore = kLength;
      if (c.growTo >= 0) {
        const std::string more(static_cast<std::size_t>(c.growTo - kLength), 'g');
        ASSERT_EQ(b.write(kLength + 1, more.data(), more.size()), 0);
        file += more;
        lengthBefore = c.growTo;
      }
      if (c.cutTo >= 0) {
        ASSERT_EQ(b.truncate(c.cutTo), 0);
        file.resize(static_cast<std::size_t>(c.cutTo));
      }
      const std::string bytes(static_cast<std::size_t>(c.len), 'W');
      const auto at = static_cast<std::size_t>(c.off);
      if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
      file.replace(at, bytes.size(), bytes);
      const std::vector<std::int64_t> offsets = {c.off};
      const std::vector<RecordFile::WritePiece> pieces = {{0, bytes.data(), bytes.size()}};
      counting.writes = counting.sizes = 0;
      ASSERT_EQ(a.writeCommitted(offsets, pieces, lengthBefore, c.held), 0);
      if (c.held) {
        EXPECT_EQ(counting.sizes, 0);
      }
      if (c.stored) {
        EXPECT_EQ(counting.writes, 0);
        if (!c.held) {
          EXPECT_GE(counting.sizes, 1);  // the length asked before the store
        }
      } else {
        EXPECT_EQ(counting.writes, 1);
      }
      expectEverywhere(a, b, d.file("r.qvx"), file);
    }
    plat::setFileSystem(nullptr);
  }
}

// A large piece written by pwrite lengthens the file in the middle of a batch; a later small piece
// that now lies inside the file but past the part of it mapped for this batch must still reach the
// file (and nothing else in memory).
TEST(RecordFile, WriteBatchStoresNothingPastItsMapping) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(a.write(1, std::string(100, '.').data(), 100), 0);
  const std::string big(5000, 'B');
  const std::int64_t far = std::int64_t{3} << 20, beyond = std::int64_t{2} << 20;
  const std::vector<RecordFile::WritePiece> pieces = {
      {1, "aaaaaaaa", 8}, {far + 1, big.data(), big.size()}, {9, "cccccccc", 8}, {beyond + 1, "dddddddd", 8}};
  ASSERT_EQ(a.writeBatch(pieces), 0);
  const std::pair<std::int64_t, std::string> expected[] = {
      {1, "aaaaaaaa"}, {9, "cccccccc"}, {beyond + 1, "dddddddd"}, {far + 1, "BBBBBBBB"}, {far + 4993, "BBBBBBBB"}};
  for (const auto& [pos, text] : expected) {
    char buf[8];
    ASSERT_EQ(b.read(pos, buf, 8), 0);
    EXPECT_EQ(std::string(buf, 8), text) << pos;
  }
  EXPECT_EQ(b.size(), far + 5000);
}

// The guard of the mapped copies takes SIGBUS over for the whole program: one that another program
// sends must still end it, as it did before the guard was put in place.
void mapThenReceiveBusError() {
  TempDir d;
  RecordFile f;
  char buf[8];
  const RecordFile::ReadPiece piece{1, buf, sizeof buf};
  if (f.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 8) != 0 || f.readBatch({&piece, 1}) != 0) _exit(2);
  kill(getpid(), SIGBUS);
  _exit(0);
}

TEST(RecordFileDeathTest, SentBusErrorStillEndsTheProgram) {
  EXPECT_EXIT(mapThenReceiveBusError(), testing::KilledBySignal(SIGBUS), "");
}

// Pieces gathered into one write land as their joined bytes would, also past the system's limit of
// pieces per call; a lock anywhere in the range or a bad record number writes nothing, and a
// staged change takes them as one write.
TEST(RecordFile, GatheredPiecesWriteAsTheirJoinedBytes) {
  TempDir d;
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 4), 0);
  ASSERT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 4), 0);
  std::vector<std::string> many;
  for (int i = 0; i < 2500; ++i) many.push_back(std::to_string(1000 + i));  // more pieces than IOV_MAX
  auto pieces = [](const std::vector<std::string>& texts) {
    std::vector<iovec> v;
    for (const std::string& t : texts) v.push_back({const_cast<char*>(t.data()), t.size()});
    return v;
  };
  auto joined = [](const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t;
    return all;
  };
  auto file = [&] {
    std::string bytes(static_cast<std::size_t>(b.size()), '?');
    EXPECT_EQ(b.read(1, bytes.data(), bytes.size()), 0);
    return bytes;
  };
  const std::vector<iovec> all = pieces(many);
  ASSERT_EQ(a.writeGather(2, all.data(), static_cast<int>(all.size())), 0);
  EXPECT_EQ(file(), std::string(4, '\0') + joined(many));
  EXPECT_EQ(a.size(), 4 + 4 * 2500);

  const std::string before = file();
  const std::vector<std::string> two{"abcd", "efgh"};
  const std::vector<iovec> twoPieces = pieces(two);
  ASSERT_EQ(b.lock(1001), 0);
  EXPECT_EQ(a.writeGather(1000, twoPieces.data(), 2), plat::kErrLocked);  // the lock meets the second piece
  EXPECT_EQ(a.writeGather(0, twoPieces.data(), 2), plat::kErrBadRecordNumber);
  ASSERT_EQ(b.unlock(1001), 0);
  EXPECT_EQ(file(), before);

  plat::StagedWrites stage;
  plat::setActiveStage(&stage);
  ASSERT_EQ(a.writeGather(3, twoPieces.data(), 2), 0);
  char back[8];
  ASSERT_EQ(a.read(3, back, 8), 0);
  EXPECT_EQ(std::string(back, 8), "abcdefgh");
  plat::setActiveStage(nullptr);
  EXPECT_EQ(file(), before);  // staged only
}

namespace {
// A file of five 4-byte records, open through two handles: the one that writes, and another
// whose locks it meets and through which what it wrote is read back.
struct FiveRecords {
  FiveRecords() {
    EXPECT_EQ(a.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 4), 0);
    EXPECT_EQ(b.open(d.file("r.qvx"), RecordFile::Access::ReadWrite, 4), 0);
  }
  TempDir d;
  RecordFile a, b;
  const std::string start = "AAAABBBBCCCCDDDDEEEE";
};
}  // namespace

// A move in place: both directions, tested against other handles' locks where no window holds the
// range, and left to the caller (nothing done) inside a stage or where the destination lies past
// the file's end; a record stored after it only inside the moved span. The same whichever way the
// bytes go: inside the mapping, by pwrite, or as the handle's timings choose.
TEST(RecordFile, MoveRecordsInPlaceOrLeavesItToTheCaller) {
  FiveRecords f;
  RecordFile &a = f.a, &b = f.b;
  const std::string& start = f.start;
  struct Case {
    const char* what;
    std::int64_t from, to, count;
    std::int64_t locked;  // record another handle locks (0 none)
    bool windowed, staged;
    int rc;
    bool moved;
    std::string after;
    std::int64_t thenAt = 0;  // record stored with "xxxx" after the move (0 none)
  } cases[] = {
      {"one place on", 2, 3, 2, 0, false, false, plat::kErrNone, true, "AAAABBBBBBBBCCCCEEEE"},
      {"one place back", 3, 2, 3, 0, false, false, plat::kErrNone, true, "AAAACCCCDDDDEEEEEEEE"},
      {"a lock in the range", 2, 3, 2, 4, false, false, plat::kErrLocked, false, start},
      {"a lock inside a tested window", 2, 3, 2, 4, true, false, plat::kErrNone, true, "AAAABBBBBBBBCCCCEEEE"},
      {"past the file's end", 4, 5, 2, 0, false, false, plat::kErrNone, false, start},
      {"inside a stage", 2, 3, 2, 0, false, true, plat::kErrNone, false, start},
      {"a bad record number", 0, 3, 2, 0, false, false, plat::kErrBadRecordNumber, false, start},
      {"one place on, the opened place then stored", 2, 3, 2, 0, false, false, plat::kErrNone, true,
       "AAAAxxxxBBBBCCCCEEEE", 2},
      {"one place back, the left place then stored", 3, 2, 3, 0, false, false, plat::kErrNone, true,
       "AAAACCCCDDDDEEEExxxx", 5},
      {"a record to store outside the moved span", 2, 3, 2, 0, false, false, plat::kErrNone, false, start, 5},
      {"a record to store inside a stage", 2, 3, 2, 0, false, true, plat::kErrNone, false, start, 2},
  };
  for (const auto way : {RecordFile::MoveWay::Mapping, RecordFile::MoveWay::Write, RecordFile::MoveWay::Ahead}) {
    SCOPED_TRACE(static_cast<int>(way));
    RecordFile::setMoveWay(way);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(a.truncate(0), 0);
      ASSERT_EQ(a.write(1, start.data(), start.size()), 0);
      RecordFile::Window w;
      if (c.windowed) {
        ASSERT_EQ(a.window(1, start.size(), w), 0);
      }
      if (c.locked) {
        ASSERT_EQ(b.lock(c.locked), 0);
      }
      plat::StagedWrites stage;
      if (c.staged) plat::setActiveStage(&stage);
      bool moved = !c.moved;
      const RecordFile::WritePiece then{c.thenAt, "xxxx", 4};
      EXPECT_EQ(a.moveRecords(c.from, c.to, c.count, {&w, c.windowed ? 1u : 0u}, moved, c.thenAt ? &then : nullptr),
                c.rc);
      if (c.staged) plat::setActiveStage(nullptr);
      if (c.locked) {
        ASSERT_EQ(b.unlock(c.locked), 0);
      }
      EXPECT_EQ(moved, c.moved);
      EXPECT_TRUE(stage.empty());
      std::string bytes(start.size(), '\0');
      ASSERT_EQ(b.read(1, bytes.data(), bytes.size()), 0);
      EXPECT_EQ(bytes, c.after);
      EXPECT_EQ(b.size(), static_cast<std::int64_t>(start.size()));
    }
  }
  RecordFile::setMoveWay(RecordFile::MoveWay::Ahead);
}

// A move makes the pages it writes writable first, in one call for them all (a store into each
// would fault), and only pages it has not made so lately: moved back over the same pages, it asks
// nothing. A file cut short forgets its cut pages: written anew, they are made writable again before
// the next move. The other ways ask nothing. The bytes are right every time.
TEST(RecordFile, AMoveMakesItsPagesWritableAheadOnceAndAgainWhenCut) {
  CountingPrepares<plat::ForwardingFileSystem> counting(plat::fs());
  plat::ScopedFileSystem use(counting);
  TempDir d;
  constexpr int kRecord = 1024, kRecords = 1024;  // 1 MB
  const long kPages = kRecord * kRecords / sysconf(_SC_PAGESIZE);
  RecordFile a, b;
  ASSERT_EQ(a.open(d.file("t.qvx"), RecordFile::Access::ReadWrite, kRecord), 0);
  ASSERT_EQ(b.open(d.file("t.qvx"), RecordFile::Access::ReadWrite, kRecord), 0);
  std::string start(static_cast<std::size_t>(kRecord) * kRecords, '\0');
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<char>('a' + i / kRecord % 26);
  const std::string on = start.substr(0, kRecord) + start.substr(0, start.size() - kRecord);
  const std::string back = start.substr(0, start.size() - kRecord) + start.substr(start.size() - 2 * kRecord, kRecord);
  struct Step {
    const char* what;
    bool cutAndWrite;  // the file cut to nothing through a and written anew through b first
    RecordFile::MoveWay way;
    bool forward;  // every record but the last one place on, or back
    int calls;
    long pages;
  } steps[] = {
      {"into pages a's mapping holds none of", true, RecordFile::MoveWay::Ahead, true, 1, kPages},
      {"back over the same pages", false, RecordFile::MoveWay::Ahead, false, 0, 0},
      {"after the file was cut and written anew", true, RecordFile::MoveWay::Ahead, true, 1, kPages},
      {"a plain memmove", true, RecordFile::MoveWay::Mapping, true, 0, 0},
      {"by pwrite", true, RecordFile::MoveWay::Write, true, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.cutAndWrite) {
      ASSERT_EQ(a.truncate(0), 0);
      ASSERT_EQ(b.write(1, start.data(), start.size()), 0);
    }
    RecordFile::setMoveWay(s.way);
    counting.calls = 0;
    counting.pages = 0;
    bool moved = false;
    EXPECT_EQ(a.moveRecords(s.forward ? 1 : 2, s.forward ? 2 : 1, kRecords - 1, {}, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_EQ(counting.calls, s.calls);
    EXPECT_EQ(counting.pages, s.pages);
    std::string bytes(start.size(), '\0');
    ASSERT_EQ(b.read(1, bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(bytes == (s.forward ? on : back));
  }
  RecordFile::setMoveWay(RecordFile::MoveWay::Ahead);
}

// Small pieces stored through a tested window write what writeBatch would: into the file where no
// stage is active, into the stage where one is; a piece outside the window is tested as a batch
// (another handle's lock there fails it, nothing written) and one past the file's end lengthens it.
TEST(RecordFile, ScatteredStoresWriteWhatABatchWrites) {
  FiveRecords f;
  struct Case {
    const char* what;
    std::vector<std::int64_t> records;  // each written with "xxxx", then the next with "yyyy", ...
    std::int64_t locked;                // record another handle locks (0 none)
    bool staged;
    int rc;
    std::string after;  // the file's bytes afterwards
  } cases[] = {
      {"inside the window, in their order", {4, 1, 4}, 0, false, plat::kErrNone, "yyyyBBBBCCCCzzzzEEEE"},
      {"a lock in the window counts for nothing", {2}, 2, false, plat::kErrNone, "AAAAxxxxCCCCDDDDEEEE"},
      {"inside a stage", {2, 3}, 0, true, plat::kErrNone, f.start},
      {"outside the window where a lock lies", {2, 5}, 5, false, plat::kErrLocked, f.start},
      {"past the file's end", {2, 7}, 0, false, plat::kErrNone, "AAAAxxxxCCCCDDDDEEEE" + std::string(4, '\0') + "yyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(f.a.truncate(0), 0);
    ASSERT_EQ(f.a.write(1, f.start.data(), f.start.size()), 0);
    RecordFile::Window w;
    ASSERT_EQ(f.a.window(1, 16, w), 0);  // records 1 to 4
    if (c.locked) {
      ASSERT_EQ(f.b.lock(c.locked), 0);
    }
    std::vector<std::string> bytes;
    for (std::size_t i = 0; i < c.records.size(); ++i) bytes.push_back(std::string(4, static_cast<char>('x' + i)));
    std::vector<RecordFile::WritePiece> pieces;
    for (std::size_t i = 0; i < c.records.size(); ++i) pieces.push_back({c.records[i], bytes[i].data(), 4});
    plat::StagedWrites stage;
    if (c.staged) plat::setActiveStage(&stage);
    EXPECT_EQ(w.storeScattered(pieces), c.rc);
    if (c.staged) {
      char back[8];
      ASSERT_EQ(f.a.read(2, back, 8), 0);
      EXPECT_EQ(std::string(back, 8), "xxxxyyyy");
      plat::setActiveStage(nullptr);
      EXPECT_FALSE(stage.empty());
    }
    if (c.locked) {
      ASSERT_EQ(f.b.unlock(c.locked), 0);
    }
    std::string file(static_cast<std::size_t>(f.b.size()), '\0');
    ASSERT_EQ(f.b.read(1, file.data(), file.size()), 0);
    EXPECT_EQ(file, c.after);
  }
}

// One field of each record of a run, read through a window as record-by-record field reads read
// it: in one pass inside the window, and where the run leaves the window, its file's length or the
// file as it stands (a stage), the way each record's read goes.
TEST(RecordFile, FieldsOfARunReadAsRecordByRecord) {
  FiveRecords f;
  const std::string start = "A0a0B1b1C2c2D3d3E4e4";
  struct Case {
    const char* what;
    std::int64_t first, count;
    std::int64_t locked;  // record another handle locks (0 none)
    bool staged;          // record 3 changed to "Zzzz" in a stage first
    int rc;
    std::string fields;  // bytes 2 and 3 of each record
  } cases[] = {
      {"inside the window", 2, 3, 0, false, plat::kErrNone, "1b2c3d"},
      {"past the window, nothing locked", 3, 3, 0, false, plat::kErrNone, "2c3d4e"},
      {"past the window onto a locked record", 3, 3, 5, false, plat::kErrLocked, ""},
      {"a lock inside the window counts for nothing", 1, 2, 2, false, plat::kErrNone, "0a1b"},
      {"past the file's end", 4, 3, 0, false, plat::kErrNone, std::string("3d4e") + std::string(2, '\0')},
      {"inside a stage", 2, 3, 0, true, plat::kErrNone, "1bzz3d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(f.a.truncate(0), 0);
    ASSERT_EQ(f.a.write(1, start.data(), start.size()), 0);
    RecordFile::Window w;
    ASSERT_EQ(f.a.window(1, 16, w), 0);  // records 1 to 4
    if (c.locked) {
      ASSERT_EQ(f.b.lock(c.locked), 0);
    }
    plat::StagedWrites stage;
    if (c.staged) {
      plat::setActiveStage(&stage);
      ASSERT_EQ(f.a.writeBatch({{{3, "Zzzz", 4}}}), 0);
    }
    std::string fields(static_cast<std::size_t>(c.count) * 2, '.');
    EXPECT_EQ(w.readParts(c.first, c.count, 1, fields.data(), 2), c.rc);
    if (c.rc == plat::kErrNone) { EXPECT_EQ(fields, c.fields); }
    if (c.staged) plat::setActiveStage(nullptr);
    if (c.locked) {
      ASSERT_EQ(f.b.unlock(c.locked), 0);
    }
  }
}

// Inside a staged change (its writer holds the data set's lock) a file's ranges are tested for
// other programs' locks once: the second range tests the whole file, and where nothing is locked
// in it no range of that change is tested again. A lock another program holds still refuses
// every read and write that meets it, and only those, whether it lies on the first range, a later
// one, beside one or elsewhere in the file; outside a change every access is tested, and a new
// change tests again what an earlier one found free.
TEST(RecordFile, StagedChangeTestsAFileOnceAndStillMeetsEveryOtherProgramsLock) {
  class CountingTests : public plat::ForwardingFileSystem {
   public:
    int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) override {
      ++tests;
      return ForwardingFileSystem::testLock(fd, start, len, held);
    }
    int tests = 0;
  };
  struct Access {
    bool write;
    std::int64_t record;  // of 100 bytes
    int rc;
  };
  constexpr std::int64_t kNone = -1;
  struct Case {
    const char* what;
    std::int64_t lockFrom, lockLen;  // another program's lock, taken before the change (kNone: none)
    bool staged;
    std::vector<Access> accesses;
    int tests;  // lock tests made (-1: not counted)
  } cases[] = {
      {"nothing locked: the first range, then the whole file once", kNone, 0, true,
       {{false, 3, 0}, {true, 3, 0}, {true, 9, 0}, {false, 50, 0}, {true, 2000, 0}}, 2},
      {"nothing locked, outside a change: every access", kNone, 0, false,
       {{false, 3, 0}, {true, 3, 0}, {true, 9, 0}, {false, 50, 0}}, 4},
      {"the first range locked", 250, 10, true, {{false, 3, 70}, {true, 3, 70}, {true, 9, 0}, {false, 4, 0}}, -1},
      {"a later range locked", 850, 1, true, {{false, 3, 0}, {true, 3, 0}, {true, 9, 70}, {false, 9, 70}, {true, 10, 0}},
       -1},
      {"a lock beside the ranges, touching neither", 300, 100, true,
       {{true, 3, 0}, {true, 5, 0}, {false, 4, 70}, {true, 3, 0}, {false, 5, 0}}, -1},
      {"a lock elsewhere in the file", 500000, 8, true, {{false, 3, 0}, {true, 9, 0}, {true, 70, 0}, {false, 5000, 0}, {false, 5001, 70}},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string path = d.file("r.qvx");
    testsupport::writeFileBytes(path, std::string(10000, 'o'));
    testsupport::Child holder;
    if (c.lockFrom != kNone) {
      holder = testsupport::startChild("holdByteRange",
                                       {path, std::to_string(c.lockFrom), std::to_string(c.lockLen)});
      ASSERT_TRUE(holder.waitForLine("locked"));
    }
    CountingTests counting;
    plat::ScopedFileSystem use(counting);
    RecordFile f;
    ASSERT_EQ(f.open(path, RecordFile::Access::ReadWrite, 100), 0);
    plat::StagedWrites stage;
    if (c.staged) plat::setActiveStage(&stage);
    counting.tests = 0;
    for (const Access& a : c.accesses) {
      char buf[100] = {'w'};
      EXPECT_EQ(a.write ? f.write(a.record, buf, sizeof buf) : f.read(a.record, buf, sizeof buf), a.rc)
          << (a.write ? "write " : "read ") << a.record;
    }
    if (c.tests >= 0) { EXPECT_EQ(counting.tests, c.tests); }
    plat::setActiveStage(nullptr);
    if (c.staged) { EXPECT_TRUE(testsupport::readFileBytes(path) == std::string(10000, 'o')); }  // nothing written
    if (holder.pid() > 0) {
      holder.say("go");
      EXPECT_EQ(holder.wait(), 0);
    }
  }

  // A range found free in one change is tested again in the next, and meets a lock taken between.
  TempDir d;
  const std::string path = d.file("r.qvx");
  RecordFile f;
  ASSERT_EQ(f.open(path, RecordFile::Access::ReadWrite, 100), 0);
  char buf[100] = {};
  plat::StagedWrites first, second;
  plat::setActiveStage(&first);
  ASSERT_EQ(f.write(3, buf, sizeof buf), 0);
  ASSERT_EQ(f.write(7, buf, sizeof buf), 0);  // the whole file found free
  plat::setActiveStage(nullptr);
  auto holder = testsupport::startChild("holdByteRange", {path, "250", "1"});
  ASSERT_TRUE(holder.waitForLine("locked"));
  plat::setActiveStage(&second);
  EXPECT_EQ(f.write(7, buf, sizeof buf), 0);
  EXPECT_EQ(f.write(3, buf, sizeof buf), plat::kErrLocked);
  plat::setActiveStage(nullptr);
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
}

// The commit's before-images read in one batch give, range for range, what reading each range on
// its own gives and what the file holds (zeros past its end): ranges apart, touching, overlapping,
// in any order, empty, past the end, across the end of the part of the file mapped before another
// handle lengthened it, in a page that another handle cut away; never what a change staged.
TEST(RecordFile, CommittedRangesReadInOneBatchAsOneByOne) {
  constexpr std::int64_t kMapped = std::int64_t{1} << 20;  // the least a handle maps
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::size_t>> ranges;  // offset, length
    std::int64_t growTo = -1;  // another handle lengthens the file to this after the mapping is made
    std::int64_t cutTo = -1;   // another handle cuts it to this
    bool stagedOver = false;   // a change staged over the ranges, still active while reading
  } cases[] = {
      {"apart", {{10, 4}, {5000, 100}, {40000, 3000}}},
      {"touching and overlapping, out of order", {{200, 50}, {100, 100}, {150, 80}, {0, 1}}},
      {"empty ranges among them", {{7, 0}, {9, 3}, {60000, 0}}},
      {"past the end and across it", {{69990, 20}, {70000, 5}, {90000, 8}}},
      {"across the end of the mapping, the file lengthened", {{kMapped - 6, 12}, {kMapped + 5000, 30}, {3, 3}},
       kMapped + 9000},
      {"in a page cut away, the last page and before", {{50000, 10}, {9000, 200}, {30, 10}}, -1, 9100},
      {"a change staged over them", {{10, 4}, {5000, 100}}, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string path = d.file("r.qvx");
    std::string file(70000, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    testsupport::writeFileBytes(path, file);
    RecordFile a, b;
    ASSERT_EQ(a.open(path, RecordFile::Access::ReadWrite, 0), 0);
    ASSERT_EQ(b.open(path, RecordFile::Access::ReadWrite, 0), 0);
    char warm[8];
    ASSERT_EQ(a.readCommitted(0, warm, sizeof warm), 0);  // mapped as the change's planning left it
    if (c.growTo >= 0) {
      const std::string more(static_cast<std::size_t>(c.growTo) - file.size(), 'G');
      ASSERT_EQ(b.write(static_cast<std::int64_t>(file.size()) + 1, more.data(), more.size()), 0);
      file += more;
    }
    if (c.cutTo >= 0) {
      ASSERT_EQ(b.truncate(c.cutTo), 0);
      file.resize(static_cast<std::size_t>(c.cutTo));
    }
    plat::StagedWrites stage;
    if (c.stagedOver) {
      plat::setActiveStage(&stage);
      for (const auto& [off, len] : c.ranges) ASSERT_EQ(a.write(off + 1, std::string(len, 'S').data(), len), 0);
    }
    std::vector<std::int64_t> offsets;
    std::vector<std::string> batched, single;
    for (const auto& [off, len] : c.ranges) {
      offsets.push_back(off);
      batched.emplace_back(len, '?');
      single.emplace_back(len, '!');
    }
    std::vector<RecordFile::ReadPiece> pieces;
    for (std::string& s : batched) pieces.push_back({0, s.data(), s.size()});
    if (c.stagedOver) {
      EXPECT_EQ(a.readCommitted(offsets, pieces), plat::kErrBadFileMode);  // only once the change is done
      plat::setActiveStage(nullptr);
    }
    ASSERT_EQ(a.readCommitted(offsets, pieces), 0);
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      const auto [off, len] = c.ranges[i];
      SCOPED_TRACE(off);
      ASSERT_EQ(a.readCommitted(off, single[i].data(), len), 0);
      std::string expected(len, '\0');
      const auto at = static_cast<std::size_t>(off);
      if (at < file.size()) expected.replace(0, std::min(len, file.size() - at), file.substr(at, len));
      EXPECT_TRUE(batched[i] == expected);
      EXPECT_TRUE(single[i] == expected);
    }
  }
}

// A handle moved into another inside a staged change brings no length it learnt before the change
// as the file's: the change records the length the file has (a journal that recorded a stale one
// would cut the file back to it on a rollback).
TEST(RecordFile, AHandleMovedInsideAStagedChangeBringsNoStaleLength) {
  TempDir d;
  const std::string path = d.file("r.qvx");
  testsupport::writeFileBytes(path, std::string(100, 'a'));
  RecordFile a, b;
  ASSERT_EQ(a.open(path, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(a.size(), 100);  // learnt before the change
  testsupport::writeFileBytes(path, std::string(200, 'b'));
  plat::StagedWrites stage;
  plat::setActiveStage(&stage);
  ASSERT_EQ(b.open(path, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(b.size(), 200);  // learnt in it
  b = std::move(a);
  ASSERT_EQ(b.write(1, "x", 1), 0);
  ASSERT_NE(stage.find(path), nullptr);
  EXPECT_EQ(stage.find(path)->realSize, 200);
  EXPECT_EQ(b.size(), 200);
  plat::setActiveStage(nullptr);
}

// Inside a call scope a handle asks each length once, its own writes counted in; the scope's end,
// a stage, or a scope of its own make it ask again. A length grown by another handle meanwhile
// only sends the pieces past it to pwrite: the file gets the same bytes.
TEST(RecordFile, ACallScopeAsksALengthOnceWhileItLives) {
  class CountingLengths : public plat::ForwardingFileSystem {
   public:
    int size(int fd, std::int64_t& bytes, bool* isDir) override {
      ++asked;
      return ForwardingFileSystem::size(fd, bytes, isDir);
    }
    int asked = 0;
  } counting;
  if (!counting.mappedWrites()) GTEST_SKIP() << "no mapped writes here";
  plat::ScopedFileSystem use(counting);
  TempDir d;
  const std::string path = d.file("r.qvx");
  testsupport::writeFileBytes(path, std::string(64, '.'));  // records 1-8
  RecordFile a, b;
  ASSERT_EQ(a.open(path, RecordFile::Access::ReadWrite, 8), 0);
  ASSERT_EQ(b.open(path, RecordFile::Access::ReadWrite, 8), 0);
  const RecordFile::WritePiece ones[] = {{1, "11111111", 8}, {2, "22222222", 8}};
  const RecordFile::WritePiece threes[] = {{3, "33333333", 8}, {4, "44444444", 8}};
  const RecordFile::WritePiece past[] = {{9, "99999999", 8}, {10, "AAAAAAAA", 8}};
  int before = counting.asked;
  {
    RecordFile::CallScope call;
    ASSERT_EQ(a.writeBatch(ones), 0);
    EXPECT_EQ(counting.asked, before + 1);
    ASSERT_EQ(a.writeBatch(threes), 0);
    bool moved = false;
    ASSERT_EQ(a.moveRecords(1, 5, 2, {}, moved), 0);  // records 5-6 = 1-2
    EXPECT_TRUE(moved);
    EXPECT_EQ(a.sizeInCall(), 64);
    EXPECT_EQ(counting.asked, before + 1) << "asked again in the same call";
    {
      RecordFile::CallScope inner;
      EXPECT_EQ(a.sizeInCall(), 64);
      EXPECT_EQ(counting.asked, before + 2) << "an inner call asks on its own";
    }
    // Grown by another handle: this one's length is short, and what lies past it goes by pwrite.
    ASSERT_EQ(b.writeBatch(past), 0);
    const RecordFile::WritePiece late[] = {{7, "77777777", 8}, {9, "xxxxxxxx", 8}};
    ASSERT_EQ(a.writeBatch(late), 0);
  }
  before = counting.asked;
  EXPECT_EQ(a.sizeInCall(), 80);
  EXPECT_EQ(counting.asked, before + 1) << "no scope, no length kept";
  {
    plat::StagedWrites stage;
    plat::setActiveStage(&stage);
    RecordFile::CallScope call;
    before = counting.asked;
    a.sizeInCall();
    a.sizeInCall();
    EXPECT_EQ(counting.asked, before + 2) << "a stage keeps its own lengths";
    plat::setActiveStage(nullptr);
  }
  EXPECT_EQ(testsupport::readFileBytes(path), "11111111222222223333333344444444" "1111111122222222" "77777777"
                                              "........" "xxxxxxxx" "AAAAAAAA");
}
