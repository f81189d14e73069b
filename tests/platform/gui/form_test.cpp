#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/gui/form.h"
#include "platform/gui/vkeys.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/platform/gui/ime_recorder.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

using form::Kind;

namespace {

const form::FormSpec kForm{.name = "SFrm_Test", .caption = "テスト", .width = 6000, .height = 3000,
                           .keyPreview = true};

const form::Control kControls[] = {
    {.name = "Frame1", .kind = Kind::Frame, .rect = {300, 300, 3000, 1500}, .text = "枠"},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 240, 900, 300}, .text = "名前(&N):",
     .container = "Frame1", .tabIndex = 0},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1050, 240, 1500, 315},
     .tip = "名前を入力します。", .container = "Frame1", .maxBytes = 4, .tabIndex = 1},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {3450, 540, 1500, 315},
     .tip = "コードを入力します。", .tabIndex = 2, .imeMode = 3},
    {.name = "Text2", .kind = Kind::MultiLineTextBox, .rect = {3450, 900, 1500, 600}, .maxBytes = 6,
     .tabIndex = 3},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {4500, 60, 1200, 330},
     .text = "登録(&R)", .tip = "設定内容を登録します。", .tabIndex = 4},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {4500, 2100, 1200, 330},
     .text = "戻る", .tip = "前の画面に戻ります。", .tabIndex = 5, .flags = form::Cancel},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
};

const form::MenuItem kMenus[] = {
    {.name = "MENU_File", .caption = "ファイル(&F)"},
    {.name = "MENU_Save", .caption = "登録(&W)", .parent = "MENU_File", .shortcut = "Ctrl+W"},
    {.name = "MENU_Sep", .index = 0, .caption = "-", .parent = "MENU_File", .flags = form::Hidden},
    {.name = "MENU_Print", .index = 0, .caption = "1型 印刷設定(&O)...", .parent = "MENU_File"},
    {.name = "MENU_Print", .index = 1, .caption = "2型 印刷設定(&P)...", .parent = "MENU_File"},
};

// A window with the form-level handlers of the designs: it logs what it sees, consumes F12 at
// window level and asks before it closes.
class TestForm : public form::Form {
 public:
  explicit TestForm(QWidget* owner = nullptr) : Form(kForm, owner) {
    build(kControls);
    buildMenu(kMenus);
  }
  std::vector<std::string> log;
  form::UnloadMode lastMode = form::UnloadMode::Code;

 protected:
  void Form_KeyDown(int& keyCode, int shift) override {
    log.push_back("form down " + std::to_string(keyCode));
    if (keyCode == plat::vk::F12) keyCode = 0;
  }
  void Form_KeyPress(int& keyAscii) override { log.push_back("form press " + std::to_string(keyAscii)); }
  void Form_QueryUnload(bool& cancel, form::UnloadMode mode) override {
    lastMode = mode;
    cancel = plat::msgBox("終了しますか？", plat::MsgIcon::Question, plat::MsgButtons::YesNo) != plat::MsgResult::Yes;
  }
};

// A dialog whose box unloads it as soon as it has the focus: the owner's control then lost its
// focus to another window.
class ClosingDialog : public form::Form {
 public:
  explicit ClosingDialog(QWidget* owner) : Form(kDialog, owner) {
    build(kBox);
    on("Text1").gotFocus = [this](int) { QTimer::singleShot(0, this, [this] { unload(); }); };
  }

 private:
  static constexpr form::FormSpec kDialog{.name = "SFrm_Dialog", .caption = "ダイアログ", .width = 3000,
                                          .height = 1500, .border = form::Border::FixedDialog,
                                          .position = form::StartPosition::CenterOwner};
  static constexpr form::Control kBox[] = {{.name = "Text1", .kind = Kind::TextBox, .rect = {120, 120, 1500, 315}}};
};

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(w, &release);
}

// Types characters one by one, as a keyboard (or an input method without preedit) would.
void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    int key = c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0;
    sendKey(w, key, {}, QString(c));
  }
}

void commit(QWidget* w, const QString& text) {
  QInputMethodEvent e;
  e.setCommitString(text);
  QCoreApplication::sendEvent(w, &e);
}

