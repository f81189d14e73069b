// Takes a picture of Vellisca's main window during a run (the busy display with the customer's
// name), on a real X server:
//
//   xvfb-run -a build/tests-bin/vellisca_screenshot [out.png]
//
// The picture goes to the file named, else to screenshots/vellisca.png in the build folder. The
// settings windows and the main window at rest are in the shared window pictures
// (Screenshot.VelliscaWindows). Under the offscreen platform it does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>

#include "tests/support/build_paths.h"
#include "tests/support/scratch_folder.h"
#include "invoice/app/main_window.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/msgbox_recorder.h"

namespace {

QString g_out;

TEST(Screenshot, VelliscaPrintRun) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  QDir().mkpath(QFileInfo(g_out).absolutePath());
  testsupport::MessageBoxRecorder boxes;
  invoicetest::InvoiceFolder folder;
  invoicetest::InvoiceFolder::add({.name = "株式会社サンプル商店"});
  invoicetest::InvoiceFolder::save({});
  invoicetest::InvoiceFolder::closeFiles();

  SFrm_Main w(QString::fromStdString(folder.dir.file("Vellisca")));
  ASSERT_TRUE(w.showForm());
  w.Txt_Range(0)->setText("2009/02/28");
  // The picture is taken at the run's closing message, while the busy display still shows.
  bool saved = false;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall&) {
    w.repaint();
    QApplication::processEvents();
    saved = w.grab().save(g_out);
    return plat::MsgResult::Ok;
  });
  w.Cmd_Print_Click();
  EXPECT_TRUE(saved) << g_out.toStdString();
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Yes; });
  w.unload();
  std::printf("written %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()));
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;  // temp files and runtime folder of its own, never /tmp
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(SCREENSHOT_DIR) + QStringLiteral("/vellisca.png");
  return RUN_ALL_TESTS();
}
