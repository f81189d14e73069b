#include "common/ledger/editor_window.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "common/foundation/ui/about.h"
#include "common/index/search.h"
#include "common/index/ui/help_dialogs.h"
#include "common/ledger/editor_handlers.h"
#include "common/ledger/ledger_tables.h"
#include "common/ledger/number_dialogs.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/desktop.h"
#include "platform/gui/vkeys.h"

namespace ledger {
namespace {

using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr char kMsgClear[] = "編集中データをクリアします。\r\nよろしいですか？";
constexpr char kMsgSaved[] = "登録しました。";

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }

}  // namespace

EditorWindow::EditorWindow(const form::FormSpec& spec, EditorSpec editor, const QString& exePath)
    : Form(spec), spec_(std::move(editor)), exePath_(exePath) {}

void EditorWindow::buildEditor(const std::vector<form::Control>& controls, const std::vector<form::MenuItem>& menus) {
  build(controls);
  buildMenu(menus);
  for (int i = 0; i < boxCount(); ++i) Text1(i)->setMaxLength(spec_.boxes[static_cast<std::size_t>(i)].maxChars);
  wireEvents();
}

QLineEdit* EditorWindow::Text1(int i) const { return ctl<QLineEdit>(u"Text1", i); }

void EditorWindow::wireEvents() {
  form::Events& box = on("Text1");
  box.gotFocus = [this](int i) { Text1_GotFocus(i); };
  box.lostFocus = [this](int i, form::FocusLeave why) {
    // A message box or dialog in front leaves the box where it is: nothing is read or formatted.
    if (why != form::FocusLeave::InWindow) return;
    if (i != kNumberBox) {
      boxLeft(i);
      return;
    }
    if (std::exchange(skipNumberLeave_, false)) return;
    readByNumber();
  };
  box.keyDown = [this](int i, int& keyCode, int) { Text1_KeyDown(i, keyCode); };
  box.keyPress = [this](int i, int& keyAscii) { Text1_KeyPress(i, keyAscii); };

  wireEditorCommands(*this, {.save = [this] { saveCommand(); },
                             .newRecord = [this] { newCommand(); },
                             .lookup = [this] { lookup(); },
                             .renumber = [this] { renumberCommand(); },
                             .browse = [this](bool next) { browse(next); }});
  on(spec_.helpMenu).click = [](int) { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); };
  on(spec_.aboutMenu).click = [this](int) {
    SFrm_About about(this);
    about.showModal();
  };
}

void EditorWindow::Form_Load() {
  // Opening the ledger's files has put back a write that ended mid-way (its program gone), and told
  // the clerk of a damaged log set aside.
  if (!Fnc_StartMainWindow(*this, exePath_, spec_.files)) return;
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  Fnc_LoadFKeyAssign(Gbl_FKey);
  setEditorCaptions(*this);
  // Unreadable settings stay blank: no IME control, no filter, no clear after save, no save from
  // the last box, no zero fill.
  Fnc_ReadKanri(spec_.dialogs->imeRecord, ime_);
  Fnc_ReadKanri(spec_.dialogs->kindRecord, kind_);
  Fnc_ReadKanri(KanriRec_Winfo, winfo_);
  setStored(0);
  Fnc_DispDataCount();
  busy_ = false;
  Text1(kNumberBox)->setFocus(Qt::OtherFocusReason);
}

bool EditorWindow::Fnc_DispDataCount() {
  Typ_Kanri count;
  const bool ok = Fnc_ReadKanri(spec_.countRecord, count);
  setText(u"Label2", QString("登録数(%1件)").arg(ok ? count.Value1[0] : 0));
  return ok;
}

bool EditorWindow::Fnc_ClearData() {
  for (int i = 0; i < boxCount(); ++i) setText(u"Text1", i, spec_.boxes[static_cast<std::size_t>(i)].cleared);
  shown_.reset();
  return true;
}

bool EditorWindow::showWorkingRecord() {
  const EditorTexts texts = recordTexts();
  for (int i = 0; i < boxCount() && i < static_cast<int>(texts.size()); ++i)
    setText(u"Text1", i, QString::fromStdString(texts[static_cast<std::size_t>(i)]));
  // What the boxes hold now, cut to their caps: the marks of unedited boxes.
  shown_ = boxTexts();
  return true;
}

EditorTexts EditorWindow::boxTexts() const {
  EditorTexts t(static_cast<std::size_t>(boxCount()));
  for (int i = 0; i < boxCount(); ++i) t[static_cast<std::size_t>(i)] = Text1(i)->text().toStdString();
  return t;
}

