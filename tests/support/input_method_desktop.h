#pragma once
// A desktop of a test's own for input-method tests: a virtual X server (Xvfb), a D-Bus session bus
// and fcitx5 or ibus with the Japanese engine anthy, in a temporary folder. The constructor points
// DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR (and for ibus IBUS_ADDRESS) of this process
// at them. The input method and this process (the program under test, with the input method's Qt
// frontend and the commands that ask the input method) get a home of their own there, HOME and the
// XDG folders, for as long as the object lives: whatever the input method's parts write goes there,
// and the home of whoever runs the test is left as it was. Everything started is stopped, the
// variables set back and the folder removed when the object ends (or with the test process); so is
// the X servers' socket folder in /tmp where the virtual X server made it.
//
// The engine is set up as a Japanese clerk has it: anthy in hiragana.
//
// anthy converts in-process and runs as root, as CI does; mozc's conversion server refuses to run
// as root and leaves fcitx5 waiting for it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// Runs a command to its end and gives what it printed (trimmed); nullopt when it failed.
std::optional<std::string> runCommand(const std::vector<std::string>& argv);

class InputMethodDesktop {
 public:
  enum class Kind { Fcitx5, Ibus };
  // qtPluginDir: Qt's plugin folder, where the input method's Qt frontend must be.
  InputMethodDesktop(Kind kind, const std::string& qtPluginDir);
  ~InputMethodDesktop();
  InputMethodDesktop(const InputMethodDesktop&) = delete;
  InputMethodDesktop& operator=(const InputMethodDesktop&) = delete;

  // Empty when the desktop runs; otherwise what this machine lacks or what failed.
  const std::string& missing() const { return missing_; }

 private:
  static std::string ibusAddress(const std::string& folder, const std::string& display);
  bool startAll();
  std::string startReporting(const std::vector<std::string>& argv, const std::string& logName);
  static void stop(int pid);
  std::string log(const std::string& name) const;
  bool fail(const std::string& why);

  Kind kind_;
  TempDir dir_;
  std::vector<int> started_;
  std::string missing_, failure_;
  // This process's variables as they were before the desktop gave it its home.
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

}  // namespace testsupport
