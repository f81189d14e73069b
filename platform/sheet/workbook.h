#pragma once
// A spreadsheet kept in memory and saved once as an .xlsx file: the export programs fill the cells,
// the borders and the fills, and the file is made only when the clerk is to see it, so that an
// interrupted export leaves nothing behind. The file goes into a folder under a name that never
// replaces a file already there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::sheet {

enum class Line : std::uint8_t { None, Hair, Thin };
enum class Edge : std::uint8_t { Top, Bottom, Left, Right };
enum class HAlign : std::uint8_t { General, Left, Center, Right };
enum class VAlign : std::uint8_t { Bottom, Top, Center };

struct Cell {
  enum class Kind : std::uint8_t { Empty, Text, Number };
  Kind kind = Kind::Empty;
  double number = 0;
  // UTF-8. setCell copies it into the workbook; a cell read back views the workbook's copy, valid
  // while the workbook holds its cells (until it is saved).
  std::string_view text;
};

// Range operations, applied to every cell of the range in the order they were made. Rows and
// columns count from 0; last is included.
struct Range {
  int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

class Workbook {
 public:
  explicit Workbook(std::string sheetName) : sheetName_(std::move(sheetName)) {}
  // The cells view texts held by the workbook itself.
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  const std::string& sheetName() const { return sheetName_; }
  void setCell(int row, int col, const Cell& cell);
  // The cell as written; nothing where no cell was written.
  std::optional<Cell> cell(int row, int col) const;
  // The rows and columns that hold a written cell (0 when none).
  int rowCount() const { return static_cast<int>(rowCells_.size()); }
  int columnCount() const { return columns_; }
  // How many times setCell has been called: a caller that keeps figures of its own about the
  // cells it wrote (the widths) sees from it whether anyone else wrote.
  std::uint64_t cellWrites() const { return cellWrites_; }

  // The number format of a column: the column's own and that of each of its cells.
  void setColumnFormat(int col, std::string xlsxFormat);
  // Width in characters; negative leaves the default.
  void setColumnWidth(int col, double width);
  double columnWidth(int col) const;

  void borderAround(Range r, Line line);
  void insideVertical(Range r, Line line);
  void insideHorizontal(Range r, Line line);
  void fill(Range r, std::uint32_t rgb);
  // One outer edge of a range.
  void edge(Range r, Edge e, Line line);
  void font(Range r, std::string name, double points);
  void alignHorizontal(Range r, HAlign a);
  void alignVertical(Range r, VAlign a);
  // The font of every cell of the sheet, empty ones included; the range fonts override it.
  void setSheetFont(std::string name, double points);
  // Height in points; negative leaves the default.
  void setRowHeight(int row, double points);
  double rowHeight(int row) const;
  // The gridlines of the sheet's window (printed gridlines are off in any case).
  void setGridlinesShown(bool shown) { gridlines_ = shown; }
  bool gridlinesShown() const { return gridlines_; }
  // Rows repeated at the top of every printed page.
  void setPrintTitleRows(int first, int last);

  // Saves as "<sheet name>.xlsx" in the folder; when that name is taken, "<sheet name> (2).xlsx"
  // and so on. Nothing is left in the folder when the save fails. savedPath: the file made;
  // reason: why it failed, for the clerk.
  // A workbook is saved once: its cells go over to the file row by row as it is written (the
  // room of the rows handed over serves the library's own copy of them), so that from the writing
  // on the workbook holds no cells, whether the save succeeds or not.
  bool saveInFolder(const std::string& folder, std::string& savedPath, std::string& reason);

 private:
  struct RangeStyle {
    enum class Kind : std::uint8_t { Around, InsideV, InsideH, Fill, Edge, Font, HAlign, VAlign } kind{};
    Range r{};
    Line line = Line::None;
    std::uint32_t rgb = 0;
    std::uint8_t value = 0;  // the edge or the alignment
    std::string fontName{};
    double points = 0;
  };
  // An export holds up to 65,534 rows of 52 columns until the save, beside the library's own copy
  // of them: a cell is kept in 16 bytes, and the cells of the rows and their texts are laid end to
  // end in large blocks rather than allocated one by one.
  struct StoredCell {
    union {
      double number = 0;
      const char* text;  // ended by a NUL, for the library
    };
    std::uint32_t length = 0;  // of the text
    Cell::Kind kind = Cell::Kind::Empty;
  };
  struct RowCells {
    StoredCell* cells = nullptr;
    std::uint32_t size = 0, room = 0;
  };
  // The room of the cells and texts, in blocks each of which remembers the last row it holds
  // anything of, so that the save can give a block back once the library has taken its rows. What
  // a replaced text or a row that outgrew its room held is not given back before.
  class Blocks {
   public:
    // Room for `bytes` of row `row`.
    void* take(std::size_t bytes, int row);
    // Gives back the blocks, oldest first, that hold nothing of a row after `row`.
    void giveBackThrough(int row);

   private:
    struct Free {
      void operator()(char* p) const { std::free(p); }
    };
    struct Block {
      std::unique_ptr<char, Free> room;
      int lastRow = 0;
    };
    std::vector<Block> blocks_;
    std::size_t givenBack_ = 0;
    char* free_ = nullptr;
    std::size_t left_ = 0;
  };
  const char* keepText(std::string_view text, int row);
  void addStyle(RangeStyle style) { styles_.push_back(std::move(style)); }
  friend struct WorkbookSaver;
  std::string sheetName_;
  std::vector<RowCells> rowCells_;
  Blocks blocks_;
  std::uint64_t cellWrites_ = 0;
  int columns_ = 0;
  std::vector<std::string> columnFormats_;
  std::vector<double> widths_;
  std::vector<RangeStyle> styles_;
  int titleFirst_ = -1, titleLast_ = -1;
  std::vector<double> heights_;
  std::string sheetFont_;
  double sheetFontPoints_ = 0;
  bool gridlines_ = true;
};

// The user's documents folder, where exported workbooks are saved, made when it is missing; a test
// puts its own folder in its place (empty puts the user's back), which is never made.
std::string documentsFolder();
void setDocumentsFolder(std::string folder);

}  // namespace plat::sheet
