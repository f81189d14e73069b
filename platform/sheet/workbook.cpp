#include "platform/sheet/workbook.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>

#include "platform/core/filesystem.h"

namespace plat::sheet {

void* Workbook::Blocks::take(std::size_t bytes, int row) {
  // Blocks of 64 KiB, below the size from which the allocator maps memory of its own, so that a
  // block given back during the save is what the library's allocations for the next rows take
  // (the largest exports fill one to two thousand; fresh memory costs a fault a page). Anything
  // longer gets a block of its own. Pieces stay aligned for the cells.
  constexpr std::size_t kBlock = std::size_t{64} << 10, kAlign = alignof(std::max_align_t);
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > left_) {
    const std::size_t size = std::max(kBlock, bytes);
    char* room = static_cast<char*>(std::malloc(size));
    if (!room) throw std::bad_alloc();
    blocks_.push_back({std::unique_ptr<char, Free>(room), row});
    free_ = room;
    left_ = size;
  }
  Block& last = blocks_.back();
  last.lastRow = std::max(last.lastRow, row);
  void* at = free_;
  free_ += bytes;
  left_ -= bytes;
  return at;
}

void Workbook::Blocks::giveBackThrough(int row) {
  for (; givenBack_ < blocks_.size() && blocks_[givenBack_].lastRow <= row; ++givenBack_)
    blocks_[givenBack_].room.reset();
  if (givenBack_ == blocks_.size()) {
    free_ = nullptr;
    left_ = 0;
  }
}

const char* Workbook::keepText(std::string_view text, int row) {
  if (text.empty()) return "";
  char* at = static_cast<char*>(blocks_.take(text.size() + 1, row));
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return at;
}

void Workbook::setCell(int row, int col, const Cell& c) {
  if (row < 0 || col < 0) return;
  ++cellWrites_;
  if (static_cast<int>(rowCells_.size()) <= row) rowCells_.resize(static_cast<std::size_t>(row) + 1);
  RowCells& r = rowCells_[static_cast<std::size_t>(row)];
  const auto at = static_cast<std::uint32_t>(col);
  if (at >= r.size) {
    if (at >= r.room) {
      // A row is written column by column: it gets room for the sheet's columns at once.
      const std::uint32_t room = std::max({at + 1, r.room * 2, static_cast<std::uint32_t>(columns_)});
      auto* cells = static_cast<StoredCell*>(blocks_.take(room * sizeof(StoredCell), row));
      std::copy(r.cells, r.cells + r.size, cells);
      r.cells = cells;
      r.room = room;
    }
    std::fill(r.cells + r.size, r.cells + at, StoredCell{});
    r.size = at + 1;
  }
  StoredCell& to = r.cells[at];
  to.kind = c.kind;
  to.length = 0;
  if (c.kind == Cell::Kind::Text) {
    to.text = keepText(c.text, row);
    to.length = static_cast<std::uint32_t>(c.text.size());
  } else {
    to.number = c.number;
  }
  if (col + 1 > columns_) columns_ = col + 1;
}

