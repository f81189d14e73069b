// The workbook writer core: column letters and addresses, the block of six rows, and the saved
// file read back with openpyxl (values, types, formats, lines, fill, print titles, widths, names).
#include "export/xls_writer.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>

#include "platform/core/sjis.h"
#include "platform/gui/desktop.h"
#include "tests/export/xlsx_readback.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using xls::XlsValue;
using xls::XlsWriter;

struct LetterCase {
  xls::LetterValue value;
  int mode;
  xls::LetterValue expected;
};

TEST(XlsColumnLetter, NumbersToLettersAndBack) {
  const LetterCase cases[] = {
      {std::int64_t{1}, 0, std::string("A")},     {std::int64_t{26}, 0, std::string("Z")},
      {std::int64_t{27}, 1, std::string("AA")},   {std::int64_t{52}, 0, std::string("AZ")},
      {std::int64_t{53}, 0, std::string("BA")},   {std::int64_t{100}, 0, std::string("CV")},
      {std::int64_t{702}, 0, std::string("ZZ")},  {std::int64_t{703}, 0, std::string("AAA")},
      {std::int64_t{0}, 0, std::string()},        {std::int64_t{-4}, 1, std::string()},
      {std::string("ab"), 0, std::int64_t{28}},   {std::string("AZ"), 2, std::int64_t{52}},
      {std::string("ＡＢ"), 2, std::int64_t{28}},  // full-width letters are narrowed
      {std::string("A1"), 0, std::string()},      {std::string("ab"), 1, std::string()},
      {std::int64_t{5}, 2, std::string()},        {std::string("5"), 2, std::string()},
      {std::string("27"), 0, std::string("AA")},  {std::string(""), 0, std::string()},
      {std::int64_t{3}, 7, std::string()},
  };
  for (const auto& c : cases) EXPECT_EQ(xls::Fnc_XlsColumnLetter(c.value, c.mode), c.expected) << c.mode;
}

TEST(XlsAddress, CellsColumnsRowsAndNone) {
  struct Case {
    int c1, r1, c2, r2;
    const char* expected;
  } cases[] = {{3, 1, 0, 0, "C1"},     {3, 0, 3, 0, "C:C"}, {3, 0, 0, 0, "C:C"}, {1, 2, 52, 7, "A2:AZ7"},
               {0, 1, 0, 0, "1:1"},    {0, 0, 4, 4, ""},    {-1, 3, 0, 0, ""},   {1, 2, 3, 0, "A2:C"}};
  for (const auto& c : cases) EXPECT_EQ(xls::Fnc_XlsAddress(c.c1, c.r1, c.c2, c.r2), c.expected);
}

TEST(XlsNumberFormat, BackslashIsTheYenSign) {
  EXPECT_EQ(xls::xlsxNumberFormat(xls::kFormatYen), "\"¥\"#,##0.00;\"¥\"-#,##0.00");
  EXPECT_EQ(xls::xlsxNumberFormat("@"), "@");
  EXPECT_EQ(xls::displayText(XlsValue::ofCurrency(-1234567.5), xls::kFormatYen), "¥-1,234,567.50");
  EXPECT_EQ(xls::displayText(XlsValue::ofNumber(0), xls::kFormatWhole), "");
  EXPECT_EQ(xls::displayText(XlsValue::ofNumber(120), xls::kFormatWhole), "120");
}

// The widths are counted from every cell without making its shown text: the count must be the
// Shift-JIS length of that text for every kind of number each format shows, and for texts.
TEST(XlsDisplayWidth, IsTheShiftJisLengthOfTheShownText) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double numbers[] = {0,       -0.0,   1,        -1,        9,           10,          999,     1000,
                            999999,  1e6,    -1234567, 0.125,     0.005,       999.995,     9.999,   -0.004,
                            123.45,  1.5,    -1.5,     -0.3,      0.1,         1e14 + 0.5,  46357,   999999999999999,
                            1e15,    -1e15,  1e16,     -1e20,     2.5e-7,      -123456.785, nan,     inf,
                            -inf};
  const std::string formats[] = {xls::kFormatYen, xls::kFormatGrouped, xls::kFormatWhole, xls::kFormatDate,
                                 xls::kFormatText, ""};
  for (const std::string& f : formats) {
    for (double d : numbers)
      for (const XlsValue& v : {XlsValue::ofNumber(d), XlsValue::ofCurrency(d)})
        EXPECT_EQ(xls::displayWidth(v, f), plat::sjis::byteLength(xls::displayText(v, f))) << f << " " << d;
    for (const char* t : {"", "伝票", "ｱｲｳ", "a😀b", "東京商事   "})
      EXPECT_EQ(xls::displayWidth(XlsValue::ofText(t), f), plat::sjis::byteLength(t)) << t;
    EXPECT_EQ(xls::displayWidth(XlsValue::empty(), f), 0u);
  }
}

