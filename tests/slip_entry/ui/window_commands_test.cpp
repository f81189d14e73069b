// The slip window's commands and its display of stored slips, by keys: the save question and the
// state after a save, the delete question answered No, keys that share a slot, the File menu's
// shortcuts, the own slip number box, year-month own numbers and the formats of a stored slip.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <functional>

#include "common/index/ui/help_dialogs.h"

#include "common/foundation/records_slip.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
  }
  static void callUp(SFrm_Main& w, const QString& number) {
    w.Text1()->setFocus();
    enter(number);
  }

  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// No to the save question saves nothing and shows no banner; Yes with the clear-after-save setting
// off leaves the saved slip on screen under its own number.
TEST_F(Commands, TheSaveQuestionAndTheSlipAfterASave) {
  Folder::setItem(KanriRec_Winfo, 0, 0);   // keep the slip after the save
  Folder::setItem(KanriRec_Winfo, 55, 0);  // no print after the save
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  QWidget* banner = w->find(u"Text2");
  bool bannerSeen = false;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    boxes.shown.push_back(c);
    bannerSeen = bannerSeen || banner->isVisible();
    return MsgResult::No;
  });
  keySlip("12", {{"1", "2"}});
  plat::setMessageBoxHook({});
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
  EXPECT_FALSE(bannerSeen);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 0);
  EXPECT_EQ(w->MText01(8)->text(), "2");

  testsupport::MessageBoxRecorder saving;
  saving.answers = {MsgResult::Yes, MsgResult::Ok};
  press(Qt::Key_F7);
  ASSERT_EQ(saving.shown.size(), 2u);
  EXPECT_EQ(saving.shown[1].text, "登録しました。\r\n自社伝票№：1");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_EQ(w->Text1()->text(), "1");
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
  EXPECT_EQ(w->MText01(8)->text(), "2");
  EXPECT_EQ(focusedName(), "Text1");
  EXPECT_FALSE(banner->isVisible());

  // Delete answered No: the slip stays, also on screen.
  testsupport::MessageBoxRecorder deleting;
  deleting.answers = {MsgResult::No};
  w->HText01(0)->setFocus();
  press(Qt::Key_F2);
  ASSERT_EQ(deleting.shown.size(), 1u);
  EXPECT_EQ(deleting.shown[0].text, "伝票を削除します。\r\n削除する自社伝票№：1\r\nよろしいですか？");
  EXPECT_EQ(deleting.shown[0].icon, MsgIcon::Question);
  EXPECT_EQ(Folder::head(1).DelFlag, 0);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
}

// When two slots carry one key, the first in the window's order decides; the delete and list keys
// have no window action, so a command that shares their key does not run.
TEST_F(Commands, AKeyInTwoSlotsRunsTheFirstSlotsCommand) {
  struct Case {
    std::vector<std::pair<int, int>> keys;  // slot, key code
    Qt::Key press;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {{{kFKeyRegister, 115}}, Qt::Key_F4, {"印刷する伝票を呼び出して下さい。"}},  // print before save
      {{{kFKeyDelete, 115}}, Qt::Key_F4, {}},                                   // the delete key: nothing
      {{{kFKeyNew, 118}}, Qt::Key_F7, {"登録します。\r\nよろしいですか？"}},     // save before new
      {{{kFKeyClose, 121}}, Qt::Key_F10, {}},                                   // next slip before close
  };
  for (const Case& c : cases) {
    Folder f;
    Typ_FKey keys = Fnc_ClearFKey();
    Fnc_SetDefaultFKeys(keys);
    for (auto [slot, code] : c.keys) keys.KeyCode[slot] = static_cast<std::int16_t>(code);
    EXPECT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_FKey, keys));
    auto w = openWindow(f);
    ASSERT_TRUE(w);
    testsupport::MessageBoxRecorder seen;
    seen.fallback = MsgResult::No;
    press(c.press);
    std::vector<std::string> texts;
    for (const auto& s : seen.shown) texts.push_back(s.text);
    EXPECT_EQ(texts, c.shown) << QKeySequence(c.press).toString().toStdString();
    EXPECT_TRUE(w->isLoaded());
  }
}

