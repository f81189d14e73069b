// The slip window under a real input method: a virtual X server, a D-Bus session bus and fcitx5
// with its Japanese engine anthy, all private to this test; the window on the xcb platform with
// fcitx5's Qt frontend, driven by real clicks and keys through the X server (xdotool), so that the
// keys pass the input method as a clerk's do. fcitx5-remote reads what the input method was told.
//
// anthy converts inside fcitx5 and runs as root, as CI does; mozc's conversion server refuses to
// run as root and leaves fcitx5 waiting for it, so it is not used here. The boxes' modes are the
// same for every engine: fcitx5 is switched on and off, not told which engine to use.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/form.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

std::string g_skip;  // why the input-method desktop could not be set up

// A program of ours, in a process group of its own so that whatever it starts ends with it.
struct Started {
  pid_t pid = -1;
  std::string name;
};

// Starts argv with the given output file; outFd (when >= 0) is handed to the program as fd 3.
Started start(const std::vector<std::string>& argv, const std::string& log, int outFd = -1) {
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
  return {pid, argv[0]};
}

// Runs a command to its end and gives what it printed (trimmed); nullopt when it failed.
std::optional<std::string> run(const std::vector<std::string>& argv) {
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

// Xvfb, a session bus and fcitx5 with anthy, in a folder of their own; everything is stopped and
// removed again when the object ends. Settings of the person running the test are not touched:
// fcitx5 and anthy keep theirs under the folder.
class ImeDesktop {
 public:
  ImeDesktop() {
    for (const char* p : {"Xvfb", "dbus-daemon", "fcitx5", "fcitx5-remote", "xdotool"})
      if (!onPath(p)) {
        g_skip = std::string(p) + " is not installed (scripts/setup.sh installs it)";
        return;
      }
    const fs::path plugin = fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
                            "platforminputcontexts/libfcitx5platforminputcontextplugin.so";
    if (!fs::exists(plugin)) {
      g_skip = "fcitx5's Qt 6 frontend (fcitx5-frontend-qt6) is not installed";
      return;
    }
    if (!anthyInstalled()) {
      g_skip = "fcitx5's anthy engine (fcitx5-anthy) is not installed";
      return;
    }
    if (!startAll()) g_skip = failure_;
  }
  ~ImeDesktop() {
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) stop(*it);
  }
  ImeDesktop(const ImeDesktop&) = delete;
  ImeDesktop& operator=(const ImeDesktop&) = delete;

 private:
  static bool anthyInstalled() {
    for (const char* d : {"/usr/share/fcitx5/inputmethod/anthy.conf", "/usr/share/fcitx5/addon/anthy.conf"})
      if (fs::exists(d)) return true;
    return false;
  }

  bool startAll() {
    const std::string home = dir_.file("home"), runtime = dir_.file("runtime");
    fs::create_directories(home + "/.config/fcitx5");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // The group a Japanese clerk has: the keyboard layout, then the Japanese engine.
    std::ofstream(home + "/.config/fcitx5/profile")
        << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=anthy\n\n"
           "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
           "[Groups/0/Items/1]\nName=anthy\nLayout=\n\n[GroupOrder]\n0=Default\n";
    // A bus of our own, with no service files: nothing on it is started by D-Bus activation.
    std::ofstream(dir_.file("bus.conf"))
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << dir_.file("bus")
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

    std::string display = startReporting({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                          "1600x1200x24"},
                                         "xvfb.log");
    if (display.empty()) return fail("Xvfb did not start: " + log("xvfb.log"));
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    std::string bus = startReporting({"dbus-daemon", "--nofork", "--config-file=" + dir_.file("bus.conf"),
                                      "--print-address=3"},
                                     "dbus.log");
    if (bus.empty()) return fail("dbus-daemon did not start: " + log("dbus.log"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

    // The window's single-instance lock and Qt's runtime files go there too, not to /tmp.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // fcitx5 gets its own home; the Qt program keeps the caller's.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    auto setFor = [&](const char* name, const std::string& value) {
      const char* old = std::getenv(name);
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    };
    setFor("HOME", home);
    setFor("XDG_CONFIG_HOME", home + "/.config");
    setFor("XDG_DATA_HOME", home + "/.local/share");
    setFor("XDG_CACHE_HOME", home + "/.cache");
    started_.push_back(start({"fcitx5", "--disable=wayland,waylandim,ibusfrontend,fcitx4frontend,kimpanel,"
                                        "notificationitem,notifications,clipboard,xim"},
                             dir_.file("fcitx5.log")));
    for (auto& [name, value] : saved) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());

    for (int i = 0; i < 200; ++i) {
      if (auto state = run({"fcitx5-remote"}); state && !state->empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail("fcitx5 did not come up on the test's bus: " + log("fcitx5.log"));
  }

  // Starts a program that reports where it listens on fd 3 (the X display, the bus address).
  std::string startReporting(const std::vector<std::string>& argv, const std::string& logName) {
    int p[2];
    if (::pipe(p) != 0) return {};
    started_.push_back(start(argv, dir_.file(logName), p[1]));
    ::close(p[1]);
    std::string line = readLine(p[0], 10000);
    ::close(p[0]);
    return line;
  }

  void stop(const Started& s) {
    if (s.pid <= 0) return;
    ::kill(-s.pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(s.pid, nullptr, WNOHANG) == s.pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-s.pid, SIGKILL);
    ::waitpid(s.pid, nullptr, 0);
  }

  std::string log(const std::string& name) const {
    std::string text = testsupport::readFileBytes(dir_.file(name));
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
  }
  bool fail(const std::string& why) {
    failure_ = why;
    return false;
  }

  testsupport::TempDir dir_;
  std::vector<Started> started_;
  std::string failure_;
};

// What fcitx5 says of the input context in use: "2" on, "1" off.
std::string imState() { return run({"fcitx5-remote"}).value_or("(no answer)"); }
void imOn() { run({"fcitx5-remote", "-o"}); }

// The input method's state once the window has settled; fcitx5 hears of the focus and of the
// switch by D-Bus, so the state is read until it holds the expected value or a bound passes.
std::string settledState(const std::string& expected) {
  std::string now;
  processUntil([&] { return (now = imState()) == expected; }, 3000);
  return now;
}

void xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(run(argv)) << argv[1];
  QApplication::processEvents();
}
void click(QWidget* w) {
  const QPoint at = w->mapToGlobal(w->rect().center());
  xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  EXPECT_TRUE(processUntil([&] { return w->hasFocus(); })) << w->objectName().toStdString();
}
void keys(const std::string& text) { xdo({"type", "--delay", "30", text}); }
void key(const std::string& name) { xdo({"key", name}); }
bool textBecomes(QLineEdit* box, const QString& text) {
  return processUntil([&] { return box->text() == text; }, 3000);
}

class Fcitx5Boxes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    Folder::add(Customer{});
    Typ_Kanri ime = Folder::kanri(KanriRec_IMEDenpyo), target = Folder::kanri(KanriRec_MoveTarget);
    ASSERT_EQ(ime.Item[26], 4);   // 社名: hiragana
    ASSERT_EQ(ime.Item[31], 3);   // 伝票番号: off, locked
    ime.Item[29] = 2;             // 分類コード: off
    target.Item[26] = 0;          // 社名 a stop of Enter
    Folder::putKanri(KanriRec_IMEDenpyo, ime);
    Folder::putKanri(KanriRec_MoveTarget, target);
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// Along the Enter order from the customer number box: 社名 switches the input method on and takes
// かな; 分類コード switches it off, and the clerk switches it on again by hand; 伝票区分 and 伝票番号
// switch it off, and in 伝票番号, with the input method switched on again by its key and by its
// panel, digits arrive as digits.
TEST_F(Fcitx5Boxes, EnterMovesThroughHiraganaOffAndLockedBoxes) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  click(w->HText01(0));
  EXPECT_EQ(settledState("1"), "1");  // 得意先: off, locked
  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(1)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("2"), "2");
  keys("kana");
  key("Return");  // ends the conversion
  EXPECT_TRUE(textBecomes(w->HText01(1), "かな")) << w->HText01(1)->text().toStdString();

  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(4)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  imOn();  // an off box lets the clerk switch the input method on
  EXPECT_EQ(settledState("2"), "2");

  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(5)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(6)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  key("ctrl+space");  // fcitx5's own switch key
  imOn();             // and its panel
  keys("12");
  EXPECT_TRUE(textBecomes(w->HText01(6), "12")) << w->HText01(6)->text().toStdString();
  key("Return");
  EXPECT_TRUE(processUntil([&] { return w->HText01(8)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(cut(working().AiteDenpyoNo), "12");  // and reached the working slip
  EXPECT_TRUE(boxes.shown.empty());
}

// The same boxes reached by the mouse, in another order, with the input method switched on by
// hand before each click: every box sets it as its mode says.
TEST_F(Fcitx5Boxes, ClicksSetTheInputMethodAsEachBoxSays) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Step {
    int box;
    const char* state;
  };
  for (const Step s : {Step{6, "1"}, Step{1, "2"}, Step{4, "1"}, Step{1, "2"}, Step{6, "1"}}) {
    imOn();
    click(w->HText01(s.box));
    EXPECT_EQ(settledState(s.state), s.state) << "HText01(" << s.box << ")";
  }
  // 伝票番号 with the input method switched on: digits only.
  imOn();
  keys("345");
  EXPECT_TRUE(textBecomes(w->HText01(6), "345")) << w->HText01(6)->text().toStdString();
  // 社名 converts again.
  click(w->HText01(1));
  EXPECT_EQ(settledState("2"), "2");
  keys("kana");
  key("Return");
  EXPECT_TRUE(textBecomes(w->HText01(1), "かな")) << w->HText01(1)->text().toStdString();
}

// A dialog over the slip window with a hiragana box, as a lookup or number dialog is a window of
// its own: its box switches on when the dialog first opens, and the slip window's locked box
// switches off again when the dialog is gone.
class HiraganaDialog : public form::Form {
 public:
  explicit HiraganaDialog(QWidget* owner) : Form(kSpec, owner) { build(kBox); }

 private:
  static constexpr form::FormSpec kSpec{.name = "SFrm_Kana", .caption = "かな", .width = 3000, .height = 1500,
                                        .border = form::Border::FixedDialog,
                                        .position = form::StartPosition::CenterOwner};
  static constexpr form::Control kBox[] = {
      {.name = "Text1", .kind = form::Kind::TextBox, .rect = {120, 120, 2000, 315}, .imeMode = 4}};
};

TEST_F(Fcitx5Boxes, TheStateFollowsTheFocusIntoADialogAndBack) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  click(w->HText01(6));
  EXPECT_EQ(settledState("1"), "1");
  {
    HiraganaDialog dialog(w.get());
    ASSERT_TRUE(dialog.showForm());
    dialog.activateWindow();
    auto* box = dialog.ctl<QLineEdit>(u"Text1");
    ASSERT_TRUE(processUntil([&] { return box->hasFocus(); }));
    click(box);  // the keyboard's focus too: no window manager hands it over here
    // fcitx5's Qt frontend makes the dialog's input context in its own time (a tenth of a second,
    // more on a loaded machine); the switch is repeated through the window's first second.
    processUntil([] { return false; }, 1200);
    EXPECT_EQ(settledState("2"), "2");
    keys("kana");
    key("Return");
    EXPECT_TRUE(textBecomes(box, "かな")) << box->text().toStdString();
  }
  w->activateWindow();
  ASSERT_TRUE(processUntil([&] { return w->HText01(6)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  keys("7");
  EXPECT_TRUE(textBecomes(w->HText01(6), "7")) << w->HText01(6)->text().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<ImeDesktop> desktop;
  desktop.emplace();
  if (g_skip.empty()) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_IM_MODULE", "fcitx", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int code = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    code = RUN_ALL_TESTS();
  }
  desktop.reset();
  return code;
}
