// What every settings window shares: captions from the key table, the registration question and
// its outcome, closing, the management file's lifetime, a record locked by another program, and
// changes another program made while the window was open.
#include <QApplication>
#include <QTest>
#include <QListWidget>
#include <QTimer>
#include <functional>

#include "common/foundation/datapaths.h"
#include "common/foundation/keys.h"
#include "common/foundation/slots.h"
#include "management/settings/settings_windows.h"
#include "platform/gui/vkeys.h"
#include "tests/management/settings/settings_fixture.h"
#include "tests/platform/gui/gui_wait.h"

using namespace settings_test;
using plat::MsgResult;

namespace {

// The tests compare message texts as whole strings, so the line break inside the question counts
// too.
constexpr char kAsk[] = "登録します。\r\nよろしいですか？";
constexpr char kDone[] = "登録しました。";
constexpr char kFailed[] = "登録に失敗しました。";
constexpr char kOpenFailed[] = "管理ファイルのオープンに失敗しました。";
// SFrm_Sub14 shows this when it opens, even if its load failed, and then after kOpenFailed.
// kRebuildAfter comes only behind kDone, so a failed registration ends with kFailed.
constexpr char kRebuildOnOpen[] =
    "この請求書日付設定で設定を変更した場合。\r\n[検索キー再構築]で伝票検索キーを必ず再構築してください。";
constexpr char kRebuildAfter[] = "[検索キー再構築]で、伝票検索キーを必ず再構築してください。";

// One row of the table that the shared tests loop over. `buttons` names a control array in which
// index 0 registers and index 1 goes back; the name differs between windows.
struct Window {
  const char* name;
  std::function<std::unique_ptr<form::Form>()> make;
  const char* buttons;
  std::int32_t firstRecord;  // the first record its writer locks
};

// Gives windows of different classes one factory type, so that they fit in one table. The
// unique_ptr<W> converts to a unique_ptr<form::Form>, and each call builds a new window that is
// not shown yet.
template <class W>
std::function<std::unique_ptr<form::Form>()> maker() {
  return [] { return std::make_unique<W>(); };
}

// SFrm_Sub03 also writes KanriRec_MoveOrder, but a lock on KanriRec_MoveTarget is enough to stop
// its writer at the first step. The names here are also the keys by which readAtLoad finds its
// window.
const std::vector<Window>& windows() {
  static const std::vector<Window> all{
      {"SFrm_Sub02", maker<SFrm_Sub02>(), "Command2", KanriRec_Jisya},
      {"SFrm_Sub03", maker<SFrm_Sub03>(), "Command1", KanriRec_MoveTarget},
      {"SFrm_Sub05", maker<SFrm_Sub05>(), "Command1", KanriRec_IMESyouhin},
      {"SFrm_Sub06", maker<SFrm_Sub06>(), "Command1", KanriRec_StringKindSyouhin},
      {"SFrm_Sub07", maker<SFrm_Sub07>(), "Command2", KanriRec_FKey},
      {"SFrm_Sub09", maker<SFrm_Sub09>(), "Command2", KanriRec_Winfo},
      {"SFrm_Sub14", maker<SFrm_Sub14>(), "Command2", KanriRec_SeikyuCalc},
  };
  return all;
}

// The name is a const char*, so it goes into a std::string first; == on two pointers would compare
// addresses.
bool isInvoiceDate(const Window& w) { return std::string(w.name) == "SFrm_Sub14"; }

// Whether another handle of the management file can lock the record (the window holds no lock).
bool lockable(const std::string& path, std::int32_t recNo) {
  // The file number stays local, so the probe leaves Gbl_FileNo and the window's own handle alone.
  // False means that either the open or the lock failed, and a lock that was obtained is given
  // back at once.
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("t", path, no, true, kAccessReadWrite, kLockShared, 256, err)) return false;
  const bool ok = Fnc_RecordLock(no, recNo, err);
  if (ok) Fnc_RecordUnlock(no, recNo, err);
  Fnc_FileClose(no, err);
  return ok;
}