std::optional<Cell> Workbook::cell(int row, int col) const {
  if (row < 0 || col < 0 || row >= static_cast<int>(rowCells_.size())) return std::nullopt;
  const RowCells& r = rowCells_[static_cast<std::size_t>(row)];
  if (static_cast<std::uint32_t>(col) >= r.size) return std::nullopt;
  const StoredCell& s = r.cells[col];
  if (s.kind == Cell::Kind::Text) return Cell{s.kind, 0, {s.text, s.length}};
  return Cell{s.kind, s.number, {}};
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

void Workbook::borderAround(Range r, Line l) { addStyle({.kind = RangeStyle::Kind::Around, .r = r, .line = l}); }
void Workbook::insideVertical(Range r, Line l) { addStyle({.kind = RangeStyle::Kind::InsideV, .r = r, .line = l}); }
void Workbook::insideHorizontal(Range r, Line l) { addStyle({.kind = RangeStyle::Kind::InsideH, .r = r, .line = l}); }
void Workbook::fill(Range r, std::uint32_t rgb) { addStyle({.kind = RangeStyle::Kind::Fill, .r = r, .rgb = rgb}); }
void Workbook::edge(Range r, Edge e, Line l) {
  addStyle({.kind = RangeStyle::Kind::Edge, .r = r, .line = l, .value = static_cast<std::uint8_t>(e)});
}
void Workbook::font(Range r, std::string name, double points) {
  addStyle({.kind = RangeStyle::Kind::Font, .r = r, .fontName = std::move(name), .points = points});
}
void Workbook::alignHorizontal(Range r, HAlign a) {
  addStyle({.kind = RangeStyle::Kind::HAlign, .r = r, .value = static_cast<std::uint8_t>(a)});
}
void Workbook::alignVertical(Range r, VAlign a) {
  addStyle({.kind = RangeStyle::Kind::VAlign, .r = r, .value = static_cast<std::uint8_t>(a)});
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

std::string nameFor(const std::string& sheet, int n) {
  return n == 1 ? sheet + ".xlsx" : sheet + " (" + std::to_string(n) + ").xlsx";
}

std::uint32_t le16(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t le32(const char* p) { return le16(p) | le16(p + 2) << 16; }

// The closing tag of a part's root element, from the part's first bytes ("" when none is found).
std::string rootEnd(std::string_view head) {
  std::size_t at = 0;
  while ((at = head.find('<', at)) != std::string_view::npos && at + 1 < head.size() &&
         (head[at + 1] == '?' || head[at + 1] == '!'))
    ++at;
  if (at == std::string_view::npos) return {};
  const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
  if (end == std::string_view::npos || end == at + 1) return {};
  return "</" + std::string(head.substr(at + 1, end - at - 1)) + ">";
}

// Whether a packed part holds what the library wrote of it to the end: its root element closes
// last. The library writes each part into a temporary file before it packs it and does not see a
// write to that file fail (a full disk where the temporary files lie): it then packs a part cut
// short, and a workbook that lacks rows would pass for the export.
bool wholePart(const char* data, std::uint32_t packed, std::uint32_t method, std::uint32_t size,
               std::uint32_t crc, bool xml) {
  std::string head, tail;
  std::uint32_t got = 0;
  uLong sum = crc32(0, nullptr, 0);
  auto take = [&](const char* p, std::size_t n) {
    sum = crc32(sum, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
    got += static_cast<std::uint32_t>(n);
    if (head.size() < 512) head.append(p, std::min(n, 512 - head.size()));
    tail.append(p, n);
    if (tail.size() > 512) tail.erase(0, tail.size() - 256);
  };
  if (method == 0) {
    if (packed != size) return false;
    take(data, packed);
  } else if (method == Z_DEFLATED) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = packed;
    char out[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_OK || rc == Z_STREAM_END) take(out, sizeof out - z.avail_out);
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
  } else {
    return false;
  }
  if (got != size || sum != crc) return false;
  if (!xml) return true;
  const std::string end = rootEnd(head);
  while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back()))) tail.pop_back();
  return !end.empty() && tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0;
}

// Whether the workbook file holds every part whole (the library writes no comment and no ZIP64).
bool wholeWorkbook(const std::string& path) {
  std::string zip;
  if (fs().readWhole(path, zip) != kErrNone) return false;
  constexpr std::size_t kEnd = 22, kCentral = 46, kLocal = 30;
  if (zip.size() < kEnd) return false;
  const char* end = zip.data() + zip.size() - kEnd;
  if (le32(end) != 0x06054b50) return false;
  const std::uint32_t parts = le16(end + 10);
  std::size_t at = le32(end + 16);
  if (parts == 0) return false;
  for (std::uint32_t i = 0; i < parts; ++i) {
    if (at + kCentral > zip.size()) return false;
    const char* c = zip.data() + at;
    if (le32(c) != 0x02014b50) return false;
    const std::size_t nameLength = le16(c + 28);
    if (at + kCentral + nameLength > zip.size()) return false;
    const std::string_view name(c + kCentral, nameLength);
    const std::uint32_t packed = le32(c + 20);
    const std::size_t local = le32(c + 42);
    at += kCentral + nameLength + le16(c + 30) + le16(c + 32);
    if (local + kLocal > zip.size() || le32(zip.data() + local) != 0x04034b50) return false;
    const std::size_t data = local + kLocal + le16(zip.data() + local + 26) + le16(zip.data() + local + 28);
    if (data > zip.size() || zip.size() - data < packed) return false;
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    if (!wholePart(zip.data() + data, packed, le16(c + 10), le32(c + 24), le32(c + 16), xml)) return false;
  }
  return true;
}

}  // namespace

