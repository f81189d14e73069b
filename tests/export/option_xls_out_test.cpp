// The output settings dialog driven by keys: the stored choice shown, registered and left alone,
// a failed write told with the dialog left open, and the Enter rule over its option group.
#include "export/ui/option_xls_out.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include "common/foundation/codec.h"
#include "export/ui/enter_focus.h"
#include "platform/core/fault_filesystem.h"
#include "tests/export/export_folder.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using testsupport::press;

class OptionXlsOut : public testing::Test {
 protected:
  std::unique_ptr<SFrm_Option_xlsOut> openDialog() {
    auto w = std::make_unique<SFrm_Option_xlsOut>();
    if (!w->showForm()) return w;
    w->activateWindow();
    EXPECT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
    return w;
  }
  QRadioButton* option(SFrm_Option_xlsOut& w, int i) { return w.ctl<QRadioButton>(u"Opt_CorrectItem", i); }
  // A record with bytes beyond Item(0) that must survive a register.
  Typ_Kanri storedRecord(std::uint8_t item0) {
    Typ_Kanri k;
    k.Name[0] = "訂正値";
    k.Value1[3] = 77;
    k.Item[0] = item0;
    k.Item[99] = 9;
    return k;
  }
  exporttest::KanriFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(OptionXlsOut, ShowsTheStoredChoiceAndRegistersOnlyItemZero) {
  struct Case {
    std::uint8_t stored;
    int shown;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.stored));
    folder.putKanri2(Kanri2Rec_XlsOut, storedRecord(c.stored));
    auto w = openDialog();
    EXPECT_TRUE(option(*w, c.shown)->isChecked());
    EXPECT_EQ(w->text(u"Cmd_OK"), "登録[F7]");
    EXPECT_EQ(w->text(u"Cmd_Cancel"), "戻る[ESC]");
    // Choose the other option by its key, register with F7.
    option(*w, 1 - c.shown)->click();
    press(Qt::Key_F7);
    EXPECT_FALSE(w->isVisible());
    Typ_Kanri expected = storedRecord(c.stored);
    expected.Item[0] = static_cast<std::uint8_t>(1 - c.shown);
    EXPECT_EQ(codec::encode(folder.kanri2(Kanri2Rec_XlsOut)), codec::encode(expected));
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OptionXlsOut, BackAndTheCloseKeyLeaveTheRecordAsItWas) {
  folder.putKanri2(Kanri2Rec_XlsOut, storedRecord(1));
  const std::string before = folder.kanri2Bytes();
  for (bool byKey : {true, false}) {
    auto w = openDialog();
    option(*w, 0)->click();
    if (byKey) press(Qt::Key_Escape);
    else w->Cmd_Cancel_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(folder.kanri2Bytes(), before);
  }
}

TEST_F(OptionXlsOut, AFailedWriteIsToldAndTheDialogStaysOpen) {
  folder.putKanri2(Kanri2Rec_XlsOut, storedRecord(0));
  const std::string before = folder.kanri2Bytes();
  // The files are opened again through a file system that fails the write of the record.
  Fnc_CloseAllFiles();
  plat::FaultFileSystem faults;
  plat::setFileSystem(&faults);
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  auto w = openDialog();
  option(*w, 1)->click();
  faults.armAt(plat::FaultFileSystem::Mode::Fail, "write KANRI2.QVX");
  w->Cmd_OK_Click();
  EXPECT_TRUE(faults.failed());
  Fnc_CloseAllFiles();
  plat::setFileSystem(nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(folder.kanri2Bytes(), before);
}

TEST_F(OptionXlsOut, EnterTreatsTheOptionGroupAsOneStop) {
  auto w = openDialog();
  QWidget* ok = w->find(u"Cmd_OK");
  QWidget* cancel = w->find(u"Cmd_Cancel");
  option(*w, 1)->click();
  option(*w, 1)->setFocus();
  ASSERT_TRUE(processUntil([&] { return QApplication::focusWidget() == option(*w, 1); }));
  const QWidget* expected[] = {ok, cancel, option(*w, 1), ok};
  for (const QWidget* next : expected) {
    press(Qt::Key_Return);
    EXPECT_TRUE(processUntil([&] { return QApplication::focusWidget() == next; }))
        << QApplication::focusWidget()->objectName().toStdString();
  }
  // Nothing can take the focus: one round, then the walk gives up.
  for (QWidget* c : {ok, cancel, static_cast<QWidget*>(option(*w, 0)), static_cast<QWidget*>(option(*w, 1))})
    c->setEnabled(false);
  int asked = 0;
  exportui::nextControlFocus({w->find(u"Fram_CorrectItem"), option(*w, 0), option(*w, 1), ok, cancel}, ok,
                             [&](QWidget* c) { return ++asked, exportui::setFocusTo(c); });
  EXPECT_LE(asked, 5);
}

}  // namespace
