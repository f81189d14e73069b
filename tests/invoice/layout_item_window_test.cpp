/*
 * Drives the layout item window as a clerk would, with key presses, clicks and focus moves, and
 * judges it by the shown texts, the focused control and the bytes of the two layout files.
 * ItemEditor supplies the folder, the message box recorder and one open window. An item's number
 * picks its tab and, raised by 50, its record in both files. The preview hook and the files are
 * shared by every window open at the time, so a test that changes the files behind the window
 * opens a second one to have them read.
 */
#include "invoice/ui/layout_item_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "invoice/default_layout.h"
#include "platform/core/sjis.h"
#include "tests/invoice/ui_fixture.h"
#include "tests/support/msgbox_recorder.h"

using namespace invoicetest;

namespace {

// The order of the members matters: the folder and the message recorder are built before the
// window and destroyed after it, so the files are there whenever the window reads or writes. The
// preview hook is static and captures this object, so the destructor must replace it; left in
// place it would point at a dead editor in the next test.
struct ItemEditor {
  explicit ItemEditor(bool standard = true) : folder(standard) {
    SFrm_SeikyuLayOut::openPreview = [this](QWidget*) { ++previews; };
    EXPECT_TRUE(showActive(&w));
  }
  ~ItemEditor() { SFrm_SeikyuLayOut::openPreview = [](QWidget*) {}; }
  QLineEdit* box(const char* name, int item) { return w.ctl<QLineEdit>(QString::fromUtf8(name), item); }
  QCheckBox* check(const char* name, int item) { return w.ctl<QCheckBox>(QString::fromUtf8(name), item); }
  QComboBox* font(int item) { return w.ctl<QComboBox>(u"Combo1", item); }
  void tab(int g) {
    w.ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(g);
    QApplication::processEvents();
  }
  void focus(const char* name, int item) {
    w.find(QString::fromUtf8(name), item)->setFocus();
    QApplication::processEvents();
  }
  // The tab is switched first because a control on a hidden tab cannot take the keyboard focus,
  // and the key presses name no target of their own. Deleting the whole selection before typing
  // means that an empty text leaves the box empty.
  void retype(const char* name, int item, const QString& text) {
    tab(groupOfItem(item));
    focus(name, item);
    box(name, item)->selectAll();
    press(Qt::Key_Delete);
    type(text);
  }
  // Items are numbered in steps of fifty per tab, with gaps: 17 is on tab 0, 53 on tab 1, 108 on
  // tab 2, 157 on tab 3 and 201 on tab 4.
  static int groupOfItem(int item) { return item < 50 ? 0 : item < 100 ? 1 : item < 150 ? 2 : item < 200 ? 3 : 4; }

  LayoutFolder folder;
  testsupport::MessageBoxRecorder boxes;
  SFrm_SeikyuLayOut w;
  int previews = 0;
};

}  // namespace