bool EditorWindow::fillNumberBox(int index) {
  if (winfo_.Item[static_cast<std::size_t>(spec_.fillItem)] != 1) return true;
  if (auto filled = zeroFilledNumber(Text1(index)->text().toStdString(),
                                     winfo_.Item[static_cast<std::size_t>(spec_.digitsItem)]))
    setText(u"Text1", index, QString::fromStdString(*filled));
  return true;
}

void EditorWindow::setStored(std::int32_t recNo) {
  recNo_ = recNo;
  menu(u"MENU_ChangeCode")->setEnabled(recNo != 0);
}

void EditorWindow::Text1_GotFocus(int index) {
  QLineEdit* box = Text1(index);
  box->selectAll();
  form::setImeMode(box, ime_.Item[static_cast<std::size_t>(spec_.boxes[static_cast<std::size_t>(index)].item)]);
}

void EditorWindow::Text1_KeyPress(int index, int& keyAscii) {
  filterBoxKey(kind_.Item[static_cast<std::size_t>(spec_.boxes[static_cast<std::size_t>(index)].item)], keyAscii);
}

void EditorWindow::Text1_KeyDown(int index, int& keyCode) {
  const bool forward = keyCode == plat::vk::Return || keyCode == plat::vk::Down;
  if (index == kNumberBox) {
    if (keyCode == Gbl_FKey.KeyCode[kFKeyList] && keyCode > 0) {
      lookup();
      keyCode = 0;
    } else if (keyCode == plat::vk::Up) {
      keyCode = 0;
    } else if (forward) {
      // The number is zero-filled (here or as the box is left), and the record read by it as the
      // box is left.
      if (!trimmed(Text1(index)->text()).empty()) {
        if (spec_.fillOnEnter) fillNumberBox(index);
        Fnc_SetNextFocus(*this, index);
      }
      keyCode = 0;
    }
    return;
  }
  if (keyCode == plat::vk::Up) {
    Fnc_SetBeforeFoucs(*this, index);
    keyCode = 0;
  } else if (forward) {
    keyCode = 0;
    if (index == lastBox()) {
      if (winfo_.Item[kWinfoSaveAfterLast] == 1) {
        // The box is finished as on leaving it, then saved as it shows.
        boxLeft(index);
        saveCommand();
      }
    } else {
      Fnc_SetNextFocus(*this, index);
    }
  }
}

// The window sees every key first; the key then goes on to the focused box (which is how the list
// key reaches box 0). While a save runs no key reaches the window or its boxes.
void EditorWindow::Form_KeyDown(int& keyCode, int) {
  if (busy_) {
    keyCode = 0;
    return;
  }
  switch (editorKey(keyCode)) {
    case EditorKey::Clear: clearCommand(); break;
    case EditorKey::Save: saveCommand(); break;
    case EditorKey::Previous: browse(false); break;
    case EditorKey::Next: browse(true); break;
    case EditorKey::Close: unload(); break;
    case EditorKey::None: break;
  }
}

void EditorWindow::Form_Unload(bool& cancel) { editorUnload(busy_, cancel); }

// The commands.

// The record with exactly this number in table 0, 0 when none; -1 when the search failed: a table
// damaged (or marked for a rebuild, or its entry names no record), which the clerk has then been
// told, or another program's lock past the retries. A failed search is no answer: the number may
// well name a stored record.
std::int32_t EditorWindow::recordWithNumber(const std::string& number) const {
  if (number.empty()) return 0;
  LedgerHits hits;
  std::int32_t count = 0;
  if (!spec_.search(0, 1, static_cast<std::int32_t>(idx::MatchMode::Exact), number, hits, count)) {
    reportDamagedSearchKeys();
    return -1;
  }
  if (count < 1) return 0;
  // An entry that names no record is damage too: taken for no hit, it would offer the number on a
  // blank screen as a new record's, and the save would store a second record under it.
  if (hits.recNos[0] < 1) {
    tellDamagedSearchKeys();
    return -1;
  }
  return hits.recNos[0];
}

bool EditorWindow::showRecord(std::int32_t recNo) {
  // The record number comes from a search table (a hit, the next entry, the lookup's choice) or is
  // the one on screen. One that the ledger's files do not hold - a record past their end would read
  // as a blank record - is damage in the tables: shown, it would stand on screen as a stored record
  // without a number. The clerk is told and the screen stays.
  Typ_Kanri upTo;
  upTo.Value1[0] = recNo;
  if (recNo < 1 || !countedMastersHold(spec_.countRecord, upTo, 0)) {
    tellDamagedSearchKeys();
    return false;
  }
  if (!readRecord(recNo)) return false;
  setStored(recNo);
  showWorkingRecord();
  return true;
}

