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
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/gui_keys.h"
#include "tests/support/msgbox_recorder.h"

namespace dornhelm {

using testsupport::enter;
using testsupport::focused;
using testsupport::focusedName;
using testsupport::press;
using testsupport::type;
using testsupport::typeText;

// The window on the folder, shown and active with the focus in box 0. The files the fixture opened
// are closed first: the window opens its own.
inline std::unique_ptr<SFrm_Main> openWindow(Folder& folder) {
  Fnc_CloseAllFiles();
  clearDataPaths();
  auto w = std::make_unique<SFrm_Main>(QString::fromStdString(folder.dir.file("Dornhelm")));
  if (!w->showForm()) return nullptr;
  w->activateWindow();
  EXPECT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
  return w;
}

// Lets `keys` drive the dialog of type D that `trigger` opens, once it has the focus, then gives the
// window the focus back (offscreen nothing else does); false when no such dialog showed up.
template <class D>
bool inDialog(QWidget& window, const std::function<void()>& trigger, const std::function<void(D&)>& keys) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<D*>(t); d && d->isVisible() && d->isLoaded()) {
        seen = true;
        d->activateWindow();
        EXPECT_TRUE(processUntil([&] { return d->isActiveWindow() && QApplication::focusWidget(); }));
        keys(*d);
        if (d->isLoaded()) d->unload();
      }
  });
  trigger();
  // The look for the dialog runs before this returns, also when nothing opened.
  QCoreApplication::processEvents();
  window.activateWindow();
  EXPECT_TRUE(processUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); }));
  return seen;
}

inline QString box(SFrm_Main& w, int i) { return w.Text1(i)->text(); }

}  // namespace dornhelm
