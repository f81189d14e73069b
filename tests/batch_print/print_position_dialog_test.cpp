// The print-position dialog by keys: offsets in range and refused, margins formatted, 標準に戻す,
// registering record 4 or 7 byte for byte with the other bytes kept, 戻る, a failed write, a record
// that could not be read at load.
#include "batch_print/app/print_position_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/slipprint/ui/option_print.h"
#include "tests/common/slipprint/slip_fixture.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/record_lock_child.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

TEST_CHILD(printPositionHoldKanri2Record) { return testsupport::holdRecordLockChild(); }

using testsupport::focusedName;
using testsupport::press;
using testsupport::type;

namespace {

const std::string kRangeMessage = "入力可能な数値範囲は -127～128です。";

std::string kanri2Record(std::int32_t n) {
  return testsupport::readFileBytes(Gbl_Kanri2Path).substr(static_cast<std::size_t>(n - 1) * 256, Typ_PrintCoord::kSize);
}

// A stored record unlike the defaults: distinct reserved bytes and offsets past field 50.
Typ_PrintCoord storedCoord() {
  Typ_PrintCoord c = slipfix::Settings::noShift();
  c.LeftMargin = 150;
  c.TopMargin = -25;
  c.Reserved = "予備の内容";
  for (std::size_t k = 102; k < c.Offset.size(); ++k) c.Offset[k] = static_cast<std::uint8_t>(k);
  c.Offset[3] = 130;  // field 3 left +3
  c.Offset[3 + 51] = 120;  // field 3 top -7
  return c;
}

class PrintPosition : public testing::Test {
 protected:
  void SetUp() override {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    for (std::int32_t rec : {Kanri2Rec_Coord1, Kanri2Rec_Coord2})
      ASSERT_TRUE(Fnc_WritePrintCoord(rec, storedCoord(), kFileKanri2));
  }
  void TearDown() override { Gbl_PrintType = 0; }

  std::unique_ptr<SFrm_Option_PrtCoord> openFor(int slipType) {
    Gbl_PrintType = static_cast<std::int16_t>(slipType);
    auto w = std::make_unique<SFrm_Option_PrtCoord>();
    EXPECT_TRUE(w->showForm());
    w->activateWindow();
    EXPECT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
    return w;
  }
  void focus(SFrm_Option_PrtCoord& w, const char16_t* name, int i = -1) {
    w.find(name, i)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return w.find(name, i)->hasFocus(); }));
  }
  // Types into the box over its text and leaves it with Enter.
  void enterInto(SFrm_Option_PrtCoord& w, const char16_t* name, int i, const QString& text) {
    focus(w, name, i);
    w.ctl<QLineEdit>(name, i)->selectAll();
    type(text);
    press(Qt::Key_Return);
  }
  void choose(SFrm_Option_PrtCoord& w, int row) {
    w.ctl<QListWidget>(u"Lst_Item")->setCurrentRow(row);
    QApplication::processEvents();
  }

  slipfix::Folder folder;
  testsupport::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(PrintPosition, ShowsTheStoredValuesOfItsType) {
  auto w = openFor(1);
  EXPECT_EQ(w->windowTitle(), "レイアウト設定 - ターンアラウンド2型");
  EXPECT_EQ(w->text(u"Txt_Margin", 0), "1.50");
  EXPECT_EQ(w->text(u"Txt_Margin", 1), "-0.25");
  EXPECT_EQ(w->text(u"Cmd_OK"), "登録[F7]");
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "戻る[ESC]");
  auto* list = w->ctl<QListWidget>(u"Lst_Item");
  ASSERT_EQ(list->count(), 51);
  // Name in 22 bytes, the two values right-aligned in 4 bytes each.
  EXPECT_EQ(list->item(3)->text(), QString("D欄") + QString(19, ' ') + "   3" + " " + "  -7");
  EXPECT_EQ(list->item(50)->text(), QString("訂正後売価金額合計") + QString(4, ' ') + "   0    0");
  // A screen reader hears each value after the head above its column, not the padded row.
  EXPECT_EQ(testsupport::spokenRow(list, 3), "項目名 D欄 左 3 上 -7");
  choose(*w, 3);
  EXPECT_EQ(w->text(u"Txt_Item", 0), "3");
  EXPECT_EQ(w->text(u"Txt_Item", 1), "-7");
}

