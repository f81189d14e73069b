/*
 * Edits two stored column patterns through a pair of lists that show one pattern at a time.
 * Form_Load reads both records into patterns_, and Combo1_Click saves the lists into the pattern
 * being left before it fills them from the one picked. The buttons change the lists alone, so for
 * the shown pattern the lists are ahead of patterns_ until the next switch or until
 * Fnc_KanriWrite. Rows carry their column code as item data, and the codes, not the texts, are
 * what is stored.
 */
#include "export/ui/option_item.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QListWidget>
#include <algorithm>

#include "common/foundation/keys.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

namespace {

using form::Control;
using form::Kind;

// Indexes of the two List1 controls in kControls; the table and these constants must agree.
constexpr int kChosen = 0, kNotChosen = 1;
constexpr int kFKeyUp = 6, kFKeyDown = 7;

constexpr form::FormSpec kForm{
    .name = "SFrm_Option_Item",
    .caption = "Excel出力項目設定",
    .width = 9300,
    .height = 5160,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterOwner,
};

// The handlers go by index, not by place on the form: Command1 runs 2, 1, 0, 3 from top to bottom,
// and Command3 has 1 for up and 0 for down.
const std::array<Control, 14> kControls{{
    // No caption stands beside the pattern drop-down: a clerk reads it as the pattern.
    {.name = "Combo1", .kind = Kind::ComboBoxList, .rect = {120, 120, 2400, 330}, .text = "パターン1\nパターン2",
     .tip = "パターンを選択します。", .tabIndex = 0, .label = "パターン"},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 570, 3255, 240}, .text = "出力可(&E):",
     .tabIndex = 1},
    {.name = "List1", .index = 0, .kind = Kind::ListBox, .rect = {120, 840, 3255, 3300},
     .tip = "出力可能項目(項目順=列順)", .tabIndex = 2},
    {.name = "Command3", .index = 1, .kind = Kind::CommandButton, .rect = {3450, 1560, 450, 375}, .text = "▲",
     .tip = "移動順番を上げます。", .tabIndex = 3},
    {.name = "Command3", .index = 0, .kind = Kind::CommandButton, .rect = {3450, 2070, 450, 375}, .text = "▼",
     .tip = "移動順番を下げます。", .tabIndex = 4},
    {.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {3990, 1080, 1740, 375},
     .text = "<-全出力可(&P)", .tip = "全項目を出力可能項目に移動します。", .tabIndex = 5},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {3990, 1590, 1740, 375},
     .text = "<- 出力可(&A)", .tip = "選択している出力不可能項目を出力可能項目に移動します。", .tabIndex = 6},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {3990, 2100, 1740, 375},
     .text = "出力不可(&R) ->", .tip = "選択している出力可能項目を出力不可能項目に移動します。", .tabIndex = 7},
    {.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {3990, 2610, 1740, 375},
     .text = "全出力不可(&C) ->", .tip = "全項目を出力不可能項目に移動します。", .tabIndex = 8},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {5820, 570, 3255, 240}, .text = "出力不可(&D):",
     .tabIndex = 9},
    {.name = "List1", .index = 1, .kind = Kind::ListBox, .rect = {5820, 840, 3255, 3300},
     .tip = "出力不可能項目です。", .tabIndex = 10},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {5820, 4290, 1575, 375}, .text = "登録",
     .tip = "設定内容を登録します。", .tabIndex = 11},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {7500, 4290, 1575, 375}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 12},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
}};

}  // namespace

SFrm_Option_Item::SFrm_Option_Item(xls::PatternKind kind, QWidget* owner) : Form(kForm, owner), kind_(kind) {
  build(kControls);
  on("Combo1").click = [this](int) { Combo1_Click(); };
  on("Command1").click = [this](int i) { Command1_Click(i); };
  on("Command3").click = [this](int i) { Command3_Click(i); };
  on("Command2").click = [this](int i) { Command2_Click(i); };
}

// The window lives on the stack and is modal, so the call returns after it closes, and edits that
// were not registered vanish with it.
void SFrm_Option_Item::open(xls::PatternKind kind, QWidget* owner) {
  SFrm_Option_Item w(kind, owner);
  w.showModal();
}

QListWidget* SFrm_Option_Item::list(int index) const { return ctl<QListWidget>(u"List1", index); }

