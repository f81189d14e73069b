// The slip window driven along its Enter order by keys only, under reordered, remarked, disabled,
// damaged and unreadable move settings; the focus handling of the boxes (IME mode, character kind,
// status bar text) and the line keys outside the product number boxes.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "platform/gui/controls.h"
#include "tests/platform/gui/ime_recorder.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using plat::MsgResult;
using namespace tarnwick;

namespace {

// Another program holding the record lock of one management record until told to let go.
TEST_CHILD(tarnwickHoldKanriRecord) { return testsupport::holdRecordLockChild(); }

std::string name(const char* array, int index) { return std::string(array) + "(" + std::to_string(index) + ")"; }
bool isProductBox(const std::string& n) {
  for (int l = 0; l < 9; ++l)
    if (n == name("MText01", 20 * l)) return true;
  return false;
}

// From the own slip number box, Enter after Enter until the focus stays: the customer number
// and a product number on every line are typed on the way. The boxes the focus went to.
std::vector<std::string> walkByEnter() {
  std::vector<std::string> seen;
  EXPECT_EQ(focusedName(), "Text1");
  for (int step = 0; step < 400; ++step) {
    const std::string at = focusedName().toStdString();
    if (at == "HText01(0)") enter("12");
    else if (isProductBox(at)) enter("1");
    else enter();
    const std::string now = focusedName().toStdString();
    if (now == at) break;
    seen.push_back(now);
  }
  return seen;
}

// The walk under the management file's own settings: every visible box of A to E, the header's
// stops, 商品, ケース, 原単価 and 売単価 on each line, F to L.
std::vector<std::string> defaultWalk() {
  std::vector<std::string> w;
  for (int b : {1, 2, 4, 5, 7, 8, 10, 11, 12, 13, 14, 16, 17}) w.push_back(name("RText01", b));
  for (int b : {0, 4, 5, 6, 8, 9, 10}) w.push_back(name("HText01", b));
  for (int l = 0; l < 9; ++l)
    for (int c : {0, 8, 14, 17}) w.push_back(name("MText01", c + 20 * l));
  for (int b = 0; b <= 20; ++b) w.push_back(name("RText02", b));
  return w;
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder::add(Customer{});
    Folder::add(Product{});
    Folder::setItem(KanriRec_Winfo, kWinfoSaveAfterLast, 1);
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// Reordered items in every area, marks moved on and off, items set to no input: Enter goes from
// the own slip number box through the four areas in the configured order, stopping only at the
// usable stop boxes, and after the last one asks to save. Up keeps the plain box order.
TEST_F(Navigation, EnterFollowsTheConfiguredOrderThroughEveryArea) {
  Typ_Kanri target = Folder::kanri(KanriRec_MoveTarget), order = Folder::kanri(KanriRec_MoveOrder),
            jisya = Folder::kanri(KanriRec_Jisya);
  // 頭書①: E first, then A to D, 訂正区分, 実納品日; B and 訂正区分 passed; D no input.
  const int tousyo1[] = {1, 2, 3, 4, 5, 6, 0};
  for (int i = 0; i < 7; ++i) order.Item[i] = static_cast<std::uint8_t>(tousyo1[i]);
  target.Item[1] = target.Item[4] = 1;
  jisya.Item[3] = 2;
  // 頭書②: 便 right after 得意先; 伝票区分 no input.
  order.Item[35] = 1;
  for (int i = 26; i <= 34; ++i) order.Item[i] = static_cast<std::uint8_t>(i - 24);
  jisya.Item[11] = 2;
  // 明細: 売単価 right after 商品; 数量 a stop, ケース passed; 原単価 no input.
  order.Item[67] = 1;
  for (int i = 51; i <= 66; ++i) order.Item[i] = static_cast<std::uint8_t>(i - 49);
  target.Item[61] = 0;
  target.Item[58] = 1;
  jisya.Item[30] = 2;
  // 頭書③: L first; 請求日 a stop; H no input.
  order.Item[81] = 0;
  for (int i = 75; i <= 80; ++i) order.Item[i] = static_cast<std::uint8_t>(i - 74);
  target.Item[89] = 0;
  jisya.Item[38] = 2;
  Folder::putKanri(KanriRec_MoveTarget, target);
  Folder::putKanri(KanriRec_MoveOrder, order);
  Folder::putKanri(KanriRec_Jisya, jisya);

  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  std::vector<std::string> expected;
  for (int b : {16, 17, 1, 2, 7, 8, 14}) expected.push_back(name("RText01", b));
  for (int b : {0, 10, 4, 6, 8, 9}) expected.push_back(name("HText01", b));
  for (int l = 0; l < 9; ++l)
    for (int c : {0, 17, 11}) expected.push_back(name("MText01", c + 20 * l));
  for (int b : {16, 17, 18, 19, 20, 0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 28})
    expected.push_back(name("RText02", b));
  boxes.answers = {MsgResult::No};
  EXPECT_EQ(walkByEnter(), expected);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  EXPECT_EQ(focusedName(), "RText02(28)");
  EXPECT_EQ(w->MText01(160)->text(), "00001");  // the product was looked up on the last line too

  // Up goes by box index, whatever the order, and over the disabled boxes.
  const std::pair<const char*, const char*> ups[] = {
      {"HText01(10)", "HText01(9)"}, {"HText01(6)", "HText01(4)"}, {"RText01(16)", "RText01(14)"},
      {"RText01(12)", "RText01(8)"}, {"MText01(15)", "MText01(13)"}, {"RText02(7)", "RText02(4)"},
  };
  for (auto [from, to] : ups) {
    w->findChild<QWidget*>(from)->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), to) << from;
  }
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// An area with no usable stop is passed over: columns A to C passed and D, E, 訂正区分 and 実納品日
// set to no input send Enter from the own slip number box straight to the header; F to L and the
// footer all set to no input make the last stop of line 9 the last box of the slip.
TEST_F(Navigation, AnAreaWithoutAUsableStopIsPassedOver) {
  Typ_Kanri target = Folder::kanri(KanriRec_MoveTarget), jisya = Folder::kanri(KanriRec_Jisya);
  for (int item : {0, 1, 2}) target.Item[item] = 1;
  for (int item : {3, 4, 5, 6}) jisya.Item[item] = 2;
  for (int item = 36; item <= 50; ++item) jisya.Item[item] = 2;
  Folder::putKanri(KanriRec_MoveTarget, target);
  Folder::putKanri(KanriRec_Jisya, jisya);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  std::vector<std::string> expected;
  for (int b : {0, 4, 5, 6, 8, 9, 10}) expected.push_back(name("HText01", b));
  for (int l = 0; l < 9; ++l)
    for (int c : {0, 8, 14, 17}) expected.push_back(name("MText01", c + 20 * l));
  boxes.answers = {MsgResult::No};
  EXPECT_EQ(walkByEnter(), expected);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");

  // Down in the last line's product number box has nowhere to go, and never saves.
  w->MText01(160)->setFocus();
  press(Qt::Key_Down);
  EXPECT_EQ(focusedName(), "MText01(160)");
  // Up from the header stops in the passed column C: Up ignores the marks.
  w->HText01(0)->setFocus();
  press(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "RText01(8)");
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// A damaged order record (items on one position, positions past the area) reads as the
// management window shows it; here that is the natural order, and Enter still walks every area
// to its end.
TEST_F(Navigation, ADamagedOrderRecordStillGivesAnEnterOrderThatEnds) {
  Typ_Kanri order = Folder::kanri(KanriRec_MoveOrder);
  for (int i = 0; i < 90; ++i) order.Item[i] = 0;
  order.Item[5] = 7;     // past 頭書① (0-6)
  order.Item[69] = 250;  // past the lines
  order.Item[89] = 15;   // past 頭書③ (0-14)
  Folder::putKanri(KanriRec_MoveOrder, order);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::No};
  EXPECT_EQ(walkByEnter(), defaultWalk());
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// The move marks held by another program while the window starts: the field settings are still
// applied, and Enter goes through every usable box in box order instead of nowhere.
TEST_F(Navigation, UnreadableMoveSettingsLeaveEveryBoxAStop) {
  Folder::setItem(KanriRec_Jisya, 8, 2);  // 店名: no input
  auto holder = testsupport::startChild("tarnwickHoldKanriRecord",
                                        {folder.data + "/KANRI.QVX", std::to_string(KanriRec_MoveTarget)});
  ASSERT_TRUE(holder.waitForLine("locked"));
  auto w = openWindow(folder);
  holder.say("release");
  EXPECT_EQ(holder.wait(), 0);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->HText01(2)->isEnabled());
  boxes.answers = {MsgResult::No};
  const std::vector<std::string> seen = walkByEnter();
  ASSERT_GE(seen.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 20),
            (std::vector<std::string>{"RText01(1)", "RText01(2)", "RText01(4)", "RText01(5)", "RText01(7)",
                                      "RText01(8)", "RText01(10)", "RText01(11)", "RText01(12)", "RText01(13)",
                                      "RText01(14)", "RText01(16)", "RText01(17)", "HText01(0)", "HText01(1)",
                                      "HText01(3)", "HText01(4)", "HText01(5)", "HText01(6)", "HText01(7)"}));
  EXPECT_EQ(seen.back(), "RText02(28)");
}

