#pragma once
// The dialog "Excel出力設定": whether the slip export writes a corrected quantity or amount in one
// column in place of the value before correction, or both values in columns of their own. The
// choice is KANRI2 record 8, Item(0); the rest of the record is written back as it was read.
// KANRI (function keys) and KANRI2 must be open.
#include <vector>

#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"

class SFrm_Option_xlsOut : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_Option_xlsOut(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // 登録: stores the chosen option and closes; a failed write is told and the dialog stays open.
  void Cmd_OK_Click();
  void Cmd_Cancel_Click();
  bool Fnc_SetFKeyDisp();
  void Fnc_NextControlFocus();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  std::vector<QWidget*> tabOrder_;
  Typ_FKey fkey_{};
  Typ_Kanri record_{};
};
