/*
 * Holds the behaviour the ledger editors share: focus moves, function keys and captions, command
 * wiring, saving and closing. A save runs through runSave, which asks the clerk, raises the busy
 * flag by way of SaveInProgress and calls the editor's own write; savedOrReported turns an outcome
 * into a message and a yes or no. The flag belongs to the caller, and the same one has to reach
 * editorUnload, which refuses to close while it is set.
 */
#include "common/ledger/editor_handlers.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "common/index/search.h"
#include "common/ledger/number_dialogs.h"
#include "platform/core/msgbox.h"
#include "platform/gui/vkeys.h"

namespace ledger {
namespace {

// Walks from the given index in the given direction to the first box that is visible and enabled.
// Index gaps are passed over, and running off either end leaves the focus where it was; the result
// is true in either case. Visibility is asked relative to the window, so a box also counts while
// the window itself is not yet shown.
bool focusFirstUsable(form::Form& window, int from, int step) {
  const std::vector<int> boxes = window.indexes(u"Text1");
  if (boxes.empty()) return true;
  for (int i = from; i >= boxes.front() && i <= boxes.back(); i += step) {
    QWidget* box = window.find(u"Text1", i);
    if (box && box->isVisibleTo(&window) && box->isEnabled()) {
      box->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  return true;
}

}  // namespace

bool Fnc_SetBeforeFoucs(form::Form& window, int index) { return focusFirstUsable(window, index - 1, -1); }
bool Fnc_SetNextFocus(form::Form& window, int index) { return focusFirstUsable(window, index + 1, 1); }

std::optional<std::string> zeroFilledNumber(const std::string& text, int digits) {
  const std::string t = Fnc_CutAtNulAndTrim(text, 1);
  // A blank text gives a present but empty string, not nullopt, and is not padded.
  if (t.empty()) return std::string();
  return Fnc_ZeroPadNumber(t, digits);
}

// Replaces the plain captions of the control table, so Gbl_FKey has to be loaded first.
bool setEditorCaptions(form::Form& w) {
  auto caption = [](const char* word, int entry) { return QString::fromStdString(Fnc_FKeyCaption(word, Gbl_FKey, entry)); };
  w.setText(u"Command2", 1, caption("▲", kFKeyPrev));
  w.setText(u"Command2", 0, caption("▼", kFKeyNext));
  w.setText(u"Command4", caption("一覧", kFKeyList));
  w.setText(u"Command1", caption("登録", kFKeyRegister));
  w.setText(u"Command5", caption("新規", kFKeyNew));
  w.setText(u"Command3", caption("閉じる", kFKeyClose));
  return true;
}

// A key found as delete, list, print or search gives None, just like an unknown key; a caller that
// serves those has to look them up itself.
EditorKey editorKey(int keyCode) {
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                            {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev,
                             kFKeyNext, kFKeyClose})) {
    case kFKeyNew: return EditorKey::Clear;
    case kFKeyRegister: return EditorKey::Save;
    case kFKeyPrev: return EditorKey::Previous;
    case kFKeyNext: return EditorKey::Next;
    case kFKeyClose: return EditorKey::Close;
    default: return EditorKey::None;
  }
}

// Each callback is copied into its handler, so c may be a temporary, but w and whatever the
// callbacks refer to must last as long as the handlers. A button and its menu entry run the same
// callback.
void wireEditorCommands(form::Form& w, const EditorCommands& c) {
  w.on("Command1").click = [save = c.save](int) { save(); };
  // ▼ (index 0) calls browse with true, ▲ (index 1) with false.
  w.on("Command2").click = [browse = c.browse](int i) { browse(i == 0); };
  w.on("Command3").click = [&w](int) { w.unload(); };
  w.on("Command4").click = [lookup = c.lookup](int) { lookup(); };
  w.on("Command5").click = [newRecord = c.newRecord](int) { newRecord(); };
  w.on("MENU_Save").click = [save = c.save](int) { save(); };
  w.on("MENU_New").click = [newRecord = c.newRecord](int) { newRecord(); };
  w.on("MENU_Close").click = [&w](int) { w.unload(); };
  w.on("MENU_ChangeCode").click = [renumber = c.renumber](int) { renumber(); };
}

void filterBoxKey(int kind, int& keyAscii) {
  if (!Fnc_InputCodeCheck(static_cast<std::int16_t>(kind), static_cast<std::int16_t>(keyAscii)) ||
      keyAscii == plat::vk::Return)
    keyAscii = 0;
}

SaveInProgress::SaveInProgress(form::Form& w, bool& busy) : window_(w), busy_(busy) {
  busy_ = true;
  auto* banner = w.ctl<QLabel>(u"Text2");
  w.ctl<QPushButton>(u"Command1")->setEnabled(false);
  banner->show();
  banner->raise();
  // Paints at once; show alone leaves the drawing to the event loop, which the write that follows
  // can hold up.
  banner->repaint();
}

// Runs on each way out of runSave's write, a caught exception included; a flag left set would
// block every later save and the closing of the window.
SaveInProgress::~SaveInProgress() {
  busy_ = false;
  window_.ctl<QPushButton>(u"Command1")->setEnabled(true);
  window_.ctl<QLabel>(u"Text2")->hide();
}

bool runSave(form::Form& w, bool& busy, const std::function<bool()>& write) {
  if (busy) return false;  // a second save while one runs does nothing, not even ask
  if (plat::msgBox("登録します。\r\nよろしいですか？", plat::MsgIcon::Question, plat::MsgButtons::YesNo) !=
      plat::MsgResult::Yes)
    return false;
  // Asked again because events can run while the question is open, and another save may have begun
  // in that time.
  if (busy) return false;
  const SaveInProgress running(w, busy);
  return write();
}

std::string numberToSave(form::Form& w, const LedgerDialogs& ledger, const QString& boxText) {
  std::string number = Fnc_CutAtNulAndTrim(boxText.toStdString(), 1);
  if (!number.empty()) return number;
  plat::msgBox(std::string(ledger.noun) + "№を入力して下さい。", plat::MsgIcon::Exclamation);
  // Emptied first, so that a dialog left without an entry gives an empty string and not the number
  // of an earlier opening.
  Gbl_CodeInputNo.clear();
  SFrm_CodeInput dlg(&w, ledger);
  dlg.showModal();
  return Fnc_CutAtNulAndTrim(Gbl_CodeInputNo, 1);
}

bool savedOrReported(SaveOutcome outcome, const LedgerDialogs& ledger) {
  switch (outcome) {
    case SaveOutcome::Saved: return true;
    case SaveOutcome::Duplicate:
      plat::msgBox("同一" + std::string(ledger.noun) + "№が存在します。", plat::MsgIcon::Exclamation);
      return false;
    case SaveOutcome::Failed: plat::msgBox("登録に失敗しました。", plat::MsgIcon::Critical); return false;
    case SaveOutcome::JournalDamaged: plat::msgBox(kMsgJournalDamaged, plat::MsgIcon::Critical); return false;
    case SaveOutcome::Damaged: plat::msgBox(kMsgKanriDamaged, plat::MsgIcon::Critical); return false;
    // Nothing was written, and the same save goes through once the keys are rebuilt: the clerk is
    // sent there, as every search that meets the damage sends him.
    case SaveOutcome::KeysDamaged: tellDamagedSearchKeys(); return false;
  }
  // Reached only by a value without a case above. The switch has no default, so a compiler can
  // warn when a new outcome is not handled.
  return false;
}

// Only ever sets cancel to true, so the caller passes it in as false. A running save refuses the
// close without asking.
void editorUnload(bool busy, bool& cancel) {
  if (busy) {
    cancel = true;
    return;
  }
  if (plat::msgBox("プログラムを終了します。\r\nよろしいですか？", plat::MsgIcon::Question, plat::MsgButtons::YesNo) !=
      plat::MsgResult::Yes) {
    cancel = true;
    return;
  }
  // Comes last because a cancelled close leaves the editor running, and it still needs its files.
  Fnc_CloseAllFiles();
}

}  // namespace ledger
