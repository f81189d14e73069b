/*
 * Drives the slip-number allocation window through its own controls and checks what it shows and
 * what it hands back. The window and its callers share two globals: the kind, which the window
 * opens on, and the start, which registering sets along with the kind. The confirmation question
 * is tested apart from the window and takes its wording from the kind alone. The fixture sets both
 * globals before each test and clears them afterwards, since they outlive the window.
 */
#include "management/denpyo_no_kind.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/kanri_file.h"
#include "platform/gui/controls.h"
#include "tests/support/msgbox_recorder.h"

namespace {

class Allocation : public ::testing::Test {
 protected:
  void SetUp() override {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    Gbl_DenpyoNoKind = 0;
    Gbl_DenpyoNoStart = -5;  // "unchanged" shows as -5
  }
  void TearDown() override {
    Gbl_FKey = Fnc_ClearFKey();
    Gbl_DenpyoNoKind = 0;
    Gbl_DenpyoNoStart = 0;
  }
};

QRadioButton* option(SFrm_Sub11& w, int i) { return w.ctl<QRadioButton>(u"Option1", i); }

}  // namespace

TEST_F(Allocation, OpensOnTheCurrentKind) {
  Gbl_DenpyoNoKind = 2;
  SFrm_Sub11 w;
  ASSERT_TRUE(w.showForm());
  EXPECT_TRUE(option(w, 2)->isChecked());
  EXPECT_EQ(w.text(u"Option1", 2), "発注年(西暦下2桁)+月(2桁)+4桁連番");
  EXPECT_EQ(form::byteCap(w.ctl<QLineEdit>(u"Text1")), 4);
  EXPECT_EQ(w.text(u"Label3"), "(1～9999)");
  // The start box opens on 1 although the global start holds -5 here.
  EXPECT_EQ(w.text(u"Text1"), "1");
  EXPECT_EQ(w.text(u"Command2"), "登録[F7]");
  EXPECT_EQ(w.windowTitle(), "自社伝票№割り振りの設定");
}

TEST_F(Allocation, SwitchingToAYearMonthKindKeepsOnlyAFittingStart) {
  const struct {
    const char* typed;
    const char* after;
  } cases[] = {{"12345", "1"}, {"25", "25"}, {"", "1"}, {"abc", "1"}, {"0", "1"}, {"9999", "9999"}};
  for (const auto& c : cases) {
    SFrm_Sub11 w;
    ASSERT_TRUE(w.showForm());
    // No case registers, so the global kind stays 0 and each new window opens on option 0.
    ASSERT_TRUE(option(w, 0)->isChecked());
    w.setText(u"Text1", QString::fromUtf8(c.typed));
    option(w, 1)->click();
    EXPECT_EQ(w.text(u"Text1"), c.after) << c.typed;
    EXPECT_EQ(w.text(u"Label3"), "(1～9999)") << c.typed;
    // Back to the running number: the text stays, the range widens.
    option(w, 0)->click();
    // The replaced text does not come back: after "12345" became "1", it stays "1".
    EXPECT_EQ(w.text(u"Text1"), c.after) << c.typed;
    EXPECT_EQ(w.text(u"Label3"), "(1～99999999)") << c.typed;
    EXPECT_EQ(form::byteCap(w.ctl<QLineEdit>(u"Text1")), 8) << c.typed;
  }
}

TEST_F(Allocation, RegisterHandsBackKindAndStartMinusOne) {
  const struct {
    int kind;
    const char* typed;
    // One less than the number typed, so "123" gives 122; blank, "abc" and "0" all give 0.
    std::int32_t start;
  } cases[] = {
      {0, "", 0}, {0, "abc", 0}, {0, "0", 0}, {0, "99999999", 99999998}, {0, "123", 122}, {3, "9999", 9998}, {1, "42", 41},
  };
  for (const auto& c : cases) {
    SFrm_Sub11 w;
    ASSERT_TRUE(w.showForm());
    // Choose the kind before typing, because switching to a year-month kind replaces a text that
    // does not fit its range.
    option(w, c.kind)->click();
    w.setText(u"Text1", QString::fromUtf8(c.typed));
    w.ctl<QPushButton>(u"Command2")->click();
    EXPECT_FALSE(w.isLoaded()) << c.typed;
    EXPECT_EQ(Gbl_DenpyoNoKind, c.kind) << c.typed;
    EXPECT_EQ(Gbl_DenpyoNoStart, c.start) << c.typed;
  }

  // The title-bar close box leaves both as they were.
  Gbl_DenpyoNoKind = 1;
  Gbl_DenpyoNoStart = 7;
  SFrm_Sub11 w;
  ASSERT_TRUE(w.showForm());
  option(w, 3)->click();
  w.close();
  EXPECT_FALSE(w.isLoaded());
  EXPECT_EQ(Gbl_DenpyoNoKind, 1);
  EXPECT_EQ(Gbl_DenpyoNoStart, 7);
}

TEST_F(Allocation, ConfirmationNamesTheKindWithNoPreselected) {
  testsupport::MessageBoxRecorder boxes;
  const char* names[] = {"連番", "入力年月", "発注日年月", "納品日年月"};
  for (int kind = 0; kind < 4; ++kind) {
    Gbl_DenpyoNoKind = static_cast<std::int16_t>(kind);
    // Only kind 2 is answered Yes, so both results of the question are checked.
    boxes.answers = {kind == 2 ? plat::MsgResult::Yes : plat::MsgResult::No};
    EXPECT_EQ(Fnc_DenpyouNoKindMsg(), kind == 2);
    ASSERT_NE(boxes.last(), nullptr);
    EXPECT_EQ(boxes.last()->text,
              std::string("自社伝票№の自動割り振りは、") + names[kind] + "で行います。\r\nよろしいですか？");
    EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::None);
    EXPECT_EQ(boxes.last()->buttons, plat::MsgButtons::YesNo);
    // The index counts from 0, so 1 is the No button.
    EXPECT_EQ(boxes.last()->defaultButton, 1);
  }
}
