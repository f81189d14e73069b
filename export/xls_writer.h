#pragma once
// The workbook writer that every export program uses: a workbook of one named sheet with a heading
// row and a number format per column, data rows gathered in a block of six and written a block at a
// time, the print decoration, and the end that either hands the workbook to the clerk or discards
// it. The cells live in memory until the workbook is shown: only then is the file saved in the
// user's documents folder and opened with the desktop's program, so an interrupted export writes
// nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/sheet/workbook.h"

namespace xls {

// A cell value: text, a double, a currency amount (fixed point, four decimals) or empty text.
struct XlsValue {
  enum class Kind : std::uint8_t { Empty, Text, Number, Currency } kind = Kind::Empty;
  double number = 0;
  std::string text;  // UTF-8

  static XlsValue empty() { return {}; }
  static XlsValue ofText(std::string t) { return {Kind::Text, 0, std::move(t)}; }
  static XlsValue ofNumber(double d) { return {Kind::Number, d, {}}; }
  static XlsValue ofCurrency(double d);
};

// A column of an export: its heading and its number format in the local-language form (empty: the
// sheet's own).
struct XlsColumn {
  std::string heading;
  std::string format;
};

// The formats the exports use.
inline constexpr const char* kFormatText = "@";
inline constexpr const char* kFormatWhole = "#";
inline constexpr const char* kFormatYen = "\\#,##0.00;\\-#,##0.00";
inline constexpr const char* kFormatGrouped = "#,##0";
inline constexpr const char* kFormatDate = "yyyy/mm/dd";

// A date "YYYY/MM/DD" as the spreadsheet's day number (days since 1899/12/30), as the sheet turns
// a date typed into a date column; false when the text is no date.
bool dateSerial(const std::string& date, double& serial);

// Column letters or a column number: a number (or a text that reads as one) with mode 0 or 1 gives
// the letters, a text of letters with mode 0 or 2 gives the number; anything else empty text.
using LetterValue = std::variant<std::string, std::int64_t>;
LetterValue Fnc_XlsColumnLetter(const LetterValue& value, int mode);
std::string Fnc_XlsAddress(std::int32_t c1, std::int32_t r1, std::int32_t c2, std::int32_t r2);

// The local-language number format written so that the file shows it the same: a backslash is the
// yen sign of the Japanese character set, written as a literal ¥.
std::string xlsxNumberFormat(const std::string& localFormat);
// What a cell shows, for the widths: the text, or the number as its column's format shows it.
std::string displayText(const XlsValue& v, const std::string& localFormat);
// The Shift-JIS byte length of displayText, worked out without making the text where that is
// exact (whole numbers, texts), since every cell of an export asks it.
std::size_t displayWidth(const XlsValue& v, const std::string& localFormat);

// The export state of one program; one export at a time.
class XlsWriter {
 public:
  // The shared start steps: the block emptied, the counters reset, a workbook of one sheet with the
  // headings in row 1 and the columns' number formats. False for a table without columns.
  bool start(const std::string& sheetName, std::vector<XlsColumn> columns);

  // The block row being filled: one value per output column, in any order.
  void put(int column, XlsValue v);
  // The value of a column of the block row being filled, to be filled in place: its text keeps the
  // room that earlier rows gave it, so a row costs no new strings. A column outside the table
  // gives a value that is not written.
  XlsValue& rowValue(int column);
  // The filling rule: the row just filled is complete; last says it is the export's last row. False
  // when a block write that it made failed.
  bool rowComplete(bool last);
  // The rows still held in the block, written after the writer's loop: a writer whose last row was
  // never recognised still loses none. False when the write failed.
  bool writeHeldRows();

  bool Fnc_XlsWriteBlock(std::int32_t first, std::int32_t count);
  bool Fnc_XlsDecorate();
  // Widths from the Shift-JIS byte length of the longest text of each column, headings included.
  bool fitColumns();
  // Saves the workbook in the documents folder and opens it with the desktop's program.
  bool Fnc_XlsShow();
  // Ends the export's use of the workbook: keep false discards it (nothing is saved).
  void Fnc_XlsClose(bool keep);

  bool active() const { return book_ != nullptr; }
  // Why the last failed step failed, for the clerk ("" when unknown).
  const std::string& failureReason() const { return reason_; }
  const std::string& savedPath() const { return savedPath_; }
  const plat::sheet::Workbook* book() const { return book_.get(); }
  // The sheet for an export's own decoration (fonts, alignment, row heights, gridlines).
  plat::sheet::Workbook* book() { return book_.get(); }

  std::int32_t Gbl_XlsBufferRow = 0;
  std::int32_t Gbl_XlsNextRow = 2;
  std::int32_t Gbl_XlsColumnCount = 0;
  std::int32_t Gbl_XlsDoneCount = 0;
  std::vector<std::vector<XlsValue>> Gbl_XlsBuffer;
  // The column codes of the export's pattern, in output order.
  std::vector<int> Gbl_XlsItem;

 private:
  void newBlock();
  void setCell(int row, int col, XlsValue& v);
  void countWidthsAgain();
  std::unique_ptr<plat::sheet::Workbook> book_;
  std::vector<XlsColumn> columns_;
  // The widest display of each column so far, kept as the cells are written. They stand for the
  // sheet while every cell write was this writer's and none replaced a written row; otherwise the
  // widths are counted again from the sheet.
  std::vector<std::size_t> widestBytes_;
  std::vector<std::uint8_t> shapes_;  // how each column's format shows a number
  std::uint64_t cellWrites_ = 0;
  bool rowReplaced_ = false;
  XlsValue outside_;
  std::string reason_;
  std::string savedPath_;
};

}  // namespace xls
