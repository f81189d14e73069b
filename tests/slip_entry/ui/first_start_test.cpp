// After the suite's first start (scripts/run.sh), the slip window opens on the registered data
// folder without a message and takes a slip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/management/first_start_run.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

TEST(FirstStart, TheSlipWindowStartsOnTheRegisteredFolder) {
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  ::mkdir(prog.c_str(), 0777);
  ASSERT_EQ(runFirstStart(prog), 0);
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  testsupport::MessageBoxRecorder boxes;
  {
    SFrm_Main w(QString::fromStdString(dir.file("Tarnwick")));
    ASSERT_TRUE(w.showForm());
    w.activateWindow();
    EXPECT_TRUE(processUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }));
    EXPECT_EQ(QApplication::focusWidget(), w.Text1());  // ready for the first slip
    EXPECT_TRUE(boxes.shown.empty()) << boxes.last()->text;
    w.unload();
  }
  Fnc_CloseAllFiles();
  clearDataPaths();
  ::unsetenv(plat::kProgramDirEnv);
}
