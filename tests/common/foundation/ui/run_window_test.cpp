#include "common/foundation/ui/run_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/keys.h"
#include "platform/gui/vkeys.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using plat::MsgResult;

constexpr char kWhileBusy[] = "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？";
constexpr char kQuit[] = "プログラムを終了します。\r\nよろしいですか？";

// The closing question in every state a window meets it: during a run the window always stays and
// only a Yes asks the quit (and, unless the run looks at the quit itself, the stop); when idle only
// a Yes lets it close.
TEST(RunWindow, ClosingQuestionAsksTheRightTextAndSetsOnlyWhatTheAnswerAsks) {
  struct Case {
    bool busy;
    MsgResult answer;
    bool yesStopsRun;
    bool closes, cancel, quit, stop;
    const char* text;
    int defaultButton;
  };
  const std::vector<Case> cases{
      {true, MsgResult::Yes, true, false, true, true, true, kWhileBusy, 1},
      {true, MsgResult::Yes, false, false, true, true, false, kWhileBusy, 1},
      {true, MsgResult::No, true, false, true, false, false, kWhileBusy, 1},
      {false, MsgResult::Yes, true, true, false, false, false, kQuit, 0},
      {false, MsgResult::No, true, false, true, false, false, kQuit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.answer == MsgResult::Yes ? " yes" : " no"));
    testsupport::MessageBoxRecorder boxes;
    boxes.answers.push_back(c.answer);
    bool busy = c.busy, stop = false, quit = false, cancel = false;
    EXPECT_EQ(runwin::closeQuestion({kWhileBusy, kQuit, c.yesStopsRun}, {busy, stop, quit}, cancel), c.closes);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(quit, c.quit);
    EXPECT_EQ(stop, c.stop);
    EXPECT_EQ(busy, c.busy);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Question);
    EXPECT_EQ(boxes.shown[0].defaultButton, c.defaultButton);
  }
}

// The keys with the default table: Enter walks on, the print key runs only when idle, the close key
// always goes to the close button, looked-up keys are swallowed unless the window handles them
// itself, and a key outside the lookup goes on untouched.
TEST(RunWindow, KeysRunPrintWhenIdleStopOrCloseAndSwallowOnlyTheLookedUpOnes) {
  Typ_FKey keys{};
  Fnc_SetDefaultFKeys(keys);
  const int f2 = kKeyCodeF1 + 1, f3 = kKeyCodeF1 + 2, f4 = kKeyCodeF1 + 3, f6 = kKeyCodeF1 + 5;
  struct Case {
    int key;
    bool busy;
    int entry;         // returned
    int keyAfter;      // 0: swallowed
    const char* ran;   // "" none, "n" next, "p" print, "c" cancel
  };
  const std::vector<Case> cases{
      {plat::vk::Return, false, -1, 0, "n"},
      {f4, false, kFKeyPrint, 0, "p"},
      {f4, true, kFKeyPrint, 0, ""},
      {kKeyCodeEsc, false, kFKeyClose, 0, "c"},
      {kKeyCodeEsc, true, kFKeyClose, 0, "c"},
      {f2, false, kFKeyDelete, 0, ""},
      {f3, false, kFKeyList, f3, ""},  // passed on: the window's own
      {f6, false, -1, f6, ""},          // not looked up: goes on to the control
      {'A', false, -1, 'A', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string ran;
    const runwin::KeyActions actions{[&] { ran += "n"; }, [&] { ran += "p"; }, [&] { ran += "c"; }};
    int key = c.key;
    EXPECT_EQ(runwin::keyDown(key, keys, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyClose}, {kFKeyList}, c.busy, actions),
              c.entry);
    EXPECT_EQ(key, c.keyAfter);
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
