/*
 * Prints through the invoice engine onto a recording page and compares what was recorded with
 * positions, fonts, pens and documents worked out by hand. The engine keeps its grid metrics and
 * the current printer globally, so a test starts with freshPage, which installs a new page and
 * zeroes the grid, and sets up the grid it needs afterwards. The last test uses no page: it checks
 * how the loader limits stored counts and maps item slots to records.
 */
#include "invoice/print_engine.h"

#include "invoice/layout_loader.h"

#include <gtest/gtest.h>

#include "platform/print/recording_page.h"

namespace {

// Twips per inch; the recorded positions are in inches and the expected ones in twips.
constexpr double kTw = 1440.0;

// Zeroing the metrics matters because they outlive the page: a grid set by an earlier test would
// otherwise move this one's output.
plat::RecordingPage& freshPage(plat::RecordingPage::Setup setup = {}) {
  plat::RecordingPage& p = plat::installRecordingPage(setup);
  Fnc_SetGridCellHeight(0);
  Fnc_SetGridCellWidth(0);
  Fnc_SetGridMargins(0, 0);
  return p;
}

// Cells 240 twips high and 110 wide, with a top margin of 480 and a left margin of 0.
void exampleGrid() {
  Fnc_SetGridCellHeight(240);
  Fnc_SetGridCellWidth(110);
  Fnc_SetGridMargins(480, 0);
}

// Needs at least one document with a page, so something must have been printed before.
const plat::RecordedPageContent& lastPage(const plat::RecordingPage& p) { return p.documents.back().pages.back(); }

}  // namespace

TEST(InvoiceEngine, TextAndLinePositionsFromTheGrid) {
  struct Case {
    float col, row;
    double x, y;  // twips
  };
  // x is (column - 1) * 110 and y is row * 240 + 480: column 3, row 2 gives 220 and 960. Fractions
  // count too, so column 1.5, row 0.5 gives 55 and 600.
  const Case texts[] = {{1, 0, 0, 480}, {3, 2, 220, 960}, {1.5f, 0.5f, 55, 600}};
  plat::RecordingPage& p = freshPage();
  exampleGrid();
  for (const Case& c : texts) ASSERT_TRUE(Fnc_PrintGridString(c.col, c.row, "請求", 0));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(lastPage(p).texts[i].x * kTw, texts[i].x, 1e-6);
    EXPECT_NEAR(lastPage(p).texts[i].y * kTw, texts[i].y, 1e-6);
  }
  // Line corners use row - 1 and are raised by the width.
  ASSERT_TRUE(Fnc_PrintGridLine(1, 1, 3, 2, 5, 0, 0));
  // Figure 0 is recorded as a box. Its lower edge at row 2 is (2 - 1) * 240 + 480 = 720 before the
  // width is taken off, which is where a text in row 1 would stand.
  const auto& b = lastPage(p).boxes.at(0);
  EXPECT_NEAR(b.x1 * kTw, 0, 1e-6);
  EXPECT_NEAR(b.y1 * kTw, 480 - 5, 1e-6);
  EXPECT_NEAR(b.x2 * kTw, 220, 1e-6);
  EXPECT_NEAR(b.y2 * kTw, 720 - 5, 1e-6);
  // Before any metrics the grid is all zero: a text at the origin, a line shrunk to (0, -width).
  plat::RecordingPage& q = freshPage();
  ASSERT_TRUE(Fnc_PrintGridString(5, 7, "A", 0));
  ASSERT_TRUE(Fnc_PrintGridLine(4, 4, 9, 9, 2, 0, 1));
  EXPECT_EQ(lastPage(q).texts[0].x, 0);
  EXPECT_EQ(lastPage(q).texts[0].y, 0);
  EXPECT_NEAR(lastPage(q).lines[0].y1 * kTw, -2, 1e-9);
  EXPECT_EQ(lastPage(q).lines[0].x2, 0);
}

