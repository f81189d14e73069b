#pragma once
// The management program's main window SFrm_Main ("Quorlane"): the three company name lines and the
// data folder, their registration (which creates the management file), and the menus that open the
// settings and data maintenance windows. Unlike the other programs it opens the management file only
// for the length of each operation; between operations no file is open.
#include <QString>
#include <span>

#include "management/tool_menu.h"
#include "platform/gui/form.h"

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // `tools`: the entries of the tool menu (the program's own unless a test gives others).
  // `exePath`: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(std::span<const ToolEntry> tools = quorlaneTools(), const QString& exePath = {});

  // The guard of every tool menu entry: a registered management file of data version 2. With
  // damagedToo a damaged management file passes (the restore's entry).
  bool Fnc_CheckKanriFile(bool damagedToo = false);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  bool Fnc_ReadCommonINI();
  bool Fnc_ReadKeyInfo();
  bool Fnc_SetFKeyDisp();
  bool Fnc_SetBeforeFoucs(int index);
  bool Fnc_SetNextFocus(int index);
  void hideDataInit();
  void Command1_Click(int index);
  void Command2_Click();
  void registration();
  void Text1_Change(int index);
  void Text1_KeyDown(int index, int& keyCode);

  std::span<const ToolEntry> tools_;
  QString exePath_;
  bool writingText_ = false;  // the change handling is writing a box
  bool namesUnread_ = false;  // record 1 could not be read at start: the name boxes stand blank
};