// A documents folder of the test's own and a desktop that records what it was asked to open.
class XlsWriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::sheet::setDocumentsFolder(docs.path());
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      opened.push_back(c.url.toLocalFile().toStdString());
      return desktopWorks;
    });
  }
  void TearDown() override {
    plat::setDesktopHook({});
    plat::sheet::setDocumentsFolder({});
  }
  std::vector<std::string> filesInDocs() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(docs.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // n rows of two columns: the row number and a text; the last row flagged when flagLast.
  void writeRows(XlsWriter& w, int n, bool flagLast) {
    for (int i = 1; i <= n; ++i) {
      w.put(0, XlsValue::ofNumber(i));
      w.put(1, XlsValue::ofText("行" + std::to_string(i)));
      ASSERT_TRUE(w.rowComplete(flagLast && i == n));
    }
  }
  testsupport::TempDir docs;
  std::vector<std::string> opened;
  bool desktopWorks = true;
};

TEST_F(XlsWriterFile, BlocksOfSixRowsWithAShortLastBlock) {
  struct Case {
    int rows;
    bool flagLast;
    int nextRowAfter;  // the sheet row of the next block: 2 + 6 per block written
  } cases[] = {{14, true, 20}, {6, true, 8}, {1, true, 8}, {12, true, 14}, {14, false, 20}, {6, false, 8}};
  for (const auto& c : cases) {
    XlsWriter w;
    ASSERT_TRUE(w.start("表", {{"番号", xls::kFormatWhole}, {"名前", xls::kFormatText}}));
    writeRows(w, c.rows, c.flagLast);
    // Rows never flagged as the last stay in the block until the writer's loop is over.
    ASSERT_TRUE(w.writeHeldRows());
    EXPECT_EQ(w.Gbl_XlsNextRow, c.nextRowAfter) << c.rows;
    EXPECT_EQ(w.book()->rowCount(), c.rows + 1) << c.rows;
    for (int i = 1; i <= c.rows; ++i) {
      const auto cell = w.book()->cell(i, 0);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->number, i);
    }
    w.Fnc_XlsClose(false);
  }
}

// The writer keeps each column's widest text as it writes the rows; a row written again, or a cell
// written past the writer into its sheet, must not leave a width that no cell has any more.
TEST_F(XlsWriterFile, WidthsAreThoseOfTheCellsTheSheetHoldsAtTheEnd) {
  XlsWriter w;
  ASSERT_TRUE(w.start("表", {{"番号", xls::kFormatWhole}, {"名前", xls::kFormatText}}));
  const char* names[] = {"とても長い名前の行です", "短", "短"};
  for (int i = 0; i < 3; ++i) {
    w.put(0, XlsValue::ofNumber(i + 1));
    w.put(1, XlsValue::ofText(names[i]));
    ASSERT_TRUE(w.rowComplete(i == 2));
  }
  ASSERT_TRUE(w.fitColumns());
  EXPECT_EQ(w.book()->columnWidth(1), 22 + 1);
  // Sheet row 2 written again with a shorter name: the longest is now the heading's.
  w.put(0, XlsValue::ofNumber(1));
  w.put(1, XlsValue::ofText("短い"));
  ASSERT_TRUE(w.Fnc_XlsWriteBlock(2, 1));
  ASSERT_TRUE(w.fitColumns());
  EXPECT_EQ(w.book()->columnWidth(1), 4 + 1);
  EXPECT_EQ(w.book()->columnWidth(0), 4 + 1);
  // A cell the program writes into the sheet itself counts as well.
  w.book()->setCell(9, 1, {plat::sheet::Cell::Kind::Text, 0, "ずっと長い名前をここに書く"});
  w.book()->setCell(9, 0, {plat::sheet::Cell::Kind::Number, 1234567, {}});
  ASSERT_TRUE(w.fitColumns());
  EXPECT_EQ(w.book()->columnWidth(1), 26 + 1);
  EXPECT_EQ(w.book()->columnWidth(0), 7 + 1);
  w.Fnc_XlsClose(false);
}

