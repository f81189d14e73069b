/*
 * Builds a fresh About box per call, destroyed when the handler returns.
 */
#include "common/foundation/ui/help_menu.h"

#include "common/foundation/ui/about.h"

void Mnu_Help_Sub_Click(QWidget* mainWindow, int index) {
  if (index != 0) return;
  SFrm_About about(mainWindow);
  about.showModal();
}
