#include "common/foundation/ui/prev_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "platform/core/progdir.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

// The first start of the program: its main window is minimized while another start comes.
TEST_CHILD(firstInstance) {
  QWidget main;
  main.setWindowTitle("Tarnwick");
  main.showMinimized();
  if (Fnc_ActivatePrevInstance(&main)) return 1;
  testsupport::childSay("ready");
  bool restored = processUntil([&] { return !(main.windowState() & Qt::WindowMinimized) && main.isVisible(); },
                               testsupport::kPatienceMs);
  testsupport::childSay(restored ? "restored" : "still minimized");
  return restored ? 0 : 2;
}

TEST(PrevInstance, SecondStartOfTheSameExecutableActivatesTheFirst) {
  // This test binary is the program: the first start runs as a child process.
  auto first = testsupport::startChild("firstInstance");
  ASSERT_TRUE(first.waitForLine("ready"));

  // A copy of the program in another folder is another program.
  testsupport::TempDir elsewhere;
  const QFileInfo exe(QString::fromStdString(plat::executablePath()));
  EXPECT_FALSE(Fnc_ActivatePrevInstance(nullptr, QString::fromStdString(elsewhere.path()) + "/" + exe.fileName()));

  // The same executable, named through "..": found, and its window brought back.
  const QString viaParent = exe.absolutePath() + "/../" + exe.dir().dirName() + "/" + exe.fileName();
  EXPECT_TRUE(Fnc_ActivatePrevInstance(nullptr, viaParent));
  EXPECT_TRUE(first.waitForLine("restored"));
  EXPECT_EQ(first.wait(), 0);
}
