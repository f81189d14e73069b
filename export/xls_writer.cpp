#include "export/xls_writer.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"
#include "platform/gui/desktop.h"

namespace xls {

XlsValue XlsValue::ofCurrency(double d) { return {Kind::Currency, std::round(d * 10000.0) / 10000.0, {}}; }

namespace {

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

std::string lettersOf(std::int64_t n) {
  std::string s;
  while (n > 0) {
    std::int64_t d = n % 26;
    if (d != 0) {
      s.insert(s.begin(), static_cast<char>(64 + d));
      n /= 26;
    } else {
      s.insert(s.begin(), 'Z');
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
    if (n > (std::int64_t{1} << 40)) return false;
  }
  out = n;
  return true;
}

// An .xlsx cell holds no control characters; the fixed-width fields carry NULs and the like.
std::string cellText(const std::string& t) {
  std::string s = t;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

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
  if (std::sscanf(date.c_str(), "%4d%c%2u%c%2u%c", &y, &s1, &m, &s2, &d, &rest) != 5 || s1 != '/' || s2 != '/')
    return false;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  if (!ymd.ok() || y < 1900) return false;
  serial = static_cast<double>((sys_days{ymd} - sys_days{1899y / December / 30}).count());
  return true;
}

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
    const year_month_day ymd{sys_days{1899y / December / 30} + days{static_cast<int>(std::floor(v.number))}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
  }
  if (f == kFormatWhole) {
    double r = std::round(v.number);
    if (r == 0) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.15g", v.number);
  return buf;
}

void XlsWriter::newBlock() {
  Gbl_XlsBuffer.assign(6, std::vector<XlsValue>(static_cast<std::size_t>(Gbl_XlsColumnCount)));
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
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    book_->setCell(0, static_cast<int>(i), {plat::sheet::Cell::Kind::Text, 0, cellText(columns_[i].heading)});
    if (!columns_[i].format.empty()) book_->setColumnFormat(static_cast<int>(i), xlsxNumberFormat(columns_[i].format));
  }
  Gbl_XlsColumnCount = static_cast<std::int32_t>(columns_.size());
  if (columns_.empty()) return false;
  newBlock();
  return true;
}

void XlsWriter::put(int column, XlsValue v) {
  if (column < 0 || column >= Gbl_XlsColumnCount || Gbl_XlsBuffer.empty()) return;
  Gbl_XlsBuffer[Gbl_XlsBufferRow][column] = std::move(v);
}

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
  for (std::int32_t r = 0; r < count; ++r) {
    for (std::int32_t c = 0; c < Gbl_XlsColumnCount; ++c) {
      XlsValue& v = Gbl_XlsBuffer[r][c];
      plat::sheet::Cell cell;
      switch (v.kind) {
        case XlsValue::Kind::Empty: break;
        case XlsValue::Kind::Text:
          cell.kind = plat::sheet::Cell::Kind::Text;
          cell.text = cellText(v.text);
          break;
        default:
          cell.kind = plat::sheet::Cell::Kind::Number;
          cell.number = v.number;
      }
      book_->setCell(first - 1 + r, c, std::move(cell));
    }
  }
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
  for (int c = 0; c < book_->columnCount(); ++c) {
    const std::string& f = c < static_cast<int>(columns_.size()) ? columns_[c].format : std::string();
    std::size_t widest = 0;
    for (int r = 0; r < book_->rowCount(); ++r) {
      const plat::sheet::Cell* cell = book_->cell(r, c);
      if (!cell || cell->kind == plat::sheet::Cell::Kind::Empty) continue;
      XlsValue v = cell->kind == plat::sheet::Cell::Kind::Text ? XlsValue::ofText(cell->text)
                                                               : XlsValue::ofNumber(cell->number);
      widest = std::max(widest, plat::sjis::byteLength(displayText(v, f)));
    }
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