TEST(InvoiceEngine, CellsMeasuredFromTheFonts) {
  freshPage();
  // The row font gives the height and the column font the width. A point is 20 twips, so 12 points
  // make 240 high, and half of 11 points makes 110 wide.
  Typ_FontData row{"ＭＳ ゴシック", 0, 0, 12, 0, 0}, column{"ＭＳ ゴシック", 0, 0, 11, 0, 0};
  ASSERT_TRUE(Fnc_SetGridCellFromFonts(row, column));
  float h, w, l, t;
  Fnc_GetGridMetrics(h, w, l, t);
  // The recording page: a line is one em high and "A" half an em wide.
  EXPECT_NEAR(h, 240, 1e-3);
  EXPECT_NEAR(w, 110, 1e-3);
  EXPECT_EQ(plat::printer().font().points, 11);  // the column font stays set
}

TEST(InvoiceEngine, FontSizeOverrideAndCarriedFonts) {
  plat::RecordingPage& p = freshPage();
  Typ_SeikyuLayout a;
  a.FontName = "ＭＳ 明朝";
  a.FontSize = 12;
  ASSERT_TRUE(Fnc_SetItemFont(a));
  // The 9 holds for this one text; the next, printed with 0, must be back at the item's 12 points.
  ASSERT_TRUE(Fnc_PrintGridString(1, 1, "九", 9));
  ASSERT_TRUE(Fnc_PrintGridString(1, 2, "十二", 0));
  EXPECT_EQ(lastPage(p).texts[0].font.points, 9);
  EXPECT_EQ(lastPage(p).texts[1].font.points, 12);
  // A blank name and size 0 carry the previous item's, with the item's own bold and underline.
  Typ_SeikyuLayout b;
  b.Bold = -1;
  b.Underline = -1;
  ASSERT_TRUE(Fnc_SetItemFont(b));
  ASSERT_TRUE(Fnc_PrintGridString(1, 3, "続き", 0));
  const plat::PrintFont& f = lastPage(p).texts[2].font;
  EXPECT_EQ(f.face, "ＭＳ 明朝");
  EXPECT_EQ(f.points, 12);
  EXPECT_TRUE(f.bold);
  EXPECT_TRUE(f.underline);
  EXPECT_FALSE(f.italic);
}

TEST(InvoiceEngine, EveryPenStyleAndFigure) {
  for (std::int16_t style = 0; style <= 6; ++style) {
    for (std::int16_t figure = 0; figure <= 3; ++figure) {
      SCOPED_TRACE("style " + std::to_string(style) + " figure " + std::to_string(figure));
      plat::RecordingPage& p = freshPage();
      exampleGrid();
      ASSERT_TRUE(Fnc_PrintGridString(1, 1, "x", 0));  // so that the page exists
      // Figure 0 is an outlined box, 1 a line and 2 a filled box. Figure 3 draws nothing, yet the
      // call still reports success.
      ASSERT_TRUE(Fnc_PrintGridLine(2, 2, 4, 5, 6, style, figure, 0xCCCCCC));
      const auto& c = lastPage(p);
      const std::size_t drawn = c.lines.size() + c.boxes.size();
      EXPECT_EQ(drawn, figure == 3 ? 0u : 1u);
      const plat::PrintColor grey{0xCC, 0xCC, 0xCC};
      if (figure == 0) {
        ASSERT_EQ(c.boxes.size(), 1u);
        EXPECT_FALSE(c.boxes[0].filled);
        EXPECT_EQ(c.boxes[0].pen.style, static_cast<plat::PenStyle>(style));
        EXPECT_NEAR(c.boxes[0].pen.width, 6.0 / 600, 1e-12);  // device pixels of a 600 dpi printer
        EXPECT_EQ(c.boxes[0].pen.color, grey);
      } else if (figure == 1) {
        ASSERT_EQ(c.lines.size(), 1u);
        EXPECT_EQ(c.lines[0].pen.style, static_cast<plat::PenStyle>(style));
        EXPECT_EQ(c.lines[0].pen.color, grey);
      } else if (figure == 2) {
        ASSERT_EQ(c.boxes.size(), 1u);
        EXPECT_TRUE(c.boxes[0].filled);
        EXPECT_EQ(c.boxes[0].fill, grey);
      }
    }
  }
  // Without a colour the printer's fore colour (black); a style the printer does not know fails.
  plat::RecordingPage& p = freshPage();
  ASSERT_TRUE(Fnc_PrintGridLine(1, 1, 2, 2, 1, 0, 1));
  EXPECT_EQ(lastPage(p).lines[0].pen.color, plat::PrintColor{});
  EXPECT_FALSE(Fnc_PrintGridLine(1, 1, 2, 2, 1, 7, 1));
  EXPECT_FALSE(Fnc_PrintGridLine(1, std::numeric_limits<float>::infinity(), 2, 2, 1, 0, 1));
  // Still only the first line: the unknown style and the infinite row were refused without drawing
  // anything.
  EXPECT_EQ(lastPage(p).lines.size(), 1u);
}