void showActive(QWidget* w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(processUntil([w] { return w->isActiveWindow(); }));
}

}  // namespace

TEST(Form, BuildsControlsAndMenusFromTables) {
  TestForm f;
  EXPECT_EQ(f.objectName(), "SFrm_Test");
  EXPECT_EQ(f.clientWidthTwips(), 6000);
  EXPECT_EQ(f.clientHeightTwips(), 3000);

  // Twips become pixels at 15 to one, relative to the container.
  auto* frame = f.find(u"Frame1");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry(), QRect(20, 20, 200, 100));
  auto* box = f.ctl<QLineEdit>(u"Text1", 0);
  EXPECT_EQ(box->parentWidget(), frame);
  EXPECT_EQ(box->geometry(), QRect(70, 16, 100, 21));
  // The status bar lies along the bottom, whole width.
  EXPECT_EQ(f.find(u"StatusBar1")->geometry(), QRect(0, 200 - 23, 400, 23));

  // Names, accessible names and descriptions; arrays from 0; lookup by the full design name.
  EXPECT_EQ(box->objectName(), "Text1(0)");
  EXPECT_EQ(box->accessibleName(), "名前(N):");  // from the label whose access key leads to it
  EXPECT_EQ(box->accessibleDescription(), "名前を入力します。");
  EXPECT_EQ(f.ctl<QLabel>(u"Label1", 0)->buddy(), box);
  EXPECT_EQ(testsupport::spokenName(f.ctl<QPushButton>(u"Command1", 0)), "登録(R)");
  EXPECT_EQ(f.find(u"Text1(1)"), f.find(u"Text1", 1));
  EXPECT_EQ(f.indexes(u"Text1"), (std::vector<int>{0, 1}));
  EXPECT_EQ(f.find(u"Text9"), nullptr);
  EXPECT_THROW(f.ctl<QPushButton>(u"Text1", 1), std::logic_error);

  // Tab order follows the tab indexes.
  EXPECT_EQ(box->nextInFocusChain(), f.find(u"Text1", 1));

  // IME mode 3 turns the input method off for the box and stays readable.
  auto* code = f.ctl<QLineEdit>(u"Text1", 1);
  EXPECT_EQ(code->property("imeMode").toInt(), 3);
  EXPECT_FALSE(testsupport::takesInputMethod(code));
  EXPECT_TRUE(testsupport::takesInputMethod(box));

  // Menus: access keys, shortcuts, hidden separators, arrays; a click reaches the handler.
  QAction* save = f.menu(u"MENU_Save");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "登録(&W)");
  EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  EXPECT_FALSE(f.menu(u"MENU_Sep", 0)->isVisible());
  EXPECT_TRUE(f.menu(u"MENU_Sep", 0)->isSeparator());
  ASSERT_NE(f.menu(u"MENU_File")->menu(), nullptr);
  int clicked = -2;
  f.on("MENU_Print").click = [&](int i) { clicked = i; };
  f.menu(u"MENU_Print", 1)->trigger();
  EXPECT_EQ(clicked, 1);
}

