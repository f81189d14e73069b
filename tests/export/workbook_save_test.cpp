// Saving a workbook into the documents folder: the finished file is on the disk before it takes the
// first free name, in one step that replaces nothing, so that a program stopped anywhere, a failed
// step or a name taken while the workbook was written leaves no empty or half-written workbook
// under a name the clerk looks for, and no file of his is lost.
#include "platform/sheet/workbook.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "tests/export/xlsx_readback.h"
#include "tests/support/child.h"
#include "tests/support/killing_filesystem.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRows = 300;

// The rows an export writes: the row number and a text.
void fillRows(plat::sheet::Workbook& b) {
  using Kind = plat::sheet::Cell::Kind;
  for (int r = 0; r < kRows; ++r) {
    b.setCell(r, 0, {Kind::Number, r + 1.0, {}});
    b.setCell(r, 1, {Kind::Text, 0, "行" + std::to_string(r + 1)});
  }
}

// Whether another spreadsheet program reads the file as the whole workbook of fillRows.
void expectWholeWorkbook(const std::string& path) {
  const QJsonObject book = exporttest::readBack(path);
  EXPECT_EQ(book["rows"].toInt(), kRows) << path;
  EXPECT_EQ(exporttest::cellOf(book, "A300")["v"], kRows) << path;
  EXPECT_EQ(exporttest::cellOf(book, "B300")["v"], "行300") << path;
}

// Everything in the folder, hidden files included: name and bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    files[e.path().filename()] = testsupport::readFileBytes(e.path());
  return files;
}

// Args: the folder, the sheet's name, k (0: never killed). Saves the rows as an export does and,
// when it lives through it, says how many operations it made.
TEST_CHILD(saveWorkbookUntilKilled) {
  const auto& a = testsupport::childArgs();
  testsupport::KillingFileSystem killing(std::stoi(a.at(2)));
  plat::ScopedFileSystem use(killing);
  plat::sheet::Workbook b(a.at(1));
  fillRows(b);
  std::string path, reason;
  if (!b.saveInFolder(a.at(0), path, reason)) return 2;
  testsupport::childSay("operations " + std::to_string(killing.operations()));
  return 0;
}

// A save killed at each of its file operations in turn, beside a file of the clerk's under the
// sheet's first name: every name the clerk sees holds his file as it was or the whole workbook,
// never an empty file the desktop's opener calls damaged, and the next save takes the next free
// name with the whole workbook.
TEST(WorkbookSave, AProgramKilledAtAnyStepLeavesNoEmptyOrPartWorkbookUnderAName) {
  const std::string sheet = "得意先出力20261216093000", clerks = sheet + ".xlsx", second = sheet + " (2).xlsx";
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at operation " + std::to_string(k));
    ASSERT_LT(k, 30) << "the save never came to its end";
    testsupport::TempDir docs;
    testsupport::writeFileBytes(docs.file(clerks), "the clerk's own file");
    testsupport::Child child =
        testsupport::startChild("saveWorkbookUntilKilled", {docs.path(), sheet, std::to_string(k)});
    const std::optional<std::string> done = child.waitForLineStartingWith("operations ");
    const int code = child.wait();
    ASSERT_EQ(code, done ? 0 : 128 + SIGKILL);

    bool saved = false;
    for (const auto& [name, bytes] : filesIn(docs.path())) {
      if (name.starts_with(".")) continue;  // the save's spare file, hidden and never opened
      if (name == clerks) {
        EXPECT_EQ(bytes, "the clerk's own file");
      } else {
        EXPECT_EQ(name, second);
        expectWholeWorkbook(docs.file(name));
        saved = true;
      }
    }
    if (done) {
      EXPECT_TRUE(saved);
    }

    plat::sheet::Workbook b(sheet);
    fillRows(b);
    std::string path, reason;
    ASSERT_TRUE(b.saveInFolder(docs.path(), path, reason)) << reason;
    EXPECT_EQ(path, docs.file(saved ? sheet + " (3).xlsx" : second));
    expectWholeWorkbook(path);
    if (done) {
      EXPECT_EQ(*done, "operations " + std::to_string(k - 1));
      break;
    }
  }
}

