#include "invoice/ui/print_image_window.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include "tests/invoice/ui_fixture.h"

using namespace invoicetest;
using Drawn = SFrm_PrintImage::Drawn;

namespace {

std::vector<const Drawn*> textsOf(const SFrm_PrintImage& w, const QString& text) {
  std::vector<const Drawn*> out;
  for (const Drawn& d : w.drawn())
    if (d.kind == Drawn::Kind::Text && d.text == text) out.push_back(&d);
  return out;
}

bool showsText(const SFrm_PrintImage& w, const QString& text) { return !textsOf(w, text).empty(); }

}  // namespace

TEST(LayoutPreview, InvoiceAndCopyOfTheStandardLayout) {
  LayoutFolder folder;
  SFrm_PrintImage w;
  ASSERT_TRUE(showActive(&w));
  const QString later = QString::fromUtf8(std::string(invoice::kOwnCompanyTexts[14]).c_str());
  EXPECT_TRUE(w.showingInvoice());
  EXPECT_TRUE(showsText(w, "ご請求書"));
  EXPECT_FALSE(showsText(w, "ご請求書(控え)"));
  EXPECT_FALSE(showsText(w, later));
  EXPECT_EQ(textsOf(w, "999,999,999").size(), 3u + 19 + 1);  // three totals, 19 amounts, page total
  EXPECT_EQ(textsOf(w, "999,999.99").size(), 19u);
  EXPECT_EQ(w.text(u"Command1", 0), "戻る[ESC]");
  expectNoClippedText(&w);

  auto* v = w.ctl<QScrollBar>(u"VScroll1");
  auto* h = w.ctl<QScrollBar>(u"HScroll1");
  // A4 is narrower than the viewport and much taller.
  EXPECT_FALSE(h->isEnabled());
  ASSERT_TRUE(v->isEnabled());
  EXPECT_EQ(v->maximum(), std::lround(11.69 * 1440 / 15) * 15 - 7545);
  v->setValue(3000);
  QApplication::processEvents();
  EXPECT_EQ(w.find(u"Image1")->y(), -200);

  w.ctl<QAbstractButton>(u"Command1", 1)->click();  // 切替
  EXPECT_FALSE(w.showingInvoice());
  EXPECT_EQ(v->value(), 0);
  EXPECT_TRUE(showsText(w, "ご請求書(控え)"));
  EXPECT_TRUE(showsText(w, later));
  EXPECT_EQ(textsOf(w, "999,999,999").size(), 19u + 1);
  w.ctl<QAbstractButton>(u"Command1", 1)->click();
  EXPECT_TRUE(w.showingInvoice());
  EXPECT_FALSE(showsText(w, "ご請求書(控え)"));

  press(Qt::Key_Escape);
  EXPECT_FALSE(w.isLoaded());
}

TEST(LayoutPreview, PositionsPensAndRepeatedDetails) {
  LayoutFolder folder;
  SFrm_PrintImage w;
  ASSERT_TRUE(w.showForm());
  const double border = 0.25 * 1440;
  // Rows 240 and columns 110 twips from the standard layout; margins 480 and 0 plus the border.
  const auto title = textsOf(w, "ご請求書");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_NEAR(title[0]->x1, 59 * 110 + border, 1e-3);
  EXPECT_NEAR(title[0]->y1, 1 * 240 + 480 + border, 1e-3);
  EXPECT_EQ(title[0]->face, "ＭＳ 明朝");
  EXPECT_EQ(title[0]->points, 18);
  EXPECT_TRUE(title[0]->bold);

  // 19 details two rows apart.
  const auto names = textsOf(w, "* ------  品名  ------- *");
  ASSERT_EQ(names.size(), 19u);
  for (std::size_t k = 1; k < names.size(); ++k) EXPECT_NEAR(names[k]->y1 - names[k - 1]->y1, 2 * 240, 1e-3);

  // Printer pens of width 5 and 1 at 600 dpi on a 96 dpi screen: 5 / 6.25 + 1 rounds to 2, 1 to 1.
  EXPECT_DOUBLE_EQ(w.penRatio(), 6.25);
  std::vector<int> pens;
  for (const Drawn& d : w.drawn())
    if (d.kind != Drawn::Kind::Text) pens.push_back(d.penPixels);
  ASSERT_EQ(pens.size(), 29u);
  EXPECT_EQ(pens[0], 1);
  EXPECT_EQ(pens[1], 2);
  EXPECT_EQ(pens[19], 1);  // width 3: 1.48
  // A line and a text both at row 22: the text's top edge lies one row lower.
  const Drawn& rule = w.drawn()[9];  // line 10: Y1 = 22
  EXPECT_NEAR(rule.y1, 21 * 240 + 480 + border, 1e-3);
  EXPECT_EQ(w.drawn()[0].kind, Drawn::Kind::Fill);
  EXPECT_EQ(w.drawn()[0].color, 0xCCCCCCu);
}

