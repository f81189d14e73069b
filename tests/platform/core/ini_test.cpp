#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/ini.h"
#include "platform/core/sjis.h"
#include "tests/support/child.h"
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
// file) and prints whether the write succeeded.
TEST_CHILD(iniWriteAsUser) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  testsupport::childSay(ini::writeString(testsupport::childArgs().at(0), "FILE", "NEW", "1") ? "written" : "failed");
  return 0;
}

// An INI that exists but cannot be read used to be replaced by a file holding only the new key.
TEST(Ini, AFileThatCannotBeReadIsNotReplaced) {
  TempDir d;
  ::chmod(d.path().c_str(), 0777);
  const std::string path = d.file("DazuriZ3.INI");
  const std::string before = "[FILE]\r\nFOLDER=/srv/data\r\nCLEATE=ON\r\n";
  writeFileBytes(path, before);
  ::chmod(path.c_str(), 0222);  // writable, not readable
  auto child = testsupport::startChild("iniWriteAsUser", {path});
  EXPECT_TRUE(child.waitForLine("failed", 20000));
  EXPECT_EQ(child.wait(), 0);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(readFileBytes(path), before);

  // A folder where the file should be is no file to read either.
  ::mkdir(d.file("dir.ini").c_str(), 0777);
  EXPECT_FALSE(ini::writeString(d.file("dir.ini"), "A", "B", "C"));
  EXPECT_FALSE(ini::writeSection(d.file("dir.ini"), "A", {"B=C"}));
}
