// 入力時IMEモード設定 and 入力文字種設定: the three tabs of item rows, giving an item a code, and
// what their registration writes, record by record.
#include <QListWidget>
#include <QTabBar>
#include <QTest>

#include "management/settings/item_code_window.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

namespace {

struct Twin {
  const char* name;
  std::function<std::unique_ptr<form::Form>()> make;
  std::array<std::int32_t, 3> records;  // products, customers, slip
  int codes;                            // rows of the code list
  const char* productRow1;              // 品名 as a new file shows it
};

}  // namespace

TEST_F(SettingsTest, ItemCodeWindowsGiveEachItemItsCodeAndWriteOnlyThoseBytes) {
  const Twin twins[] = {
      {"SFrm_Sub05", [] { return std::make_unique<SFrm_Sub05>(); },
       {KanriRec_IMESyouhin, KanriRec_IMETokuisaki, KanriRec_IMEDenpyo}, 9, "品名\t 4"},
      {"SFrm_Sub06", [] { return std::make_unique<SFrm_Sub06>(); },
       {KanriRec_StringKindSyouhin, KanriRec_StringKindTokuisaki, KanriRec_StringKindDenpyo}, 6, "品名\t 0"},
  };
  for (const Twin& t : twins) {
    SCOPED_TRACE(t.name);
    // A stored code without a row in the code list is shown and kept as it is.
    Typ_Kanri products = kanri(t.records[0]);
    products.Item[0] = 12;
    folder.putKanri(t.records[0], products);
    const std::string before = kanriBytes();

    auto w = t.make();
    showActive(w.get());
    auto* codes = w->ctl<QListWidget>(u"List2", 0);
    EXPECT_EQ(codes->count(), t.codes);
    EXPECT_EQ(rowsOf(*w, "List1", 0).texts[0], "商品№\t12");
    EXPECT_EQ(rowsOf(*w, "List1", 0).texts[1], t.productRow1);
    EXPECT_EQ(rowsOf(*w, "List1", 1).texts.size(), 21u);
    EXPECT_EQ(codes->currentRow(), -1);  // 商品№'s code has no row

    // The slip tab: its frame shows, and the code list follows the chosen row.
    w->setFocusTo(u"TabStrip1");
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(w->ctl<QTabBar>(u"TabStrip1")->currentIndex(), 2);
    EXPECT_TRUE(w->find(u"Frame1", 2)->isVisible());
    EXPECT_FALSE(w->find(u"Frame1", 0)->isVisible());
    auto* slip = w->ctl<QListWidget>(u"List1", 2);
    w->setFocusTo(u"List1", 2);
    press(Qt::Key_End);
    EXPECT_EQ(slip->currentItem()->text().toStdString().substr(0, 9), "請求日");
    const int stored = kanri(t.records[2]).Item[89];
    EXPECT_EQ(codes->currentRow(), stored);

    // Enter in the code list gives 請求日 the code 1.
    w->setFocusTo(u"List2", 0);
    codes->setCurrentRow(1);
    press(Qt::Key_Return);
    EXPECT_EQ(slip->currentItem()->text().toStdString(), "請求日\t 1");

    // A double click gives 品名 of the products tab the code 2.
    w->ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(0);
    w->ctl<QListWidget>(u"List1", 0)->setCurrentRow(1);
    doubleClickRow(codes, 2);
    EXPECT_EQ(rowsOf(*w, "List1", 0).texts[1], "品名\t 2");

    registerWith(plat::MsgResult::Yes);
    EXPECT_EQ(takeMessages().back(), "登録しました。");
    std::string expected = before;
    expected[(t.records[0] - 1) * 256 + 140 + 1] = 2;
    expected[(t.records[2] - 1) * 256 + 140 + 89] = 1;
    EXPECT_EQ(kanriBytes(), expected);
    w->unload();
    writeNewKanri(folder);
  }
}

TEST_F(SettingsTest, ItemCodeRegistrationStopsAtTheFirstRecordItCannotLock) {
  auto w = show<SFrm_Sub05>();
  auto* codes = w->ctl<QListWidget>(u"List2", 0);
  w->ctl<QListWidget>(u"List1", 0)->setCurrentRow(1);
  doubleClickRow(codes, 8);
  w->ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(1);
  w->ctl<QListWidget>(u"List1", 1)->setCurrentRow(1);
  doubleClickRow(codes, 8);
  const Typ_Kanri customers = kanri(KanriRec_IMETokuisaki);
  const Typ_Kanri slip = kanri(KanriRec_IMEDenpyo);

  LockHolder other(kanriPath(), KanriRec_IMETokuisaki);
  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録に失敗しました。");
  EXPECT_EQ(kanri(KanriRec_IMESyouhin).Item[1], 8);  // written before the failure
  EXPECT_EQ(kanri(KanriRec_IMETokuisaki), customers);
  EXPECT_EQ(kanri(KanriRec_IMEDenpyo), slip);
}
