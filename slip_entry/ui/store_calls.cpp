// The window's save and deletion: the slip core's, with what the window does around them.
#include <QAction>
#include <QLineEdit>

#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_save.h"
#include "slip_entry/ui/main_window.h"

// A save refused for a required item leaves the box of that item to be focused once the save step
// is over.
bool SFrm_Main::Fnc_DenpyouWrite4() {
  NecessaryCheck missing;
  const bool saved = ::Fnc_DenpyouWrite4(Gbl_DenpyoRecodeNo, &missing);
  if (!saved && missing.NecessaryCheckNo != -1) {
    const SlipBox b = requiredItemBox(missing);
    focusAfterSave_ = {b.area, b.index};
  }
  return saved;
}

bool SFrm_Main::Fnc_DenpyouDelete() {
  if (!::Fnc_DenpyouDelete(Gbl_DenpyoRecodeNo)) return false;
  if (QAction* a = menu(u"MENU_ChangeCode")) a->setEnabled(false);
  Fnc_SetDispReadData();
  setButtonBarEnabled(true);
  Text1()->setFocus(Qt::OtherFocusReason);
  return true;
}
