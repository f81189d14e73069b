// 伝票入力項目設定: the two lists built from record 1, the moves between them and what a
// registration stores.
#include <QListWidget>

#include "management/settings/input_items_window.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

namespace {

std::vector<int> allBut(std::initializer_list<int> left) {
  std::vector<int> v;
  for (int i = 0; i < 51; ++i)
    if (std::find(left.begin(), left.end(), i) == left.end()) v.push_back(i);
  return v;
}

}  // namespace

TEST_F(SettingsTest, InputItemsListsFollowRecordOneAndMovesKeepRequiredItems) {
  Typ_Kanri jisya = kanri(KanriRec_Jisya);
  jisya.Item[0] = 9;   // no code: stays in the left list, unchecked
  jisya.Item[3] = 1;   // required
  jisya.Item[5] = 2;   // no input
  jisya.Item[6] = 7;   // no code: follows item 5 into the right list
  jisya.Item[20] = 2;
  jisya.Item[60] = 44;  // beyond the 51 items: not the window's
  folder.putKanri(KanriRec_Jisya, jisya);

  auto w = show<SFrm_Sub02>();
  ListRows left = rowsOf(*w, "List1", 0);
  EXPECT_EQ(left.data, allBut({5, 6, 20}));
  EXPECT_EQ(left.texts[3], "D欄");
  EXPECT_EQ(left.checked, [] {
    std::vector<bool> c(48, false);
    c[3] = true;
    return c;
  }());
  EXPECT_EQ(rowsOf(*w, "List1", 1).texts, (std::vector<std::string>{"実納品日", "E欄", "商品コード2"}));

  // A required item does not move until it is unchecked.
  auto* leftList = w->ctl<QListWidget>(u"List1", 0);
  auto* rightList = w->ctl<QListWidget>(u"List1", 1);
  w->setFocusTo(u"List1", 0);
  leftList->setCurrentRow(3);
  accessKey(*w, Qt::Key_R);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{"必須入力に指定されています。"});
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Exclamation);
  EXPECT_EQ(rowsOf(*w, "List1", 1).data, (std::vector<int>{5, 6, 20}));

  press(Qt::Key_Space);  // uncheck D欄
  accessKey(*w, Qt::Key_R);
  EXPECT_EQ(rowsOf(*w, "List1", 1).data, (std::vector<int>{3, 5, 6, 20}));
  EXPECT_EQ(rightList->currentRow(), 0);  // the moved row, in item order
  EXPECT_EQ(leftList->currentRow(), -1);

  // Back again: unchecked, at its place; the right list's current row stays at the removed row.
  accessKey(*w, Qt::Key_A);
  EXPECT_EQ(rowsOf(*w, "List1", 0).data, allBut({5, 6, 20}));
  EXPECT_EQ(form::itemData(leftList, leftList->currentRow()), 3);
  EXPECT_FALSE(rowsOf(*w, "List1", 0).checked[3]);
  EXPECT_EQ(form::itemData(rightList, rightList->currentRow()), 5);

  // 全入力不可 leaves only the required items on the left.
  w->setFocusTo(u"List1", 0);
  leftList->setCurrentRow(1);
  press(Qt::Key_Space);  // B欄 required
  accessKey(*w, Qt::Key_C);
  EXPECT_EQ(rowsOf(*w, "List1", 0).data, std::vector<int>{1});
  EXPECT_EQ(rowsOf(*w, "List1", 1).data, allBut({1}));

  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録しました。");
  Typ_Kanri stored = kanri(KanriRec_Jisya);
  for (int i = 0; i < 51; ++i) EXPECT_EQ(stored.Item[i], i == 1 ? 1 : 2) << i;
  Typ_Kanri expected = jisya;
  std::copy(stored.Item.begin(), stored.Item.begin() + 51, expected.Item.begin());
  EXPECT_EQ(stored, expected);  // names, values and Items 51-99 as they were

  // <- 全入力可: everything on the left in item order; the rows that come back are not required.
  accessKey(*w, Qt::Key_P);
  left = rowsOf(*w, "List1", 0);
  EXPECT_EQ(left.data, allBut({}));
  std::vector<bool> onlyB(51, false);
  onlyB[1] = true;
  EXPECT_EQ(left.checked, onlyB);
  EXPECT_EQ(left.texts.back(), "請求日");
  EXPECT_TRUE(rowsOf(*w, "List1", 1).data.empty());
}