TEST(Form, KeysReachTheWindowFirstAndCanBeSwallowed) {
  TestForm f;
  ASSERT_TRUE(f.showForm());
  showActive(&f);
  auto* box = f.ctl<QLineEdit>(u"Text1", 1);
  box->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(processUntil([&] { return box->hasFocus(); }));

  int backClicks = 0;
  f.on("Command1").click = [&](int i) { backClicks += i == 1; };
  f.on("Text1").keyDown = [&](int i, int& key, int shift) {
    f.log.push_back("ctl down " + std::to_string(i) + " " + std::to_string(key) + " " + std::to_string(shift));
  };
  f.on("Text1").keyPress = [&](int i, int& ascii) {
    f.log.push_back("ctl press " + std::to_string(ascii));
    if (ascii == 'x') ascii = 0;          // swallowed
    if (ascii == 'a') ascii = 'A';        // replaced
  };

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> log;
    QString text;
  } cases[] = {
      {"F2: window first, then the box", [&] { sendKey(box, Qt::Key_F2); },
       {"form down 113", "ctl down 1 113 0"}, ""},
      {"Shift+F3 carries the shift bit", [&] { sendKey(box, Qt::Key_F3, Qt::ShiftModifier); },
       {"form down 114", "ctl down 1 114 1"}, ""},
      {"F12 consumed by the window never reaches the box", [&] { sendKey(box, Qt::Key_F12); },
       {"form down 123"}, ""},
      {"typed keys: x swallowed, a replaced", [&] { typeText(box, "axb"); },
       {"form down 65", "ctl down 1 65 0", "form press 97", "ctl press 97", "form down 88", "ctl down 1 88 0",
        "form press 120", "ctl press 120", "form down 66", "ctl down 1 66 0", "form press 98", "ctl press 98"},
       "Ab"},
      {"an input-method commit passes the same filter", [&] { commit(box, "あx1"); },
       {"form press 33440", "ctl press 33440", "form press 120", "ctl press 120", "form press 49", "ctl press 49"},
       "Abあ1"},
      {"a commit swallowed whole inserts nothing", [&] { commit(box, "x"); },
       {"form press 120", "ctl press 120"}, "Abあ1"},
      {"Esc presses the cancel button", [&] { sendKey(box, Qt::Key_Escape); },
       {"form down 27", "ctl down 1 27 0"}, "Abあ1"},
  };
  for (auto& c : cases) {
    f.log.clear();
    c.act();
    EXPECT_EQ(f.log, c.log) << c.what;
    EXPECT_EQ(box->text(), c.text) << c.what;
  }
  EXPECT_EQ(backClicks, 1);

  // A handler that opens a message box leaves no control focused once the box has gone; the key
  // the box ignored then reaches the form, which must not take it as a second key of its own.
  f.on("Text1").keyDown = [&](int i, int& key, int shift) {
    f.log.push_back("ctl down " + std::to_string(i) + " " + std::to_string(key) + " " + std::to_string(shift));
    box->clearFocus();
  };
  f.log.clear();
  sendKey(box, Qt::Key_F4);
  EXPECT_EQ(f.log, (std::vector<std::string>{"form down 115", "ctl down 1 115 0"}));
  // The form still takes a key of its own when no control has the focus.
  f.log.clear();
  sendKey(&f, Qt::Key_F4);
  EXPECT_EQ(f.log, (std::vector<std::string>{"form down 115"}));
}

