/*
 * Takes a loading main window through its start-up steps in order, ending the program at the first
 * that fails.
 */
#include "common/foundation/ui/main_window_start.h"

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/prev_instance.h"
#include "platform/gui/form.h"

bool Fnc_StartMainWindow(form::Form& window, const QString& exePath, StartupFileSets files) {
  if (Fnc_ActivatePrevInstance(&window, exePath)) {
    window.endProgram();
    return false;
  }
  window.setWindowIcon(SFrm_Icon());
  Gbl_AppTitle = window.windowTitle();
  // The short circuit keeps the files from being opened when the data folder could not be set.
  if (!Fnc_SetDataPaths(false) || !openStartupFileSets(files.products, files.customers, files.slips)) {
    window.endProgram();
    return false;
  }
  return true;
}
