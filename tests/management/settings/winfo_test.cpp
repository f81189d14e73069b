// 入力&登録処理設定: the switches of record 24 on screen, the rules between the boxes, the input
// rules of the number boxes and the conversions of the registration.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "management/settings/winfo_window.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

namespace {

bool checked(const form::Form& w, const char* name, int index = -1) {
  return w.ctl<QCheckBox>(QString::fromUtf8(name), index)->isChecked();
}
std::string text(const form::Form& w, const char* name, int index = -1) {
  return w.text(QString::fromUtf8(name), index).toStdString();
}
bool enabled(const form::Form& w, const char* name, int index = -1) {
  return w.find(QString::fromUtf8(name), index)->isEnabled();
}

}  // namespace

TEST_F(SettingsTest, WinfoShowsANewFileAndConvertsTheBoxesWhenRegistering) {
  auto w = show<SFrm_Sub09>();
  for (auto [name, index] : {std::pair{"Check1", 0}, {"Check1", 1}, {"Check2", 0}, {"Check2", 1}, {"Check2", 2},
                             {"Check3", -1}, {"Check4", -1}, {"Check5", -1}, {"Check6", 0}, {"Check6", 1}})
    EXPECT_TRUE(checked(*w, name, index)) << name << index;
  EXPECT_EQ(text(*w, "Text1"), "11");
  EXPECT_EQ(text(*w, "Text2"), "1");
  EXPECT_EQ(text(*w, "Text3", 0), "5");
  EXPECT_EQ(text(*w, "Text3", 1), "5");
  EXPECT_EQ(text(*w, "Text4"), "1");

  // What the boxes hold (as pasted) and what Items 51, 58, 61 and 64 receive.
  struct Case {
    const char *text1, *text2, *text3, *text4;
    int item51, item58, item61, item64;
  } cases[] = {
      {"", "", "", "", 11, 0, 0, 1},
      {"0", "99", "8", "2", 11, 99, 8, 2},
      {"12", "0", "2", "0", 11, 0, 2, 0},
      {"1", "5", "5", "7", 1, 5, 5, 7},  // a pasted 7 rounds half up, as any value beyond 2
      {"11", "a", "3", "x", 11, 0, 3, 1},
  };
  const Typ_Kanri before = kanri(KanriRec_Winfo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text1);
    w->setText(u"Text1", QString::fromUtf8(c.text1));
    w->setText(u"Text2", QString::fromUtf8(c.text2));
    w->setText(u"Text3", 0, QString());
    w->setText(u"Text3", 0, QString::fromUtf8(c.text3));
    w->setText(u"Text4", QString::fromUtf8(c.text4));
    registerWith(plat::MsgResult::Yes);
    EXPECT_EQ(takeMessages().back(), "登録しました。");
    Typ_Kanri expected = before;
    expected.Item[51] = static_cast<std::uint8_t>(c.item51);
    expected.Item[58] = static_cast<std::uint8_t>(c.item58);
    expected.Item[61] = static_cast<std::uint8_t>(c.item61);
    expected.Item[64] = static_cast<std::uint8_t>(c.item64);
    EXPECT_EQ(kanri(KanriRec_Winfo), expected);  // the data version and every other byte as they were
    EXPECT_EQ(text(*w, "Text1"), c.text1);        // the boxes keep what was typed
  }
}

TEST_F(SettingsTest, WinfoNumberBoxesTakeOnlyTheirCharacters) {
  auto w = show<SFrm_Sub09>();
  auto* text1 = w->ctl<QLineEdit>(u"Text1");
  w->setFocusTo(u"Text1");
  text1->selectAll();
  type(QStringLiteral("a7"));
  EXPECT_EQ(text(*w, "Text1"), "7");
  type(QStringLiteral("89"));
  EXPECT_EQ(text(*w, "Text1"), "78");  // two characters at most
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), w->find(u"Check3"));

  // The rounding box: only 0, 1 and 2; Backspace does nothing there.
  w->setFocusTo(u"Text4");
  w->ctl<QLineEdit>(u"Text4")->end(false);
  press(Qt::Key_Backspace);
  EXPECT_EQ(text(*w, "Text4"), "1");
  w->ctl<QLineEdit>(u"Text4")->selectAll();
  type(QStringLiteral("3"));
  EXPECT_EQ(text(*w, "Text4"), "1");
  type(QStringLiteral("2"));
  EXPECT_EQ(text(*w, "Text4"), "2");

  // The digit counts: 2 to 8 only, typed or pasted; a stored 9 is not offered back.
  auto* digits = w->ctl<QLineEdit>(u"Text3", 0);
  w->setFocusTo(u"Text3", 0);
  digits->selectAll();
  type(QStringLiteral("9"));
  EXPECT_EQ(text(*w, "Text3", 0), "5");
  digits->setText(QStringLiteral("9"));
  EXPECT_EQ(text(*w, "Text3", 0), "5");
  digits->setText(QStringLiteral("8"));
  EXPECT_EQ(text(*w, "Text3", 0), "8");
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), w->find(u"Check6", 1));

  w->unload();
  Typ_Kanri winfo = kanri(KanriRec_Winfo);
  winfo.Item[61] = 9;
  folder.putKanri(KanriRec_Winfo, winfo);
  auto again = show<SFrm_Sub09>();
  EXPECT_EQ(text(*again, "Text3", 0), "");
  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(kanri(KanriRec_Winfo).Item[61], 0);
}

TEST_F(SettingsTest, WinfoDependentBoxesFollowTheirCheckBoxesUntilARegistration) {
  auto w = show<SFrm_Sub09>();
  w->setFocusTo(u"Check4");
  press(Qt::Key_Space);
  EXPECT_FALSE(enabled(*w, "Text2"));
  press(Qt::Key_Return);  // Text2 disabled: the focus stays
  EXPECT_EQ(QApplication::focusWidget(), w->find(u"Check4"));
  w->setFocusTo(u"Check2", 0);
  press(Qt::Key_Space);
  EXPECT_FALSE(enabled(*w, "Text1"));
  EXPECT_FALSE(enabled(*w, "Check3"));
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), w->find(u"Check2", 1));

  registerWith(plat::MsgResult::Yes);
  const Typ_Kanri winfo = kanri(KanriRec_Winfo);
  EXPECT_EQ(winfo.Item[57], 0);
  EXPECT_EQ(winfo.Item[50], 0);
  EXPECT_EQ(winfo.Item[58], 1);   // disabled, still written
  EXPECT_EQ(winfo.Item[51], 11);
  EXPECT_EQ(winfo.Item[kWinfoVersionItem], kDataVersion);
  EXPECT_EQ(winfo.Item[70], kWinfoMark);
  // The registration enabled the dependent boxes whatever their check boxes say.
  EXPECT_TRUE(enabled(*w, "Text2"));
  EXPECT_TRUE(enabled(*w, "Text1"));
  EXPECT_TRUE(enabled(*w, "Check3"));
  EXPECT_FALSE(checked(*w, "Check4"));
}
