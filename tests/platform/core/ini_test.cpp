#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "platform/core/fault_filesystem.h"
#include "platform/core/ini.h"
#include "platform/core/sjis.h"
#include "tests/support/child.h"
#include "tests/support/passable_temp_dir.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;
using testsupport::TempDir;
using testsupport::writeFileBytes;
namespace ini = plat::ini;

TEST(Ini, ReadsLikeTheProfileFunctions) {
  TempDir d;
  std::string p = d.file("a.ini");
  writeFileBytes(p, plat::sjis::encode(
                        "[FILE]\r\nFOLDER = /data/会社  \r\nfolder=second\r\nQ=\"quoted \"\r\nE=\r\n"
                        "; comment\r\n[Other]\r\nX=1\n[file]\r\nLATE=yes\r\n"));
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"FILE", "FOLDER", "/data/会社"},   // blanks around the value dropped
      {"file", "folder", "/data/会社"},   // names without regard to case, first occurrence wins
      {" FILE ", " FOLDER ", "/data/会社"},
      {"FILE", "Q", "quoted "},          // quotes stripped
      {"FILE", "E", ""},
      {"FILE", "MISSING", "def"},
      {"NOPE", "FOLDER", "def"},
      {"Other", "X", "1"},               // LF-only line ends read too
      {"FILE", "LATE", "def"},           // a second section of the same name is not read
  };
  for (const auto& c : cases) EXPECT_EQ(ini::readString(p, c.section, c.key, "def"), c.expected) << c.key;
  EXPECT_EQ(ini::readString(d.file("missing.ini"), "FILE", "FOLDER", "def"), "def");
  EXPECT_EQ(ini::readString(p, "FILE", "FOLDER", "", 6), "/data/");  // buffer cut
}

TEST(Ini, WritesCreateAndReplace) {
  TempDir d;
  std::string p = d.file("b.ini");
  ASSERT_TRUE(ini::writeString(p, "FILE", "FOLDER", "/x"));
  EXPECT_EQ(readFileBytes(p), "[FILE]\r\nFOLDER=/x\r\n");
  ASSERT_TRUE(ini::writeString(p, "file", "folder", "/y"));  // replaced in place, old key spelling kept
  ASSERT_TRUE(ini::writeString(p, "FILE", "NAME1", "会社"));
  ASSERT_TRUE(ini::writeString(p, "NEW", "K", "v"));
  EXPECT_EQ(plat::sjis::decode(readFileBytes(p)), "[FILE]\r\nFOLDER=/y\r\nNAME1=会社\r\n\r\n[NEW]\r\nK=v\r\n");
  ASSERT_TRUE(ini::writeString(p, "FILE", "FOLDER", std::nullopt));
  EXPECT_EQ(ini::readString(p, "FILE", "FOLDER", "gone"), "gone");
  ASSERT_TRUE(ini::writeSection(p, "FILE", {"A=1", "B=2"}));
  EXPECT_EQ(ini::readSection(p, "FILE"), (std::vector<std::string>{"A=1", "B=2"}));
  ASSERT_TRUE(ini::deleteSection(p, "FILE"));
  EXPECT_TRUE(ini::readSection(p, "FILE").empty());
  EXPECT_EQ(ini::readString(p, "NEW", "K"), "v");
}

// A write replaces the lines it changes and gives every other line its stored bytes back: a
// character with two codes (0xED40 reads as the character 0xFA5C also stands for), a lone lead byte,
// LF and CR LF line ends and a last line without one. The lone lead byte before LF does not join
// the lines, so the keys behind it still read.
TEST(Ini, LinesAWriteDoesNotChangeKeepTheirBytes) {
  TempDir d;
  const std::string p = d.file("k.ini");
  const std::string head = "; \xED\x40 and a half \x93\n[FILE]\r\nNAME=\x93\r\nFOLDER=/srv/\xED\x40\r\n";
  const std::string tail = "[PRINT]\nX=1";
  writeFileBytes(p, head + tail);
  EXPECT_EQ(ini::readString(p, "FILE", "NAME"), "・");
  EXPECT_EQ(ini::readString(p, "FILE", "FOLDER"), "/srv/纊");
  EXPECT_EQ(ini::readString(p, "PRINT", "X"), "1");

  ASSERT_TRUE(ini::writeString(p, "FILE", "CLEATE", "ON"));
  EXPECT_EQ(readFileBytes(p), head + "CLEATE=ON\r\n" + tail);
  ASSERT_TRUE(ini::writeString(p, "PRINT", "Y", "2"));
  EXPECT_EQ(readFileBytes(p), head + "CLEATE=ON\r\n" + tail + "\r\nY=2\r\n");
  ASSERT_TRUE(ini::writeString(p, "FILE", "NAME", "名"));
  EXPECT_EQ(readFileBytes(p), "; \xED\x40 and a half \x93\n[FILE]\r\nNAME=\x96\xBC\r\nFOLDER=/srv/\xED\x40\r\n"
                              "CLEATE=ON\r\n" + tail + "\r\nY=2\r\n");
}

