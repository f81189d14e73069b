// The product window on a ledger that a crashed rebuild left marked: reading a product by its
// number and paging each say that the search keys are damaged and leave the screen as it was,
// instead of clearing it for a new product or doing nothing without a word.
#include <gtest/gtest.h>

#include <functional>

#include "tests/product_ledger/ui/pratmoor_fixture.h"
#include "tests/support/rebuild_mark_file.h"

using namespace pratmoor;

namespace {

TEST(DamagedKeys, NumberBoxAndPagingSayTheKeysAreDamagedAndKeepTheScreen) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::add("00012", "角材");
  Folder::add("00020", "合板");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(0)->setFocus();
  enter("00012");
  ASSERT_EQ(box(*w, 1), "角材");
  testsupport::leaveRebuildMark(idx::Ledger::Products);

  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"number typed", [&] {
         w->Text1(0)->setFocus();
         w->Text1(0)->selectAll();
         enter("00020");
       }},
      {"next", [&] { press(Qt::Key_F10); }},
      {"previous", [&] { press(Qt::Key_F9); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    c.act();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_EQ(w->CurRecodeNo, 1);
    EXPECT_EQ(box(*w, 1), "角材");
  }
}

}  // namespace