// An .xlsx cell holds no control characters: each one becomes a blank wherever it stands in the
// text, and nothing else changes (the texts are looked through a word at a time).
TEST_F(XlsWriterFile, ControlCharactersAnywhereInATextBecomeBlanks) {
  XlsWriter w;
  ASSERT_TRUE(w.start("表", {{"文字", xls::kFormatText}}));
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < 20; ++at)
    for (char c : {'\0', '\x1F', '\x7F', '\t', '\n'}) {
      std::string t = "ABCDEFGHIJKLMNOPQRST";
      t[at] = c;
      texts.push_back(t);
    }
  texts.push_back(std::string("伝票番号\x01です") + "\x7F");
  texts.push_back(" !~\x80\xFF ～全角～ ｱｲｳ");
  for (const std::string& t : texts) {
    w.put(0, XlsValue::ofText(t));
    ASSERT_TRUE(w.rowComplete(false));
  }
  ASSERT_TRUE(w.writeHeldRows());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string expected = texts[i];
    for (char& c : expected)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    ASSERT_EQ(w.book()->cell(static_cast<int>(i) + 1, 0)->text, expected) << i;
  }
  w.Fnc_XlsClose(false);
}

// The sheet keeps its cells and their texts in large blocks: texts beyond one block, one longer
// than a block, and a cell written again all read back as written.
TEST(SheetCells, TextsAcrossBlocksAndCellsWrittenAgainReadBackAsWritten) {
  plat::sheet::Workbook b("表");
  using Kind = plat::sheet::Cell::Kind;
  auto textOf = [](int r, int c) { return std::string(300 + (r * 7 + c) % 200, static_cast<char>('a' + (r + c) % 26)); };
  for (int r = 0; r < 6000; ++r)
    for (int c = 0; c < 3; ++c) b.setCell(r, c, {Kind::Text, 0, textOf(r, c)});
  const std::string longest(3 << 20, 'z');
  b.setCell(6000, 1, {Kind::Text, 0, longest});
  b.setCell(10, 1, {Kind::Number, -2.5, {}});
  b.setCell(11, 2, {Kind::Empty, 0, {}});
  b.setCell(12, 7, {Kind::Text, 0, "伝票"});  // beyond the row's room: the row moves
  EXPECT_EQ(b.rowCount(), 6001);
  EXPECT_EQ(b.columnCount(), 8);
  for (int r = 0; r < 6000; ++r)
    for (int c = 0; c < 3; ++c) {
      const std::optional<plat::sheet::Cell> cell = b.cell(r, c);
      ASSERT_TRUE(cell) << r << " " << c;
      if ((r == 10 && c == 1) || (r == 11 && c == 2)) continue;
      ASSERT_EQ(cell->kind, Kind::Text);
      ASSERT_EQ(cell->text, textOf(r, c)) << r << " " << c;
      ASSERT_EQ(cell->text.data()[cell->text.size()], '\0');
    }
  EXPECT_EQ(b.cell(6000, 1)->text, longest);
  EXPECT_EQ(b.cell(10, 1)->kind, Kind::Number);
  EXPECT_EQ(b.cell(10, 1)->number, -2.5);
  EXPECT_EQ(b.cell(11, 2)->kind, Kind::Empty);
  EXPECT_EQ(b.cell(12, 0)->text, textOf(12, 0));
  EXPECT_EQ(b.cell(12, 7)->text, "伝票");
  EXPECT_EQ(b.cell(12, 5)->kind, Kind::Empty);
  EXPECT_FALSE(b.cell(12, 8));
  EXPECT_FALSE(b.cell(6000, 0) && b.cell(6000, 0)->kind != Kind::Empty);
  EXPECT_FALSE(b.cell(6001, 0));
  EXPECT_FALSE(b.cell(-1, 0));
}

