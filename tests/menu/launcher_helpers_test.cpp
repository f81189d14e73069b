/*
 * Checks the launcher's helpers for paths, numbers, text fields, small text files and command
 * lines, mostly by running a table of inputs and expected results through one function. The tests
 * that touch the disk each work in a temporary folder of their own, so they share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "menu/command_line.h"
#include "menu/launcher_helpers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_pipe.h"

namespace {

// Blanks around both parts go first, then one separator at the joint. "/app" and "//x" give
// "/app//x": one slash of the name is dropped, the other stays behind the one the join adds. An
// empty folder still yields a path from the root.
TEST(LauncherHelpers, MakeFilePathJoinsWithOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"/app", "MenuInfo.DAT", "/app/MenuInfo.DAT"},
      {"/app/", "/MenuInfo.DAT", "/app/MenuInfo.DAT"},
      {"", "MenuInfo.DAT", "/MenuInfo.DAT"},
      {"  /app  ", "  MENU.DAT ", "/app/MENU.DAT"},
      {"/app", "//x", "/app//x"},  // only one leading separator of the name is dropped
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_TRUE(Fnc_MakeFilePath(c.folder, c.name, path));
    EXPECT_EQ(path, c.path) << c.folder << " + " << c.name;
  }
}

// The range of an integer type applies to the rounded value: 32767.4 becomes 32767 and fits
// INTEGER, 32767.5 becomes 32768 and does not. SMNY ends at 214748.3647 on both sides, so
// -214748.3648 fails although INTEGER takes -32768. Type names match in either case, and 12 as
// BYTE fails because of the type name, not the value.
TEST(LauncherHelpers, NumericTypeTable) {
  struct Case {
    const char* text;
    const char* type;
    bool ok;
  } cases[] = {
      {"12.5", "INTEGER", true},        {"40000", "INTEGER", false},    {"40000", "LONG", true},
      {"32767.4", "sint", true},        {"32767.5", "INTEGER", false},  {"-32768", "INTEGER", true},
      {"2147483647", "LNG", true},      {"2147483648", "INT", false},   {"214748.3647", "SMNY", true},
      {"214748.3648", "SMNY", false},   {"214748.3648", "CURRENCY", true}, {"-214748.3648", "SMNY", false},
      {"1e39", "SINGLE", false},        {"1e39", "DBL", true},          {"  7  ", "MNY", true},
      {"abc", "LONG", false},           {"", "LONG", false},            {"12", "BYTE", false},
      {"1,000", "LONG", false},         {"+3", "cur", true},            {"1.2.3", "DOUBLE", false},
      {"-", "LONG", false},             {"1e", "DOUBLE", false},        {"0.5", "INTEGER", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Fnc_IsNumericType(c.text, c.type), c.ok) << c.text << " as " << c.type;
  // Integer conversion rounds half to even.
  EXPECT_EQ(numberOf("2.5"), 2);
  EXPECT_EQ(numberOf("3.5"), 4);
  EXPECT_EQ(numberOf(" -7 "), -7);
}

// One shared character is enough, whatever its position: "ba" matches "AB". Both sides are folded
// before comparing, and the half-width "ｶﾞ", two characters, has to become the single "ガ" to
// match. An empty string on either side matches nothing.
TEST(LauncherHelpers, CommonCharFoldsKanaWidthAndCase) {
  struct Case {
    const char* letters;
    const char* text;
    bool match;
  } cases[] = {
      {"c", "ABC", true},   {"Ｃ", "ABC", true},     {"", "ABC", false},  {"XY", "ABC", false},
      {"ba", "AB", true},   {"あ", "ア", true},      {"ア", "ｱ", true},   {"ガ", "ｶﾞ", true},
      {"ｂ", "B", true},    {"C", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Fnc_HasCommonChar(c.letters, c.text), c.match) << c.letters << " in " << c.text;
}

// Fields count from 1; number 0, a number past the last field and an empty delimiter all give an
// empty text. Neighbouring delimiters enclose an empty field, so "a--b" has "" as field 2 and "b"
// as field 3. Text without the delimiter is field 1 as a whole.
TEST(LauncherHelpers, FieldTextFollowsTheFoundationRule) {
  struct Case {
    const char* text;
    const char* delimiter;
    int n;
    const char* field;
  } cases[] = {
      {"3-12", "-", 1, "3"}, {"3-12", "-", 2, "12"}, {"3-12", "-", 3, ""}, {"345", "-", 1, "345"},
      {"a--b", "-", 2, ""},  {"a--b", "-", 3, "b"},  {"", "-", 1, ""},     {"a-b", "", 1, ""},
      {"a-b", "-", 0, ""},   {"a<>b<>c", "<>", 3, "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fnc_GetFieldText(c.text, c.delimiter, c.n), c.field) << c.text << " #" << c.n;
    std::string viaFoundation;
    Fnc_GetField(c.text, c.delimiter, c.n, viaFoundation);
    // Ties the launcher's function to the foundation's, so that a change to one alone fails here.
    EXPECT_EQ(Fnc_GetFieldText(c.text, c.delimiter, c.n), viaFoundation);
  }
}

// No file is created here, so the answer rests on the text alone. A full path starts with a single
// slash and ends in a file name; empty, "." and ".." parts are refused, as are a name that starts
// or ends with a dot and the wildcard and punctuation characters listed. Dots inside a name are
// fine, as in "/app/v1.2/Menu.bin".
TEST(LauncherHelpers, FullPathOnThisPlatform) {
  struct Case {
    const char* path;
    bool full;
  } cases[] = {
      {"/app/Menu", true},          {"/opt/suite/bin/Tarnwick", true}, {"/x", true},
      {"Tarnwick", false},          {"", false},                       {"/", false},
      {"/app/", false},             {"/app/.hidden", false},           {"/app/./Menu", false},
      {"/app/../Menu", false},      {"/app//Menu", false},             {"/app/Me?nu", false},
      {"/app/Menu.", false},        {"/app/a:b", false},               {"/app/a|b", false},
      {"/app/a;b", false},          {"/app/a*b", false},               {"/app/a\"b", false},
      {"/app/a<b", false},          {"/app/a,b", false},               {"/app/v1.2/Menu.bin", true},
      {"C:/APP/MENU.EXE", false},   {"//SRV/SHARE/MENU", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Fnc_IsFullPath(c.path), c.full) << c.path;
}

TEST(LauncherHelpers, IsFileAdmitsOrdinaryVisibleFilesAndWildcards) {
  testsupport::TempDir dir;
  testsupport::writeFileBytes(dir.file("MENU.DAT"), "x");
  testsupport::writeFileBytes(dir.file(".hidden"), "x");
  ::mkdir(dir.file("folder").c_str(), 0700);
  EXPECT_TRUE(Fnc_IsFile(dir.file("MENU.DAT")));
  EXPECT_TRUE(Fnc_IsFile(dir.file("M*.DAT")));
  // Wildcards match without regard to case: this pattern finds MENU.DAT.
  EXPECT_TRUE(Fnc_IsFile(dir.file("menu.?at")));
  EXPECT_FALSE(Fnc_IsFile(dir.file(".hidden")));
  EXPECT_FALSE(Fnc_IsFile(dir.file("folder")));
  EXPECT_FALSE(Fnc_IsFile(dir.file("folder/")));
  EXPECT_FALSE(Fnc_IsFile(dir.file("X*")));
  EXPECT_FALSE(Fnc_IsFile(""));
}

TEST(LauncherHelpers, UserNameIsTheWholeLoginName) {
  std::string name;
  ASSERT_TRUE(Fnc_GetUserName(name));
  EXPECT_FALSE(name.empty());
  // The name is also used to build the name of the user's INI file, where a zero byte inside it
  // would cut the path short.
  EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(LauncherHelpers, TextFileOpenRefusesBadArgumentsWithErrorZero) {
  testsupport::TempDir dir;
  const std::string path = dir.file("a.txt");
  testsupport::writeFileBytes(path, "x\r\n");
  struct Case {
    std::int16_t mode, lock;
  } cases[] = {{4, 0}, {0, 0}, {1, 5}, {2, -1}};
  for (const auto& c : cases) {
    // Start values that the call would not produce by itself: err must be reset from 9 to 0, while
    // no must keep 77. A caller can thus tell refused arguments (error 0) from a failed open
    // (error not 0, as for the missing file below).
    std::int16_t no = 77, err = 9;
    EXPECT_FALSE(Fnc_FileOpenText(path, no, false, c.mode, c.lock, 0, err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(no, 77);
  }
  std::int16_t no = 77, err = 0;
  EXPECT_FALSE(Fnc_FileOpenText(dir.file("missing"), no, false, kTextInput, kLockShared, 0, err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(no, 77);
  ASSERT_TRUE(Fnc_FileOpenText(path, no, true, kTextInput, kLockShared, 0, err));
  EXPECT_GE(no, 256);
  EXPECT_TRUE(Fnc_FileClose(no, err));
}

TEST(LauncherHelpers, OneLineFileIsShiftJisWithCrLf) {
  testsupport::TempDir dir;
  const std::string path = dir.file("MenuInfo.DAT");
  testsupport::writeFileBytes(path, "an older and longer text that must go\r\nsecond\r\n");
  ASSERT_TRUE(Fnc_WriteTextFile(path, "メニュー"));
  // Four characters of two bytes each, then CR LF: ten bytes in all. Comparing the whole file also
  // proves that nothing of the longer old text is left behind the new line.
  EXPECT_EQ(testsupport::readFileBytes(path), "\x83\x81\x83\x6a\x83\x85\x81\x5b\r\n");
  std::string line;
  ASSERT_TRUE(Fnc_ReadTextLine(path, line));
  EXPECT_EQ(line, "メニュー");
  EXPECT_FALSE(Fnc_ReadTextLine(dir.file("missing"), line));
  // A failed read empties the caller's string, so the line read before cannot pass for the content
  // of the missing file.
  EXPECT_EQ(line, "");
  EXPECT_FALSE(Fnc_WriteTextFile(dir.file("no/such/folder/x"), "x"));
}

// A menu file or INI grown past any the launcher writes (a sparse file of a terabyte left by a
// damaged disk) reads as a file that cannot be read; it was read whole and ended the launcher.
TEST(LauncherHelpers, ATextFileGrownPastAnyMenuFileIsNotReadWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.file("Menu.INI");
  struct Case {
    std::int64_t bytes;
    bool read;
  };
  // The limit itself is still read and one byte more is not. The last size, 2 to the power 40,
  // would become 0 if it were narrowed to 32 bits and so pass for an empty file.
  for (const Case c : {Case{kMaxTextFileBytes, true}, Case{kMaxTextFileBytes + 1, false},
                       Case{std::int64_t{1} << 40, false}}) {
    SCOPED_TRACE(c.bytes);
    testsupport::writeFileBytes(path, "MENU\r\n");
    // Lengthening a file by truncate fills it with zero bytes that need no disk blocks where
    // sparse files are supported. The text in front stays, so the first line is still "MENU" at
    // the size that is accepted.
    ASSERT_EQ(::truncate(path.c_str(), c.bytes), 0);
    std::string bytes, line;
    EXPECT_EQ(readTextFile(path, bytes), c.read);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), c.read ? c.bytes : 0);
    EXPECT_EQ(Fnc_ReadTextLine(path, line), c.read);
    EXPECT_EQ(line, c.read ? "MENU" : "");
  }
}

// A pipe (or any file but a plain one) under the name of a menu file, an INI or MenuInfo.DAT is a
// file that cannot be opened, and is not opened: a launcher that opened the pipe to read it waited
// for a writer for ever, its window never shown.
TEST(LauncherHelpers, OnlyAPlainFileIsOpenedAsATextFile) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    // Gives reading and writing one shape, path in and success out, so that the same steps run for
    // all three.
    std::function<bool(const std::string&)> use;
  } cases[] = {
      {"MENU.DAT", [](const std::string& p) { std::string b; return readTextFile(p, b); }},
      {"MenuInfo.DAT", [](const std::string& p) { std::string l; return Fnc_ReadTextLine(p, l); }},
      {"MenuInfo.DAT", [](const std::string& p) { return Fnc_WriteTextFile(p, "メニュー"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    {
      testsupport::WatchedPipe pipe(path);
      ASSERT_TRUE(pipe.made());
      EXPECT_FALSE(c.use(path));
      // The result alone would not do: a function that opened the pipe and then gave up would
      // return false as well.
      EXPECT_FALSE(pipe.opened());
    }
    ::unlink(path.c_str());
    // A folder under the name is no file either; a plain file is read and written as ever.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(c.use(path));
    ::rmdir(path.c_str());
    testsupport::writeFileBytes(path, "MENU\r\n");
    // The plain file comes last under the same name and shows that the refusals above were due to
    // the kind of file, not to the path.
    EXPECT_TRUE(c.use(path));
    ::unlink(path.c_str());
  }
}

// Each part of the path is matched without regard to case and comes back as it is spelt on disk.
// If the file is not found, the path returns just as given: "SUB/none" keeps "SUB" although the
// folder "Sub" exists.
TEST(LauncherHelpers, FindIgnoringCaseFindsProgramFolderFiles) {
  testsupport::TempDir dir;
  ::mkdir(dir.file("Sub").c_str(), 0700);
  testsupport::writeFileBytes(dir.file("Sub/Tarnwick"), "x");
  EXPECT_EQ(findIgnoringCase(dir.file("SUB/TARNWICK")), dir.file("Sub/Tarnwick"));
  EXPECT_EQ(findIgnoringCase(dir.file("Sub/Tarnwick")), dir.file("Sub/Tarnwick"));
  EXPECT_EQ(findIgnoringCase(dir.file("SUB/none")), dir.file("SUB/none"));
}

// Quotes group words and vanish, even in the middle of one: a"b c"d is ab cd. Backslashes count
// only before a quote: in a\\"b c" the pair becomes one backslash and the quote still opens,
// giving a\b c, while a\b stays as it is. A doubled quote inside quotes stands for one quote, and
// "" alone is an empty argument that must not be lost. Shell characters such as ; | $ have no
// special meaning.
TEST(CommandLine, SplitsByTheWindowsRule) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V words;
  } cases[] = {
      {"/bin/prog a b", V{"/bin/prog", "a", "b"}},
      {"  /bin/prog   a\tb  ", V{"/bin/prog", "a", "b"}},
      {"\"/my dir/prog\" \"two words\" x", V{"/my dir/prog", "two words", "x"}},
      {"prog a\"b c\"d", V{"prog", "ab cd"}},
      {"prog \"say \\\"hi\\\"\"", V{"prog", "say \"hi\""}},
      {"prog \"a\"\"b\"", V{"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", V{"prog", "a\\b c"}},
      {"prog a\\b", V{"prog", "a\\b"}},
      {"prog \"\"", V{"prog", ""}},
      {"prog ;|$(x)", V{"prog", ";|$(x)"}},
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

}  // namespace
