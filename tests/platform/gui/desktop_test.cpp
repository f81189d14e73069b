// The desktop a clerk meets: Qt's own dialogs and menus in Japanese, the suite icon, questions
// answered by Y and N, and what a screen reader says about a window's controls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/msgbox_qt.h"
#include "platform/gui/program_start.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/screen_reader.h"

using form::Border;
using form::Kind;
using testsupport::spokenDescription;
using testsupport::spokenName;

namespace {

// Texts a clerk reads on screen: access-key marks and the shortcut column of a menu left out.
QString shown(const QString& s) { return form::shownCaption(s.section(QLatin1Char('\t'), 0, 0)); }

bool hasLatinWord(const QString& s) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  return word.match(s).hasMatch();
}

}  // namespace

TEST(JapaneseDesktop, QtsOwnDialogsAndMenusAreJapanese) {
  ASSERT_TRUE(plat::installJapaneseDesktop()) << "Qt's Japanese translations are not installed (scripts/setup.sh)";

  // The folder dialog Quorlane's 参照... opens, as Qt draws it.
  QFileDialog dialog(nullptr, QStringLiteral("フォルダを選択して下さい。"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  QStringList texts;
  for (auto* b : dialog.findChild<QDialogButtonBox*>()->buttons()) texts << shown(b->text());
  for (auto* l : dialog.findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << shown(l->text());
  EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル"))) << texts.join(u'|').toStdString();
  for (const QString& t : texts) EXPECT_FALSE(hasLatinWord(t)) << t.toStdString();

  // A text box's right-click menu.
  QLineEdit box(QStringLiteral("テキスト"));
  std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  int entries = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    ++entries;
    EXPECT_FALSE(hasLatinWord(shown(a->text()))) << a->text().toStdString();
  }
  EXPECT_GE(entries, 6);  // undo, redo, cut, copy, paste, delete, select all
}

TEST(JapaneseDesktop, EveryWindowShowsTheSuiteIcon) {
  form::Form w(form::FormSpec{.name = "SFrm_Icon", .caption = "アイコン", .width = 3000, .height = 1500});
  const QIcon icon = w.windowIcon();
  ASSERT_FALSE(icon.isNull());
  // Drawn from the suite's own picture (a stock icon would not come from the program's resources).
  const QImage drawn = icon.pixmap(64, 64).toImage();
  ASSERT_FALSE(drawn.isNull()) << "the SVG icon engine is missing (scripts/setup.sh)";
  EXPECT_EQ(drawn.size(), QSize(64, 64));
  const QImage picture = QIcon(plat::suiteIconPath()).pixmap(64, 64).toImage();
  EXPECT_EQ(drawn, picture);
}

TEST(MessageBoxes, YAndNAnswerAQuestionAsOnTheClerksDesktops) {
  plat::installQtMessageBoxes();
  struct Case {
    plat::MsgButtons buttons;
    int defaultButton;
    Qt::Key key;
    plat::MsgResult answer;
  } cases[] = {
      {plat::MsgButtons::YesNo, 1, Qt::Key_Y, plat::MsgResult::Yes},
      {plat::MsgButtons::YesNo, 0, Qt::Key_N, plat::MsgResult::No},
      {plat::MsgButtons::YesNoCancel, 0, Qt::Key_N, plat::MsgResult::No},
      {plat::MsgButtons::YesNoCancel, 1, Qt::Key_Y, plat::MsgResult::Yes},
      {plat::MsgButtons::YesNoCancel, 0, Qt::Key_Escape, plat::MsgResult::Cancel},
  };
  for (const auto& c : cases) {
    QStringList captions;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll.stop();
      for (auto* b : box->buttons()) captions << shown(b->text());
      QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key);
    });
    poll.start(5);
    const auto r = plat::msgBox("削除します。\r\nよろしいですか？", plat::MsgIcon::Question, c.buttons, c.defaultButton);
    EXPECT_EQ(r, c.answer) << QTest::toString(c.key);
    EXPECT_TRUE(captions.contains(QStringLiteral("はい(Y)"))) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("いいえ(N)"))) << captions.join(u'|').toStdString();
  }
  // The test hook still answers in place of the box and reports what was asked.
  {
    testsupport::MessageBoxRecorder boxes;
    boxes.answers = {plat::MsgResult::No};
    EXPECT_EQ(plat::msgBox("登録します。", plat::MsgIcon::Question, plat::MsgButtons::YesNo), plat::MsgResult::No);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last()->text, "登録します。");
  }
  plat::setMessageBoxPresenter({});
}