// The save hands the rows' room back to the library as it goes: every cell must still reach the
// file as written, a row written again after later rows included, and the workbook holds no cells
// afterwards.
TEST_F(XlsWriterFile, ASavedSheetOfManyBlocksReadsBackWholeAndLeavesTheWorkbookEmpty) {
  plat::sheet::Workbook b("大表");
  using Kind = plat::sheet::Cell::Kind;
  auto textOf = [](int r, int c) { return std::to_string(r) + "行" + std::string(200 + (r + c) % 100, 'a' + c); };
  for (int r = 0; r < 2000; ++r)
    for (int c = 0; c < 3; ++c) b.setCell(r, c, {Kind::Text, 0, textOf(r, c)});
  b.setCell(5, 1, {Kind::Text, 0, "書き直した行"});  // its room now lies behind all other rows
  b.setCell(1500, 2, {Kind::Number, 42, {}});
  std::string path, reason;
  ASSERT_TRUE(b.saveInFolder(docs.path(), path, reason)) << reason;
  EXPECT_EQ(b.rowCount(), 0);
  EXPECT_FALSE(b.cell(5, 1));
  const QJsonObject book = exporttest::readBack(path);
  ASSERT_EQ(book["rows"].toInt(), 2000);
  for (int r = 0; r < 2000; ++r)
    for (int c = 0; c < 3; ++c) {
      const QJsonValue v = exporttest::cellOf(book, xls::Fnc_XlsAddress(c + 1, r + 1, 0, 0).c_str())["v"];
      if (r == 5 && c == 1) EXPECT_EQ(v, "書き直した行");
      else if (r == 1500 && c == 2) EXPECT_EQ(v, 42);
      else ASSERT_EQ(v.toString().toStdString(), textOf(r, c)) << r << " " << c;
    }
}

// Rows between two changes of the lines that reach them share their looks; lines that start, end
// and overlap part way down the sheet must still land on exactly their rows.
TEST_F(XlsWriterFile, LinesStartingAndEndingPartWayDownTheSheetLandOnTheirRows) {
  plat::sheet::Workbook b("線");
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) b.setCell(r, c, {plat::sheet::Cell::Kind::Text, 0, "x"});
  using plat::sheet::Line;
  b.insideHorizontal({1, 0, 4, 2}, Line::Hair);
  b.edge({2, 0, 2, 2}, plat::sheet::Edge::Bottom, Line::Thin);
  b.fill({3, 1, 5, 1}, 0xFF0000);
  b.borderAround({4, 0, 5, 2}, Line::Thin);
  std::string path, reason;
  ASSERT_TRUE(b.saveInFolder(docs.path(), path, reason)) << reason;
  const QJsonObject book = exporttest::readBack(path);
  const QJsonValue none = QJsonValue::Null;
  struct Case {
    const char* address;
    QJsonValue top, bottom, left, right;
    bool red;
  } cases[] = {
      {"A1", none, none, none, none, false},      {"A2", none, "hair", none, none, false},
      {"B3", "hair", "thin", none, none, false},  {"B4", "hair", "hair", none, none, true},
      {"A4", "hair", "hair", none, none, false},  {"A5", "thin", none, "thin", none, false},
      {"B5", "thin", none, none, none, true},     {"C5", "thin", none, none, "thin", false},
      {"B6", none, "thin", none, none, true},     {"C6", none, "thin", none, "thin", false},
  };
  for (const Case& c : cases) {
    const QJsonObject cell = exporttest::cellOf(book, c.address);
    EXPECT_EQ(cell["top"], c.top) << c.address;
    EXPECT_EQ(cell["bottom"], c.bottom) << c.address;
    EXPECT_EQ(cell["left"], c.left) << c.address;
    EXPECT_EQ(cell["right"], c.right) << c.address;
    EXPECT_EQ(cell["fill"].toString() == "FFFF0000", c.red) << c.address;
  }
}

TEST_F(XlsWriterFile, StartWithoutColumnsFails) {
  XlsWriter w;
  EXPECT_FALSE(w.start("空", {}));
  w.Fnc_XlsClose(false);
  EXPECT_TRUE(filesInDocs().empty());
}

