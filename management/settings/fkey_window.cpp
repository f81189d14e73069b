#include "management/settings/fkey_window.h"

#include <QListWidget>

#include "common/foundation/keys.h"
#include "common/index/ui/help_dialogs.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub07", "キー設定", 4215, 3345);

// The lists are a little taller than in the design: the IPA fonts' rows are a pixel taller, and all
// ten function rows must show.
const std::array<Control, 7> kControls{{
    {.name = "Label1", .kind = Kind::Label, .rect = {120, 90, 2775, 240}, .text = "キー割り当てリスト(&L):",
     .tabIndex = 0},
    {.name = "List1", .kind = Kind::ListBox, .rect = {120, 360, 2775, 2130}, .tip = "変更する内容を選択します。",
     .tabIndex = 1},
    {.name = "Label2", .kind = Kind::Label, .rect = {3060, 90, 1035, 240}, .text = "キー(&K):", .tabIndex = 2},
    {.name = "List2", .kind = Kind::ListBox, .rect = {3000, 360, 1095, 2130}, .tip = "設定可能キーです。",
     .tabIndex = 3},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {840, 2520, 1575, 375}, .text = "登録",
     .tip = settings::kTipRegister, .tabIndex = 4},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {2520, 2520, 1575, 375}, .text = "戻る",
     .tip = settings::kTipBack, .tabIndex = 5},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
}};

bool isKey(int position) { return position >= 0 && position < SFrm_Sub07::kKeys; }

}  // namespace

const std::array<const char*, 10> SFrm_Sub07::kFuncNames{
    "[削除]", "[一覧]", "[印刷] & [出力]", "[新規]", "[登録] & [初期化]", "[参照] & [検索]", "[▲](前データ)",
    "[▼](次データ)", "[行挿入]", "[閉じる] & [戻る]",
};

SFrm_Sub07::SFrm_Sub07(QWidget* owner) : SettingsForm(kForm, owner, "Command2") {
  build(kControls);
  for (int p = 0; p < kKeys; ++p) KeyName[p] = p < 16 ? QStringLiteral("<F%1>").arg(p + 1) : QStringLiteral("<ESC>");
  on("List2").dblClick = [this](int) { List2_DblClick(); };
}

void SFrm_Sub07::open(QWidget* owner) {
  SFrm_Sub07 w(owner);
  w.showModal();
}

QListWidget* SFrm_Sub07::list(const char* name) const { return ctl<QListWidget>(QString::fromUtf8(name)); }

bool SFrm_Sub07::loadRecords() {
  // After a failed read the table is all zero and every row would show F1: registering that would
  // replace a customised table for good, so the window refuses to work on it.
  if (!Fnc_LoadFKeyAssign(table_)) return Fnc_ReadFailed();
  QListWidget* l = list("List1");
  Fnc_SetListTabStops(l, 1, {settings::kListTabStop});
  // The key a row holds is one of those the key list names; the function's name needs no head.
  form::nameRowsByHeads(l, {QString(), text(u"Label2")});
  KeyUsed.fill(false);
  for (int k = 0; k < kFKeyEntries; ++k) {
    // A stored key number outside the key list shows no key and frees none.
    const int p = table_.KeyNo[k];
    form::addItem(l, QString::fromUtf8(kFuncNames[k]) + QLatin1Char('\t') + (isKey(p) ? KeyName[p] : QString()), p);
    if (isKey(p)) KeyUsed[p] = true;
  }
  l->setCurrentRow(0);
  Fnc_List2SReset();
  return true;
}

bool SFrm_Sub07::Fnc_List2SReset() {
  QListWidget* l = list("List2");
  l->clear();
  for (int p = 0; p < kKeys; ++p)
    if (!KeyUsed[p]) form::addItem(l, KeyName[p], p);
  l->setCurrentRow(0);
  return true;
}

void SFrm_Sub07::List2_DblClick() {
  QListWidget* funcs = list("List1");
  QListWidget* keys = list("List2");
  const int r = funcs->currentRow();
  const int row = keys->currentRow();
  if (r < 0 || row < 0) return;
  const int old = form::itemData(funcs, r);
  // A table stored with one key on two functions: the key stays used while the other still holds
  // it, or the right list would offer it to a third function.
  bool heldElsewhere = false;
  for (int k = 0; k < funcs->count(); ++k)
    if (k != r && form::itemData(funcs, k) == old) heldElsewhere = true;
  if (isKey(old) && !heldElsewhere) KeyUsed[old] = false;
  const int p = form::itemData(keys, row);
  KeyUsed[p] = true;
  funcs->item(r)->setText(QString::fromUtf8(kFuncNames[r]) + QLatin1Char('\t') + KeyName[p]);
  form::setItemData(funcs, r, p);
  Fnc_List2SReset();
}

bool SFrm_Sub07::writeRecords() { return Fnc_FkeyWrite(); }

bool SFrm_Sub07::Fnc_FkeyWrite() {
  QListWidget* funcs = list("List1");
  // A table that did not load left the list empty: there is nothing to register.
  if (funcs->count() < kFKeyEntries) return false;
  KanriWriter writer;
  if (!writer.lock(KanriRec_FKey)) return false;
  // Read under the lock so that entries 10 to 19 keep what the file holds; a failed read writes nothing.
  Typ_FKey table;
  if (!writer.read(KanriRec_FKey, table)) return false;
  for (int k = 0; k < kFKeyEntries; ++k) {
    const int p = form::itemData(funcs, k);
    if (!isKey(p)) continue;  // never a key of this window: the stored entry stays
    table.KeyNo[k] = static_cast<std::int16_t>(p);
    table.KeyCode[k] = static_cast<std::int16_t>(p < kKeyNoEsc ? kKeyCodeF1 + p : kKeyCodeEsc);
  }
  if (!writer.write(KanriRec_FKey, table)) return false;
  table_ = table;
  // The management program works with the new keys from now on.
  Gbl_FKey = table;
  return true;
}