namespace {

// Boxes named in every way a window's table can name them.
const form::Control kNamed[] = {
    {.name = "Label1", .kind = Kind::Label, .rect = {120, 150, 900, 240}, .text = "得意先名"},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1050, 120, 1500, 315}, .tip = "得意先名を入力します。"},
    // A box right of another box: the label is the other box's, this one is read by the one above.
    {.name = "Label2", .kind = Kind::Label, .rect = {2700, 0, 900, 195}, .text = "便"},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {2700, 210, 600, 315}, .tip = "便を入力します。"},
    {.name = "Label3", .kind = Kind::Label, .rect = {120, 600, 2400, 240}, .text = "項目リスト(&L):", .tabIndex = 0},
    {.name = "List1", .kind = Kind::ListBox, .rect = {120, 870, 2400, 900}, .text = "A欄\nB欄", .tip = "項目を選択します。",
     .tabIndex = 1},
    // A hidden caption is no caption; a table's own name wins over any label.
    {.name = "Label4", .kind = Kind::Label, .rect = {2700, 870, 900, 195}, .text = "隠れ", .flags = form::Hidden},
    {.name = "Text2", .index = 3, .kind = Kind::TextBox, .rect = {2700, 1110, 900, 315}, .tip = "品名を入力します。",
     .label = "品名 4行目"},
    {.name = "Text3", .kind = Kind::TextBox, .rect = {3700, 1110, 900, 315}},
    // A box in the middle of a sentence, whose second half carries the access key.
    {.name = "Label5", .index = 0, .kind = Kind::Label, .rect = {120, 1860, 870, 240}, .text = "発注日の"},
    {.name = "Text4", .kind = Kind::TextBox, .rect = {1020, 1830, 435, 315}, .tip = "日数を入力します。", .tabIndex = 3},
    {.name = "Label5", .index = 1, .kind = Kind::Label, .rect = {1500, 1860, 1800, 240}, .text = "日後(0～99)(&S)",
     .tabIndex = 2},
    {.name = "Command1", .kind = Kind::CommandButton, .rect = {3900, 60, 1400, 375}, .text = "登録",
     .tip = "設定内容を登録します。"},
    {.name = "TabStrip1", .kind = Kind::TabStrip, .rect = {4700, 1860, 1300, 600}, .text = "一覧\n詳細",
     .tip = "表示を切り替えます。"},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
};

}  // namespace

