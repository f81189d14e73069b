#include <gtest/gtest.h>

#include <QWidget>
#include <unistd.h>

#include "platform/gui/single_instance.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

// A second start of the program: reports whether another instance was there.
TEST_CHILD(secondStart) {
  QWidget w;
  bool other = plat::activateOtherInstance(&w, QString::fromStdString(testsupport::childArgs().at(0)));
  testsupport::childSay(other ? "other" : "first");
  return 0;
}

TEST(SingleInstance, SecondStartActivatesTheFirstAndEnds) {
  // Keys of their own, so that parallel runs of this test never meet.
  testsupport::TempDir dir;
  const std::string key = dir.file("Tarnwick");
  QWidget main;
  main.setWindowTitle("Tarnwick");
  main.showMinimized();
  ASSERT_FALSE(plat::activateOtherInstance(&main, QString::fromStdString(key)));
  // Asking again from the first instance itself finds no other.
  ASSERT_FALSE(plat::activateOtherInstance(&main, QString::fromStdString(key)));

  auto second = testsupport::startChild("secondStart", {key});
  EXPECT_TRUE(second.waitForLine("other"));
  EXPECT_EQ(second.wait(), 0);
  // The first instance restores its window when the request arrives.
  EXPECT_TRUE(processUntil([&] { return !(main.windowState() & Qt::WindowMinimized) && main.isVisible(); }));

  // Another executable path is another program.
  auto elsewhere = testsupport::startChild("secondStart", {dir.file("Other")});
  EXPECT_TRUE(elsewhere.waitForLine("first"));
  EXPECT_EQ(elsewhere.wait(), 0);
}