TEST_F(PrintPosition, OffsetsInRangeAreStoredAndOthersRefused) {
  auto w = openFor(1);
  choose(*w, 0);
  struct Case {
    int box;
    const char* typed;
    bool refused;
    QString shown;
  };
  const Case cases[] = {
      {0, "129", true, "0"}, {0, "-128", true, "0"}, {1, "999", true, "0"},
      {0, "-127", false, "-127"}, {1, "128", false, "128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.shown.clear();
    enterInto(*w, u"Txt_Item", c.box, c.typed);
    EXPECT_EQ(w->text(u"Txt_Item", c.box), c.shown);
    if (c.refused) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, kRangeMessage);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Exclamation);
      EXPECT_EQ(focusedName(), QString("Txt_Item(%1)").arg(c.box)) << "the focus comes back";
    } else {
      EXPECT_TRUE(boxes.shown.empty());
    }
  }
  // Letters and "." never reach a field box; the fifth byte neither.
  boxes.shown.clear();
  enterInto(*w, u"Txt_Item", 0, "a-1.234");
  EXPECT_EQ(w->text(u"Txt_Item", 0), "-123");
  EXPECT_TRUE(boxes.shown.empty());
  enterInto(*w, u"Txt_Item", 0, "-127");
  EXPECT_EQ(testsupport::spokenRow(w->find(u"Lst_Item"), 0), "項目名 A欄 左 -127 上 128") << "heard as it shows now";

  const std::string record4 = kanri2Record(Kanri2Rec_Coord1);
  focus(*w, u"Txt_Item", 0);
  press(Qt::Key_F7);
  EXPECT_FALSE(w->isLoaded());
  Typ_PrintCoord want = storedCoord();
  want.Offset[0] = 0;
  want.Offset[51] = 255;
  EXPECT_EQ(kanri2Record(Kanri2Rec_Coord2), codec::encode(want));
  EXPECT_EQ(kanri2Record(Kanri2Rec_Coord1), record4) << "the other type's record stays";
}

TEST_F(PrintPosition, MarginsAreFormattedAndALongFormBecomesZero) {
  struct Case {
    const char* typed;
    QString shown;
    std::int32_t stored;
  };
  const Case cases[] = {
      {"1.5", "1.50", 150},  {"12", "12.00", 1200}, {"-12.5", "-12.50", -1250},
      {"1234.5", "0", 0},    // "1234.50" does not fit: not cut to another value
      {"-123.4", "0", 0},    // would lose its sign
      {"1.2.3", "0", 0},     // no number
  };
  // Left with Enter and then registered, or registered by its key with the focus still in the box:
  // what is stored is what the box shows, never the typed text behind a "0".
  for (const bool leave : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (leave ? " left" : " registered in the box"));
      auto w = openFor(0);
      if (leave) {
        enterInto(*w, u"Txt_Margin", 0, c.typed);
        EXPECT_EQ(w->text(u"Txt_Margin", 0), c.shown);
        w->Cmd_OK_Click();
      } else {
        focus(*w, u"Txt_Margin", 0);
        w->ctl<QLineEdit>(u"Txt_Margin", 0)->selectAll();
        type(c.typed);
        press(Qt::Key_F7);
        EXPECT_FALSE(w->isLoaded());
      }
      Typ_PrintCoord got;
      ASSERT_TRUE(Fnc_ReadPrintCoord(Kanri2Rec_Coord1, got, kFileKanri2));
      EXPECT_EQ(got.LeftMargin, c.stored);
    }
}

