// The invoice program's four settings windows driven by keys offscreen: what they show, input
// limits and filters, the Enter order, 標準に戻す, registering byte-checked and failed writes (a
// damaged layout journal told by every layout window); and
// the calculation window against the management program's date window in a second process on the
// one record they share.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "common/foundation/datapaths.h"
#include "common/foundation/write_ahead_log.h"
#include "invoice/app/layout_settings_window.h"
#include "invoice/app/own_company_window.h"
#include "invoice/app/printer_window.h"
#include "invoice/app/tax_calc_window.h"
#include "invoice/ui/keisen_window.h"
#include "invoice/ui/layout_item_window.h"
#include "management/settings/invoice_date_window.h"
#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/invoice/ui_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/record_lock_child.h"

using namespace invoicetest;

TEST_CHILD(invoiceSettingsHoldLock) { return testsupport::holdRecordLockChild(); }

// The management program's "請求書日付設定" in another process: loads, waits, then registers the
// date kind it was given.
TEST_CHILD(quorlaneInvoiceDateWindow) {
  const auto& args = testsupport::childArgs();
  ::setenv(plat::kProgramDirEnv, args.at(0).c_str(), 1);
  if (!Fnc_SetKanriFileName()) return 1;
  Fnc_SetDefaultFKeys(Gbl_FKey);
  testsupport::MessageBoxRecorder boxes;
  boxes.fallback = plat::MsgResult::Yes;
  SFrm_Sub14 w;
  if (!w.showForm()) return 2;
  testsupport::childSay("loaded");
  testsupport::childListen();
  w.ctl<QRadioButton>(u"Option1", std::stoi(args.at(1)))->setChecked(true);
  w.ctl<QPushButton>(u"Command2", 0)->click();
  testsupport::childSay(boxes.sawText("登録しました。") ? "saved" : "failed");
  return 0;
}

namespace {

template <class W>
std::unique_ptr<W> openWindow() {
  auto w = std::make_unique<W>();
  EXPECT_TRUE(showActive(w.get()));
  return w;
}

void focusOn(form::Form* w, const char16_t* name, int index = -1) {
  w->activateWindow();
  processUntil([&] { return w->isActiveWindow(); });
  QWidget* c = w->find(name, index);
  c->setFocus(Qt::TabFocusReason);
  processUntil([&] { return c->hasFocus(); });
}

std::string sprintRecord(const InvoiceFolder& f, int n) { return f.record(Gbl_SprintPath, n); }
Typ_PrintText sprint2Text(int n) {
  Typ_PrintText t;
  EXPECT_TRUE(Fnc_ReadSeikyuText(n, t));
  return t;
}

}  // namespace