class SettingsPattern : public SettingsTest {
 protected:
  // Does for a table row what show<W>() does for a class known at compile time. A failed ASSERT in
  // showActive leaves only that function, so the form is returned even then.
  std::unique_ptr<form::Form> open(const Window& w) {
    auto form = w.make();
    showActive(form.get());
    return form;
  }
};

}  // namespace

TEST_F(SettingsPattern, RegisteringUnchangedSettingsAsksThenRewritesTheSameBytes) {
  for (const Window& w : windows()) {
    SCOPED_TRACE(w.name);
    const std::string before = kanriBytes();
    auto form = open(w);
    // Taken before the first registration, so that the opening messages do not mix with the
    // question checked below.
    std::vector<std::string> opening = takeMessages();
    EXPECT_EQ(opening, isInvoiceDate(w) ? std::vector<std::string>{kRebuildOnOpen} : std::vector<std::string>{});
    EXPECT_NE(Gbl_FileNo[SLOT_KANRI], 0);
    EXPECT_EQ(form->text(QString::fromUtf8(w.buttons), 0), QString::fromUtf8("登録[F7]"));
    EXPECT_EQ(form->text(QString::fromUtf8(w.buttons), 1), QString::fromUtf8("戻る[ESC]"));

    registerWith(MsgResult::No);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{kAsk});
    EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Question);
    EXPECT_EQ(boxes.last()->buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(boxes.last()->defaultButton, 0);

    registerWith(MsgResult::Yes);
    std::vector<std::string> expected{kAsk, kDone};
    if (isInvoiceDate(w)) expected.push_back(kRebuildAfter);
    EXPECT_EQ(takeMessages(), expected);
    // `boxes.shown` keeps the messages of the whole test, and the expected ones are its tail, so
    // size minus count is the question and one further is the outcome. For SFrm_Sub02 three boxes
    // have been shown and two are expected: 3 - 2 + 1 = 2, the index of kDone.
    EXPECT_EQ(boxes.shown[boxes.shown.size() - expected.size() + 1].icon, plat::MsgIcon::Information);
    EXPECT_EQ(kanriBytes(), before);

    // The invoice date window closes after a registration; the others stay until Esc.
    EXPECT_EQ(form->isLoaded(), !isInvoiceDate(w));
    // SFrm_Sub14 is gone by now, so Esc would have no window of its own to go to.
    if (form->isLoaded()) {
      press(Qt::Key_Escape);
      EXPECT_FALSE(form->isLoaded());
    }
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
  }
}

TEST_F(SettingsPattern, WithoutTheManagementFileTheWindowOpensEmptyAndRegistersNothing) {
  // The test never creates the folder "missing", so there is no file at this path for the windows
  // to open.
  Gbl_KanriPath = folder.dir.file("missing/KANRI.QVX");
  for (const Window& w : windows()) {
    SCOPED_TRACE(w.name);
    auto form = open(w);
    std::vector<std::string> expected{kOpenFailed};
    if (isInvoiceDate(w)) expected.push_back(kRebuildOnOpen);
    EXPECT_EQ(takeMessages(), expected);
    EXPECT_EQ(boxes.shown[boxes.shown.size() - expected.size()].icon, plat::MsgIcon::Critical);
    // After a failed load the captions carry no key names. The key itself still registers, because
    // registerWith takes it from Gbl_FKey, which the fixture has filled.
    EXPECT_EQ(form->text(QString::fromUtf8(w.buttons), 0), QString::fromUtf8("登録"));
    EXPECT_EQ(form->text(QString::fromUtf8(w.buttons), 1), QString::fromUtf8("戻る"));

    registerWith(MsgResult::Yes);
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{kAsk, kFailed}));
    EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->isLoaded());
  }
}

