// The workbook writer core: column letters and addresses, the block of six rows, and the saved
// file read back with openpyxl (values, types, formats, lines, fill, print titles, widths, names).
#include "export/xls_writer.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>

#include "platform/gui/desktop.h"
#include "tests/export/xlsx_readback.h"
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
      const auto* cell = w.book()->cell(i, 0);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->number, i);
    }
    w.Fnc_XlsClose(false);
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
