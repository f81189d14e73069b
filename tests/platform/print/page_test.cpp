/*
 * Checks the two kinds of page through the same plat::Page calls. A RecordingPage is inspected in
 * memory through its documents, pages and recorded items; a PDF page is written into a temporary
 * folder and read back with the command-line tools pdftotext and pdfinfo, which must be installed.
 * Drawing takes inches and the tools report points, so expectations multiply by 72. Results are
 * read after endDocument(), which completes the document. The life-cycle sequences are shared, so
 * both pages are held to the same rules about when a page or document comes into being.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/print/page.h"
#include "platform/print/recording_page.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

using plat::PrintFont;
using plat::RecordingPage;
using testsupport::FileSizeLimit;
using testsupport::TempDir;

namespace {

// The two lines the tests print, with their cell positions in inches.
struct Line {
  double x, y;
  const char* text;
};
constexpr Line kLines[] = {{1.0, 1.5, "請求書"}, {2.5, 3.0, "ＡＢＣ商店御中"}};
const PrintFont kMincho{"ＭＳ 明朝", 12.0};
const PrintFont kGothicBold{"ＭＳ ゴシック", 10.5, true, false, true, false};

// An ASSERT that fails in here returns from this helper alone; the calling test goes on with the
// failure recorded. The page is left with kGothicBold set, so a caller that measures the first
// line must set kMincho again.
void printTwoLines(plat::Page& page) {
  ASSERT_TRUE(page.setFont(kMincho));
  ASSERT_TRUE(page.drawText(kLines[0].x, kLines[0].y, kLines[0].text));
  ASSERT_TRUE(page.setFont(kGothicBold));
  ASSERT_TRUE(page.drawText(kLines[1].x, kLines[1].y, kLines[1].text));
}

struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;  // points from the sheet's top-left
  int page;
};

// Gives an empty string when the program cannot start, runs past 30 seconds or exits with an
// error. The readers below then find no words and a page count of -1, so a missing tool shows up
// as failed expectations.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Scans the XHTML of pdftotext in document order: each page tag raises the counter and each word
// tag takes the counter's present value, so the first page is 1. The final "-" argument sends the
// result to standard output, where run() picks it up.
std::vector<PdfWord> pdfWords(const std::string& pdf) {
  const QString xhtml = run("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  std::vector<PdfWord> words;
  int page = 0;
  static const QRegularExpression re(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = re.globalMatch(xhtml); it.hasNext();) {
    auto m = it.next();
    // The pattern's page branch fills none of the five captures, so it must be told apart before
    // they are converted to numbers.
    if (m.captured(0).startsWith("<page")) {
      ++page;
      continue;
    }
    PdfWord w{m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
              m.captured(4).toDouble(), page};
    // pdftotext splits a run where the script changes (ＡＢＣ|商店); glue touching pieces back.
    if (!words.empty() && words.back().page == page && std::abs(words.back().yMin - w.yMin) < 0.5 &&
        std::abs(words.back().xMax - w.xMin) < 0.5) {
      // Text and right edge grow together, so a third piece is compared with the end of the
      // second. For example, a piece from 180 to 211.5 takes in one starting at 211.5, and the
      // next must then start near the new xMax.
      words.back().text += w.text;
      words.back().xMax = w.xMax;
    } else {
      words.push_back(w);
    }
  }
  return words;
}

// "Pages:" and "Page size:" of pdfinfo.
struct PdfInfo {
  // Stays -1 when pdfinfo gave no page count, which no expected count can equal.
  int pages = -1;
  double width = 0, height = 0;
};
PdfInfo pdfInfo(const std::string& pdf) {
  const QString out = run("pdfinfo", {QString::fromStdString(pdf)});
  PdfInfo info;
  auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(out);
  if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
  auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(out);
  if (size.hasMatch()) {
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
  }
  return info;
}

}  // namespace

TEST(RecordingPage, KeepsTextsWithPositionFontAndPrinter) {
  RecordingPage page({.printers = {"Office Laser", "Slip Dot"}, .defaultPrinter = "Office Laser"});
  ASSERT_TRUE(page.selectPrinter("Slip Dot"));
  ASSERT_TRUE(page.requestPaperSize(10, 5));
  printTwoLines(page);
  // The low byte is red: 0x0000FF becomes {255, 0, 0}, as checked below.
  ASSERT_TRUE(page.drawLine(0.5, 1.75, 0.7, 1.75, {0.01, plat::PenStyle::Dash, plat::PrintColor::fromBgr(0x0000FF)}));
  ASSERT_TRUE(page.fillBox(0, 0, 2, 1, plat::PrintColor::fromBgr(0xCCCCCC)));
  ASSERT_TRUE(page.endDocument());

  ASSERT_EQ(page.documents.size(), 1u);
  const auto& doc = page.documents[0];
  EXPECT_EQ(doc.printer, "Slip Dot");
  EXPECT_EQ(doc.paperWidth, 10);
  EXPECT_EQ(doc.paperHeight, 5);
  ASSERT_EQ(doc.pages.size(), 1u);
  const auto& texts = doc.pages[0].texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "請求書");
  EXPECT_EQ(texts[0].x, 1.0);
  EXPECT_EQ(texts[0].y, 1.5);
  EXPECT_EQ(texts[0].font, kMincho);
  EXPECT_EQ(texts[1].text, "ＡＢＣ商店御中");
  EXPECT_EQ(texts[1].font, kGothicBold);
  ASSERT_EQ(doc.pages[0].lines.size(), 1u);
  EXPECT_EQ(doc.pages[0].lines[0].pen.color, (plat::PrintColor{255, 0, 0}));  // stored colours are BGR
  ASSERT_EQ(doc.pages[0].boxes.size(), 1u);
  EXPECT_TRUE(doc.pages[0].boxes[0].filled);
  // Two texts, one line and one box make four items; the box was drawn last and so has index 3.
  ASSERT_EQ(doc.pages[0].order.size(), 4u);
  EXPECT_EQ(doc.pages[0].order[3].kind, plat::RecordedItem::Kind::Box);
}

TEST(RecordingPage, PrinterByExactDeviceNameAndPaperRequests) {
  RecordingPage page({.printers = {"Office Laser", "Slip Dot"}, .defaultPrinter = "Office Laser"});
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"Slip Dot", true}, {"slip dot", false}, {"Slip Dot ", false}, {" Slip Dot", false}, {"", false}};
  for (const auto& c : cases) {
    // Starts every case from a known printer, so that a refused name can be seen to leave the
    // earlier choice in place.
    ASSERT_TRUE(page.selectPrinter("Office Laser"));
    EXPECT_EQ(page.selectPrinter(c.name), c.found) << '"' << c.name << '"';
    EXPECT_EQ(page.printerName(), c.found ? "Slip Dot" : "Office Laser") << '"' << c.name << '"';
  }

  EXPECT_TRUE(page.requestPaperSize("a4"));
  // Sizes are kept in inches: 210 mm / 25.4 is about 8.268. The lower-case name is accepted,
  // unlike a printer name in another case.
  EXPECT_NEAR(page.paperWidth(), 210 / 25.4, 1e-9);
  EXPECT_TRUE(page.requestPaperSize("B5"));  // JIS
  // The height tells the two B5 sizes apart: JIS has 257 mm, about 10.12 in, where ISO has 250 mm,
  // about 9.84 in.
  EXPECT_NEAR(page.paperHeight(), 257 / 25.4, 1e-9);
  EXPECT_FALSE(page.requestPaperSize("Folio-ish"));
  EXPECT_FALSE(page.requestPaperSize(0, 11));
  EXPECT_FALSE(page.requestPaperSize(8.5, -1));
  EXPECT_NEAR(page.paperHeight(), 257 / 25.4, 1e-9);  // refused requests change nothing

  PrintFont bad = kMincho;
  bad.points = 0;
  EXPECT_FALSE(page.setFont(bad));
  bad = kMincho;
  bad.face.clear();
  EXPECT_FALSE(page.setFont(bad));
  // No valid font was set in this test, so after both refusals the page must still have the
  // default one.
  EXPECT_EQ(page.font(), PrintFont{});
}

// The document and page rules every page keeps; the same sequences run on the PDF page below.
struct LifecycleCase {
  const char* name;
  std::function<void(plat::Page&)> run;
  // One page count for each ended document, in order; empty when the sequence delivers none.
  std::vector<int> pagesPerDocument;  // ended documents only
};

std::vector<LifecycleCase> lifecycleCases() {
  auto text = [](plat::Page& p) { ASSERT_TRUE(p.drawText(1, 1, "伝票")); };
  return {
      {"nothing drawn", [](plat::Page& p) { EXPECT_TRUE(p.newPage()); EXPECT_TRUE(p.endDocument()); }, {}},
      {"trailing new page", [&](plat::Page& p) { text(p); p.newPage(); EXPECT_TRUE(p.endDocument()); }, {1}},
      {"repeated new pages and end twice",
       [&](plat::Page& p) {
         text(p);
         // Two new pages in a row with nothing drawn between them count as one break. The line
         // then opens page 2, and the trailing new page adds nothing, which gives {2}.
         p.newPage();
         p.newPage();
         ASSERT_TRUE(p.drawLine(0, 0, 1, 1, {}));
         p.newPage();
         EXPECT_TRUE(p.endDocument());
         EXPECT_FALSE(p.documentOpen());
         // Ending again with no document open succeeds and adds no document.
         EXPECT_TRUE(p.endDocument());
       },
       {2}},
      {"one document a page",
       [&](plat::Page& p) {
         text(p);
         EXPECT_TRUE(p.endDocument());
         // Drawing after endDocument() opens a second document, hence {1, 1} and not {2}.
         text(p);
         EXPECT_TRUE(p.endDocument());
       },
       {1, 1}},
      {"aborted", [&](plat::Page& p) { text(p); EXPECT_TRUE(p.abortDocument()); EXPECT_TRUE(p.endDocument()); }, {}},
  };
}

TEST(RecordingPage, PagesOnlyWhereSomethingIsDrawn) {
  for (const auto& c : lifecycleCases()) {
    RecordingPage page;
    c.run(page);
    std::vector<int> pages;
    for (const auto& d : page.documents)
      if (d.ended) pages.push_back(int(d.pages.size()));
    EXPECT_EQ(pages, c.pagesPerDocument) << c.name;
    EXPECT_FALSE(page.documentOpen()) << c.name;
  }
}

TEST(RecordingPage, InstalledAsTheProcessPrinter) {
  RecordingPage& rec = plat::installRecordingPage({.printers = {"P1"}, .defaultPrinter = "P1"});
  EXPECT_EQ(&plat::printer(), &rec);
  plat::printer().drawText(0.5, 0.5, "テスト");
  plat::printer().endDocument();
  EXPECT_EQ(rec.endedDocuments(), 1u);
  // The installed page is state of the whole process, so it is taken out again before another test
  // runs.
  plat::setPrinter(nullptr);
}

TEST(PdfPage, TwoJapaneseLinesLandWhereAsked) {
  TempDir dir;
  const std::string pdf = dir.file("out.pdf");
  auto page = plat::makePdfPage(pdf);
  ASSERT_TRUE(page->requestPaperSize(10, 5));  // wider than high, as the slip forms are
  EXPECT_NEAR(page->pageWidth(), 10, 1e-6);
  EXPECT_NEAR(page->pageHeight(), 5, 1e-6);
  EXPECT_EQ(page->printerName(), "");
  EXPECT_FALSE(page->selectPrinter("no such printer here"));
  printTwoLines(*page);
  // printTwoLines() ended on the Gothic font; the width wanted is that of the first line, printed
  // in Mincho.
  ASSERT_TRUE(page->setFont(kMincho));
  const double firstWidth = page->textWidth(kLines[0].text);
  ASSERT_TRUE(page->endDocument());

  const PdfInfo info = pdfInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  // 10 in x 72 = 720 points, and 5 in x 72 = 360.
  EXPECT_NEAR(info.width, 720, 0.5);
  EXPECT_NEAR(info.height, 360, 0.5);

  const auto words = pdfWords(pdf);
  // Must stop the test on a wrong count, as the loop indexes both words.
  ASSERT_EQ(words.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(words[i].text, QString::fromUtf8(kLines[i].text));
    EXPECT_NEAR(words[i].xMin, kLines[i].x * 72, 0.5) << i;
    // The cell top: the baseline sits one font ascent below the position given.
    EXPECT_NEAR(words[i].yMin, kLines[i].y * 72, 1.0) << i;
  }
  // What the page measures is what lands on paper.
  EXPECT_NEAR(words[0].xMax - words[0].xMin, firstWidth * 72, 0.5);
  // 3 x 12 / 72 = 0.5 in.
  EXPECT_NEAR(firstWidth, 3 * 12.0 / 72, 0.01);  // three full-width characters of 12 points
}

TEST(PdfPage, PagesOnlyWhereSomethingIsDrawn) {
  for (const auto& c : lifecycleCases()) {
    // A fresh folder for each case, so that a file from an earlier one cannot satisfy or spoil the
    // existence check.
    TempDir dir;
    const std::string pdf = dir.file("doc.pdf");
    auto page = plat::makePdfPage(pdf);
    c.run(*page);
    EXPECT_FALSE(page->documentOpen()) << c.name;
    if (c.pagesPerDocument.empty()) {
      EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;  // no output at all
    } else {
      // Documents of one page object go to the same path, so the file is compared with the last
      // one: for {1, 1} it must hold one page, not two.
      EXPECT_EQ(pdfInfo(pdf).pages, c.pagesPerDocument.back()) << c.name;
    }
  }
}

// A document the disk has no room for is not delivered: endDocument() says so and no cut PDF is
// left under the name; once there is room again the next document is whole.
TEST(PdfPage, ADocumentTheDiskCannotHoldIsAFailureAndLeavesNoFile) {
  TempDir dir;
  const std::string pdf = dir.file("cut.pdf");
  auto page = plat::makePdfPage(pdf);
  printTwoLines(*page);
  {
    // The limit covers endDocument() alone and ends with this block; the second document below is
    // written without it, through the same page object.
    FileSizeLimit full(4096);  // the fonts alone take more
    EXPECT_FALSE(page->endDocument());
  }
  EXPECT_FALSE(page->documentOpen());
  EXPECT_FALSE(std::filesystem::exists(pdf));

  printTwoLines(*page);
  EXPECT_TRUE(page->endDocument());
  EXPECT_EQ(pdfWords(pdf).size(), 2u);
}

// A row of characters goes to the device in one call, each at its own x: digits, kanji and a
// character the form's font lacks (drawn by a fallback font) land where asked, in two fonts.
TEST(PdfPage, RowsOfCharactersLandAtTheirOwnPositions) {
  struct Row {
    PrintFont font;
    double y;
    std::vector<plat::PlacedCharacter> chars;
  };
  // 0.3 in apart, so that pdftotext reads every character as a word of its own.
  const Row rows[] = {
      {kMincho, 1.0, {{0.5, "1"}, {0.8, "2"}, {1.1, "漢"}, {1.4, "A"}, {1.7, "Ա"}}},
      {kGothicBold, 2.0, {{0.5, "9"}, {0.8, "字"}, {1.1, "-"}}},
  };
  TempDir dir;
  const std::string pdf = dir.file("rows.pdf");
  auto page = plat::makePdfPage(pdf);
  ASSERT_TRUE(page->requestPaperSize(11, 5));
  for (const Row& r : rows) {
    ASSERT_TRUE(page->setFont(r.font));
    ASSERT_TRUE(page->drawCharacters(r.y, r.chars));
  }
  ASSERT_TRUE(page->endDocument());

  const auto words = pdfWords(pdf);
  std::size_t expected = 0;
  for (const Row& r : rows) {
    for (const auto& c : r.chars) {
      ++expected;
      // Looks a character up by position, so the order in which pdftotext lists the words does not
      // matter. Neighbours are 0.3 x 72 = 21.6 points apart and the rows 72, far beyond the
      // tolerances, so a match cannot be the wrong neighbour.
      const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
        return std::abs(w.xMin - c.x * 72) < 0.5 && std::abs(w.yMin - r.y * 72) < 1.0;
      });
      ASSERT_NE(it, words.end()) << c.utf8;
      EXPECT_EQ(it->text, QString::fromUtf8(c.utf8.data(), qsizetype(c.utf8.size())));
    }
  }
  // Catches what the lookups cannot: a character drawn twice or a stray extra word.
  EXPECT_EQ(words.size(), expected);
}

// The recording page keeps a row as one text a character, at the positions given.
TEST(RecordingPage, KeepsARowOfCharactersOneTextEach) {
  RecordingPage page;
  // The gaps are uneven, 0.1 and then 0.2 in, so positions worked out from an even pitch would not
  // pass.
  const std::vector<plat::PlacedCharacter> row{{0.5, "1"}, {0.6, "漢"}, {0.8, "2"}};
  ASSERT_TRUE(page.drawCharacters(1.5, row));
  ASSERT_TRUE(page.endDocument());
  // at() throws when no document or page was recorded, which fails the test instead of reading
  // past the end.
  const auto& texts = page.documents.at(0).pages.at(0).texts;
  ASSERT_EQ(texts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].text, row[i].utf8);
    EXPECT_DOUBLE_EQ(texts[i].x, row[i].x);
    EXPECT_DOUBLE_EQ(texts[i].y, 1.5);
  }
}