// A box that takes the focus gets its item's IME mode: the input method is switched as the mode
// says once the focus is in the box (nothing for 0), a locked box (3) refuses input from it, and
// the mode's hints go with it; the box also gets its tooltip in the status bar and its key filter
// from the item's character kind.
TEST_F(Navigation, FocusGivesTheBoxItsItemsImeModeKindAndTooltip) {
  Typ_Kanri ime = Folder::kanri(KanriRec_IMEDenpyo), kind = Folder::kanri(KanriRec_StringKindDenpyo);
  struct Case {
    const char* box;
    int item;
    std::uint8_t ime, kind;
    const char* sent;  // what reached the input method; nullptr: nothing
    Qt::InputMethodHints hints;
    bool takesIme;
    const char* typed;
    const char* kept;
    const char* tip;
  };
  const Case cases[] = {
      {"RText01(1)", 0, 2, 0, "off", Qt::ImhPreferLatin, true, "aB", "aB", "A欄を入力します。"},
      {"RText01(13)", 4, 0, 3, nullptr, Qt::ImhNone, true, "x1", "1", "訂正区分無しを入力します。"},
      {"HText01(1)", 26, 4, 0, "on", Qt::ImhNone, true, "ab", "ab", "社名を入力します。"},
      {"HText01(9)", 34, 3, 5, "off", Qt::ImhPreferLatin | Qt::ImhLatinOnly, false, "2009/a3", "2009/3",
       "納品日を入力します。(西暦)"},
      {"MText01(161)", 51, 8, 3, "off", Qt::ImhPreferLatin, true, "ab12", "12", "品名を入力します。"},
      {"MText01(26)", 56, 3, 4, "off", Qt::ImhPreferLatin | Qt::ImhLatinOnly, false, "1.5x", "1.5",
       "入数を入力します。"},
      {"MText01(163)", 53, 5, 0, "on", Qt::ImhNone, true, "A1", "A1", "商品コード(上段)を入力します。"},
      {"RText02(27)", 88, 8, 3, "off", Qt::ImhPreferLatin, true, "a2", "2", "伝票種類を入力します。[1:1型 2:2型]"},
      {"RText02(28)", 89, 2, 5, "off", Qt::ImhPreferLatin, true, "2010/x", "2010/", "請求日を入力します。(西暦)"},
      {"RText01(16)", 6, 6, 0, "on", Qt::ImhNone, true, "e", "e", "E欄を入力します。"},
  };
  for (const Case& c : cases) {
    ime.Item[c.item] = c.ime;
    kind.Item[c.item] = c.kind;
  }
  Folder::putKanri(KanriRec_IMEDenpyo, ime);
  Folder::putKanri(KanriRec_StringKindDenpyo, kind);
  testsupport::ImeRecorder im;
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  for (const Case& c : cases) {
    auto* box = w->findChild<QLineEdit*>(c.box);
    ASSERT_NE(box, nullptr) << c.box;
    im.take();
    box->setFocus();
    const std::vector<std::string> sent =
        c.sent ? std::vector<std::string>{std::string(c.box) + " " + c.sent} : std::vector<std::string>{};
    EXPECT_EQ(im.take(), sent) << c.box;
    EXPECT_EQ(form::imeMode(box), c.ime) << c.box;
    EXPECT_EQ(box->inputMethodHints(), c.hints) << c.box;
    EXPECT_EQ(testsupport::takesInputMethod(box), c.takesIme) << c.box;
    EXPECT_EQ(w->statusText(), QString::fromUtf8(c.tip)) << c.box;
    box->clear();
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(box->text(), QString::fromUtf8(c.kept)) << c.box;
  }
  // Every line's product list button has the first line's tooltip.
  for (int l = 0; l < 9; ++l)
    EXPECT_EQ(w->ctl<QWidget>(u"Command5", l)->toolTip(), "商品一覧画面を開きます。") << l;
  EXPECT_TRUE(boxes.shown.empty());
}

