#pragma once
// The two number dialogs of the ledger programs, one implementation for customers (得意先) and
// products (商品): SFrm_CodeInput asks for the number of a record being saved without one;
// SFrm_CodeChange gives the stored record on the main window a new number. Each program hands in
// its ledger's settings (LedgerDialogs) and its own change procedure.
//
//   ledger::Gbl_CodeInputNo.clear();
//   SFrm_CodeInput in(this, kCustomerDialogs); in.showModal();   // trimmed number or ""
//
//   ledger::Gbl_CodeChangeDone = false; ledger::Gbl_CodeChangeRecodeNo = recNo;
//   SFrm_CodeChange ch(this, kCustomerDialogs); ch.showModal();
//   if (ledger::Gbl_CodeChangeDone) ...read the record again...
//
// Both confirm with the save key (entry 4 of Gbl_FKey, F7 by default) and go back with the close
// key (entry 9, Esc); a key that is also one of entries 0-3 or 5-7 does neither. Enter in a number
// box moves to 登録. The number boxes keep 8 bytes in Shift-JIS whatever their MaxLength.
#include <cstdint>
#include <string>

#include "platform/gui/form.h"

namespace ledger {

// Handed between a ledger window and its dialogs.
inline std::string Gbl_CodeInputNo;            // the accepted number; "" = none
inline std::int32_t Gbl_CodeChangeRecodeNo = 0;  // the record to renumber
inline bool Gbl_CodeChangeDone = false;          // the change procedure has run, whatever its outcome

// Damaged: a master file holds fewer records than the management file counts (kMsgKanriDamaged).
enum class ChangeOutcome { Changed, ChangedAlready, Duplicate, Failed, JournalDamaged, Damaged };

struct LedgerDialogs {
  const char* noun;             // 得意先 or 商品: in captions, labels, tooltips and messages
  std::int32_t imeRecord;       // KANRI record of the IME modes (10 customers, 8 products)
  std::int32_t kindRecord;      // KANRI record of the character kinds (11, 9)
  int maxLength;                // the number boxes' MaxLength in characters (9, 8)
  // Exact search of table 0 through the read bank: found = a record has the number.
  bool (*numberTaken)(const std::string& number, bool& found);
  // The stored number of a record as the dialog shows it (cut and trimmed); false when unreadable.
  bool (*readNumber)(std::int32_t recNo, std::string& number);
  // The change, under the ledger's write lock; shows no message.
  ChangeOutcome (*changeNumber)(std::int32_t recNo, const std::string& oldNo, const std::string& newNo);
};

inline constexpr int kNumberBytes = 8;

// What the two dialogs share: the ledger's settings, Item(0) of its IME and character-kind
// records (read when the dialog loads), the captions of 登録 and 戻る with their keys, the keys of
// the form and the handlers of the number boxes.
class NumberDialog : public form::Form {
  Q_OBJECT
 protected:
  NumberDialog(const char* name, int width, int height, QWidget* owner, const LedgerDialogs& ledger);
  // Reads the settings and sets the captions; the derived Form_Load calls it first.
  void loadSettings();
  void Form_KeyDown(int& keyCode, int shift) override;
  virtual void Command1_Click(int index) = 0;
  bool Fnc_SetFKeyDisp();
  // The Text1 handlers: focus look with the IME mode, Enter to 登録, the key filter.
  void wireNumberBoxes();

  const LedgerDialogs& ledger_;
  int ime_ = 0, kind_ = 0;
};

class SFrm_CodeInput : public NumberDialog {
  Q_OBJECT
 public:
  SFrm_CodeInput(QWidget* owner, const LedgerDialogs& ledger);

 protected:
  void Form_Load() override;
  void Command1_Click(int index) override;
};

class SFrm_CodeChange : public NumberDialog {
  Q_OBJECT
 public:
  SFrm_CodeChange(QWidget* owner, const LedgerDialogs& ledger);

 protected:
  void Form_Load() override;
  void Command1_Click(int index) override;

 private:
  bool Fnc_ChangeNo();

  std::string oldNo_;     // the number as read when the dialog opened
  bool running_ = false;  // a change is running: a second confirm does nothing
};

}  // namespace ledger
