#include "tests/support/input_method_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/build_paths.h"
#include "tests/support/child.h"

namespace testsupport {
namespace fs = std::filesystem;
namespace {

// Starts a program of ours, in a process group of its own so that whatever it starts ends with
// it, writing to the log file; outFd (when >= 0) is handed to the program as fd 3.
pid_t start(const std::vector<std::string>& argv, const std::string& log, int outFd = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that crashes takes its desktop with it
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (outFd >= 0) ::dup2(outFd, 3);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

}  // namespace

std::optional<std::string> runCommand(const std::vector<std::string>& argv) {
  int p[2];
  if (::pipe(p) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::close(p[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(p[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

namespace {

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Reads what a program wrote to its end of a pipe, waiting up to a bound.
std::string readLine(int fd, int boundMs) {
  std::string line;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return line;
}

}  // namespace

InputMethodDesktop::InputMethodDesktop(Kind kind, const std::string& qtPluginDir) : kind_(kind) {
  const bool fcitx5 = kind == Kind::Fcitx5;
  for (const char* p : {"Xvfb", "dbus-daemon", "xdotool", fcitx5 ? "fcitx5" : "ibus-daemon", fcitx5 ? "fcitx5-remote" : "ibus"})
    if (!onPath(p)) {
      missing_ = std::string(p) + " is not installed (scripts/setup.sh installs it)";
      return;
    }
  const fs::path plugin =
      fs::path(qtPluginDir) / "platforminputcontexts" /
      (fcitx5 ? "libfcitx5platforminputcontextplugin.so" : "libibusplatforminputcontextplugin.so");
  if (!fs::exists(plugin)) {
    missing_ = fcitx5 ? "fcitx5's Qt 6 frontend (fcitx5-frontend-qt6) is not installed"
                      : "Qt 6's ibus plugin is not installed";
    return;
  }
  if (!fs::exists(fcitx5 ? "/usr/share/fcitx5/inputmethod/anthy.conf" : "/usr/share/ibus/component/anthy.xml")) {
    missing_ = fcitx5 ? "fcitx5's anthy engine (fcitx5-anthy) is not installed"
                      : "ibus's anthy engine (ibus-anthy) is not installed";
    return;
  }
  if (!startAll()) missing_ = failure_;
}

InputMethodDesktop::~InputMethodDesktop() {
  for (auto it = started_.rbegin(); it != started_.rend(); ++it) stop(*it);
  for (auto& [name, value] : savedEnvironment_)
    value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

// The address ibus-daemon wrote for the display into its bus folder; "" before it did.
std::string InputMethodDesktop::ibusAddress(const std::string& folder, const std::string& display) {
  const std::string suffix = "-unix-" + display;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("IBUS_ADDRESS=", 0) == 0 && line.size() > 13) return line.substr(13);
  }
  return {};
}

bool InputMethodDesktop::startAll() {
  const std::string home = dir_.file("home"), runtime = dir_.file("runtime");
  fs::create_directories(home + "/.config/fcitx5");
  fs::create_directories(home + "/.config/ibus/bus");
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // The group a Japanese clerk has: the keyboard layout, then the Japanese engine.
  std::ofstream(home + "/.config/fcitx5/profile")
      << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=anthy\n\n"
         "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
         "[Groups/0/Items/1]\nName=anthy\nLayout=\n\n[GroupOrder]\n0=Default\n";
  // anthy in hiragana, as fcitx5's anthy starts and ibus's does not (its own start is Latin input),
  // in the settings file of the home, which ibus reads instead of the caller's dconf.
  fs::create_directories(home + "/.config/glib-2.0/settings");
  std::ofstream(home + "/.config/glib-2.0/settings/keyfile")
      << "[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n";
  // A bus of our own, with no service files: nothing on it is started by D-Bus activation.
  std::ofstream(dir_.file("bus.conf"))
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << dir_.file("bus")
      << "</listen><auth>EXTERNAL</auth>"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

  // On the abstract socket alone, which clients reach first: a socket in /tmp/.X11-unix would need
  // that folder, which the first of several servers started side by side makes and none of them can
  // tell when to remove.
  std::string display = startReporting(
      {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0", "1600x1200x24"}, "xvfb.log");
  if (display.empty()) return fail("Xvfb did not start: " + log("xvfb.log"));
  ::setenv("DISPLAY", (":" + display).c_str(), 1);
  std::string bus = startReporting(
      {"dbus-daemon", "--nofork", "--config-file=" + dir_.file("bus.conf"), "--print-address=3"}, "dbus.log");
  if (bus.empty()) return fail("dbus-daemon did not start: " + log("dbus.log"));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

  // The window's single-instance lock and Qt's runtime files go there too, not to /tmp.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The input method and this process get the home of the desktop until it ends: the input
  // method's Qt frontend and its commands (fcitx5-remote, ibus) make their folders in the home too.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  auto setFor = [&](auto& list, const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    list.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  };
  setFor(savedEnvironment_, "HOME", home);
  setFor(savedEnvironment_, "XDG_CONFIG_HOME", home + "/.config");
  setFor(savedEnvironment_, "XDG_DATA_HOME", home + "/.local/share");
  setFor(savedEnvironment_, "XDG_CACHE_HOME", home + "/.cache");
  setFor(savedEnvironment_, "XDG_STATE_HOME", home + "/.local/state");
  // GSettings from the settings file of the home, not from the caller's dconf.
  setFor(savedEnvironment_, "GSETTINGS_BACKEND", "keyfile");
  // For the input method alone: the engines are scripts for the system's Python, whatever Python the
  // caller put first; and anthy takes its home from the password database (passwd_home_preload.cpp).
  const char* path = std::getenv("PATH");
  setFor(saved, "PATH", std::string("/usr/bin:/bin") + (path ? ":" + std::string(path) : ""));
  const char* preload = std::getenv("LD_PRELOAD");
  setFor(saved, "LD_PRELOAD",
         std::string(buildpaths::kPasswdHomePreload) + (preload ? " " + std::string(preload) : ""));
  if (kind_ == Kind::Fcitx5)
    started_.push_back(start({"fcitx5",
                              "--disable=wayland,waylandim,ibusfrontend,fcitx4frontend,kimpanel,"
                              "notificationitem,notifications,clipboard,xim"},
                             dir_.file("im.log")));
  else  // ibus-daemon ends when its parent does: this process, which outlives the test
    started_.push_back(start({"ibus-daemon", "--panel=disable", "--emoji-extension=disable"}, dir_.file("im.log")));
  for (auto& [name, value] : saved) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());

  // The input method loads its engines as it starts, slowly on a loaded machine; until it is up the
  // whole test skips, so it is given the patience of any other process a test waits for.
  const bool up = waitUntil([&] {
    if (kind_ == Kind::Fcitx5) {
      const auto state = runCommand({"fcitx5-remote"});
      return state && !state->empty();
    }
    const std::string address = ibusAddress(home + "/.config/ibus/bus", display);
    if (address.empty()) return false;
    // Qt's ibus plugin and the programs take the daemon's address from here before its file.
    ::setenv("IBUS_ADDRESS", address.c_str(), 1);
    runCommand({"ibus", "engine", "xkb:jp::jpn"});  // its exit code says nothing; the engine in use does
    return runCommand({"ibus", "engine"}) == std::optional<std::string>("xkb:jp::jpn");
  });
  return up || fail("the input method did not come up on the test's bus: " + log("im.log"));
}

// Starts a program that reports where it listens on fd 3 (the X display, the bus address).
std::string InputMethodDesktop::startReporting(const std::vector<std::string>& argv, const std::string& logName) {
  int p[2];
  if (::pipe(p) != 0) return {};
  started_.push_back(start(argv, dir_.file(logName), p[1]));
  ::close(p[1]);
  std::string line = readLine(p[0], kPatienceMs);
  ::close(p[0]);
  return line;
}

// Ends the program and whatever it started: its process group, which it made its own.
void InputMethodDesktop::stop(int pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string InputMethodDesktop::log(const std::string& name) const {
  std::string text = readFileBytes(dir_.file(name));
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

bool InputMethodDesktop::fail(const std::string& why) {
  failure_ = why;
  return false;
}

}  // namespace testsupport
