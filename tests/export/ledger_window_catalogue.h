#pragma once
// The customer and product export window as the desktop checks open it.
#include <QComboBox>

#include "export/ui/ledger_export_window.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/registered_folder.h"
#include "tests/support/window_catalogue.h"

namespace exporttest {

// An export window for the desktop checks, on a registered data folder of its own, with search
// item k chosen.
inline testsupport::OpenedWindow openedLedgerWindow(exportui::LedgerExportSpec spec, int k) {
  struct Folder {
    testsupport::RegisteredFolder folder;
    testsupport::MessageBoxRecorder boxes;
  };
  auto f = std::make_shared<Folder>();
  const QString exe = QString::fromStdString(f->folder.dir.file(spec.caption));
  auto w = std::make_unique<exportui::LedgerExportWindow>(std::move(spec), exe);
  auto* win = w.get();
  testsupport::OpenedWindow o = testsupport::shownActive(f, std::move(w));
  if (o.window) win->ctl<QComboBox>(u"Cmb_SearchItem")->setCurrentIndex(k);
  return o;
}

}  // namespace exporttest
