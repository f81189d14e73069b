#include "common/foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/fault_filesystem.h"
#include "platform/core/fileinfo.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/ini.h"
#include "platform/core/recfile.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;
using testsupport::TempDir;
using testsupport::writeFileBytes;

namespace {

constexpr std::int64_t kSec = 1'000'000'000;

bool readOnly(const std::string& path) {
  bool ro = false;
  plat::isReadOnly(path, ro);
  return ro;
}

plat::FileTimes timesOf(const std::string& path) {
  plat::FileTimes t;
  plat::getFileTimes(path, t);
  return t;
}

}  // namespace

TEST(CopyFileKeepTime, CopyCarriesContentTimesAndReadOnly) {
  TempDir dir;
  const std::string src = dir.file("DHEAD.QVX"), dst = dir.file("DHEAD.BAK");
  writeFileBytes(src, std::string("\x01\x02slip\0data", 11));
  // Times with milliseconds: the copy keeps them to the millisecond.
  plat::FileTimes t;
  t.accessNs = 1'600'000'000 * kSec + 123'000'000;
  t.writeNs = 1'500'000'000 * kSec + 987'000'000;
  ASSERT_TRUE(plat::setFileTimes(src, t));
  ASSERT_TRUE(plat::setReadOnly(src, true));
  writeFileBytes(dst, "an older backup that is longer than the source");

  ASSERT_TRUE(Fnc_CopyFileKeepTime(src, dst, 0));
  EXPECT_EQ(timesOf(dst).accessNs, t.accessNs);  // before reading the copy moves its access time
  EXPECT_EQ(timesOf(dst).writeNs, t.writeNs);
  EXPECT_EQ(readFileBytes(dst), readFileBytes(src));
  EXPECT_TRUE(readOnly(dst));
  std::int32_t attr = 0;
  Fnc_GetFileAttr(dst, attr);
  EXPECT_EQ(attr, kAttrReadOnly);

  // In the mode of a file made in its folder, the copy of the read-only source (a backup on a disc
  // restored) is writable, with the source's bytes and write time all the same.
  const std::string restored = dir.file("DHEAD.NEW");
  int error = -1;
  ASSERT_TRUE(Fnc_CopyFileKeepTime(src, restored, 0, error, CopiedMode::AsMade));
  EXPECT_EQ(error, plat::kErrNone);
  EXPECT_FALSE(readOnly(restored));
  EXPECT_EQ(timesOf(restored).writeNs, t.writeNs);
  EXPECT_EQ(readFileBytes(restored), readFileBytes(src));

  // A copy of a writable source over a writable destination is writable again.
  const std::string src2 = dir.file("GOODS.QVX"), dst2 = dir.file("GOODS.BAK");
  writeFileBytes(src2, "goods");
  writeFileBytes(dst2, "old");
  ASSERT_TRUE(Fnc_CopyFileKeepTime(src2, dst2, 0));
  EXPECT_EQ(readFileBytes(dst2), "goods");
  EXPECT_FALSE(readOnly(dst2));
}

// Times before 1970, as a file unpacked from an old archive can carry: with a fraction of a second
// as well (to the millisecond, as every copy keeps them), the copy still keeps them.
TEST(CopyFileKeepTime, TimesBefore1970AreKept) {
  TempDir dir;
  const std::string src = dir.file("SPRINT.QVX"), dst = dir.file("SPRINT.BAK");
  writeFileBytes(src, "layout");
  for (const std::int64_t writeNs : {-86'400 * kSec, -86'400 * kSec - 250'000'000, std::int64_t{-1'000'000}}) {
    SCOPED_TRACE(writeNs);
    const plat::FileTimes t{0, -2 * kSec - 500'000'000, writeNs};
    ASSERT_TRUE(plat::setFileTimes(src, t));
    ASSERT_TRUE(Fnc_CopyFileKeepTime(src, dst, 0));
    EXPECT_EQ(timesOf(dst).writeNs, writeNs);
    EXPECT_EQ(timesOf(dst).accessNs, t.accessNs);
  }
}

