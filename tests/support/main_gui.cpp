/*
 * Runs a requested child or the GoogleTest suite, both with a QApplication already up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/child.h"
#include "tests/support/qt_settings.h"
#include "tests/support/scratch_folder.h"

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;
  // Has to come before the QApplication, which picks its platform plugin when constructed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  testsupport::keepQtSettingsInScratch();
  int code = 0;
  if (testsupport::runChildIfRequested(argc, argv, code)) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