TEST(Form, ScreenReadersHearWhatAClerkReads) {
  form::Form f(form::FormSpec{.name = "SFrm_Named", .caption = "読み上げ", .width = 5400, .height = 2700});
  f.build(kNamed);
  struct Case {
    const char* control;
    const char* name;
    const char* description;
  } cases[] = {
      {"Text1(0)", "得意先名", "得意先名を入力します。"},  // the label on its left
      {"Text1(1)", "便", "便を入力します。"},              // the label above it
      {"List1", "項目リスト(L):", "項目を選択します。"},   // the label whose access key leads to it
      {"Text2(3)", "品名 4行目", "品名を入力します。"},    // the table's name
      {"Text3", "", ""},                                   // nothing a clerk could read
      {"Text4", "発注日の 日後(0～99)(S)", "日数を入力します。"},  // both halves of its sentence
      {"Command1", "登録", "設定内容を登録します。"},      // the caption
  };
  for (const auto& c : cases) {
    QWidget* w = f.find(QString::fromUtf8(c.control));
    ASSERT_NE(w, nullptr) << c.control;
    EXPECT_EQ(spokenName(w), QString::fromUtf8(c.name)) << c.control;
    EXPECT_EQ(spokenDescription(w), QString::fromUtf8(c.description)) << c.control;
    EXPECT_EQ(w->objectName(), QString::fromUtf8(c.control));  // the design name stays the object's
  }

  // A tab strip's tooltip describes each of its tabs, where a screen reader stands as the clerk
  // moves between them (Qt describes a tab by the tab's own tooltip alone).
  {
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(f.find(u"TabStrip1"));
    ASSERT_NE(strip, nullptr);
    ASSERT_GE(strip->childCount(), 2);  // the two tabs, then the strip's scroll arrows
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(strip->child(i)->text(QAccessible::Description), "表示を切り替えます。") << "tab " << i;
  }

  // A caption that changes is read as it shows now.
  f.setText(u"Command1", QStringLiteral("登録[F7]"));
  EXPECT_EQ(spokenName(f.find(u"Command1")), "登録[F7]");

  // The status bar is read by what it shows: the focused control's tooltip, or a program's text.
  f.showForm();
  f.activateWindow();
  ASSERT_TRUE(processUntil([&] { return f.isActiveWindow(); }));
  f.setFocusTo(u"Text1", 1);
  ASSERT_TRUE(processUntil([&] { return f.statusText() == "便を入力します。"; }));
  EXPECT_EQ(spokenName(f.find(u"StatusBar1")), "便を入力します。");
  f.setStatusText(QStringLiteral("検索中です。"));
  EXPECT_EQ(spokenName(f.find(u"StatusBar1")), "検索中です。");
  f.unload();
}

namespace {

// Boxes whose neighbours belong to other boxes: a hint after a box, a caption hugging the box
// before it, a label further up the column, two labels leading to one box, column heads.
const form::Control kNeighbours[] = {
    // 種類 [ ] [1:1型 2:2型]: the hint is no part of the name.
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 150, 900, 240}, .text = "種類(&K):", .tabIndex = 0},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1050, 120, 300, 315}, .tabIndex = 1},
    {.name = "Label2", .kind = Kind::Label, .rect = {1380, 150, 1500, 240}, .text = "[1:1型　2:2型]"},
    // 住所 [          ] and two lines under it: under the hint, but continuing the box above.
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 480, 900, 240}, .text = "住所(&J):", .tabIndex = 2},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {1050, 450, 3000, 315}, .tabIndex = 3},
    {.name = "Text1", .index = 2, .kind = Kind::TextBox, .rect = {1050, 780, 3000, 315}, .tabIndex = 4},
    {.name = "Text1", .index = 3, .kind = Kind::TextBox, .rect = {1050, 1110, 3000, 315}, .tabIndex = 5},
    // 訂正区分 [0] 有 [0:なし 1:あり]   実納品日 [    ]: the caption after the first box is its hint.
    {.name = "Label3", .kind = Kind::Label, .rect = {120, 1590, 900, 195}, .text = "訂正区分"},
    {.name = "Text2", .index = 0, .kind = Kind::TextBox, .rect = {120, 1800, 300, 315}},
    {.name = "Label4", .kind = Kind::Label, .rect = {450, 1830, 1500, 240}, .text = "有　[0：なし　1：あり]"},
    {.name = "Label5", .kind = Kind::Label, .rect = {2100, 1590, 1200, 195}, .text = "実納品日"},
    {.name = "Text2", .index = 1, .kind = Kind::TextBox, .rect = {2100, 1800, 1200, 315}},
    // 範囲 [ ] ～ [ ]
    {.name = "Label6", .kind = Kind::Label, .rect = {120, 2280, 900, 240}, .text = "範囲(&R):", .tabIndex = 6},
    {.name = "Text3", .index = 0, .kind = Kind::TextBox, .rect = {1050, 2250, 900, 315}, .tabIndex = 7},
    {.name = "Label7", .kind = Kind::Label, .rect = {1980, 2280, 240, 240}, .text = "～"},
    {.name = "Text3", .index = 1, .kind = Kind::TextBox, .rect = {2250, 2250, 900, 315}, .tabIndex = 8},
    // Two labels first in tab order, then their boxes: both access keys lead to the first box.
    {.name = "Label8", .index = 0, .kind = Kind::Label, .rect = {120, 2730, 900, 240}, .text = "旧番号(&O):",
     .tabIndex = 10},
    {.name = "Label8", .index = 1, .kind = Kind::Label, .rect = {120, 3120, 900, 240}, .text = "新番号(&N):",
     .tabIndex = 11},
    {.name = "Text4", .index = 0, .kind = Kind::TextBox, .rect = {1050, 2700, 900, 315}, .tabIndex = 12},
    {.name = "Text4", .index = 1, .kind = Kind::TextBox, .rect = {1050, 3090, 900, 315}, .tabIndex = 13},
    // Column heads over a list, a box under each column.
    {.name = "Label9", .index = 0, .kind = Kind::Label, .rect = {120, 3600, 600, 195}, .text = "X1"},
    {.name = "Label9", .index = 1, .kind = Kind::Label, .rect = {780, 3600, 600, 195}, .text = "X2"},
    {.name = "List1", .kind = Kind::ListBox, .rect = {120, 3810, 1260, 600}},
    {.name = "Text5", .index = 0, .kind = Kind::TextBox, .rect = {120, 4440, 600, 315}},
    {.name = "Text5", .index = 1, .kind = Kind::TextBox, .rect = {780, 4440, 600, 315}},
};

}  // namespace

