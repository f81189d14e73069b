/*
 * Lets the clerk sort the slip items into two lists and stores one code per item. The lists are
 * the working state: a row's item data is its index in Item, and the list it stands in together
 * with its check mark gives the code. Loading spreads the stored codes over the lists, the
 * Command1 buttons move rows and sort the receiving list again, and registration turns the rows
 * back into codes inside the record update.
 */
#include "management/settings/input_items_window.h"

#include <QCoreApplication>
#include <QListWidget>

#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

namespace {

using form::Control;
using form::Kind;

// Has to match the length of kItemNames, which the load loop indexes up to this count.
constexpr int kItems = 51;
// These are also the control indexes of List1, so they can be passed straight to list().
constexpr int kLeft = 0, kRight = 1;
enum : std::uint8_t { kInput = 0, kRequired = 1, kNoInput = 2 };

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub02", "伝票入力項目設定", 8640, 5040);

// The middle buttons are wider than in the design, and the right column moved along with them:
// their captions with the arrows need 1680 twips in the IPA fonts.
const std::array<Control, 12> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 120, 3255, 240}, .text = "入力可(&E):",
     .tabIndex = 0},
    {.name = "List1", .index = 0, .kind = Kind::ListBox, .rect = {120, 390, 3255, 3300},
     .tip = "入力可能項目(チェック有りは必須入力です。)", .tabIndex = 1, .flags = form::Checkboxes},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {120, 3750, 3255, 240},
     .text = "(チェック有りは必須入力)"},
    {.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {3480, 840, 1680, 375},
     .text = "<- 全入力可(&P)", .tip = "全項目を入力可能項目に移動します。", .tabIndex = 2},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {3480, 1350, 1680, 375},
     .text = "<- 入力可(&A)", .tip = "選択している入力不可能項目を入力可能項目に移動します。", .tabIndex = 3},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {3480, 1860, 1680, 375},
     .text = "入力不可(&R) ->", .tip = "選択している入力可能項目を入力不可能項目に移動します。", .tabIndex = 4},
    {.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {3480, 2370, 1680, 375},
     .text = "全入力不可(&C) ->", .tip = "全項目を入力不可能項目に移動します。", .tabIndex = 5},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {5265, 120, 3255, 240}, .text = "入力不可(&D):",
     .tabIndex = 6},
    {.name = "List1", .index = 1, .kind = Kind::ListBox, .rect = {5265, 390, 3255, 3300},
     .tip = "入力不可能項目です。", .tabIndex = 7},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {5265, 4230, 1575, 375}, .text = "登録",
     .tip = settings::kTipRegister, .tabIndex = 8},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {6945, 4230, 1575, 375}, .text = "戻る",
     .tip = settings::kTipBack, .tabIndex = 9},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
}};

}  // namespace

// A name's position is its index in Item, its item data and its sort key, so reordering the array
// would put names on other items' stored codes.
const std::array<const char*, 51> SFrm_Sub02::kItemNames{
    // 0-6: columns A to E
    "A欄", "B欄", "C欄", "D欄", "訂正区分", "実納品日", "E欄",
    // 7-16: header
    "社名", "店名", "社・店コード", "分類コード", "伝票区分", "伝票番号", "取引先コード", "発注日", "納品日", "便",
    // 17-35: line columns
    "品名", "規格", "商品コード1", "商品コード2", "色", "入数", "サイズ", "ケース", "単位", "訂正後数量", "数量", "引合", "区分", "原単価",
    "訂正後原価金額", "原価金額", "売単価", "訂正後売価金額", "売価金額",
    // 36-50: columns F to L, totals, slip type, billing date
    "F欄", "G欄", "H欄", "I欄", "J欄", "K欄", "L欄", "合計数量", "合計訂正後数量", "原価金額合計", "訂正後原価金額合計", "売価金額合計",
    "訂正後売価金額合計", "伝票種類", "請求日",
};

SFrm_Sub02::SFrm_Sub02(QWidget* owner) : SettingsForm(kForm, owner, "Command2") {
  build(kControls);
  on("Command1").click = [this](int index) { Command1_Click(index); };
}

void SFrm_Sub02::open(QWidget* owner) {
  SFrm_Sub02 w(owner);
  w.showModal();
}

QListWidget* SFrm_Sub02::list(int index) const { return ctl<QListWidget>(u"List1", index); }

bool SFrm_Sub02::loadRecords() {
  if (!Fnc_ReadKanri(KanriRec_Jisya, jisya_)) return Fnc_ReadFailed();
  Fnc_InputOnOffRead();
  return true;
}

bool SFrm_Sub02::Fnc_GetKanriInfo(int IntPara_Index, int& intpara_Data, int& IntPara_ListIndex) const {
  intpara_Data = jisya_.Item[IntPara_Index];
  if (intpara_Data == kInput || intpara_Data == kRequired) IntPara_ListIndex = kLeft;
  else if (intpara_Data == kNoInput) IntPara_ListIndex = kRight;
  return true;
}

