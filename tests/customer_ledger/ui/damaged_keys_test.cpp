// The customer window on a ledger marked for a rebuild (tests/customer_ledger/ui/ledger_damaged_keys.h).
#include "tests/customer_ledger/ui/ledger_damaged_keys.h"

#include "tests/customer_ledger/ui/dornhelm_fixture.h"

using namespace dornhelm;

TEST(DamagedKeys, NumberBoxAndPagingSayTheKeysAreDamagedAndKeepTheScreen) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  // Saved first, 00012 becomes record 1, which the shared check requires on screen; 00020 becomes
  // record 2, the number typed over it.
  Folder::add("00012", "丸山商事");
  Folder::add("00020", "青山物産");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1(0)->setFocus();
  enter("00012");
  ASSERT_EQ(box(*w, 1), "丸山商事");
  // The lambda reads the window's record number afresh at each check, so a move to record 2 would
  // show.
  ledgertest::expectMarkedLedgerKeepsTheScreen(*w, boxes, idx::Ledger::Customers, "00020",
                                               [&] { return w->Gbl_TokuisakiRecodeNo; });
}
