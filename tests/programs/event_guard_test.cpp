// An exception escaping an event handler: the program shows "予期しないエラーが発生しました。" and
// runs on, instead of ending with the clerk's work on screen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/gui/guarded_app.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

// A program of its own (this binary has no application object): a box whose key handler throws as
// a std::stoll on bad input did, then a timer that finds the program still running.
TEST_CHILD(throwingHandler) {
  int argc = 1;
  char name[] = "guarded";
  char* argv[] = {name, nullptr};
  plat::GuardedApplication app(argc, argv);
  QLineEdit box;
  QObject::connect(&box, &QLineEdit::textChanged, [](const QString& t) {
    if (t == "x") throw std::out_of_range("stoll");
  });
  box.show();
  QTimer::singleShot(0, [&] { QTest::keyClick(&box, Qt::Key_X); });
  QTimer::singleShot(50, [&] { QTest::keyClick(&box, Qt::Key_Y); });
  QTimer::singleShot(100, [&] {
    testsupport::childSay("running " + box.text().toStdString());
    app.quit();
  });
  return app.exec();
}

TEST(EventGuard, AnExceptionFromAHandlerIsShownAndTheProgramRunsOn) {
  testsupport::TempDir d;
  const std::string log = d.file("boxes");
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", std::string(plat::kMessageLogEnv) + "=" + log};
  // An exception unwinding through Qt's signal code leaves Qt's temporaries behind (Qt is not
  // exception-safe, which is why the guard is the last resort and not a way of reporting): under
  // the leak checker this child alone does not count them.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0");
  auto child = testsupport::startChild("throwingHandler", {}, env);
  EXPECT_TRUE(child.waitForLine("running xy"));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(testsupport::readFileBytes(log), "1\t予期しないエラーが発生しました。\x1e");
}

// Qt's own options on a program's command line (a menu item's, the launcher's suffix) are not
// obeyed: an unknown platform would abort the start, -reverse turn the window round.
TEST_CHILD(qtOptionsOnTheCommandLine) {
  int argc = 6;
  char name[] = "guarded", platform[] = "-platform", unknown[] = "none-such", reverse[] = "-reverse",
       sheet[] = "-stylesheet", missing[] = "no-such-sheet.qss";
  char* argv[] = {name, platform, unknown, reverse, sheet, missing, nullptr};
  plat::GuardedApplication app(argc, argv);
  testsupport::childSay(std::string(QGuiApplication::platformName() == "offscreen" ? "offscreen" : "other") +
                        (QGuiApplication::layoutDirection() == Qt::LeftToRight ? " left-to-right " : " reversed ") +
                        std::to_string(argc) + " " + argv[1]);
  return 0;
}

TEST(EventGuard, QtOptionsOnTheCommandLineAreNotObeyed) {
  auto child = testsupport::startChild("qtOptionsOnTheCommandLine", {}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_TRUE(child.waitForLine("offscreen left-to-right 6 -platform"));
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