TEST(InvoiceEngine, PrinterByExactNameAndOneDocumentPerPage) {
  plat::RecordingPage::Setup s;
  s.printers = {"Office-Laser", "Invoice-Printer"};
  s.defaultPrinter = "Office-Laser";
  plat::RecordingPage& p = freshPage(s);
  // A different case or a trailing space is enough for no match, and a failed selection leaves the
  // current printer as it was.
  EXPECT_FALSE(Fnc_SelectPrinter("invoice-printer"));
  EXPECT_EQ(p.printerName(), "Office-Laser");
  EXPECT_FALSE(Fnc_SelectPrinter("Invoice-Printer "));
  EXPECT_TRUE(Fnc_SelectPrinter("Invoice-Printer"));
  EXPECT_EQ(p.printerName(), "Invoice-Printer");
  EXPECT_TRUE(Fnc_SetTrackDefault(false));
  // Ending the document after each page makes the next text open a new one, so two rounds give two
  // documents of one page each.
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(Fnc_PrintGridString(1, 1, "頁", 0));
    ASSERT_TRUE(Fnc_EndPrintDoc());
  }
  EXPECT_EQ(p.endedDocuments(), 2u);
  EXPECT_EQ(p.documents[1].printer, "Invoice-Printer");
  EXPECT_EQ(p.documents[1].pages.size(), 1u);
}

TEST(InvoiceLoader, StoredCountsAreWholeAndBounded) {
  struct Case {
    float stored;
    std::int32_t max, want;
  };
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Negative values give 0 and
  // large ones the maximum, even 1e30, which no 32-bit integer could hold. NaN and infinity count
  // as 0, not as the maximum.
  const Case cases[] = {{2, 9, 2},     {2.5f, 9, 2},  {3.5f, 9, 4},   {-1, 9, 0},
                        {50, 9, 9},    {1e30f, 99, 99}, {19, 99, 19},
                        {std::numeric_limits<float>::quiet_NaN(), 99, 0},
                        {std::numeric_limits<float>::infinity(), 99, 0}};
  for (const Case& c : cases) EXPECT_EQ(invoice::clampedCount(c.stored, c.max), c.want) << c.stored;
  // Item slots and their records, both ways.
  EXPECT_EQ(invoice::itemSlotRecord(0), 50);
  // The record is the item number plus 50, while slots run on without the gaps between tabs: slot
  // 22 is item 54 and slot 33 is item 150.
  EXPECT_EQ(invoice::itemSlotRecord(22), 104);
  EXPECT_EQ(invoice::itemSlotRecord(33), 200);
  EXPECT_EQ(invoice::itemSlotRecord(60), 252);
  // One past the last slot gives 0, which is no valid record. The other way round a missing item
  // must give -1, because 0 is a real slot.
  EXPECT_EQ(invoice::itemSlotRecord(61), 0);
  EXPECT_EQ(invoice::itemSlotOf(173), 56);
  EXPECT_EQ(invoice::itemSlotOf(201), 59);
  EXPECT_EQ(invoice::itemSlotOf(18), -1);
}