TEST_F(PrintPosition, ResetThenRegisterStoresTheStandardValues) {
  auto w = openFor(0);
  w->find(u"Cmd_Reset")->setFocus();
  QTest::keyClick(w->find(u"Cmd_Reset"), Qt::Key_Space);
  EXPECT_EQ(w->text(u"Txt_Margin", 1), "0");
  EXPECT_EQ(w->ctl<QListWidget>(u"Lst_Item")->item(3)->text().right(9), "   0    0");
  w->Cmd_OK_Click();
  Typ_PrintCoord want = storedCoord();
  want.LeftMargin = want.TopMargin = 0;
  for (int i = 0; i < 102; ++i) want.Offset[static_cast<std::size_t>(i)] = 127;
  EXPECT_EQ(kanri2Record(Kanri2Rec_Coord1), codec::encode(want));
}

TEST_F(PrintPosition, BackLeavesTheRecordAndAFailedWriteKeepsTheDialogOpen) {
  const std::string before = kanri2Record(Kanri2Rec_Coord1);
  {
    auto w = openFor(0);
    choose(*w, 5);
    enterInto(*w, u"Txt_Item", 0, "10");
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->isLoaded());
  }
  EXPECT_EQ(kanri2Record(Kanri2Rec_Coord1), before);

  auto w = openFor(0);
  std::int16_t err = 0;
  ASSERT_TRUE(Fnc_FileClose(Gbl_FileNo[SLOT_KANRI2], err));
  w->Cmd_OK_Click();
  EXPECT_TRUE(w->isLoaded());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kMsgRegisterFailed);
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
}

// A record another program holds locked past the retries while the window loads (or one the disk
// fails to read) shows as the blank record; registered, its zero bytes would shift every item by
// -127 mm and lose the reserved bytes. The registration is refused as a failed write is, 標準に戻す
// or not.
TEST_F(PrintPosition, ARecordThatCouldNotBeReadAtLoadIsNotRegisteredOver) {
  for (int type : {0, 1}) {
    for (bool reset : {false, true}) {
      const std::int32_t rec = type == 0 ? Kanri2Rec_Coord1 : Kanri2Rec_Coord2;
      SCOPED_TRACE("type " + std::to_string(type) + (reset ? " reset" : ""));
      const std::string before = testsupport::readFileBytes(Gbl_Kanri2Path);
      std::unique_ptr<SFrm_Option_PrtCoord> w;
      {
        auto other = testsupport::startChild("printPositionHoldKanri2Record", {Gbl_Kanri2Path, std::to_string(rec)});
        ASSERT_TRUE(other.waitForLine("locked"));
        w = openFor(type);
        other.say("go");
        EXPECT_EQ(other.wait(), 0);
      }
      ASSERT_TRUE(w->isLoaded());
      EXPECT_EQ(w->text(u"Txt_Margin", 0), "0.00") << "shown blank, as before";
      if (reset) w->Cmd_Reset_Click();
      boxes.shown.clear();
      w->Cmd_OK_Click();
      EXPECT_TRUE(w->isLoaded());
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, kMsgRegisterFailed);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
      EXPECT_EQ(testsupport::readFileBytes(Gbl_Kanri2Path), before);
      w->ctl<QPushButton>(u"Cmd_Cancel")->click();
      EXPECT_FALSE(w->isLoaded());
    }
  }
}

TEST_F(PrintPosition, EnterWalksTheBoxesListAndButtonsAndStopsWhenNothingTakesTheFocus) {
  auto w = openFor(0);
  focus(*w, u"Txt_Margin", 0);
  const char* walk[] = {"Txt_Margin(1)", "Lst_Item", "Txt_Item(0)", "Txt_Item(1)",
                        "Cmd_OK",        "Cmd_Cancel", "Cmd_Reset", "Txt_Margin(0)"};
  for (const char* next : walk) {
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), next);
  }
  for (QWidget* c : w->findChildren<QWidget*>()) c->setEnabled(false);
  EXPECT_FALSE(w->Fnc_NextControlFocus()) << "one round, then it gives up";
}