// The delete and line-insert keys act in the product number and customer number boxes only:
// elsewhere they change neither the lines nor the slip and ask nothing.
TEST_F(Navigation, LineKeysOutsideTheProductNumberBoxesDoNothing) {
  Folder::add(Product{.rec = 2, .no = "00002", .hinmei = "ノート"});
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->MText01(0)->setFocus();
  enter("1");
  w->MText01(20)->setFocus();
  enter("2");
  w->HText01(0)->setFocus();
  enter("12");
  const char* places[] = {"MText01(1)", "MText01(28)", "MText01(19)", "HText01(1)", "HText01(10)",
                          "RText01(1)", "RText02(0)",  "RText02(28)"};
  for (const char* at : places)
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F12}) {
      w->findChild<QWidget*>(at)->setFocus();
      press(key);
      EXPECT_EQ(focusedName(), at);
      EXPECT_EQ(w->MText01(0)->text(), "00001") << at;
      EXPECT_EQ(w->MText01(20)->text(), "00002") << at;
      EXPECT_EQ(w->MText01(40)->text(), "") << at;
      EXPECT_EQ(w->HText01(1)->text(), "丸山商事") << at;
    }
  EXPECT_TRUE(boxes.shown.empty());
  // F12 in the customer number box inserts no line either.
  w->HText01(0)->setFocus();
  press(Qt::Key_F12);
  EXPECT_EQ(w->MText01(0)->text(), "00001");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
