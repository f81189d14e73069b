// The printing page on a queue of a CUPS scheduler of the test's own (the machine's scheduler and
// queues are never touched), in a program of its own: a print page made earlier in the process
// would not find the queues of a scheduler started after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/print/page.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/private_cups.h"

namespace {

constexpr const char* kLines[] = {"請求書", "ＡＢＣ商店御中"};

void printTwoLines(plat::Page& page) {
  ASSERT_TRUE(page.setFont({"ＭＳ 明朝", 12.0}));
  ASSERT_TRUE(page.drawText(1.0, 1.5, kLines[0]));
  ASSERT_TRUE(page.drawText(2.5, 3.0, kLines[1]));
}

// A job whose spool file the disk could not hold whole is refused before it reaches the queue,
// which would print a cut or empty document; the next job prints.
TEST(PrinterPage, AJobTheDiskCannotHoldIsNotSent) {
  testsupport::PrivateCups cups;
  ASSERT_TRUE(cups.ok()) << cups.error();
  ASSERT_EQ(cups.addPdfQueue("Slip", "w792h360"), "");
  auto page = plat::makePrinterPage();
  ASSERT_TRUE(page->selectPrinter("Slip"));
  printTwoLines(*page);
  {
    testsupport::FileSizeLimit full(4096);  // the fonts alone take more
    EXPECT_FALSE(page->endDocument());
  }
  EXPECT_FALSE(page->documentOpen());

  printTwoLines(*page);
  ASSERT_TRUE(page->endDocument());
  const auto pdfs = cups.waitForPdfs(1, 90000);
  ASSERT_EQ(pdfs.size(), 1u) << cups.logTail();
  const testsupport::ToolResult text = testsupport::runTool("pdftotext", {pdfs[0], "-"});
  ASSERT_EQ(text.code, 0) << text.output;
  for (const char* l : kLines) EXPECT_NE(text.output.find(l), std::string::npos) << l;
  EXPECT_EQ(cups.jobErrors(), std::vector<std::string>{});
}

}  // namespace
