/*
 * Lets the user order the slip entry items of four groups by moving list rows, and tick those that
 * take part. Loading reads two management records, one of marks and one of positions, and
 * Fnc_GroupRows turns them into a complete row order per group. Each row carries its item's number
 * k as item data, so it can still be identified after rows are exchanged. Registration derives the
 * position from the row and the mark from the check box. In both directions kGroups maps k to the
 * byte Item[base + k].
 */
#include "management/settings/move_order_window.h"

#include <QListWidget>

#include "common/foundation/keys.h"
#include "platform/gui/controls.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub03", "項目移動順設定", 10755, 6735);

constexpr form::Font kArrowFont{.face = "ＭＳ ゴシック", .size = 8.25};
constexpr char kDown[] = "移動順番を下げます。";
constexpr char kUp[] = "移動順番を上げます。";

// Buttons and lists are tied by number: Command2(2g) is ▼ and Command2(2g + 1) is ▲ for List1(g),
// so 4 and 5 serve 明細. The lists need form::Checkboxes, because setRowChecked skips rows that
// cannot be checked.
const std::array<Control, 21> kControls{{
    {.name = "Label2", .kind = Kind::Label, .rect = {120, 120, 10515, 720}},
    {.name = "Frame1", .kind = Kind::Frame, .rect = {120, 900, 10530, 4890}, .flags = form::Borderless},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {0, 60, 1900, 240}, .text = "頭書①(&H):",
     .container = "Frame1", .tabIndex = 0},
    {.name = "List1", .index = 0, .kind = Kind::ListBox, .rect = {0, 330, 2610, 4500}, .tip = "頭書①の移動順を指定します。",
     .container = "Frame1", .tabIndex = 1, .flags = form::Checkboxes},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {1980, 0, 315, 300}, .text = "▼",
     .tip = kDown, .container = "Frame1", .font = kArrowFont, .tabIndex = 2, .label = "頭書①"},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {2295, 0, 315, 300}, .text = "▲",
     .tip = kUp, .container = "Frame1", .font = kArrowFont, .tabIndex = 3, .label = "頭書①"},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {2640, 60, 1900, 240}, .text = "頭書②(&I):",
     .container = "Frame1", .tabIndex = 4},
    {.name = "List1", .index = 1, .kind = Kind::ListBox, .rect = {2640, 330, 2610, 4500}, .tip = "頭書②の移動順を指定します。",
     .container = "Frame1", .tabIndex = 5, .flags = form::Checkboxes},
    {.name = "Command2", .index = 2, .kind = Kind::CommandButton, .rect = {4620, 0, 315, 300}, .text = "▼",
     .tip = kDown, .container = "Frame1", .font = kArrowFont, .tabIndex = 6, .label = "頭書②"},
    {.name = "Command2", .index = 3, .kind = Kind::CommandButton, .rect = {4935, 0, 315, 300}, .text = "▲",
     .tip = kUp, .container = "Frame1", .font = kArrowFont, .tabIndex = 7, .label = "頭書②"},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {5280, 60, 1900, 240}, .text = "明細(&P):",
     .container = "Frame1", .tabIndex = 8},
    {.name = "List1", .index = 2, .kind = Kind::ListBox, .rect = {5280, 330, 2610, 4500}, .tip = "明細の移動順を指定します。",
     .container = "Frame1", .tabIndex = 9, .flags = form::Checkboxes},
    {.name = "Command2", .index = 4, .kind = Kind::CommandButton, .rect = {7260, 0, 315, 300}, .text = "▼",
     .tip = kDown, .container = "Frame1", .font = kArrowFont, .tabIndex = 10, .label = "明細"},
    {.name = "Command2", .index = 5, .kind = Kind::CommandButton, .rect = {7575, 0, 315, 300}, .text = "▲",
     .tip = kUp, .container = "Frame1", .font = kArrowFont, .tabIndex = 11, .label = "明細"},
    {.name = "Label1", .index = 3, .kind = Kind::Label, .rect = {7920, 60, 1900, 240}, .text = "頭書③(&J):",
     .container = "Frame1", .tabIndex = 12},
    {.name = "List1", .index = 3, .kind = Kind::ListBox, .rect = {7920, 330, 2610, 4500}, .tip = "頭書③の移動順を指定します。",
     .container = "Frame1", .tabIndex = 13, .flags = form::Checkboxes},
    {.name = "Command2", .index = 6, .kind = Kind::CommandButton, .rect = {9900, 0, 315, 300}, .text = "▼",
     .tip = kDown, .container = "Frame1", .font = kArrowFont, .tabIndex = 14, .label = "頭書③"},
    {.name = "Command2", .index = 7, .kind = Kind::CommandButton, .rect = {10215, 0, 315, 300}, .text = "▲",
     .tip = kUp, .container = "Frame1", .font = kArrowFont, .tabIndex = 15, .label = "頭書③"},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {7380, 5910, 1575, 375}, .text = "登録",
     .tip = settings::kTipRegister, .tabIndex = 16},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {9060, 5910, 1575, 375}, .text = "戻る",
     .tip = settings::kTipBack, .tabIndex = 17},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
}};