TEST(LayoutPreview, DamagedNumbersAndPrinterRecord) {
  struct Case {
    const char* name;
    float details, rows;
    std::int16_t count;
    std::size_t wantNames, wantLines;
  };
  const Case cases[] = {
      {"huge detail count is clamped", 1e30f, 2, 29, 99, 29},
      {"not a number counts as 0", std::numeric_limits<float>::quiet_NaN(), 2, 29, 0, 29},
      {"negative counts as 0", -5, 2, 29, 0, 29},
      {"line count beyond the twenty records stops at 160", 19, 2, 1000, 19, 29},
      {"negative line count draws none", 19, 2, -3, 19, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFolder folder;
    Typ_SeikyuLayout row;
    ASSERT_TRUE(Fnc_ReadSeikyuLayout(SprintRec_BaseRow, row));
    row.Value[4] = c.details;
    row.Value[3] = c.rows;
    ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_BaseRow, row));
    Typ_SeikyuKeisen first;
    ASSERT_TRUE(Fnc_ReadSeikyuKeisen(3, first));
    first.Count = c.count;
    ASSERT_TRUE(Fnc_WriteSeikyuKeisen(3, first));
    SFrm_PrintImage w;
    ASSERT_TRUE(w.showForm());
    EXPECT_EQ(textsOf(w, "* ------  品名  ------- *").size(), c.wantNames);
    std::size_t lines = 0;
    for (const Drawn& d : w.drawn()) lines += d.kind != Drawn::Kind::Text;
    // Slots past line 29 are zero: figure 0 boxes at the grid origin, drawn but harmless.
    EXPECT_EQ(lines, c.count > 29 ? 160u : c.wantLines);
  }

  // Paper sizes of 0 or less are the printer's own paper; a stored printer name is chosen exactly.
  for (auto [w0, h0, requests] : {std::tuple{0.0f, 11.0f, 0u}, {-1.0f, 5.0f, 0u}, {8.0f, 10.0f, 1u}}) {
    LayoutFolder folder;
    Typ_SeikyuLayout paper;
    paper.Flag[0] = 1;
    paper.Value[0] = w0;
    paper.Value[1] = h0;
    ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, paper));
    Typ_PrintText name;
    name.Text = "Invoice-Printer";
    ASSERT_TRUE(Fnc_WriteSeikyuText(Sprint2Rec_PrinterName, name));
    SFrm_PrintImage w;
    ASSERT_TRUE(w.showForm());
    EXPECT_EQ(folder.page->paperRequests.size(), requests);
    EXPECT_EQ(folder.page->printerName(), "Invoice-Printer");
  }
}

TEST(LayoutPreview, LargePagesNaNLinesAndPrintersWithoutResolution) {
  // A sheet 40 inches tall is 57,600 twips: more than a 16-bit scroll range, and still loaded.
  {
    LayoutFolder folder;
    Typ_SeikyuLayout paper;
    paper.Flag[0] = 1;
    paper.Value[0] = 8.5f;
    paper.Value[1] = 40;
    ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, paper));
    SFrm_PrintImage w;
    ASSERT_TRUE(w.showForm());
    auto* v = w.ctl<QScrollBar>(u"VScroll1");
    EXPECT_GT(v->maximum(), 32767);
    EXPECT_EQ(v->maximum(), std::lround(40 * 1440 / 15.0) * 15 - 7545);
    EXPECT_EQ(w.text(u"Command1", 0), "戻る[ESC]");  // loading ran to its end
  }
  // A ruled line whose corner is not a number is left out; the others are drawn. A printer that
  // reports no resolution draws one-pixel pens instead of dividing by zero.
  plat::RecordingPage::Setup s = a4Printer();
  s.dotsPerInch = 0;
  LayoutFolder folder;
  plat::installRecordingPage(s);
  Typ_SeikyuKeisen first;
  ASSERT_TRUE(Fnc_ReadSeikyuKeisen(3, first));
  first.X1[1] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(Fnc_WriteSeikyuKeisen(3, first));
  SFrm_PrintImage w;
  ASSERT_TRUE(w.showForm());
  std::size_t lines = 0;
  for (const Drawn& d : w.drawn())
    if (d.kind != Drawn::Kind::Text) {
      ++lines;
      EXPECT_EQ(d.penPixels, 1);
    }
  EXPECT_EQ(lines, 28u);
}
