/*
 * Builds a workbook of one sheet in memory and keeps count of how wide each column has to be. A
 * writer calls start first, then fills one row with put or rowValue and ends it with rowComplete,
 * which writes the block when it is full; writeHeldRows writes what is left. After the rows come
 * Fnc_XlsDecorate, fitColumns and Fnc_XlsShow, and Fnc_XlsClose ends the work. The cells pass
 * through setCell, which blanks control characters and notes the widest display, so fitColumns
 * reads the sheet again only when something else has changed it. The free functions turn column
 * numbers, dates and number formats into text and back.
 */
#include "export/xls_writer.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"
#include "platform/gui/desktop.h"

namespace xls {

// Scaling by 10000 before rounding leaves four decimals: 1.23456 becomes 12345.6, then 12346, then
// 1.2346. Halves go away from zero.
XlsValue XlsValue::ofCurrency(double d) { return {Kind::Currency, std::round(d * 10000.0) / 10000.0, {}}; }

namespace {

// Blanks at both ends are dropped and strtod must use up all the rest, so "12a" is refused. A
// fraction is rounded to the nearest whole number, 2.5 to 3. The finite check also matters for
// column names: "NAN" and "INF" are read by strtod, and only by being refused here do they get
// treated as letters. out is not touched when the result is false.
bool readsAsNumber(const std::string& s, std::int64_t& out) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  std::string t = s.substr(b, e - b + 1);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(d)) return false;
  out = static_cast<std::int64_t>(std::llround(d));
  return true;
}

// Column letters count in 26s without a zero digit, A being 1 and Z 26. For 28 the remainder 2
// gives B and the quotient 1 gives A, so "AB". Zero and negative numbers give empty text.
std::string lettersOf(std::int64_t n) {
  std::string s;
  while (n > 0) {
    std::int64_t d = n % 26;
    if (d != 0) {
      s.insert(s.begin(), static_cast<char>(64 + d));
      n /= 26;
    } else {
      s.insert(s.begin(), 'Z');
      // A remainder of 0 stands for Z, which has used up a whole 26, so one is taken off before
      // dividing. 52 gives Z and then 51 / 26 = 1, so "AZ"; 26 gives Z and then 0, where 26 / 26
      // would wrongly add an A.
      n = (n - 1) / 26;
    }
  }
  return s;
}

// Full-width Latin letters (U+FF21-FF3A, U+FF41-FF5A) narrowed, then upper case; anything that is
// not a letter makes the text no column name.
bool columnNumberOf(const std::string& s, std::int64_t& out) {
  std::string narrow;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      narrow += static_cast<char>(c);
      ++i;
    } else if (c == 0xEF && i + 2 < s.size()) {
      // Joins the three UTF-8 bytes into a code point. The bytes EF BC A1 give U+FF21, and 0xFF21
      // - 0xFF01 + 0x21 is 0x41, the plain "A". Full-width digits and signs are narrowed as well
      // and refused in the letter loop below.
      unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      if (cp >= 0xFF01 && cp <= 0xFF5E) narrow += static_cast<char>(cp - 0xFF01 + 0x21);
      else return false;
      i += 3;
    } else {
      return false;
    }
  }
  if (narrow.empty()) return false;
  std::int64_t n = 0;
  for (char ch : narrow) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') return false;
    n = n * 26 + (ch - 64);
    // The limit stops a long text before n * 26 could overflow 64 bits.
    if (n > (std::int64_t{1} << 40)) return false;
  }
  out = n;
  return true;
}

// An .xlsx cell holds no control characters; the fixed-width fields carry NULs and the like.
// Every text of an export passes here: it is looked through eight bytes at a time for a byte below
// 0x20 or 0x7F, which few texts hold.
void blankControls(std::string& s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // The XOR turns a 0x7F byte into zero, so the second half of the test below only has to look
    // for a zero byte.
    const std::uint64_t del = w ^ (kOnes * 0x7F);
    // Subtracting 0x20 from each byte sets its high bit when the byte was smaller; & ~w leaves out
    // bytes from 0x80 up, which belong to UTF-8 characters. A borrow can mark a neighbouring byte
    // too, but that does no harm: a hit only ends the fast loop, and the loop below tests each
    // byte by itself from this group on, including the last few that do not fill eight.
    if ((((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del)) & kHighs) break;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7F) s[i] = ' ';
}

