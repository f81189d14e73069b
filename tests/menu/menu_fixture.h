#pragma once
// A program folder with launcher files for the window tests: menu files written from a few
// numbers, item files from lines, and the messages answered and recorded.
#include <QString>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/menu_files.h"
#include "menu/menu_settings.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

struct MenuSpec {
  int rows = 3, cols = 2;
  std::string caption = "メインメニュー";
  std::string title = "タイトル";
  bool titleLeft = false, titleCenter = true;
  int scaleWidth = 600, scaleHeight = 400;
  int windowWidth = 606, windowHeight = 425;
  int positionKind = 0;
};

// A version 4 menu file: buttons 100 x 40 units, gaps 10 and 20, grid at (50, 30).
inline std::string menuDat(const MenuSpec& m) {
  auto n = [](long v) { return std::to_string(v); };
  std::vector<std::string> items = {"メニューファイルの設定", "4", n(m.rows), n(m.cols), "50", "30", "0", "0", "40",
                                    "100", "10", "20", "0", "65535", "ＭＳ 明朝", "11", "False", "False",
                                    m.title, "ＭＳ 明朝", "14", "False", "False", "0",
                                    m.titleLeft ? "True" : "False", m.titleCenter ? "True" : "False", "350", "30",
                                    "24", "80", m.caption, "15790320", n(m.scaleHeight), n(m.scaleWidth),
                                    n(m.windowHeight), n(m.windowWidth), n(m.positionKind)};
  std::string s;
  for (const auto& i : items) s += "\"" + i + "\"\r\n";
  return s;
}

class MenuFolder {
 public:
  MenuFolder() {
    setenv(plat::kProgramDirEnv, dir.path().c_str(), 1);
    // The single-instance lock file goes with the folder.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setLauncherName("Menu");
    Gbl_MenuLayout = {};
    Gbl_MenuItem = {};
    menuSettings() = MenuSettings{};
  }
  ~MenuFolder() {
    unsetenv(plat::kProgramDirEnv);
    unsetenv("XDG_RUNTIME_DIR");
    setLauncherName("");
  }
  void write(const std::string& name, const std::string& text) {
    testsupport::writeFileBytes(programDir_ + "/" + name, plat::sjis::encode(text));
  }
  // Another program folder (inside dir) for the launcher and for the files written from here on.
  void moveProgramDir(const std::string& path) {
    programDir_ = path;
    setenv(plat::kProgramDirEnv, path.c_str(), 1);
  }
  void menu(const std::string& base, const MenuSpec& m, const std::vector<std::string>& lines) {
    write(base + ".DAT", menuDat(m));
    std::string smn = "メニュー項目の設定,2\r\n";
    for (const auto& l : lines) smn += l + "\r\n";
    write(base + ".SMN", smn);
  }
  // The single-instance key of the window tests: the first window of the test process takes it,
  // later ones of the same process find it theirs already; other test processes have their own.
  static QString instanceKey() { return QStringLiteral("launcher window tests %1").arg(::getpid()); }

  testsupport::TempDir dir;
  testsupport::MessageBoxRecorder boxes;

 private:
  std::string programDir_ = dir.path();
};