TEST(Form, BoxesAreReadByTheirOwnLabelsNotANeighboursOnes) {
  form::Form f(form::FormSpec{.name = "SFrm_Neighbours", .caption = "読み上げ", .width = 5400, .height = 5100});
  f.build(kNeighbours);
  struct Case {
    const char* control;
    const char* name;
  } cases[] = {
      {"Text1(0)", "種類(K):"},            // not "種類(K): [1:1型　2:2型]"
      {"Text1(1)", "住所(J):"},
      {"Text1(2)", "住所 2"},              // not the hint further up its column
      {"Text1(3)", "住所 3"},
      {"Text2(0)", "訂正区分"},
      {"Text2(1)", "実納品日"},            // not the hint of the box before it
      {"Text3(0)", "範囲(R):"},
      {"Text3(1)", "範囲(R): ～"},
      {"Text4(0)", "旧番号(O):"},          // not the second label, whose access key also leads here
      {"Text4(1)", "新番号(N):"},
      {"List1", ""},                       // no one head names the list
      {"Text5(0)", "X1"},                  // the head of its column, over the list
      {"Text5(1)", "X2"},
  };
  for (const auto& c : cases) {
    QWidget* w = f.find(QString::fromUtf8(c.control));
    ASSERT_NE(w, nullptr) << c.control;
    EXPECT_EQ(spokenName(w), QString::fromUtf8(c.name)) << c.control;
  }
}