struct WorkbookSaver {
  using Style = Workbook::RangeStyle;

  Workbook& b;
  lxw_workbook* wb = nullptr;
  std::map<CellLook, lxw_format*> formats{};

  // A style that touches the row being written, and whether that row is the first and the last of
  // its range: together with the column, all that a cell's look depends on.
  struct Touch {
    const Style* style;
    bool first, last;
    bool operator==(const Touch&) const = default;
  };
  // The styles whose rows reach the row being written, in the order they were made (a later one
  // overrides an earlier one), found by a sweep down the rows: a sheet with a line drawn per row
  // costs nothing per cell.
  std::vector<std::size_t> byFirstRow{};
  std::size_t nextStyle = 0;
  std::vector<std::size_t> active{};
  std::vector<Touch> touches{}, lastTouches{};

  // The rows between two changes of their touches share their looks: each column's format is
  // found once for such a run of rows, when its first cell needs it. So the formats are still made
  // in the order the cells first need them.
  std::vector<lxw_format*> columnFormat{};
  std::vector<std::uint8_t> formatFound{};
  std::vector<std::uint8_t> styledColumn{};  // a range style reaches the column: its cells are written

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

  // The look of a cell of the row whose touches are given.
  CellLook lookOf(int col) const {
    CellLook look = columnLook(col);
    for (const Touch& t : touches) {
      const Style& s = *t.style;
      const Range& r = s.r;
      if (col < r.firstCol || col > r.lastCol) continue;
      switch (s.kind) {
        case Style::Kind::Around:
          if (t.first) look.top = s.line;
          if (t.last) look.bottom = s.line;
          if (col == r.firstCol) look.left = s.line;
          if (col == r.lastCol) look.right = s.line;
          break;
        case Style::Kind::InsideV:
          if (col > r.firstCol) look.left = s.line;
          if (col < r.lastCol) look.right = s.line;
          break;
        case Style::Kind::InsideH:
          if (!t.first) look.top = s.line;
          if (!t.last) look.bottom = s.line;
          break;
        case Style::Kind::Fill:
          look.filled = true;
          look.rgb = s.rgb;
          break;
        case Style::Kind::Edge:
          switch (static_cast<Edge>(s.value)) {
            case Edge::Top:
              if (t.first) look.top = s.line;
              break;
            case Edge::Bottom:
              if (t.last) look.bottom = s.line;
              break;
            case Edge::Left:
              if (col == r.firstCol) look.left = s.line;
              break;
            case Edge::Right:
              if (col == r.lastCol) look.right = s.line;
              break;
          }
          break;
        case Style::Kind::Font:
          look.fontName = s.fontName;
          look.points = s.points;
          break;
        case Style::Kind::HAlign: look.h = static_cast<HAlign>(s.value); break;
        case Style::Kind::VAlign: look.v = static_cast<VAlign>(s.value); break;
      }
    }
    return look;
  }

  void startSweep() {
    byFirstRow.resize(b.styles_.size());
    std::iota(byFirstRow.begin(), byFirstRow.end(), std::size_t{0});
    std::stable_sort(byFirstRow.begin(), byFirstRow.end(),
                     [&](std::size_t x, std::size_t y) { return b.styles_[x].r.firstRow < b.styles_[y].r.firstRow; });
  }

  // Moves the sweep to the row; where its touches differ from those of the row before, the
  // columns' formats are to be found again.
  void sweepTo(int row, int lastCol) {
    while (nextStyle < byFirstRow.size() && b.styles_[byFirstRow[nextStyle]].r.firstRow <= row) {
      const std::size_t k = byFirstRow[nextStyle++];
      active.insert(std::upper_bound(active.begin(), active.end(), k), k);
    }
    std::erase_if(active, [&](std::size_t k) { return b.styles_[k].r.lastRow < row; });
    touches.clear();
    for (std::size_t k : active) {
      const Style& s = b.styles_[k];
      touches.push_back({&s, row == s.r.firstRow, row == s.r.lastRow});
    }
    if (row > 0 && touches == lastTouches) return;
    lastTouches = touches;
    std::fill(formatFound.begin(), formatFound.end(), 0);
    std::fill(styledColumn.begin(), styledColumn.end(), 0);
    for (const Touch& t : touches)
      for (int c = std::max(0, t.style->r.firstCol); c <= t.style->r.lastCol && c < lastCol; ++c)
        styledColumn[static_cast<std::size_t>(c)] = 1;
  }

