// The file-system door: one mapping of errors (only another program's lock is 70), the
// fault-injecting implementation failing or stopping at a chosen operation, and staged writes
// that a record file reads back before any of them reaches its file.
#include "platform/core/filesystem.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/filecopy.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/staged_writes.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using plat::RecordFile;

TEST(FileSystemDoor, OneMappingOfErrorsWhereOnlyALockIs70) {
  struct Case {
    int errnum;
    int expected;
  } cases[] = {{ENOENT, plat::kErrFileNotFound}, {ENOTDIR, plat::kErrPathNotFound}, {EACCES, plat::kErrAccess},
               {EPERM, plat::kErrAccess},        {EROFS, plat::kErrReadOnlyFs},        {EISDIR, plat::kErrAccess},
               {EAGAIN, plat::kErrOther + EAGAIN}, {EIO, plat::kErrOther + EIO},
               {ENOSPC, plat::kErrDiskFull}, {EDQUOT, plat::kErrDiskFull}, {EEXIST, plat::kErrExists}};
  for (const Case& c : cases) EXPECT_EQ(plat::errorFromErrno(c.errnum), c.expected) << c.errnum;

  // Opening: a missing file, a missing folder, a path through a file, a folder: open failures.
  testsupport::TempDir dir;
  testsupport::writeFileBytes(dir.file("plain"), "x");
  ::mkdir(dir.file("sub").c_str(), 0777);
  struct Open {
    std::string path;
    RecordFile::Access access;
    int expected;
  } opens[] = {{dir.file("missing"), RecordFile::Access::Read, plat::kErrFileNotFound},
               {dir.file("nofolder/x"), RecordFile::Access::ReadWrite, plat::kErrPathNotFound},
               {dir.file("plain/x"), RecordFile::Access::ReadWrite, plat::kErrPathNotFound},
               {dir.file("sub"), RecordFile::Access::ReadWrite, plat::kErrAccess}};
  for (const Open& o : opens) {
    RecordFile f;
    EXPECT_EQ(f.open(o.path, o.access, 8), o.expected) << o.path;
  }
}

// What a path or an open file is, as stat tells it: the kind, length, permission bits and the
// device and inode pair that tells one file from another (the kept journal file is recognised by
// it); a missing path, or one through a file, is no error and does not exist.
TEST(FileSystemDoor, PathsAndOpenFilesDescribedAsStatDescribesThem) {
  testsupport::TempDir d;
  const std::string file = d.file("a.qvx"), folder = d.file("sub"), link = d.file("l");
  testsupport::writeFileBytes(file, std::string(5000, 'x'));
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    bool noFollow, exists;
  } cases[] = {{file, false, true},          {folder, false, true},
               {link, false, true},          {link, true, true},
               {d.file("missing"), false, false}, {file + "/below", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.noFollow ? " (the link itself)" : ""));
    plat::PathInfo pi;
    ASSERT_EQ(plat::fs().info(c.path, pi, c.noFollow), plat::kErrNone);
    EXPECT_EQ(pi.exists, c.exists);
    if (!c.exists) continue;
    struct stat st{};
    ASSERT_EQ(c.noFollow ? ::lstat(c.path.c_str(), &st) : ::stat(c.path.c_str(), &st), 0);
    EXPECT_EQ(pi.isDir, S_ISDIR(st.st_mode));
    EXPECT_EQ(pi.isFile, S_ISREG(st.st_mode));
    EXPECT_EQ(pi.size, st.st_size);
    EXPECT_EQ(pi.mode, st.st_mode & 07777);
    EXPECT_EQ(pi.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(pi.inode, static_cast<std::uint64_t>(st.st_ino));
  }
  for (const std::string& p : {file, folder}) {
    SCOPED_TRACE(p);
    int fd = -1;
    ASSERT_EQ(plat::fs().open(p, plat::kOpenRead, fd), plat::kErrNone);
    std::int64_t bytes = -1;
    bool isDir = false;
    EXPECT_EQ(plat::fs().size(fd, bytes, &isDir), plat::kErrNone);
    struct stat st{};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(bytes, st.st_size);
    EXPECT_EQ(isDir, S_ISDIR(st.st_mode));
    plat::fs().close(fd);
  }
  std::int64_t bytes = 0;
  EXPECT_EQ(plat::fs().size(-1, bytes), plat::kErrOther + EBADF);
}