constexpr char kLabel2[] =
    "順方向での移動順を指定します。\r\nチェックが付いている項目が移動対象になります。\r\n"
    "移動順の設定は上から下の順に移動します。";

constexpr int kTousyo3 = 3;
constexpr int kSyurui = 13, kSeikyu = 14;  // 伝票種類 and 請求日 in 頭書③

}  // namespace

// A name's place is its k and fixes its byte: 伝票番号 is k = 6 in the second group, hence Item 31.
// Reordering the names would attach stored positions and marks to other items.
const std::array<SFrm_Sub03::Group, 4> SFrm_Sub03::kGroups{{
    {0, {"A欄", "B欄", "C欄", "D欄", "訂正区分", "実納品日", "E欄"}},
    {25,
     {"得意先", "社名", "店名", "社・店コード", "分類コード", "伝票区分", "伝票番号", "取引先コード", "発注日",
      "納品日", "便"}},
    {50,
     {"商品", "品名", "規格", "商品コード1", "商品コード2", "色", "入数", "サイズ", "ケース", "単位",
      "訂正後数量", "数量", "引合", "区分", "原単価", "訂正後原価金額", "原価金額", "売単価", "訂正後売価金額",
      "売価金額"}},
    {75,
     {"F欄", "G欄", "H欄", "I欄", "J欄", "K欄", "L欄", "合計数量", "訂正後合計数量", "原価金額合計",
      "訂正後原価金額合計", "売価金額合計", "訂正後売価金額合計", "伝票種類", "請求日"}},
}};

SFrm_Sub03::SFrm_Sub03(QWidget* owner) : SettingsForm(kForm, owner, "Command1") {
  build(kControls);
  on("Command2").click = [this](int index) { Command2_Click(index); };
  on("List1").keyDown = [this](int index, int& keyCode, int) {
    // The register key is matched but ignored here, because Form_KeyDown in the base class acts on
    // it.
    switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                              {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext})) {
      case kFKeyPrev: Command2_Click(2 * index + 1); break;
      case kFKeyNext: Command2_Click(2 * index); break;
      default: break;
    }
  };
}

void SFrm_Sub03::open(QWidget* owner) {
  SFrm_Sub03 w(owner);
  w.showModal();
}

QListWidget* SFrm_Sub03::list(int group) const { return ctl<QListWidget>(u"List1", group); }

