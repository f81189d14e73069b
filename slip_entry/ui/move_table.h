#pragma once
// Where Enter goes on the slip form. Management record 6 gives every settings item its position in
// its area, record 5 its mark (0 = Enter stops at its boxes, 1 or any other value = Enter passes
// over them). At start-up they become one move table per box array; the line table repeats the
// configured column order for each of the nine lines. Up follows the plain box index instead
// (Fnc_PrevFocus).
//
// A damaged record 6 (a position outside 0..n-1, or one taken twice) puts the item in the first
// free position, as the management program's Enter-order window shows it; there 伝票種類 and 請求日
// stored at 0 beside an earlier item at 0 (records written before those two items existed) take
// their natural positions. So every table is a permutation of its boxes and every chain ends.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/foundation/records_kanri.h"

struct Typ_MoveTable {
  std::vector<std::int16_t> OrderBox;   // the box at order position n
  std::vector<std::int16_t> OrderFlag;  // the mark of the box at position n: 0 stop, 1 pass
  std::vector<std::int16_t> BoxFlag;    // the mark of box b
  std::vector<std::int16_t> NextBox;    // the box after box b in the order, -1 after the last
};

// The four areas in Enter order, with their settings items base + 0..items-1.
enum class MoveArea { Tousyo1, Tousyo2, Meisai, Tousyo3 };

// The item at each position of an area's order (the management window's reading of record 6).
std::vector<int> Fnc_MoveOrderItems(MoveArea area, const Typ_Kanri& moveOrder);

// The move table of one area from copies of records 5 and 6.
Typ_MoveTable Fnc_SetMoveTable(MoveArea area, const Typ_Kanri& moveTarget, const Typ_Kanri& moveOrder);

// Gbl_MeisaiIndex: entry [c][l] is the MText01 index of column c on line l (c + 20 x l).
using MeisaiIndex = std::vector<std::vector<std::int16_t>>;
MeisaiIndex Fnc_SetMeisaiIndex();

// The next box after `index` in the table's order, or the first stop box from -1:
//  - from -1: the first stop box that is usable;
//  - from a pass box (reached with the mouse or Up): the next usable box, whatever its mark;
//  - from a stop box: the next usable stop box;
//  - emptyFirst: the first usable box on the way whose trimmed text is empty, when it comes before
//    the box the plain search gives.
// -1 when the chain ends first. `usable` tells whether a box can take the focus (enabled and
// visible), `empty` whether its text is blank.
int Fnc_NextFocus(const Typ_MoveTable& table, int index, bool emptyFirst, const std::function<bool(int)>& usable,
                  const std::function<bool(int)>& empty = {});
// The nearest usable box with a lower index; -1 when none, or when index is 0 or less.
int Fnc_PrevFocus(int index, const std::function<bool(int)>& usable);
