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
    processUntil([&] { return !testsupport::readFileBytes(record).empty(); }, 20000);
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

}  // namespace
