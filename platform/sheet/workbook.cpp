#include "platform/sheet/workbook.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

#include "platform/core/filesystem.h"

namespace plat::sheet {

void Workbook::setCell(int row, int col, Cell c) {
  if (row < 0 || col < 0) return;
  if (static_cast<int>(rows_.size()) <= row) rows_.resize(row + 1);
  auto& r = rows_[row];
  if (static_cast<int>(r.size()) <= col) r.resize(col + 1);
  r[col] = std::move(c);
  if (col + 1 > columns_) columns_ = col + 1;
}

const Cell* Workbook::cell(int row, int col) const {
  if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const auto& r = rows_[row];
  return col < static_cast<int>(r.size()) ? &r[col] : nullptr;
}

void Workbook::setColumnFormat(int col, std::string f) {
  if (col < 0) return;
  if (static_cast<int>(columnFormats_.size()) <= col) columnFormats_.resize(col + 1);
  columnFormats_[col] = std::move(f);
}

void Workbook::setColumnWidth(int col, double w) {
  if (col < 0) return;
  if (static_cast<int>(widths_.size()) <= col) widths_.resize(col + 1, -1);
  widths_[col] = w;
}

double Workbook::columnWidth(int col) const {
  return col >= 0 && col < static_cast<int>(widths_.size()) ? widths_[col] : -1;
}

void Workbook::borderAround(Range r, Line l) { styles_.push_back({.kind = RangeStyle::Kind::Around, .r = r, .line = l}); }
void Workbook::insideVertical(Range r, Line l) { styles_.push_back({.kind = RangeStyle::Kind::InsideV, .r = r, .line = l}); }
void Workbook::insideHorizontal(Range r, Line l) { styles_.push_back({.kind = RangeStyle::Kind::InsideH, .r = r, .line = l}); }
void Workbook::fill(Range r, std::uint32_t rgb) { styles_.push_back({.kind = RangeStyle::Kind::Fill, .r = r, .rgb = rgb}); }
void Workbook::edge(Range r, Edge e, Line l) {
  styles_.push_back({RangeStyle::Kind::Edge, r, l, 0, static_cast<std::uint8_t>(e), {}, 0});
}
void Workbook::font(Range r, std::string name, double points) {
  styles_.push_back({RangeStyle::Kind::Font, r, Line::None, 0, 0, std::move(name), points});
}
void Workbook::alignHorizontal(Range r, HAlign a) {
  styles_.push_back({RangeStyle::Kind::HAlign, r, Line::None, 0, static_cast<std::uint8_t>(a), {}, 0});
}
void Workbook::alignVertical(Range r, VAlign a) {
  styles_.push_back({RangeStyle::Kind::VAlign, r, Line::None, 0, static_cast<std::uint8_t>(a), {}, 0});
}
void Workbook::setSheetFont(std::string name, double points) {
  sheetFont_ = std::move(name);
  sheetFontPoints_ = points;
}
void Workbook::setRowHeight(int row, double points) {
  if (row < 0) return;
  if (static_cast<int>(heights_.size()) <= row) heights_.resize(row + 1, -1);
  heights_[row] = points;
}
double Workbook::rowHeight(int row) const {
  return row >= 0 && row < static_cast<int>(heights_.size()) ? heights_[row] : -1;
}
void Workbook::setPrintTitleRows(int first, int last) {
  titleFirst_ = first;
  titleLast_ = last;
}

namespace {

struct CellLook {
  std::string format;
  Line top = Line::None, bottom = Line::None, left = Line::None, right = Line::None;
  bool filled = false;
  std::uint32_t rgb = 0;
  std::string fontName;
  double points = 0;
  HAlign h = HAlign::General;
  VAlign v = VAlign::Bottom;
  auto key() const { return std::tie(format, top, bottom, left, right, filled, rgb, fontName, points, h, v); }
  bool operator<(const CellLook& o) const { return key() < o.key(); }
  bool plain() const {
    return format.empty() && top == Line::None && bottom == Line::None && left == Line::None &&
           right == Line::None && !filled && fontName.empty() && points == 0 && h == HAlign::General &&
           v == VAlign::Bottom;
  }
};

std::uint8_t lxwAlign(HAlign a) {
  switch (a) {
    case HAlign::Left: return LXW_ALIGN_LEFT;
    case HAlign::Center: return LXW_ALIGN_CENTER;
    case HAlign::Right: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
  }
}

std::uint8_t lxwAlign(VAlign a) {
  switch (a) {
    case VAlign::Top: return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center: return LXW_ALIGN_VERTICAL_CENTER;
    default: return LXW_ALIGN_NONE;
  }
}

std::uint8_t lxwLine(Line l) {
  switch (l) {
    case Line::Hair: return LXW_BORDER_HAIR;
    case Line::Thin: return LXW_BORDER_THIN;
    default: return LXW_BORDER_NONE;
  }
}

bool inside(const Range& r, int row, int col) {
  return row >= r.firstRow && row <= r.lastRow && col >= r.firstCol && col <= r.lastCol;
}

std::string nameFor(const std::string& sheet, int n) {
  return n == 1 ? sheet + ".xlsx" : sheet + " (" + std::to_string(n) + ").xlsx";
}

}  // namespace

struct WorkbookSaver {
  const Workbook& b;
  lxw_workbook* wb = nullptr;
  std::map<CellLook, lxw_format*> formats{};

