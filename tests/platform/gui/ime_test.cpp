// The boxes' IME modes as the input method sees them: which switch reaches it when a box gets the
// focus, in one window and across windows, whether a box takes input from it at all, and that a
// session without a running input method notices nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/ime.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/platform/gui/ime_recorder.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

using form::Kind;
using testsupport::takesInputMethod;

namespace {

// Boxes Text1(0) to Text1(10) with the modes 0 to 10, and an editable drop-down in mode 3.
class ModesForm : public form::Form {
 public:
  ModesForm() : Form(kSpec) {
    std::vector<form::Control> c;
    for (int m = 0; m <= 10; ++m)
      c.push_back({.name = "Text1", .index = m, .kind = Kind::TextBox, .rect = {120, 120 + 330 * m, 1500, 315},
                   .tabIndex = m, .imeMode = m});
    c.push_back({.name = "Combo1", .kind = Kind::ComboBoxEdit, .rect = {1800, 120, 1500, 315}, .tabIndex = 11,
                 .imeMode = 3});
    build(c);
  }

 private:
  static constexpr form::FormSpec kSpec{.name = "SFrm_Modes", .caption = "IME", .width = 4000, .height = 4500};
};

// A lookup-like dialog over a window: one box in the given mode.
class BoxDialog : public form::Form {
 public:
  BoxDialog(QWidget* owner, int mode) : Form(kSpec, owner) {
    const form::Control box[] = {{.name = "Text9", .kind = Kind::TextBox, .rect = {120, 120, 1500, 315},
                                  .imeMode = mode}};
    build(box);
  }

 private:
  static constexpr form::FormSpec kSpec{.name = "SFrm_Box", .caption = "一覧", .width = 3000, .height = 1500,
                                        .border = form::Border::FixedDialog,
                                        .position = form::StartPosition::CenterOwner};
};

void showActiveWithFocus(QWidget* w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(processUntil([w] { return w->isActiveWindow() && QApplication::focusWidget(); }));
}

std::vector<std::string> one(const std::string& s) { return {s}; }

}  // namespace

// Each code, reached by the focus: 1 and 4 to 7 switch on, 2, 3 and 8 off, the rest leave the
// input method alone; only 3 refuses input from it, and the box that had refused takes it again
// (and still edits) once its mode changes.
TEST(InputMethod, EachModeSwitchesWhenItsBoxGetsTheFocus) {
  testsupport::ImeRecorder ime;
  ModesForm f;
  ASSERT_TRUE(f.showForm());
  showActiveWithFocus(&f);
  ime.take();
  const struct {
    int mode;
    const char* sent;  // nullptr: nothing
  } cases[] = {{0, nullptr}, {1, "on"}, {2, "off"}, {3, "off"},    {4, "on"},     {5, "on"},
               {6, "on"},    {7, "on"}, {8, "off"}, {9, nullptr}, {10, nullptr}};
  f.find(u"Combo1")->setFocus();  // a box of every mode comes after one that switched
  for (const auto& c : cases) {
    auto* box = f.ctl<QLineEdit>(u"Text1", c.mode);
    box->setFocus();
    const std::string name = "Text1(" + std::to_string(c.mode) + ")";
    EXPECT_EQ(ime.take(), c.sent ? one(name + " " + c.sent) : std::vector<std::string>{}) << name;
    EXPECT_EQ(takesInputMethod(box), c.mode != 3) << name;
    EXPECT_EQ(form::imeMode(box), c.mode);
  }
  // The editable drop-down refuses through its edit field too.
  auto* combo = f.ctl<QComboBox>(u"Combo1");
  combo->setFocus();
  EXPECT_EQ(ime.take().size(), 1u);
  EXPECT_FALSE(takesInputMethod(combo));
  EXPECT_FALSE(takesInputMethod(combo->lineEdit()));

  // A mode given to the box that has the focus takes effect at once, both ways.
  auto* box = f.ctl<QLineEdit>(u"Text1", 4);
  box->setFocus();
  ime.take();
  form::setImeMode(box, 3);
  EXPECT_EQ(ime.take(), one("Text1(4) off"));
  EXPECT_FALSE(takesInputMethod(box));
  form::setImeMode(box, 5);
  EXPECT_EQ(ime.take(), one("Text1(4) on"));
  EXPECT_TRUE(takesInputMethod(box));
  box->clear();
  QTest::keyClicks(box, "ab1");
  box->selectAll();
  EXPECT_EQ(box->selectedText(), "ab1");
}