namespace {

// The real file system, noting the longest single read and write handed to it.
class LongestTransfer : public plat::ForwardingFileSystem {
 public:
  int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) override {
    longestRead = std::max(longestRead, len);
    return ForwardingFileSystem::pread(fd, buf, len, off, got);
  }
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    std::size_t len = 0;
    for (int i = 0; i < count; ++i) len += iov[i].iov_len;
    longestWrite = std::max(longestWrite, len);
    return ForwardingFileSystem::pwritev(fd, iov, count, off);
  }
  std::size_t longestRead = 0, longestWrite = 0;
};

}  // namespace

// A data file is copied a piece at a time: a slip line file of some gigabytes (years of slips) was
// read whole into memory for its backup, which ended the management program where the memory ran
// out. The copy holds every byte, a last piece cut short included.
TEST(CopyFileKeepTime, ALargeFileIsCopiedAPieceAtATime) {
  TempDir dir;
  const std::string src = dir.file("DMEISAI.QVX"), dst = dir.file("DMEISAI.BAK");
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string bytes(3 * kPiece + 77, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4093);
  writeFileBytes(src, bytes);
  LongestTransfer counted;
  {
    plat::ScopedFileSystem use(counted);
    ASSERT_TRUE(Fnc_CopyFileKeepTime(src, dst, 0));
  }
  EXPECT_TRUE(readFileBytes(dst) == bytes);
  EXPECT_LE(counted.longestRead, kPiece);
  EXPECT_LE(counted.longestWrite, kPiece);
  EXPECT_FALSE(Fnc_FileExists(dir.file("*.copy-*")));
}

TEST(CopyFileKeepTime, RefusalsLeaveTheDestinationAsItWas) {
  TempDir dir;
  const std::string src = dir.file("TOKUI.QVX");
  writeFileBytes(src, "customers");
  struct Case {
    const char* what;
    std::string source, destination;
    std::int32_t failIfExists;
    std::function<void(const std::string& dst)> prepare;  // may leave a handle open in `held`
  };
  plat::RecordFile held;
  const Case cases[] = {
      {"empty source name", "", dir.file("a.BAK"), 0, nullptr},
      {"empty destination name", src, "", 0, nullptr},
      {"missing source", dir.file("NONE.QVX"), dir.file("b.BAK"), 0, nullptr},
      {"read-only destination", src, dir.file("c.BAK"), 0,
       [](const std::string& d) {
         writeFileBytes(d, "keep me");
         plat::setReadOnly(d, true);
       }},
      {"existing destination with fail-if-exists", src, dir.file("d.BAK"), 1,
       [](const std::string& d) { writeFileBytes(d, "keep me"); }},
      {"destination open in a program", src, dir.file("e.BAK"), 0,
       [&](const std::string& d) {
         writeFileBytes(d, "keep me");
         held.open(d, plat::RecordFile::Access::ReadWrite, 256);
       }},
      {"source open in a program", src, dir.file("f.BAK"), 0,
       [&](const std::string& d) {
         writeFileBytes(d, "keep me");
         held.open(src, plat::RecordFile::Access::ReadWrite, 256);
       }},
  };
  for (const Case& c : cases) {
    if (c.prepare) c.prepare(c.destination);
    const std::string before = readFileBytes(c.destination);
    EXPECT_FALSE(Fnc_CopyFileKeepTime(c.source, c.destination, c.failIfExists)) << c.what;
    if (!c.destination.empty()) {
      EXPECT_EQ(readFileBytes(c.destination), before) << c.what;
    }
    held.close();
  }
  // No half-made copies are left beside the destinations.
  int entries = 0;
  for (const char* n : {"a.BAK", "b.BAK", "c.BAK", "d.BAK", "e.BAK", "f.BAK"}) entries += Fnc_FileExists(dir.file(n));
  EXPECT_EQ(entries, 4);
  EXPECT_FALSE(Fnc_FileExists(dir.file("*.copy-*")));
}

