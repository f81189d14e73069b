/*
 * Turns the stored positions and marks of the settings items into linked box orders and walks them
 * to find the next focus. Fnc_SetMoveTable takes the item order from Fnc_MoveOrderItems, spreads
 * each item over its boxes and links them; Fnc_NextFocus follows those links. No window is touched
 * here: the caller passes in the tests for usable and empty boxes.
 */
#include "slip_entry/ui/move_table.h"

#include "slip_entry/ui/form_tables.h"

namespace {

struct AreaShape {
  int base;   // settings item of position 0
  int items;  // items of the area
  int boxes;  // boxes of one round of the order (one line for the lines)
};

AreaShape shapeOf(MoveArea area) {
  switch (area) {
    case MoveArea::Tousyo1: return {0, 7, slipform::kRText01Count};
    case MoveArea::Tousyo2: return {25, 11, slipform::kHText01Count};
    case MoveArea::Meisai: return {slipform::kMeisaiItemBase, 20, 20};
    case MoveArea::Tousyo3: return {75, 15, slipform::kRText02Count};
  }
  return {};
}

// The boxes of item i of the area, ascending.
std::vector<int> boxesOf(MoveArea area, int i) {
  auto run = [](const slipform::BoxGroup& g) {
    std::vector<int> b;
    for (int k = 0; k < g.count; ++k) b.push_back(g.first + k);
    return b;
  };
  switch (area) {
    case MoveArea::Tousyo1: return run(slipform::kRText01[i]);
    case MoveArea::Tousyo3: return run(slipform::kRText02[i]);
    case MoveArea::Tousyo2:
    case MoveArea::Meisai: return {i};
  }
  return {};
}

// 伝票種類 and 請求日 in 頭書③.
constexpr int kSyurui = 13, kSeikyu = 14;

}  // namespace

std::vector<int> Fnc_MoveOrderItems(MoveArea area, const Typ_Kanri& moveOrder) {
  const AreaShape s = shapeOf(area);
  std::vector<int> pos(s.items);
  bool earlierAtZero = false;
  for (int k = 0; k < s.items; ++k) {
    pos[k] = moveOrder.Item[s.base + k];
    if (area == MoveArea::Tousyo3 && k < kSyurui && pos[k] == 0) earlierAtZero = true;
    if (area == MoveArea::Tousyo3 && (k == kSyurui || k == kSeikyu) && earlierAtZero && pos[k] == 0) pos[k] = k;
  }
  std::vector<int> at(s.items, -1);
  std::vector<int> unplaced;
  // Stored positions are honoured first, the lowest item winning a duplicate; the items left over
  // then fill the gaps in ascending order. With three items stored at 1, 1, 0, item 0 takes
  // position 1, item 2 takes position 0 and item 1 gets the free position 2, so the result is 2,
  // 0, 1.
  for (int k = 0; k < s.items; ++k) {
    if (pos[k] >= 0 && pos[k] < s.items && at[pos[k]] < 0) at[pos[k]] = k;
    else unplaced.push_back(k);
  }
  int free = 0;
  // There are as many free positions as unplaced items, so free stays inside the array.
  for (int k : unplaced) {
    while (at[free] >= 0) ++free;
    at[free] = k;
  }
  return at;
}

Typ_MoveTable Fnc_SetMoveTable(MoveArea area, const Typ_Kanri& moveTarget, const Typ_Kanri& moveOrder) {
  const AreaShape s = shapeOf(area);
  const int rounds = area == MoveArea::Meisai ? slipform::kLines : 1;
  const int count = s.boxes * rounds;
  Typ_MoveTable t;
  t.OrderBox.assign(count, 0);
  t.OrderFlag.assign(count, 0);
  t.BoxFlag.assign(count, 0);
  t.NextBox.assign(count, -1);
  int j = 0;
  for (int i : Fnc_MoveOrderItems(area, moveOrder)) {
    for (int b : boxesOf(area, i)) {
      // The arrays are sized by s.boxes, so the area's box groups must together hold exactly that
      // many boxes, each box once.
      t.OrderBox[j] = static_cast<std::int16_t>(b);
      // The management program writes 0 and 1 only; any other mark is no stop, as its window
      // shows the item unticked.
      t.OrderFlag[j] = moveTarget.Item[s.base + i] == 0 ? 0 : 1;
      ++j;
    }
  }
  for (int line = 1; line < rounds; ++line)
    for (int e = 0; e < s.boxes; ++e) {
      // Later lines repeat the first with the box index shifted: if column 3 comes first in the
      // order, positions 0, 20 and 40 hold boxes 3, 23 and 43.
      t.OrderBox[s.boxes * line + e] = static_cast<std::int16_t>(t.OrderBox[e] + s.boxes * line);
      t.OrderFlag[s.boxes * line + e] = t.OrderFlag[e];
    }
  for (int n = 0; n < count; ++n) {
    t.NextBox[t.OrderBox[n]] = n + 1 < count ? t.OrderBox[n + 1] : std::int16_t{-1};
    t.BoxFlag[t.OrderBox[n]] = t.OrderFlag[n];
  }
  return t;
}

MeisaiIndex Fnc_SetMeisaiIndex() {
  MeisaiIndex idx(20, std::vector<std::int16_t>(slipform::kLines));
  for (int c = 0; c < 20; ++c) {
    idx[c][0] = static_cast<std::int16_t>(c);
    for (int l = 1; l < slipform::kLines; ++l) idx[c][l] = static_cast<std::int16_t>(idx[c][l - 1] + 20);
  }
  return idx;
}

int Fnc_NextFocus(const Typ_MoveTable& table, int index, bool emptyFirst, const std::function<bool(int)>& usable,
                  const std::function<bool(int)>& empty) {
  const int count = static_cast<int>(table.OrderBox.size());
  if (index < 0) {
    for (int n = 0; n < count; ++n)
      if (table.OrderFlag[n] == 0 && usable(table.OrderBox[n])) return table.OrderBox[n];
    return -1;
  }
  if (index >= count) return -1;
  const bool fromPass = table.BoxFlag[index] == 1;
  int target = -1;
  // A chain visits every box at most once, since the order is a permutation of the boxes.
  for (int b = table.NextBox[index], steps = 0; b >= 0 && steps < count; b = table.NextBox[b], ++steps) {
    if (usable(b) && (fromPass || table.BoxFlag[b] == 0)) {
      target = b;
      break;
    }
  }
  if (!emptyFirst || !empty) return target;
  // This walk ignores the marks, so an empty pass box counts too. In the order 0, 1, 2, 3 with
  // boxes 1 and 2 marked pass, the plain search from 0 gives 3, but an empty box 2 is returned
  // before it.
  for (int b = table.NextBox[index], steps = 0; b >= 0 && steps < count; b = table.NextBox[b], ++steps) {
    if (b == target) return target;
    if (usable(b) && empty(b)) return b;
  }
  // Reached only when target is -1, since this walk follows the same links and would have met it.
  return -1;
}

int Fnc_PrevFocus(int index, const std::function<bool(int)>& usable) {
  for (int b = index - 1; b >= 0; --b)
    if (usable(b)) return b;
  return -1;
}