TEST(LayoutSettingsWindow, ShowsTheStoredGridAndFiltersInput) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow<SFrm_LayOut>();
  EXPECT_EQ(w->windowTitle(), "請求レイアウト設定");
  EXPECT_EQ(w->text(u"Command1", 0), "登録[F7]");
  EXPECT_EQ(w->text(u"Command1", 1), "戻る[ESC]");
  const std::pair<const char16_t*, int> boxesOf[] = {{u"Text1", 0}, {u"Text2", 0}, {u"Text1", 1}, {u"Text2", 1},
                                                     {u"Text3", 0}, {u"Text3", 1}, {u"Text4", 0}, {u"Text4", 1}};
  const char* shown[] = {"240", "12", "110", "11", "480", "0", "2", "19"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(w->text(boxesOf[k].first, boxesOf[k].second), shown[k]) << k;
  EXPECT_EQ(w->ctl<QComboBox>(u"Combo1", 0)->currentText(), "ＭＳ ゴシック");
  EXPECT_TRUE(w->ctl<QRadioButton>(u"Option1", 0)->isChecked());
  EXPECT_FALSE(w->find(u"Text2", 0)->isEnabled());
  EXPECT_FALSE(w->find(u"Combo1", 0)->isEnabled());
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(w->ctl<QCheckBox>(u"Check1", i)->isChecked());
  expectNoClippedText(w.get());

  struct Case {
    const char16_t* box;
    int index;
    QString typed, kept;
  } cases[] = {
      {u"Text4", 1, "123", "12"},      {u"Text4", 0, "34", "3"},       {u"Text3", 0, "-5", "-5"},
      {u"Text3", 1, "a1b,2", "12"},    {u"Text1", 0, "1000", "100"},   {u"Text2", 1, "10.5", "10.5"},
      {u"Text3", 0, "ｱ1", "1"},        {u"Text3", 0, "1234567", "123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    if (!w->find(c.box, c.index)->isEnabled()) w->ctl<QRadioButton>(u"Option1", c.index * 2 + 1)->click();
    focusOn(w.get(), c.box, c.index);
    w->ctl<QLineEdit>(c.box, c.index)->clear();
    type(c.typed);
    EXPECT_EQ(w->text(c.box, c.index), c.kept);
  }
}

TEST(LayoutSettingsWindow, EnterOrder) {
  InvoiceFolder f;
  auto w = openWindow<SFrm_LayOut>();
  struct Step {
    const char16_t* from;
    int index;
    const char* to;
  } steps[] = {
      {u"Option1", 0, "Text1(0)"}, {u"Option1", 1, "Combo1(0)"}, {u"Option1", 2, "Text1(1)"},
      {u"Option1", 3, "Combo1(1)"}, {u"Text1", 0, "Option1(3)"}, {u"Text2", 0, "Text2(1)"},
      {u"Text1", 1, "Text3(0)"},   {u"Text2", 1, "Text3(0)"},   {u"Text3", 0, "Text3(1)"},
      {u"Text3", 1, "Text4(0)"},   {u"Text4", 0, "Text4(1)"},   {u"Text4", 1, "Check1(0)"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.to);
    if (s.from == std::u16string_view(u"Option1")) w->ctl<QRadioButton>(u"Option1", s.index)->click();
    // The later steps start from the font options of both groups, so every box is enabled.
    if (s.from != std::u16string_view(u"Option1")) {
      w->find(u"Text1", 0)->setEnabled(true);
      w->find(u"Text2", 0)->setEnabled(true);
      w->find(u"Text1", 1)->setEnabled(true);
      w->find(u"Text2", 1)->setEnabled(true);
    }
    focusOn(w.get(), s.from, s.index);
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), s.to);
  }
}

TEST(LayoutSettingsWindow, RegistersRecordsOneAndTwoAndStandardValues) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  const std::string before = testsupport::readFileBytes(Gbl_SprintPath);
  {
    auto w = openWindow<SFrm_LayOut>();
    w->ctl<QRadioButton>(u"Option1", 1)->click();
    w->ctl<QComboBox>(u"Combo1", 0)->setCurrentIndex(2);  // 明朝
    w->setText(u"Text2", 0, "10.5");
    w->setText(u"Text3", 0, "-5");
    w->setText(u"Text4", 0, "0");
    w->setText(u"Text4", 1, "1-");  // not a number: the stored 19 stays
    w->ctl<QCheckBox>(u"Check1", 2)->setChecked(false);
    // 標準に戻す puts back the standard values; 戻る then stores nothing.
    w->ctl<QPushButton>(u"Command1", 4)->click();
    EXPECT_EQ(w->text(u"Text3", 0), "480");
    EXPECT_EQ(w->text(u"Text2", 0), "12");
    EXPECT_TRUE(w->ctl<QRadioButton>(u"Option1", 0)->isChecked());
    EXPECT_TRUE(w->ctl<QCheckBox>(u"Check1", 2)->isChecked());
    focusOn(w.get(), u"Text3", 0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
  }
  EXPECT_EQ(testsupport::readFileBytes(Gbl_SprintPath), before);
  EXPECT_TRUE(boxes.shown.empty());

  auto w = openWindow<SFrm_LayOut>();
  w->ctl<QRadioButton>(u"Option1", 1)->click();
  w->ctl<QComboBox>(u"Combo1", 0)->setCurrentIndex(2);
  w->setText(u"Text2", 0, "10.5");
  w->setText(u"Text1", 0, "-3");  // not above 0: the stored height stays
  w->setText(u"Text3", 0, "-5");
  w->setText(u"Text4", 0, "0");
  w->setText(u"Text4", 1, "1-");
  w->ctl<QCheckBox>(u"Check1", 2)->setChecked(false);
  focusOn(w.get(), u"Text3", 1);
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録しました。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::None);
  EXPECT_TRUE(w->isVisible());
  Typ_SeikyuLayout row = invoice::defaultBaseRow(), column = invoice::defaultBaseColumn();
  row.Flag[0] = 1;
  row.FontName = "明朝";
  row.FontSize = 10.5f;
  row.Value[1] = -5;
  row.Value[3] = 0;
  column.Flag[3] = 0;
  EXPECT_EQ(sprintRecord(f, 1), invoice::layoutRecordBytes(row));
  EXPECT_EQ(sprintRecord(f, 2), invoice::layoutRecordBytes(column));
  // The option group's rule holds again after registering.
  EXPECT_FALSE(w->find(u"Text1", 0)->isEnabled());
}

