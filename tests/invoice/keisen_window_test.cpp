#include "invoice/ui/keisen_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <functional>

#include "invoice/layout_loader.h"
#include "tests/invoice/ui_fixture.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/screen_reader.h"

using namespace invoicetest;
using plat::MsgResult;

namespace {

struct Editor {
  // beforeOpening: what is done to the layout files before the window opens and reads them.
  explicit Editor(bool standard = true, const std::function<void()>& beforeOpening = {}) : folder(standard) {
    Sfrm_Keisen::openPreview = [this](QWidget*) { ++previews; };
    if (beforeOpening) beforeOpening();
    EXPECT_TRUE(showActive(&w));
  }
  ~Editor() { Sfrm_Keisen::openPreview = [](QWidget*) {}; }
  QLineEdit* box(int i) { return w.ctl<QLineEdit>(u"Text1", i); }
  // A row as a screen reader hears it.
  QString heard(int row) const {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.list());
    QAccessibleInterface* cell = list ? list->child(row) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QString();
  }
  QStringList rows() const {
    QStringList r;
    for (int i = 0; i < w.list()->count(); ++i) r << w.list()->item(i)->text();
    return r;
  }
  void focusBox(int i) {
    box(i)->setFocus();
    QApplication::processEvents();
  }
  void retype(int i, const QString& text) {
    focusBox(i);
    box(i)->selectAll();
    press(Qt::Key_Delete);
    type(text);
  }

  LayoutFolder folder;
  testsupport::MessageBoxRecorder boxes;
  Sfrm_Keisen w;
  int previews = 0;
};

// A click on a row of the list.
void choose(Editor& e, int row) {
  QListWidget* l = e.w.list();
  l->scrollToItem(l->item(row));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
  QApplication::processEvents();
}

}  // namespace

TEST(RuledLineEditor, ShowsTheStoredLinesAsRows) {
  Editor e;
  ASSERT_EQ(e.w.list()->count(), 29);
  EXPECT_EQ(e.rows()[0], "  9    \t 68.5  \t 17.5  \t 19    \t 1\t0\t2\t&HCCCCCC");
  EXPECT_EQ(e.rows()[28], "  9    \t100.5  \t 57.5  \t 59.5  \t 1\t0\t0\t&H0");
  // Each value is heard after the head of its column, as a sighted clerk reads it under the head.
  EXPECT_EQ(e.heard(0), "X1 9 X2 68.5 Y1 17.5 Y2 19 幅 1 種類 0 Box 2 色 &HCCCCCC");
  EXPECT_EQ(e.w.selectedRow(), -1);
  EXPECT_EQ(e.w.text(u"Command1", 2), "登録[F7]");
  EXPECT_EQ(e.w.text(u"Command1", 3), "戻る[ESC]");
  EXPECT_EQ(e.box(7)->toolTip(), "色を入力します。([F3]で色を選択できます。)");
  expectNoClippedText(&e.w);
  // Choosing a row fills the boxes; the arrows walk the list and keep the column.
  choose(e, 1);
  e.focusBox(2);
  EXPECT_EQ(e.w.statusText(), "左上のY座標を入力します。(文字単位)");  // the focused box's tooltip
  press(Qt::Key_Down);
  EXPECT_EQ(e.w.selectedRow(), 2);
  EXPECT_EQ(e.box(2)->text(), "19");
  EXPECT_EQ(focusedName(), "Text1(2)");
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(e.w.selectedRow(), 0);
  EXPECT_EQ(e.box(7)->text(), "&HCCCCCC");
}