namespace {

// Drop-downs beside their labels, and boxes that read alike: in two frames, on two rows indented
// under the check boxes that head them, on two pages stacked in one place of which one shows.
const form::Control kAlike[] = {
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 150, 1200, 240}, .text = "フォント名(&F):",
     .tabIndex = 0},
    {.name = "Combo1", .index = 0, .kind = Kind::ComboBoxList, .rect = {1350, 120, 1800, 315},
     .text = "ＭＳ 明朝\nＭＳ ゴシック", .tabIndex = 1},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {3300, 150, 600, 240}, .text = "配置"},
    {.name = "Combo1", .index = 1, .kind = Kind::ComboBoxEdit, .rect = {3930, 120, 1200, 315}, .text = "左詰め"},
    {.name = "Frame1", .index = 0, .kind = Kind::Frame, .rect = {120, 600, 2400, 700}, .text = "得意先"},
    {.name = "Label2", .index = 0, .kind = Kind::Label, .rect = {120, 330, 600, 240}, .text = "桁数",
     .container = "Frame1(0)"},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {750, 300, 450, 315}, .container = "Frame1(0)"},
    {.name = "Frame1", .index = 1, .kind = Kind::Frame, .rect = {2700, 600, 2400, 700}, .text = "商品"},
    {.name = "Label2", .index = 1, .kind = Kind::Label, .rect = {120, 330, 600, 240}, .text = "桁数",
     .container = "Frame1(1)"},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {750, 300, 450, 315}, .container = "Frame1(1)"},
    {.name = "Check1", .index = 0, .kind = Kind::CheckBox, .rect = {120, 1500, 3600, 300},
     .text = "得意先№の桁数を指定する(&K)"},
    {.name = "Label3", .index = 0, .kind = Kind::Label, .rect = {420, 1860, 600, 240}, .text = "桁数"},
    {.name = "Text2", .index = 0, .kind = Kind::TextBox, .rect = {1050, 1830, 450, 315}},
    {.name = "Check1", .index = 1, .kind = Kind::CheckBox, .rect = {120, 2220, 3600, 300}, .text = "商品№の桁数を指定する(&L)"},
    {.name = "Label3", .index = 1, .kind = Kind::Label, .rect = {420, 2580, 600, 240}, .text = "桁数"},
    {.name = "Text2", .index = 1, .kind = Kind::TextBox, .rect = {1050, 2550, 450, 315}},
    {.name = "Frame2", .index = 0, .kind = Kind::Frame, .rect = {3900, 1500, 1300, 700}, .flags = form::Borderless},
    {.name = "Label4", .index = 0, .kind = Kind::Label, .rect = {0, 30, 600, 240}, .text = "備考",
     .container = "Frame2(0)"},
    {.name = "Text3", .index = 0, .kind = Kind::TextBox, .rect = {630, 0, 600, 315}, .container = "Frame2(0)"},
    {.name = "Frame2", .index = 1, .kind = Kind::Frame, .rect = {3900, 1500, 1300, 700},
     .flags = form::Borderless | form::Hidden},
    {.name = "Label4", .index = 1, .kind = Kind::Label, .rect = {0, 30, 600, 240}, .text = "備考",
     .container = "Frame2(1)"},
    {.name = "Text3", .index = 1, .kind = Kind::TextBox, .rect = {630, 0, 600, 315}, .container = "Frame2(1)"},
};

}  // namespace

TEST(Form, DropDownsAndBoxesThatReadAlikeAreHeardByWhatAClerkReads) {
  form::Form f(form::FormSpec{.name = "SFrm_Alike", .caption = "読み上げ", .width = 5400, .height = 3300});
  f.build(kAlike);
  f.ctl<QComboBox>(u"Combo1", 0)->setCurrentIndex(0);
  struct Case {
    const char* control;
    const char* name;
    const char* value;
  } cases[] = {
      {"Combo1(0)", "フォント名(F):", "ＭＳ 明朝"},  // not its value, as Qt names a drop-down
      {"Combo1(1)", "配置", "左詰め"},
      {"Text1(0)", "得意先 桁数", ""},  // its frame's caption first
      {"Text1(1)", "商品 桁数", ""},
      {"Text2(0)", "得意先№の桁数を指定する 桁数", ""},  // the check box its row is indented under
      {"Text2(1)", "商品№の桁数を指定する 桁数", ""},
      {"Text3(0)", "備考", ""},  // never seen beside the other page's
      {"Text3(1)", "備考", ""},
  };
  for (const auto& c : cases) {
    QWidget* w = f.find(QString::fromUtf8(c.control));
    ASSERT_NE(w, nullptr) << c.control;
    EXPECT_EQ(spokenName(w), QString::fromUtf8(c.name)) << c.control;
    EXPECT_EQ(testsupport::spokenValue(w), QString::fromUtf8(c.value)) << c.control;
  }
}