TEST_F(Commands, TheFileMenuShortcutsRunTheCommands) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.fallback = MsgResult::No;
  for (QChar k : {'W', 'P', 'D', 'N'}) press(static_cast<Qt::Key>(k.unicode()), Qt::ControlModifier);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[1].text, "印刷する伝票を呼び出して下さい。");
  EXPECT_EQ(boxes.shown[2].text, "削除する伝票を呼び出して下さい。");
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::None);
  EXPECT_TRUE(w->isLoaded());
}

TEST_F(Commands, TheOwnSlipNumberBoxTakesEightHalfWidthDigits) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  type("1a");
  QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_2, QString::fromUtf8("２"), Qt::NoModifier);  // full width
  type("-3.4567890");
  EXPECT_EQ(w->Text1()->text(), "13456789");
  EXPECT_EQ(focusedName(), "Text1");
  press(Qt::Key_Down);  // acts as Enter: a number of no slip gives a blank new slip
  EXPECT_EQ(focusedName(), "RText01(1)");
  EXPECT_EQ(w->Text1()->text(), "");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_TRUE(boxes.shown.empty());
}

// A list opening over a typed own number is no leaving of the box: the slip is called up only
// when the clerk leaves the box.
TEST_F(Commands, TheSlipListOpeningOverTheOwnNumberBoxCallsNothingUp) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (int i = 0; i < 2; ++i) {
    boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
    keySlip("12", {{"1", "1"}});
  }
  w->Text1()->setFocus();
  type("2");
  bool listSeen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<HelpDialogBase*>(t); d && d->isVisible() && d->isLoaded()) {
        listSeen = true;
        d->unload();
      }
  });
  closer.start(10);
  press(Qt::Key_F3);
  closer.stop();
  EXPECT_TRUE(listSeen);
  w->activateWindow();
  ASSERT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
  EXPECT_EQ(focusedName(), "Text1");
  EXPECT_EQ(w->Text1()->text(), "2");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(w->HText01(1)->text(), "");
  press(Qt::Key_Return);
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 2);
  EXPECT_EQ(w->HText01(1)->text(), "丸山商事");
}

// New on a called-up slip while a real question box takes the window's activation: the read slip
// stays as a new slip, and a number typed into the own slip number box afterwards calls its slip up.
TEST_F(Commands, NewKeepsTheReadSlipWhenTheQuestionTakesTheWindowAway) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  keySlip("12", {{"1", "3"}});
  callUp(*w, "1");
  w->Text1()->setFocus();
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  QWidget other;  // stands for the question box, which is a window of its own
  plat::setMessageBoxHook([&](const plat::MessageBoxCall&) {
    other.show();
    other.activateWindow();
    EXPECT_TRUE(processUntil([&] { return other.isActiveWindow(); }));
    return MsgResult::Yes;
  });
  press(Qt::Key_F6);
  plat::setMessageBoxHook({});
  other.hide();
  w->activateWindow();
  ASSERT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  EXPECT_EQ(w->Text1()->text(), "");
  EXPECT_EQ(w->MText01(8)->text(), "3");
  EXPECT_EQ(focusedName(), "RText01(1)");

  w->Text1()->setFocus();
  enter("1");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
}

// A read slip kept as a new one by New shows no own number, also once its lines are moved by the
// line keys (which show the whole slip again): the number it was read with is no longer its own.
// Saved, it becomes a slip of its own.
TEST_F(Commands, ASlipKeptByNewShowsNoOwnNumberWhenItsLinesMove) {
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F6);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  for (Qt::Key lineKey : {Qt::Key_F12, Qt::Key_F2}) {
    w->MText01(20)->setFocus();
    press(lineKey);
    EXPECT_EQ(w->Text1()->text(), QString()) << lineKey;
  }
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  press(Qt::Key_F7);
  EXPECT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：2"));
  EXPECT_EQ(Folder::head(1).DelFlag, 0);
}

// Own numbers by year and month of the order date keep their leading zero, on screen and when
// typed.
TEST_F(Commands, YearMonthOwnNumbersShowAsStored) {
  Typ_Kanri denpyo = Folder::kanri(KanriRec_Denpyo);
  denpyo.Value1[kDenpyoNoKindValue] = 2;
  Folder::putKanri(KanriRec_Denpyo, denpyo);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  keySlip("12", {{"1", "1"}}, "2009/03/19");
  EXPECT_EQ(boxes.shown[1].text, "登録しました。\r\n自社伝票№：09030001");
  press(Qt::Key_F10);
  EXPECT_EQ(w->Text1()->text(), "09030001");
  press(Qt::Key_F6);  // a blank slip again (the question answered with the fallback)
  callUp(*w, "09030001");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  callUp(*w, "9030001");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
}