  // The styles that touch each row, so that a sheet with a line drawn per row costs a look-up per
  // cell, not a pass over every line of the sheet.
  std::vector<std::vector<const Workbook::RangeStyle*>> byRow{};

  void indexStyles(int rows) {
    byRow.assign(static_cast<std::size_t>(rows), {});
    for (const auto& s : b.styles_)
      for (int r = std::max(0, s.r.firstRow); r <= s.r.lastRow && r < rows; ++r)
        byRow[static_cast<std::size_t>(r)].push_back(&s);
  }

  lxw_format* formatFor(const CellLook& look) {
    if (look.plain()) return nullptr;
    auto it = formats.find(look);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    if (!look.format.empty()) format_set_num_format(f, look.format.c_str());
    if (look.top != Line::None) format_set_top(f, lxwLine(look.top));
    if (look.bottom != Line::None) format_set_bottom(f, lxwLine(look.bottom));
    if (look.left != Line::None) format_set_left(f, lxwLine(look.left));
    if (look.right != Line::None) format_set_right(f, lxwLine(look.right));
    if (look.filled) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, look.rgb);
    }
    if (!look.fontName.empty()) format_set_font_name(f, look.fontName.c_str());
    if (look.points > 0) format_set_font_size(f, look.points);
    if (look.h != HAlign::General) format_set_align(f, lxwAlign(look.h));
    if (look.v != VAlign::Bottom) format_set_align(f, lxwAlign(look.v));
    formats.emplace(look, f);
    return f;
  }

  CellLook columnLook(int col) const {
    CellLook look;
    if (col < static_cast<int>(b.columnFormats_.size())) look.format = b.columnFormats_[col];
    look.fontName = b.sheetFont_;
    look.points = b.sheetFontPoints_;
    return look;
  }

  CellLook lookOf(int row, int col) const {
    CellLook look = columnLook(col);
    for (const Workbook::RangeStyle* sp : byRow[static_cast<std::size_t>(row)]) {
      const auto& s = *sp;
      const Range& r = s.r;
      if (!inside(r, row, col)) continue;
      switch (s.kind) {
        case Workbook::RangeStyle::Kind::Around:
          if (row == r.firstRow) look.top = s.line;
          if (row == r.lastRow) look.bottom = s.line;
          if (col == r.firstCol) look.left = s.line;
          if (col == r.lastCol) look.right = s.line;
          break;
        case Workbook::RangeStyle::Kind::InsideV:
          if (col > r.firstCol) look.left = s.line;
          if (col < r.lastCol) look.right = s.line;
          break;
        case Workbook::RangeStyle::Kind::InsideH:
          if (row > r.firstRow) look.top = s.line;
          if (row < r.lastRow) look.bottom = s.line;
          break;
        case Workbook::RangeStyle::Kind::Fill:
          look.filled = true;
          look.rgb = s.rgb;
          break;
        case Workbook::RangeStyle::Kind::Edge:
          switch (static_cast<Edge>(s.value)) {
            case Edge::Top:
              if (row == r.firstRow) look.top = s.line;
              break;
            case Edge::Bottom:
              if (row == r.lastRow) look.bottom = s.line;
              break;
            case Edge::Left:
              if (col == r.firstCol) look.left = s.line;
              break;
            case Edge::Right:
              if (col == r.lastCol) look.right = s.line;
              break;
          }
          break;
        case Workbook::RangeStyle::Kind::Font:
          look.fontName = s.fontName;
          look.points = s.points;
          break;
        case Workbook::RangeStyle::Kind::HAlign: look.h = static_cast<HAlign>(s.value); break;
        case Workbook::RangeStyle::Kind::VAlign: look.v = static_cast<VAlign>(s.value); break;
      }
    }
    return look;
  }

  // Every cell that a range style touches is written, empty or not, so that the lines show.
  bool styled(int row, int col) const {
    for (const Workbook::RangeStyle* s : byRow[static_cast<std::size_t>(row)])
      if (inside(s->r, row, col)) return true;
    return false;
  }

  lxw_error write(const std::string& path) {
    wb = workbook_new(path.c_str());
    if (!wb) return LXW_ERROR_CREATING_XLSX_FILE;
    lxw_worksheet* ws = workbook_add_worksheet(wb, b.sheetName_.c_str());
    if (!ws) {
      workbook_close(wb);
      return LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED;
    }
    int lastCol = b.columns_;
    for (const auto& s : b.styles_) lastCol = std::max(lastCol, s.r.lastCol + 1);
    lastCol = std::max<int>(lastCol, b.columnFormats_.size());
    for (int c = 0; c < lastCol; ++c) {
      double w = b.columnWidth(c);
      worksheet_set_column(ws, c, c, w < 0 ? LXW_DEF_COL_WIDTH : w, formatFor(columnLook(c)));
    }
    int lastRow = static_cast<int>(b.rows_.size());
    for (const auto& s : b.styles_) lastRow = std::max(lastRow, s.r.lastRow + 1);
    indexStyles(lastRow);
    lxw_error err = LXW_NO_ERROR;
    for (int r = 0; r < static_cast<int>(b.heights_.size()) && err == LXW_NO_ERROR; ++r)
      if (b.heights_[static_cast<std::size_t>(r)] >= 0)
        err = worksheet_set_row(ws, static_cast<lxw_row_t>(r), b.heights_[static_cast<std::size_t>(r)], nullptr);
    if (!b.gridlines_) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    for (int r = 0; r < lastRow && err == LXW_NO_ERROR; ++r) {
      const std::vector<Cell>* row = r < static_cast<int>(b.rows_.size()) ? &b.rows_[r] : nullptr;
      for (int c = 0; c < lastCol && err == LXW_NO_ERROR; ++c) {
        const Cell* cell = row && c < static_cast<int>(row->size()) ? &(*row)[c] : nullptr;
        const bool written = cell && cell->kind != Cell::Kind::Empty;
        if (!written && !styled(r, c)) continue;
        lxw_format* f = formatFor(lookOf(r, c));
        if (written && cell->kind == Cell::Kind::Number)
          err = worksheet_write_number(ws, r, c, cell->number, f);
        else if (written && !cell->text.empty())
          err = worksheet_write_string(ws, r, c, cell->text.c_str(), f);
        else if (f)
          err = worksheet_write_blank(ws, r, c, f);
      }
    }
    if (err == LXW_NO_ERROR && b.titleFirst_ >= 0) err = worksheet_repeat_rows(ws, b.titleFirst_, b.titleLast_);
    lxw_error closed = workbook_close(wb);
    return err != LXW_NO_ERROR ? err : closed;
  }
};

