// The product window on a ledger marked for a rebuild (tests/customer_ledger/ui/ledger_damaged_keys.h).
#include "tests/customer_ledger/ui/ledger_damaged_keys.h"

#include "tests/product_ledger/ui/pratmoor_fixture.h"

using namespace pratmoor;

TEST(DamagedKeys, NumberBoxAndPagingSayTheKeysAreDamagedAndKeepTheScreen) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::add("00012", "角材");
  // A second number after 00012 gives typing and paging another product to aim for.
  Folder::add("00020", "合板");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(0)->setFocus();
  // Puts a stored product on screen first, since a blank screen could not show that its content
  // was kept.
  enter("00012");
  ASSERT_EQ(box(*w, 1), "角材");
  // The lambda reads CurRecodeNo whenever it is called, not once beforehand.
  ledgertest::expectMarkedLedgerKeepsTheScreen(*w, boxes, idx::Ledger::Products, "00020",
                                               [&] { return w->CurRecodeNo; });
}
