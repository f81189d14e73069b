/*
 * Checks how Windows habits (font faces, virtual key codes, character codes, message boxes) are
 * carried over to Qt, how documents and programs are handed to the desktop, and when idle work
 * runs. Pure conversions are compared with tables of cases. Where real code would open a program
 * or wait for a user, a hook records the call instead, or a timer answers the box from inside its
 * modal loop. The hook, the message box presenter and the application title outlast a test, so the
 * tests that set them clear them at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/core/program_idle.h"
#include "platform/gui/desktop.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgbox_qt.h"
#include "platform/gui/program_start.h"
#include "platform/gui/vkeys.h"

// Faces match in full-width letters, with an ASCII or an ideographic space, and in Latin letters
// whatever their case; the Ｐ faces go to the proportional IPA fonts. A face without a mapping, and
// an empty one, comes back as given.
TEST(Fonts, WindowsJapaneseFacesBecomeIpaFonts) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},  {"ＭＳ　ゴシック", "IPAGothic"},  {"MS Gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},   {"ＭＳ 明朝", "IPAMincho"},
      {"ms mincho", "IPAMincho"},       {"ＭＳ Ｐ明朝", "IPAPMincho"},    {"MS PMincho", "IPAPMincho"},
      {"System", "System"},             {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::mapFontFamily(QString::fromUtf8(c.face)), QString::fromUtf8(c.family)) << c.face;
  // The flags are bold, italic, underline in that order: only the middle one is false, and only
  // italic() is expected false.
  QFont f = plat::makeFont("ＭＳ ゴシック", 9.75, true, false, true);
  EXPECT_EQ(f.family(), "IPAGothic");
  EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75);
  EXPECT_TRUE(f.bold());
  EXPECT_TRUE(f.underline());
  EXPECT_FALSE(f.italic());
}

TEST(VirtualKeys, MapBothWays) {
  struct Case {
    int vk;
    QKeyCombination qt;
  } cases[] = {
      {112, QKeyCombination(Qt::Key_F1)},      {127, QKeyCombination(Qt::Key_F16)},
      {27, QKeyCombination(Qt::Key_Escape)},   {13, QKeyCombination(Qt::Key_Return)},
      {9, QKeyCombination(Qt::Key_Tab)},       {8, QKeyCombination(Qt::Key_Backspace)},
      {38, QKeyCombination(Qt::Key_Up)},       {40, QKeyCombination(Qt::Key_Down)},
      {37, QKeyCombination(Qt::Key_Left)},     {39, QKeyCombination(Qt::Key_Right)},
      {46, QKeyCombination(Qt::Key_Delete)},   {36, QKeyCombination(Qt::Key_Home)},
      {35, QKeyCombination(Qt::Key_End)},      {33, QKeyCombination(Qt::Key_PageUp)},
      {34, QKeyCombination(Qt::Key_PageDown)}, {65, QKeyCombination(Qt::Key_A)},
      {90, QKeyCombination(Qt::Key_Z)},        {48, QKeyCombination(Qt::Key_0)},
      {96, QKeyCombination(Qt::KeypadModifier, Qt::Key_0)},
      {105, QKeyCombination(Qt::KeypadModifier, Qt::Key_9)},
      {109, QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus)},
      {0xBD, QKeyCombination(Qt::Key_Minus)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::qtKeyFromVirtual(c.vk), c.qt) << c.vk;
    // The modifiers go back in as well, since Qt has one key code for both places: Key_Minus is
    // 109 with KeypadModifier and 0xBD without it.
    EXPECT_EQ(plat::virtualKeyFromQt(c.qt.key(), c.qt.keyboardModifiers()), c.vk) << c.vk;
  }
  // Keys that only come from Qt's side.
  EXPECT_EQ(plat::virtualKeyFromQt(Qt::Key_Enter, Qt::KeypadModifier), 13);
  EXPECT_EQ(plat::virtualKeyFromQt(Qt::Key_Backtab), 9);
  EXPECT_EQ(plat::virtualKeyFromQt(Qt::Key_QuoteDbl), '2');  // Shift+2 on the Japanese keyboard
  EXPECT_EQ(plat::virtualKeyFromQt(Qt::Key_Home, Qt::KeypadModifier), 36);  // keypad without Num Lock
  // Neither direction fails on a key it doesn't know: Qt's unknown key gives 0, and code 7, which
  // has no Qt key here, gives Key_unknown.
  EXPECT_EQ(plat::virtualKeyFromQt(Qt::Key_unknown), 0);
  EXPECT_EQ(plat::qtKeyFromVirtual(7), QKeyCombination(Qt::Key_unknown));
  EXPECT_EQ(plat::shiftBits(Qt::ShiftModifier | Qt::AltModifier), 5);
  // The keypad modifier adds no bit, so Ctrl with it is still 2.
  EXPECT_EQ(plat::shiftBits(Qt::ControlModifier | Qt::KeypadModifier), 2);

  // Characters as key-press codes: Shift-JIS, lead byte high.
  struct Char {
    const char* ch;
    // あ is the bytes 0x82 0xA0, so 0x82 * 256 + 0xA0 = 0x82A0; the half-width ｱ is a single byte.
    // The emoji has no Shift-JIS code and becomes '?'.
    int code;
  } chars[] = {{"a", 97}, {"\r", 13}, {"ｱ", 0xB1}, {"あ", 0x82A0}, {"漢", 0x8ABF}, {"😀", '?'}};
  for (const auto& c : chars) {
    EXPECT_EQ(plat::keyAsciiOf(QString::fromUtf8(c.ch)), c.code) << c.ch;
    // A replaced character can't be recovered: '?' would come back as a question mark, not as the
    // emoji.
    if (c.code != '?') {
      EXPECT_EQ(plat::charOfKeyAscii(c.code), QString::fromUtf8(c.ch)) << c.ch;
    }
  }
}

TEST(Desktop, OpensUrlsAsWrittenAndPathsAsFiles) {
  std::vector<plat::DesktopCall> calls;
  // Returning true stands for a successful launch, which openWithDesktop and startDetached pass on
  // to their callers.
  plat::setDesktopHook([&](const plat::DesktopCall& c) {
    calls.push_back(c);
    return true;
  });
  struct Case {
    const char* given;
    const char* url;
  } cases[] = {
      {"mailto:info@example.jp", "mailto:info@example.jp"},
      {"https://example.jp/a?b=1#c", "https://example.jp/a?b=1#c"},
      {"/opt/suite/HELP/HELP.HTM", "file:///opt/suite/HELP/HELP.HTM"},
      {"/tmp/a#b/資料 1%.HTM", "file:///tmp/a%23b/%E8%B3%87%E6%96%99%201%25.HTM"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(plat::openWithDesktop(QString::fromUtf8(c.given)));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, plat::DesktopCall::Kind::Open);
    // Compared in encoded form, because that shows how '#' was read: in the https address it
    // starts the fragment and stays, in a path it belongs to a folder name and becomes %23, as '%'
    // becomes %25.
    EXPECT_EQ(calls.back().url.toEncoded(), QByteArray(c.url)) << c.given;
  }
  // A path with '#' stays a path all the way to the file name.
  EXPECT_EQ(plat::desktopUrl("/tmp/a#b/x.HTM").toLocalFile(), "/tmp/a#b/x.HTM");

  EXPECT_TRUE(plat::startDetached("/opt/suite/Tarnwick", {"a b", "c;d"}));
  // Had the start recorded nothing, back() would still be the last Open call, and this check would
  // tell.
  EXPECT_EQ(calls.back().kind, plat::DesktopCall::Kind::Start);
  EXPECT_EQ(calls.back().program, "/opt/suite/Tarnwick");
  // Arguments arrive as separate strings, so a space or semicolon inside one doesn't split it.
  EXPECT_EQ(calls.back().args, (QStringList{"a b", "c;d"}));
  // The hook writes to this test's local vector, so it must be gone before the vector is.
  plat::setDesktopHook({});
}

TEST(MessageBoxes, QtPresenterShowsTheCallAndReturnsTheButton) {
  plat::installQtMessageBoxes();
  plat::setAppTitle("Quorlane");
  struct Case {
    plat::MsgButtons buttons;
    // Counted from 0 in the order of the buttons: 1 with YesNo makes いいえ the default.
    int defaultButton;
    // Must be one of the captions below: the timer stops before it clicks, so a box without a
    // matching button would stay open and msgBox would not return.
    const char* click;  // caption to click
    QStringList captions;
    QString defaultCaption;
    plat::MsgResult result;
  } cases[] = {
      {plat::MsgButtons::YesNo, 1, "はい(&Y)", {"はい(&Y)", "いいえ(&N)"}, "いいえ(&N)", plat::MsgResult::Yes},
      {plat::MsgButtons::YesNo, 0, "いいえ(&N)", {"はい(&Y)", "いいえ(&N)"}, "はい(&Y)", plat::MsgResult::No},
      {plat::MsgButtons::OkCancel, 0, "キャンセル", {"OK", "キャンセル"}, "OK", plat::MsgResult::Cancel},
      {plat::MsgButtons::Ok, 0, "OK", {"OK"}, "OK", plat::MsgResult::Ok},
  };
  for (const auto& c : cases) {
    QString title, text, def;
    QStringList captions;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: look at it from inside its own event loop, then answer it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The timer may fire before the box is up; it then simply tries again at the next tick.
      if (!box || !box->isVisible()) return;
      poll.stop();
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      // A box without a default button gives an empty caption, which fails the comparison below
      // instead of dereferencing null.
      def = box->defaultButton() ? box->defaultButton()->text() : QString();
      for (auto* b : box->buttons()) captions << b->text();
      for (auto* b : box->buttons())
        if (b->text() == QString::fromUtf8(c.click)) b->click();
    });
    // Started before msgBox, which blocks until the box is answered.
    poll.start(5);
    auto r = plat::msgBox("登録します。\r\nよろしいですか？", plat::MsgIcon::Question, c.buttons, c.defaultButton);
    EXPECT_EQ(r, c.result) << c.click;
    EXPECT_EQ(title, "Quorlane");
    // The CR LF of the message reaches Qt as a single line feed.
    EXPECT_EQ(text, "登録します。\nよろしいですか？");
    EXPECT_EQ(icon, QMessageBox::Question);
    // Both lists are sorted because the order of buttons() is not part of what is checked.
    captions.sort();
    QStringList expected = c.captions;
    expected.sort();
    EXPECT_EQ(captions, expected) << c.click;
    EXPECT_EQ(def, c.defaultCaption) << c.click;
  }
  plat::setMessageBoxPresenter({});
  plat::setAppTitle("");
}

// A started program runs the idle procedures each time its event loop is about to wait (the files'
// idle work: a log started afresh between two saves, not in the second), once each however often
// they are registered.
namespace {
int idleRuns = 0;
void countIdleRun() { ++idleRuns; }
}  // namespace

TEST(ProgramStart, IdleProceduresRunWhenTheLoopIsAboutToWait) {
  plat::atIdle(countIdleRun);
  plat::atIdle(countIdleRun);
  plat::startProgram("IdleTest", "1");
  // With nothing else to do, the loop has to wait for this timer, which gives the idle procedures
  // their turn and then ends exec().
  QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
  // Only a lower bound, as the loop may be about to wait several times in those 50 ms.
  EXPECT_GT(idleRuns, 0) << "the loop waited for the timer";
  idleRuns = 0;
  plat::runIdle();
  // One direct round from a zeroed counter gives an exact count: two registrations kept apart
  // would make it 2.
  EXPECT_EQ(idleRuns, 1);
  // What the start put in place goes, as for the tests after this one.
  plat::setMessageBoxPresenter({});
  plat::setAppTitle("");
}