TEST(RuledLineEditor, AddTypeMoveDeleteByKeys) {
  Editor e;
  press(Qt::Key_A, Qt::AltModifier);  // 追加(&A)
  ASSERT_EQ(e.w.list()->count(), 30);
  EXPECT_EQ(e.w.selectedRow(), 29);
  EXPECT_EQ(e.rows()[29], "  0    \t  0    \t  0    \t  0    \t 1\t0\t0\t0");
  EXPECT_EQ(focusedName(), "Text1(0)");
  // Typing goes into the row; letters and a double-byte character are refused; Enter moves on.
  type("12.5x");
  press(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text1(1)");
  type("１7");
  press(Qt::Key_Return);
  type("3.1239");
  press(Qt::Key_Return);
  type("4");
  press(Qt::Key_Return);
  type("0");  // a width of 0 leaves the row's width
  press(Qt::Key_Return);
  type("7");  // style above 6 refused
  press(Qt::Key_Return);
  type("1");
  press(Qt::Key_Return);
  type("255");
  EXPECT_EQ(e.rows()[29], " 12.5  \t  7    \t  3.123\t  4    \t 1\t0\t1\t255");
  EXPECT_EQ(e.heard(29), "X1 12.5 X2 7 Y1 3.123 Y2 4 幅 1 種類 0 Box 1 色 255");

  // ▲ moves it up and keeps it selected; with no row selected the move asks for one.
  press(Qt::Key_A, Qt::AltModifier);
  e.w.ctl<QAbstractButton>(u"Command2", 1)->click();
  EXPECT_EQ(e.w.selectedRow(), 29);
  EXPECT_EQ(e.rows()[30], " 12.5  \t  7    \t  3.123\t  4    \t 1\t0\t1\t255");
  e.w.ctl<QAbstractButton>(u"Command2", 0)->click();
  e.w.ctl<QAbstractButton>(u"Command2", 0)->click();  // ▼ on the last row: nothing, no message
  EXPECT_EQ(e.w.selectedRow(), 30);
  EXPECT_TRUE(e.boxes.shown.empty());

  // Deleting asks; No keeps the row, Yes removes it and selects the new last row.
  e.boxes.answers = {MsgResult::No};
  press(Qt::Key_D, Qt::AltModifier);
  ASSERT_EQ(e.boxes.shown.size(), 1u);
  EXPECT_EQ(e.boxes.shown[0].text, "選択データを削除します。\r\nよろしいですか？");
  EXPECT_EQ(e.boxes.shown[0].defaultButton, 1);
  EXPECT_EQ(e.w.list()->count(), 31);
  e.boxes.answers = {MsgResult::Yes};
  press(Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(e.w.list()->count(), 30);
  EXPECT_EQ(e.w.selectedRow(), 29);

  e.w.list()->clearSelection();
  e.w.ctl<QAbstractButton>(u"Command2", 1)->click();
  EXPECT_EQ(e.boxes.last()->text, "データを選択してください。");

  // At most 150 lines.
  while (e.w.list()->count() < 150) e.w.ctl<QAbstractButton>(u"Command1", 0)->click();
  e.boxes.shown.clear();
  e.w.ctl<QAbstractButton>(u"Command1", 0)->click();
  EXPECT_EQ(e.w.list()->count(), 150);
  ASSERT_EQ(e.boxes.shown.size(), 1u);
  EXPECT_EQ(e.boxes.shown[0].text, "これ以上罫線は追加できません。");

  // The preview button, a double click on the window's background, and the colour key.
  press(Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(e.previews, 1);
  QWidget* background = e.w.childAt(QPoint(form::px(6820), form::px(4000)));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->objectName(), "client");  // the window's background, no control
  QTest::mouseDClick(background, Qt::LeftButton, {}, background->mapFrom(&e.w, QPoint(form::px(6820), form::px(4000))));
  EXPECT_EQ(e.previews, 2);
  std::uint32_t given = 1;
  QWidget* owner = nullptr;
  Sfrm_Keisen::chooseColour = [&](QWidget* asking, std::uint32_t c) -> std::optional<std::uint32_t> {
    owner = asking;
    given = c;
    return 0x00FF00;
  };
  choose(e, 0);
  e.focusBox(7);
  press(Qt::Key_F3);
  EXPECT_EQ(given, 0xCCCCCCu);
  EXPECT_EQ(owner, &e.w) << "the chooser stays over the window that asks";
  EXPECT_EQ(e.box(7)->text(), "&HFF00");
  EXPECT_TRUE(e.rows()[0].endsWith("\t&HFF00"));
}

TEST(RuledLineEditor, RefusesBadValuesWithTheRowAndBoxShown) {
  struct Case {
    const char* name;
    int box;
    QString text;
  };
  const Case cases[] = {
      {"X1 of seven digits is 1000 or more", 0, "12345678"},
      {"Y2 empty", 3, ""},
      {"width of half a pixel rounds to 0", 4, ".5"},
      {"colour beyond the 32-bit range", 7, "99999999999"},
      {"colour of nine hex digits", 7, "&H1FFFFFFFF"},
      {"colour that is no number", 7, "&Hxyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    const std::string before = e.folder.bytes(e.folder.sprint());
    choose(e, 4);
    // The row takes the raw text where typing would not change it.
    QStringList f = e.rows()[4].split('\t');
    f[c.box] = c.text;
    e.w.list()->item(4)->setText(f.join('\t'));
    ASSERT_EQ(e.rows()[4], f.join('\t'));
    choose(e, 0);
    press(Qt::Key_F7);
    ASSERT_NE(e.boxes.last(), nullptr);
    EXPECT_EQ(e.boxes.last()->text, "不正な値が入っています。");
    EXPECT_EQ(e.w.selectedRow(), 4);
    EXPECT_EQ(focusedName(), QString("Text1(%1)").arg(c.box));
    EXPECT_EQ(e.folder.bytes(e.folder.sprint()), before);
  }
  // Typing into X1 keeps seven characters.
  Editor e;
  choose(e, 0);
  e.retype(0, "12345678");
  EXPECT_EQ(e.box(0)->text(), "1234567");
}

// What the chosen row's boxes show is what 登録 checks and stores: typing leaves the row's field
// as it was where the box holds a value the field does not take, so a colour beyond 32 bits, a
// width of 0 or an emptied box must not register the row's earlier value.
TEST(RuledLineEditor, RegisteringChecksTheChosenRowsBoxes) {
  struct Case {
    const char* name;
    int box;
    QString typed;
  };
  const Case cases[] = {
      {"colour beyond the 32-bit range", 7, "99999999999"},
      {"colour box emptied", 7, ""},
      {"width of 0", 4, "0"},
      {"width box emptied", 4, ""},
      {"style box emptied", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    const std::string before = e.folder.bytes(e.folder.sprint());
    choose(e, 3);
    e.retype(c.box, c.typed);
    ASSERT_EQ(e.box(c.box)->text(), c.typed);
    e.boxes.shown.clear();
    press(Qt::Key_F7);
    ASSERT_EQ(e.boxes.shown.size(), 1u);
    EXPECT_EQ(e.boxes.shown[0].text, "不正な値が入っています。");
    EXPECT_EQ(e.w.selectedRow(), 3);
    EXPECT_EQ(focusedName(), QString("Text1(%1)").arg(c.box));
    EXPECT_EQ(e.box(c.box)->text(), c.typed) << "the clerk's text stays to be corrected";
    EXPECT_EQ(e.folder.bytes(e.folder.sprint()), before);
  }
  // Corrected, the row registers with what its boxes show.
  Editor e;
  choose(e, 3);
  e.retype(7, "99999999999");
  e.retype(7, "&H12345");
  e.retype(4, "7");
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  const std::string r3 = e.folder.record(e.folder.sprint(), 3);
  EXPECT_EQ(i16At(r3, 130 + 2 * 3), 7);
  EXPECT_EQ(i32At(r3, 178 + 4 * 3), 0x12345);
}

TEST(RuledLineEditor, RegisteringWritesTwentyRecords) {
  Editor e(false);
  EXPECT_EQ(e.w.list()->count(), 0);
  for (int i = 0; i < 9; ++i) e.w.ctl<QAbstractButton>(u"Command1", 0)->click();
  e.retype(0, "100.5");
  e.retype(4, "12");
  e.retype(7, "255");
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  const std::string r3 = e.folder.record(e.folder.sprint(), 3), r4 = e.folder.record(e.folder.sprint(), 4);
  EXPECT_EQ(i16At(r3, 0), 9);
  EXPECT_EQ(i16At(r4, 0), 0);
  EXPECT_EQ(f32At(r4, 2), 100.5f);       // the ninth line is slot 0 of record 4
  EXPECT_EQ(i16At(r4, 130), 12);
  EXPECT_EQ(i32At(r4, 178), 255);
  EXPECT_EQ(i16At(r4, 130 + 2), 0);      // slot 1 of record 4 is zero
  EXPECT_EQ(i16At(r3, 130), 1);
  for (int rec = 5; rec <= 22; ++rec) EXPECT_EQ(e.folder.record(e.folder.sprint(), rec), std::string(256, '\0')) << rec;

  // Opened again, the colour shows in hexadecimal.
  Sfrm_Keisen again;
  ASSERT_TRUE(again.showForm());
  EXPECT_TRUE(again.list()->item(8)->text().endsWith("\t&HFF"));
}

TEST(RuledLineEditor, StandardLinesEqualTheStartUpLayout) {
  // A layout of one line; 標準に戻す and 戻る leave the file alone, 標準に戻す and 登録 store the
  // same twenty records as the start-up writer.
  {
    Editor e(false);
    e.w.ctl<QAbstractButton>(u"Command1", 0)->click();
    press(Qt::Key_F7);
    const std::string before = e.folder.bytes(e.folder.sprint());
    press(Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(e.w.list()->count(), 29);
    EXPECT_EQ(e.w.selectedRow(), -1);
    press(Qt::Key_Escape);
    EXPECT_FALSE(e.w.isLoaded());
    EXPECT_EQ(e.folder.bytes(e.folder.sprint()), before);
  }
  Editor e(false);
  press(Qt::Key_R, Qt::AltModifier);
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  const invoice::KeisenRecords want = invoice::defaultKeisenRecords();
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(e.folder.record(e.folder.sprint(), 3 + k), invoice::keisenRecordBytes(want[static_cast<std::size_t>(k)]))
        << k;
}

// A ruled-line count past the 160 places of the twenty records (500, from damage: Vellisca's start
// and every invoice run refuse such a layout) opens with the lines the places hold, not with 160
// rows of which 131 are zeros that 登録 would refuse one by one; 登録 then stores them as a sound
// layout, without the clerk deleting a row, and Vellisca's look at its files takes it.
TEST(RuledLineEditor, ACountPastThePlacesOpensWithItsLinesAndRegistersASoundLayout) {
  Editor e(true, [] {
    Typ_SeikyuKeisen first;
    ASSERT_TRUE(Fnc_ReadSeikyuKeisen(SprintRec_Keisen, first));
    first.Count = 500;
    ASSERT_TRUE(Fnc_WriteSeikyuKeisen(SprintRec_Keisen, first));
    ASSERT_FALSE(invoice::layoutFilesSound());
  });
  EXPECT_EQ(e.w.list()->count(), 29);
  press(Qt::Key_F7);
  ASSERT_NE(e.boxes.last(), nullptr);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  const invoice::KeisenRecords want = invoice::defaultKeisenRecords();
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(e.folder.record(e.folder.sprint(), 3 + k), invoice::keisenRecordBytes(want[static_cast<std::size_t>(k)]))
        << k;
  EXPECT_TRUE(invoice::layoutFilesSound());
}

// A row that holds no line (every field 0 or empty) among sound lines is left out by 登録, not
// refused: a row as a blank place of the records shows, a row with nothing in it, and the chosen row
// whose eight boxes the clerk emptied. The lines after it move up a place.
TEST(RuledLineEditor, ABlankRowAmongTheLinesIsLeftOutOnRegistering) {
  const struct {
    const char* what;
    QString row;  // the row's text; empty: the row chosen and its boxes emptied
  } cases[] = {
      {"a row of zeros", "  0    \t  0    \t  0    \t  0    \t 0\t0\t0\t&H0"},
      {"a row of nothing", "\t\t\t\t\t\t\t"},
      {"the chosen row with its boxes emptied", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e;
    constexpr int kBlank = 10;
    if (c.row.isEmpty()) {
      choose(e, kBlank);
      for (int i = 0; i < 8; ++i) e.retype(i, "");
    } else {
      e.w.list()->item(kBlank)->setText(c.row);
    }
    press(Qt::Key_F7);
    ASSERT_NE(e.boxes.last(), nullptr);
    EXPECT_EQ(e.boxes.last()->text, "登録しました。");
    invoice::KeisenSet stored;
    ASSERT_TRUE(invoice::readKeisenSet(stored));
    ASSERT_EQ(stored.count, 28);
    for (int i = 0; i < 28; ++i)
      EXPECT_EQ(invoice::keisenLine(stored.records, i), invoice::kDefaultLines[static_cast<std::size_t>(i < kBlank ? i : i + 1)])
          << i;
    EXPECT_EQ(invoice::keisenLine(stored.records, 28), invoice::KeisenLine{});
    EXPECT_TRUE(invoice::layoutFilesSound());
  }
}