  lxw_format* formatAt(int col) {
    const auto c = static_cast<std::size_t>(col);
    if (!formatFound[c]) {
      columnFormat[c] = formatFor(lookOf(col));
      formatFound[c] = 1;
    }
    return columnFormat[c];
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
    int lastRow = b.rowCount();
    for (const auto& s : b.styles_) lastRow = std::max(lastRow, s.r.lastRow + 1);
    lxw_error err = LXW_NO_ERROR;
    for (int r = 0; r < static_cast<int>(b.heights_.size()) && err == LXW_NO_ERROR; ++r)
      if (b.heights_[static_cast<std::size_t>(r)] >= 0)
        err = worksheet_set_row(ws, static_cast<lxw_row_t>(r), b.heights_[static_cast<std::size_t>(r)], nullptr);
    if (!b.gridlines_) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    const auto columns = static_cast<std::size_t>(std::max(lastCol, 0));
    columnFormat.assign(columns, nullptr);
    formatFound.assign(columns, 0);
    styledColumn.assign(columns, 0);
    startSweep();
    for (int r = 0; r < lastRow && err == LXW_NO_ERROR; ++r) {
      sweepTo(r, lastCol);
      const Workbook::RowCells* row = r < b.rowCount() ? &b.rowCells_[static_cast<std::size_t>(r)] : nullptr;
      const int cells = row ? std::min(lastCol, static_cast<int>(row->size)) : 0;
      for (int c = 0; c < lastCol && err == LXW_NO_ERROR; ++c) {
        const Workbook::StoredCell* cell = c < cells ? &row->cells[c] : nullptr;
        const bool written = cell && cell->kind != Cell::Kind::Empty;
        if (!written && !styledColumn[static_cast<std::size_t>(c)]) continue;
        lxw_format* f = formatAt(c);
        // The stored texts end in a NUL: they go to the library as they are.
        if (written && cell->kind == Cell::Kind::Number)
          err = worksheet_write_number(ws, r, c, cell->number, f);
        else if (written && cell->length > 0)
          err = worksheet_write_string(ws, r, c, cell->text, f);
        else if (f)
          err = worksheet_write_blank(ws, r, c, f);
      }
      b.blocks_.giveBackThrough(r);
    }
    // The cells are the file's now (or lost with it).
    b.blocks_.giveBackThrough(std::numeric_limits<int>::max());
    b.rowCells_.clear();
    b.columns_ = 0;
    if (err == LXW_NO_ERROR && b.titleFirst_ >= 0) err = worksheet_repeat_rows(ws, b.titleFirst_, b.titleLast_);
    lxw_error closed = workbook_close(wb);
    return err != LXW_NO_ERROR ? err : closed;
  }
};

namespace {

constexpr int kNames = 10000;  // "<sheet>.xlsx", then "<sheet> (2).xlsx" up to (9999)

// The finished workbook on the disk, before any name leads to it: a power cut after the rename
// must find the data the name points at, not a file of the right length holding nothing.
bool flushed(const std::string& path) {
  int fd = -1;
  if (fs().open(path, kOpenRead, fd) != kErrNone) return false;
  const int rc = fs().dataSync(fd);
  fs().close(fd);
  return rc == kErrNone;
}

// Puts the part in place under `to`, where nothing is (kErrExists otherwise), on a file system
// that cannot rename without replacing: the name is reserved by a file made there first, which a
// stop between the two leaves behind empty. Only for such a file system; a failure removes both.
int reserveAndRename(const std::string& part, const std::string& to) {
  int fd = -1;
  if (const int rc = fs().open(to, kOpenReadWrite | kOpenCreate | kOpenExclusive, fd); rc != kErrNone) {
    PathInfo pi;
    return fs().info(to, pi, true) == kErrNone && pi.exists ? kErrExists : rc;
  }
  fs().close(fd);
  const int rc = fs().rename(part, to);
  if (rc != kErrNone) fs().unlink(to);
  return rc;
}

}  // namespace

