#pragma once
// "バックアップ&復元": backs the 43 data files up into a folder the clerk names (as NAME.BAK) and
// restores them from such a folder. The two pages lie on a tab strip; the function keys act on the
// page shown. The copies themselves are data_backup.h's: all or nothing, and refused while another
// program holds a file.
#include "platform/gui/form.h"

class SFrm_Sub04 : public form::Form {
 public:
  explicit SFrm_Sub04(QWidget* owner = nullptr);
  static void open(QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  bool Fnc_SetTab();
  bool Fnc_SetFKeyDisp();
  void Command1_Click(int index);
  bool Fnc_BackUp();
  bool Fnc_Restore();
  void browse(int box);
  bool backupPageShown() const;
};
