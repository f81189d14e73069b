/*
 * Runs two modal dialogs, one that takes a number for an unnumbered record and one that renumbers
 * a stored record, for whichever ledger the LedgerDialogs argument describes. The shared base
 * reads the ledger's input settings on load, filters typing in the number boxes, and turns both
 * buttons and function keys into Command1_Click(0) or Command1_Click(1). The entry dialog checks
 * the number with numberTaken and leaves it in Gbl_CodeInputNo. The change dialog reads the old
 * number when it loads, hands old and new to changeNumber, and reports the outcome. Results travel
 * back through the Gbl_ variables, so a caller sets them before showing a dialog and reads them
 * after it closes.
 */
#include "common/ledger/number_dialogs.h"

#include <QLineEdit>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/ledger/ledger_write.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"

namespace ledger {
namespace {

using form::Control;
using form::Kind;
using plat::MsgIcon;

// These texts name no ledger and can be constants; messages that carry the noun are put together
// with word() when needed.
constexpr char kMsgSameNo[] = "同じ番号です。";
constexpr char kMsgNoInput[] = "変更番号を入力して下さい。";
constexpr char kMsgChangedAlready[] = "変更のコードが既に変更されています。";
constexpr char kMsgChanged[] = "変更しました。";
constexpr char kMsgFailed[] = "変更に失敗しました。";

// Numbers are compared and handed on in this form only, so "123 " typed in a box counts as the
// same number as "123".
std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }
std::string word(const LedgerDialogs& l, const char* rest) { return std::string(l.noun) + rest; }

// The key order of both dialogs: entries 0-3 first and 5-7 between, so that a key that is also one
// of them does nothing; entry 8 is not looked at. 0 confirm, 1 back, -1 nothing.
int dialogCommand(int keyCode) {
  // The 0 and 1 returned are the indices of 登録 and 戻る in Command1, so Form_KeyDown can pass them
  // straight on. A change to the button indices has to be made here too.
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                            {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev,
                             kFKeyNext, kFKeyClose})) {
    case kFKeyRegister: return 0;
    case kFKeyClose: return 1;
    default: return -1;
  }
}

// The caption names the ledger and is set by the constructor.
form::FormSpec dialogSpec(const char* name, int width, int height) {
  return {.name = name,
          .width = width,
          .height = height,
          .border = form::Border::FixedDialog,
          .showInTaskbar = false,
          .keyPreview = true,
          .position = form::StartPosition::CenterOwner,
          .font = {"ＭＳ ゴシック", 9.75}};
}

}  // namespace

// ---- the part both dialogs share ----

NumberDialog::NumberDialog(const char* name, int width, int height, QWidget* owner, const LedgerDialogs& ledger)
    : Form(dialogSpec(name, width, height), owner), ledger_(ledger) {}

// Runs at each load rather than in the constructor, so the dialog works with the settings and key
// assignments in force when it opens.
void NumberDialog::loadSettings() {
  // A record that cannot be read counts as 0: no IME control, every character.
  Typ_Kanri k;
  ime_ = Fnc_ReadKanri(ledger_.imeRecord, k) ? k.Item[0] : 0;
  kind_ = Fnc_ReadKanri(ledger_.kindRecord, k) ? k.Item[0] : 0;
  Fnc_SetFKeyDisp();
}

bool NumberDialog::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

// A function key takes the same virtual Command1_Click as a mouse click, so the checks there hold
// for both. keyCode is left as it is.
void NumberDialog::Form_KeyDown(int& keyCode, int) {
  if (int command = dialogCommand(keyCode); command >= 0) Command1_Click(command);
}

// The handlers receive the control's index, so one set serves the single box of the entry dialog
// and both boxes of the change dialog.
void NumberDialog::wireNumberBoxes() {
  form::Events& e = on("Text1");
  e.gotFocus = [this](int i) {
    auto* box = ctl<QLineEdit>(u"Text1", i);
    box->selectAll();
    form::setImeMode(box, ime_);
  };
  e.keyDown = [this](int, int& keyCode, int) {
    if (keyCode == plat::vk::Return) setFocusTo(u"Command1", 0);
  };
  // An accepted Enter is dropped too, so that it does not beep.
  e.keyPress = [this](int, int& keyAscii) {
    // Setting keyAscii to 0 drops the character. Enter has already moved the focus in keyDown by
    // then, so dropping it here loses nothing.
    if (!Fnc_InputCodeCheck(static_cast<std::int16_t>(kind_), static_cast<std::int16_t>(keyAscii)) ||
        keyAscii == plat::vk::Return)
      keyAscii = 0;
  };
  on("Command1").click = [this](int i) { Command1_Click(i); };
}