TEST(LayoutItemEditor, ShowsTheStoredItemsWithAccessKeys) {
  ItemEditor e;
  EXPECT_EQ(e.w.currentGroup(), 0);
  EXPECT_EQ(e.font(0)->currentText(), "ＭＳ 明朝");
  EXPECT_EQ(e.box("Text1", 0)->text(), "18");
  EXPECT_TRUE(e.check("Check1", 0)->isChecked());
  EXPECT_TRUE(e.check("Check3", 0)->isChecked());
  EXPECT_EQ(e.box("Text2", 0)->text(), "60");
  EXPECT_EQ(e.box("Text4", 0)->text(), "ご請求書");
  EXPECT_EQ(e.box("Text3", 150)->text(), "21.425");
  EXPECT_EQ(e.box("Text3", 200)->text(), "60.75");
  EXPECT_FALSE(e.check("Check3", 157)->isChecked());
  EXPECT_EQ(e.w.find(u"Text4", 3), nullptr);  // own-company lines have no text box here
  EXPECT_EQ(e.w.text(u"Label1", 0), "請求書文字(&A):");
  EXPECT_EQ(e.w.text(u"Label3"), "メッセージ");
  EXPECT_LT(e.w.find(u"Label3")->y(), e.w.find(u"Label1", 13)->y());
  EXPECT_GT(e.w.find(u"Label3")->y(), e.w.find(u"Label1", 12)->y());
  EXPECT_EQ(e.w.text(u"Label1", 17), "[2枚目以降](&T):");
  EXPECT_EQ(e.w.text(u"Label1", 167), "　データ(&T):");
  EXPECT_EQ(e.w.text(u"Command1", 0), "登録[F7]");
  EXPECT_EQ(e.w.text(u"Command1", 1), "戻る[ESC]");
  // Alt+R and Alt+S belong to the standard values and the preview. A label using the same letter
  // would make the shortcut ambiguous in Qt, and neither would fire reliably.
  for (int item : {0, 17, 53, 108, 150, 173, 201}) {
    const QString label = e.w.text(u"Label1", item);
    EXPECT_FALSE(label.contains("(&R)") || label.contains("(&S)")) << item;
  }
  for (int g = 0; g < 5; ++g) {
    e.tab(g);
    expectNoClippedText(&e.w);
  }
  // Only the shown tab's controls can be reached.
  e.tab(0);
  EXPECT_FALSE(e.w.find(u"Frame1", 3)->isVisible());
  // Alt+T leads to the font list of item 17 here and of item 167 on the detail tab.
  e.focus("Text1", 0);
  press(Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(focusedName(), "Combo1(17)");
  e.tab(3);
  e.focus("Text1", 150);
  press(Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(focusedName(), "Combo1(167)");
  // The hook set by ItemEditor counts the call instead of opening a preview.
  press(Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(e.previews, 1);
}

TEST(LayoutItemEditor, ArrowKeysStayInTheirColumnAndGroup) {
  ItemEditor e;
  struct Case {
    const char* from;
    int item;
    Qt::Key key;
    const char* want;
  };
  // At either end the focus stays put: down from Text1(53) does not go on to the next tab's item
  // 100. Numbers between are passed over where the column has no stop: Text4 goes from 50 to 53,
  // and upwards from 154 to 152.
  const Case cases[] = {
      {"Text1", 50, Qt::Key_Up, "Text1(50)"},     {"Text1", 53, Qt::Key_Down, "Text1(53)"},
      {"Text1", 51, Qt::Key_Down, "Text1(52)"},   {"Check3", 17, Qt::Key_Down, "Check3(17)"},
      {"Check3", 16, Qt::Key_Down, "Check3(17)"}, {"Text4", 50, Qt::Key_Down, "Text4(53)"},
      {"Text4", 154, Qt::Key_Up, "Text4(152)"},   {"Text4", 107, Qt::Key_Down, "Text4(107)"},
      {"Text2", 100, Qt::Key_Up, "Text2(100)"},   {"Text3", 173, Qt::Key_Up, "Text3(172)"},
      {"Text4", 200, Qt::Key_Down, "Text4(200)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + std::to_string(c.item));
    e.tab(ItemEditor::groupOfItem(c.item));
    e.focus(c.from, c.item);
    press(c.key);
    EXPECT_EQ(focusedName(), c.want);
  }
  // A click on an item's name switches its print flag; twice leaves it as it was.
  e.tab(4);
  QLabel* label = e.w.ctl<QLabel>(u"Label1", 200);
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_FALSE(e.check("Check3", 200)->isChecked());
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_TRUE(e.check("Check3", 200)->isChecked());
}

TEST(LayoutItemEditor, RefusesWithTheFailingItemShown) {
  struct Case {
    const char* name;
    const char* box;
    int item;
    const char* text;
    const char* focus;  // nullptr: accepted
  };
  // Size must be above 0, so 0.5 passes and 0 does not, and a text that is no number is refused. A
  // position may be 0, so there the same "abc" is accepted as 0. The upper limit itself is
  // allowed; 1000000.5 is exactly representable as a Single, so its refusal comes from the limit
  // and not from rounding.
  const Case cases[] = {
      {"size 0", "Text1", 5, "0", "Text1(5)"},
      {"size negative", "Text1", 5, "-1", "Text1(5)"},
      {"size not a number", "Text1", 5, "abc", "Text1(5)"},
      {"size empty", "Text1", 5, "", "Text1(5)"},
      {"size of half a point", "Text1", 5, "0.5", nullptr},
      {"X not a number is 0", "Text2", 5, "abc", nullptr},
      {"X below 0", "Text2", 5, "-1", "Text2(5)"},
      {"Y below 0 on the detail tab", "Text3", 160, "-0.5", "Text3(160)"},
      // Past what a layout holds (past what a stored Single holds it would be infinity).
      {"X beyond a stored number", "Text2", 5, "1000000000000000000000000000000000000000", "Text2(5)"},
      {"Y beyond what a layout holds", "Text3", 201, "1000000.5", "Text3(201)"},
      {"Y at the most a layout holds", "Text3", 201, "1000000", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor and folder for each case, so that a registration accepted in one cannot change
    // the starting values of the next.
    ItemEditor e;
    const std::string before = e.folder.bytes(e.folder.sprint());
    e.retype(c.box, c.item, c.text);
    // Leaves the edited item's tab, so that the refusal has to bring it back by itself: for item
    // 160 from tab 0 to tab 3.
    e.tab(0);
    press(Qt::Key_F7);
    ASSERT_NE(e.boxes.last(), nullptr);
    if (!c.focus) {
      EXPECT_EQ(e.boxes.last()->text, "登録しました。");
      continue;
    }
    EXPECT_EQ(e.boxes.last()->text, "不正な値が入っています。");
    EXPECT_EQ(e.w.currentGroup(), ItemEditor::groupOfItem(c.item));
    EXPECT_TRUE(e.w.find(u"Frame1", ItemEditor::groupOfItem(c.item))->isVisible());
    EXPECT_EQ(focusedName(), c.focus);
    // A refusal must leave the file as it was, including the items that come before the failing
    // one.
    EXPECT_EQ(e.folder.bytes(e.folder.sprint()), before);
  }
  // A new SPRINT: no font anywhere; registering stops at item 0's font list.
  ItemEditor e(false);
  EXPECT_EQ(e.font(0)->currentIndex(), -1);
  EXPECT_EQ(e.box("Text1", 0)->text(), "0");
  e.tab(3);
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "不正な値が入っています。");
  EXPECT_EQ(e.w.currentGroup(), 0);
  EXPECT_EQ(focusedName(), "Combo1(0)");
  EXPECT_EQ(e.folder.bytes(e.folder.sprint()), "");
}

TEST(LayoutItemEditor, StandardValuesEqualTheStartUpLayout) {
  // Own-company lines of this installation, and a SPRINT without item records.
  ItemEditor e(false);
  // Records 53 to 67 belong to items 3 to 17. They are written while the window is already open,
  // so registering must leave them alone rather than put back what it knew of them.
  for (int rec = 53; rec <= 67; ++rec) {
    Typ_PrintText t;
    t.Text = "自社行" + std::to_string(rec);
    ASSERT_TRUE(Fnc_WriteSeikyuText(rec, t));
  }
  const std::string own = e.folder.bytes(e.folder.sprint2());
  press(Qt::Key_R, Qt::AltModifier);  // 標準に戻す
  EXPECT_EQ(e.box("Text3", 150)->text(), "21.425");
  EXPECT_EQ(e.folder.bytes(e.folder.sprint()), "");  // nothing written yet
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  for (const invoice::DefaultItem& d : invoice::kDefaultItems) {
    SCOPED_TRACE(d.item);
    EXPECT_EQ(e.folder.record(e.folder.sprint(), 50 + d.item), invoice::layoutRecordBytes(invoice::defaultItemRecord(d)));
    if (d.hasText) {
      EXPECT_EQ(e.folder.record(e.folder.sprint2(), 50 + d.item), sjisField(std::string(d.text), 256));
    }
  }
  // Records count from 1 and take 256 bytes, so record 53 starts at byte 52 * 256 = 13312.
  for (int rec = 53; rec <= 67; ++rec)
    EXPECT_EQ(e.folder.record(e.folder.sprint2(), rec), own.substr(static_cast<std::size_t>(rec - 1) * 256, 256)) << rec;
  // Registering again writes the same and says so again; 戻る then leaves the files alone.
  const std::string after = e.folder.bytes(e.folder.sprint());
  // Emptied so that the message checked next can only come from the second registration.
  e.boxes.shown.clear();
  press(Qt::Key_F7);
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  EXPECT_EQ(e.folder.bytes(e.folder.sprint()), after);
  e.retype("Text2", 0, "12.50");
  press(Qt::Key_Escape);
  EXPECT_FALSE(e.w.isLoaded());
  EXPECT_EQ(e.folder.bytes(e.folder.sprint()), after);
}

// A font name and a print text the clerk left as they were go back with their stored bytes (bytes
// behind the first NUL, a character with two codes); the ones the clerk changed are written anew.
TEST(LayoutItemEditor, UneditedFontNamesAndTextsKeepTheirBytes) {
  ItemEditor e;
  const invoice::DefaultItem* d = nullptr;
  // Keeps the last default item with a non-empty text; the test needs one that has both a font
  // name and a text to protect.
  for (const invoice::DefaultItem& item : invoice::kDefaultItems)
    if (item.hasText && !item.text.empty()) d = &item;
  ASSERT_NE(d, nullptr);
  const std::size_t at = static_cast<std::size_t>(50 + d->item - 1) * 256;
  const std::string font = plat::sjis::encode(invoice::kFontNames[static_cast<std::size_t>(d->font)]);
  // The NUL and the six bytes after it make seven, hence the 64 - size - 7 filler. The field must
  // come out at exactly 64 bytes, or the replace below would shift every later field and record.
  const std::string fontBytes = font + '\0' + "\xED\x40 old" + std::string(64 - font.size() - 7, '\0');
  const std::string text = plat::sjis::encode(std::string(d->text)) + '\0' + "\xED\x40";
  const std::string textBytes = text + std::string(256 - text.size(), '\0');
  std::string sprint = e.folder.bytes(e.folder.sprint()), sprint2 = e.folder.bytes(e.folder.sprint2());
  sprint.replace(at, 64, fontBytes);
  sprint2.replace(at, 256, textBytes);
  testsupport::writeFileBytes(e.folder.sprint(), sprint);
  testsupport::writeFileBytes(e.folder.sprint2(), sprint2);

  // The fixture's window was opened before the bytes were changed, so a second window is needed to
  // load them.
  SFrm_SeikyuLayOut w;
  ASSERT_TRUE(showActive(&w));
  // Moves the item, so that its record really has to be written anew around the unchanged name;
  // the check at offset 70 proves that it was.
  w.setText(u"Text2", d->item, "3");
  w.ctl<QPushButton>(u"Command1", 0)->click();
  EXPECT_EQ(e.boxes.last()->text, "登録しました。");
  EXPECT_EQ(e.folder.record(e.folder.sprint(), 50 + d->item).substr(0, 64), fontBytes);
  EXPECT_EQ(e.folder.record(e.folder.sprint2(), 50 + d->item), textBytes);
  EXPECT_EQ(f32At(e.folder.record(e.folder.sprint(), 50 + d->item), 70), 3.0f);  // PosX

  // Any entry other than the stored one will do: index 1 if the item uses font 0, else index 0.
  w.ctl<QComboBox>(u"Combo1", d->item)->setCurrentIndex(d->font == 0 ? 1 : 0);
  w.setText(u"Text4", d->item, "請求");
  w.ctl<QPushButton>(u"Command1", 0)->click();
  EXPECT_EQ(e.folder.record(e.folder.sprint(), 50 + d->item).substr(0, 64),
            sjisField(std::string(invoice::kFontNames[d->font == 0 ? 1 : 0]), 64));
  EXPECT_EQ(e.folder.record(e.folder.sprint2(), 50 + d->item), sjisField("請求", 256));
}