bool SFrm_Sub03::loadRecords() {
  setText(u"Label2", QString::fromUtf8(kLabel2).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (!Fnc_ReadKanri(KanriRec_MoveTarget, target_) || !Fnc_ReadKanri(KanriRec_MoveOrder, order_))
    return Fnc_ReadFailed();
  Fnc_DataSet();
  return true;
}

// Items with a valid, free position are placed first, in order of k, and the rest fill the holes,
// so the result has exactly one row per item whatever the record holds. With 2, 2, 0, 3, 4, 5, 9
// stored for 頭書①, item 1 finds position 2 taken and item 6 lies outside 0-6; they get the free
// positions 1 and 6.
std::vector<SFrm_Sub03::Row> SFrm_Sub03::Fnc_GroupRows(int group, const Typ_Kanri& target, const Typ_Kanri& order) {
  const Group& g = kGroups[group];
  const int n = static_cast<int>(g.names.size());
  std::vector<int> pos(n);
  bool earlierAtZero = false;
  for (int k = 0; k < n; ++k) {
    pos[k] = order.Item[g.base + k];
    // k runs upward, so items 0-12 have been seen when 13 and 14 are tested. Without an earlier
    // zero, a stored 0 counts as a real first position.
    if (group == kTousyo3 && k < kSyurui && pos[k] == 0) earlierAtZero = true;
    if (group == kTousyo3 && (k == kSyurui || k == kSeikyu) && earlierAtZero && pos[k] == 0) pos[k] = k;
  }
  std::vector<int> slot(n, -1);  // the item k at each position
  std::vector<Row> rows(n, Row{-1, false});
  std::vector<int> unplaced;
  for (int k = 0; k < n; ++k) {
    const int p = pos[k];
    if (p >= 0 && p < n && slot[p] < 0) {
      slot[p] = k;
      rows[p] = {k, target.Item[g.base + k] == 0};
    } else {
      unplaced.push_back(k);
    }
  }
  // n items share n positions, so there are as many holes as unplaced items and the search ends
  // inside slot. free need not go back, as everything behind it is taken.
  int free = 0;
  for (int k : unplaced) {
    while (slot[free] >= 0) ++free;
    slot[free] = k;
    rows[free] = {k, false};
  }
  return rows;
}

bool SFrm_Sub03::Fnc_DataSet() {
  for (int g = 0; g < static_cast<int>(kGroups.size()); ++g) {
    QListWidget* l = list(g);
    l->clear();
    for (const Row& r : Fnc_GroupRows(g, target_, order_)) {
      // k goes into the item data because, after a move, the row number no longer tells which item
      // the row holds.
      const int row = form::addItem(l, QString::fromUtf8(kGroups[g].names[r.k]), r.k);
      settings::setRowChecked(l, row, r.checked);
    }
  }
  return true;
}

// Half the index is the list and the remainder the direction: 5 means list 2, upward. swapListRows
// keeps the selection on the moved item, so repeated clicks carry it on until it reaches the end,
// where nothing more happens.
void SFrm_Sub03::Command2_Click(int index) {
  QListWidget* l = list(index / 2);
  const int row = l->currentRow();
  if (row < 0) return;
  if (index % 2 == 1) {  // ▲
    if (row >= 1) settings::swapListRows(l, row, row - 1);
  } else if (row < l->count() - 1) {  // ▼
    settings::swapListRows(l, row, row + 1);
  }
}

bool SFrm_Sub03::writeRecords() { return Fnc_DataWrite(); }

bool SFrm_Sub03::Fnc_DataWrite() {
  KanriWriter writer;
  // Both locks are taken before either record is read, so marks and positions are changed together
  // on fresh copies, and bytes outside the four groups keep their stored values.
  if (!writer.lock(KanriRec_MoveTarget) || !writer.lock(KanriRec_MoveOrder)) return false;
  Typ_Kanri target, order;
  if (!writer.read(KanriRec_MoveTarget, target) || !writer.read(KanriRec_MoveOrder, order)) return false;
  for (int g = 0; g < static_cast<int>(kGroups.size()); ++g) {
    QListWidget* l = list(g);
    for (int row = 0; row < l->count(); ++row) {
      // 商品コード1, k = 3 of 明細, standing in row 5 sets order.Item[53] to 5. The longest group has 20
      // rows, so the row number fits a byte.
      const int item = kGroups[g].base + form::itemData(l, row);
      target.Item[item] = settings::isRowChecked(l, row) ? 0 : 1;
      order.Item[item] = static_cast<std::uint8_t>(row);
    }
  }
  if (!writer.write(KanriRec_MoveTarget, target) || !writer.write(KanriRec_MoveOrder, order)) return false;
  // The members are replaced only after both writes succeeded; after a failure they still hold the
  // earlier state.
  target_ = target;
  order_ = order;
  return true;
}