TEST_F(XlsWriterFile, SavedWorkbookReadsBackWithValuesFormatsLinesAndTitles) {
  XlsWriter w;
  ASSERT_TRUE(w.start("伝票出力20261212190000", {{"得意先名", xls::kFormatText},
                                                 {"数量", xls::kFormatWhole},
                                                 {"金額", xls::kFormatYen},
                                                 {"備考", ""}}));
  w.put(0, XlsValue::ofText(std::string("東京\0商事", 13) + "\t"));
  w.put(1, XlsValue::ofNumber(12));
  w.put(2, XlsValue::ofCurrency(123456.785));
  ASSERT_TRUE(w.rowComplete(false));
  w.put(0, XlsValue::ofText("ABC"));
  w.put(2, XlsValue::ofCurrency(-5));
  w.put(3, XlsValue::ofText("メモ"));
  ASSERT_TRUE(w.rowComplete(true));
  ASSERT_TRUE(w.Fnc_XlsDecorate());
  ASSERT_TRUE(w.fitColumns());
  // Nothing reaches the disk before the workbook is shown.
  EXPECT_TRUE(filesInDocs().empty());
  ASSERT_TRUE(w.Fnc_XlsShow()) << w.failureReason();
  w.Fnc_XlsClose(true);

  const std::string path = docs.file("伝票出力20261212190000.xlsx");
  EXPECT_EQ(filesInDocs(), std::vector<std::string>{"伝票出力20261212190000.xlsx"});
  EXPECT_EQ(opened, std::vector<std::string>{path});
  QJsonObject book = exporttest::readBack(path);
  ASSERT_FALSE(book.isEmpty());
  EXPECT_EQ(book["sheets"].toArray().size(), 1);
  EXPECT_EQ(book["sheets"].toArray()[0].toString(), "伝票出力20261212190000");
  EXPECT_EQ(book["titles"].toString(), "$1:$1");

  struct CellCase {
    const char* address;
    QJsonValue value;
    const char* type;
    const char* format;
  } cells[] = {
      {"A1", "得意先名", "s", "@"},   {"D1", "備考", "s", "General"},
      {"A2", "東京 商事 ", "s", "@"},  // NUL and tab as blanks
      {"B2", 12, "n", "#"},           {"C2", 123456.785, "n", "\"¥\"#,##0.00;\"¥\"-#,##0.00"},
      {"A3", "ABC", "s", "@"},        {"C3", -5, "n", "\"¥\"#,##0.00;\"¥\"-#,##0.00"},
      {"D3", "メモ", "s", "General"},
  };
  for (const auto& c : cells) {
    QJsonObject cell = exporttest::cellOf(book, c.address);
    EXPECT_EQ(cell["v"], c.value) << c.address;
    EXPECT_EQ(cell["t"].toString().toStdString(), c.type) << c.address;
    EXPECT_EQ(cell["fmt"].toString().toStdString(), c.format) << c.address;
  }
  // Decoration: thin frame, hairlines inside, a thin line under the headings, grey headings.
  struct LineCase {
    const char* address;
    const char *top, *bottom, *left, *right;
    bool grey;
  } lines[] = {
      {"A1", "thin", "thin", "thin", "hair", true},
      {"D1", "thin", "thin", "hair", "thin", true},
      {"B2", "thin", "hair", "hair", "hair", false},
      {"D3", "hair", "thin", "hair", "thin", false},
      {"B3", "hair", "thin", "hair", "hair", false},  // empty in the block, still framed
  };
  for (const auto& l : lines) {
    QJsonObject cell = exporttest::cellOf(book, l.address);
    EXPECT_EQ(cell["top"].toString().toStdString(), l.top) << l.address;
    EXPECT_EQ(cell["bottom"].toString().toStdString(), l.bottom) << l.address;
    EXPECT_EQ(cell["left"].toString().toStdString(), l.left) << l.address;
    EXPECT_EQ(cell["right"].toString().toStdString(), l.right) << l.address;
    EXPECT_EQ(cell["fill"].toString() == "FFAEAEAE", l.grey) << l.address;
  }
  // Widths from the Shift-JIS byte length of the longest shown text, plus one.
  QJsonObject widths = book["widths"].toObject();
  EXPECT_NEAR(widths["A"].toDouble(), 11 + 1, 0.8);          // "東京 商事 " is 11 bytes
  EXPECT_NEAR(widths["C"].toDouble(), 11 + 1 + 1, 0.8);      // "¥123,456.79": ¥ is one byte
  EXPECT_NEAR(widths["D"].toDouble(), 4 + 1, 0.8);
}