TEST(Form, FocusColourStatusTextAndLeaveReason) {
  TestForm f;
  ASSERT_TRUE(f.showForm());
  showActive(&f);
  auto* name = f.ctl<QLineEdit>(u"Text1", 0);
  auto* code = f.ctl<QLineEdit>(u"Text1", 1);
  const QColor focus(255, 255, 192);
  const QColor normal = QGuiApplication::palette().color(QPalette::Base);
  std::vector<std::string> events;
  f.on("Text1").gotFocus = [&](int i) { events.push_back("got " + std::to_string(i)); };
  f.on("Text1").lostFocus = [&](int i, form::FocusLeave why) {
    events.push_back("lost " + std::to_string(i) + (why == form::FocusLeave::InWindow ? " in" : " other"));
  };

  // The window opens with the focus in the first box of the tab order.
  ASSERT_TRUE(processUntil([&] { return name->hasFocus(); }));
  EXPECT_EQ(name->palette().color(QPalette::Base), focus);
  EXPECT_EQ(f.statusText(), "名前を入力します。");

  sendKey(name, Qt::Key_Tab);
  ASSERT_TRUE(processUntil([&] { return code->hasFocus(); }));
  EXPECT_EQ(name->palette().color(QPalette::Base), normal);
  EXPECT_EQ(code->palette().color(QPalette::Base), focus);
  EXPECT_EQ(f.statusText(), "コードを入力します。");
  EXPECT_EQ(events, (std::vector<std::string>{"lost 0 in", "got 1"}));

  // A dialog opens over the window and closes again: the box was left for another window, keeps
  // its colour, and is not entered again when the window comes back.
  events.clear();
  {
    ClosingDialog dialog(&f);
    dialog.showModal();
  }
  f.activateWindow();
  ASSERT_TRUE(processUntil([&] { return f.isActiveWindow() && code->hasFocus(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"lost 1 other"}));
  EXPECT_EQ(code->palette().color(QPalette::Base), focus);

  // The next move inside the window is a normal leave.
  events.clear();
  f.find(u"Command1", 0)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(processUntil([&] { return !code->hasFocus(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"lost 1 in"}));
  EXPECT_EQ(code->palette().color(QPalette::Base), normal);
  EXPECT_EQ(f.statusText(), "設定内容を登録します。");
}

TEST(Form, ByteCapsCountShiftJisBytesAndNeverSplitACharacter) {
  TestForm f;
  ASSERT_TRUE(f.showForm());
  showActive(&f);
  auto* box = f.ctl<QLineEdit>(u"Text1", 0);    // 4 bytes
  auto* area = f.ctl<QPlainTextEdit>(u"Text2");  // 6 bytes
  struct Case {
    const char* what;
    QWidget* w;
    QString start;
    std::function<void(QWidget*)> act;
    QString text;
  } cases[] = {
      {"a double-byte character as the 4th and 5th byte is refused", box, "abc",
       [](QWidget* w) { typeText(w, "あ"); }, "abc"},
      {"up to the cap fits", box, "aあ", [](QWidget* w) { typeText(w, "bc"); }, "aあb"},
      {"a paste is cut on a character boundary", box, "",
       [](QWidget* w) {
         QApplication::clipboard()->setText("あいう");
         sendKey(w, Qt::Key_V, Qt::ControlModifier);
       },
       "あい"},
      {"an input-method commit counts too", box, "a", [](QWidget* w) { commit(w, "かきく"); }, "aか"},
      {"text set by the program is cut", box, "", [](QWidget* w) { form::setTextOf(w, "あいうえ"); }, "あい"},
      {"half-width katakana is one byte", box, "", [](QWidget* w) { typeText(w, "ｱｲｳｴｵ"); }, "ｱｲｳｴ"},
      {"multi-line: paste cut", area, "",
       [](QWidget* w) {
         QApplication::clipboard()->setText("あいうえ");
         sendKey(w, Qt::Key_V, Qt::ControlModifier);
       },
       "あいう"},
      {"multi-line: typing past the cap refused", area, "あいう", [](QWidget* w) { typeText(w, "x"); }, "あいう"},
  };
  for (auto& c : cases) {
    form::setTextOf(c.w, c.start);
    if (auto* e = qobject_cast<QLineEdit*>(c.w)) e->end(false);
    if (auto* e = qobject_cast<QPlainTextEdit*>(c.w)) e->moveCursor(QTextCursor::End);
    c.w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return c.w->hasFocus(); })) << c.what;
    c.act(c.w);
    EXPECT_EQ(form::textOf(c.w), c.text) << c.what;
  }
}