void EditorWindow::startNew() {
  setStored(0);
  clearRecord();
  Fnc_ClearData();
}

void EditorWindow::readByNumber() {
  if (busy_) return;
  const std::string typed = trimmed(Text1(kNumberBox)->text());
  fillNumberBox(kNumberBox);
  const std::string number = trimmed(Text1(kNumberBox)->text());
  std::int32_t recNo = recordWithNumber(number);
  // A record stored under a number shorter than the fill width is still found by it.
  if (recNo == 0 && spec_.findUnfilledNumber && typed != number) recNo = recordWithNumber(typed);
  if (recNo > 0 && showRecord(recNo)) return;
  if (recNo != 0) {
    // A record that cannot be called up (the search failed, or the record found cannot be read)
    // leaves the screen as it was, with the number of the record on screen in box 0 again: the
    // number typed there over another record would be taken for the record on screen.
    setText(u"Text1", kNumberBox, QString::fromStdString(recNo_ != 0 ? recordTexts()[kNumberBox] : std::string()));
    return;
  }
  startNew();
  setText(u"Text1", kNumberBox, QString::fromStdString(number));
}

void EditorWindow::browse(bool next) {
  if (busy_) return;
  // At either end of the order, or with nothing readable, the screen stays.
  const std::int32_t recNo = browseTarget(spec_.table(0, false), recNo_, next);
  if (recNo != 0)
    showRecord(recNo);
  else
    reportDamagedSearchKeys();
}

void EditorWindow::lookup() {
  if (busy_) return;
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  openLookup();
  if (!Gbl_HelpSelected || !showRecord(Gbl_HelpRecodeNo)) return;
  // Leaving box 0 this way reads the record by its number once more.
  Fnc_SetNextFocus(*this, kNumberBox);
}

void EditorWindow::newCommand() {
  if (busy_) return;
  bool keep = false;
  if (recNo_ != 0) keep = plat::msgBox(spec_.keepAsNew, MsgIcon::None, MsgButtons::YesNo) == MsgResult::Yes;
  setStored(0);
  if (keep) {
    // The content becomes a new record without a number; moving to box 1 reads nothing.
    skipNumberLeave_ = Text1(kNumberBox)->hasFocus();
    Text1(1)->setFocus(Qt::OtherFocusReason);
    skipNumberLeave_ = false;
    setText(u"Text1", kNumberBox, QString());
    return;
  }
  startNew();
  newBoxes();
  Text1(kNumberBox)->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::clearCommand() {
  if (busy_) return;
  if (plat::msgBox(kMsgClear, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) return;
  startNew();
  Text1(kNumberBox)->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::saveCommand() {
  if (!runSave(*this, busy_, [this] { return writeEdited(); })) return;
  if (winfo_.Item[kWinfoClearAfterSave] == 1) startNew();
  skipNumberLeave_ = false;
  Text1(kNumberBox)->setFocus(Qt::OtherFocusReason);
}

bool EditorWindow::writeEdited() {
  struct Count {
    EditorWindow* w;
    ~Count() { w->Fnc_DispDataCount(); }
  } count{this};
  const std::string number = numberToSave(*this, *spec_.dialogs, Text1(kNumberBox)->text());
  if (number.empty()) return false;
  const EditorTexts texts = boxTexts();
  if (trimmed(Text1(1)->text()).empty() && trimmed(Text1(2)->text()).empty()) {
    plat::msgBox(spec_.noName, MsgIcon::Exclamation);
    return false;
  }
  EditorFlags keep(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) keep[i] = shown_ && (*shown_)[i] == texts[i];
  std::int32_t recNo = recNo_;
  if (!savedOrReported(saveRecord(recNo, number, texts, keep), *spec_.dialogs)) return false;
  setStored(recNo);
  // The boxes now stand for what was stored.
  shown_ = texts;
  plat::msgBox(kMsgSaved, MsgIcon::Information);
  return true;
}

void EditorWindow::renumberCommand() {
  if (busy_ || recNo_ == 0) return;
  Gbl_CodeChangeDone = false;
  Gbl_CodeChangeRecodeNo = recNo_;
  SFrm_CodeChange dlg(this, *spec_.dialogs);
  dlg.showModal();
  if (!Gbl_CodeChangeDone || showRecord(recNo_)) return;
  // The record could not be read again (another program holding it past the retries): its number
  // on screen may be the one it no longer has, and a save would store it back over the new one,
  // undoing the renumbering. The screen is cleared, as the re-read would have replaced it anyway;
  // the clerk calls the record up again by its number.
  startNew();
  Text1(kNumberBox)->setFocus(Qt::OtherFocusReason);
}

}  // namespace ledger
