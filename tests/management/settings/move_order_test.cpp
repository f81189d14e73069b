// 項目移動順設定: the four lists from records 5 and 6, moving rows, what a registration stores, and
// how stored positions that are not a proper order are shown.
#include <QListWidget>
#include <QPushButton>

#include "management/settings/move_order_window.h"
#include "platform/gui/vkeys.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

TEST_F(SettingsTest, MoveOrderShowsTheGroupsMovesRowsWithTheirChecksAndStoresPositions) {
  auto w = show<SFrm_Sub03>();
  const ListRows header = rowsOf(*w, "List1", 1);
  EXPECT_EQ(header.texts, (std::vector<std::string>{"得意先", "社名", "店名", "社・店コード", "分類コード", "伝票区分",
                                                     "伝票番号", "取引先コード", "発注日", "納品日", "便"}));
  EXPECT_EQ(header.checked,
            (std::vector<bool>{true, false, false, false, true, true, true, false, true, true, true}));
  EXPECT_EQ(rowsOf(*w, "List1", 3).texts[8], "訂正後合計数量");
  EXPECT_NE(w->text(u"Label2").indexOf(QString::fromUtf8("チェックが付いている項目が移動対象になります。")), -1);

  // F9 at the top changes nothing; F10 moves the row down with its check.
  auto* lines = w->ctl<QListWidget>(u"List1", 2);
  w->setFocusTo(u"List1", 2);
  lines->setCurrentRow(0);  // 商品 (checked)
  pressVk(plat::vk::F1 + 8);
  EXPECT_EQ(rowsOf(*w, "List1", 2).data.front(), 0);
  pressVk(plat::vk::F1 + 9);
  pressVk(plat::vk::F1 + 9);
  ListRows moved = rowsOf(*w, "List1", 2);
  EXPECT_EQ(std::vector<int>(moved.data.begin(), moved.data.begin() + 4), (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(std::vector<bool>(moved.checked.begin(), moved.checked.begin() + 4),
            (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(lines->currentRow(), 2);

  // ▲ on 請求日, the last row of 頭書③, and F10 at the bottom does nothing.
  auto* totals = w->ctl<QListWidget>(u"List1", 3);
  totals->setCurrentRow(14);
  w->setFocusTo(u"List1", 3);
  pressVk(plat::vk::F1 + 9);
  w->ctl<QPushButton>(u"Command2", 7)->click();

  const Typ_Kanri targetBefore = kanri(KanriRec_MoveTarget);
  const Typ_Kanri orderBefore = kanri(KanriRec_MoveOrder);
  registerWith(plat::MsgResult::Yes);
  EXPECT_EQ(takeMessages().back(), "登録しました。");

  // Record 6 holds each item's position under the item; record 5 the marks, under the item too.
  Typ_Kanri order = orderBefore;
  order.Item[50] = 2;
  order.Item[51] = 0;
  order.Item[52] = 1;
  order.Item[88] = 14;
  order.Item[89] = 13;
  EXPECT_EQ(kanri(KanriRec_MoveOrder), order);
  EXPECT_EQ(kanri(KanriRec_MoveTarget), targetBefore);

  w->unload();
  auto again = show<SFrm_Sub03>();
  EXPECT_EQ(rowsOf(*again, "List1", 2).data, moved.data);
  EXPECT_EQ(rowsOf(*again, "List1", 2).checked, moved.checked);
  EXPECT_EQ(rowsOf(*again, "List1", 3).texts.back(), "伝票種類");
}

TEST(MoveOrderRows, PositionsThatAreNoProperOrderPutTheItemInTheFirstFreePlace) {
  struct Case {
    const char* what;
    int group;
    std::vector<std::pair<int, int>> positions;  // (k, stored position) differing from k
    std::vector<int> order;                      // k at each position
    std::vector<int> unchecked;                  // k shown unchecked
  } cases[] = {
      {"a position taken twice: the first in item order keeps it", 0, {{0, 1}, {1, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 5}},
       {2, 0, 3, 4, 5, 6, 1}, {1}},
      {"a position beyond the group", 1, {{0, 200}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0}},
      {"伝票種類 and 請求日 never placed: shown last, with their marks", 3, {{13, 0}, {14, 0}},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}},
      {"伝票種類 at 0 while no other item is: it keeps 0", 3,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12},
        {12, 13}, {13, 0}, {14, 0}},
       {13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}, {14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& group = SFrm_Sub03::kGroups[c.group];
    const int n = static_cast<int>(group.names.size());
    Typ_Kanri target, order;
    for (int k = 0; k < n; ++k) order.Item[group.base + k] = static_cast<std::uint8_t>(k);
    for (auto [k, p] : c.positions) order.Item[group.base + k] = static_cast<std::uint8_t>(p);
    // Every item is stored as a stop (0), so an unchecked row shows where the window cleared the check.
    std::vector<int> shown;
    std::vector<int> unchecked;
    for (const auto& row : SFrm_Sub03::Fnc_GroupRows(c.group, target, order)) {
      shown.push_back(row.k);
      if (!row.checked) unchecked.push_back(row.k);
    }
    EXPECT_EQ(shown, c.order);
    EXPECT_EQ(unchecked, c.unchecked);
  }
}