// ---- SFrm_CodeInput ----

SFrm_CodeInput::SFrm_CodeInput(QWidget* owner, const LedgerDialogs& ledger)
    : NumberDialog("SFrm_CodeInput", 3450, 1335, owner, ledger) {
  setWindowTitle(QString::fromStdString(word(ledger, "№入力")));
  // The control table holds bare pointers into these strings. They have to be named locals that
  // live until build has run; a temporary's c_str() would dangle.
  const std::string prompt = word(ledger, "№を入力して下さい。");
  const std::string tip = word(ledger, "№を入力します。");
  const std::string confirmTip = word(ledger, "№を確定します。");
  const std::array<Control, 4> controls{{
      {.name = "Label1", .kind = Kind::Label, .rect = {180, 90, 3000, 255}, .text = prompt.c_str(),
       .tabIndex = 0, .flags = form::AutoSize},
      {.name = "Text1", .kind = Kind::TextBox, .rect = {180, 390, 975, 315}, .tip = tip.c_str(),
       .maxBytes = kNumberBytes, .tabIndex = 1},
      {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {120, 840, 1575, 375}, .text = "登録",
       .tip = confirmTip.c_str(), .tabIndex = 3},
      {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {1800, 840, 1575, 375}, .text = "戻る",
       .tip = "前の画面に戻ります。", .tabIndex = 2},
  }};
  build(controls);
  // This limit counts characters, while maxBytes counts Shift-JIS bytes, and the tighter one wins.
  // With a maxLength of 9, eight half-width characters already fill the 8 bytes, and so do four
  // full-width ones.
  ctl<QLineEdit>(u"Text1")->setMaxLength(ledger.maxLength);
  wireNumberBoxes();
}

void SFrm_CodeInput::Form_Load() { loadSettings(); }

// Going back clears the result and an accepted number sets it. A refused number leaves both the
// dialog open and Gbl_CodeInputNo untouched, which is why the caller clears it beforehand.
void SFrm_CodeInput::Command1_Click(int index) {
  if (index == 1) {
    Gbl_CodeInputNo.clear();
    unload();
    return;
  }
  const std::string number = trimmed(text(u"Text1"));
  if (number.empty()) {
    plat::msgBox(word(ledger_, "№を入力して下さい。"), MsgIcon::Exclamation);
    return;
  }
  bool found = false;
  // A search that cannot be made refuses nothing here: the save checks again under its lock.
  if (ledger_.numberTaken(number, found) && found) {
    plat::msgBox("同一" + word(ledger_, "№が存在します。"), MsgIcon::Exclamation);
    setFocusTo(u"Text1");
    ctl<QLineEdit>(u"Text1")->selectAll();
    return;
  }
  // Stored before unload, so that the number is in place when the caller resumes.
  Gbl_CodeInputNo = number;
  unload();
}

// ---- SFrm_CodeChange ----

