#include "common/slipprint/ui/option_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "tests/common/slipprint/slip_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/record_lock_child.h"
#include "tests/support/temp_dir.h"

TEST_CHILD(optionPrintHoldKanri2Record) { return testsupport::holdRecordLockChild(); }

namespace {

void sendKey(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) sendKey(w, c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0, QString(c));
}

// The bytes of record n of KANRI2 as they are on disk.
std::string kanri2Bytes(std::int32_t n, std::size_t size) {
  return testsupport::readFileBytes(Gbl_Kanri2Path).substr(static_cast<std::size_t>(n - 1) * 256, size);
}

// Stored settings unlike the defaults everywhere, so that every control's load and store shows.
slipfix::Settings storedSettings() {
  slipfix::Settings s;
  s.printer = " office PRINTER ";  // other letter case, blanks around it
  s.font.FontName = "ＭＳ ゴシック";
  s.font.FontSize = 10.5f;
  s.font.PaperWidth = 9;
  s.font.PaperHeight = 4;
  s.font.PaperSizeAssign = 1;
  s.font.Align = {1, 0, 1, 0, 1};
  for (std::size_t k = 5; k < s.font.Align.size(); ++k) s.font.Align[k] = static_cast<std::uint8_t>(40 + k);
  s.font.DenpyoNoPos = 2;
  s.font.InitPerSlip = 1;
  return s;
}

class OptionPrint : public testing::Test {
 protected:
  void SetUp() override { slipfix::installPage(); }
  void TearDown() override { Gbl_PrintType = 0; }

  // Opens the window for a slip type, shown and active.
  std::unique_ptr<SFrm_Option_Print> openFor(int type) {
    Gbl_PrintType = static_cast<std::int16_t>(type);
    auto w = std::make_unique<SFrm_Option_Print>();
    if (!w->showForm()) return w;
    w->activateWindow();
    EXPECT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
    return w;
  }

  static QWidget* focused() { return QApplication::focusWidget(); }

  slipfix::Folder folder;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(OptionPrint, ShowsAndRegistersTheRecordsOfItsTypeByteForByte) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    const slipfix::Settings stored = storedSettings();
    folder.put(type, stored);
    folder.put(1 - type, slipfix::Settings{});
    const std::int32_t printerRec = type == 0 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2;
    const std::string otherPrinter = kanri2Bytes(type == 0 ? Kanri2Rec_Printer2 : Kanri2Rec_Printer1, 256);
    const std::string otherFont = kanri2Bytes(type == 0 ? Kanri2Rec_Font2 : Kanri2Rec_Font1, 100);

    auto w = openFor(type);
    ASSERT_TRUE(w->isLoaded());
    EXPECT_EQ(w->windowTitle(), type == 0 ? "印刷設定 - ターンアラウンド1型" : "印刷設定 - ターンアラウンド2型");
    EXPECT_EQ(w->text(u"Cmb_Printer"), "Office Printer");
    EXPECT_TRUE(w->ctl<QCheckBox>(u"Chk_PSAssign")->isChecked());
    // The tooltip stays as the suite has always shown it; the README says which queue wants the switch.
    EXPECT_EQ(w->ctl<QCheckBox>(u"Chk_PSAssign")->toolTip(), "Windows98(SE)/MEの場合にチェックを付けます。");
    EXPECT_EQ(w->text(u"Txt_PaperSize", 0), "9");
    EXPECT_EQ(w->text(u"Txt_PaperSize", 1), "4");
    EXPECT_EQ(w->text(u"Cmb_FontName"), "ＭＳ ゴシック");
    EXPECT_EQ(w->text(u"Txt_FontSize"), "10.5");
    EXPECT_TRUE(w->ctl<QRadioButton>(u"Opt_DpNoPrint", 2)->isChecked());
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_PrtAlign", k)->currentIndex(), stored.font.Align[std::size_t(k)]) << k;
    EXPECT_TRUE(w->ctl<QCheckBox>(u"Chk_SetDefPerChk")->isChecked());
    EXPECT_EQ(w->text(u"Cmd_OK"), "登録[F7]");
    EXPECT_EQ(w->text(u"Cmd_Cancel"), "戻る[ESC]");

    // Change some values and register with the button.
    w->ctl<QComboBox>(u"Cmb_FontName")->setCurrentIndex(0);
    w->ctl<QComboBox>(u"Cmb_PrtAlign", 1)->setCurrentIndex(1);
    w->ctl<QCheckBox>(u"Chk_SetDefPerChk")->setChecked(false);
    w->ctl<QRadioButton>(u"Opt_DpNoPrint", 1)->setChecked(true);
    w->ctl<QPushButton>(u"Cmd_OK")->click();
    EXPECT_FALSE(w->isLoaded());
    EXPECT_TRUE(boxes.shown.empty());