TEST_F(SettingsPattern, ARecordLockedByAnotherProgramFailsTheRegistrationAndLeavesTheFileAsItWas) {
  for (const Window& w : windows()) {
    SCOPED_TRACE(w.name);
    auto form = open(w);
    // Drops the opening message of SFrm_Sub14, so that the next call returns just what the
    // registration showed.
    takeMessages();
    const std::string before = kanriBytes();
    {
      // The constructor returns once the other process has the lock, and the end of this block
      // waits until that process has ended. The lockable() checks below therefore find only locks
      // that the window itself left behind.
      LockHolder other(kanriPath(), w.firstRecord);
      registerWith(MsgResult::Yes);
      EXPECT_EQ(takeMessages(), (std::vector<std::string>{kAsk, kFailed}));
      EXPECT_EQ(kanriBytes(), before);
    }
    // The writer released what it had taken: the next registration goes through.
    for (std::int32_t rec = 1; rec <= KanriRec_Last; ++rec) EXPECT_TRUE(lockable(kanriPath(), rec)) << rec;
    registerWith(MsgResult::Yes);
    // Index 0 is the question and 1 the outcome. The whole list is not compared because SFrm_Sub14
    // adds a third message.
    EXPECT_EQ(takeMessages().at(1), kDone);
    form->unload();
  }
}

// A record another program holds locked past the retries while the window loads (or one the disk
// fails to read) is told as the failed open is and shown as nothing: shown blank, it would be
// registered as blank, every switch off, every order, code and kind 0, over what the clerks set.
// Every record each window reads, and the window's registration afterwards writes nothing.
TEST_F(SettingsPattern, ARecordThatCannotBeReadAtLoadIsNeitherShownNorRegisteredOver) {
  // Matched to windows() by name. A window without an entry here is passed over without a failure,
  // so a new window, or a new record read at load, has to be added by hand.
  const std::vector<std::pair<const char*, std::vector<std::int32_t>>> readAtLoad{
      {"SFrm_Sub02", {KanriRec_Jisya}},
      {"SFrm_Sub03", {KanriRec_MoveTarget, KanriRec_MoveOrder}},
      {"SFrm_Sub05", {KanriRec_IMESyouhin, KanriRec_IMETokuisaki, KanriRec_IMEDenpyo}},
      {"SFrm_Sub06", {KanriRec_StringKindSyouhin, KanriRec_StringKindTokuisaki, KanriRec_StringKindDenpyo}},
      {"SFrm_Sub07", {KanriRec_FKey}},
      {"SFrm_Sub09", {KanriRec_Winfo}},
      {"SFrm_Sub14", {KanriRec_SeikyuCalc}},
  };
  for (const Window& w : windows()) {
    for (const auto& [name, records] : readAtLoad) {
      if (std::string(name) != w.name) continue;
      for (std::int32_t rec : records) {
        SCOPED_TRACE(std::string(w.name) + " record " + std::to_string(rec));
        const std::string before = kanriBytes();
        // Declared outside the block so that the window outlives the lock. The record is free
        // again when registerWith runs, so the failure expected there must come from the window
        // remembering its failed load, not from a lock.
        std::unique_ptr<form::Form> form;
        {
          LockHolder other(kanriPath(), rec);
          form = open(w);
        }
        std::vector<std::string> expected{kOpenFailed};
        if (isInvoiceDate(w)) expected.push_back(kRebuildOnOpen);
        const std::vector<std::string> shown = takeMessages();
        EXPECT_EQ(shown, expected);
        // EXPECT_EQ goes on after a mismatch, and with fewer messages than expected the index
        // below could point at another box or before the first one.
        if (shown == expected) {
          EXPECT_EQ(boxes.shown[boxes.shown.size() - expected.size()].icon, plat::MsgIcon::Critical);
        }
        EXPECT_EQ(form->text(QString::fromUtf8(w.buttons), 0), QString::fromUtf8("登録"));

        registerWith(MsgResult::Yes);
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{kAsk, kFailed}));
        EXPECT_EQ(kanriBytes(), before);
        form->unload();
        EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
      }
    }
  }
}

