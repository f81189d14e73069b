#pragma once
// The print settings window "印刷設定": for one slip type at a time, the printer, the paper size
// request, the printer font and size, the alignment of five fields, where the own slip number is
// printed and whether the printer is set up again for every slip. It edits the type's printer
// record (KANRI2 record 2 or 5) and font record (3 or 6), which the slip print driver reads.
//
// The caller sets Gbl_PrintType (0 type 1, 1 type 2) and opens it modally:
//   Gbl_PrintType = 0;
//   SFrm_Option_Print::open(this);
// KANRI (SLOT_KANRI, for the function keys) and KANRI2 (SLOT_KANRI2) must be open.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"

// The slip type the print settings window edits: 0 type 1, 1 type 2; set by the opener.
extern std::int16_t Gbl_PrintType;

class SFrm_Option_Print : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_Option_Print(QWidget* owner = nullptr);

  // Shows the window modally over owner and returns once it has closed.
  static void open(QWidget* owner);

  // 登録: takes every control's value into the two records and writes them. Stops without writing
  // or a message, the window staying open, when a size is not a number or an alignment is not
  // chosen; a failed write, or a record the load could not read (shown blank), is reported as a
  // failed registration and the window stays open; otherwise the window closes.
  void Cmd_OK_Click();
  // 戻る: closes without writing.
  void Cmd_Cancel_Click();
  // Gives a control the focus; false when it cannot take it (a frame, a label, disabled, hidden).
  bool Fnc_SetFocusTo(QWidget* control);
  // The Enter key: the focus moves on to the next control in tab order that can take it.
  void Fnc_NextControlFocus();
  // Captions of the two buttons with the keys of function entries 4 and 9.
  bool Fnc_SetFKeyDisp();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  void showPaperBoxesEnabled();
  void leavePaperSize(int index);
  void leaveFontSize();

  std::vector<QWidget*> tabOrder_;  // every control of the table, in tab order
  Typ_FKey fkey_{};
  Typ_PrintText printer_{};
  Typ_PrintFont font_{};
  // The size boxes' texts as the load showed them (cut to the boxes' lengths).
  std::array<QString, 2> paperShown_;
  QString fontSizeShown_;
  bool readFailed_ = false;  // a record could not be read at load: printer_ / font_ are blank
};