TEST(LayoutSettingsWindow, ButtonsOpenTheLayoutWindowsByAccessKeys) {
  InvoiceFolder f;
  std::vector<int> opened;
  const auto keep = SFrm_LayOut::openChild;
  SFrm_LayOut::openChild = [&](int button, QWidget*) { opened.push_back(button); };
  auto w = openWindow<SFrm_LayOut>();
  focusOn(w.get(), u"Text3", 0);
  for (Qt::Key k : {Qt::Key_V, Qt::Key_W, Qt::Key_S, Qt::Key_U}) press(k, Qt::AltModifier);
  SFrm_LayOut::openChild = keep;
  EXPECT_EQ(opened, (std::vector<int>{2, 3, 5, 6}));
  EXPECT_EQ(w->text(u"Text3", 0), "480");  // nothing typed into the focused box
}

// A stored font name the clerk did not change goes back with its bytes: NUL-padded as another tool
// wrote it, a character with two codes (0xED40, which 0xFA5C also stands for), bytes that are no
// Shift-JIS, bytes behind the first NUL. The settings window keeps those of the base row while a
// margin is changed, the printer window those of the paper record.
TEST(LayoutSettingsWindow, UnchangedFontNameKeepsItsBytes) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  const std::string gothic = plat::sjis::encode("ＭＳ ゴシック");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"NUL-padded", gothic + std::string(64 - gothic.size(), '\0')},
      {"two codes", "\xED\x40" + std::string(62, '\0')},
      {"no Shift-JIS", "\x80\xFF\x82" + std::string(61, '\0')},
      {"behind the first NUL", gothic + '\0' + "\xED\x40 old \xFF" + std::string(64 - gothic.size() - 9, '\0')},
  };
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, Typ_SeikyuLayout{}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.bytes.size(), 64u);
    for (std::int32_t rec : {std::int32_t{SprintRec_BaseRow}, std::int32_t{SprintRec_Printer}}) {
      std::string all = testsupport::readFileBytes(Gbl_SprintPath);
      all.replace(static_cast<std::size_t>(rec - 1) * 256, 64, c.bytes);
      testsupport::writeFileBytes(Gbl_SprintPath, all);
    }
    {
      auto w = openWindow<SFrm_LayOut>();
      w->setText(u"Text3", 1, "15");
      w->ctl<QPushButton>(u"Command1", 0)->click();
    }
    EXPECT_EQ(sprintRecord(f, SprintRec_BaseRow).substr(0, 64), c.bytes);
    Typ_SeikyuLayout row;
    ASSERT_TRUE(Fnc_ReadSeikyuLayout(SprintRec_BaseRow, row));
    EXPECT_EQ(row.Value[2], 15);
    {
      auto w = openWindow<SFrm_SetPrinter>();
      w->ctl<QCheckBox>(u"Check1")->setChecked(true);
      w->setText(u"Text1", 0, "8");
      w->ctl<QPushButton>(u"Command1", 0)->click();
    }
    EXPECT_EQ(sprintRecord(f, SprintRec_Printer).substr(0, 64), c.bytes);
    Typ_SeikyuLayout paper;
    ASSERT_TRUE(Fnc_ReadSeikyuLayout(SprintRec_Printer, paper));
    EXPECT_EQ(paper.Value[0], 8);
    EXPECT_FALSE(boxes.sawText("登録に失敗しました。"));
    boxes.shown.clear();
  }
}