// Decimal digits of a whole number below 10^15, with the group commas when grouped.
std::size_t digitsOf(double whole, bool grouped) {
  // For 1234567 the loop counts 7 digits and (7 - 1) / 3 adds 2 commas, which makes 9. Zero counts
  // as one digit.
  std::size_t d = 1;
  for (double ten = 10; whole >= ten; ten *= 10) ++d;
  return grouped ? d + (d - 1) / 3 : d;
}

// Formats the size without its sign, which displayText puts in front. A comma goes in wherever the
// digits still to come are a multiple of three: in "1234" that is before the 2, giving "1,234".
std::string grouped(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  std::size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), rest = dot == std::string::npos ? "" : s.substr(dot);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out + rest;
}

}  // namespace

// A text that reads as a number takes the number branch whatever the mode, so "28" with mode 0
// gives "AB" but with mode 2 gives empty text. "AB" with mode 0 or 2 gives 28. Numbers are held to
// the 32-bit range before they are turned into letters.
LetterValue Fnc_XlsColumnLetter(const LetterValue& value, int mode) {
  std::int64_t n = 0;
  bool numeric = std::holds_alternative<std::int64_t>(value);
  if (numeric) n = std::get<std::int64_t>(value);
  else numeric = readsAsNumber(std::get<std::string>(value), n);
  if (numeric) {
    if (mode != 0 && mode != 1) return std::string();
    n = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    return lettersOf(n);
  }
  if (mode != 0 && mode != 2) return std::string();
  std::int64_t col = 0;
  if (!columnNumberOf(std::get<std::string>(value), col)) return std::string();
  return col;
}

// A zero row means a whole column and a zero column a whole row, and then the end is set to match
// the start: (2, 0, 0, 0) gives "B:B" and (0, 5, 0, 0) gives "5:5". With both end values zero a
// single cell results, (2, 3, 0, 0) giving "B3", while (2, 3, 4, 5) gives "B3:D5".
std::string Fnc_XlsAddress(std::int32_t c1, std::int32_t r1, std::int32_t c2, std::int32_t r2) {
  if (c1 < 0 || r1 < 0 || c1 + r1 == 0) return {};
  if (r1 == 0) c2 = c1;
  if (c1 == 0) r2 = r1;
  std::string s;
  if (c1 > 0) s += lettersOf(c1);
  if (r1 != 0) s += std::to_string(r1);
  if (c2 + r2 != 0) {
    s += ':';
    if (c2 != 0) s += lettersOf(c2);
    if (r2 != 0) s += std::to_string(r2);
  }
  return s;
}

std::string xlsxNumberFormat(const std::string& local) {
  std::string out;
  for (char c : local) {
    if (c == '\\') out += "\"¥\"";
    else out += c;
  }
  return out;
}

bool dateSerial(const std::string& date, double& serial) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  char s1 = 0, s2 = 0, rest = 0;
  // Exactly five conversions must succeed. The sixth, rest, matches any character after the day,
  // so trailing text raises the count and is refused. Month and day may have one digit.
  if (std::sscanf(date.c_str(), "%4d%c%2u%c%2u%c", &y, &s1, &m, &s2, &d, &rest) != 5 || s1 != '/' || s2 != '/')
    return false;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  if (!ymd.ok() || y < 1900) return false;
  // Counting from 1899/12/30 gives 61 for 1900/03/01. Spreadsheets agree from that day on, because
  // they count a 29 February 1900 that never existed.
  serial = static_cast<double>((sys_days{ymd} - sys_days{1899y / December / 30}).count());
  return true;
}

