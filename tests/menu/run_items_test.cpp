#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>

#include "menu/menu_window.h"
#include "tests/menu/menu_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"

namespace {

// Items start the real recorder program, never through a shell.
class RunItems : public ::testing::Test {
 protected:
  void SetUp() override { setenv("MENU_TEST_RECORD", record.c_str(), 1); }
  void TearDown() override { unsetenv("MENU_TEST_RECORD"); }
  std::string run(const std::string& line) {
    ::unlink(record.c_str());
    folder.menu("MENU", {}, {line});
    SFrm2_Menu w({}, MenuFolder::instanceKey());
    EXPECT_TRUE(w.showForm());
    w.activateWindow();
    processUntil([&] { return w.isActiveWindow(); }, 10000);
    w.numberBox()->setFocus();
    QTest::keyClicks(w.numberBox(), "1");
    QTest::keyClick(w.numberBox(), Qt::Key_Return);
    EXPECT_TRUE(folder.boxes.shown.empty()) << (folder.boxes.shown.empty() ? "" : folder.boxes.shown[0].text);
    processUntil([&] { return !testsupport::readFileBytes(record).empty(); }, testsupport::kPatienceMs);
    return testsupport::readFileBytes(record);
  }
  MenuFolder folder;
  std::string record = folder.dir.file("record.txt");
  std::string marker = folder.dir.file("marker");
};

TEST_F(RunItems, QuotedArgumentsArriveWholeAndNoShellRuns) {
  const std::string got = run(std::string("記録,") + MENU_TEST_RECORDER + " \"two words\" plain ;|$(touch " + marker +
                              ") `touch " + marker + "` done,1,0,1");
  EXPECT_EQ(got, "arg:two words\narg:plain\narg:;|$(touch\narg:" + marker + ")\narg:`touch\narg:" + marker +
                     "`\narg:done\nstate:normal\nactivate:1\nenv:\n");
  EXPECT_EQ(testsupport::readFileBytes(marker), "");
  struct stat st{};
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << "no shell ran the command";
}

TEST_F(RunItems, WindowStyleReachesTheStartedProgram) {
  struct Case {
    int style;
    const char* state;
    const char* activate;
  } cases[] = {{0, "hidden", "1"}, {1, "normal", "1"}, {2, "minimized", "1"},
               {3, "maximized", "1"}, {4, "normal", "0"}, {6, "minimized", "0"}};
  for (const auto& c : cases) {
    const std::string got =
        run(std::string("記録,") + MENU_TEST_RECORDER + " x," + std::to_string(c.style) + ",0,1");
    EXPECT_EQ(got, std::string("arg:x\nstate:") + c.state + "\nactivate:" + c.activate + "\nenv:\n") << c.style;
  }
}

// In a program folder whose path holds a blank and a quote, an item starts the program of that
// folder with the item's own arguments, never "<parent>/My" with the rest of the folder's path as
// its argument; the update copy refreshes the program in that same folder before it starts.
TEST_F(RunItems, ProgramFolderWithABlankAndAQuoteStartsItsOwnProgram) {
  const std::string parent = folder.dir.file("My Programs"), programDir = parent + "/it\"s bin";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(programDir.c_str(), 0700), 0);
  const std::string recorder = testsupport::readFileBytes(MENU_TEST_RECORDER);
  auto install = [&](const std::string& path) {
    testsupport::writeFileBytes(path, recorder);
    ::chmod(path.c_str(), 0755);
  };
  install(folder.dir.file("My"));  // what cutting the folder's path at its blank would start
  install(programDir + "/Tarnwick");
  folder.moveProgramDir(programDir);
  const std::string shown = "state:normal\nactivate:1\nenv:\n";
  struct Case {
    const char* item;
    const char* args;
  } cases[] = {
      {"Tarnwick a \"b c\"", "arg:a\narg:b c\n"},
      {"\"Tarnwick\" \"a b\"", "arg:a b\n"},  // a quoted program name loses its quotes
      {"\"tarnwick\"", ""},                   // and is found without regard to case
  };
  for (const Case& c : cases) EXPECT_EQ(run(std::string("記録,") + c.item + ",1,0,1"), c.args + shown) << c.item;

  ASSERT_EQ(::unlink((programDir + "/Tarnwick").c_str()), 0);
  const std::string update = folder.dir.file("update");
  ASSERT_EQ(::mkdir(update.c_str(), 0700), 0);
  install(update + "/Tarnwick");
  folder.write("Menu.INI", "[Menu]\r\nNewProgramDir=" + update + "\r\n");
  EXPECT_EQ(run("記録,Tarnwick x,1,0,1"), "arg:x\n" + shown);
  EXPECT_EQ(::access((programDir + "/Tarnwick").c_str(), X_OK), 0);
}

}  // namespace
