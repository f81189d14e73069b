/*
 * Tests a message box at three levels: the functions that decode a style number, choose the
 * buttons and compute the layout; the real window, worked by simulated keys and clicks; and the
 * call handed to a replaceable presenter. The first level feeds in plain numbers and opens no
 * window. The window tests share the OwnBox fixture, whose timer has to be running before
 * Fnc_MsgBPlus is called, because that call returns only once the box is closed and the timer's
 * handler is what closes it. The presenter belongs to the whole process, so the fixture clears it
 * after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "menu/msgbplus.h"
#include "platform/core/msgbox.h"
#include "platform/gui/form.h"
#include "tests/support/msgbox_recorder.h"

namespace {

// The largest known parts come off first. 834 is 768 + 64 + 2: fourth button, icon 4, set 2. 32767
// less 16384, 4096, 768 and 64 leaves 11455, which is no button set, so the set becomes 0, as it
// does for 6 and 7. The default button counts from 1 here, the layout's focusButton from 0.
TEST(MsgBPlusStyle, DecodedByComparingAndSubtracting) {
  struct Case {
    int value;
    bool help, systemModal;
    int defaultButton, icon, set;
  } cases[] = {
      {0, false, false, 1, 0, 0},         {4, false, false, 1, 0, 4},       {257, false, false, 2, 0, 1},
      {35, false, false, 1, 2, 3},        {6, false, false, 1, 0, 0},       {7, false, false, 1, 0, 0},
      {512, false, false, 3, 0, 0},       {768 + 64 + 2, false, false, 4, 4, 2},
      {16384 + 1, true, false, 1, 0, 1},  {4096 + 48 + 5, false, true, 1, 3, 5},
      {16 + 3, false, false, 1, 1, 3},    {32767, true, true, 4, 4, 0},
  };
  for (const auto& c : cases) {
    const MsgBPlusStyle s = decodeMsgStyle(static_cast<std::int16_t>(c.value));
    EXPECT_EQ(s.help, c.help) << c.value;
    EXPECT_EQ(s.systemModal, c.systemModal) << c.value;
    EXPECT_EQ(s.defaultButton, c.defaultButton) << c.value;
    EXPECT_EQ(s.icon, c.icon) << c.value;
    EXPECT_EQ(s.set, c.set) << c.value;
  }
}

// An answer is the number the caller gets for the button at the same index; esc is the index of
// the button that Escape presses, -1 for none. In the rows with mode 1 or 2 the mode decides the
// buttons: set 3 has three in mode 0 but only Yes and No in mode 2, where Escape means No,
// although the plain Yes/No of set 4 has no Escape.
TEST(MsgBPlusStyle, ButtonSetsAndModes) {
  struct Case {
    int set, mode;
    std::vector<std::string> captions;
    std::vector<int> answers;
    int esc;
  } cases[] = {
      {0, 0, {" OK "}, {1}, -1},
      {1, 0, {" OK ", " ｷｬﾝｾﾙ "}, {1, 2}, 1},
      {2, 0, {"中止(&A)", "再試行(&R)", "無視(&I)"}, {3, 4, 5}, -1},
      {3, 0, {"はい(&Y)", "いいえ(&N)", " ｷｬﾝｾﾙ "}, {6, 7, 2}, 2},
      {4, 0, {"はい(&Y)", "いいえ(&N)"}, {6, 7}, -1},
      {5, 0, {"再試行(&R)", " ｷｬﾝｾﾙ "}, {4, 2}, 1},
      {0, 1, {"はい(&Y)", "ｷｬﾝｾﾙ"}, {6, 2}, 1},
      {3, 2, {"はい(&Y)", "いいえ(&N)"}, {6, 7}, 1},
  };
  for (const auto& c : cases) {
    const MsgBPlusButtons b = msgButtonsOf(c.set, static_cast<std::int16_t>(c.mode));
    // Has to stop the test on a mismatch, since the loop below indexes the expected vectors up to
    // b.count.
    ASSERT_EQ(b.count, static_cast<int>(c.captions.size()));
    for (int i = 0; i < b.count; ++i) {
      EXPECT_EQ(b.captions[i], c.captions[i]) << c.set << "/" << c.mode;
      EXPECT_EQ(b.answers[i], c.answers[i]) << c.set << "/" << c.mode;
    }
    EXPECT_EQ(b.escButton, c.esc) << c.set << "/" << c.mode;
  }
}

// Builds a layout from a style number and measures in twips. The wrapping callback gives 900 for
// whatever width it is asked, so a promptHeight of 900 in the result shows that the prompt was
// wrapped. A width or height of 0 leaves that measure to the layout.
MsgBPlusLayout layoutFor(int style, int promptWidth, int promptHeight, bool helpFile = false, int mode = 0,
                         int width = 0, int height = 0, int screen = 15360) {
  MsgBPlusInput in;
  in.style = decodeMsgStyle(static_cast<std::int16_t>(style));
  in.buttonMode = static_cast<std::int16_t>(mode);
  in.helpFile = helpFile;
  in.width = width;
  in.height = height;
  in.promptWidth = promptWidth;
  in.promptHeight = promptHeight;
  in.screenWidth = screen;
  return layoutMsgBPlus(in, [](int) { return 900; });
}

TEST(MsgBPlusLayout, GeometryOfThePartsCases) {
  // Yes and No centred, focus on Yes, no icon.
  MsgBPlusLayout l = layoutFor(4, 4000, 240);
  EXPECT_EQ(l.windowWidth, 4000 + 150 + 250 + 90);
  EXPECT_EQ(l.clientWidth, l.windowWidth - 90);
  EXPECT_EQ(l.windowHeight, 240 + 1110);
  EXPECT_EQ(l.buttonTop, l.windowHeight - 375 - 375 - 120);
  EXPECT_EQ(l.buttonLeft[0], (l.clientWidth - (2 * 1575 + 105)) / 2);
  EXPECT_EQ(l.buttonLeft[1], l.buttonLeft[0] + 1575 + 105);
  EXPECT_EQ(l.buttonVisible, (std::array<bool, 4>{true, true, false, false}));
  EXPECT_EQ(l.focusButton, 0);
  EXPECT_EQ(l.promptLeft, (l.clientWidth - 4000) / 2);
  // A short prompt: the window is widened to the buttons' row.
  l = layoutFor(4, 3000, 240);
  // The prompt would need 3000 + 400 = 3400, less than the row's 3255 + 240 = 3495, so the row
  // decides and keeps 120 free on either side.
  EXPECT_EQ(l.clientWidth, 2 * 1575 + 105 + 240);
  EXPECT_EQ(l.buttonLeft[0], 120);
  EXPECT_EQ(l.promptTop, 120);

  // Style 512 asks for the third button, but with OK alone the focus falls back to index 0, and so
  // does 512 + 3 in mode 2, which has two buttons. With OK and help, 256 asks for the second
  // button shown; that is help, whose index is 3 because its slot is fixed.
  EXPECT_EQ(layoutFor(257, 1000, 240).focusButton, 1);
  EXPECT_EQ(layoutFor(512, 1000, 240).focusButton, 0);
  EXPECT_EQ(layoutFor(512 + 3, 1000, 240).focusButton, 2);
  EXPECT_EQ(layoutFor(512 + 3, 1000, 240, false, 2).focusButton, 0);
  EXPECT_EQ(layoutFor(16384 + 768, 1000, 240, true).focusButton, 3);
  EXPECT_EQ(layoutFor(16384 + 256, 1000, 240, true).focusButton, 3);

  // OK, Cancel and help in one centred row: 3 x 1575 + 2 x 105 + 240 = 5175 of client width.
  l = layoutFor(16384 + 1, 1000, 240, true);
  EXPECT_EQ(l.clientWidth, 5175);
  EXPECT_EQ(l.windowWidth, 5265);
  EXPECT_EQ(l.buttonVisible, (std::array<bool, 4>{true, true, false, true}));
  EXPECT_EQ(l.buttonLeft[0], 120);
  EXPECT_EQ(l.buttonLeft[3], l.buttonLeft[1] + 1575 + 105);
  // Help asked for without a help file: no button and no room for it.
  l = layoutFor(16384 + 1, 1000, 240, false);
  EXPECT_FALSE(l.buttonVisible[3]);
  EXPECT_EQ(l.clientWidth, 2 * 1575 + 105 + 240);

  // A prompt wider than the screen is wrapped at screen width - 970.
  l = layoutFor(0, 20000, 240, false, 0, 0, 0, 15360);
  EXPECT_EQ(l.wrapWidth, 15360 - 970);
  EXPECT_EQ(l.promptHeight, 900);
  EXPECT_LE(l.windowWidth, 15360);
  EXPECT_EQ(l.windowHeight, 900 + 1110);

  // The information icon: never lower than 480 + 1110; the prompt beside it.
  l = layoutFor(64, 2000, 240);
  // The icon's 480 exceeds the prompt's 240 and sets the height of 1590. The client area is 2880
  // wide, and the prompt is centred in what lies to the right of 630: 250 / 2 + 630 = 755.
  EXPECT_EQ(l.windowHeight, 480 + 1110);
  EXPECT_EQ(l.windowWidth, 480 + 150 + 2000 + 250 + 90);
  EXPECT_EQ(l.iconLeft, 150);
  EXPECT_EQ(l.iconTop, (l.clientHeight - 495 - 480) / 2);
  EXPECT_EQ(l.promptLeft, std::max((l.clientWidth - 630 - 2000) / 2 + 630, 630));
  // Two lines make the window one line taller.
  EXPECT_EQ(layoutFor(0, 2000, 480).windowHeight - layoutFor(0, 2000, 240).windowHeight, 240);

  // A width of the caller's holds unless the buttons do not fit; a wider prompt is not wrapped.
  l = layoutFor(0, 20000, 240, false, 0, 3000);
  EXPECT_EQ(l.windowWidth, 3000);
  EXPECT_EQ(l.wrapWidth, 0);
  l = layoutFor(3, 100, 240, false, 0, 3000);
  EXPECT_EQ(l.windowWidth, 3 * 1575 + 2 * 105 + 240 + 90);
  EXPECT_EQ(layoutFor(0, 100, 240, false, 0, 0, 2000).windowHeight, 2000);
}

// Runs `act` on the own box once it is on screen, then gives back Fnc_MsgBPlus's answer.
class OwnBox : public ::testing::Test {
 protected:
  void SetUp() override { installOwnMessageBox(); }
  void TearDown() override { plat::setMessageBoxPresenter({}); }

  // Acts once the box is the active window with its button focused (keys reach only the focused
  // control); a box still open after ten seconds is closed by its first button, so that a fault
  // fails the test instead of hanging it.
  static void whenActive(bool& acted, std::function<void(form::Form*)> act, QTimer& timer, QElapsedTimer& clock) {
    timer.setInterval(20);
    clock.start();
    // act is copied into the handler, but acted and clock are held by reference: the caller must
    // keep them alive while the timer can still fire.
    QObject::connect(&timer, &QTimer::timeout, [&acted, act, &clock] {
      auto* box = qobject_cast<form::Form*>(QApplication::activeModalWidget());
      if (!box || acted || !box->isVisible()) return;
      if (clock.elapsed() > 10000) {
        ADD_FAILURE() << "the box never became active or never closed";
        box->ctl<QPushButton>(u"Cmd_bt", 0)->click();
        return;
      }
      if (!box->isActiveWindow() || !QApplication::focusWidget()) {
        box->activateWindow();
        return;
      }
      // From now on each tick returns at the first test, so act runs once even when the box stays
      // open after it.
      acted = true;
      act(box);
    });
    timer.start();
  }

  // Fnc_MsgBPlus blocks in the box's event loop, where the timer fires and act works the box; act
  // therefore has to close it. If act was never reached, the check on acted fails the test.
  int show(const std::string& prompt, int style, int mode, std::function<void(form::Form*)> act) {
    bool acted = false;
    QTimer timer;
    QElapsedTimer clock;
    whenActive(acted, act, timer, clock);
    const int answer = Fnc_MsgBPlus(prompt, static_cast<std::int16_t>(style), "題", "System", 11, false, false, 0, 0,
                                    "", 0, static_cast<std::int16_t>(mode));
    EXPECT_TRUE(acted);
    return answer;
  }
  static QPushButton* button(form::Form* box, int i) { return box->ctl<QPushButton>(u"Cmd_bt", i); }
  // Keys go to the box's focused button, whether or not the window system has made it active yet.
  static void key(form::Form* box, Qt::Key k, Qt::KeyboardModifiers m = {}) {
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, k, m);
  }
};

TEST_F(OwnBox, YesNoWithLettersAndNoEscape) {
  EXPECT_EQ(show("本当に終了しますか？", 4, 0,
                 [](form::Form* box) {
                   EXPECT_EQ(box->objectName(), "Sfrm2_MsgBPlus");
                   EXPECT_EQ(box->windowTitle(), "題");
                   EXPECT_EQ(button(box, 0)->text(), "はい(&Y)");
                   EXPECT_EQ(button(box, 1)->text(), "いいえ(&N)");
                   EXPECT_FALSE(button(box, 2)->isVisible());
                   EXPECT_FALSE(button(box, 3)->isVisible());
                   EXPECT_TRUE(button(box, 0)->hasFocus());
                   key(box, Qt::Key_Escape);  // no Esc button in this set
                   EXPECT_TRUE(box->isVisible());
                   // A plain letter is enough here; a push button by itself would take its
                   // mnemonic only with Alt.
                   key(box, Qt::Key_N);
                 }),
            7);
  EXPECT_EQ(show("?", 4, 0, [](form::Form* box) { key(box, Qt::Key_Y, Qt::ShiftModifier); }), 6);
}

// 15 twips are one pixel at 96 dots per inch, so the tolerance allows for rounding to whole
// pixels. The prompt's size depends on the font, so the expected window size is computed from the
// label as laid out. The first line is long so that the prompt, not the button row, decides the
// width.
TEST_F(OwnBox, GeometryInTwipsFollowsTheLayout) {
  show("一行目のテキストはボタンの列よりも長く書いてあります\r\n二行目", 64 + 1, 0, [](form::Form* box) {
    const int cw = box->clientWidthTwips(), ch = box->clientHeightTwips();
    auto* prompt = box->ctl<QLabel>(u"Lbl_Prompt");
    const int lw = form::twips(prompt->width()), ph = form::twips(prompt->height());
    EXPECT_NEAR(ch, std::max(ph, 480) + 1110 - 375, 15);
    EXPECT_NEAR(cw, 480 + 150 + lw + 250, 15);
    const int row = 2 * 1575 + 105;
    EXPECT_NEAR(form::twips(button(box, 0)->x()), (cw - row) / 2, 15);
    EXPECT_NEAR(form::twips(button(box, 1)->x()), (cw - row) / 2 + 1575 + 105, 15);
    EXPECT_NEAR(form::twips(button(box, 0)->y()), ch - 495, 15);
    EXPECT_NEAR(form::twips(button(box, 0)->width()), 1575, 15);
    EXPECT_NEAR(form::twips(button(box, 0)->height()), 375, 15);
    auto* icon = box->ctl<QLabel>(u"Img_Icons", 4);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(box->ctl<QLabel>(u"Img_Icons", 1)->isVisible());
    EXPECT_NEAR(form::twips(icon->x()), 150, 15);
    EXPECT_GE(form::twips(prompt->x()), 630 - 15);
    EXPECT_GT(ph, form::twips(prompt->fontMetrics().height()));  // two lines
    button(box, 1)->click();
  });
}

// 512 + 3 puts the focus on the third button of Yes, No, Cancel, so Return gives 2. Style 6 is no
// known set and shows OK, which Space presses for 1. Mode 2 makes Escape answer 7.
TEST_F(OwnBox, AnswersOfEachSet) {
  struct Case {
    int style, mode;
    Qt::Key key;
    int answer;
  } cases[] = {
      {257, 0, Qt::Key_Escape, 2}, {35, 0, Qt::Key_Escape, 2}, {35, 0, Qt::Key_Y, 6},
      {0, 0, Qt::Key_Return, 1},   {6, 0, Qt::Key_Space, 1},   {2, 0, Qt::Key_R, 4},
      {2, 0, Qt::Key_I, 5},        {2, 0, Qt::Key_A, 3},       {5, 0, Qt::Key_Escape, 2},
      {0, 1, Qt::Key_Y, 6},        {0, 1, Qt::Key_Escape, 2},  {0, 2, Qt::Key_Escape, 7},
      {512 + 3, 0, Qt::Key_Return, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show("質問", c.style, c.mode, [&](form::Form* box) { key(box, c.key); }), c.answer)
        << c.style << "/" << c.mode << " key " << c.key;
}

// Wires up the timer itself because show passes no help file, and without one there is no help
// button. The box must still be visible after H; the click on OK then ends the call with 1.
TEST_F(OwnBox, HelpButtonKeepsTheBoxOpen) {
  bool helpStayed = false;
  QTimer timer;
  QElapsedTimer clock;
  bool acted = false;
  whenActive(acted, [&](form::Form* box) {
    EXPECT_EQ(button(box, 3)->text(), "ﾍﾙﾌﾟ(&H)");
    ASSERT_TRUE(button(box, 3)->isVisible());
    key(box, Qt::Key_H);
    helpStayed = box->isVisible();
    button(box, 0)->click();
  }, timer, clock);
  EXPECT_EQ(Fnc_MsgBPlus("p", 16384 + 1, "", "System", 11, false, false, 0, 0, "HELP.HLP", 5, 0), 1);
  EXPECT_TRUE(helpStayed);
}

TEST_F(OwnBox, ABoxAskedForWhileTheOwnIsOpenIsTheStandardOne) {
  std::string secondClass, secondText;
  int secondAnswer = -1;
  EXPECT_EQ(show("一つ目", 0, 0,
                 [&](form::Form* own) {
                   QTimer poll;
                   poll.setInterval(20);
                   QObject::connect(&poll, &QTimer::timeout, [&] {
                     // The cast gives null until a standard box is the active modal widget; the
                     // own box is a form::Form and is passed over.
                     auto* other = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                     if (!other) return;
                     secondClass = other->metaObject()->className();
                     secondText = other->text().toStdString();
                     other->buttons().front()->click();
                   });
                   poll.start();
                   secondAnswer = Fnc_MsgBPlus("二つ目", 0, "", "System", 11, false, false, 0, 0, "", 0, 0);
                   poll.stop();
                   EXPECT_TRUE(own->isVisible());
                   button(own, 0)->click();
                 }),
            1);
  EXPECT_EQ(secondClass, "QMessageBox");
  EXPECT_EQ(secondText, "二つ目");
  EXPECT_EQ(secondAnswer, 1);
}

// The recorder's queued result is turned back into the caller's number: No becomes 7 and Retry 4.
// The second style is 274 = 256 + 16 + 2; its 256 means the second button, which reaches the
// presenter counted from 0, as 1.
TEST(MsgBPlusHook, GoesThroughThePlatformHook) {
  testsupport::MessageBoxRecorder rec;
  rec.answers = {plat::MsgResult::No};
  EXPECT_EQ(Fnc_MsgBPlus("本当に終了しますか？", 4, "メニュー", "System", 11, false, false, 0, 0, "", 0, 0), 7);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0].text, "本当に終了しますか？");
  EXPECT_EQ(rec.shown[0].title, "メニュー");
  EXPECT_EQ(rec.shown[0].buttons, plat::MsgButtons::YesNo);
  EXPECT_EQ(rec.shown[0].icon, plat::MsgIcon::None);
  rec.answers = {plat::MsgResult::Retry};
  EXPECT_EQ(Fnc_MsgBPlus("x", 2 + 16 + 256, "", "System", 11, false, false, 0, 0, "", 0, 0), 4);
  EXPECT_EQ(rec.shown[1].buttons, plat::MsgButtons::AbortRetryIgnore);
  EXPECT_EQ(rec.shown[1].icon, plat::MsgIcon::Critical);
  EXPECT_EQ(rec.shown[1].defaultButton, 1);
  EXPECT_FALSE(rec.shown[1].title.empty());  // the program's name stands in
}

}  // namespace