// What a stored slip's fields show, one changed field at a time, called up again by its number.
TEST_F(Commands, AStoredSlipShowsItsFieldsInTheirFormats) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
  keySlip("12", {{"1", "1"}});
  const Typ_DenpyoHead savedHead = Folder::head(1);
  const Typ_DenpyoMeisai savedLine = Folder::line(1);
  struct Case {
    const char* what;
    std::function<void(Typ_DenpyoHead&, Typ_DenpyoMeisai&)> change;
    std::function<QLineEdit*(SFrm_Main&)> box;
    const char* shown;
  };
  auto line = [](int column) { return [column](SFrm_Main& w) { return w.MText01(column); }; };
  auto lower = [](int index) { return [index](SFrm_Main& w) { return w.RText02(index); }; };
  const Case cases[] = {
      {"入数 in tenths", [](auto&, auto& m) { m.Irisu = 125; }, line(6), "12.5"},
      {"whole ケース", [](auto&, auto& m) { m.CaseSu = 120; }, line(8), "12"},
      {"原単価 x 100", [](auto&, auto& m) { m.GenTanka = Currency::fromUnits(12345); }, line(14), "123.45"},
      {"原単価 0", [](auto&, auto& m) { m.GenTanka = Currency{}; }, line(14), "0.00"},
      {"原単価 too wide", [](auto&, auto& m) { m.GenTanka = Currency::fromUnits(100000000); }, line(14), ""},
      {"売単価 too wide", [](auto&, auto& m) { m.BaiTanka = Currency::fromUnits(1000000); }, line(17), ""},
      {"売単価 fits", [](auto&, auto& m) { m.BaiTanka = Currency::fromUnits(999999); }, line(17), "999,999"},
      {"原価金額 too wide", [](auto&, auto& m) { m.GenkaKingaku = Currency::fromUnits(1000000000); }, line(16), ""},
      {"売価金額 0", [](auto&, auto& m) { m.BaikaKingaku = Currency{}; }, line(19), "0"},
      {"empty corrected quantity", [](auto&, auto& m) { m.SuryoTeisei = ""; }, line(10), ""},
      {"corrected quantity", [](auto&, auto& m) { m.SuryoTeisei = "125"; }, line(10), "12.5"},
      {"corrected cost no number", [](auto&, auto& m) { m.GenkaKingakuTeisei = "12a"; }, line(15), ""},
      {"corrected sales", [](auto&, auto& m) { m.BaikaKingakuTeisei = "1234567"; }, line(18), "1,234,567"},
      {"no product record", [](auto&, auto& m) { m.SyouhinRecNo = 0; }, line(0), ""},
      {"no product record, name", [](auto&, auto& m) { m.SyouhinRecNo = 0; }, line(1), "ボールペン黒"},
      {"corrected total of zeros", [](auto& h, auto&) { h.TotalQtyTeisei = "000"; }, lower(22), "000"},
      {"corrected total", [](auto& h, auto&) { h.TotalQtyTeisei = "485"; }, lower(22), "48.5"},
      {"slip type 2", [](auto& h, auto&) { h.Flag[2] = 1; }, lower(27), "2"},
      {"billing date", [](auto& h, auto&) { h.SeikyuDate = "20090410"; }, lower(28), "2009/04/10"},
      {"invalid billing date", [](auto& h, auto&) { h.SeikyuDate = "20091340"; }, lower(28), ""},
  };
  for (const Case& c : cases) {
    Typ_DenpyoHead h = savedHead;
    Typ_DenpyoMeisai m = savedLine;
    c.change(h, m);
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, 1, h));
    ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, 1, m));
    callUp(*w, "1");
    ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1) << c.what;
    EXPECT_EQ(c.box(*w)->text(), QString::fromUtf8(c.shown)) << c.what;
  }
  EXPECT_TRUE(boxes.shown.size() == 3u);
}

}  // namespace