    Typ_PrintText wantPrinter;
    wantPrinter.Text = "Office Printer";  // the device name, padded with blanks
    Typ_PrintFont wantFont = stored.font;
    wantFont.FontName = "ＭＳ 明朝";
    wantFont.Align[1] = 1;
    wantFont.InitPerSlip = 0;
    wantFont.DenpyoNoPos = 1;
    EXPECT_EQ(kanri2Bytes(printerRec, 256), codec::encode(wantPrinter));
    EXPECT_EQ(kanri2Bytes(printerRec + 1, 100), codec::encode(wantFont));
    EXPECT_EQ(kanri2Bytes(type == 0 ? Kanri2Rec_Printer2 : Kanri2Rec_Printer1, 256), otherPrinter);
    EXPECT_EQ(kanri2Bytes(type == 0 ? Kanri2Rec_Font2 : Kanri2Rec_Font1, 100), otherFont);
  }
}

TEST_F(OptionPrint, TypingAndLeavingTheSizeBoxesCorrectsThem) {
  struct Case {
    const char* box;
    int index;
    QString typed, shown;
  };
  const Case cases[] = {
      {"Txt_FontSize", -1, "100", "99.9"}, {"Txt_FontSize", -1, "10.", "10.0"}, {"Txt_FontSize", -1, "12", "12"},
      {"Txt_FontSize", -1, "", "11"},      {"Txt_FontSize", -1, "9.75", "9.8"}, {"Txt_FontSize", -1, "12.345", "12.3"},
      {"Txt_FontSize", -1, ".", "11"},     {"Txt_PaperSize", 0, "", "11"},      {"Txt_PaperSize", 1, "", "5"},
      {"Txt_PaperSize", 0, "7", "7"},      {"Txt_PaperSize", 1, "1a2.3", "12"},
  };
  slipfix::Settings s;
  s.font.PaperSizeAssign = 1;
  folder.put(0, s);
  auto w = openFor(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box + (" " + c.typed).toStdString());
    auto* box = w->ctl<QLineEdit>(QString::fromLatin1(c.box), c.index);
    box->setFocus();
    ASSERT_TRUE(processUntil([&] { return focused() == box; }));
    box->selectAll();
    sendKey(box, Qt::Key_Backspace);
    typeText(box, c.typed);
    w->ctl<QComboBox>(u"Cmb_Printer")->setFocus();
    ASSERT_TRUE(processUntil([&] { return focused() != box; }));
    EXPECT_EQ(box->text(), c.shown);
  }
}

TEST_F(OptionPrint, EnterWalksTheTabOrderSkippingWhatCannotTakeTheFocus) {
  for (bool paper : {false, true}) {
    SCOPED_TRACE(paper);
    slipfix::Settings s;
    s.font.PaperSizeAssign = paper ? 1 : 0;
    s.font.DenpyoNoPos = 2;
    folder.put(0, s);
    auto w = openFor(0);
    std::vector<QString> want = {"Chk_PSAssign"};
    if (paper) want.insert(want.end(), {"Txt_PaperSize(0)", "Txt_PaperSize(1)"});
    want.insert(want.end(), {"Cmb_FontName", "Txt_FontSize", "Chk_SetDefPerChk", "Opt_DpNoPrint(2)",
                             "Cmb_PrtAlign(0)", "Cmb_PrtAlign(1)", "Cmb_PrtAlign(2)", "Cmb_PrtAlign(3)",
                             "Cmb_PrtAlign(4)", "Cmd_OK", "Cmd_Cancel", "Cmb_Printer"});
    w->ctl<QComboBox>(u"Cmb_Printer")->setFocus();
    ASSERT_TRUE(processUntil([&] { return focused() == w->find(u"Cmb_Printer"); }));
    for (const QString& next : want) {
      sendKey(focused(), Qt::Key_Return);
      ASSERT_TRUE(processUntil([&] { return focused() && focused()->objectName() == next; }, 2000))
          << "expected " << next.toStdString() << ", focus on "
          << (focused() ? focused()->objectName().toStdString() : "nothing");
    }
    EXPECT_TRUE(w->isLoaded());  // Enter on 戻る moved on instead of closing
    // From an option button the walk goes on after the whole group.
    w->ctl<QRadioButton>(u"Opt_DpNoPrint", 0)->setFocus();
    ASSERT_TRUE(processUntil([&] { return focused() == w->find(u"Opt_DpNoPrint", 0); }));
    sendKey(focused(), Qt::Key_Return);
    EXPECT_TRUE(processUntil([&] { return focused() == w->find(u"Cmb_PrtAlign", 0); }, 2000));
  }
}