// The finished workbook is on the disk before its name leads to it, and no name is made for it
// before; a flush or a rename that fails leaves the folder as it was, with a reason.
TEST(WorkbookSave, TheWorkbookIsOnTheDiskBeforeItTakesItsNameAndAFailedStepLeavesNothing) {
  const std::string sheet = "商品出力20261216093000";
  const std::string part = "." + sheet + ".xlsx." + std::to_string(::getpid()) + ".part";
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  plat::ScopedFileSystem use(faults);
  {
    testsupport::TempDir docs;
    const std::string folderName = std::filesystem::path(docs.path()).filename();
    plat::sheet::Workbook b(sheet);
    fillRows(b);
    faults.reset();
    std::string path, reason;
    ASSERT_TRUE(b.saveInFolder(docs.path(), path, reason)) << reason;
    EXPECT_EQ(faults.log(),
              (std::vector<std::string>{"create " + part, "sync " + part, "rename " + part, "syncdir " + folderName}));
    EXPECT_EQ(path, docs.file(sheet + ".xlsx"));
  }
  struct Case {
    std::string failing, reason;  // the reason, the folder's path after it
    bool namesWorkbook;           // and the workbook's name after that
  } cases[] = {
      {"sync " + part, "ブックを最後まで書き込めません (ディスクの空きが足りない可能性があります): ", true},
      {"rename " + part, "保存先のフォルダに書き込めません: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    testsupport::TempDir docs;
    plat::sheet::Workbook b(sheet);
    fillRows(b);
    faults.armAt(plat::FaultFileSystem::Mode::Fail, c.failing);
    std::string path = "x", reason;
    EXPECT_FALSE(b.saveInFolder(docs.path(), path, reason));
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(path, "");
    EXPECT_EQ(reason, c.reason + (c.namesWorkbook ? docs.file(sheet + ".xlsx") : docs.path()));
    EXPECT_TRUE(filesIn(docs.path()).empty());
  }
}

// The workbook takes the first free name, "<sheet>.xlsx" then "<sheet> (2).xlsx" and on, and every
// file there keeps its bytes, one saved under the name while the workbook was written included. No
// name is made for it before it is whole, except where the file system cannot rename without
// replacing: there the name is reserved first, and the names come out the same.
TEST(WorkbookSave, TakesTheFirstFreeNameAndKeepsEveryFileThere) {
  const std::string sheet = "売上出力20261216093000";
  // Another program saves a file under a name when the workbook is flushed.
  struct NamesTaken : plat::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    bool refusesNoReplace = false;
    std::string meanwhile;
    int dataSync(int fd) override {
      if (!meanwhile.empty()) testsupport::writeFileBytes(meanwhile, "saved meanwhile");
      meanwhile.clear();
      return ForwardingFileSystem::dataSync(fd);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
      return refusesNoReplace ? plat::kErrOther + EINVAL : ForwardingFileSystem::renameNoReplace(from, to);
    }
  };
  struct Case {
    std::vector<std::string> there;  // after the sheet's name
    std::string meanwhile, expected;
  } cases[] = {
      {{}, "", ".xlsx"},
      {{".xlsx"}, "", " (2).xlsx"},
      {{".xlsx", " (2).xlsx"}, "", " (3).xlsx"},
      {{" (2).xlsx"}, "", ".xlsx"},
      {{".xlsx"}, " (2).xlsx", " (3).xlsx"},
      {{}, ".xlsx", " (2).xlsx"},
  };
  for (const bool refuses : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(refuses ? "reserved first, " : "") + "taking " + sheet + c.expected);
      testsupport::TempDir docs;
      std::map<std::string, std::string> expected;
      for (const std::string& t : c.there) {
        testsupport::writeFileBytes(docs.file(sheet + t), "the clerk's " + t);
        expected[sheet + t] = "the clerk's " + t;
      }
      if (!c.meanwhile.empty()) expected[sheet + c.meanwhile] = "saved meanwhile";
      plat::FaultFileSystem faults;
      faults.skipFlushes(true);
      NamesTaken names(faults);
      names.refusesNoReplace = refuses;
      names.meanwhile = c.meanwhile.empty() ? "" : docs.file(sheet + c.meanwhile);
      plat::ScopedFileSystem use(names);
      plat::sheet::Workbook b(sheet);
      fillRows(b);
      std::string path, reason;
      ASSERT_TRUE(b.saveInFolder(docs.path(), path, reason)) << reason;
      EXPECT_EQ(path, docs.file(sheet + c.expected));
      std::map<std::string, std::string> files = filesIn(docs.path());
      EXPECT_TRUE(files[sheet + c.expected].starts_with("PK\x03\x04"));
      files.erase(sheet + c.expected);
      EXPECT_EQ(files, expected);
      const bool reserved = std::any_of(faults.log().begin(), faults.log().end(), [&](const std::string& op) {
        return op.starts_with("create " + sheet);
      });
      EXPECT_EQ(reserved, refuses);
    }
  }
}