// widthOf works out the length of this text by shortcuts of its own, so a change to a format here
// has to be made there as well. Text is shown as it is, whatever the format.
std::string displayText(const XlsValue& v, const std::string& f) {
  switch (v.kind) {
    case XlsValue::Kind::Empty: return {};
    case XlsValue::Kind::Text: return v.text;
    default: break;
  }
  if (f == kFormatYen) return std::string(v.number < 0 ? "¥-" : "¥") + grouped(v.number, 2);
  if (f == kFormatGrouped) return std::string(v.number < 0 ? "-" : "") + grouped(std::round(v.number), 0);
  if (f == kFormatDate) {
    using namespace std::chrono;
    // floor drops the time of day: 45000.75 shows as 2023/03/15, the same as 45000.
    const year_month_day ymd{sys_days{1899y / December / 30} + days{static_cast<int>(std::floor(v.number))}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
  }
  if (f == kFormatWhole) {
    double r = std::round(v.number);
    // The "#" format shows no digit for zero, so a value such as 0.4 that rounds to zero shows
    // nothing.
    if (r == 0) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.15g", v.number);
  return buf;
}

namespace {

// What displayText makes of a number in a column of the format.
enum class Shape : std::uint8_t { Yen, Grouped, Whole, Date, Plain };

Shape shapeOf(const std::string& f) {
  if (f == kFormatYen) return Shape::Yen;
  if (f == kFormatGrouped) return Shape::Grouped;
  if (f == kFormatDate) return Shape::Date;
  if (f == kFormatWhole) return Shape::Whole;
  return Shape::Plain;
}

// Must return the same length as displayText would give. The sign is taken from the unrounded
// value, as it is there. Infinite values, sizes from 10^15 up and dates go through the real text,
// since the digit counting holds only below that limit.
std::size_t widthOf(const XlsValue& v, Shape shape, const std::string& f) {
  switch (v.kind) {
    case XlsValue::Kind::Empty: return 0;
    case XlsValue::Kind::Text: return plat::sjis::byteLength(v.text);
    default: break;
  }
  // Whole numbers below 10^15 print digit for digit in every format but the date.
  const double x = v.number, whole = std::round(x), size = std::fabs(whole);
  constexpr double kExact = 1e15;
  if (!std::isfinite(x) || size >= kExact || shape == Shape::Date) return plat::sjis::byteLength(displayText(v, f));
  const std::size_t minus = x < 0 ? 1 : 0;
  char buf[64];
  switch (shape) {
    case Shape::Grouped: return minus + digitsOf(size, true);
    case Shape::Whole: return whole == 0 ? 0 : minus + digitsOf(size, false);
    case Shape::Yen: {
      static const std::size_t yen = plat::sjis::byteLength("¥");
      // The 3 is the point and two decimals: 1234567 takes the yen sign, 9 for the grouped digits
      // and 3.
      if (x == whole) return yen + minus + digitsOf(size, true) + 3;
      // The fraction may round up into the whole part: the digits before the point as printed.
      const int n = std::snprintf(buf, sizeof buf, "%.2f", std::fabs(x));
      // 999.996 prints as "1000.00", 7 characters, so 4 stand before the point and (4 - 1) / 3
      // adds one comma.
      const std::size_t before = static_cast<std::size_t>(n) - 3;
      return yen + minus + before + (before - 1) / 3 + 3;
    }
    default:
      // Negative zero prints as "-0", two characters, and minus misses it because -0.0 < 0 is
      // false.
      if (x == whole) return x == 0 ? (std::signbit(x) ? 2 : 1) : minus + digitsOf(size, false);
      return static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.15g", x));
  }
}

}  // namespace

std::size_t displayWidth(const XlsValue& v, const std::string& f) { return widthOf(v, shapeOf(f), f); }

void XlsWriter::newBlock() {
  // The block's strings keep their room from one block to the next.
  const auto columns = static_cast<std::size_t>(Gbl_XlsColumnCount);
  if (Gbl_XlsBuffer.size() != 6 || Gbl_XlsBuffer[0].size() != columns) {
    Gbl_XlsBuffer.assign(6, std::vector<XlsValue>(columns));
    return;
  }
  for (auto& row : Gbl_XlsBuffer)
    for (XlsValue& v : row) {
      // Each value is reset because a column that the next row does not fill must come out empty,
      // not with the value of a row six earlier.
      v.kind = XlsValue::Kind::Empty;
      v.number = 0;
      v.text.clear();
    }
}

// Changes v: control characters are blanked in the caller's text, so the width below is measured
// on what the sheet holds. row and col count from 0.
void XlsWriter::setCell(int row, int col, XlsValue& v) {
  // Rows are written whole, column 0 first: a row that starts inside the sheet replaces one.
  if (col == 0 && row < book_->rowCount()) rowReplaced_ = true;
  plat::sheet::Cell cell;
  switch (v.kind) {
    case XlsValue::Kind::Empty: break;
    case XlsValue::Kind::Text:
      blankControls(v.text);
      cell.kind = plat::sheet::Cell::Kind::Text;
      cell.text = v.text;
      break;
    default:
      cell.kind = plat::sheet::Cell::Kind::Number;
      cell.number = v.number;
  }
  book_->setCell(row, col, cell);
  // Kept in step with the workbook's own count of writes; fitColumns takes a difference as a sign
  // that someone else wrote cells.
  ++cellWrites_;
  const auto c = static_cast<std::size_t>(col);
  if (c >= shapes_.size() || c >= widestBytes_.size()) return;
  // A text's Shift-JIS form is never longer than its UTF-8 form: one no longer than the widest so
  // far cannot widen the column.
  if (v.kind == XlsValue::Kind::Text && v.text.size() <= widestBytes_[c]) return;
  widestBytes_[c] = std::max(widestBytes_[c], widthOf(v, static_cast<Shape>(shapes_[c]), columns_[c].format));
}

void XlsWriter::countWidthsAgain() {
  widestBytes_.assign(static_cast<std::size_t>(book_->columnCount()), 0);
  XlsValue v;
  for (int r = 0; r < book_->rowCount(); ++r)
    for (int c = 0; c < book_->columnCount(); ++c) {
      const std::optional<plat::sheet::Cell> cell = book_->cell(r, c);
      if (!cell || cell->kind == plat::sheet::Cell::Kind::Empty) continue;
      // Currency amounts were stored as plain numbers, which loses nothing here, as widthOf treats
      // both kinds alike. Columns beyond the table are measured without a format.
      v.kind = cell->kind == plat::sheet::Cell::Kind::Text ? XlsValue::Kind::Text : XlsValue::Kind::Number;
      v.text.assign(cell->text);
      v.number = cell->number;
      const auto k = static_cast<std::size_t>(c);
      widestBytes_[k] =
          std::max(widestBytes_[k], displayWidth(v, k < columns_.size() ? columns_[k].format : std::string()));
    }
  cellWrites_ = book_->cellWrites();
  rowReplaced_ = false;
}

bool XlsWriter::start(const std::string& sheetName, std::vector<XlsColumn> columns) {
  Gbl_XlsBuffer.clear();
  Gbl_XlsDoneCount = 0;
  Gbl_XlsBufferRow = 0;
  Gbl_XlsNextRow = 2;
  reason_.clear();
  savedPath_.clear();
  book_ = std::make_unique<plat::sheet::Workbook>(sheetName);
  columns_ = std::move(columns);
  widestBytes_.assign(columns_.size(), 0);
  shapes_.clear();
  // The shapes, the widths and columns_ must be ready before the headings are written, because
  // setCell reads all three.
  for (const XlsColumn& c : columns_) shapes_.push_back(static_cast<std::uint8_t>(shapeOf(c.format)));
  cellWrites_ = 0;
  rowReplaced_ = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    XlsValue heading = XlsValue::ofText(columns_[i].heading);
    setCell(0, static_cast<int>(i), heading);
    if (!columns_[i].format.empty()) book_->setColumnFormat(static_cast<int>(i), xlsxNumberFormat(columns_[i].format));
  }
  // newBlock sizes the rows from this count, so it is set first. For a table without columns the
  // buffer stays empty, which makes put do nothing.
  Gbl_XlsColumnCount = static_cast<std::int32_t>(columns_.size());
  if (columns_.empty()) return false;
  newBlock();
  return true;
}

void XlsWriter::put(int column, XlsValue v) {
  if (column < 0 || column >= Gbl_XlsColumnCount || Gbl_XlsBuffer.empty()) return;
  Gbl_XlsBuffer[Gbl_XlsBufferRow][column] = std::move(v);
}

// The reference belongs to the row being filled and has to be fetched again after rowComplete.
// Every request outside the table empties the shared spare value first.
XlsValue& XlsWriter::rowValue(int column) {
  if (column < 0 || column >= Gbl_XlsColumnCount || Gbl_XlsBuffer.empty()) return outside_ = XlsValue{};
  return Gbl_XlsBuffer[Gbl_XlsBufferRow][column];
}

// Gbl_XlsBufferRow counts from 0. The first five rows only move it on; the sixth writes sheet rows
// 2 to 7 and the next block starts at 8. When last is true the short block goes out at once, with
// the current row counted in by the + 1.
bool XlsWriter::rowComplete(bool last) {
  bool ok = true;
  if (last) {
    ok = Fnc_XlsWriteBlock(Gbl_XlsNextRow, Gbl_XlsBufferRow + 1);
  } else if (Gbl_XlsBufferRow < 5) {
    ++Gbl_XlsBufferRow;
    return true;
  } else {
    ok = Fnc_XlsWriteBlock(Gbl_XlsNextRow, 6);
  }
  Gbl_XlsNextRow += 6;
  Gbl_XlsBufferRow = 0;
  newBlock();
  return ok;
}

// Here the index equals the number of finished rows, so there is no + 1: after three calls of
// rowComplete it is 3 and three rows are written. After a last row it is 0 and nothing happens.
bool XlsWriter::writeHeldRows() {
  if (Gbl_XlsBufferRow == 0) return true;
  bool ok = Fnc_XlsWriteBlock(Gbl_XlsNextRow, Gbl_XlsBufferRow);
  Gbl_XlsNextRow += 6;
  Gbl_XlsBufferRow = 0;
  newBlock();
  return ok;
}

bool XlsWriter::Fnc_XlsWriteBlock(std::int32_t first, std::int32_t count) {
  if (!book_ || Gbl_XlsBuffer.empty() || first < 1 || count < 1 || count > 6) return false;
  for (std::int32_t r = 0; r < count; ++r)
    for (std::int32_t c = 0; c < Gbl_XlsColumnCount; ++c) setCell(first - 1 + r, c, Gbl_XlsBuffer[r][c]);
  // first counts from 1 like the sheet's row numbers, setCell from 0. Empty values are written
  // too.
  return true;
}

bool XlsWriter::Fnc_XlsDecorate() {
  if (!book_ || book_->rowCount() == 0) return false;
  using plat::sheet::Line;
  const int lastRow = book_->rowCount() - 1, lastCol = book_->columnCount() - 1;
  plat::sheet::Range used{0, 0, lastRow, lastCol};
  book_->borderAround(used, Line::Thin);
  book_->insideVertical(used, Line::Hair);
  book_->insideHorizontal(used, Line::Hair);
  // The line under the headings is heavier than the other inner lines.
  if (lastRow >= 1) book_->insideHorizontal({0, 0, 1, lastCol}, Line::Thin);
  book_->fill({0, 0, 0, lastCol}, 0xAEAEAE);
  book_->setPrintTitleRows(0, 0);
  return true;
}

bool XlsWriter::fitColumns() {
  if (!book_) return false;
  // The kept widths only ever grow, so a replaced row could leave one too wide; cells written
  // through book() were never measured. Either case, or a different number of columns, calls for a
  // new count.
  if (rowReplaced_ || cellWrites_ != book_->cellWrites() ||
      widestBytes_.size() != static_cast<std::size_t>(book_->columnCount()))
    countWidthsAgain();
  for (int c = 0; c < book_->columnCount(); ++c) {
    const std::size_t widest = widestBytes_[static_cast<std::size_t>(c)];
    // An empty column keeps the sheet's width; a filled one gets a blank's room beside its text.
    if (widest > 0) book_->setColumnWidth(c, std::min<double>(255, static_cast<double>(widest) + 1.0));
  }
  return true;
}

bool XlsWriter::Fnc_XlsShow() {
  if (!book_) return false;
  if (!savedPath_.empty()) return true;
  std::string path;
  if (!book_->saveInFolder(plat::sheet::documentsFolder(), path, reason_)) return false;
  // Noted before the workbook is opened, so that Fnc_XlsClose(false) can delete the file if the
  // desktop cannot open it.
  savedPath_ = path;
  if (!plat::openWithDesktop(QString::fromStdString(path))) {
    reason_ = "ブックを開くプログラムを起動できません: " + path;
    return false;
  }
  return true;
}

void XlsWriter::Fnc_XlsClose(bool keep) {
  // A workbook that was never shown is only memory; dropping it is the discard. One that was saved
  // but then failed to open is a failed export too, and leaves no file.
  if (!keep && !savedPath_.empty()) {
    plat::fs().unlink(savedPath_);
    savedPath_.clear();
  }
  book_.reset();
  Gbl_XlsBuffer.clear();
}

}  // namespace xls
