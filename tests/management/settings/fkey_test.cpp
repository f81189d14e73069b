// キー設定: the assignment lists, giving a function a free key, what a registration stores, the
// management program's own table taking the new keys at once, and tables the window cannot use.
#include <QListWidget>
#include <QTest>

#include "common/foundation/codec.h"
#include "common/foundation/keys.h"
#include "management/settings/fkey_window.h"
#include "platform/gui/vkeys.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

TEST_F(SettingsTest, KeySettingsAssignFreeKeysAndTheProgramUsesThemAtOnce) {
  auto w = show<SFrm_Sub07>();
  const ListRows funcs = rowsOf(*w, "List1");
  EXPECT_EQ(funcs.texts.front(), "[削除]\t<F2>");
  EXPECT_EQ(funcs.texts.back(), "[閉じる] & [戻る]\t<ESC>");
  EXPECT_EQ(rowsOf(*w, "List2").texts,
            (std::vector<std::string>{"<F1>", "<F5>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"}));

  // [新規] gets F5; F6 becomes free.
  auto* list1 = w->ctl<QListWidget>(u"List1");
  auto* list2 = w->ctl<QListWidget>(u"List2");
  list1->setCurrentRow(3);
  doubleClickRow(list2, 1);
  EXPECT_EQ(rowsOf(*w, "List1").texts[3], "[新規]\t<F5>");
  EXPECT_EQ(rowsOf(*w, "List2").texts,
            (std::vector<std::string>{"<F1>", "<F6>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"}));
  // Closing moves to F1.
  list1->setCurrentRow(9);
  doubleClickRow(list2, 0);

  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録しました。");
  Typ_FKey expected;
  Fnc_SetDefaultFKeys(expected);
  expected.KeyNo[3] = 4;
  expected.KeyCode[3] = 116;
  expected.KeyNo[9] = 0;
  expected.KeyCode[9] = 112;
  expected.KeyNo[12] = kFKeyMark;  // entries 10-19 keep what the file held
  EXPECT_EQ(fkey(), expected);
  EXPECT_EQ(Gbl_FKey, expected);

  // Open captions keep the old names; the keys are the new ones already.
  EXPECT_EQ(w->text(u"Command2", 1), QString::fromUtf8("戻る[ESC]"));
  press(Qt::Key_Escape);
  EXPECT_TRUE(w->isLoaded());
  press(Qt::Key_F1);
  EXPECT_FALSE(w->isLoaded());

  // A window opened afterwards shows the new key names.
  auto next = show<SFrm_Sub07>();
  EXPECT_EQ(next->text(u"Command2", 1), QString::fromUtf8("戻る[F1]"));
}

TEST_F(SettingsTest, KeySettingsShowNoKeyForAStoredNumberOutsideTheListAndKeepIt) {
  Typ_FKey stored = fkey();
  stored.KeyNo[3] = 40;
  stored.KeyCode[3] = 0;
  testsupport::DataFolder::putRecord(kanriPath(), 256, KanriRec_FKey, codec::encode(stored));
  const std::string before = kanriBytes();

  auto w = show<SFrm_Sub07>();
  EXPECT_EQ(rowsOf(*w, "List1").texts[3], "[新規]\t");
  EXPECT_EQ(rowsOf(*w, "List2").texts,
            (std::vector<std::string>{"<F1>", "<F5>", "<F6>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"}));
  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録しました。");
  EXPECT_EQ(kanriBytes(), before);
}

TEST_F(SettingsTest, KeySettingsThatCannotBeReadAreNeitherShownNorRegistered) {
  const Typ_FKey program = Gbl_FKey;
  const std::string before = kanriBytes();
  std::unique_ptr<SFrm_Sub07> w;
  {
    LockHolder other(kanriPath(), KanriRec_FKey);
    w = show<SFrm_Sub07>();
  }
  EXPECT_EQ(takeMessages(), std::vector<std::string>{"管理ファイルのオープンに失敗しました。"});
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  EXPECT_TRUE(rowsOf(*w, "List1").texts.empty());
  EXPECT_EQ(w->text(u"Command2", 0), QString::fromUtf8("登録"));

  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録に失敗しました。");
  EXPECT_EQ(kanriBytes(), before);
  EXPECT_EQ(Gbl_FKey, program);
}

TEST_F(SettingsTest, KeySettingsKeepAKeyStoredOnTwoFunctionsUsedWhileOneStillHoldsIt) {
  // [新規] and [登録] & [初期化] both on F7; F6 is free.
  Typ_FKey stored = fkey();
  stored.KeyNo[3] = 6;
  stored.KeyCode[3] = 118;
  testsupport::DataFolder::putRecord(kanriPath(), 256, KanriRec_FKey, codec::encode(stored));

  auto w = show<SFrm_Sub07>();
  auto* list1 = w->ctl<QListWidget>(u"List1");
  auto* list2 = w->ctl<QListWidget>(u"List2");
  const std::vector<std::string> freeKeys{"<F1>", "<F5>", "<F6>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"};
  EXPECT_EQ(rowsOf(*w, "List2").texts, freeKeys);

  // [新規] moves to F6: F7 is still [登録]'s and must not be offered.
  list1->setCurrentRow(3);
  doubleClickRow(list2, 2);
  EXPECT_EQ(rowsOf(*w, "List1").texts[3], "[新規]\t<F6>");
  EXPECT_EQ(rowsOf(*w, "List2").texts,
            (std::vector<std::string>{"<F1>", "<F5>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"}));

  // [登録] moves to F1: now F7 is free.
  list1->setCurrentRow(4);
  doubleClickRow(list2, 0);
  EXPECT_EQ(rowsOf(*w, "List2").texts,
            (std::vector<std::string>{"<F5>", "<F7>", "<F11>", "<F13>", "<F14>", "<F15>", "<F16>"}));
}