void SFrm_Option_Item::Form_Load() {
  Fnc_LoadFKeyAssign(fkey_);
  const auto& info = xls::patternKind(kind_);
  setWindowTitle(QString::fromUtf8(info.caption));
  // A record that cannot be read is replaced by a blank one, so nothing from a failed read reaches
  // the lists.
  for (int p = 0; p < 2; ++p)
    if (!Fnc_ReadKanri(info.records[p], patterns_[std::size_t(p)], kFileKanri2)) patterns_[std::size_t(p)] = Typ_Kanri{};
  shown_ = 0;
  // While this is false Combo1_Click does not save the lists, which are not filled yet and would
  // otherwise overwrite the pattern just read.
  loaded_ = false;
  auto* combo = ctl<QComboBox>(u"Combo1");
  {
    // Keeps the index change from firing the handler, so that the explicit call below does the
    // first fill once.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(0);
  }
  Combo1_Click();
  Fnc_SetFKeyDisp();
}

bool SFrm_Option_Item::Fnc_SetFKeyDisp() {
  setText(u"Command2", 0, QString::fromStdString(Fnc_FKeyCaption("登録", fkey_, kFKeyRegister)));
  setText(u"Command2", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", fkey_, kFKeyClose)));
  return true;
}

std::vector<int> SFrm_Option_Item::chosenCodes() const {
  std::vector<int> codes;
  for (int row = 0; row < list(kChosen)->count(); ++row) codes.push_back(form::itemData(list(kChosen), row));
  return codes;
}

void SFrm_Option_Item::Combo1_Click() {
  // A combo box without a selection reports -1; max turns that into 0, a valid index into
  // patterns_.
  const int picked = std::max(0, ctl<QComboBox>(u"Combo1")->currentIndex());
  // The edits of the pattern left behind are kept in the window until it closes. They go to the
  // pattern that was shown, so that picking the shown pattern again copies nothing onto the other.
  if (loaded_) xls::putPatternCodes(patterns_[std::size_t(shown_)], chosenCodes());
  shown_ = picked;
  Fnc_InputOnOffRead();
  loaded_ = true;
}

// Codes start at 1, so code c has its name at c - 1 and marked has n + 1 places. With n = 4 and
// stored codes 3, 1 the chosen list shows 3, 1 and the other list the unmarked 2, 4.
bool SFrm_Option_Item::Fnc_InputOnOffRead() {
  const auto& names = xls::patternKind(kind_).names;
  const int n = int(names.size());
  list(kChosen)->clear();
  list(kNotChosen)->clear();
  std::vector<bool> marked(std::size_t(n) + 1, false);
  for (int c : xls::patternCodes(patterns_[std::size_t(shown_)], n)) {
    marked[std::size_t(c)] = true;
    form::addItem(list(kChosen), QString::fromStdString(names[std::size_t(c - 1)]), c);
  }
  for (int c = 1; c <= n; ++c)
    if (!marked[std::size_t(c)]) form::addItem(list(kNotChosen), QString::fromStdString(names[std::size_t(c - 1)]), c);
  return true;
}

// takeItem hands the rows over to this function and addItem gives them back to the list, so an
// early return in between would lose them. The current row does not survive; a caller that needs
// it selects again.
bool SFrm_Option_Item::Fnc_Shellsort(int IntPara_Index) {
  QListWidget* l = list(IntPara_Index);
  std::vector<QListWidgetItem*> rows;
  while (l->count() > 0) rows.push_back(l->takeItem(0));
  std::ranges::stable_sort(rows, {}, [](QListWidgetItem* i) { return i->data(Qt::UserRole).toInt(); });
  for (QListWidgetItem* i : rows) l->addItem(i);
  return true;
}

void SFrm_Option_Item::Command1_Click(int index) {
  QListWidget* chosen = list(kChosen);
  QListWidget* other = list(kNotChosen);
  // The text is copied before the row is deleted, and takeItem leaves the deletion to the caller.
  // The code is returned because the row number means nothing once the target is sorted.
  auto move = [](QListWidget* from, int row, QListWidget* to) {
    const int code = form::itemData(from, row);
    form::addItem(to, from->item(row)->text(), code);
    delete from->takeItem(row);
    return code;
  };
  auto rowOf = [](QListWidget* l, int code) {
    for (int r = 0; r < l->count(); ++r)
      if (form::itemData(l, r) == code) return r;
    return -1;
  };
  switch (index) {
    case 0: {  // one out, to its code position
      const int row = chosen->currentRow();
      if (row < 0) return;
      const int code = move(chosen, row, other);
      Fnc_Shellsort(kNotChosen);
      other->setCurrentRow(rowOf(other, code));
      chosen->setFocus();
      // Keeps a row selected so the button can be pressed repeatedly: of three rows, taking out
      // row 2 selects min(2, 1) = 1, taking out row 0 selects the new row 0, and an emptied list
      // gets -1.
      chosen->setCurrentRow(chosen->count() == 0 ? -1 : std::min(row, chosen->count() - 1));
      break;
    }
    case 1: {  // one in, at the end
      const int row = other->currentRow();
      if (row < 0) return;
      move(other, row, chosen);
      chosen->setCurrentRow(chosen->count() - 1);
      other->setFocus();
      other->setCurrentRow(other->count() == 0 ? -1 : std::min(row, other->count() - 1));
      break;
    }
    // Taking row 0 each time keeps the code order and appends behind what is chosen: chosen 3 with
    // 1, 2, 4 left over becomes 3, 1, 2, 4.
    case 2:
      while (other->count() > 0) move(other, 0, chosen);
      break;
    // The rows arrive in output order, so one sort at the end restores the code order.
    case 3:
      while (chosen->count() > 0) move(chosen, 0, other);
      Fnc_Shellsort(kNotChosen);
      break;
    default: break;
  }
}

void SFrm_Option_Item::Command3_Click(int index) {
  QListWidget* l = list(kChosen);
  const int p = l->currentRow();
  if (p < 0) return;
  const int q = index == 1 ? p - 1 : p + 1;
  if (q < 0 || q >= l->count()) return;
  // After the removal q is right in both directions: in A, B, C moving A down inserts it at 1 and
  // gives B, A, C; moving C up inserts it at 1 and gives A, C, B.
  QListWidgetItem* item = l->takeItem(p);
  l->insertItem(q, item);
  l->setCurrentRow(q);
}

bool SFrm_Option_Item::Fnc_KanriWrite() {
  const auto& info = xls::patternKind(kind_);
  // Works on a copy, so patterns_ stays as it was if a write fails. The shown pattern is taken
  // from the lists first, since its latest edits are not in patterns_.
  std::array<Typ_Kanri, 2> recs = patterns_;
  xls::putPatternCodes(recs[std::size_t(shown_)], chosenCodes());
  bool ok = true;
  // &= does not short-circuit: the second record is written even when the first has failed.
  for (int p = 0; p < 2; ++p) ok &= Fnc_WriteKanri(info.records[p], recs[std::size_t(p)], kFileKanri2);
  if (ok) patterns_ = recs;
  return ok;
}

void SFrm_Option_Item::Command2_Click(int index) {
  if (index == 1) {
    unload();
    return;
  }
  if (list(kChosen)->count() == 0) {
    plat::msgBox("出力項目が設定されていません。", plat::MsgIcon::Exclamation);
    return;
  }
  // A failed write leaves the window open with the edits still in the lists.
  if (!Fnc_KanriWrite()) {
    plat::msgBox("登録に失敗しました。", plat::MsgIcon::Critical);
    return;
  }
  unload();
}

void SFrm_Option_Item::Form_KeyDown(int& keyCode, int) {
  // The up and down keys move a row just when a list has the focus, but they are consumed in
  // either case.
  const bool inList = focusWidget() == list(kChosen) || focusWidget() == list(kNotChosen);
  switch (Fnc_FindFKeyEntry(fkey_, keyCode, {0, 1, 2, kFKeyRegister, 5, kFKeyUp, kFKeyDown, kFKeyClose})) {
    case kFKeyRegister: Command2_Click(0); keyCode = 0; return;
    case kFKeyClose: Command2_Click(1); keyCode = 0; return;
    case kFKeyUp:
      if (inList) Command3_Click(1);
      keyCode = 0;
      return;
    case kFKeyDown:
      if (inList) Command3_Click(0);
      keyCode = 0;
      return;
    // A key without an entry keeps its code and goes on to normal handling, whereas the listed
    // keys that have no action here are swallowed by the default branch.
    case -1: return;
    default: keyCode = 0; return;
  }
}