// A number box takes the full-width digits, signs, point and comma an input method left on gives as
// the half-width ones as they enter, before its cap counts them and before a key filter judges them;
// a box keyed in digits takes them so when typed or committed, but keeps what is pasted or set; a
// text box keeps them as typed.
TEST(Form, NumberBoxesTakeFullWidthDigitsAsTheirDigits) {
  static constexpr form::FormSpec kSpec{.name = "SFrm_Numbers", .caption = "数値", .width = 3000, .height = 1500};
  static constexpr form::Control kBoxes[] = {
      {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {120, 120, 1500, 315}, .maxBytes = 2,
       .flags = form::Number},
      {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {120, 540, 1500, 315}, .maxBytes = 6,
       .flags = form::Number},
      {.name = "Text1", .index = 2, .kind = Kind::TextBox, .rect = {120, 960, 1500, 315}, .maxBytes = 6},
      {.name = "Text1", .index = 3, .kind = Kind::TextBox, .rect = {1800, 120, 1000, 315}, .maxBytes = 4,
       .flags = form::Digits},
  };
  form::Form f(kSpec);
  f.build(kBoxes);
  // Box 1 filters its keys as a box of digits, "." and "-" does; box 3 as a box of digits.
  f.on("Text1").keyPress = [](int i, int& ascii) {
    const bool digit = ascii >= '0' && ascii <= '9';
    if ((i == 1 && !(digit || ascii == '.' || ascii == '-')) || (i == 3 && !digit)) ascii = 0;
  };
  ASSERT_TRUE(f.showForm());
  showActive(&f);
  const auto paste = [](QWidget* w, const QString& text) {
    QApplication::clipboard()->setText(text);
    sendKey(w, Qt::Key_V, Qt::ControlModifier);
  };
  // The box's own menu pastes without a key: no filter hears of it.
  const auto menuPaste = [](QWidget* w, const QString& text) {
    QApplication::clipboard()->setText(text);
    static_cast<QLineEdit*>(w)->paste();
  };
  struct Case {
    const char* what;
    int box;
    std::function<void(QWidget*)> act;
    QString text;
  } cases[] = {
      {"typed into a box of 2 bytes", 0, [](QWidget* w) { typeText(w, "２０"); }, "20"},
      {"committed", 0, [](QWidget* w) { commit(w, "２０"); }, "20"},
      {"pasted", 0, [&](QWidget* w) { paste(w, "２０"); }, "20"},
      {"sign, digits and point past the filter", 1, [](QWidget* w) { commit(w, "－６２．５"); }, "-62.5"},
      {"the minus sign", 1, [](QWidget* w) { commit(w, "−３"); }, "-3"},
      {"kana input's minus and point", 1, [](QWidget* w) { commit(w, "ー１。５"); }, "-1.5"},
      {"the filter judges the half-width digit", 1, [](QWidget* w) { typeText(w, "２ａ"); }, "2"},
      {"plus and comma pasted from the menu (the filter refuses Ctrl+V)", 1,
       [&](QWidget* w) { menuPaste(w, "＋１，２３"); }, "+1,23"},
      {"a text box keeps what was typed", 2, [](QWidget* w) { typeText(w, "１２"); }, "１２"},
      {"and what was pasted", 2, [&](QWidget* w) { paste(w, "３．５"); }, "３．５"},
      {"a box keyed in digits: typed past the filter", 3, [](QWidget* w) { typeText(w, "１２"); }, "12"},
      {"committed, counted half-width against its cap", 3, [](QWidget* w) { commit(w, "２０２６"); }, "2026"},
      {"but pasted from the menu it keeps them", 3, [&](QWidget* w) { menuPaste(w, "１２"); }, "１２"},
      {"and so does a code the program shows", 3, [](QWidget* w) { form::setTextOf(w, "１２"); }, "１２"},
  };
  for (auto& c : cases) {
    auto* box = f.ctl<QLineEdit>(u"Text1", c.box);
    box->clear();
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return box->hasFocus(); })) << c.what;
    c.act(box);
    EXPECT_EQ(box->text(), c.text) << c.what;
    EXPECT_EQ(box->cursorPosition(), c.text.size()) << c.what;
  }
}

// What an input method sends while the clerk composes: the preedit as it grows, then the commit.
struct ImeStep {
  QString preedit, commit;
};
void imeSteps(QWidget* w, const std::vector<ImeStep>& steps) {
  for (const ImeStep& st : steps) {
    QInputMethodEvent e(st.preedit, {{QInputMethodEvent::Cursor, static_cast<int>(st.preedit.size()), 1, {}}});
    e.setCommitString(st.commit);
    QCoreApplication::sendEvent(w, &e);
  }
}