TEST(Ini, UnwritableFileFailsAndKeepsOldContent) {
  TempDir d;
  EXPECT_FALSE(ini::writeString(d.file("no/such/dir/c.ini"), "A", "B", "C"));
}

// Writes a key into the INI named by its argument as a user whom permissions bind (root reads every
// file) and prints whether the write succeeded. A folder the user cannot write in would fail the
// write whatever the file's mode: that is said instead.
TEST_CHILD(iniWriteAsUser) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  const std::string path = testsupport::childArgs().at(0);
  if (::access(std::filesystem::path(path).parent_path().c_str(), W_OK | X_OK) != 0) {
    testsupport::childSay("the folder is out of reach");
    return 0;
  }
  testsupport::childSay(ini::writeString(path, "FILE", "NEW", "1") ? "written" : "failed");
  return 0;
}

// An INI that exists but cannot be read used to be replaced by a file holding only the new key.
TEST(Ini, AFileThatCannotBeReadIsNotReplaced) {
  testsupport::PassableTempDir d;  // the child's user writes in it
  ::chmod(d.path().c_str(), 0777);
  const std::string path = d.file("DazuriZ3.INI");
  const std::string before = "[FILE]\r\nFOLDER=/srv/data\r\nCLEATE=ON\r\n";
  writeFileBytes(path, before);
  ::chmod(path.c_str(), 0222);  // writable, not readable
  auto child = testsupport::startChild("iniWriteAsUser", {path});
  EXPECT_TRUE(child.waitForLine("failed"));
  EXPECT_EQ(child.wait(), 0);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(readFileBytes(path), before);

  // A folder where the file should be is no file to read either.
  ::mkdir(d.file("dir.ini").c_str(), 0777);
  EXPECT_FALSE(ini::writeString(d.file("dir.ini"), "A", "B", "C"));
  EXPECT_FALSE(ini::writeSection(d.file("dir.ini"), "A", {"B=C"}));
}