TEST(FileHelpers, AttributesExistenceAndTimes) {
  TempDir dir;
  const std::string file = dir.file("KANRI.QVX"), ro = dir.file("MENU.EXE"), missing = dir.file("NONE.QVX");
  writeFileBytes(file, "x");
  writeFileBytes(ro, "y");
  plat::setReadOnly(ro, true);

  const struct {
    std::string path;
    std::int32_t attr;
    bool exists;
  } cases[] = {
      {file, kAttrNormal, true},
      {ro, kAttrReadOnly, true},
      {dir.path(), kAttrDirectory, true},
      {missing, -1, false},
      {dir.file("*.QVX"), -1, true},
      {dir.file("KANRI.?VX"), -1, true},
      {dir.file("*.BAK"), -1, false},
  };
  for (const auto& c : cases) {
    std::int32_t attr = 0;
    EXPECT_TRUE(Fnc_GetFileAttr(c.path, attr)) << c.path;
    EXPECT_EQ(attr, c.attr) << c.path;
    EXPECT_EQ(Fnc_FileExists(c.path), c.exists) << c.path;
  }

  // Clearing the read-only bit the way the launcher does before it replaces a program file.
  EXPECT_TRUE(Fnc_SetFileAttr(ro, 0));
  EXPECT_FALSE(readOnly(ro));
  EXPECT_FALSE(Fnc_SetFileAttr(missing, 0));

  // A local time written is read back unchanged; the creation time is not settable but not an error.
  const Typ_SystemTime when{.wYear = 2023, .wMonth = 11, .wDayOfWeek = 3, .wDay = 15, .wHour = 8, .wMinute = 30,
                            .wSecond = 5, .wMilliseconds = 250};
  for (std::int16_t kind : {kFileTimeAccess, kFileTimeWrite}) {
    ASSERT_TRUE(Fnc_SetFileTime(file, kind, when)) << kind;
    Typ_SystemTime back;
    ASSERT_TRUE(Fnc_GetFileTime(file, kind, back)) << kind;
    EXPECT_EQ(back, when) << kind;
  }
  const std::int64_t writeBefore = timesOf(file).writeNs;
  EXPECT_TRUE(Fnc_SetFileTime(file, kFileTimeCreation, Typ_SystemTime{.wYear = 2001, .wMonth = 1, .wDay = 1}));
  EXPECT_EQ(timesOf(file).writeNs, writeBefore);

  Typ_SystemTime t;
  EXPECT_FALSE(Fnc_GetFileTime(missing, kFileTimeWrite, t));
  plat::setReadOnly(ro, true);
  EXPECT_FALSE(Fnc_SetFileTime(ro, kFileTimeWrite, when));
  EXPECT_FALSE(Fnc_SetFileTime(file, kFileTimeWrite, Typ_SystemTime{.wYear = 2023, .wMonth = 2, .wDay = 30}));
}

TEST(WriteIni, CreatesWhatIsMissingAndChangesOnlyItsKey) {
  TempDir dir;
  const std::string ini = dir.file("DazuriZ3.INI");
  ASSERT_TRUE(Fnc_WriteIni(ini, "FILE", "FOLDER", "/srv/data"));
  EXPECT_EQ(plat::ini::readString(ini, "FILE", "FOLDER"), "/srv/data");

  writeFileBytes(ini, "; settings\r\n[FILE]\r\nFOLDER=/old\r\nCLEATE=ON\r\n[OTHER]\r\nFOLDER=/other\r\n");
  ASSERT_TRUE(Fnc_WriteIni(ini, "FILE", "FOLDER", "/new"));
  EXPECT_EQ(readFileBytes(ini), "; settings\r\n[FILE]\r\nFOLDER=/new\r\nCLEATE=ON\r\n[OTHER]\r\nFOLDER=/other\r\n");

  const std::string none = dir.file("NONE.INI");
  EXPECT_FALSE(Fnc_WriteIni(none, "FILE", "  ", "x"));
  EXPECT_FALSE(Fnc_FileExists(none));
}