// The length of an open file, asked with and without its kind, as fstat tells it at that moment:
// whatever another descriptor or another process did to the file since it was opened. A folder
// is one only where the kind is asked (its end is no length, so reading a folder whole fails as
// it did), a pipe has none, and a bad descriptor is an error either way. A file system put in
// place by a test that fails the question hands its error to the callers.
// A link under a file's name is never opened, nor a file made through a dangling one: a link
// planted in a data folder would have the suite read and write where it points. The folders on the
// way may be links (the data folder is often reached through one), and a file the clerk names from
// outside is opened through a link when asked.
TEST(FileSystemDoor, ALinkInTheLastPartOfAPathIsNotFollowed) {
  testsupport::TempDir d;
  const std::string target = d.file("target"), link = d.file("GOODS.QVX"), dangling = d.file("TOKUI.QVX");
  testsupport::writeFileBytes(target, "outside");
  ::mkdir(d.file("real").c_str(), 0777);
  testsupport::writeFileBytes(d.file("real/KANRI.QVX"), "kanri");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(d.file("made-through").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(::symlink(d.file("real").c_str(), d.file("folder-link").c_str()), 0);
  for (unsigned flags : {unsigned{plat::kOpenRead}, unsigned{plat::kOpenReadWrite},
                         unsigned{plat::kOpenReadWrite | plat::kOpenCreate | plat::kOpenTruncate}}) {
    SCOPED_TRACE(flags);
    int fd = -1;
    EXPECT_EQ(plat::fs().open(link, flags, fd), plat::kErrLink);
    EXPECT_EQ(plat::fs().open(dangling, flags, fd), plat::kErrLink);
  }
  RecordFile f;
  EXPECT_EQ(f.open(link, RecordFile::Access::ReadWrite, 256), plat::kErrLink);
  EXPECT_EQ(plat::fs().writeWhole(link, "written through"), plat::kErrLink);
  EXPECT_EQ(testsupport::readFileBytes(target), "outside");
  EXPECT_EQ(::access(d.file("made-through").c_str(), F_OK), -1);
  std::string bytes;
  EXPECT_EQ(plat::fs().readWhole(link, bytes), plat::kErrLink);
  EXPECT_EQ(plat::fs().readWhole(link, bytes, plat::kOpenFollowLink), plat::kErrNone);
  EXPECT_EQ(bytes, "outside");
  EXPECT_EQ(f.open(d.file("folder-link/KANRI.QVX"), RecordFile::Access::ReadWrite, 256), plat::kErrNone);
}

// A rename that keeps its target renames only where nothing is, and leaves whatever is there as it
// was (a file, a folder, a link, a dangling one) with the file still under its own name, through
// the door and the test file systems alike.
TEST(FileSystemDoor, ARenameThatKeepsItsTargetLeavesWhateverIsThere) {
  testsupport::TempDir d;
  testsupport::writeFileBytes(d.file("clerk.xlsx"), "the clerk's");
  ::mkdir(d.file("folder.xlsx").c_str(), 0777);
  ASSERT_EQ(::symlink(d.file("clerk.xlsx").c_str(), d.file("link.xlsx").c_str()), 0);
  ASSERT_EQ(::symlink(d.file("gone").c_str(), d.file("dangling.xlsx").c_str()), 0);
  plat::FaultFileSystem faults;
  plat::ForwardingFileSystem forwarding;
  for (plat::FileSystem* f : {&plat::posixFileSystem(), static_cast<plat::FileSystem*>(&faults),
                              static_cast<plat::FileSystem*>(&forwarding)}) {
    testsupport::writeFileBytes(d.file(".part"), "new");
    for (const char* taken : {"clerk.xlsx", "folder.xlsx", "link.xlsx", "dangling.xlsx"}) {
      EXPECT_EQ(f->renameNoReplace(d.file(".part"), d.file(taken)), plat::kErrExists) << taken;
      EXPECT_EQ(testsupport::readFileBytes(d.file(".part")), "new") << taken;
    }
    EXPECT_EQ(testsupport::readFileBytes(d.file("clerk.xlsx")), "the clerk's");
    EXPECT_TRUE(std::filesystem::is_directory(d.file("folder.xlsx")));
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("link.xlsx")));
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("dangling.xlsx")));
    EXPECT_FALSE(std::filesystem::exists(d.file("gone")));
    ASSERT_EQ(f->renameNoReplace(d.file(".part"), d.file("free.xlsx")), plat::kErrNone);
    EXPECT_EQ(testsupport::readFileBytes(d.file("free.xlsx")), "new");
    EXPECT_FALSE(std::filesystem::exists(d.file(".part")));
    std::filesystem::remove(d.file("free.xlsx"));
  }
  EXPECT_EQ(faults.log(), std::vector<std::string>(5, "rename .part"));
}

// A writer stopped between making its new file beside the target and renaming it in (a kill, a
// power cut) leaves that file behind, and nothing else would ever remove it. The next replace of the
// same target, by the file door or by the copy, removes those of its own naming whose process is
// gone; a live writer's (this process's, a child's, another user's), a link or a folder under such a
// name, any other spelling, another file's temporaries and anything outside the folder stay.
TEST(FileSystemDoor, AReplaceOrCopyRemovesWhatStoppedWritersLeftOfItsTargetAndNothingElse) {
  const pid_t running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Ender {
    pid_t pid;
    ~Ender() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } endRunning{running};
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended), self = std::to_string(::getpid());
  const std::string T = "DazuriZ3.INI";

  enum Kind { File, Link, Folder };
  const struct {
    std::string name;  // under the target's folder
    Kind kind;
    bool removed;
  } cases[] = {
      {T + ".copy-" + dead + "-1", File, true},
      {T + ".copy-" + dead + "-4294967295", File, true},
      {T + ".copy-" + self + "-7", File, false},
      {T + ".copy-" + std::to_string(running) + "-3", File, false},
      {T + ".copy-1-2", File, false},  // init: alive, and not this user's unless run as root
      {T + ".copy-" + dead + "-2", Link, false},
      {T + ".copy-" + dead + "-5", Folder, false},
      {T + ".copy-0" + dead + "-1", File, false},
      {T + ".copy-" + dead + "-01", File, false},
      {T + ".copy-+" + dead + "-1", File, false},
      {T + ".copy--" + dead + "-1", File, false},
      {T + ".copy-" + dead + "-1-1", File, false},
      {T + ".copy-" + dead + "-1.bak", File, false},
      {T + ".copy-" + dead + "-", File, false},
      {T + ".copy-" + dead, File, false},
      {T + ".copy-" + dead + "-4294967296", File, false},
      {T + ".copy-2147483648-1", File, false},
      {"OTHER.INI.copy-" + dead + "-1", File, false},
      {"X" + T + ".copy-" + dead + "-1", File, false},
      {"dazuriz3.ini.copy-" + dead + "-1", File, false},
      {"." + T + ".copy-" + dead + "-1", File, false},
      {"sub/" + T + ".copy-" + dead + "-1", File, false},
      {"../" + T + ".copy-" + dead + "-1", File, false},
  };
  const std::vector<std::pair<const char*, std::function<bool(const std::string&, const std::string&)>>> writers = {
      {"replaceWhole",
       [](const std::string&, const std::string& target) {
         return plat::fs().replaceWhole(target, "new") == plat::kErrNone;
       }},
      {"replaceWithCopy", [](const std::string& source, const std::string& target) {
         return plat::replaceWithCopy(source, target);
       }}};
  for (const auto& [writer, write] : writers) {
    SCOPED_TRACE(writer);
    testsupport::TempDir d;
    const std::string folder = d.file("prog"), target = folder + "/" + T, victim = d.file("victim");
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/sub").c_str(), 0700);
    testsupport::writeFileBytes(target, "old");
    testsupport::writeFileBytes(victim, "the clerk's own");
    testsupport::writeFileBytes(d.file("source"), "new");
    for (const auto& c : cases) {
      const std::string p = folder + "/" + c.name;
      if (c.kind == File) testsupport::writeFileBytes(p, "left");
      if (c.kind == Link) {
        ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0);
      }
      if (c.kind == Folder) {
        ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
        testsupport::writeFileBytes(p + "/inside", "left");
      }
    }
    ASSERT_TRUE(write(d.file("source"), target));
    EXPECT_EQ(testsupport::readFileBytes(target), "new");
    struct stat st{};
    for (const auto& c : cases) {
      const std::string p = folder + "/" + c.name;
      EXPECT_EQ(::lstat(p.c_str(), &st) != 0, c.removed) << c.name;
      if (c.kind == Link) {
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
      }
      if (c.kind == Folder) {
        EXPECT_EQ(testsupport::readFileBytes(p + "/inside"), "left") << c.name;
      }
    }
    EXPECT_EQ(testsupport::readFileBytes(victim), "the clerk's own");
  }
}