// A window that gives a label its caption while it runs, with the box beside it.
TEST(Form, ABoxIsHeardByTheCaptionItsLabelGotLast) {
  const form::Control controls[] = {
      {.name = "Label1", .kind = Kind::Label, .rect = {120, 150, 1200, 240}},
      {.name = "Text1", .kind = Kind::TextBox, .rect = {1350, 120, 1800, 315}},
  };
  form::Form f(form::FormSpec{.name = "SFrm_Caption", .caption = "読み上げ", .width = 3600, .height = 900});
  f.build(controls);
  ASSERT_TRUE(f.showForm());
  f.setText(u"Label1", QStringLiteral("範囲(&R):"));
  QApplication::processEvents();  // a screen reader asks through the event loop
  EXPECT_EQ(spokenName(f.find(u"Text1")), "範囲(R):");
  f.setText(u"Label1", QString());
  QApplication::processEvents();
  EXPECT_EQ(spokenName(f.find(u"Text1")), "");
  f.unload();
}

// A screen reader lists windows by role: a main window is a frame, a window over another a dialog.
TEST(Form, AWindowIsAFrameOrADialog) {
  auto spec = [](Border border) {
    return form::FormSpec{.name = "SFrm_Role", .caption = "役割", .width = 3000, .height = 1500, .border = border};
  };
  form::Form main(spec(Border::FixedSingle));
  form::Form owned(spec(Border::FixedSingle), &main);
  form::Form dialogBorder(spec(Border::FixedDialog));
  form::Form sizable(spec(Border::Sizable));
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("登録しますか？"));
  QWidget plain;
  struct Case {
    const char* what;
    QWidget* window;
    const char* role;
  } cases[] = {
      {"main window", &main, "frame"},     {"owned window", &owned, "dialog"},
      {"dialog's border", &dialogBorder, "dialog"}, {"sizable window", &sizable, "frame"},
      {"message box", &box, "dialog"},     {"plain window", &plain, "frame"},
  };
  for (const auto& c : cases) EXPECT_EQ(testsupport::spokenRole(c.window), c.role) << c.what;
  EXPECT_EQ(spokenName(&box), "確認");
  EXPECT_EQ(spokenDescription(&box), "登録しますか？");

  // Shown modal, a window without an owner stands over the others.
  form::Form modal(spec(Border::FixedSingle));
  QString whileModal;
  QTimer::singleShot(0, &modal, [&] {
    whileModal = testsupport::spokenRole(&modal);
    modal.unload();
  });
  modal.showModal();
  EXPECT_EQ(whileModal, "dialog");
}

// A program started where the session gives no runtime folder (su, a console login).
TEST_CHILD(startWithoutRuntimeFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  plat::prepareProgramEnvironment();
  static int warnings = 0;
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtDebugMsg) ++warnings;
  });
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  struct stat st {};
  const bool privateFolder = ::stat(runtime.toLocal8Bit().constData(), &st) == 0 && (st.st_mode & 0777) == 0700;
  testsupport::childSay(warnings == 0 && privateFolder && runtime == qEnvironmentVariable("XDG_RUNTIME_DIR")
                            ? "quiet"
                            : "warned: " + runtime.toStdString());
  return 0;
}

TEST(JapaneseDesktop, AStartWithoutARuntimeFolderIsQuiet) {
  auto program = testsupport::startChild("startWithoutRuntimeFolder");
  EXPECT_TRUE(program.waitForLine("quiet"));
  EXPECT_EQ(program.wait(), 0);
}
