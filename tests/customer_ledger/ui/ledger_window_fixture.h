#pragma once
// What the customer and product window tests share: the window opened on a registered data folder,
// its boxes, and the renumber dialog driven by keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/ledger/number_dialogs.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/gui_keys.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/msgbox_recorder.h"

namespace ledgertest {

using testsupport::enter;
using testsupport::focused;
using testsupport::focusedName;
using testsupport::inDialog;
using testsupport::press;
using testsupport::type;
using testsupport::typeText;

// The window of executable `exe`, shown and active with the focus in box 0. The files the fixture
// opened are closed first: the window opens its own.
template <class Window>
std::unique_ptr<Window> openWindowOf(const std::string& exe) {
  Fnc_CloseAllFiles();
  clearDataPaths();
  auto w = std::make_unique<Window>(QString::fromStdString(exe));
  if (!w->showForm()) return nullptr;
  w->activateWindow();
  EXPECT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
  return w;
}

template <class Window>
QString box(Window& w, int i) {
  return w.Text1(i)->text();
}

// How a text reaches a box: typed key by key, committed whole by an input method, pasted (as the
// box's context menu pastes: Ctrl+V is a key the boxes' character kinds may refuse).
enum class Entry { Typed, Committed, Pasted };
inline const char* entryName(Entry how) {
  return how == Entry::Typed ? "typed" : how == Entry::Committed ? "committed" : "pasted";
}
// Puts `text` into `box` over what it holds, the way `how` says.
inline void putText(QLineEdit* box, const QString& text, Entry how) {
  box->setFocus();
  box->selectAll();
  switch (how) {
    case Entry::Typed: typeText(text); break;
    case Entry::Committed: {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QCoreApplication::sendEvent(box, &commit);
      break;
    }
    case Entry::Pasted:
      QApplication::clipboard()->setText(text);
      box->paste();
      break;
  }
}

// Opens the renumber dialog from the Tools menu, runs `meanwhile` (another program's work while the
// dialog is open), types the new number and confirms with the key of entry 4; false when the dialog
// did not open.
template <class Window>
bool changeNumber(Window& w, const QString& newNo, const std::function<void()>& meanwhile = {}) {
  return inDialog<ledger::SFrm_CodeChange>(
      w, [&] { w.menu(u"MENU_ChangeCode")->trigger(); },
      [&](ledger::SFrm_CodeChange&) {
        if (meanwhile) meanwhile();
        type(newNo);
        press(Qt::Key_F7);
      });
}

// A renumbering while child `child` of the test holds the lock on KANRI record `lockRecord`: it
// fails with its message and leaves every file of the folder as it was.
template <class Window, class Folder>
void expectRenumberFailsUnderHeldLock(Window& w, Folder& folder, const char* child, const char* lockRecord,
                                      const testsupport::MessageBoxRecorder& boxes) {
  auto holder = testsupport::startChild(child, {folder.data + "/KANRI.QVX", lockRecord});
  ASSERT_TRUE(holder.waitForLine("locked"));
  const auto before = folder.files();
  ASSERT_TRUE(changeNumber(w, "00070"));
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, "変更に失敗しました。");
  EXPECT_EQ(boxes.shown.back().icon, plat::MsgIcon::Critical);
  EXPECT_EQ(folder.files(), before);
}

// A renumbering of the record on screen (record 1, number 00012) to 00001 that stores, after which
// child `child` of the test holds the record's lock in `masterPath` past the re-read's retries: the
// record, no longer known on screen, is not left there under its old number (a save would store that
// number back and undo the renumbering); the screen is cleared, and a save of it asks for a number
// and, given none, leaves the renumbered record alone. `storedNumber` reads record 1's number.
template <class Window>
void expectUnreadableRenumberedRecordLeavesTheScreen(Window& w, const char* child, const std::string& masterPath,
                                                     testsupport::MessageBoxRecorder& boxes,
                                                     const std::function<std::string()>& storedNumber) {
  std::optional<testsupport::Child> holder;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    boxes.shown.push_back(c);
    if (c.text == "変更しました。") {
      holder.emplace(testsupport::startChild(child, {masterPath, "1"}));
      EXPECT_TRUE(holder->waitForLine("locked"));
    }
    return c.buttons == plat::MsgButtons::YesNo ? plat::MsgResult::Yes : plat::MsgResult::Ok;
  });
  ASSERT_TRUE(changeNumber(w, "00001"));
  ASSERT_TRUE(holder);
  holder->say("go");
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(boxes.shown.back().text, "変更しました。");
  EXPECT_EQ(storedNumber(), "00001");
  EXPECT_EQ(box(w, 0), "");
  EXPECT_EQ(box(w, 1), "");
  EXPECT_FALSE(w.menu(u"MENU_ChangeCode")->isEnabled()) << "no record on screen";

  EXPECT_TRUE(inDialog<ledger::SFrm_CodeInput>(w, [&] { w.saveCommand(); },
                                               [](ledger::SFrm_CodeInput&) { press(Qt::Key_Escape); }));
  EXPECT_EQ(storedNumber(), "00001");
}

// What the renumber dialog showed as it opened, and whether it stayed open after the same number,
// after a blank one and after Esc.
struct RenumberDialogSeen {
  QString caption, oldNo, oldLabel, status, confirm, back;
  bool oldEnabled = true;
  std::vector<bool> open;
};

// Opens the dialog on the record shown, whose number is `sameNo`, and tries the same number (with
// blanks around it), a blank number (after moving to 登録 with Enter) and, in a new-number box that
// keeps 8 characters, nine; then leaves with Esc.
template <class Window>
bool tryRenumberDialog(Window& w, const QString& sameNo, RenumberDialogSeen& seen) {
  return inDialog<ledger::SFrm_CodeChange>(
      w, [&] { w.menu(u"MENU_ChangeCode")->trigger(); },
      [&](ledger::SFrm_CodeChange& d) {
        seen.caption = d.windowTitle();
        seen.oldNo = d.text(u"Text1", 0);
        seen.oldLabel = d.text(u"Label1", 0);
        seen.oldEnabled = d.find(u"Text1", 0)->isEnabled();
        seen.status = d.statusText();
        seen.confirm = d.text(u"Command1", 0);
        seen.back = d.text(u"Command1", 1);
        type(" " + sameNo + " ");
        press(Qt::Key_F7);
        seen.open.push_back(d.isLoaded());
        d.ctl<QLineEdit>(u"Text1", 1)->clear();
        type("   ");
        press(Qt::Key_Return);  // to 登録
        EXPECT_EQ(focusedName(), "Command1(0)");
        press(Qt::Key_F7);
        seen.open.push_back(d.isLoaded());
        d.find(u"Text1", 1)->setFocus();
        type("123456789");
        EXPECT_EQ(d.text(u"Text1", 1), "12345678");
        press(Qt::Key_Escape);
        seen.open.push_back(d.isLoaded());
      });
}

}  // namespace ledgertest
