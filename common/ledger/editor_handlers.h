#pragma once
// Handlers of the ledger editors' main windows, shared by the customer and the product ledger.
//
// Box-to-box moves: Up goes to the nearest usable box before, Enter and Down to the nearest after, both in
// index order of the window's box array (Text1). A box counts when it is visible and enabled; the
// search stops at the first or last box without moving.
#include <functional>
#include <optional>
#include <string>

#include "common/ledger/ledger_numbers.h"
#include "platform/gui/form.h"

namespace ledger {

// Focuses the nearest visible and enabled box before `index`, down to box 0; true.
bool Fnc_SetBeforeFoucs(form::Form& window, int index);
// Focuses the nearest visible and enabled box after `index`, up to the last box; true.
bool Fnc_SetNextFocus(form::Form& window, int index);

// Zero fill of a ledger number (KANRI record 24 items 60/61 customers, 62/63 products): the trimmed
// text padded on the left with "0" to `digits` characters; "" for an empty text; nullopt, the box
// left as typed (not even trimmed), when it already has `digits` characters or more. Padding stops
// at the 8 bytes of the number field (a double-byte character takes two): a longer pad would be cut
// back and name another record; a text that fills the field is left as typed.
std::optional<std::string> zeroFilledNumber(const std::string& text, int digits);

// Both editors name their controls alike: Command1 登録, Command2(0) ▼ and (1) ▲, Command3 閉じる,
// Command4 一覧, Command5 新規, the banner Text2 "登録中です。"; menu entries MENU_Save, MENU_New,
// MENU_Close and MENU_ChangeCode.

// The six buttons' captions with their keys (登録[F7], ▼[F10], ▲[F9], 閉じる[ESC], 一覧[F3], 新規[F6]).
bool setEditorCaptions(form::Form& window);

// What a key does in an editor's window, from the function-key table: slots 0 to 2, 5 and 8 nothing.
enum class EditorKey { None, Clear, Save, Previous, Next, Close };
EditorKey editorKey(int keyCode);

// The commands of an editor, wired to its buttons and its File and Tools menus.
struct EditorCommands {
  std::function<void()> save, newRecord, lookup, renumber;
  std::function<void(bool next)> browse;
};
void wireEditorCommands(form::Form& window, const EditorCommands& commands);

// A box's typed character: dropped (0) when the box's character kind refuses it; Enter is dropped
// too, so that no box ever receives it.
void filterBoxKey(int kind, int& keyAscii);

// The window while a save runs: the busy flag set, 登録 disabled and the banner shown, all undone
// when the save ends, whichever way.
class SaveInProgress {
 public:
  SaveInProgress(form::Form& window, bool& busy);
  ~SaveInProgress();
  SaveInProgress(const SaveInProgress&) = delete;
  SaveInProgress& operator=(const SaveInProgress&) = delete;

 private:
  form::Form& window_;
  bool& busy_;
};

// The save command: unless a save runs, asks "登録します。" CRLF "よろしいですか？" and on Yes runs
// `write` while the banner shows (SaveInProgress); true when it wrote.
bool runSave(form::Form& window, bool& busy, const std::function<bool()>& write);

// The number a save stores: the box's text trimmed, else (after "<noun>№を入力して下さい。") the
// number entry dialog's; empty when the clerk left the dialog without one.
std::string numberToSave(form::Form& window, const LedgerDialogs& ledger, const QString& boxText);

// Shows why a save did not store (another record's number, the failure, damaged search keys, a
// damaged journal set aside); true, with nothing shown, when it stored.
bool savedOrReported(SaveOutcome outcome, const LedgerDialogs& ledger);

// Closing an editor: refused without a word while a save runs, else after the closing question,
// with every file closed.
void editorUnload(bool busy, bool& cancel);

}  // namespace ledger