TEST_F(SettingsPattern, TheSecondOfTwoLockedRecordsFailsTheRegistrationWithNeitherWritten) {
  auto form = show<SFrm_Sub03>();
  form->setFocusTo(u"List1", 0);
  // Moving a row gives the registration a changed order to write. With unchanged rows, a record 6
  // written in spite of the failure would hold the same bytes and go unnoticed.
  form->ctl<QListWidget>(u"List1", 0)->setCurrentRow(0);
  pressVk(plat::vk::F1 + 9);  // F10: A欄 one down
  ASSERT_EQ(rowsOf(*form, "List1", 0).data.front(), 1);
  const std::string before = kanriBytes();
  {
    LockHolder other(kanriPath(), KanriRec_MoveOrder);
    registerWith(MsgResult::Yes);
    EXPECT_EQ(takeMessages().back(), kFailed);
  }
  EXPECT_EQ(kanriBytes(), before);
  // The writer locks this record first and then fails on the second, so it has to give the first
  // lock back on the way out.
  EXPECT_TRUE(lockable(kanriPath(), KanriRec_MoveTarget));
}

TEST_F(SettingsPattern, WhatAnotherProgramStoredWhileTheWindowWasOpenSurvives) {
  {
    auto form = show<SFrm_Sub02>();
    form->setFocusTo(u"List1", 0);
    press(Qt::Key_Down);  // B欄
    accessKey(*form, Qt::Key_R);  // 入力不可 ->
    // The helper returns after the other process has ended, so the new name is on disk before the
    // window registers. The window loaded the old name, and writing back its loaded copy would
    // undo the change.
    changeFromAnotherProgram(kanriPath(), "names");
    registerWith(MsgResult::Yes);
    EXPECT_EQ(takeMessages().back(), kDone);
    const Typ_Kanri jisya = kanri(KanriRec_Jisya);
    EXPECT_EQ(Fnc_CutAtNulAndTrim(jisya.Name[0], 1), "別会社");
    EXPECT_EQ(Fnc_CutAtNulAndTrim(jisya.Name[1], 1), "本社");
    // This is the window's own edit for B欄, stored beside the other program's name. Both must be
    // in the record for the test to pass.
    EXPECT_EQ(jisya.Item[1], 2);
    EXPECT_EQ(jisya.Value2[9], kJisyaMark);
  }
  {
    auto form = show<SFrm_Sub14>();
    form->setFocusTo(u"Option1", 2);
    press(Qt::Key_Space);
    changeFromAnotherProgram(kanriPath(), "tax");
    registerWith(MsgResult::Yes);
    const Typ_Kanri calc = kanri(KanriRec_SeikyuCalc);
    // The fixture stores 5 here and the other process 8, so a 5 would mean that the window wrote
    // back what it had loaded. Value1(1) keeps the fixture's 1, and Value1(2) takes the option
    // chosen above.
    EXPECT_EQ(calc.Value1[0], 8);  // the invoice program's tax rate
    EXPECT_EQ(calc.Value1[1], 1);
    EXPECT_EQ(calc.Value1[2], 2);
  }
}

TEST_F(SettingsPattern, TheMenuEntryShowsTheWindowModallyUntilItIsClosed) {
  // Esc to the modal window once it is up, as the clerk would.
  QTimer driver;
  // SFrm_Sub09::open does not return while the window is up, so the key has to come from a timer
  // that runs inside the modal event loop. It must be started before open is called.
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks that come before the window is up and active do nothing; the timer tries again 5 ms
    // later.
    if (!modal || !modal->isActiveWindow()) return;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
    QTest::keyClick(target, Qt::Key_Escape);
  });
  driver.start();
  SFrm_Sub09::open(nullptr);
  driver.stop();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
}