SFrm_CodeChange::SFrm_CodeChange(QWidget* owner, const LedgerDialogs& ledger)
    : NumberDialog("SFrm_CodeChange", 4335, 1935, owner, ledger) {
  setWindowTitle(QString::fromStdString(word(ledger, "№変更")));
  const std::string oldLabel = "旧" + word(ledger, "№(&O):");
  const std::string newLabel = "新" + word(ledger, "№(&N):");
  const std::string newTip = "新しい" + word(ledger, "№を入力します。");
  const std::string confirmTip = word(ledger, "№を変更します。");
  // Both labels come before both boxes in tab order, so both access keys lead to the old number's
  // box: each box is named by the label beside it.
  const std::string oldName = "旧" + word(ledger, "№(O):");
  const std::string newName = "新" + word(ledger, "№(N):");
  const std::array<Control, 7> controls{{
      {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 165, 1695, 255}, .text = oldLabel.c_str(),
       .tabIndex = 0},
      {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 585, 1695, 255}, .text = newLabel.c_str(),
       .tabIndex = 1},
      {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1860, 120, 2310, 315}, .maxBytes = kNumberBytes,
       .tabIndex = 2, .label = oldName.c_str()},
      {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {1860, 540, 2310, 315}, .tip = newTip.c_str(),
       .maxBytes = kNumberBytes, .tabIndex = 3, .label = newName.c_str()},
      {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {840, 1050, 1575, 375}, .text = "登録",
       .tip = confirmTip.c_str(), .tabIndex = 4},
      {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {2595, 1050, 1575, 375}, .text = "戻る",
       .tip = "前の画面に戻ります。", .tabIndex = 5},
      {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 300}},
  }};
  build(controls);
  ctl<QLineEdit>(u"Text1", 0)->setMaxLength(kNumberBytes);
  ctl<QLineEdit>(u"Text1", 1)->setMaxLength(ledger.maxLength);
  wireNumberBoxes();
}

// oldNo_ stays empty when no record is given. The number kept here, not the text of the box, is
// what goes to changeNumber later, so it stands for the record as it was when the dialog opened.
void SFrm_CodeChange::Form_Load() {
  oldNo_.clear();
  if (Gbl_CodeChangeRecodeNo > 0) ledger_.readNumber(Gbl_CodeChangeRecodeNo, oldNo_);
  loadSettings();
  setText(u"Text1", 0, QString::fromStdString(oldNo_));
  // A disabled box takes no keyboard focus, so the old number can be seen but not edited.
  find(u"Text1", 0)->setEnabled(false);
}

void SFrm_CodeChange::Command1_Click(int index) {
  // The change lets the window process events between block moves: a second 登録 then, or 戻る,
  // waits for nothing and does nothing.
  if (running_) return;
  if (index == 1) {
    unload();
    return;
  }
  const std::string newText = trimmed(text(u"Text1", 1));
  // This test comes before the one for an empty number: with both boxes empty the clerk is told
  // the numbers are the same, not that one is missing.
  if (trimmed(text(u"Text1", 0)) == newText) {
    plat::msgBox(kMsgSameNo, MsgIcon::Exclamation);
    return;
  }
  if (newText.empty()) {
    plat::msgBox(kMsgNoInput, MsgIcon::Exclamation);
    return;
  }
  // The flag also covers the message box shown inside Fnc_ChangeNo, so neither button acts until
  // the clerk has answered it.
  running_ = true;
  Fnc_ChangeNo();
  running_ = false;
  // Set whatever Fnc_ChangeNo returned, and the dialog closes even after a refusal. The caller
  // then reads the record again, which matters for ChangedAlready, where the number on its screen
  // is out of date.
  Gbl_CodeChangeDone = true;
  unload();
}

// changeNumber shows nothing itself, so each outcome gets its message here. Exclamation marks a
// refused change, Critical a failure or damaged data; only Changed returns true.
bool SFrm_CodeChange::Fnc_ChangeNo() {
  switch (ledger_.changeNumber(Gbl_CodeChangeRecodeNo, oldNo_, trimmed(text(u"Text1", 1)))) {
    case ChangeOutcome::Changed: plat::msgBox(kMsgChanged, MsgIcon::Information); return true;
    case ChangeOutcome::ChangedAlready: plat::msgBox(kMsgChangedAlready, MsgIcon::Exclamation); break;
    case ChangeOutcome::Duplicate: plat::msgBox("同一" + word(ledger_, "№が存在します。"), MsgIcon::Exclamation); break;
    case ChangeOutcome::Failed: plat::msgBox(kMsgFailed, MsgIcon::Critical); break;
    case ChangeOutcome::JournalDamaged: plat::msgBox(kMsgJournalDamaged, MsgIcon::Critical); break;
    case ChangeOutcome::Damaged: plat::msgBox(kMsgKanriDamaged, MsgIcon::Critical); break;
  }
  return false;
}

}  // namespace ledger
