// The print tests' own scheduler (tests/support/private_cups.h). Its filters run as the lp user, so
// its folder must be one lp can reach wherever the clone lies: under a home folder of mode 0700 every
// job used to fail in its filters, the PDF printer wrote a blank A4 page, and the print tests
// reported a paper-size mismatch a minute and a half later. A job the scheduler fails now ends the
// wait at once, with the scheduler's own words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "tests/support/private_cups.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateCups, TheFiltersUserReachesTheSchedulersFolderAndItGoesWithTheScheduler) {
  std::string folder;
  {
    testsupport::PrivateCups cups;
    ASSERT_TRUE(cups.ok()) << cups.error();
    folder = cups.folder();
    // Every folder from the root down to the scheduler's own can be passed by another user.
    for (fs::path p = folder;; p = p.parent_path()) {
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
      EXPECT_TRUE(st.st_mode & S_IXOTH) << p << " is closed to the lp user";
      if (p == p.root_path()) break;
    }
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(PrivateCups, AJobTheSchedulerFailsEndsTheWaitWithTheSchedulersReason) {
  testsupport::PrivateCups cups;
  ASSERT_TRUE(cups.ok()) << cups.error();
  ASSERT_EQ(cups.addPdfQueue("Office", "A4"), "");
  // A PDF whose body is damaged: the first filter gives up on it, and the backend still writes a
  // blank page.
  testsupport::TempDir dir;
  const std::string damaged = dir.file("damaged.pdf");
  testsupport::writeFileBytes(damaged, "%PDF-1.4\n1 0 obj\n<< /Type /Catalog\n");
  const auto sent = testsupport::runTool(
      "lp", {"-h", cups.socket(), "-d", "Office", "-o", "document-format=application/pdf", damaged});
  ASSERT_EQ(sent.code, 0) << sent.output;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cups.waitForPdfs(1, 90000), std::vector<std::string>{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  const auto errors = cups.jobErrors();
  ASSERT_FALSE(errors.empty());
  const std::string why = cups.logTail();
  EXPECT_EQ(why.rfind("the scheduler failed a job:\n  " + errors[0], 0), 0u) << why;
}

}  // namespace
