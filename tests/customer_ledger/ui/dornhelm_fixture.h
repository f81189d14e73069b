#pragma once
// The customer window opened on a data folder made by the management program's registration, and
// driven by keys.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <memory>

#include "customer_ledger/ui/main_window.h"
#include "tests/customer_ledger/customer_fixture.h"
#include "tests/customer_ledger/ui/ledger_window_fixture.h"
#include "tests/support/gui_keys.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/msgbox_recorder.h"

namespace dornhelm {

using namespace ledgertest;

// The window on the folder, shown and active with the focus in box 0.
inline std::unique_ptr<SFrm_Main> openWindow(Folder& folder) {
  return openWindowOf<SFrm_Main>(folder.dir.file("Dornhelm"));
}

}  // namespace dornhelm
