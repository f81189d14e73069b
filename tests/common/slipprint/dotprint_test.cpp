/*
 * Drives the dot-grid print functions against a recording page and checks where characters and
 * lines land, what is refused, and which printer, paper and font are chosen. Each test installs
 * its own page through a shared helper, calls the functions, then reads back the documents, pages
 * and paper requests the page kept. Positions are in inches: grid column divided by columns per
 * inch, row divided by rows per inch, plus any millimetre margin. The start page and page number
 * are globals shared with the code under test, so they are set anew along with the page.
 */
#include "common/slipprint/dotprint.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/print/recording_page.h"

using plat::RecordingPage;

namespace {

constexpr double kTol = 1e-9;

// The setup is taken by value and its printers, default printer and paper are overwritten, so a
// caller can vary only the remaining members, such as the top and bottom borders. The returned
// reference is to the page just installed; take a new one after each call.
RecordingPage& freshPage(RecordingPage::Setup setup = {}) {
  setup.printers = {"Slip Printer", "Office"};
  setup.defaultPrinter = "Office";
  setup.paperWidth = 11;
  setup.paperHeight = 5;
  RecordingPage& page = plat::installRecordingPage(setup);
  // Globals outlive a test: the paging test leaves the page number at 5, so both are put back to 1
  // here.
  Gbl_DotStartPage = 1;
  Gbl_DotPageNo = 1;
  return page;
}

struct Placed {
  double x, y;
  const char* text;
};

// Order matters: texts are compared in the order they were printed. Refused characters must leave
// no entry, since the counts have to match first.
void expectTexts(const RecordingPage& page, std::initializer_list<Placed> want) {
  ASSERT_EQ(page.documents.size(), 1u);
  const auto& texts = page.documents[0].pages.at(0).texts;
  ASSERT_EQ(texts.size(), want.size());
  std::size_t i = 0;
  for (const Placed& p : want) {
    EXPECT_NEAR(texts[i].x, p.x, kTol) << p.text;
    EXPECT_NEAR(texts[i].y, p.y, kTol) << p.text;
    EXPECT_EQ(texts[i].text, p.text);
    ++i;
  }
}

TEST(DotPrintText, EachCharacterInItsOwnCell) {
  struct Case {
    const char* name;
    int col, row;
    const char* text;
    int leftMm, topMm;
    std::vector<Placed> want;
  };
  // Margins convert as millimetres x 56.7 / 1440, so 10 mm gives 0.39375 inch; row 6 at six rows
  // an inch adds 1.0.
  const Case cases[] = {
      {"single-byte", 5, 0, "XYZ", 0, 0, {{0.5, 0, "X"}, {0.6, 0, "Y"}, {0.7, 0, "Z"}}},
      {"double-byte takes two columns", 5, 0, "漢字", 0, 0, {{0.5, 0, "漢"}, {0.7, 0, "字"}}},
      {"half-width kana one column", 5, 0, "ｱ漢A", 0, 0, {{0.5, 0, "ｱ"}, {0.6, 0, "漢"}, {0.8, 0, "A"}}},
      {"millimetres at 567 twips a centimetre", 0, 6, "A", 0, 10, {{0, 0.39375 + 1.0, "A"}}},
      {"left millimetres", 2, 0, "A", 20, 0, {{0.7875 + 0.2, 0, "A"}}},
      {"blanks take cells without ink", 0, 1, "A B", 0, 0, {{0, 1 / 6.0, "A"}, {0.2, 1 / 6.0, "B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPage& page = freshPage();
    EXPECT_TRUE(Fnc_DotPrintText(c.col, c.row, c.text, c.leftMm, c.topMm, 10, 6));
    ASSERT_EQ(page.documents.size(), 1u);
    const auto& texts = page.documents[0].pages.at(0).texts;
    ASSERT_EQ(texts.size(), c.want.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_NEAR(texts[i].x, c.want[i].x, kTol) << c.want[i].text;
      EXPECT_NEAR(texts[i].y, c.want[i].y, kTol) << c.want[i].text;
      EXPECT_EQ(texts[i].text, c.want[i].text);
    }
  }
}

TEST(DotPrintText, RefusedAtThePageEdges) {
  // 11 x 5 inch printable area: rows 0-29 fit (row 29 ends exactly on the edge), columns 0-109.
  RecordingPage& page = freshPage();
  EXPECT_TRUE(Fnc_DotPrintText(0, 29, "L", 0, 0, 10, 6));
  EXPECT_FALSE(Fnc_DotPrintText(0, 30, "M", 0, 0, 10, 6));
  EXPECT_FALSE(Fnc_DotPrintText(0, 0, "N", 0, -1, 10, 6));  // above the top
  EXPECT_FALSE(Fnc_DotPrintText(0, 30, "", 0, 0, 10, 6));   // an empty text runs the row test
  // Running past the right edge: the characters that fit stay, the rest is dropped.
  EXPECT_FALSE(Fnc_DotPrintText(108, 1, "ABC", 0, 0, 10, 6));
  // A double-byte character is tested with one column, as the forms were laid out.
  EXPECT_TRUE(Fnc_DotPrintText(109, 2, "漢", 0, 0, 10, 6));
  // "C" would start in column 110, at 11.0 inches, and is missing. The double-byte character
  // starts at 10.9 and passes because one column ends at 11.0, although two would reach 11.1.
  expectTexts(page, {{0, 29 / 6.0, "L"}, {10.8, 1 / 6.0, "A"}, {10.9, 1 / 6.0, "B"}, {10.9, 2 / 6.0, "漢"}});
}

TEST(DotPrintLine, GridEndsPulledLeftAndClampedOntoThePage) {
  RecordingPage& page = freshPage();
  EXPECT_TRUE(Fnc_DotPrintLine(61, 10.5f, 63, 10.5f, 0, 0, 0, 10, 6));
  EXPECT_TRUE(Fnc_DotPrintLine(-5, -1, 200, 40, 0, 0, 0, 10, 6));
  EXPECT_TRUE(Fnc_DotPrintLine(0, 0, 1, 0, 2, 10, 10, 10, 6));
  EXPECT_FALSE(Fnc_DotPrintLine(0, 0, 1, 0, 7, 0, 0, 10, 6));  // no such draw style
  ASSERT_EQ(page.documents.size(), 1u);
  const auto& lines = page.documents[0].pages.at(0).lines;
  ASSERT_EQ(lines.size(), 3u);
  // Column 61 at ten to the inch is 6.1, less the 0.01 pull to the left.
  EXPECT_NEAR(lines[0].x1, 6.09, 1e-6);
  EXPECT_NEAR(lines[0].x2, 6.29, 1e-6);
  EXPECT_NEAR(lines[0].y1, 1.75, 1e-6);
  EXPECT_NEAR(lines[0].y2, 1.75, 1e-6);
  EXPECT_EQ(lines[0].pen, plat::PrintPen{});
  // Row 40 would lie at 6.67 inches and column 200 at 20; both stop at the paper's edge, while the
  // negative ends stop at 0 with no 0.01 taken off.
  EXPECT_NEAR(lines[1].x1, 0, kTol);
  EXPECT_NEAR(lines[1].y1, 0, kTol);
  EXPECT_NEAR(lines[1].x2, 11, kTol);
  EXPECT_NEAR(lines[1].y2, 5, kTol);
  EXPECT_NEAR(lines[2].x1, 0.39375 - 0.01, 1e-6);
  EXPECT_EQ(lines[2].pen.style, plat::PenStyle::Dot);
}

TEST(DotPrint, PagesBeforeTheStartPageAreCountedButNotSent) {
  RecordingPage& page = freshPage();
  ASSERT_TRUE(Fnc_DotPrintInit(11, 5, "Slip Printer", "ＭＳ 明朝", 11, 3, false));
  // With start page 3, the calls for pages 1 and 2 still return true but record nothing; the
  // fourth new page moves the counter to 5.
  for (int p = 1; p <= 4; ++p) {
    EXPECT_TRUE(Fnc_DotPrintText(0, 0, std::to_string(p), 0, 0, 10, 6));
    EXPECT_TRUE(Fnc_DotPrintLine(0, 1, 5, 1, 0, 0, 0, 10, 6));
    EXPECT_TRUE(Fnc_DotNewPage());
  }
  EXPECT_EQ(Gbl_DotPageNo, 5);
  EXPECT_TRUE(Fnc_DotEndDoc());
  EXPECT_TRUE(Fnc_DotEndDoc());  // ending again is harmless and sends nothing
  ASSERT_EQ(page.documents.size(), 1u);
  const auto& pages = page.documents[0].pages;
  ASSERT_EQ(pages.size(), 2u);  // no blank page after the last new page
  EXPECT_EQ(pages[0].texts.at(0).text, "3");
  EXPECT_EQ(pages[1].texts.at(0).text, "4");
  EXPECT_EQ(pages[1].lines.size(), 1u);
  EXPECT_EQ(page.endedDocuments(), 1u);
}

TEST(DotPrintInit, SelectsByExactNameSetsFontAndStepsThePaper) {
  struct Case {
    const char* name;
    std::string device;
    bool setPaper;
    double borderTop;  // unprintable border at top and bottom
    bool ok;
    // Requests are expected with all heights first, then widths, each one twip (1/1440 inch) above
    // the last. With 0.1 inch borders the 22 heights run from 5 to 5 + 21/1440, too little to make
    // up the 0.2 inch lost, and the call still succeeds.
    std::size_t heightRequests, widthRequests;
  };
  const Case cases[] = {
      {"exact name, paper kept", "Slip Printer", false, 0, true, 0, 0},
      {"reported size reached at once", "Slip Printer", true, 0, true, 1, 1},
      {"printable height never reaches it", "Slip Printer", true, 0.1, true, 22, 1},
      {"other letter case", "slip printer", true, 0, false, 0, 0},
      {"trailing blank", "Slip Printer ", true, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPage::Setup setup;
    setup.top = setup.bottom = c.borderTop;
    RecordingPage& page = freshPage(setup);
    // Set after the helper, which puts 1 there; otherwise the reset could not be told from the
    // starting value.
    Gbl_DotPageNo = 7;
    EXPECT_EQ(Fnc_DotPrintInit(11, 5, c.device, "ＭＳ ゴシック", 10.5f, 1, c.setPaper), c.ok);
    EXPECT_EQ(Gbl_DotPageNo, 1);  // reset also when the printer is not found
    EXPECT_EQ(page.printerName(), c.ok ? "Slip Printer" : "Office");
    ASSERT_EQ(page.paperRequests.size(), c.heightRequests + c.widthRequests);
    for (std::size_t i = 0; i < c.heightRequests; ++i) EXPECT_NEAR(page.paperRequests[i].height, 5 + i / 1440.0, 1e-9);
    for (std::size_t i = 0; i < c.widthRequests; ++i)
      EXPECT_NEAR(page.paperRequests[c.heightRequests + i].width, 11 + i / 1440.0, 1e-9);
    if (c.ok) {
      EXPECT_EQ(page.font(), (plat::PrintFont{"ＭＳ ゴシック", 10.5}));
    }
  }
}

TEST(DotPrintInit, UnusableFontKeepsThePrintersAndRefusedPaperFails) {
  RecordingPage& page = freshPage();
  ASSERT_TRUE(page.setFont({"ＭＳ 明朝", 9}));
  EXPECT_TRUE(Fnc_DotPrintInit(11, 5, "Slip Printer", "", 0, 1, false));
  EXPECT_EQ(page.font(), (plat::PrintFont{"ＭＳ 明朝", 9}));
  EXPECT_FALSE(Fnc_DotPrintInit(11, 0, "Slip Printer", "ＭＳ 明朝", 11, 1, true));  // a paper of 0 inches
  // Emptied so the next check sees only what the 50000 inch call asks for, which must be nothing.
  page.paperRequests.clear();
  EXPECT_FALSE(Fnc_DotPrintInit(11, 50000, "Slip Printer", "ＭＳ 明朝", 11, 1, true));  // of a damaged record
  EXPECT_TRUE(page.paperRequests.empty());
  EXPECT_TRUE(Fnc_DotPrintInit(999, 999, "Slip Printer", "ＭＳ 明朝", 11, 1, true));  // the most the window holds
  // Sizes of a damaged record, which no clerk can key in, are refused with the font kept.
  const plat::PrintFont kept = page.font();
  for (float points : {3.4e38f, 1e-40f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(Fnc_DotPrintInit(11, 5, "Slip Printer", "ＭＳ ゴシック", points, 1, false)) << points;
    // The kept font is the one set by the 999 inch call, ＭＳ 明朝 at 11 points. The refused calls
    // name another face, so a change of name alone would show here too.
    EXPECT_EQ(page.font(), kept);
  }
  EXPECT_TRUE(Fnc_DotPrintInit(11, 5, "Slip Printer", "ＭＳ 明朝", 99999, 1, false));  // the longest the box holds
  EXPECT_EQ(page.font(), (plat::PrintFont{"ＭＳ 明朝", 99999}));
}

}  // namespace
