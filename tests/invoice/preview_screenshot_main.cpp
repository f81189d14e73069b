// Takes a picture of the layout preview of the standard invoice layout, measured on the real
// printer page (a PDF file page, so that no print queue is needed):
//
//   xvfb-run -a build/tests-bin/invoice_preview_screenshot [out.png]
//
// The window picture goes to the file named, else to screenshots/invoice_preview.png in the build
// folder, and the whole page picture beside it (…_page.png). Under the offscreen platform it does
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <cstdlib>

#include "tests/support/build_paths.h"
#include "tests/support/scratch_folder.h"
#include "invoice/ui/keisen_window.h"
#include "invoice/ui/layout_item_window.h"
#include "invoice/ui/print_image_window.h"
#include "tests/invoice/sprint_fixture.h"
#include "common/foundation/keys.h"
#include "invoice/default_layout.h"
#include "platform/print/page.h"

namespace {

QString g_out;

TEST(Screenshot, InvoiceLayoutPreview) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  invoicetest::SprintFiles files;
  Fnc_SetDefaultFKeys(Gbl_FKey);
  plat::setPrinter(plat::makePdfPage(files.dir.file("unused.pdf")));
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  SFrm_PrintImage w;
  ASSERT_TRUE(w.showForm());
  w.repaint();
  QApplication::processEvents();
  QDir().mkpath(QFileInfo(g_out).absolutePath());
  ASSERT_TRUE(w.grab().save(g_out)) << g_out.toStdString();
  QString pagePath = g_out;
  pagePath.replace(".png", "_page.png");
  ASSERT_TRUE(w.pagePicture().save(pagePath));
  std::printf("written %s and %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()), qPrintable(pagePath));
  // The two editors of the same layout beside it.
  Sfrm_Keisen keisen;
  ASSERT_TRUE(keisen.showForm());
  keisen.list()->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  QApplication::processEvents();
  QString other = g_out;
  ASSERT_TRUE(keisen.grab().save(other.replace(".png", "_keisen.png")));
  SFrm_SeikyuLayOut items;
  ASSERT_TRUE(items.showForm());
  QApplication::processEvents();
  other = g_out;
  ASSERT_TRUE(items.grab().save(other.replace(".png", "_items.png")));
  plat::setPrinter(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;  // temp files and runtime folder of its own, never /tmp
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(SCREENSHOT_DIR) + QStringLiteral("/invoice_preview.png");
  return RUN_ALL_TESTS();
}
