#pragma once
// SFrm_Main "Lindquave", the sales summary window: a billing-date range and optionally a company
// name (typed or chosen in the customer list), the output level (print form with totals and
// decoration, or plain rows for analysis), and 出力, which finds the slips, asks, and writes the
// summary slip by slip with the busy display; the close button (中断) and the close key stop it.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/lindquave/summary_writer.h"
#include "platform/gui/form.h"

extern bool Gbl_OutputBusy;
extern bool Gbl_OutputStop;
extern bool Gbl_CustRefOpened;

inline constexpr char kMsgSearchFailed[] = "伝票の検索に失敗しました。";
inline constexpr char kMsgNoSlips[] = "指定された範囲の伝票が存在しません。\r\n検索の内容を変更し、再度出力してください。";
inline constexpr char kMsgOutputDone[] = "出力が終了しました。";
inline constexpr char kMsgOutputFailed[] = "出力に失敗しました。";
inline constexpr char kMsgOutputStopped[] = "出力を中断しました。";
inline constexpr char kMsgQuitWhileOutput[] = "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？";
inline constexpr char kMsgQuitProgram[] = "プログラムを終了します。\r\nよろしいですか？";

// The question before a run: the count found, and above the mode's limit (20000 slips in the print
// mode, 65534 otherwise) the warning that the sheet may not hold them all.
std::string Fnc_UriageConfirmText(std::int32_t count, bool printMode);

// The last day of the month of a date text normalised in mode (1 to 4); false with empty text when
// the text is no date or the mode is another.
bool Fnc_GetMonthEndDate(const std::string& date, int mode, std::string& result);

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  void Cmd_Print_Click();
  void Cmd_CustRef_Click();
  bool Fnc_SetFKeyDisp();
  void Fnc_SetControlEnabled(bool enabled);
  void Fnc_NextControlFocus();

  // Called before each slip of a run is written (k from 0); tests look at the window there.
  std::function<void(std::int32_t k)> beforeSlip;
  xls::UriageWriter& summaryWriter() { return writer_; }

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void Cmd_Cancel_Click();
  void Mnu_File_Sub_Click(int index);
  void MENU_HELP1_Click();
  void Txt_Range_KeyPress(int index, int& keyAscii);
  void Txt_Range_LostFocus(int index);
  void showFailure(const std::string& reason);

  QString exePath_;
  std::vector<QWidget*> tabOrder_;
  QString closeCaption_, stopCaption_;
  xls::UriageWriter writer_;
  bool quit_ = false;  // "Yes" to the closing question during a run
};
