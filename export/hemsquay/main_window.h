#pragma once
// SFrm_Main "Hemsquay", the slip export window: a search item and its key range, the output unit
// (one row per slip line or per slip), the column pattern and the print decoration; 出力 finds the
// slips of the range, asks, and writes them into a new workbook slip by slip, during which the
// progress bar and the status bar show the slip being written and the close button (中断) and the
// close key stop the run. A finished workbook is saved in the documents folder and opened; a
// stopped or failed one leaves no file. The tool menu opens the column chooser per unit and the
// output settings.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/index/ui/key_range_entry.h"
#include "common/foundation/codec.h"
#include "platform/gui/form.h"

namespace hemsquay {

inline constexpr char kMsgQuitWhileExporting[] = "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？";
inline constexpr char kMsgQuitProgram[] = "プログラムを終了します。\r\nよろしいですか？";
inline constexpr char kMsgExportFinished[] = "出力が終了しました。";
inline constexpr char kMsgExportStopped[] = "出力を中断しました。";
inline constexpr char kMsgExportFailed[] = "出力に失敗しました。";
inline constexpr char kMsgSearchFailed[] = "伝票の検索に失敗しました。";
inline constexpr char kMsgNoSlips[] = "指定された範囲の伝票が存在しません。\r\n検索の内容を変更し、再度出力してください。";
inline constexpr char kMsgTooManyLines[] =
    "該当する伝票の明細行数が 65534 行を越えました。\r\n検索範囲を狭くし、再度出力してください。";
inline constexpr int kMaxExportLines = 65534;

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  const RangeEntry& rangeEntry() const { return *entry_; }
  // The workbook of the last finished export ("" when the last run made none).
  const std::string& lastWorkbook() const { return lastWorkbook_; }

  void Cmd_Print_Click();
  bool Fnc_SetFKeyDisp();
  void Fnc_SetControlEnabled(bool enabled);
  void Fnc_NextControlFocus();
  void Fnc_GotFocusDisp(QWidget* control);
  void Fnc_LostFocusDisp(QWidget* control);

  bool Gbl_OutputBusy = false;
  bool Gbl_OutputStop = false;
  QString Gbl_CloseCaption, Gbl_StopCaption;
  int Gbl_OutTani = 0;  // unit handed to the column chooser: 0 per line, 1 per slip

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void Cmd_Cancel_Click();
  void Mnu_File_Sub_Click(int index);
  void Mnu_Tool_Sub_Click(int index);
  void Mnu_Tool_Sub1_Click(int index);
  void MENU_HELP1_Click();
  // The export of the slips found, from the start of the workbook to its showing; the caller tells
  // the clerk how it ended.
  enum class RunEnd { Finished, Stopped, Failed };
  RunEnd runExport(const std::vector<std::int32_t>& recNos, Currency total, std::string& reason);
  bool option(const char16_t* name, int index) const;

  QString exePath_;
  std::optional<RangeEntry> entry_;
  std::vector<QWidget*> tabOrder_;
  std::string lastWorkbook_;
  bool quit_ = false;  // "Yes" to the closing question during a run
};

}  // namespace hemsquay