TEST(LayoutSettingsWindow, FailedWriteLeavesBothRecords) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  Typ_SeikyuLayout odd = invoice::defaultBaseRow();
  odd.FontName = "Noto Sans";  // not in the list
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_BaseRow, odd));
  auto w = openWindow<SFrm_LayOut>();
  EXPECT_EQ(w->ctl<QComboBox>(u"Combo1", 0)->currentIndex(), -1);
  const std::string before = testsupport::readFileBytes(Gbl_SprintPath);
  auto child = testsupport::startChild("invoiceSettingsHoldLock", {Gbl_SprintPath, "1"});
  ASSERT_TRUE(child.waitForLine("locked"));
  w->setText(u"Text4", 1, "9");
  w->ctl<QPushButton>(u"Command1", 0)->click();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(testsupport::readFileBytes(Gbl_SprintPath), before);
  // Once the lock is gone the name that is not in the list is kept.
  w->ctl<QPushButton>(u"Command1", 0)->click();
  Typ_SeikyuLayout r;
  ASSERT_TRUE(Fnc_ReadSeikyuLayout(SprintRec_BaseRow, r));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(r.FontName, 1), "Noto Sans");
  EXPECT_EQ(r.Value[4], 9);
}

// A layout journal found damaged when a window registers (a registering of another Vellisca on the
// program folder cut short, a disk's damage) is set aside, and the clerk is told the layout may be
// half written, as at start-up; this registering is refused and the next one goes through.
TEST(LayoutSettingsWindow, EveryRegisteringTellsOfADamagedJournal) {
  const std::string damaged = "復旧用ファイルが壊れています。\r\nレイアウト設定を確認して下さい。";
  const struct {
    const char* what;
    std::function<std::unique_ptr<form::Form>()> open;
    std::function<void(form::Form*)> edit, registering;
  } cases[] = {
      {"layout settings", [] { return std::unique_ptr<form::Form>(openWindow<SFrm_LayOut>()); },
       [](form::Form* w) { w->setText(u"Text4", 1, "9"); },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 0)->click(); }},
      {"own company", [] { return std::unique_ptr<form::Form>(openWindow<SFrm_JisyaInfo>()); },
       [](form::Form* w) { w->setText(u"Text1", 1, "東京都港区"); },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 0)->click(); }},
      {"printer", [] { return std::unique_ptr<form::Form>(openWindow<SFrm_SetPrinter>()); },
       [](form::Form* w) {
         w->ctl<QCheckBox>(u"Check1")->click();
         w->setText(u"Text1", 0, "8");
       },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 0)->click(); }},
      {"ruled lines", [] { return std::unique_ptr<form::Form>(openWindow<Sfrm_Keisen>()); },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 0)->click(); },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 2)->click(); }},
      {"layout items", [] { return std::unique_ptr<form::Form>(openWindow<SFrm_SeikyuLayOut>()); },
       [](form::Form* w) { w->setText(u"Text4", 0, "御請求書"); },
       [](form::Form* w) { w->ctl<QPushButton>(u"Command1", 0)->click(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InvoiceFolder f;
    testsupport::MessageBoxRecorder boxes;
    auto w = c.open();
    c.edit(w.get());
    const std::string journal = plat::folderOf(Gbl_SprintPath) + "/SPRINT.JNL";
    // A journal of an earlier version naming a file that is no layout's.
    testsupport::writeFileBytes(journal, journal::encode({{"../victim", 100, {{0, "!!!"}}}}));
    const std::string sprint = testsupport::readFileBytes(Gbl_SprintPath);
    const std::string sprint2 = testsupport::readFileBytes(Gbl_Sprint2Path);
    c.registering(w.get());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, damaged);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_EQ(boxes.shown[1].text, "登録に失敗しました。");
    EXPECT_EQ(testsupport::readFileBytes(Gbl_SprintPath), sprint);
    EXPECT_EQ(testsupport::readFileBytes(Gbl_Sprint2Path), sprint2);
    c.registering(w.get());
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, "登録しました。");
    EXPECT_NE(testsupport::readFileBytes(Gbl_SprintPath) + testsupport::readFileBytes(Gbl_Sprint2Path),
              sprint + sprint2);
  }
}

TEST(OwnCompanyWindow, UneditedLinesKeepTheirBytes) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  // A line stored NUL-padded, as another tool may have left it: unedited, it keeps its bytes.
  Typ_PrintText nulPadded;
  nulPadded.Text = "〒 100-0001" + std::string(256 - 11, '\0');
  ASSERT_TRUE(Fnc_WriteSeikyuText(invoice::kOwnCompanyFirstRecord, nulPadded));
  const std::string nulRecord = f.record(Gbl_Sprint2Path, invoice::kOwnCompanyFirstRecord);
  auto w = openWindow<SFrm_JisyaInfo>();
  w->setText(u"Text1", 1, "東京都港区");
  press(Qt::Key_F7);
  EXPECT_EQ(f.record(Gbl_Sprint2Path, invoice::kOwnCompanyFirstRecord), nulRecord);
  EXPECT_EQ(Fnc_CutAtNulAndTrim(sprint2Text(54).Text, 3), "東京都港区");
}