bool Workbook::saveInFolder(const std::string& folder, std::string& savedPath, std::string& reason) {
  savedPath.clear();
  reason.clear();
  PathInfo fi;
  if (fs().info(folder, fi) != kErrNone || !fi.isDir) {
    reason = "保存先のフォルダがありません: " + folder;
    return false;
  }
  const std::string cannotWrite = "保存先のフォルダに書き込めません: " + folder;
  const std::string tooMany = "保存先のフォルダに同じ名前のファイルが多すぎます: " + folder;
  // The first name free as the save starts: the one the workbook takes unless another file gets
  // there first while it is written, and the one a failure names.
  int first = 0;
  for (int n = 1; n < kNames && first == 0; ++n) {
    PathInfo pi;
    if (fs().info(folder + "/" + nameFor(sheetName_, n), pi, true) != kErrNone) {
      reason = cannotWrite;
      return false;
    }
    if (!pi.exists) first = n;
  }
  if (first == 0) {
    reason = tooMany;
    return false;
  }
  // The library writes the file itself, so it writes under a hidden spare name beside the final
  // one, and the finished file takes its name only once it is checked whole and on the disk: no name
  // the clerk looks for ever holds an empty or half-written workbook, whatever stops the program
  // (the desktop's opener calls such a file damaged), and a failure leaves nothing behind.
  // The library opens the spare name as it finds it, following a link found there: the spare file
  // is made here first, as a new file of its own, under a name nothing holds.
  const std::string partBase = folder + "/." + nameFor(sheetName_, 1) + "." + std::to_string(::getpid());
  std::string partPath;
  for (int n = 1; n < 100 && partPath.empty(); ++n) {
    std::string p = n == 1 ? partBase + ".part" : partBase + "-" + std::to_string(n) + ".part";
    int fd = -1;
    if (fs().open(p, kOpenReadWrite | kOpenCreate | kOpenExclusive, fd) == kErrNone) {
      fs().close(fd);
      partPath = std::move(p);
    }
  }
  if (partPath.empty()) {
    reason = cannotWrite;
    return false;
  }
  WorkbookSaver saver{.b = *this};
  const lxw_error err = saver.write(partPath);
  const bool whole = err == LXW_NO_ERROR && wholeWorkbook(partPath) && flushed(partPath);
  // The first free name from there on, taken in one step that keeps whatever is under a name: a
  // file saved there meanwhile (by the clerk, by another export of the same second) keeps it, and
  // the workbook takes the next. A file system that cannot rename so has the name reserved first
  // rather than the save fail.
  int rc = kErrExists;
  bool noReplace = true;
  std::string finalPath;
  for (int n = first; whole && n < kNames && rc == kErrExists; ++n) {
    const std::string p = folder + "/" + nameFor(sheetName_, n);
    if (noReplace) {
      rc = fs().renameNoReplace(partPath, p);
      noReplace = rc != kErrOther + EINVAL;
    }
    if (!noReplace) rc = reserveAndRename(partPath, p);
    if (rc == kErrNone) finalPath = p;
  }
  if (!finalPath.empty()) {
    fs().syncDir(folder);
    savedPath = finalPath;
    return true;
  }
  fs().unlink(partPath);
  reason = err != LXW_NO_ERROR ? std::string("ブックを書き込めません: ") + lxw_strerror(err)
           : !whole            ? "ブックを最後まで書き込めません (ディスクの空きが足りない可能性があります): " +
                                     folder + "/" + nameFor(sheetName_, first)
           : rc == kErrExists  ? tooMany
                               : cannotWrite;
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
  std::string folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  // A machine set up without a desktop has no documents folder until something makes one, and
  // every export would stop at a missing folder. The folder itself is made, as the desktop would
  // make it, and nothing above it: a home that is not there, or a file or a link under the
  // folder's name, stays as it is and the save tells the folder is missing. Without a home (HOME
  // unset, a program started by a service) the answer is a folder at the root, which is no clerk's
  // to make.
  const std::size_t nameAt = folder.find_first_not_of('/');
  const bool inAHome = folder.starts_with('/') && nameAt != std::string::npos &&
                       folder.find('/', nameAt) != std::string::npos;
  PathInfo pi;
  if (inAHome && fs().info(folder, pi, true) == kErrNone && !pi.exists) fs().makeDir(folder);
  return folder;
}

void setDocumentsFolder(std::string folder) { documentsOverride() = std::move(folder); }

}  // namespace plat::sheet
