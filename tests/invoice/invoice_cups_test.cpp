// A real invoice run: the printer chosen by its device name from the invoice printer record, the
// paper from its paper record, printed through the printer page (QPrinter) to a queue of the PDF
// printer on a CUPS scheduler of the test's own. The PDF must have the paper's size and show the
// title, a detail line and the page total where the recording page put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "invoice/invoice_run.h"
#include "platform/print/page.h"
#include "tests/common/slipprint/pdf_check.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/private_cups.h"

using namespace invoicetest;

namespace {

const std::string kQueue = "InvoicePdf";

class InvoiceRealPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_ = std::make_unique<testsupport::PrivateCups>();
    if (cups_->ok()) queueProblem_ = cups_->addPdfQueue(kQueue, "A4");
  }
  static void TearDownTestSuite() { cups_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(cups_->ok()) << cups_->error();
    ASSERT_EQ(queueProblem_, "");
    cups_->clearPdfs();
  }

  static std::unique_ptr<testsupport::PrivateCups> cups_;
  static std::string queueProblem_;
};
std::unique_ptr<testsupport::PrivateCups> InvoiceRealPrint::cups_;
std::string InvoiceRealPrint::queueProblem_;

// The last text printed as `text`: the page total is the last text of a page.
const plat::RecordedText* recorded(const plat::RecordedPageContent& page, const std::string& text) {
  const plat::RecordedText* found = nullptr;
  for (const auto& t : page.texts)
    if (Fnc_CutAtNulAndTrim(t.text, 1) == text) found = &t;
  return found;
}

}  // namespace

TEST_F(InvoiceRealPrint, PaperFromThePrinterRecordAndTextsAtTheirGridPlaces) {
  struct Case {
    const char* name;
    std::uint8_t paperSwitch;
    double widthPt, heightPt;
  } cases[] = {
      {"the stored paper, 8.5 x 11 in on an A4 queue", 1, 612, 792},
      {"switch off: the queue's A4", 0, 595.3, 841.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cups_->clearPdfs();
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    // The PDF printer keeps the identity of ASCII glyphs only: the texts looked for are ASCII.
    InvoiceFolder::setItemText(0, "INVOICE");
    InvoiceFolder::add({.tax = 0});
    InvoiceFolder::save({.lines = {Line{.hinmei = "ITEM-A", .baika = 4800}}});
    Typ_PrintText name;
    name.Text = kQueue;
    ASSERT_TRUE(Fnc_WriteSeikyuText(Sprint2Rec_PrinterName, name));
    Typ_SeikyuLayout paper;
    paper.Flag[0] = c.paperSwitch;
    paper.Value[0] = 8.5f;
    paper.Value[1] = 11.0f;
    ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, paper));
    invoice::RunHost host;

    // Where the run puts each text.
    plat::RecordingPage& rp = plat::installRecordingPage({.printers = {kQueue}, .defaultPrinter = kQueue,
                                                         .paperWidth = 8.27, .paperHeight = 11.69});
    ASSERT_EQ(invoice::runInvoices({"2009/02/28", "2009/03/05", "", ""}, host).end,
              invoice::RunOutcome::End::Finished);
    ASSERT_EQ(rp.documents.size(), 1u);
    const plat::RecordedPageContent expected = rp.documents[0].pages.at(0);

    plat::setPrinter(plat::makePrinterPage());
    const invoice::RunOutcome out = invoice::runInvoices({"2009/02/28", "2009/03/05", "", ""}, host);
    plat::setPrinter(nullptr);
    ASSERT_EQ(out.end, invoice::RunOutcome::End::Finished) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    const auto pdfs = cups_->waitForPdfs(1, 90000);
    ASSERT_EQ(pdfs.size(), 1u) << cups_->logTail();

    const slipfix::PdfSheet sheet = slipfix::pdfSheet(pdfs[0]);
    EXPECT_EQ(sheet.pages, 1);
    EXPECT_NEAR(sheet.width, c.widthPt, 1.0);
    EXPECT_NEAR(sheet.height, c.heightPt, 1.0);
    const auto words = slipfix::pdfWords(pdfs[0]);
    const double tol = 0.5 * slipfix::kPointsPerMm;
    for (const std::string want : {"INVOICE", "ITEM-A", "4,800"}) {
      SCOPED_TRACE(want);
      const plat::RecordedText* r = recorded(expected, want);
      ASSERT_NE(r, nullptr);
      // The page total and the line amount read alike: the one at the recorded place counts.
      const auto w = std::find_if(words.begin(), words.end(), [&](const slipfix::PdfWord& w) {
        return w.text == want && std::abs(w.yMin - r->y * 72) <= tol;
      });
      ASSERT_NE(w, words.end());
      const std::string printedText = r->text;
      const double lead = (printedText.size() - Fnc_CutAtNulAndTrim(printedText, 2).size()) * r->font.points / 2;
      EXPECT_NEAR(w->xMin, r->x * 72 + lead, tol);
    }
  }
}