TEST(OwnCompanyWindow, ShowsMovesCapsAndRegistersFifteenLines) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  auto w = openWindow<SFrm_JisyaInfo>();
  EXPECT_EQ(w->windowTitle(), "自社情報設定");
  for (int i = 0; i < 15; ++i) {
    std::string stored(invoice::kOwnCompanyTexts[static_cast<std::size_t>(i)]);
    stored.erase(stored.find_last_not_of(' ') + 1);  // a record's blanks after the text are padding
    EXPECT_EQ(w->text(u"Text1", i).toStdString(), stored);
  }
  expectNoClippedText(w.get());
  // Enter and Down go to the next line, Up to the one before; not past the ends.
  focusOn(w.get(), u"Text1", 0);
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(0)");
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(1)");
  press(Qt::Key_Down);
  EXPECT_EQ(focusedName(), "Text1(2)");
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Text1(1)");
  focusOn(w.get(), u"Text1", 14);
  press(Qt::Key_Down);
  EXPECT_EQ(focusedName(), "Text1(14)");
  // Byte caps: fifteen for the postcode, a hundred (fifty double-byte) for the others.
  focusOn(w.get(), u"Text1", 0);
  type("1234567890123456789");
  EXPECT_EQ(w->text(u"Text1", 0), "123456789012345");
  focusOn(w.get(), u"Text1", 3);
  type(QString(60, QChar(0x3042)));
  EXPECT_EQ(w->text(u"Text1", 3), QString(25, QChar(0x3042)));
  w->setText(u"Text1", 10, "  挨拶  ");
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録しました。");
  EXPECT_EQ(sprint2Text(63).Text, "  挨拶" + std::string(256 - 6, ' '));
  EXPECT_EQ(sprint2Text(53).Text, "123456789012345" + std::string(256 - 15, ' '));
  EXPECT_EQ(sprint2Text(57).Text, "FAX:" + std::string(256 - 4, ' '));

  // A line that cannot be written: the others are still written, and the failure is reported.
  auto child = testsupport::startChild("invoiceSettingsHoldLock", {Gbl_Sprint2Path, "55"});
  ASSERT_TRUE(child.waitForLine("locked"));
  w->setText(u"Text1", 2, "新社名");
  w->setText(u"Text1", 13, "最後の行");
  w->ctl<QPushButton>(u"Command1", 0)->click();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "登録に失敗しました。");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(sprint2Text(55).Text, 3), "");  // as a new layout left it
  EXPECT_EQ(Fnc_CutAtNulAndTrim(sprint2Text(66).Text, 3), "最後の行");
}

TEST(CalcWindow, RatesRoundingAndWhatItKeeps) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  struct Case {
    std::int32_t storedRate, storedRounding;
    QString typed;
    int chosen;  // -1: as shown
    std::int32_t rate, rounding;
  } cases[] = {
      {5, 0, "5.5", -1, 6, 0}, {5, 0, "4.5", -1, 4, 0}, {5, 2, "-3", -1, -3, 2},
      {7, 1, "", 2, 7, 2},     // an empty box keeps the stored rate
      {8, 7, "8", -1, 8, 1},   // a stored rounding out of range shows and saves 四捨五入
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Typ_Kanri k = InvoiceFolder::kanri(KanriRec_SeikyuCalc);
    k.Value1 = {c.storedRate, c.storedRounding, 2, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_SeikyuCalc, k));
    boxes.shown.clear();
    auto w = openWindow<SFrm_CalcInfo>();
    EXPECT_EQ(w->text(u"Text1"), QString::number(c.storedRate));
    focusOn(w.get(), u"Text1");
    w->ctl<QLineEdit>(u"Text1")->clear();
    type(c.typed);
    if (c.chosen >= 0) w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(c.chosen);
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "登録しました。");
    const Typ_Kanri got = InvoiceFolder::kanri(KanriRec_SeikyuCalc);
    EXPECT_EQ(got.Value1[0], c.rate);
    EXPECT_EQ(got.Value1[1], c.rounding);
    EXPECT_EQ(got.Value1[2], 2);  // the management program's date kind
  }
  auto w = openWindow<SFrm_CalcInfo>();
  expectNoClippedText(w.get());
  EXPECT_EQ(w->ctl<QComboBox>(u"Combo1")->count(), 3);
  focusOn(w.get(), u"Text1");
  w->ctl<QLineEdit>(u"Text1")->clear();
  type("a1x2.-3");
  EXPECT_EQ(w->text(u"Text1"), "12.");  // three bytes, letters dropped
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Combo1");
}

