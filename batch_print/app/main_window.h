#pragma once
// SFrm_Main "Ostravel", the batch slip printing window: a search item and its key range, the slip
// types and new issue or reissue; 印刷 runs the batch (batch_run.h), during which the progress bar
// and the status bar show the slip being printed and the close button (中断) and the close key
// stop the run. The tool menu opens the print positions and the print settings of each type.
#include <QString>
#include <optional>

#include "common/index/ui/key_range_entry.h"
#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"

extern bool Gbl_PrintBusy;
extern bool Gbl_PrintStop;

inline constexpr char kMsgQuitWhilePrinting[] = "現在印刷を行っています。\r\n印刷を中断しプログラムを終了しますか？";
inline constexpr char kMsgQuitProgram[] = "プログラムを終了します。\r\nよろしいですか？";

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  const RangeEntry& rangeEntry() const { return *entry_; }
  // Tests answer the type confirmations here instead of the dialog; empty: the dialog.
  std::function<int(const std::string& typeName, const std::string& text)> confirmHook;

  void Cmd_Print_Click();
  bool Fnc_SetFKeyDisp();
  void Fnc_SetControlEnabled(bool idle);
  bool Fnc_NextControlFocus();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void Cmd_Cancel_Click();
  void Mnu_File_Sub_Click(int index);
  void Mnu_Tool_Sub_Click(int index);
  void MENU_HELP1_Click();

  QString exePath_;
  std::optional<RangeEntry> entry_;
  Typ_Kanri printAll_;  // KANRI2 record 1, written back unchanged at exit
  bool quit_ = false;   // "Yes" to the closing question during a run
};