// While an input method composes in a box no Change reaches its handler, which would rewrite the
// box under the preedit (here as a price box does: what is no number becomes 0.00); the box reports
// the commit once. A composition that commits nothing, cancelled or refused whole by the key
// filter, leaves the box as it was, its selection selected again; a date box keeps its date so.
TEST(Form, NoChangeWhileAnInputMethodComposes) {
  static constexpr form::FormSpec kSpec{.name = "SFrm_Compose", .caption = "変換", .width = 3000, .height = 1500};
  static constexpr form::Control kBoxes[] = {
      {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {120, 120, 1500, 315}, .maxBytes = 10,
       .flags = form::Number},
      {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {120, 540, 1500, 315}, .maxBytes = 10,
       .flags = form::Digits},
  };
  form::Form f(kSpec);
  f.build(kBoxes);
  std::vector<std::pair<int, QString>> changes;
  bool busy = false;
  f.on("Text1").change = [&](int i) {
    if (busy) return;
    auto* box = f.ctl<QLineEdit>(u"Text1", i);
    changes.emplace_back(i, box->text());
    if (i != 0) return;
    bool number = false;
    box->text().toDouble(&number);
    busy = true;
    if (!number) box->setText("0.00");
    busy = false;
  };
  // Box 0 takes digits and a point, box 1 digits and "/".
  f.on("Text1").keyPress = [](int i, int& ascii) {
    if (!((ascii >= '0' && ascii <= '9') || ascii == (i == 0 ? '.' : '/'))) ascii = 0;
  };
  ASSERT_TRUE(f.showForm());
  showActive(&f);
  using Changes = std::vector<std::pair<int, QString>>;
  struct Case {
    const char* what;
    int box;
    QString start;
    std::vector<ImeStep> steps;
    QString text;
    Changes changes;
    QString selected;
  } cases[] = {
      {"the preedit grows, then the commit", 0, "0.00",
       {{"６", ""}, {"６２", ""}, {"６２。", ""}, {"６２。２５", ""}, {"", "６２。２５"}}, "62.25", {{0, "62.25"}}, ""},
      {"the preedit cleared before the commit comes", 0, "0.00", {{"９", ""}, {"９８", ""}, {"", ""}, {"", "９８"}},
       "98", {{0, "98"}}, ""},
      {"a commit with the next preedit", 0, "0.00", {{"１", ""}, {"２", "１"}, {"", "２"}}, "12", {{0, "12"}}, ""},
      {"a commit without preedit is a change as it comes", 0, "0.00", {{"", "５"}}, "5", {{0, "5"}}, ""},
      {"a cancelled composition", 1, "2026/12/17", {{"２", ""}, {"２０", ""}, {"", ""}}, "2026/12/17", {},
       "2026/12/17"},
      {"a commit the filter refuses whole", 1, "2026/12/17", {{"あ", ""}, {"", "あ"}}, "2026/12/17", {},
       "2026/12/17"},
      {"a commit the filter takes in part", 1, "2026/12/17", {{"２０２６ねん", ""}, {"", "２０２６年"}}, "2026",
       {{1, "2026"}}, ""},
  };
  for (auto& c : cases) {
    auto* box = f.ctl<QLineEdit>(u"Text1", c.box);
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return box->hasFocus(); })) << c.what;
    box->setText(c.start);
    box->selectAll();
    changes.clear();
    imeSteps(box, c.steps);
    EXPECT_EQ(box->text(), c.text) << c.what;
    EXPECT_EQ(changes, c.changes) << c.what;
    EXPECT_EQ(box->selectedText(), c.selected) << c.what;
  }

  // A composition still running when the focus leaves holds nothing back afterwards: the box is
  // left as it was, and what the program writes into it later is a change again.
  auto* box = f.ctl<QLineEdit>(u"Text1", 0);
  box->setFocus(Qt::TabFocusReason);
  box->setText("1.50");
  box->selectAll();
  changes.clear();
  imeSteps(box, {{"７", ""}});
  f.ctl<QLineEdit>(u"Text1", 1)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(processUntil([&] { return !box->hasFocus(); }));
  EXPECT_EQ(box->text(), "1.50");
  EXPECT_TRUE(changes.empty());
  box->setText("abc");
  EXPECT_EQ(changes, (Changes{{0, "abc"}}));
  EXPECT_EQ(box->text(), "0.00");
}

