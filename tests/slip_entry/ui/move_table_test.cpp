// The Enter order of the slip form built from management records 5 and 6.
#include "slip_entry/ui/move_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/foundation/kanri_file.h"
#include "management/settings/move_order_window.h"

namespace {

Typ_Kanri defaultRecord(std::int32_t rec) { return codec::decoded<Typ_Kanri>(Fnc_DefaultKanriRecords()[rec - 1]); }

const std::set<int> kHiddenRText01{0, 3, 6, 9, 15};

// The boxes Enter visits from the first stop, every box usable but the hidden ones of A to E.
std::vector<int> walk(const Typ_MoveTable& t, const std::set<int>& unusable = {}) {
  auto usable = [&](int b) { return !unusable.contains(b); };
  std::vector<int> seen;
  for (int b = Fnc_NextFocus(t, -1, false, usable); b >= 0; b = Fnc_NextFocus(t, b, false, usable)) {
    seen.push_back(b);
    if (seen.size() > t.OrderBox.size()) break;
  }
  return seen;
}

TEST(MoveTable, DefaultSettingsStopWhereTheManagementFileSaysInEveryArea) {
  const Typ_Kanri target = defaultRecord(KanriRec_MoveTarget), order = defaultRecord(KanriRec_MoveOrder);
  EXPECT_EQ(walk(Fnc_SetMoveTable(MoveArea::Tousyo1, target, order), kHiddenRText01),
            (std::vector<int>{1, 2, 4, 5, 7, 8, 10, 11, 12, 13, 14, 16, 17}));
  // 社名, 店名, 社・店コード and 取引先コード are passed over.
  EXPECT_EQ(walk(Fnc_SetMoveTable(MoveArea::Tousyo2, target, order)), (std::vector<int>{0, 4, 5, 6, 8, 9, 10}));
  // 商品, ケース, 原単価 and 売単価 on each of the nine lines, line after line.
  std::vector<int> lines;
  for (int l = 0; l < 9; ++l)
    for (int c : {0, 8, 14, 17}) lines.push_back(c + 20 * l);
  EXPECT_EQ(walk(Fnc_SetMoveTable(MoveArea::Meisai, target, order)), lines);
  EXPECT_EQ(walk(Fnc_SetMoveTable(MoveArea::Tousyo3, target, order)),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST(MoveTable, NextFocusFollowsTheMarksOfTheBoxItStartsFrom) {
  const Typ_MoveTable t =
      Fnc_SetMoveTable(MoveArea::Tousyo2, defaultRecord(KanriRec_MoveTarget), defaultRecord(KanriRec_MoveOrder));
  std::set<int> disabled;
  std::set<int> empty;
  auto usable = [&](int b) { return !disabled.contains(b); };
  auto blank = [&](int b) { return empty.contains(b); };
  struct Case {
    const char* what;
    int from;
    bool emptyFirst;
    std::set<int> disabled, empty;
    int expected;
  };
  const Case cases[] = {
      {"a stop box goes over the passed boxes", 0, false, {}, {}, 4},
      {"a passed box (clicked into) goes to the very next box", 1, false, {}, {}, 2},
      {"a disabled stop box is passed over", 4, false, {5}, {}, 6},
      {"the last box has no successor", 10, false, {}, {}, -1},
      {"empty first: the first empty box before the next stop", 0, true, {}, {1, 2, 3}, 1},
      {"empty first: a disabled empty box does not count", 0, true, {1}, {1, 2, 3}, 2},
      {"empty first: the next stop when it comes first", 0, true, {}, {6, 7}, 4},
      {"empty first: no stop and no empty box left", 10, true, {}, {}, -1},
  };
  for (const Case& c : cases) {
    disabled = c.disabled;
    empty = c.empty;
    EXPECT_EQ(Fnc_NextFocus(t, c.from, c.emptyFirst, usable, blank), c.expected) << c.what;
  }
  EXPECT_EQ(Fnc_PrevFocus(4, [](int b) { return b != 3; }), 2);
  EXPECT_EQ(Fnc_PrevFocus(0, [](int) { return true; }), -1);
}

TEST(MoveTable, AMovedItemTakesItsMarkAlongAndUpStaysByIndex) {
  Typ_Kanri target = defaultRecord(KanriRec_MoveTarget), order = defaultRecord(KanriRec_MoveOrder);
  // 便 first, 得意先 last in the header.
  order.Item[35] = 0;
  order.Item[25] = 10;
  const Typ_MoveTable t = Fnc_SetMoveTable(MoveArea::Tousyo2, target, order);
  EXPECT_EQ(walk(t), (std::vector<int>{10, 4, 5, 6, 8, 9, 0}));
  EXPECT_EQ(Fnc_PrevFocus(10, [](int) { return true; }), 9);
}

// Only 0 makes a stop: a mark the management program never writes passes, as its window shows the
// item unticked, and a pass box reached with the mouse still goes on to the very next box.
TEST(MoveTable, AnyMarkButZeroPasses) {
  Typ_Kanri target = defaultRecord(KanriRec_MoveTarget);
  const Typ_Kanri order = defaultRecord(KanriRec_MoveOrder);
  target.Item[29] = 2;    // 分類コード
  target.Item[34] = 255;  // 納品日
  const Typ_MoveTable t = Fnc_SetMoveTable(MoveArea::Tousyo2, target, order);
  EXPECT_EQ(walk(t), (std::vector<int>{0, 5, 6, 8, 10}));
  EXPECT_EQ(Fnc_NextFocus(t, 4, false, [](int) { return true; }), 5);
  for (const SFrm_Sub03::Row& r : SFrm_Sub03::Fnc_GroupRows(1, target, order))
    EXPECT_EQ(r.checked, r.k != 4 && r.k != 9 && target.Item[25 + r.k] == 0) << r.k;
}

// A damaged record 6 gives the order the management program's Enter-order window shows, and every
// table stays a permutation of its boxes whose chain ends.
TEST(MoveTable, ADamagedOrderRecordReadsAsTheSettingsWindowShowsIt) {
  const Typ_Kanri target = defaultRecord(KanriRec_MoveTarget);
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> positions;  // item, stored position
  };
  const Case cases[] = {
      {"two items on one position", {{1, 0}}},
      {"a position past the area", {{3, 200}, {26, 11}, {60, 25}}},
      {"every item on 0", {}},
      {"type and billing date stored at 0 by an older program", {{88, 0}, {89, 0}}},
      {"reversed lines", {{50, 19}, {69, 0}}},
  };
  const std::array<std::pair<MoveArea, int>, 4> areas{
      {{MoveArea::Tousyo1, 0}, {MoveArea::Tousyo2, 1}, {MoveArea::Meisai, 2}, {MoveArea::Tousyo3, 3}}};
  for (const Case& c : cases) {
    Typ_Kanri order = defaultRecord(KanriRec_MoveOrder);
    if (c.positions.empty()) order.Item.fill(0);
    for (auto [item, pos] : c.positions) order.Item[item] = static_cast<std::uint8_t>(pos);
    for (auto [area, group] : areas) {
      std::vector<int> shown;
      for (const SFrm_Sub03::Row& r : SFrm_Sub03::Fnc_GroupRows(group, target, order)) shown.push_back(r.k);
      EXPECT_EQ(Fnc_MoveOrderItems(area, order), shown) << c.what << ", group " << group;

      const Typ_MoveTable t = Fnc_SetMoveTable(area, target, order);
      std::vector<std::int16_t> boxes = t.OrderBox;
      std::sort(boxes.begin(), boxes.end());
      for (std::size_t b = 0; b < boxes.size(); ++b) ASSERT_EQ(boxes[b], static_cast<std::int16_t>(b)) << c.what;
      std::size_t steps = 1;
      for (int b = t.OrderBox[0]; t.NextBox[b] >= 0; b = t.NextBox[b]) ASSERT_LE(++steps, boxes.size()) << c.what;
      EXPECT_EQ(steps, boxes.size()) << c.what;
    }
  }
}

TEST(MoveTable, MeisaiIndexAddressesColumnAndLine) {
  const MeisaiIndex idx = Fnc_SetMeisaiIndex();
  EXPECT_EQ(idx[0][0], 0);
  EXPECT_EQ(idx[19][0], 19);
  EXPECT_EQ(idx[0][8], 160);
  EXPECT_EQ(idx[14][3], 74);
}

}  // namespace
