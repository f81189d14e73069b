// The print command on a real print system: a queue of the PDF printer on a CUPS scheduler of the
// test's own, set up with A4 paper, narrower than the 11 in form. What fits is printed in place,
// nothing of a number that does not fit is, and the slip is reported as not printed and not marked.
#include <gtest/gtest.h>

#include "common/foundation/records_slip.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/print/page.h"
#include "tests/common/slipprint/pdf_check.h"
#include "tests/common/slipprint/widest_slip.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/private_cups.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

const std::string kQueue = "OfficeA4";
constexpr double kA4Width = 210 / 25.4, kA4Height = 297 / 25.4;
constexpr int kPushedItem = 9;  // 相手伝票番号, 11 digits from column 49 of row 6
constexpr int kPushMm = 60;     // its last digits then lie past the A4 sheet's edge (8.27 in)

void putPrintSettings() {
  Typ_PrintText printer;
  printer.Text = kQueue;
  EXPECT_TRUE(Fnc_WritePrintText(Kanri2Rec_Printer1, printer, kFileKanri2));
  Typ_PrintFont font;
  font.FontName = "ＭＳ 明朝";
  font.FontSize = 11;
  font.PaperSizeAssign = 0;  // the queue's paper
  font.PaperWidth = 11;
  font.PaperHeight = 5;
  font.DenpyoNoPos = 1;
  font.Align = {1, 1, 1, 1, 1};
  EXPECT_TRUE(Fnc_WritePrintFont(Kanri2Rec_Font1, font, kFileKanri2));
  Typ_PrintCoord coord;
  coord.Offset.fill(Typ_PrintCoord::kNoShift);
  coord.Offset[kPushedItem] = std::uint8_t(Typ_PrintCoord::kNoShift + kPushMm);
  EXPECT_TRUE(Fnc_WritePrintCoord(Kanri2Rec_Coord1, coord, kFileKanri2));
}

// Gives the stored slip the widest values, keeping what ties it to its indexes and counts.
void widenStoredSlip(std::int32_t rec) {
  const Typ_DenpyoHead stored = Folder::head(rec);
  Typ_DenpyoHead h = slipfix::widestHead(0);
  h.DenpyoNo = stored.DenpyoNo;
  h.DenpyoNoText = stored.DenpyoNoText;
  h.TokuisakiRecNo = stored.TokuisakiRecNo;
  h.SeikyuDate = stored.SeikyuDate;
  h.Flag = stored.Flag;
  const auto lines = slipfix::widestLines(6);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    h.MeisaiRecNo[i] = std::int32_t(i + 1);
    ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, std::int32_t(i + 1), lines[i]));
  }
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
}

TEST(RealPrinter, F4OnAnA4QueueLeavesOffTheNumbersThatDoNotFitAndDoesNotMarkTheSlip) {
  testsupport::PrivateCups cups;
  ASSERT_TRUE(cups.ok()) << cups.error();
  ASSERT_EQ(cups.addPdfQueue(kQueue, "A4"), "");
  plat::setPrinter(nullptr);  // the program's own printer page, made on first use

  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::add(Customer{});
  Folder::add(Product{});
  Folder::setItem(KanriRec_Winfo, 55, 0);  // no print right after the save
  putPrintSettings();
  auto w = openOnSavedSlip(folder, boxes);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  widenStoredSlip(1);

  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  press(Qt::Key_F4);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, kMsgPrintFailed);
  EXPECT_EQ(boxes.shown[1].icon, MsgIcon::Critical);
  EXPECT_EQ(Folder::head(1).Flag[0], 0) << "a slip that did not print whole is marked printed";
  plat::setPrinter(nullptr);

  const auto pdfs = cups.waitForPdfs(1, 90000);
  ASSERT_EQ(pdfs.size(), 1u) << cups.logTail();
  const slipfix::PdfSheet sheet = slipfix::pdfSheet(pdfs[0]);
  EXPECT_NEAR(sheet.width, kA4Width * 72, 1.0);
  EXPECT_NEAR(sheet.height, kA4Height * 72, 1.0);

  // The contract: the same slip on a recording page with the queue's A4 paper.
  plat::RecordingPage& rp = plat::installRecordingPage(
      {.printers = {kQueue}, .defaultPrinter = kQueue, .paperWidth = kA4Width, .paperHeight = kA4Height});
  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  ASSERT_TRUE(Fnc_PrinterReady());
  EXPECT_FALSE(Fnc_PrintDenpyo(1));
  Fnc_PrintEnd();
  ASSERT_EQ(rp.endedDocuments(), 1u);
  const plat::RecordedPageContent expected = rp.documents[0].pages.at(0);
  plat::setPrinter(nullptr);

  const auto words = slipfix::pdfWords(pdfs[0]);
  for (const std::string& p : slipfix::mismatches(words, expected, 11)) ADD_FAILURE() << p;
  for (const std::string& p : slipfix::inkMismatches(slipfix::rasterOf(pdfs[0], 200), expected, 11, 1.0 / 6))
    ADD_FAILURE() << p;

  // Beside the contract, in plain terms: the fields left of the edge are there in their cells, and
  // no digit of the pushed number (nor of the amounts straddling the edge) reached the paper.
  struct Field {
    const char* text;
    int row, column;
  };
  for (const Field& f : {Field{"876543", 6, 61}, Field{"9876", 6, 41}, Field{"123456789012", 6, 28}}) {
    const auto it = std::find_if(words.begin(), words.end(), [&](const slipfix::PdfWord& w) { return w.text == f.text; });
    ASSERT_NE(it, words.end()) << f.text;
    EXPECT_NEAR(it->xMin, f.column * 7.2, 0.5 * slipfix::kPointsPerMm) << f.text;
    EXPECT_NEAR(it->yMin, f.row * 12.0, 0.5 * slipfix::kPointsPerMm) << f.text;
  }
  const double pushedLeft = (49 / 10.0 + kPushMm * 0.039375) * 72;
  for (const slipfix::PdfWord& w : words)
    EXPECT_FALSE(std::abs(w.yMin - 6 * 12.0) < 2 && w.xMax > pushedLeft) << "\"" << w.text << "\" at x " << w.xMin;
  for (const slipfix::PdfWord& w : words) EXPECT_LT(w.xMax, kA4Width * 72 + 0.5) << w.text;
}

}  // namespace