TEST(CalcWindow, UnreadableRecordRegistersNothingAndFailedWriteIsReported) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  const Typ_Kanri stored = InvoiceFolder::kanri(KanriRec_SeikyuCalc);
  {
    auto child = testsupport::startChild("invoiceSettingsHoldLock", {Gbl_KanriPath, "37"});
    ASSERT_TRUE(child.waitForLine("locked"));
    auto w = openWindow<SFrm_CalcInfo>();
    child.say("go");
    EXPECT_EQ(child.wait(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "管理ファイルのオープンに失敗しました。");
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    w->ctl<QPushButton>(u"Command1", 0)->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(InvoiceFolder::kanri(KanriRec_SeikyuCalc), stored);
  }
  boxes.shown.clear();
  auto w = openWindow<SFrm_CalcInfo>();
  auto child = testsupport::startChild("invoiceSettingsHoldLock", {Gbl_KanriPath, "37"});
  ASSERT_TRUE(child.waitForLine("locked"));
  w->setText(u"Text1", "9");
  w->ctl<QPushButton>(u"Command1", 0)->click();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(InvoiceFolder::kanri(KanriRec_SeikyuCalc), stored);
}

TEST(CalcWindow, BothProgramsSaveTheSharedRecordAndBothChangesSurvive) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder::setCalc(5, 0, 0);
  // The management window loads between this window's load and save, and saves after it.
  {
    auto w = openWindow<SFrm_CalcInfo>();
    auto child = testsupport::startChild("quorlaneInvoiceDateWindow", {f.prog, "1"});
    ASSERT_TRUE(child.waitForLine("loaded"));
    w->setText(u"Text1", "8");
    w->ctl<QPushButton>(u"Command1", 0)->click();
    child.say("go");
    EXPECT_TRUE(child.waitForLine("saved"));
    EXPECT_EQ(child.wait(), 0);
  }
  Typ_Kanri k = InvoiceFolder::kanri(KanriRec_SeikyuCalc);
  EXPECT_EQ(k.Value1[0], 8);
  EXPECT_EQ(k.Value1[1], 0);
  EXPECT_EQ(k.Value1[2], 1);
  // The other way round: the management window loads first and saves between this one's load and
  // save.
  auto child = testsupport::startChild("quorlaneInvoiceDateWindow", {f.prog, "2"});
  ASSERT_TRUE(child.waitForLine("loaded"));
  auto w = openWindow<SFrm_CalcInfo>();
  child.say("go");
  EXPECT_TRUE(child.waitForLine("saved"));
  EXPECT_EQ(child.wait(), 0);
  w->setText(u"Text1", "10");
  w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(2);
  w->ctl<QPushButton>(u"Command1", 0)->click();
  k = InvoiceFolder::kanri(KanriRec_SeikyuCalc);
  EXPECT_EQ(k.Value1[0], 10);
  EXPECT_EQ(k.Value1[1], 2);
  EXPECT_EQ(k.Value1[2], 2);
}

