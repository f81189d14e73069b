#pragma once
// The main window both ledger editors build on: one record of the ledger in a row of boxes
// (Text1), called up by its number as box 0 is left, in number order (▼ ▲) or from the lookup
// list, edited and saved, started anew, or given a new number. There is no delete.
//
// Every command that replaces the screen reads into temporaries first and shows a record only when
// the read succeeded: a failed read leaves the screen, the working record and the record number as
// they were, so that a save can never write a blank record over a stored one. While a save runs (it
// lets the window process events between block moves), none of them acts and no key reaches the
// window or its boxes.
//
// What differs between the ledgers - the records, the tables, the texts, the KANRI records and
// items - comes from the EditorSpec and from the few steps a program overrides.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/ledger/ledger_numbers.h"
#include "platform/gui/form.h"

class QLineEdit;

namespace ledger {

// One box of an editor: the characters it takes while typing, the text a clear writes, and the
// item of the ledger's IME-mode and character-kind KANRI records that governs it.
struct EditorBox {
  int maxChars = 0;
  const char* cleared = "";
  int item = 0;
};

struct EditorSpec {
  const LedgerDialogs* dialogs = nullptr;  // noun, settings records, the number dialogs' work
  std::vector<EditorBox> boxes;            // box 0 holds the number
  LedgerSearch search = nullptr;           // the ledger's search; table 0 finds a number
  idx::Table (*table)(int t, bool writeHandles) = nullptr;
  StartupFileSets files;                   // the file sets the window opens at start
  journal::DataSet (*journal)() = nullptr;  // put back at start when a writer ended mid-way
  std::int32_t countRecord = 0;            // KANRI record that counts the ledger
  int fillItem = 0, digitsItem = 0;        // KANRI record 24 items of the number's zero fill
  const char* keepAsNew = "";              // the new command's question for a stored record
  const char* noName = "";                 // a save with boxes 1 and 2 both empty
  const char* helpMenu = "";               // menu entries of the help file and the about box
  const char* aboutMenu = "";
  // Leaving box 0: when the zero-filled number names no record, the number as typed is tried too.
  bool findUnfilledNumber = false;
  // Enter or Down in box 0 zero-fills the number before the focus moves on.
  bool fillOnEnter = false;
};

using EditorTexts = std::vector<std::string>;
using EditorFlags = std::vector<bool>;

class EditorWindow : public form::Form {
 public:
  QLineEdit* Text1(int i) const;

  // The commands.
  void readByNumber();
  void browse(bool next);
  void lookup();
  void newCommand();
  void clearCommand();
  void saveCommand();
  void renumberCommand();

  bool Fnc_ClearData();
  bool Fnc_DispDataCount();

 protected:
  static constexpr int kNumberBox = 0;

  // exePath: the executable the single-instance check compares, the running one's by default.
  EditorWindow(const form::FormSpec& spec, EditorSpec editor, const QString& exePath);
  // Builds the controls and menus and wires the boxes, buttons and menus to the commands.
  void buildEditor(const std::vector<form::Control>& controls, const std::vector<form::MenuItem>& menus);

  // Zero-fills the number in box `index` when KANRI record 24 asks for it; true.
  bool fillNumberBox(int index);
  // Shows the working record in the boxes; what they hold then marks the unedited boxes.
  bool showWorkingRecord();
  // Checks and stores the boxes, with the banner's "登録しました。" on success; true when stored.
  bool writeEdited();

  // The steps each ledger fills in.
  // Reads record recNo into temporaries and, when every read succeeded, makes it the working record.
  virtual bool readRecord(std::int32_t recNo) = 0;
  virtual void clearRecord() = 0;               // blank working record
  virtual EditorTexts recordTexts() const = 0;  // the working record's box texts
  // Puts the texts into a copy of the working record (a box with keep set keeps its stored bytes)
  // and saves it as recNo (0: a new record, numbered then); the copy becomes the working record
  // when it was saved.
  virtual SaveOutcome saveRecord(std::int32_t& recNo, const std::string& number, const EditorTexts& texts,
                                 const EditorFlags& keep) = 0;
  virtual void openLookup() = 0;  // the lookup list, modal; it sets Gbl_HelpSelected/Gbl_HelpRecodeNo
  virtual void boxLeft(int /*index*/) {}  // a box other than 0 left within the window
  virtual void newBoxes() {}              // boxes a new record starts with, after the clear

  std::int32_t recNo_ = 0;  // record on screen; 0 = not stored
  bool busy_ = false;       // a save is running

  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void wireEvents();
  void Text1_GotFocus(int index);
  void Text1_KeyDown(int index, int& keyCode);
  void Text1_KeyPress(int index, int& keyAscii);
  void setStored(std::int32_t recNo);  // recNo_ and MENU_ChangeCode together
  bool showRecord(std::int32_t recNo);
  // A new record without anything of a stored one: blank working record, cleared boxes.
  void startNew();
  EditorTexts boxTexts() const;
  std::int32_t recordWithNumber(const std::string& number) const;
  int boxCount() const { return static_cast<int>(spec_.boxes.size()); }
  int lastBox() const { return boxCount() - 1; }

  EditorSpec spec_;
  QString exePath_;
  Typ_Kanri ime_{};    // IME mode per settings item
  Typ_Kanri kind_{};   // character kind per settings item
  Typ_Kanri winfo_{};  // KANRI record 24
  // The boxes' texts as the last record shown filled them: a box that still holds its text was
  // not edited, and its field keeps the stored bytes when the record is saved.
  std::optional<EditorTexts> shown_;
  // The next leave of box 0 reads nothing (the new command keeps the content as a new record).
  bool skipNumberLeave_ = false;
};

// A program's fixed-size box array from the window's texts or flags.
template <class Array, class Vector>
Array boxArray(const Vector& v) {
  Array a{};
  for (std::size_t i = 0; i < a.size() && i < v.size(); ++i) a[i] = v[i];
  return a;
}

}  // namespace ledger