// The user's documents folder where no desktop has made it (a minimal machine): the save makes that
// one folder and saves there. A home that is not there, or a file or a link (dangling or not)
// under the folder's name, is left as it is and the save says the folder is missing.
TEST(WorkbookSave, MakesAMissingDocumentsFolderAndNothingElse) {
  // HOME and the desktop's config folder are the test's, with no list of user folders in it.
  struct Env {
    std::string name;
    std::optional<std::string> old;
    Env(std::string n, const std::string& value) : name(std::move(n)) {
      if (const char* v = ::getenv(name.c_str())) old = v;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Env() {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  };
  plat::sheet::setDocumentsFolder({});
  const std::string sheet = "得意先出力20261216093000";
  struct Case {
    std::string name;
    std::function<void(const std::string& home, const std::string& elsewhere)> setUp;
    bool saved;
  } cases[] = {
      {"no documents folder", [](const std::string& home, const std::string&) {
         std::filesystem::create_directory(home);
       }, true},
      {"a documents folder already there", [](const std::string& home, const std::string&) {
         std::filesystem::create_directories(home + "/Documents");
         ::chmod((home + "/Documents").c_str(), 0750);
       }, true},
      {"no home", [](const std::string&, const std::string&) {}, false},
      {"a file under the name", [](const std::string& home, const std::string&) {
         std::filesystem::create_directory(home);
         testsupport::writeFileBytes(home + "/Documents", "the clerk's file");
       }, false},
      {"a dangling link under the name", [](const std::string& home, const std::string& elsewhere) {
         std::filesystem::create_directory(home);
         std::filesystem::create_symlink(elsewhere + "/made", home + "/Documents");
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir top, elsewhere;
    const std::string home = top.file("home"), docs = home + "/Documents";
    Env homeEnv("HOME", home), configEnv("XDG_CONFIG_HOME", top.file("config"));
    c.setUp(home, elsewhere.path());
    struct stat before{};
    const bool wasThere = ::lstat(docs.c_str(), &before) == 0;
    plat::sheet::Workbook b(sheet);
    fillRows(b);
    std::string path, reason;
    const bool saved = b.saveInFolder(plat::sheet::documentsFolder(), path, reason);
    ASSERT_EQ(saved, c.saved) << reason;
    if (c.saved) {
      EXPECT_EQ(path, docs + "/" + sheet + ".xlsx");
      expectWholeWorkbook(path);
      struct stat made{};
      ASSERT_EQ(::lstat(docs.c_str(), &made), 0);
      EXPECT_TRUE(S_ISDIR(made.st_mode));
      if (wasThere) {
        EXPECT_EQ(made.st_mode & 07777, before.st_mode & 07777);
      } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(made.st_mode & 07777, 0777 & ~mask);
      }
    } else {
      EXPECT_EQ(reason, "保存先のフォルダがありません: " + docs);
      // Whatever was under the name (or nothing) is there as it was, and nothing was made elsewhere.
      struct stat after{};
      const bool isThere = ::lstat(docs.c_str(), &after) == 0;
      EXPECT_EQ(isThere, wasThere);
      if (isThere && wasThere) {
        EXPECT_EQ(after.st_mode, before.st_mode);
      }
      if (c.name == "a file under the name") {
        EXPECT_EQ(testsupport::readFileBytes(docs), "the clerk's file");
      }
      EXPECT_EQ(std::filesystem::exists(home), c.name != "no home");
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    }
  }
  // A program without a home is told of a folder at the root, which is not made (a make asked for
  // is failed here, so that nothing is made there whatever the answer).
  testsupport::TempDir top;
  Env homeEnv("HOME", "/"), configEnv("XDG_CONFIG_HOME", top.file("config"));
  plat::FaultFileSystem faults;
  plat::ScopedFileSystem use(faults);
  const std::string folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  faults.armAt(plat::FaultFileSystem::Mode::Fail, "mkdir " + folder);
  EXPECT_EQ(plat::sheet::documentsFolder(), folder);
  EXPECT_FALSE(faults.failed()) << folder;
}

}  // namespace
