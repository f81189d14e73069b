/*
 * Shows one number of a management record as three option buttons and writes the chosen one back.
 * Loading checks the button for the stored kind; registration changes that single field inside the
 * record update, then gives a reminder and closes the window. A separate warning comes at the
 * first activation, with warned_ keeping later activations quiet until the window has been
 * unloaded.
 */
#include "management/settings/invoice_date_window.h"

#include <QRadioButton>
#include <array>

#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;

constexpr int kDateKindItem = 2;  // Value1(2) of record 37

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub14", "請求書日付設定", 3615, 2115);

const std::array<Control, 6> kControls{{
    {.name = "Frame1", .kind = Kind::Frame, .rect = {120, 60, 3375, 1335}, .text = "明細欄の日付種類"},
    {.name = "Option1", .index = 0, .kind = Kind::OptionButton, .rect = {240, 300, 2895, 300},
     .text = "発注日を印刷", .container = "Frame1", .tabIndex = 0},
    {.name = "Option1", .index = 1, .kind = Kind::OptionButton, .rect = {240, 630, 2895, 300},
     .text = "納品日を印刷", .container = "Frame1", .tabIndex = 1},
    {.name = "Option1", .index = 2, .kind = Kind::OptionButton, .rect = {240, 960, 2895, 300},
     .text = "実納品日を印刷", .container = "Frame1", .tabIndex = 2},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {120, 1560, 1575, 375}, .text = "登録",
     .tip = settings::kTipRegister, .tabIndex = 3},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {1920, 1560, 1575, 375}, .text = "戻る",
     .tip = settings::kTipBack, .tabIndex = 4},
}};

constexpr char kWarnOnOpen[] =
    "この請求書日付設定で設定を変更した場合。\r\n[検索キー再構築]で伝票検索キーを必ず再構築してください。";

}  // namespace

SFrm_Sub14::SFrm_Sub14(QWidget* owner) : SettingsForm(kForm, owner, "Command2") {
  build(kControls);
  // The window has no status bar.
  setStatusFollowsFocus(false);
}

void SFrm_Sub14::open(QWidget* owner) {
  SFrm_Sub14 w(owner);
  w.showModal();
}

bool SFrm_Sub14::loadRecords() { return Fnc_ReadData(); }

bool SFrm_Sub14::Fnc_ReadData() {
  Typ_Kanri calc;
  if (!Fnc_ReadKanri(KanriRec_SeikyuCalc, calc)) return Fnc_ReadFailed();
  const std::int32_t kind = calc.Value1[kDateKindItem];
  // A stored kind other than 1 or 2 shows as button 0, so registering without touching the buttons
  // turns a stored 7 into 0.
  ctl<QRadioButton>(u"Option1", kind == 1 || kind == 2 ? kind : 0)->setChecked(true);
  return true;
}

bool SFrm_Sub14::writeRecords() { return Fnc_WriteData(); }

bool SFrm_Sub14::Fnc_WriteData() {
  // Stays -1 when no button is checked, and the stored kind is then left as it is.
  int chosen = -1;
  for (int i = 0; i < 3; ++i)
    if (ctl<QRadioButton>(u"Option1", i)->isChecked()) chosen = i;
  // Only the date kind is this window's: the tax rate and rounding of the same record belong to the
  // invoice program, which may have saved them since this window loaded.
  KanriWriter writer;
  return writer.update(KanriRec_SeikyuCalc, [chosen](Typ_Kanri& calc) {
    if (chosen >= 0) calc.Value1[kDateKindItem] = chosen;
  });
}

void SFrm_Sub14::afterRegistered() {
  plat::msgBox(kMsgRebuildSlipKeys, plat::MsgIcon::Exclamation);
  unload();
}

void SFrm_Sub14::Form_Activate() {
  if (warned_) return;
  // Set before the box opens, because closing the box can activate the window again and would
  // bring the warning up once more.
  warned_ = true;
  plat::msgBox(kWarnOnOpen, plat::MsgIcon::Exclamation);
}

void SFrm_Sub14::Form_Unload(bool& cancel) {
  SettingsForm::Form_Unload(cancel);
  // Lets the warning appear again if the same window object is shown once more.
  warned_ = false;
}