TEST_F(XlsWriterFile, ASecondExportOfTheSameSecondGetsAnotherName) {
  testsupport::writeFileBytes(docs.file("商品出力20261212190000.xlsx"), "the clerk's own file");
  for (int i = 0; i < 2; ++i) {
    XlsWriter w;
    ASSERT_TRUE(w.start("商品出力20261212190000", {{"コード", "@"}}));
    w.put(0, XlsValue::ofText("A" + std::to_string(i)));
    ASSERT_TRUE(w.rowComplete(true));
    ASSERT_TRUE(w.Fnc_XlsShow()) << w.failureReason();
    w.Fnc_XlsClose(true);
  }
  EXPECT_EQ(filesInDocs(), (std::vector<std::string>{"商品出力20261212190000 (2).xlsx",
                                                     "商品出力20261212190000 (3).xlsx",
                                                     "商品出力20261212190000.xlsx"}));
  EXPECT_EQ(testsupport::readFileBytes(docs.file("商品出力20261212190000.xlsx")), "the clerk's own file");
  EXPECT_EQ(exporttest::cellOf(exporttest::readBack(docs.file("商品出力20261212190000 (3).xlsx")), "A2")["v"],
            "A1");
}

// A disk that cannot hold the workbook's parts whole (the library writes each into a temporary file
// first, and packs what that file holds) fails the save: no workbook that lacks rows is shown as the
// export, and nothing is left in the folder.
TEST_F(XlsWriterFile, AWorkbookTheDiskCannotHoldWholeIsNotSaved) {
  plat::sheet::Workbook b("大表");
  using Kind = plat::sheet::Cell::Kind;
  for (int r = 0; r < 3000; ++r)
    for (int c = 0; c < 3; ++c) b.setCell(r, c, {Kind::Number, r * 10.0 + c, {}});
  std::string path, reason;
  {
    testsupport::FileSizeLimit full(64 << 10);  // the sheet's part takes more, the packed file less
    EXPECT_FALSE(b.saveInFolder(docs.path(), path, reason));
  }
  EXPECT_EQ(path, "");
  EXPECT_NE(reason, "");
  EXPECT_TRUE(filesInDocs().empty());
}

// The workbook is made under a spare name beside its own first. A link found at that spare name (to
// another file of the clerk's) is not written through, and the workbook shown is a file of its own.
TEST_F(XlsWriterFile, ALinkAtTheSpareNameIsNeitherWrittenThroughNorShown) {
  testsupport::TempDir elsewhere;
  const std::string other = elsewhere.file("見積.txt");
  testsupport::writeFileBytes(other, "the clerk's own file");
  const std::string sheet = "得意先出力20261212190000";
  std::filesystem::create_symlink(other, docs.file("." + sheet + ".xlsx." + std::to_string(::getpid()) + ".part"));

  XlsWriter w;
  ASSERT_TRUE(w.start(sheet, {{"コード", "@"}}));
  w.put(0, XlsValue::ofText("A1"));
  ASSERT_TRUE(w.rowComplete(true));
  ASSERT_TRUE(w.Fnc_XlsShow()) << w.failureReason();
  w.Fnc_XlsClose(true);

  EXPECT_TRUE(testsupport::readFileBytes(other) == "the clerk's own file") << "written through the link";
  const std::string saved = docs.file(sheet + ".xlsx");
  EXPECT_FALSE(std::filesystem::is_symlink(saved));
  EXPECT_EQ(exporttest::cellOf(exporttest::readBack(saved), "A2")["v"], "A1");
}

TEST_F(XlsWriterFile, InterruptedOrFailedExportLeavesNoFile) {
  {  // interrupted: closed without showing
    XlsWriter w;
    ASSERT_TRUE(w.start("得意先出力1", {{"a", "@"}}));
    writeRows(w, 7, true);
    w.Fnc_XlsClose(false);
  }
  {  // the desktop cannot open the file: the export failed, the file goes
    desktopWorks = false;
    XlsWriter w;
    ASSERT_TRUE(w.start("得意先出力2", {{"a", "@"}}));
    writeRows(w, 3, true);
    EXPECT_FALSE(w.Fnc_XlsShow());
    EXPECT_NE(w.failureReason(), "");
    w.Fnc_XlsClose(false);
  }
  EXPECT_TRUE(filesInDocs().empty());
  {  // no documents folder: a reason naming it, nothing made
    plat::sheet::setDocumentsFolder(docs.file("gone"));
    XlsWriter w;
    ASSERT_TRUE(w.start("得意先出力3", {{"a", "@"}}));
    writeRows(w, 1, true);
    EXPECT_FALSE(w.Fnc_XlsShow());
    EXPECT_NE(w.failureReason().find(docs.file("gone")), std::string::npos);
    w.Fnc_XlsClose(false);
  }
  EXPECT_TRUE(filesInDocs().empty());
}

}  // namespace