// The state follows the box with the focus from window to window: a dialog's box sets its own
// mode, and when the dialog is gone the window's box gives its mode again, although for the box
// itself nothing happened.
TEST(InputMethod, TheStateFollowsTheFocusAcrossWindows) {
  testsupport::ImeRecorder ime;
  ModesForm f;
  ASSERT_TRUE(f.showForm());
  showActiveWithFocus(&f);
  auto* hiragana = f.ctl<QLineEdit>(u"Text1", 4);
  hiragana->setFocus();
  ASSERT_TRUE(processUntil([&] { return hiragana->hasFocus(); }));
  EXPECT_EQ(ime.take(), one("Text1(4) on"));

  for (int mode : {3, 0}) {
    {
      BoxDialog dialog(&f, mode);
      ASSERT_TRUE(dialog.showForm());
      showActiveWithFocus(&dialog);
      ASSERT_TRUE(processUntil([&] { return dialog.find(u"Text9")->hasFocus(); }));
      EXPECT_EQ(ime.take(), mode == 3 ? one("Text9 off") : std::vector<std::string>{}) << mode;
    }
    f.activateWindow();
    ASSERT_TRUE(processUntil([&] { return f.isActiveWindow() && hiragana->hasFocus(); }));
    EXPECT_EQ(ime.take(), one("Text1(4) on")) << mode;
  }
}

// Without the input method that the session names running, or with one that has no switch here,
// the switch does nothing, returns at once and shows nothing.
TEST(InputMethod, WithoutARunningInputMethodNothingFails) {
  testsupport::MessageBoxRecorder boxes;
  testsupport::TempDir dir;
  const char* names[] = {"QT_IM_MODULE", "DBUS_SESSION_BUS_ADDRESS", "IBUS_ADDRESS", "XDG_CONFIG_HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  for (const char* module : {"", "xim", "fcitx", "fcitx5", "ibus"}) {
    for (const char* ibus : {"", "dead"}) {
      ::setenv("QT_IM_MODULE", module, 1);
      if (*ibus) ::setenv("IBUS_ADDRESS", ("unix:path=" + dir.file("no-ibus")).c_str(), 1);
      else ::unsetenv("IBUS_ADDRESS");
      auto sw = form::sessionInputMethodSwitch();
      QElapsedTimer t;
      t.start();
      sw->setOn(true);
      sw->setOn(false);
      EXPECT_LT(t.elapsed(), 1000) << module << " " << ibus;
    }
  }
  for (std::size_t i = 0; i < saved.size(); ++i)
    saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
  EXPECT_TRUE(boxes.shown.empty());
}

// ibus: switching on selects the Japanese engine last seen in use (else the first the daemon has),
// switching off the keyboard layout last seen (else the first); nothing when already so.
TEST(InputMethod, IbusEngineChoice) {
  const QStringList engines{"xkb:jp::jpn", "mozc-jp", "anthy"};
  const struct {
    bool on;
    const char *current, *remembered, *expected;
    QStringList engines;
  } cases[] = {
      {true, "xkb:jp::jpn", "", "mozc-jp", engines},
      {true, "xkb:jp::jpn", "anthy", "anthy", engines},
      {true, "mozc-jp", "anthy", "", engines},
      {true, "xkb:us::eng", "", "", {"xkb:us::eng"}},  // no Japanese engine set up: stays
      {false, "mozc-jp", "", "xkb:jp::jpn", engines},
      {false, "mozc-jp", "xkb:us::eng", "xkb:us::eng", engines},
      {false, "xkb:jp::jpn", "", "", engines},
      {false, "mozc-jp", "", "xkb:jp::jpn", {"mozc-jp"}},  // no layout known: the Japanese one
      {false, "", "", "xkb:jp::jpn", engines},  // the daemon named no engine
  };
  for (const auto& c : cases)
    EXPECT_EQ(form::ibus::engineFor(c.on, c.current, c.remembered, c.engines), QString(c.expected))
        << c.on << " " << c.current << " " << c.remembered;
}
