// Takes a picture of the slip window filled with a saved nine-line slip, for looking at the layout
// on a real X server with the Japanese fonts:
//
//   xvfb-run -a build/tests-bin/tarnwick_screenshot [out.png]
//
// The picture goes to the file named, else to screenshots/tarnwick.png in the build folder. Under
// the offscreen platform (no DISPLAY) there is nothing to look at and it does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdlib>

#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/scratch_folder.h"

using plat::MsgResult;
using namespace tarnwick;

namespace {

QString g_out;

TEST(Screenshot, FilledSlipWindow) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display";
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::setItem(KanriRec_Winfo, 0, 0);   // keep the saved slip on screen
  Folder::setItem(KanriRec_Winfo, 55, 0);  // no print after the save
  Folder::add(Customer{.slipType = 1});
  const char* names[] = {"ボールペン黒", "ノートＡ４", "消しゴム", "クリップ大", "付箋７５角",
                         "ホチキス針", "封筒長形３号", "ファイルＡ４", "のり"};
  for (int i = 0; i < 9; ++i)
    Folder::add(Product{.rec = i + 1, .no = "0000" + std::to_string(i + 1), .hinmei = names[i],
                        .irisu = 10 * (i + 2), .genTanka = 2500 * (i + 1), .baiTanka = 40 * (i + 1)});
  auto w = openWindow(folder);
  ASSERT_TRUE(w);

  std::vector<std::pair<QString, QString>> lines;
  for (int i = 0; i < 9; ++i) lines.push_back({QString::number(i + 1), QString::number(i + 1) + ".5"});
  keySlip("12", lines, "2009/03/19", false);

  const std::pair<QLineEdit*, const char*> columns[] = {
      {w->RText01(1), "A1"},       {w->RText01(2), "A2"},      {w->RText01(4), "B1"},
      {w->RText01(7), "C1"},       {w->RText01(10), "ＤＤＤＤＤＤＤＤＤＤ"},
      {w->RText01(16), "EEEEEEEEEEEEEEEEE"},
      {w->RText02(0), "FFFFFFFFFFFFFFFFF"}, {w->RText02(2), "GGGGGGGGGGGGGGGGG"}, {w->RText02(5), "HHHHHHHHHHHH"},
      {w->RText02(7), "IIII"},     {w->RText02(10), "JJJJ"},   {w->RText02(13), "KKKK"},
      {w->RText02(16), "ＬＬＬＬＬＬＬＬＬＬＬ"}, {w->RText02(20), "LLLLLLLLLLLLLLLLLLLLLL"},
  };
  for (auto [box, text] : columns) {
    box->setFocus();
    box->setText(QString::fromUtf8(text));
  }
  w->HText01(10)->setFocus();
  type("1");
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1) << (boxes.last() ? boxes.last()->text : "");
  w->Text1()->setFocus();
  w->repaint();
  QApplication::processEvents();

  QDir().mkpath(QFileInfo(g_out).absolutePath());
  ASSERT_TRUE(w->grab().save(g_out)) << g_out.toStdString();
  std::printf("written %s\n", qPrintable(QFileInfo(g_out).absoluteFilePath()));
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::ScratchFolder scratch;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(SCREENSHOT_DIR) + QStringLiteral("/tarnwick.png");
  return RUN_ALL_TESTS();
}