TEST(PrinterWindow, QueuesPaperAndRegistering) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  struct Case {
    std::string stored;
    QString selected;
  } cases[] = {{"Invoice-Printer", "Invoice-Printer"}, {"Gone-Printer", "Office-Laser"}, {"", "Office-Laser"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Typ_PrintText name;
    name.Text = c.stored;
    ASSERT_TRUE(Fnc_WriteSeikyuText(Sprint2Rec_PrinterName, name));
    auto w = openWindow<SFrm_SetPrinter>();
    auto* combo = w->ctl<QComboBox>(u"Combo1");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Office-Laser");
    EXPECT_EQ(combo->currentText(), c.selected);
  }
  Typ_SeikyuLayout paper;
  paper.Value[2] = 7;  // a field the window does not show survives
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, paper));
  auto w = openWindow<SFrm_SetPrinter>();
  expectNoClippedText(w.get());
  EXPECT_FALSE(w->find(u"Text1", 0)->isEnabled());
  w->ctl<QCheckBox>(u"Check1")->click();
  EXPECT_TRUE(w->find(u"Text1", 0)->isEnabled() && w->find(u"Text1", 1)->isEnabled());
  focusOn(w.get(), u"Text1", 0);
  w->ctl<QLineEdit>(u"Text1", 0)->clear();
  type("-8a.5");
  EXPECT_EQ(w->text(u"Text1", 0), "8.");  // two bytes; "-" and letters dropped
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(1)");
  w->ctl<QLineEdit>(u"Text1", 1)->clear();
  type("14");
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Command1(0)");
  w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(1);
  press(Qt::Key_F7);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録しました。");
  Typ_SeikyuLayout want;
  want.Value[0] = 8;
  want.Value[1] = 14;
  want.Value[2] = 7;
  want.Flag[0] = 1;
  EXPECT_EQ(sprintRecord(f, 300), invoice::layoutRecordBytes(want));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(sprint2Text(300).Text, 1), "Invoice-Printer");
  // Switched off, the sizes are still saved; a size that is not a number is stored as 0.
  w->ctl<QCheckBox>(u"Check1")->click();
  w->setText(u"Text1", 0, ".");
  w->ctl<QPushButton>(u"Command1", 0)->click();
  want.Value[0] = 0;
  want.Flag[0] = 0;
  EXPECT_EQ(sprintRecord(f, 300), invoice::layoutRecordBytes(want));
  // The paper record locked by another program: nothing is written, not even the name.
  w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(0);
  const std::string before2 = testsupport::readFileBytes(Gbl_Sprint2Path);
  auto child = testsupport::startChild("invoiceSettingsHoldLock", {Gbl_SprintPath, "300"});
  ASSERT_TRUE(child.waitForLine("locked"));
  w->ctl<QPushButton>(u"Command1", 0)->click();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(boxes.shown.back().text, "登録に失敗しました。");
  EXPECT_EQ(testsupport::readFileBytes(Gbl_Sprint2Path), before2);
}

// The printer the clerk left chosen goes back with its stored bytes (NUL-padded, bytes behind the
// first NUL, blanks before the name); another printer chosen is written anew.
TEST(PrinterWindow, AnUnchangedPrinterKeepsItsStoredName) {
  InvoiceFolder f;
  testsupport::MessageBoxRecorder boxes;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"NUL-padded", "Invoice-Printer" + std::string(256 - 15, '\0')},
      {"behind the first NUL", "Invoice-Printer" + std::string(1, '\0') + "\xED\x40 old" + std::string(256 - 22, '\0')},
      {"blanks before it", "  Invoice-Printer" + std::string(256 - 17, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.bytes.size(), 256u);
    std::string all = testsupport::readFileBytes(Gbl_Sprint2Path);
    all.resize(std::max<std::size_t>(all.size(), 300 * 256), '\0');
    all.replace(299 * 256, 256, c.bytes);
    testsupport::writeFileBytes(Gbl_Sprint2Path, all);
    auto w = openWindow<SFrm_SetPrinter>();
    ASSERT_EQ(w->ctl<QComboBox>(u"Combo1")->currentText(), "Invoice-Printer");
    w->ctl<QCheckBox>(u"Check1")->setChecked(true);
    w->setText(u"Text1", 0, "9");
    w->ctl<QPushButton>(u"Command1", 0)->click();
    EXPECT_EQ(boxes.last()->text, "登録しました。");
    EXPECT_EQ(f.record(Gbl_Sprint2Path, Sprint2Rec_PrinterName), c.bytes);
    Typ_SeikyuLayout paper;
    ASSERT_TRUE(Fnc_ReadSeikyuLayout(SprintRec_Printer, paper));
    EXPECT_EQ(paper.Value[0], 9);

    w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(0);
    w->ctl<QPushButton>(u"Command1", 0)->click();
    EXPECT_EQ(f.record(Gbl_Sprint2Path, Sprint2Rec_PrinterName), sjisField("Office-Laser", 256));
  }
}
