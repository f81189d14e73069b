#pragma once
// SFrm_CodeChange, the own slip number change dialog: gives the stored slip on the slip window a new
// own slip number. It rewrites the slip's header with the new number and moves the slip's entry in
// search table 0 (own slip number order) to where the new number belongs. The slip keeps its
// record number, so its lines and the other four search tables stay as they are.
//
// The slip window creates its menu entry (MENU_ChangeCode) hidden.
#include <cstdint>
#include <string>

#include "platform/gui/form.h"

// Handed between the slip window and the dialog: the DHEAD record to renumber, and whether the
// change procedure has run (whatever its outcome), so that the window reads the slip again.
inline std::int32_t Gbl_CodeChangeRecodeNo = 0;
inline bool Gbl_CodeChangeDone = false;

// The outcomes of a change; each has its own message. JournalDamaged: the slips' journal failed its
// check and was set aside, the slips marked for a key rebuild; nothing was changed. KeysDamaged: the
// own-number table contradicts itself where the change works on it (the search for the new number,
// or the slip's mirror leading to its own entry where no block holds it), which the key rebuild
// mends; nothing was changed.
enum class CodeChangeOutcome { Changed, ChangedAlready, Duplicate, Failed, JournalDamaged, KeysDamaged };

// The change of slip recNo from the own number oldNo (as the dialog showed it) to newNo, under the
// slip write lock on KANRI record 4. Shows no message.
CodeChangeOutcome Fnc_ChangeDenpyoNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo);

class SFrm_CodeChange : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_CodeChange(QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  void Command1_Click(int index);
  bool Fnc_SetFKeyDisp();
  bool Fnc_ChangeNo();

  std::string oldNo_;    // the own number as read when the dialog opened
  bool running_ = false;  // a change is running: a second confirm waits for nothing and does nothing
};