bool Workbook::saveInFolder(const std::string& folder, std::string& savedPath, std::string& reason) const {
  savedPath.clear();
  reason.clear();
  PathInfo fi;
  if (fs().info(folder, fi) != kErrNone || !fi.isDir) {
    reason = "保存先のフォルダがありません: " + folder;
    return false;
  }
  // The library writes the file itself, so it writes beside the final name and the finished file
  // takes the name that was reserved for it; a failure leaves neither behind.
  std::string finalPath;
  int fd = -1;
  for (int n = 1; n < 10000; ++n) {
    std::string p = folder + "/" + nameFor(sheetName_, n);
    int e = fs().open(p, kOpenReadWrite | kOpenCreate | kOpenExclusive, fd);
    if (e == kErrNone) {
      finalPath = p;
      break;
    }
    PathInfo pi;
    if (fs().info(p, pi) == kErrNone && pi.exists) continue;
    reason = "保存先のフォルダに書き込めません: " + folder;
    return false;
  }
  if (finalPath.empty()) {
    reason = "保存先のフォルダに同じ名前のファイルが多すぎます: " + folder;
    return false;
  }
  fs().close(fd);
  std::string partPath = folder + "/." + nameFor(sheetName_, 1) + "." + std::to_string(::getpid()) + ".part";
  WorkbookSaver saver{.b = *this};
  lxw_error err = saver.write(partPath);
  if (err == LXW_NO_ERROR && fs().rename(partPath, finalPath) == kErrNone) {
    fs().syncDir(folder);
    savedPath = finalPath;
    return true;
  }
  fs().unlink(partPath);
  fs().unlink(finalPath);
  reason = err != LXW_NO_ERROR ? std::string("ブックを書き込めません: ") + lxw_strerror(err)
                               : "保存先のフォルダに書き込めません: " + folder;
  return false;
}

namespace {
std::string& documentsOverride() {
  static std::string f;
  return f;
}
}  // namespace

std::string documentsFolder() {
  if (!documentsOverride().empty()) return documentsOverride();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

void setDocumentsFolder(std::string folder) { documentsOverride() = std::move(folder); }

}  // namespace plat::sheet
