// The launcher's windows for the desktop checks: the launcher with the shipped start menu, and its
// own message box with the longest of the launcher's messages and with its quit question.
#include "tests/support/build_paths.h"
#include "tests/support/window_catalogue.h"

#include <QPushButton>

#include "menu/menu_window.h"
#include "menu/msgbplus.h"
#include "tests/menu/menu_fixture.h"

namespace {

using testsupport::OpenedWindow;

OpenedWindow launcher() {
  auto folder = std::make_shared<MenuFolder>();
  for (const char* f : {"MENU.DAT", "MENU.SMN", "MENU2.DAT", "MENU2.SMN"})
    testsupport::writeFileBytes(folder->dir.file(f),
                                testsupport::readFileBytes(std::string(MENU_SHIPPED_DIR) + "/" + f));
  OpenedWindow opened =
      testsupport::shownActive(folder, std::make_unique<SFrm2_Menu>(QString(), MenuFolder::instanceKey()));
  // The first item focused, as a clerk's arrow key leaves it: the picture shows the focus look.
  if (opened.window) static_cast<SFrm2_Menu*>(opened.window)->button(0)->setFocus();
  return opened;
}

OpenedWindow message(const char* prompt, std::int16_t style) {
  auto folder = std::make_shared<MenuFolder>();
  return testsupport::shownActive(folder, launcherMessageWindow(prompt, style, "メインメニュー"));
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Menu", "SFrm2_Menu", launcher, {}, {{"txt_MenuNo", "メニュー番号"}}},
      // The box is heard by its title and described by its message, as the desktop's message box is.
      {"Menu", "Sfrm2_MsgBPlus", [] { return message(kMsgAlreadyRunning, 0); }, {},
       {{"Cmd_bt(0)", " OK "},
        {"Sfrm2_MsgBPlus", "メインメニュー", "メニューはすでに起動されています。\n同時に二つは起動できません。"}}},
      {"Menu", "Sfrm2_MsgBPlus-question", [] { return message(kMsgReallyQuit, 4); }, {},
       {{"Cmd_bt(0)", "はい(Y)"}, {"Cmd_bt(1)", "いいえ(N)"}, {"Sfrm2_MsgBPlus", "メインメニュー", "本当に終了しますか？"}}},
  };
  return all;
}
