#include "common/index/ui/key_range_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <array>

#include "platform/gui/form.h"

namespace {

constexpr form::FormSpec kForm{.name = "RangeHost", .caption = "範囲", .width = 6000, .height = 1500};
constexpr std::array kControls{
    form::Control{.name = "Cmb_SearchItem", .kind = form::Kind::ComboBoxList, .rect = {120, 120, 1800, 300}, .tabIndex = 0},
    form::Control{.name = "Txt_Range", .index = 0, .kind = form::Kind::TextBox, .rect = {2040, 120, 1500, 300}, .tabIndex = 1},
    form::Control{.name = "Lbl_Wave", .kind = form::Kind::Label, .rect = {3600, 150, 240, 240}, .text = "～"},
    form::Control{.name = "Txt_Range", .index = 1, .kind = form::Kind::TextBox, .rect = {3900, 120, 1500, 300}, .tabIndex = 2},
    form::Control{.name = "Command1", .kind = form::Kind::CommandButton, .rect = {120, 600, 1200, 400}, .text = "OK", .tabIndex = 3},
};

class Host : public form::Form {
 public:
  Host() : Form(kForm) {
    build(kControls);
    entry.emplace(*this, slipSearchItems(), kSlipSearchStartRow);
  }
  std::optional<RangeEntry> entry;
};

struct Fixture {
  Fixture() {
    host.showForm();
    QApplication::setActiveWindow(&host);
  }
  QLineEdit* box(int i) { return host.ctl<QLineEdit>(u"Txt_Range", i); }
  QComboBox* combo() { return host.ctl<QComboBox>(u"Cmb_SearchItem"); }
  void choose(int row) {
    combo()->setCurrentIndex(row);
    QApplication::processEvents();
  }
  // Types into box i from the start (after the focus selected its text) and leaves it.
  QString typeAndLeave(int i, const QString& keys) {
    host.setFocusTo(u"Txt_Range", i);
    QApplication::processEvents();
    QTest::keyClicks(box(i), keys);
    host.setFocusTo(u"Command1");
    QApplication::processEvents();
    return box(i)->text();
  }
  // Full-width characters come from the input method, one commit each.
  QString commitAndLeave(int i, const QString& chars) {
    host.setFocusTo(u"Txt_Range", i);
    QApplication::processEvents();
    for (QChar c : chars) {
      QInputMethodEvent e;
      e.setCommitString(QString(c));
      QApplication::sendEvent(box(i), &e);
    }
    host.setFocusTo(u"Command1");
    QApplication::processEvents();
    return box(i)->text();
  }
  Host host;
};

}  // namespace

TEST(RangeEntry, DateRowsStartWithTodayAndNormaliseOnLeaving) {
  Fixture f;
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  EXPECT_EQ(f.host.entry->index(), 2);
  EXPECT_EQ(f.combo()->currentText(), "発注日");
  EXPECT_EQ(f.box(0)->text(), today);
  EXPECT_EQ(f.box(1)->text(), today);

  struct Case {
    const char* typed;
    QString shown;
  };
  const Case cases[] = {
      {"20240105", "2024/01/05"},
      {"2024/1/5", "2024/01/05"},
      {"2024-01-05", "2024/01/05"},  // "-" is refused, the digits remain
      {"abc", "2024/01/05"},          // letters refused: the selected text stays
      {"20241399", ""},               // no date: the box empties
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(f.typeAndLeave(0, c.typed), c.shown);
  }
  // At ten bytes a further key is refused.
  EXPECT_EQ(f.typeAndLeave(1, "2024/01/0599"), "2024/01/05");
}

TEST(RangeEntry, NumberAndTextRowsFilterKeysAndCountBytes) {
  Fixture f;
  f.choose(0);
  EXPECT_EQ(f.box(0)->text(), "");
  EXPECT_EQ(f.typeAndLeave(0, "12a/-3456789"), "12345678");  // eight digits, nothing else
  f.host.setFocusTo(u"Txt_Range", 0);
  QTest::keyClick(f.box(0), Qt::Key_End);
  QTest::keyClick(f.box(0), Qt::Key_Backspace);
  EXPECT_EQ(f.box(0)->text(), "1234567");

  f.choose(1);
  EXPECT_EQ(f.box(0)->text(), "") << "a new row empties the boxes";
  EXPECT_EQ(f.typeAndLeave(0, "AB-12/xyz9Q"), "AB-12/xyz9Q");  // any character, eleven bytes
  EXPECT_EQ(f.commitAndLeave(1, "ＡＢＣＤＥＦ"), "ＡＢＣＤＥ");    // double-byte characters count two
  // A paste past the limit is cut to the byte limit, not to the character count.
  f.box(1)->setText("あいうえおかきく");
  EXPECT_EQ(f.box(1)->text(), "あいうえお");

  // Re-selecting the row that is chosen keeps the typed range.
  f.choose(1);
  f.host.entry->Cmb_SearchItem_Click();
  EXPECT_EQ(f.box(0)->text(), "AB-12/xyz9Q");
}