TEST(Form, ClosingAsksThroughTheMessageBoxAndMayBeCancelled) {
  testsupport::MessageBoxRecorder boxes;
  TestForm f;
  int unloads = 0;
  QObject::connect(&f, &form::Form::unloaded, [&] { ++unloads; });
  ASSERT_TRUE(f.showForm());

  boxes.answers = {plat::MsgResult::No};
  EXPECT_FALSE(f.unload());
  EXPECT_TRUE(f.isLoaded());
  EXPECT_EQ(f.lastMode, form::UnloadMode::Code);
  ASSERT_NE(boxes.last(), nullptr);
  EXPECT_EQ(boxes.last()->text, "終了しますか？");
  EXPECT_EQ(boxes.last()->buttons, plat::MsgButtons::YesNo);

  boxes.answers = {plat::MsgResult::Yes};
  f.close();  // as the window's close box does
  EXPECT_FALSE(f.isLoaded());
  EXPECT_EQ(f.lastMode, form::UnloadMode::ControlBox);
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(boxes.shown.size(), 2u);
}

// A scroll bar is a stop of the tab order, as in a design: Tab reaches it, and its arrow and page
// keys then move it (Qt's own takes no focus at all).
TEST(Form, ScrollBarsTakeTheFocusByTabAndMoveByKeys) {
  static constexpr form::Control kBar[] = {
      {.name = "VScroll1", .kind = Kind::VScrollBar, .rect = {120, 120, 255, 1500}, .tabIndex = 0},
      {.name = "Command1", .kind = Kind::CommandButton, .rect = {600, 120, 1200, 375}, .text = "戻る", .tabIndex = 1},
  };
  form::Form f(kForm);
  f.build(kBar);
  int changes = 0;
  f.on("VScroll1").change = [&](int) { ++changes; };
  showActive(&f);
  auto* bar = f.ctl<QScrollBar>(u"VScroll1");
  bar->setRange(0, 1000);
  bar->setPageStep(100);
  f.find(u"Command1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), bar);
  QTest::keyClick(bar, Qt::Key_Down);
  EXPECT_EQ(bar->value(), 1);
  QTest::keyClick(bar, Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 101);
  EXPECT_EQ(changes, 2);
}

// The access key of "名前(&N):" leads to the first box after the label that can take the focus
// when the key is pressed: a box disabled or hidden after the window was built is passed over.
TEST(Form, ALabelsAccessKeyPassesOverBoxesThatCannotTakeTheFocus) {
  TestForm f;
  showActive(&f);
  f.ctl<QPushButton>(u"Command1", 0)->setFocus();
  auto altN = [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QApplication::processEvents();
    return QApplication::focusWidget();
  };
  EXPECT_EQ(altN(), f.find(u"Text1", 0));

  f.ctl<QPushButton>(u"Command1", 0)->setFocus();
  f.find(u"Text1", 0)->setEnabled(false);
  EXPECT_EQ(altN(), f.find(u"Text1", 1));

  f.ctl<QPushButton>(u"Command1", 0)->setFocus();
  f.find(u"Text1", 1)->setVisible(false);
  EXPECT_EQ(altN(), f.find(u"Text2"));
}

// Labels and the status bar show names read from the data folder, which anyone who can save a slip
// writes: text that looks like markup shows as written, and a picture tag reads no file.
TEST(Form, LabelsAndTheStatusBarShowMarkupAsWritten) {
  testsupport::TempDir dir;
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString picture = QString::fromStdString(dir.file("red.png"));
  ASSERT_TRUE(image.save(picture));
  TestForm f;
  ASSERT_TRUE(f.showForm());
  auto* label = f.ctl<QLabel>(u"Label1", 0);
  auto* status = f.findChild<QStatusBar*>()->findChild<QLabel*>();
  ASSERT_NE(status, nullptr);
  for (const QString& text : {QStringLiteral("<b>売上</b>"), "<img src='" + picture + "'>"}) {
    SCOPED_TRACE(text.toStdString());
    f.setText(u"Label1", 0, text);
    f.setStatusText(text);
    for (QLabel* l : {label, status}) {
      EXPECT_EQ(l->text(), text);
      // Shown as markup, the tags take no room (or the picture takes its own): the label would
      // want another size than the same characters written out.
      QLabel written;
      written.setFont(l->font());
      written.setWordWrap(l->wordWrap());
      written.setTextFormat(Qt::PlainText);
      written.setText(text);
      EXPECT_EQ(l->sizeHint(), written.sizeHint());
      EXPECT_LT(l->sizeHint().height(), 64);
    }
  }
}
