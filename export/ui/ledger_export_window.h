#pragma once
// SFrm_Main of the customer and product ledger exports, the twin windows of Sarnbeck and Mulgravia:
// which records (all, a key range, or the names that begin with a text), one of two column patterns
// and the print decoration; 出力 finds the records, asks, and writes them into a new workbook that is
// saved and opened for the clerk. While it runs the progress bar and the status bar show the record
// being written and 中断 (or the close key) stops it; an interrupted or failed export writes no file.
// Each program hands its own description: caption, search items, files, finder and writer.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/index/ui/key_range_entry.h"
#include "common/foundation/ui/main_window_start.h"
#include "export/column_patterns.h"
#include "export/xls_writer.h"
#include "platform/gui/form.h"

namespace exportui {

inline constexpr char kMsgQuitWhileOutput[] = "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？";
inline constexpr char kMsgQuitProgram[] = "プログラムを終了します。\r\nよろしいですか？";
inline constexpr char kMsgOutputDone[] = "出力が終了しました。";
inline constexpr char kMsgOutputStopped[] = "出力を中断しました。";
inline constexpr char kMsgOutputFailed[] = "出力に失敗しました。";
// A sheet holds the heading row and at most this many records.
inline constexpr std::int32_t kMaxExportRows = 65534;

// How the range boxes show for a search item: none (every record), from and to, or one wide box for
// the beginning of a name.
enum class RangeLayout { None, FromTo, Prefix };

struct LedgerExportSpec {
  const char* caption;         // "Sarnbeck"
  int searchItemWidth;         // twips
  const char* toolMenu;        // the chooser's menu caption
  xls::PatternKind patterns;   // the chooser's variant
  const char* noun;            // "得意先" or "商品", in the messages
  const char* sheetPrefix;     // "得意先出力"
  std::vector<Typ_SearchItem> items;
  std::vector<RangeLayout> layouts;  // one per item
  StartupFileSets files;             // the ledger's file set, opened at the start
  // The records of item k between from and to (or beginning with from), in the item's order.
  std::function<bool(int k, const std::string& from, const std::string& to, std::vector<std::int32_t>& recNos,
                     std::int32_t& count)>
      find;
  bool (*open)(xls::XlsWriter&, const std::string& sheetName, int pattern);
  bool (*putRow)(xls::XlsWriter&, std::int32_t recNo, bool last);
};

class LedgerExportWindow : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  LedgerExportWindow(LedgerExportSpec spec, const QString& exePath = {});

  const RangeEntry& rangeEntry() const { return *entry_; }
  // The writer of the last export, for tests: what it saved.
  const xls::XlsWriter& writer() const { return writer_; }
  bool busy() const { return Gbl_OutputBusy; }

  void Cmd_Print_Click();
  bool Fnc_SetFKeyDisp();
  void Fnc_SetControlEnabled(bool enabled);
  void Fnc_NextControlFocus();

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  // The layout of the search item shown, applied again with empty range boxes: the clerk's range
  // is typed afresh after a settings window.
  void reapplySearchItem();
  void applyLayout(int row);
  void Cmd_Cancel_Click();
  void Mnu_File_Sub_Click(int index);
  void Mnu_Tool_Sub_Click(int index);
  void MENU_HELP1_Click();
  // The records of the run, or nothing after the search's message.
  bool findRecords(std::vector<std::int32_t>& recNos, std::int32_t& count);
  // Writes the records; false when a step failed (the workbook is then to be discarded).
  bool writeRecords(const std::vector<std::int32_t>& recNos, std::int32_t count, bool& interrupted);
  void closeAndQuit();

  LedgerExportSpec spec_;
  QString exePath_;
  std::optional<RangeEntry> entry_;
  xls::XlsWriter writer_;
  QString closeCaption_, stopCaption_;  // Gbl_CloseCaption, Gbl_StopCaption
  bool Gbl_OutputBusy = false;
  bool Gbl_OutputStop = false;
  bool quit_ = false;  // "Yes" to the closing question during a run
};

}  // namespace exportui