// The INI lies in the program folder, where a link may be planted under any name its writer uses.
// Names a write makes for itself are made only where nothing is: a link planted there (the next
// names it would take, and the one earlier versions used) is passed over, its target keeps its
// bytes and the INI is a plain file afterwards. A link under the INI's own name is neither read
// nor written through.
TEST(Ini, LinksAreNeitherFollowedNorWrittenThrough) {
  TempDir d;
  const std::string p = d.file("DazuriZ3.INI"), victim = d.file("victim");
  writeFileBytes(victim, "[FILE]\r\nFOLDER=/elsewhere\r\n");
  writeFileBytes(p, "[FILE]\r\nFOLDER=/srv/old\r\n");
  std::string made;
  {
    plat::FaultFileSystem faults;
    plat::ScopedFileSystem use(faults);
    ASSERT_TRUE(ini::writeString(p, "FILE", "NAME1", "a"));
    for (const std::string& op : faults.log())
      if (op.rfind("create ", 0) == 0) made = op.substr(7);
  }
  // "DazuriZ3.INI.copy-<pid>-<n>": the names after it are the ones the next write tries.
  ASSERT_FALSE(made.empty());
  const std::size_t dash = made.find_last_of('-');
  const std::string stem = d.file(made.substr(0, dash + 1));
  const int next = std::stoi(made.substr(dash + 1)) + 1;
  std::vector<std::string> links = {p + ".tmp" + std::to_string(::getpid())};
  for (int n = next; n < next + 5; ++n) links.push_back(stem + std::to_string(n));
  for (const std::string& l : links) ASSERT_EQ(::symlink(victim.c_str(), l.c_str()), 0);

  ASSERT_TRUE(ini::writeString(p, "FILE", "FOLDER", "/srv/new"));
  EXPECT_EQ(readFileBytes(victim), "[FILE]\r\nFOLDER=/elsewhere\r\n");
  struct stat st{};
  ASSERT_EQ(::lstat(p.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFileBytes(p), "[FILE]\r\nFOLDER=/srv/new\r\nNAME1=a\r\n");
  for (const std::string& l : links) EXPECT_TRUE(::lstat(l.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << l;

  const std::string linked = d.file("linked.ini");
  ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
  EXPECT_EQ(ini::readString(linked, "FILE", "FOLDER", "none"), "none");
  EXPECT_TRUE(ini::readSection(linked, "FILE").empty());
  EXPECT_FALSE(ini::writeString(linked, "FILE", "FOLDER", "/srv/new"));
  EXPECT_FALSE(ini::writeSection(linked, "FILE", {"FOLDER=/srv/new"}));
  EXPECT_FALSE(ini::deleteSection(linked, "FILE"));
  EXPECT_EQ(readFileBytes(victim), "[FILE]\r\nFOLDER=/elsewhere\r\n");
  EXPECT_TRUE(::lstat(linked.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// Every program reads the INI at its start. A write that fails or stops at any file operation
// leaves the old INI or the new one whole, never an empty or partial one; a failed write says so
// and leaves no file of its own behind.
TEST(Ini, AWriteStoppedAnywhereLeavesTheOldFileOrTheNewOneWhole) {
  TempDir d;
  const std::string p = d.file("DazuriZ3.INI");
  const std::string before = "[FILE]\r\nFOLDER=/srv/old\r\nCLEATE=ON\r\n";
  const std::string after = "[FILE]\r\nFOLDER=/srv/\x90\x56\r\nCLEATE=ON\r\n";  // 新
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  writeFileBytes(p, before);
  {
    plat::ScopedFileSystem use(faults);
    ASSERT_TRUE(ini::writeString(p, "FILE", "FOLDER", "/srv/新"));
  }
  ASSERT_EQ(readFileBytes(p), after);
  const int operations = faults.operations();
  const std::vector<std::string> log = faults.log();
  EXPECT_GE(operations, 4);  // made, written, flushed, renamed in, the folder flushed
  for (auto mode : {plat::FaultFileSystem::Mode::Fail, plat::FaultFileSystem::Mode::Crash}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE((mode == plat::FaultFileSystem::Mode::Fail ? "failed at " : "stopped at ") +
                   log[static_cast<std::size_t>(k - 1)]);
      std::filesystem::remove_all(d.path());
      ::mkdir(d.path().c_str(), 0700);
      writeFileBytes(p, before);
      bool ok = false;
      {
        plat::ScopedFileSystem use(faults);
        faults.arm(mode, k);
        ok = ini::writeString(p, "FILE", "FOLDER", "/srv/新");
      }
      const std::string now = readFileBytes(p);
      EXPECT_TRUE(now == before || now == after) << now;
      if (mode == plat::FaultFileSystem::Mode::Fail) {
        EXPECT_FALSE(ok);
        const auto entries = std::distance(std::filesystem::directory_iterator(d.path()), {});
        EXPECT_EQ(entries, 1);  // the INI alone: the failed write's own file removed
      }
    }
  }
}

// Windows stores '?' for a character the code page cannot hold, and a reader then finds another
// name than was written (a folder "caf?"). Such text, or a line end that would split the line, is
// refused and nothing is written; characters the code page holds, with two codes or not, are kept.
TEST(Ini, TextTheFileCannotHoldIsRefused) {
  TempDir d;
  const std::string p = d.file("h.ini");
  const std::string before = "[FILE]\r\nFOLDER=/srv/old\r\n";
  writeFileBytes(p, before);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {
      {"FILE", "FOLDER", "/srv/café"},
      {"FILE", "FOLDER", "/srv/\xF0\xA0\xAE\xB7野家"},  // 𠮷
      {"FILE", "FOLDER", "/srv/\xF0\x9F\x93\x81"},      // an emoji
      {"FILE", "FOLDER", "/srv/a\r\nCLEATE=OFF"},
      {"FILE", "KÉY", "1"},
      {"FILÉ", "FOLDER", "1"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(ini::writeString(p, c.section, c.key, std::string(c.value))) << c.value;
    EXPECT_FALSE(ini::writeSection(p, c.section, {std::string(c.key) + "=" + c.value})) << c.value;
    EXPECT_EQ(readFileBytes(p), before) << c.value;
  }
  ASSERT_TRUE(ini::writeString(p, "FILE", "FOLDER", "/srv/請求データ纊"));
  EXPECT_EQ(ini::readString(p, "FILE", "FOLDER"), "/srv/請求データ纊");
}

// An INI grown past anything the suite writes (a disk that lost its blocks, a stray writer) was read
// whole into memory: one of a terabyte, a hole on the disk, ended every program at its start. It is
// read as a file that cannot be read, its head's values included, and no write replaces it; one of
// kMaxIniBytes still reads.
TEST(Ini, AFileGrownPastAnyIniIsNotReadWholeNorReplaced) {
  TempDir d;
  const std::string head = "[FILE]\r\nFOLDER=/srv/data\r\n";
  const struct {
    std::int64_t bytes;
    bool reads;
  } cases[] = {{ini::kMaxIniBytes, true}, {ini::kMaxIniBytes + 1, false}, {std::int64_t{1} << 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string p = d.file("DazuriZ3.INI");
    writeFileBytes(p, head);
    ASSERT_EQ(::truncate(p.c_str(), c.bytes), 0);  // the rest a hole, read as NUL bytes
    bool unreadable = false, missing = true;
    EXPECT_EQ(ini::readString(p, "FILE", "FOLDER", "none", 32766, &unreadable, &missing),
              c.reads ? "/srv/data" : "none");
    EXPECT_EQ(unreadable, !c.reads);
    EXPECT_FALSE(missing);
    EXPECT_EQ(ini::readSection(p, "FILE").empty(), !c.reads);
    if (c.reads) continue;
    EXPECT_FALSE(ini::writeString(p, "FILE", "FOLDER", "/srv/other"));
    EXPECT_FALSE(ini::writeSection(p, "FILE", {"FOLDER=/srv/other"}));
    EXPECT_FALSE(ini::deleteSection(p, "FILE"));
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.bytes);
    std::string first(head.size(), '\0');
    FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(first.data(), 1, first.size(), f), first.size());
    std::fclose(f);
    EXPECT_EQ(first, head);
    ::unlink(p.c_str());
  }
}
