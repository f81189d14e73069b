// Real prints: slips with the widest values go by device name through the printer page (QPrinter,
// spooled with lp) to queues of the PDF printer on a CUPS scheduler of the test's own, and the PDFs
// that come out must show every field whole where the recording page puts it. The machine's
// scheduler and queues are never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "common/slipprint/printdenpyo.h"
#include "platform/print/page.h"
#include "tests/common/slipprint/pdf_check.h"
#include "tests/common/slipprint/slip_fixture.h"
#include "tests/common/slipprint/widest_slip.h"
#include "tests/support/build_paths.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/private_cups.h"

namespace {

// A queue set up as a slip printer's is, on the form's paper, and an office printer's on A4.
const std::string kSlipQueue = "SlipForm";
const std::string kOfficeQueue = "OfficeA4";
constexpr float kFontPoints = 11;

class RealPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_ = std::make_unique<testsupport::PrivateCups>();
    if (!cups_->ok()) return;
    queueProblem_ = cups_->addPdfQueue(kSlipQueue, "w792h360");
    if (queueProblem_.empty()) queueProblem_ = cups_->addPdfQueue(kOfficeQueue, "A4");
  }
  static void TearDownTestSuite() { cups_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(cups_->ok()) << cups_->error();
    ASSERT_EQ(queueProblem_, "");
    cups_->clearPdfs();
  }
  void TearDown() override { plat::setPrinter(nullptr); }

  static std::unique_ptr<testsupport::PrivateCups> cups_;
  static std::string queueProblem_;
};
std::unique_ptr<testsupport::PrivateCups> RealPrint::cups_;
std::string RealPrint::queueProblem_;

// Prints the slip through the driver as the programs do; true when it printed whole.
bool printSlip(std::uint8_t type, std::int32_t rec) {
  if (!Fnc_LoadPrintInfo(type) || !Fnc_PrinterReady()) return false;
  const bool whole = Fnc_PrintDenpyo(rec);
  return Fnc_PrintEnd() && whole;
}

struct Case {
  const char* name;
  std::uint8_t type;
  int lines;
  std::string queue;
  bool paperSwitch;
  const char* picture;  // the PNG left in the screenshot folder, or none
};

// Every field of both forms, up to column 108, comes out whole and in its cell, with the paper
// switch off on a queue set up with the form's paper and on with an A4 queue. A type 1 slip holds
// six lines at most: its form has six line rows and the save refuses more.
TEST_F(RealPrint, WidestSlipsPrintWholeAtTheirCellsWithThePaperSwitchOffAndOn) {
  const Case cases[] = {
      {"type 1, the queue's paper", 0, 6, kSlipQueue, false, "slip_type1_queue_paper"},
      {"type 1, the settings' paper on an A4 queue", 0, 6, kOfficeQueue, true, "slip_type1_settings_paper"},
      {"type 2, the queue's paper", 1, 9, kSlipQueue, false, nullptr},
      {"type 2, the settings' paper on an A4 queue", 1, 9, kOfficeQueue, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cups_->clearPdfs();
    slipfix::Folder folder;
    slipfix::Settings s;
    s.printer = c.queue;
    s.font.FontSize = kFontPoints;
    s.font.PaperSizeAssign = c.paperSwitch ? 1 : 0;
    s.font.DenpyoNoPos = 1;
    s.font.Align = {1, 1, 1, 1, 1};
    folder.put(c.type, s);
    const std::int32_t rec = folder.putSlip(slipfix::widestHead(c.type), slipfix::widestLines(c.lines));

    // The contract: the same print on a recording page of the form's paper.
    plat::RecordingPage& rp =
        plat::installRecordingPage({.printers = {c.queue}, .defaultPrinter = c.queue, .paperWidth = 11, .paperHeight = 5});
    ASSERT_TRUE(printSlip(c.type, rec));
    ASSERT_EQ(rp.endedDocuments(), 1u);
    const plat::RecordedPageContent expected = rp.documents[0].pages.at(0);

    testsupport::MessageBoxRecorder boxes;
    plat::setPrinter(plat::makePrinterPage());
    ASSERT_TRUE(printSlip(c.type, rec)) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    plat::setPrinter(nullptr);
    const auto pdfs = cups_->waitForPdfs(1, 90000);
    ASSERT_EQ(pdfs.size(), 1u) << cups_->logTail();

    const slipfix::PdfSheet sheet = slipfix::pdfSheet(pdfs[0]);
    EXPECT_EQ(sheet.pages, 1);
    EXPECT_NEAR(sheet.width, 11 * 72, 1.0);
    EXPECT_NEAR(sheet.height, 5 * 72, 1.0);
    for (const std::string& p : slipfix::mismatches(slipfix::pdfWords(pdfs[0]), expected, kFontPoints))
      ADD_FAILURE() << p;
    for (const std::string& p : slipfix::inkMismatches(slipfix::rasterOf(pdfs[0], 200), expected, kFontPoints, 1.0 / 6))
      ADD_FAILURE() << p;

    if (c.picture) {
      std::filesystem::create_directories(SCREENSHOT_DIR);
      const auto r = testsupport::runTool(
          "pdftoppm", {"-png", "-r", "100", "-singlefile", pdfs[0], std::string(SCREENSHOT_DIR) + "/" + c.picture});
      EXPECT_EQ(r.code, 0) << r.output;
    }
  }
}

// The program keeps one printer page for its run. A slip printed with the paper switch on asks for
// the form's paper; the next one, of a type whose switch is off, gets the queue's paper again
// instead of inheriting the last request.
TEST_F(RealPrint, TheQueuesPaperComesBackWhenThePaperSwitchIsOff) {
  slipfix::Folder folder;
  for (std::uint8_t type : {0, 1}) {
    slipfix::Settings s;
    s.printer = kOfficeQueue;
    s.font.PaperSizeAssign = type == 0 ? 1 : 0;
    folder.put(type, s);
  }
  Typ_DenpyoHead h = slipfix::widestHead(0);
  const std::int32_t first = folder.putSlip(h, {});
  h.Flag[2] = 1;
  const std::int32_t second = folder.putSlip(h, {});

  testsupport::MessageBoxRecorder boxes;
  plat::setPrinter(plat::makePrinterPage());
  ASSERT_TRUE(printSlip(0, first));
  ASSERT_EQ(cups_->waitForPdfs(1, 90000).size(), 1u) << cups_->logTail();
  // The second slip's numbers on the right do not fit A4: not whole, but printed.
  EXPECT_FALSE(printSlip(1, second));
  plat::setPrinter(nullptr);
  const auto pdfs = cups_->waitForPdfs(2, 90000);
  ASSERT_EQ(pdfs.size(), 2u) << cups_->logTail();
  std::vector<std::pair<int, int>> sizes;
  for (const std::string& pdf : pdfs) {
    const slipfix::PdfSheet sheet = slipfix::pdfSheet(pdf);
    sizes.emplace_back(int(std::lround(sheet.width)), int(std::lround(sheet.height)));
  }
  std::sort(sizes.begin(), sizes.end());
  const std::vector<std::pair<int, int>> want{{595, 842}, {792, 360}};
  EXPECT_EQ(sizes, want);
}

}  // namespace
