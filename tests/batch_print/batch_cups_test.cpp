// A real batch run: both slip types printed through the printer page (QPrinter) to queues of the
// PDF printer on a CUPS scheduler of the test's own, each type on the printer its record names by
// device name. Each type's PDF holds one page a slip, and its words sit where the recording page
// put the same run's fields.
#include <gtest/gtest.h>

#include <memory>

#include "batch_print/batch_run.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/print/page.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/common/slipprint/pdf_check.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/private_cups.h"

using batchtest::BatchFolder;

namespace {

const std::string kQueue1 = "Turnaround1", kQueue2 = "Turnaround2";

BatchDisplay answeringOk() {
  BatchDisplay d;
  d.confirm = [](const std::string&, const std::string&) { return 1; };
  return d;
}

}  // namespace

TEST(BatchRealPrint, EachTypesSlipsComeOutOfItsOwnQueueAtTheirFields) {
  testsupport::PrivateCups cups;
  ASSERT_TRUE(cups.ok()) << cups.error();
  ASSERT_EQ(cups.addPdfQueue(kQueue1, "w792h360"), "");
  ASSERT_EQ(cups.addPdfQueue(kQueue2, "w792h360"), "");
  testsupport::MessageBoxRecorder boxes;
  BatchFolder f;
  BatchFolder::setPrinter(0, kQueue1);
  BatchFolder::setPrinter(1, kQueue2);
  // The PDF printer keeps the identity of ASCII glyphs only: the lines are named in ASCII.
  BatchFolder::save({0, "20240103", "P-101", 2, "ITEM-A"});
  BatchFolder::save({1, "20240104", "P-102", 1, "ITEM-B"});
  BatchFolder::save({0, "20240105", "P-103", 1, "ITEM-C"});

  // The contract: the same run on a recording page of the form's paper.
  plat::RecordingPage& rp = plat::installRecordingPage(
      {.printers = {kQueue1, kQueue2}, .defaultPrinter = kQueue1, .paperWidth = 11, .paperHeight = 5});
  Fnc_RunBatchPrint({2, "2024/01/01", "2024/01/31", 0, 0}, answeringOk());
  ASSERT_EQ(rp.endedDocuments(), 2u);
  const auto recorded = rp.documents;

  // Reissue through the real page.
  boxes.shown.clear();
  plat::setPrinter(plat::makePrinterPage());
  Fnc_RunBatchPrint({2, "2024/01/01", "2024/01/31", 1, 0}, answeringOk());
  plat::setPrinter(nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "印刷が終了しました。");
  const auto pdfs = cups.waitForPdfs(2, 120000);
  ASSERT_EQ(pdfs.size(), 2u) << cups.logTail();

  Typ_PrintFont font;
  ASSERT_TRUE(Fnc_ReadPrintFont(Kanri2Rec_Font1, font, kFileKanri2));
  // The file names do not keep the order of the jobs: each PDF is told by its first line's name.
  const struct {
    int pages;
    const char* word;
  } want[] = {{2, "ITEM-A1"}, {1, "ITEM-B1"}};
  auto has = [](const std::vector<slipfix::PdfWord>& words, const std::string& text) {
    return std::any_of(words.begin(), words.end(), [&](const slipfix::PdfWord& w) { return w.text == text; });
  };
  std::vector<bool> seen(2, false);
  for (const std::string& pdf : pdfs) {
    SCOPED_TRACE(pdf);
    const auto words = slipfix::pdfWords(pdf);
    const std::size_t k = has(words, want[1].word) ? 1 : 0;
    seen[k] = true;
    const slipfix::PdfSheet sheet = slipfix::pdfSheet(pdf);
    EXPECT_EQ(sheet.pages, want[k].pages);
    EXPECT_NEAR(sheet.width, 11 * 72, 1.0);
    EXPECT_NEAR(sheet.height, 5 * 72, 1.0);
    EXPECT_TRUE(has(words, want[k].word)) << want[k].word;
    for (const std::string& p : slipfix::mismatches(words, recorded[k].pages.at(0), font.FontSize)) ADD_FAILURE() << p;
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "one PDF a slip type";
}