bool SFrm_Sub02::Fnc_SetCheckList(int IntPara_Index, int IntPara_CheckFlag) {
  if (IntPara_CheckFlag == kRequired) settings::setRowChecked(list(kLeft), IntPara_Index, true);
  return true;
}

bool SFrm_Sub02::Fnc_InputOnOffRead() {
  list(kLeft)->clear();
  list(kRight)->clear();
  // A code other than 0, 1 or 2 keeps the item in the list of the item before it.
  int target = kLeft;
  for (int i = 0; i < kItems; ++i) {
    int code = 0;
    Fnc_GetKanriInfo(i, code, target);
    // The row is the place within the target list and differs from i once an earlier item went to
    // the other list: with only item 0 on the right, item 1 gets row 0 on the left.
    int row = form::addItem(list(target), QString::fromUtf8(kItemNames[i]), i);
    if (target == kLeft) Fnc_SetCheckList(row, code);
  }
  return true;
}

bool SFrm_Sub02::Fnc_Shellsort(int IntPara_Index) {
  // A Shell sort with halving gaps; rows carry their text, item data and check or selection along.
  QListWidget* l = list(IntPara_Index);
  const int count = l->count();
  for (int gap = count / 2; gap > 0; gap /= 2) {
    int limit = count - gap;
    int last = 0;
    do {
      last = 0;
      for (int i = 1; i <= limit; ++i) {
        // The window stays painted while it sorts; the clerk's input waits until the lists are whole.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (form::itemData(l, i - 1) > form::itemData(l, i - 1 + gap)) {
          settings::swapListRows(l, i - 1, i - 1 + gap);
          last = i + 1;
        }
      }
      // Pairs beyond the last swap are already in order, so the next pass can stop earlier. With 5
      // rows and gap 2 the first pass runs to i = 3; if its only swap was at i = 1, last is 2 and
      // limit becomes 0, so the next pass compares nothing, last stays 0 and the loop ends.
      limit = last - gap;
    } while (last != 0);
  }
  return true;
}

void SFrm_Sub02::Command1_Click(int index) {
  QListWidget* left = list(kLeft);
  QListWidget* right = list(kRight);
  // Appends a row to `to` (unchecked) and removes it from `from`.
  auto move = [](QListWidget* from, int row, QListWidget* to) {
    form::addItem(to, from->item(row)->text(), form::itemData(from, row));
    // takeItem only detaches the row and leaves its ownership to the caller, so it is deleted
    // here, after its text and data have been copied.
    delete from->takeItem(row);
    return to->count() - 1;
  };
  switch (index) {
    case 0: {  // 入力不可 ->
      const int row = left->currentRow();
      if (row < 0) return;
      if (settings::isRowChecked(left, row)) {
        // A required item must be unchecked before it can be made 入力不可.
        plat::msgBox("必須入力に指定されています。", plat::MsgIcon::Exclamation);
      } else {
        // The moved row is selected before the sort, so that the selection travels with it to its
        // final place.
        right->setCurrentRow(move(left, row, right));
        left->setCurrentRow(-1);
        Fnc_Shellsort(kRight);
      }
      left->setFocus();
      break;
    }
    case 1: {  // <- 入力可
      const int row = right->currentRow();
      if (row < 0) return;
      left->setCurrentRow(move(right, row, left));
      Fnc_Shellsort(kLeft);
      right->setFocus();
      // Selects the row that moved up into the gap, so repeated clicks work down the list. Taking
      // row 4 of rows 0 to 4 leaves four rows, and min(4, 3) picks the new last one.
      right->setCurrentRow(right->count() == 0 ? -1 : std::min(row, right->count() - 1));
      break;
    }
    case 2:  // <- 全入力可
      // Runs from the bottom, because each removal shifts the rows below it up. The rows arrive in
      // reverse order and the sort afterwards puts them right.
      for (int row = right->count() - 1; row >= 0; --row) move(right, row, left);
      Fnc_Shellsort(kLeft);
      break;
    case 3:  // 全入力不可 ->: required items stay
      for (int row = left->count() - 1; row >= 0; --row)
        if (!settings::isRowChecked(left, row)) move(left, row, right);
      Fnc_Shellsort(kRight);
      break;
    default: break;
  }
}

bool SFrm_Sub02::writeRecords() { return Fnc_KanriWrite(); }

bool SFrm_Sub02::Fnc_KanriWrite() {
  QListWidget* left = list(kLeft);
  QListWidget* right = list(kRight);
  KanriWriter writer;
  // A loaded item stands in exactly one list, so the two loops together give each one a code. A
  // stored code outside 0 to 2 is replaced on the way: item 0 holding 7 was loaded unchecked on
  // the left and is written as 0.
  return writer.update(KanriRec_Jisya, [&](Typ_Kanri& rec) {
    for (int row = 0; row < left->count(); ++row)
      rec.Item[form::itemData(left, row)] = settings::isRowChecked(left, row) ? kRequired : kInput;
    for (int row = 0; row < right->count(); ++row) rec.Item[form::itemData(right, row)] = kNoInput;
    jisya_ = rec;
  });
}