TEST_F(OptionPrint, FunctionKeysRegisterUncorrectedOrCloseWithoutWriting) {
  folder.put(0, storedSettings());
  const std::string before = kanri2Bytes(Kanri2Rec_Font1, 100);
  {
    auto w = openFor(0);
    auto* size = w->ctl<QLineEdit>(u"Txt_FontSize");
    size->setFocus();
    ASSERT_TRUE(processUntil([&] { return focused() == size; }));
    size->setText("100");
    sendKey(size, Qt::Key_Escape);
    EXPECT_FALSE(w->isLoaded());
    EXPECT_EQ(kanri2Bytes(Kanri2Rec_Font1, 100), before);
  }
  auto w = openFor(0);
  auto* size = w->ctl<QLineEdit>(u"Txt_FontSize");
  size->setFocus();
  ASSERT_TRUE(processUntil([&] { return focused() == size; }));
  size->setText("100");
  sendKey(size, Qt::Key_F7);  // no leaving correction runs first
  EXPECT_FALSE(w->isLoaded());
  EXPECT_EQ(codec::decoded<Typ_PrintFont>(kanri2Bytes(Kanri2Rec_Font1, 100)).FontSize, 100.0f);
}

TEST_F(OptionPrint, OddStoredValuesAndRefusedRegistrations) {
  slipfix::Settings s = storedSettings();
  s.printer = "Gone Printer";   // not installed: the program's current printer is shown
  s.font.FontName = "Arial";    // not offered: the first font
  s.font.Align[3] = 2;          // no such alignment: no selection
  s.font.DenpyoNoPos = 7;       // no such position: the first option
  s.font.InitPerSlip = 2;
  folder.put(0, s);
  const std::string before = kanri2Bytes(Kanri2Rec_Font1, 100);
  auto w = openFor(0);
  ASSERT_TRUE(w->isLoaded());
  EXPECT_EQ(w->text(u"Cmb_Printer"), "Other Printer");
  EXPECT_EQ(w->text(u"Cmb_FontName"), "ＭＳ 明朝");
  EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_PrtAlign", 3)->currentIndex(), -1);
  EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_PrtAlign", 4)->currentIndex(), 1);  // the lists after it still load
  EXPECT_TRUE(w->ctl<QRadioButton>(u"Opt_DpNoPrint", 0)->isChecked());
  EXPECT_FALSE(w->ctl<QCheckBox>(u"Chk_SetDefPerChk")->isChecked());
  EXPECT_EQ(w->text(u"Cmd_OK"), "登録[F7]");

  w->ctl<QPushButton>(u"Cmd_OK")->click();  // an alignment not chosen: nothing written, still open
  EXPECT_TRUE(w->isLoaded());
  w->setText(u"Txt_PaperSize", 0, "");     // a size that is no number: the same
  w->ctl<QComboBox>(u"Cmb_PrtAlign", 3)->setCurrentIndex(0);
  w->ctl<QPushButton>(u"Cmd_OK")->click();
  EXPECT_TRUE(w->isLoaded());
  EXPECT_EQ(kanri2Bytes(Kanri2Rec_Font1, 100), before);
  EXPECT_TRUE(boxes.shown.empty());

  // A write that fails is reported and the window stays open.
  w->setText(u"Txt_PaperSize", 0, "9");
  std::int16_t err = 0;
  ASSERT_TRUE(Fnc_FileClose(Gbl_FileNo[SLOT_KANRI2], err));
  w->ctl<QPushButton>(u"Cmd_OK")->click();
  EXPECT_TRUE(w->isLoaded());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
}