// The base name a file lying in a folder records another file of that folder under: a plain name,
// or a whole path whose folder is that folder however spelt; anything leading elsewhere is no name.
TEST(FileSystemDoor, NamesRecordedInAFolderAreOnlyItsOwn) {
  testsupport::TempDir d;
  const std::string folder = d.file("data");
  ::mkdir(folder.c_str(), 0777);
  ::mkdir((folder + "/sub").c_str(), 0777);
  ASSERT_EQ(::symlink(folder.c_str(), d.file("alias").c_str()), 0);
  const struct {
    std::string recorded, name;
  } cases[] = {
      {"GOODS.QVX", "GOODS.QVX"},
      {folder + "/GOODS.QVX", "GOODS.QVX"},
      {d.file("alias") + "/GOODS.QVX", "GOODS.QVX"},
      {folder + "/sub/../GOODS.QVX", "GOODS.QVX"},
      {d.file("GOODS.QVX"), ""},
      {folder + "/../GOODS.QVX", ""},
      {folder + "/sub/GOODS.QVX", ""},
      {d.file("nowhere") + "/GOODS.QVX", ""},
      {"../GOODS.QVX", ""},
      {"sub/GOODS.QVX", ""},
      {"..", ""},
      {".", ""},
      {folder + "/", ""},
      {folder + "/..", ""},
      {"", ""},
      {std::string("GOODS.QVX\0x", 11), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::nameInFolder(folder, c.recorded), c.name) << c.recorded;
}

TEST(FileSystemDoor, LengthOfAnOpenFileAsFstatTellsIt) {
  testsupport::TempDir d;
  const std::string file = d.file("f.qvx"), folder = d.file("sub");
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  // A folder on tmpfs has no end to seek to, where a folder on a disk has one.
  testsupport::TempDir shm("/dev/shm");
  auto byOther = [&](auto change) {
    const int other = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    change(other);
    ::close(other);
  };
  struct Case {
    const char* what;
    std::function<void()> change;  // done after the descriptor was opened
    const std::string* folder = nullptr;  // opened instead of the file
  } cases[] = {
      {"empty", [] {}},
      {"grown by another descriptor", [&] { byOther([](int fd) { ASSERT_EQ(::pwrite(fd, "abc", 3, 70000), 3); }); }},
      {"grown by another process",
       [&] {
         const pid_t child = ::fork();
         if (child == 0) {
           const int fd = ::open(file.c_str(), O_RDWR);
           _exit(fd >= 0 && ::pwrite(fd, "xy", 2, 123456) == 2 ? 0 : 1);
         }
         int status = 0;
         ASSERT_EQ(::waitpid(child, &status, 0), child);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       }},
      {"cut short by another descriptor", [&] { byOther([](int fd) { ASSERT_EQ(::ftruncate(fd, 17), 0); }); }},
      {"a folder", [] {}, &folder},
      {"a folder on tmpfs", [] {}, &shm.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.folder) testsupport::writeFileBytes(file, "");
    int fd = -1;
    ASSERT_EQ(plat::fs().open(c.folder ? *c.folder : file, plat::kOpenRead, fd), plat::kErrNone);
    std::int64_t bytes = -1;
    ASSERT_EQ(plat::fs().size(fd, bytes), plat::kErrNone);  // the position a length may move
    c.change();
    struct stat st{};
    ASSERT_EQ(::fstat(fd, &st), 0);
    bool isDir = !c.folder;
    ASSERT_EQ(plat::fs().size(fd, bytes, &isDir), plat::kErrNone);
    EXPECT_EQ(bytes, st.st_size);
    EXPECT_EQ(isDir, c.folder != nullptr);
    if (!c.folder) {
      ASSERT_EQ(plat::fs().size(fd, bytes), plat::kErrNone);
      EXPECT_EQ(bytes, st.st_size);
      // The length asked moved nothing that a read depends on.
      std::string back(static_cast<std::size_t>(st.st_size), '?');
      std::size_t got = 0;
      ASSERT_EQ(plat::fs().pread(fd, back.data(), back.size(), 0, got), plat::kErrNone);
      EXPECT_EQ(got, back.size());
      EXPECT_TRUE(back == testsupport::readFileBytes(file));
    }
    plat::fs().close(fd);
  }
  std::string whole;
  EXPECT_EQ(plat::fs().readWhole(folder, whole), plat::kErrAccess);

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::write(pipeEnds[1], "zz", 2), 2);
  for (bool askKind : {false, true}) {
    std::int64_t bytes = -1;
    bool isDir = true;
    EXPECT_EQ(plat::fs().size(pipeEnds[0], bytes, askKind ? &isDir : nullptr), plat::kErrNone) << askKind;
    struct stat st{};
    ASSERT_EQ(::fstat(pipeEnds[0], &st), 0);
    EXPECT_EQ(bytes, st.st_size);
    if (askKind) { EXPECT_FALSE(isDir); }
    EXPECT_EQ(plat::fs().size(-1, bytes, askKind ? &isDir : nullptr), plat::kErrOther + EBADF) << askKind;
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  class FailingLength : public plat::ForwardingFileSystem {
   public:
    int size(int, std::int64_t&, bool*) override { return plat::kErrOther + EIO; }
  } failing;
  plat::ScopedFileSystem use(failing);
  testsupport::writeFileBytes(file, "0123456789");
  EXPECT_EQ(plat::fs().readWhole(file, whole), plat::kErrOther + EIO);
  RecordFile f;
  ASSERT_EQ(f.open(file, RecordFile::Access::ReadWrite, 0), plat::kErrNone);
  EXPECT_EQ(f.size(), -1);
  EXPECT_EQ(f.recordCount(), 0);
}

// Writes larger than the system is asked for at once go out in several calls, each ending at a
// 64 kB boundary of the file: whatever their pieces and offset, the file ends up holding them whole.
TEST(FileSystemDoor, LargeWritesLandWholeWhateverTheirPiecesAndOffset) {
  testsupport::TempDir d;
  const std::string file = d.file("big.qvx");
  std::mt19937 rng(5);
  struct Case {
    const char* what;
    std::int64_t offset;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {"one megabyte from the start", 0, {std::size_t{1} << 20}},
      {"just over the limit, unaligned", 1000, {65536, 1}},
      {"pieces crossing several boundaries", 65535, {1, 65536, 0, 131071, 3, 200000}},
      {"more pieces than one call takes", 12345, std::vector<std::size_t>(1500, 100)},
      {"a boundary at every piece's end", 65536, {65536, 65536, 65536}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeFileBytes(file, std::string(70000, '.'));
    std::vector<std::string> bytes;
    std::vector<iovec> iov;
    std::string want = testsupport::readFileBytes(file);
    std::int64_t at = c.offset;
    for (std::size_t len : c.pieces) {
      std::string b(len, '\0');
      for (char& ch : b) ch = static_cast<char>(rng());
      if (want.size() < static_cast<std::size_t>(at) + len) want.resize(static_cast<std::size_t>(at) + len, '\0');
      want.replace(static_cast<std::size_t>(at), len, b);
      at += static_cast<std::int64_t>(len);
      bytes.push_back(std::move(b));
    }
    for (std::string& b : bytes) iov.push_back({b.data(), b.size()});
    int fd = -1;
    ASSERT_EQ(plat::fs().open(file, plat::kOpenReadWrite, fd), plat::kErrNone);
    EXPECT_EQ(plat::fs().pwritev(fd, iov.data(), static_cast<int>(iov.size()), c.offset), plat::kErrNone);
    plat::fs().close(fd);
    EXPECT_TRUE(testsupport::readFileBytes(file) == want);
  }
}

TEST(FileSystemDoor, FaultsFailOrStopAtTheChosenOperation) {
  testsupport::TempDir dir;
  const std::string p = dir.file("f");
  auto writeThree = [&] {
    int fd = -1;
    plat::fs().open(p, plat::kOpenReadWrite | plat::kOpenCreate | plat::kOpenTruncate, fd);  // operation 1
    int rc[3];
    for (int i = 0; i < 3; ++i) rc[i] = plat::fs().pwrite(fd, &"abc"[i], 1, i);  // 2, 3, 4
    plat::fs().dataSync(fd);                                                      // 5
    plat::fs().close(fd);
    return rc[1];
  };
  plat::FaultFileSystem faults;
  plat::ScopedFileSystem use(faults);
  faults.reset();
  writeThree();
  EXPECT_EQ(faults.operations(), 5);
  EXPECT_EQ(faults.log()[1], "write f");
  EXPECT_EQ(testsupport::readFileBytes(p), "abc");

  faults.arm(plat::FaultFileSystem::Mode::Fail, 3);
  EXPECT_NE(writeThree(), plat::kErrNone);
  EXPECT_EQ(testsupport::readFileBytes(p), std::string("a\0c", 3));  // only the failed one missing

  faults.arm(plat::FaultFileSystem::Mode::Crash, 3);
  EXPECT_EQ(writeThree(), plat::kErrNone);  // the stopped program does not learn of it
  EXPECT_TRUE(faults.crashed());
  EXPECT_EQ(testsupport::readFileBytes(p), "a");  // nothing from the stop on
}

// Flushing many files side by side, again and again through the same threads: every call comes
// back, with the first error in the order of the files; a child forked after the threads were made
// (it has none of them) flushes too instead of waiting on them for ever.
TEST(FileSystemDoor, FilesFlushedSideBySideReportTheFirstErrorAndWorkInAForkedChild) {
  testsupport::TempDir dir;
  std::vector<int> fds;
  for (int i = 0; i < 40; ++i) {
    int fd = -1;
    ASSERT_EQ(plat::fs().open(dir.file("f" + std::to_string(i)), plat::kOpenReadWrite | plat::kOpenCreate, fd),
              plat::kErrNone);
    ASSERT_EQ(plat::fs().pwrite(fd, "x", 1, i), plat::kErrNone);
    fds.push_back(fd);
  }
  int closed = -1;
  ASSERT_EQ(plat::fs().open(dir.file("closed"), plat::kOpenReadWrite | plat::kOpenCreate, closed), plat::kErrNone);
  plat::fs().close(closed);
  struct Case {
    std::size_t count;
    int badAt;  // the place of a closed descriptor, or -1
  } cases[] = {{2, -1}, {15, -1}, {40, -1}, {3, -1}, {15, 9}, {15, 0}, {40, 39}, {15, -1}};
  for (const Case& c : cases) {
    std::vector<int> these(fds.begin(), fds.begin() + static_cast<std::ptrdiff_t>(c.count));
    if (c.badAt >= 0) these[static_cast<std::size_t>(c.badAt)] = closed;
    EXPECT_EQ(plat::fs().dataSyncAll(these.data(), these.size()),
              c.badAt >= 0 ? plat::errorFromErrno(EBADF) : plat::kErrNone)
        << c.count << " files, closed one at " << c.badAt;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(plat::fs().dataSyncAll(fds.data(), 20) == plat::kErrNone ? 0 : 1);
  int status = -1;
  // Flushes on a disk the other tests keep busy may take seconds.
  if (!testsupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the child's flush did not come back";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : fds) plat::fs().close(fd);
}

// A descriptor handed over to be closed soon is closed (a journal's every save would otherwise
// leak one until the program runs out), in a forked child too, which has none of the parent's
// threads.
TEST(FileSystemDoor, DescriptorsClosedSoonAreClosedInParentAndForkedChild) {
  testsupport::TempDir dir;
  auto closedSoon = [](int fd) {
    return testsupport::waitUntil([fd] { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; });
  };
  auto openUnlinked = [&](const std::string& name) {
    int fd = -1;
    EXPECT_EQ(plat::fs().open(dir.file(name), plat::kOpenReadWrite | plat::kOpenCreate, fd), plat::kErrNone);
    EXPECT_EQ(plat::fs().pwrite(fd, std::string(65536, 'j').data(), 65536, 0), plat::kErrNone);
    EXPECT_EQ(plat::fs().unlink(dir.file(name)), plat::kErrNone);
    return fd;
  };
  for (int round = 0; round < 3; ++round) {  // again through the same thread
    const int fd = openUnlinked("j" + std::to_string(round));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat::fs().closeSoon(fd), plat::kErrNone);
    EXPECT_TRUE(closedSoon(fd)) << "round " << round;
  }
  EXPECT_NE(plat::fs().closeSoon(-1), plat::kErrNone);

  const int inChild = openUnlinked("child");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(plat::fs().closeSoon(inChild) == plat::kErrNone && closedSoon(inChild) ? 0 : 1);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  plat::fs().close(inChild);
}

TEST(StagedWrites, RecordFilesReadTheStageAndTheFileStaysUntouched) {
  testsupport::TempDir dir;
  const std::string p = dir.file("f");
  testsupport::writeFileBytes(p, "0123456789");
  RecordFile f;
  ASSERT_EQ(f.open(p, RecordFile::Access::ReadWrite, 0), 0);
  plat::StagedWrites stage;
  plat::setActiveStage(&stage);
  struct Write {
    std::int64_t pos;
    std::string bytes;
  } writes[] = {{3, "ab"}, {5, "cd"}, {2, "X"}, {12, "YZ"}, {9, "Q"}, {1, "start"}};
  std::string expected = "0123456789";
  for (const Write& w : writes) {
    ASSERT_EQ(f.write(w.pos, w.bytes.data(), w.bytes.size()), 0);
    const auto at = static_cast<std::size_t>(w.pos - 1);
    if (expected.size() < at + w.bytes.size()) expected.resize(at + w.bytes.size(), '\0');
    expected.replace(at, w.bytes.size(), w.bytes);
    std::string back(expected.size(), '?');
    ASSERT_EQ(f.read(1, back.data(), back.size()), 0);
    EXPECT_EQ(back, expected) << w.pos;
    EXPECT_EQ(f.size(), static_cast<std::int64_t>(expected.size()));
  }
  EXPECT_EQ(stage.find(p)->extents.size(), 3u);  // bytes 1-6, 9 and 12-13: touching runs merged
  ASSERT_EQ(f.truncate(4), 0);
  std::string back(6, '?');
  ASSERT_EQ(f.read(1, back.data(), back.size()), 0);
  EXPECT_EQ(back, std::string("star\0\0", 6));
  EXPECT_EQ(f.size(), 4);
  plat::setActiveStage(nullptr);
  EXPECT_EQ(testsupport::readFileBytes(p), "0123456789");
  EXPECT_EQ(f.size(), 10);
}

// Writes, overlapping and touching one another, growing pieces that lie behind others in the
// stage's buffer, cuts and regrowth, over more files than a stage keeps room for, each stage
// checked against the bytes a plain string per file holds: every read of every file sees exactly
// them, its length too, and the pieces stay in order, neither overlapping nor touching.
TEST(StagedWrites, ReadsSeeEveryWriteAndCutAsAPlainCopyOfTheFilesWould) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int files = round == 1 ? 80 : 6;
    std::vector<std::string> paths, model;
    for (int f = 0; f < files; ++f) {
      paths.push_back("/data/folder/of/the/set/FILE" + std::to_string(f % 10) + "S" + std::to_string(f / 10) +
                      ".QVX");
      model.push_back(std::string(static_cast<std::size_t>(pick(3000)), 'o'));
    }
    const std::vector<std::string> original = model;
    std::vector<bool> met(paths.size(), false);
    plat::StagedWrites stage;
    for (int step = 0; step < 3000; ++step) {
      const auto f = static_cast<std::size_t>(pick(files));
      std::string& m = model[f];
      const std::int64_t real = met[f] ? -1 : static_cast<std::int64_t>(m.size());
      met[f] = true;
      if (pick(20) == 0) {
        const auto bytes = static_cast<std::size_t>(pick(static_cast<int>(m.size()) + 200));
        stage.truncate(paths[f], real, static_cast<std::int64_t>(bytes));
        m.resize(bytes, '\0');
      } else {
        // Mostly short writes near one another (records and their neighbours), now and then a
        // long one over several, or appended at the end.
        const auto off = static_cast<std::size_t>(pick(20) == 0 ? static_cast<int>(m.size()) : pick(4000));
        const auto len = static_cast<std::size_t>(pick(10) == 0 ? 1 + pick(900) : 1 + pick(40));
        std::string bytes(len, static_cast<char>('A' + step % 26));
        stage.write(paths[f], real, static_cast<std::int64_t>(off), bytes.data(), len);
        if (m.size() < off + len) m.resize(off + len, '\0');
        m.replace(off, len, bytes);
      }
      if (step % 50 != 0) continue;
      for (std::size_t g = 0; g < paths.size(); ++g) {
        if (!met[g]) continue;
        const plat::StagedWrites::File* sf = stage.find(paths[g]);
        ASSERT_NE(sf, nullptr);
        ASSERT_EQ(stage.sizeOf(paths[g], 0), static_cast<std::int64_t>(model[g].size())) << paths[g];
        // The file's bytes beneath the stage (what it held at first, zeros past its end), which
        // the stage must hide wherever it wrote or cut.
        std::string seen = original[g];
        seen.resize(model[g].size() + 16, '\0');
        stage.overlay(paths[g], 0, seen.data(), seen.size());
        ASSERT_TRUE(seen == model[g] + std::string(16, '\0')) << paths[g] << " step " << step;
        std::int64_t lastEnd = -1;
        for (const auto& [off, bytes] : sf->extents) {
          ASSERT_GT(off, lastEnd) << "pieces in order, neither overlapping nor touching";
          lastEnd = off + static_cast<std::int64_t>(bytes.size());
        }
      }
    }
  }
}

// A handle finds its file in the stage by itself once it has written there; closed and opened
// again on another file (the same object, so the same address), it must stage there, and reads
// through a second handle on the first file still see that file's own staged bytes.
TEST(StagedWrites, AHandleOpenedAgainOnAnotherFileStagesThere) {
  testsupport::TempDir dir;
  const std::string f = dir.file("f"), g = dir.file("g");
  testsupport::writeFileBytes(f, "ffffffff");
  testsupport::writeFileBytes(g, "gggggggg");
  RecordFile h, other;
  ASSERT_EQ(h.open(f, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(other.open(f, RecordFile::Access::ReadWrite, 0), 0);
  plat::StagedWrites stage;
  plat::setActiveStage(&stage);
  ASSERT_EQ(h.write(2, "AA", 2), 0);
  ASSERT_EQ(h.close(), 0);
  ASSERT_EQ(h.open(g, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(h.write(3, "BBBBBBBBBB", 10), 0);
  std::string viaH(12, '.'), viaOther(8, '.');
  ASSERT_EQ(h.read(1, viaH.data(), viaH.size()), 0);
  ASSERT_EQ(other.read(1, viaOther.data(), viaOther.size()), 0);
  EXPECT_EQ(h.size(), 12);
  EXPECT_EQ(other.size(), 8);
  plat::setActiveStage(nullptr);
  EXPECT_EQ(viaH, "ggBBBBBBBBBB");
  EXPECT_EQ(viaOther, "fAAfffff");
  ASSERT_NE(stage.find(f), nullptr);
  EXPECT_EQ(stage.find(f)->handle, nullptr) << "closed: it no longer serves the commit";
  ASSERT_NE(stage.find(g), nullptr);
  EXPECT_EQ(stage.find(g)->handle, &h);
  EXPECT_EQ(testsupport::readFileBytes(f), "ffffffff");
  EXPECT_EQ(testsupport::readFileBytes(g), "gggggggg");
}

// A handle that looked for its file in the stage and found none remembers how far it looked: what
// another handle stages for that file later, before or after other files, must still show through
// it, and so must its own file's bytes when it is opened again on another file.
TEST(StagedWrites, AHandleThatFoundNothingStillSeesWhatIsStagedLater) {
  testsupport::TempDir dir;
  const std::string f = dir.file("f"), g = dir.file("g"), h = dir.file("h");
  for (const std::string& p : {f, g, h}) testsupport::writeFileBytes(p, "........");
  RecordFile reader, writer, third;
  ASSERT_EQ(reader.open(f, RecordFile::Access::Read, 0), 0);
  ASSERT_EQ(writer.open(f, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(third.open(g, RecordFile::Access::ReadWrite, 0), 0);
  plat::StagedWrites stage;
  plat::setActiveStage(&stage);
  auto seen = [](RecordFile& r) {
    std::string b(8, '?');
    return r.read(1, b.data(), b.size()) == 0 ? b : std::string("read failed");
  };
  struct Step {
    RecordFile* by;
    std::int64_t pos;
    const char* bytes;
    std::string readerSees;
  } steps[] = {
      {nullptr, 0, "", "........"},     // nothing staged yet
      {&third, 1, "G", "........"},     // another file staged: still nothing of f's
      {&writer, 2, "W", ".W......"},    // f staged behind it by another handle
      {&third, 3, "g", ".W......"},     // more of the other file
      {&writer, 8, "Z", ".W.....Z"},    // and f again
  };
  for (const Step& s : steps) {
    if (s.by) { ASSERT_EQ(s.by->write(s.pos, s.bytes, 1), 0); }
    EXPECT_EQ(seen(reader), s.readerSees) << "after writing " << s.bytes;
  }
  // The reader's record of where it looked must not carry over to another file.
  ASSERT_EQ(reader.close(), 0);
  ASSERT_EQ(reader.open(g, RecordFile::Access::Read, 0), 0);
  EXPECT_EQ(seen(reader), "G.g.....");
  ASSERT_EQ(reader.close(), 0);
  ASSERT_EQ(reader.open(h, RecordFile::Access::ReadWrite, 0), 0);
  EXPECT_EQ(seen(reader), "........");
  ASSERT_EQ(third.close(), 0);
  ASSERT_EQ(third.open(h, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(third.write(4, "H", 1), 0);
  EXPECT_EQ(seen(reader), "...H....");
  plat::setActiveStage(nullptr);
  for (const std::string& p : {f, g, h}) {
    EXPECT_EQ(testsupport::readFileBytes(p), "........");
  }
}

// A change staged after another on the same thread reuses its buffers: nothing of the first (its
// bytes, cut, handle or file length) may show in the second.
TEST(StagedWrites, AChangeStagedAfterAnotherSeesNothingOfIt) {
  {
    plat::StagedWrites first;
    first.write("a", 10, 0, "AAAAAAAA", 8);
    first.write("a", -1, 4, "BBBBBBBB", 8);
    first.truncate("a", -1, 6);
    first.write("b", 100, 50, "CCCCCCCCCCCC", 12);
    first.noteHandle("b", reinterpret_cast<RecordFile*>(&first));
  }
  plat::StagedWrites second;
  second.write("b", 20, 2, "xy", 2);
  second.write("b", -1, 6, "z", 1);
  second.write("b", -1, 4, "12", 2);  // joins both
  const plat::StagedWrites::File* b = second.find("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->cut, -1);
  EXPECT_EQ(b->handle, nullptr);
  EXPECT_EQ(b->realSize, 20);
  EXPECT_TRUE(b->realSizeKnown);
  ASSERT_EQ(b->extents.size(), 1u);
  EXPECT_EQ(b->extents.begin()->first, 2);
  EXPECT_EQ(b->extents.begin()->second, "xy12z");
  EXPECT_EQ(second.find("a"), nullptr);
  // A file staged without its length: the commit must ask for it.
  second.write("a", -1, 3, "q", 1);
  EXPECT_FALSE(second.find("a")->realSizeKnown);
  std::string back(8, '.');
  second.overlay("a", 0, back.data(), back.size());
  EXPECT_EQ(back, "...q....");
  EXPECT_EQ(second.sizeOf("a", 0), 4);
}

namespace {

// A file's staged pieces as (offset, bytes), in the stage's order.
std::vector<std::pair<std::int64_t, std::string>> extentsOf(const plat::StagedWrites& stage, const std::string& path) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (const plat::StagedWrites::File* f = stage.find(path))
    for (const auto& [off, bytes] : f->extents) out.emplace_back(off, std::string(bytes));
  return out;
}

}  // namespace

// Many pieces staged in one pass (a mirror's scattered values) must leave exactly what staging
// them one after another leaves: the same pieces, joined where they touch, the later piece's
// bytes where they overlap, over pieces staged before them.
TEST(StagedWrites, PiecesStagedInOnePassLeaveWhatOneByOneLeaves) {
  struct W {
    std::int64_t off;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<W> before;  // staged one by one first
    std::vector<W> batch;
  } cases[] = {
      {"scattered, out of order", {}, {{400, "d"}, {8, "a"}, {200, "c"}, {40, "b"}}},
      {"the same place twice: the later holds", {}, {{16, "AAAA"}, {60, "x"}, {16, "BBBB"}}},
      {"overlapping from below: the later holds", {}, {{10, "LATERxx"}, {4, "earlier..."}}},
      {"overlapping from above: the later holds", {}, {{4, "earlier..."}, {10, "LATER"}}},
      {"touching pieces join", {}, {{8, "cd"}, {4, "ab"}, {6, "xy"}, {12, "z"}}},
      {"empty pieces", {}, {{5, ""}, {9, "q"}, {3, ""}}},
      {"past the file's end", {}, {{5000, "far"}, {90, "near"}}},
      {"inside a staged piece", {{0, "0123456789"}}, {{2, "ab"}, {6, "cd"}}},
      {"bridging two staged pieces", {{0, "aaaa"}, {10, "bbbb"}}, {{4, "XXXXXX"}, {20, "c"}}},
      {"touching staged pieces from both sides", {{10, "mid"}}, {{13, "after"}, {7, "bef"}}},
      {"a staged piece grown at the buffer's top", {{100, "base"}}, {{104, std::string(300, 'g')}, {2, "s"}}},
      {"between staged pieces, touching none", {{0, "a"}, {100, "b"}}, {{50, "m"}, {200, "z"}}},
      {"over several staged pieces at once", {{2, "a"}, {5, "b"}, {9, "c"}, {30, "d"}}, {{0, std::string(12, 'W')}}},
  };
  const std::string path = "/set/MIRROR.QVX";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::StagedWrites one, all;
    for (plat::StagedWrites* s : {&one, &all})
      for (const W& w : c.before) s->write(path, 64, w.off, w.bytes.data(), w.bytes.size());
    for (const W& w : c.batch) one.write(path, 64, w.off, w.bytes.data(), w.bytes.size());
    std::vector<plat::StagedWrites::Piece> pieces;
    for (const W& w : c.batch) pieces.push_back({w.off, w.bytes.data(), w.bytes.size()});
    all.writeAll(path, 64, pieces);
    EXPECT_EQ(extentsOf(all, path), extentsOf(one, path));
    EXPECT_EQ(all.sizeOf(path, 0), one.sizeOf(path, 0));
    ASSERT_EQ(all.find(path) != nullptr, one.find(path) != nullptr);
    if (one.find(path)) { EXPECT_EQ(all.find(path)->realSize, one.find(path)->realSize); }
  }

  // Many batches at random over what earlier ones staged, against the one-by-one stage.
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  plat::StagedWrites one, all;
  std::vector<std::string> held;  // the batch's bytes, alive while staged
  for (int round = 0; round < 300; ++round) {
    std::vector<plat::StagedWrites::Piece> pieces;
    held.assign(static_cast<std::size_t>(1 + pick(80)), {});
    for (std::size_t k = 0; k < held.size(); ++k) {
      held[k].assign(static_cast<std::size_t>(pick(12) == 0 ? pick(300) : 4), static_cast<char>('A' + round % 26));
      held[k][0] = static_cast<char>('a' + k % 26);
      pieces.push_back({4 * static_cast<std::int64_t>(pick(2000)) + (pick(8) == 0 ? pick(4) : 0), held[k].data(),
                        held[k].size()});
    }
    for (const auto& p : pieces) one.write(path, 4000, p.off, p.buf, p.len);
    all.writeAll(path, 4000, pieces);
    ASSERT_EQ(extentsOf(all, path), extentsOf(one, path)) << "round " << round;
  }
}

// A handle keeps a note of where its file lies in the stage's change. The note must never lead it
// to another file's bytes: not after the handle is moved, closed and opened on another file, nor
// in the next change, whose files are staged in another order, nor in another stage made active.
TEST(StagedWrites, AHandlesNoteOfItsFileNeverLeadsToAnotherFile) {
  testsupport::TempDir dir;
  const std::string f = dir.file("f"), g = dir.file("g"), h = dir.file("h");
  for (const std::string& p : {f, g, h}) testsupport::writeFileBytes(p, "........");
  auto seen = [](RecordFile& r) {
    std::string b(8, '?');
    return r.read(1, b.data(), b.size()) == 0 ? b : std::string("read failed");
  };
  RecordFile a, b, c;
  ASSERT_EQ(a.open(f, RecordFile::Access::ReadWrite, 0), 0);
  ASSERT_EQ(c.open(g, RecordFile::Access::ReadWrite, 0), 0);
  {
    plat::StagedWrites stage;
    plat::setActiveStage(&stage);
    ASSERT_EQ(c.write(1, "G", 1), 0);  // g first in this change, f second
    ASSERT_EQ(a.write(2, "F", 1), 0);
    EXPECT_EQ(seen(a), ".F......");
    b = std::move(a);  // the note goes with the file
    EXPECT_EQ(seen(b), ".F......");
    ASSERT_EQ(b.write(3, "f", 1), 0);
    ASSERT_EQ(a.open(h, RecordFile::Access::ReadWrite, 0), 0);  // the moved-from handle, on h
    EXPECT_EQ(seen(a), "........");
    ASSERT_EQ(a.write(4, "H", 1), 0);
    EXPECT_EQ(seen(a), "...H....");
    EXPECT_EQ(seen(b), ".Ff.....");
    EXPECT_EQ(seen(c), "G.......");
    ASSERT_EQ(c.close(), 0);
    ASSERT_EQ(c.open(f, RecordFile::Access::Read, 0), 0);  // closed and opened on f
    EXPECT_EQ(seen(c), ".Ff.....");
    plat::setActiveStage(nullptr);
  }
  // The next change stages f first and g second: notes from the last one must not count.
  ASSERT_EQ(c.close(), 0);
  ASSERT_EQ(c.open(g, RecordFile::Access::ReadWrite, 0), 0);
  {
    plat::StagedWrites stage;
    plat::setActiveStage(&stage);
    EXPECT_EQ(seen(b), "........");
    ASSERT_EQ(b.write(8, "2", 1), 0);
    ASSERT_EQ(c.write(7, "3", 1), 0);
    EXPECT_EQ(seen(b), ".......2");
    EXPECT_EQ(seen(c), "......3.");
    EXPECT_EQ(seen(a), "........");
    // Another stage made active meanwhile: its own files only, and back again.
    plat::StagedWrites other;
    plat::setActiveStage(&other);
    ASSERT_EQ(c.write(1, "o", 1), 0);
    EXPECT_EQ(seen(c), "o.......");
    EXPECT_EQ(seen(b), "........");
    plat::setActiveStage(&stage);
    EXPECT_EQ(seen(c), "......3.");
    EXPECT_EQ(seen(b), ".......2");
    plat::setActiveStage(nullptr);
  }
  for (const std::string& p : {f, g, h}) EXPECT_EQ(testsupport::readFileBytes(p), "........");
}
