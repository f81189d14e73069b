#pragma once
// SFrm_Main "Vellisca", the invoice program's window: the billing date, the issue date printed on
// the invoices and an optional customer-number range; 印刷 starts the invoice run (invoice_run.h),
// during which the window shows a progress bar and the customer being printed, and its close button
// (中断) and close key stop the run. The tool menu opens the layout, printer and calculation
// settings windows; the help menu the help page and the version box.
#include <QString>

#include "common/foundation/records_kanri.h"
#include "invoice/invoice_run.h"
#include "platform/gui/form.h"

class QLineEdit;

extern bool Gbl_PrintBusy;
extern bool Gbl_PrintStop;

inline constexpr char kMsgQuitWhilePrinting[] = "現在印刷を行っています。\r\n印刷を中断しプログラムを終了しますか？";
inline constexpr char kMsgQuitProgram[] = "プログラムを終了します。\r\nよろしいですか？";

class SFrm_Main : public form::Form, private invoice::RunHost {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  QLineEdit* Txt_Range(int i) const;
  // The window's own key table, loaded at start-up.
  const Typ_FKey& keys() const { return fkey_; }
  // How the last run ended (tests).
  const invoice::RunOutcome& lastRun() const { return lastRun_; }

  void Cmd_Print_Click();
  bool Fnc_SetFKeyDisp();
  bool Fnc_SetControlEnabled(bool idle);
  bool Fnc_NextControlFocus();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  // The run's window side.
  void pumpEvents() override;
  bool stopRequested() const override { return Gbl_PrintStop; }
  bool quitRequested() const override { return quit_; }
  void setProgressMaximum(int m) override;
  void setProgress(int v) override;
  void showCustomer(const std::string& name) override;

  void Cmd_Cancel_Click();
  void Mnu_File_Sub_Click(int index);
  void Mnu_Tool_Sub_Click(int index);
  void MENU_CalcInfo_Click();
  void MENU_HELP1_Click();
  void lookUpCustomer(int index);

  QString exePath_;
  Typ_FKey fkey_;
  invoice::RunOutcome lastRun_;
  bool quit_ = false;  // "Yes" to the closing question during a run
};
