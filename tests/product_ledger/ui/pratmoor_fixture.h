#pragma once
// The product window opened on a data folder made by the management program's registration, and
// driven by keys.
#include <QApplication>
#include <QLineEdit>
#include <memory>

#include "product_ledger/ui/main_window.h"
#include "tests/customer_ledger/ui/ledger_window_fixture.h"
#include "tests/product_ledger/product_fixture.h"
#include "tests/support/gui_keys.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/msgbox_recorder.h"

namespace pratmoor {

using namespace ledgertest;

// The window on the folder, shown and active with the focus in box 0.
inline std::unique_ptr<SFrm_Main> openWindow(Folder& folder) {
  return openWindowOf<SFrm_Main>(folder.dir.file("Pratmoor"));
}

}  // namespace pratmoor