// A type with no printer stored shows none chosen, not the program's current printer, which
// printing would not use; registering the other settings keeps none.
TEST_F(OptionPrint, NoPrinterStoredShowsNoneAndRegistersNone) {
  for (const char* none : {"", "   "}) {
    for (int type : {0, 1}) {
      SCOPED_TRACE(std::to_string(type) + " '" + none + "'");
      slipfix::Settings s = storedSettings();
      s.printer = none;
      folder.put(type, s);
      folder.put(1 - type, storedSettings());
      auto w = openFor(type);
      ASSERT_TRUE(w->isLoaded());
      EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_Printer")->currentIndex(), -1);
      EXPECT_EQ(w->text(u"Cmb_Printer"), "");
      EXPECT_EQ(w->text(u"Cmb_FontName"), "ＭＳ ゴシック");  // the rest loads as stored
      w->ctl<QPushButton>(u"Cmd_OK")->click();
      EXPECT_FALSE(w->isLoaded());
      Typ_PrintText blank;
      blank.Text = "";  // padded with blanks
      EXPECT_EQ(kanri2Bytes(type == 0 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2, 256), codec::encode(blank));
    }
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// A record another program holds locked past the retries while the window loads (or one the disk
// fails to read) shows as the blank record; registered, those blanks would take the place of the
// printer, font and alignments the clerks chose. The registration is refused as a failed write is.
TEST_F(OptionPrint, ARecordThatCouldNotBeReadAtLoadIsNotRegisteredOver) {
  for (int type : {0, 1}) {
    for (int which : {0, 1}) {  // the printer record, the font record
      const std::int32_t rec = (type == 0 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2) + which;
      SCOPED_TRACE("type " + std::to_string(type) + " record " + std::to_string(rec));
      folder.put(type, storedSettings());
      const std::string before = testsupport::readFileBytes(Gbl_Kanri2Path);
      std::unique_ptr<SFrm_Option_Print> w;
      {
        auto other = testsupport::startChild("optionPrintHoldKanri2Record", {Gbl_Kanri2Path, std::to_string(rec)});
        ASSERT_TRUE(other.waitForLine("locked"));
        w = openFor(type);
        other.say("go");
        EXPECT_EQ(other.wait(), 0);
      }
      ASSERT_TRUE(w->isLoaded());
      w->ctl<QComboBox>(u"Cmb_PrtAlign", 0)->setCurrentIndex(0);  // whatever the blank record left unchosen
      w->ctl<QPushButton>(u"Cmd_OK")->click();
      EXPECT_TRUE(w->isLoaded());
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
      EXPECT_EQ(testsupport::readFileBytes(Gbl_Kanri2Path), before);
      boxes.shown.clear();
      w->ctl<QPushButton>(u"Cmd_Cancel")->click();
      EXPECT_FALSE(w->isLoaded());
    }
  }
}

// Stored values the boxes cannot show whole (a damaged record's, another version's) show cut to the
// boxes' lengths; a clerk who changes something else registers them as they were stored, not as
// the cut text. A box the clerk edits takes what it holds.
TEST_F(OptionPrint, StoredSizesTheBoxesCannotHoldGoBackAsStored) {
  struct Case {
    std::int32_t width, height;
    float size;
  };
  const Case cases[] = {
      {1234, -5678, 123.25f},  // shown as 123, -56 and 123.2
      {2147483647, 5, 1e6f},   // 214; the size shows as 1e+06, which the box cannot convert
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    slipfix::Settings s = storedSettings();
    s.font.PaperSizeAssign = 0;
    s.font.PaperWidth = c.width;
    s.font.PaperHeight = c.height;
    s.font.FontSize = c.size;
    folder.put(0, s);
    auto w = openFor(0);
    ASSERT_TRUE(w->isLoaded());
    w->ctl<QComboBox>(u"Cmb_FontName")->setCurrentIndex(0);
    w->ctl<QPushButton>(u"Cmd_OK")->click();
    EXPECT_FALSE(w->isLoaded());
    Typ_PrintFont want = s.font;
    want.FontName = "ＭＳ 明朝";
    EXPECT_EQ(kanri2Bytes(Kanri2Rec_Font1, 100), codec::encode(want));
  }
  auto w = openFor(0);
  w->ctl<QCheckBox>(u"Chk_PSAssign")->click();
  w->setText(u"Txt_PaperSize", 1, "12");
  w->ctl<QPushButton>(u"Cmd_OK")->click();
  EXPECT_FALSE(w->isLoaded());
  const auto stored = codec::decoded<Typ_PrintFont>(kanri2Bytes(Kanri2Rec_Font1, 100));
  EXPECT_EQ(stored.PaperWidth, 2147483647);
  EXPECT_EQ(stored.PaperHeight, 12);
  EXPECT_EQ(stored.FontSize, 1e6f);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OptionPrint, NoPrinterInstalledEndsTheLoadWithItsMessage) {
  plat::RecordingPage::Setup none;
  none.printers = {};
  none.defaultPrinter = "";
  plat::installRecordingPage(none);
  const std::string before = testsupport::readFileBytes(Gbl_Kanri2Path);
  Gbl_PrintType = 0;
  SFrm_Option_Print w;
  EXPECT_FALSE(w.showForm());
  EXPECT_FALSE(w.isVisible());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text,
            "このパソコンからプリンタを検出することができませんでした。\r\n"
            "設定を行うためには、プリンタドライバのインストールが必要です。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
  EXPECT_EQ(testsupport::readFileBytes(Gbl_Kanri2Path), before);
}

}  // namespace
