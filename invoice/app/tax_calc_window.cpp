/*
 * Loads two values of one KANRI record into a text box and a list, and stores them again when the
 * clerk registers. Form_Load records in readOk_ whether the read worked, and mayRegister passes
 * that to the base class, which asks it before Fnc_WriteData. The constructor builds the controls
 * first and then attaches the key handlers of the rate box.
 */
#include "invoice/app/tax_calc_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <cmath>

#include "common/foundation/numfmt.h"
#include "common/foundation/records_kanri.h"
#include "invoice/ui/window_keys.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/msgbox.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = invoice::settingsSpec("SFrm_CalcInfo", "請求書計算設定", 5055, 2220);
constexpr int kRateItem = 0, kRoundingItem = 1;

// The line order of Combo1's text is the stored rounding value: 0 切り捨て, 1 四捨五入, 2 切り上げ. Reordering
// the lines would change the meaning of records already saved.
const std::array<Control, 8> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 225, 2040, 255}, .text = "基準消費税率(&R):",
     .tabIndex = 0},
    {.name = "Text1", .kind = Kind::TextBox, .rect = {2220, 180, 615, 330}, .tip = "基準の消費税率を入力します。",
     .maxBytes = 3, .tabIndex = 1, .align = form::Align::Right, .imeMode = 3},
    {.name = "Label2", .kind = Kind::Label, .rect = {2895, 225, 2040, 255}, .text = "%　(5 = 5%)"},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 675, 2040, 255}, .text = "消費税端数(&H):",
     .tabIndex = 2},
    {.name = "Combo1", .kind = Kind::ComboBoxList, .rect = {2220, 630, 1815, 330},
     .text = "切り捨て\n四捨五入\n切り上げ", .tip = "消費税の端数処理を指定します。", .tabIndex = 3},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {1320, 1260, 1740, 435}, .text = "登録",
     .tip = invoice::kTipRegister, .tabIndex = 4},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {3180, 1260, 1740, 435}, .text = "戻る",
     .tip = invoice::kTipBack, .tabIndex = 5},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 1860, 5055, 360}},
}};

}  // namespace

SFrm_CalcInfo::SFrm_CalcInfo(QWidget* owner) : SettingsWindow(kForm, owner) {
  build(kControls);
  invoice::takeAccessKeys(this);
  on("Text1").gotFocus = [this](int) { ctl<QLineEdit>(u"Text1")->selectAll(); };
  on("Text1").keyDown = [this](int, int& key, int shift) {
    if (shift == 0 && (key == plat::vk::Return || key == plat::vk::Down)) {
      key = 0;
      setFocusTo(u"Combo1");
    }
  };
  // Backspace, Tab and Escape (8, 9, 27) pass. The filter judges single characters, so "1.-" can
  // still be typed; Fnc_WriteData decides whether the whole text is a number.
  on("Text1").keyPress = [](int, int& key) {
    if (key == 8 || key == 9 || key == 27) return;
    if (!invoice::oneByteOf(key, "0123456789.-")) key = 0;
  };
}

void SFrm_CalcInfo::open(QWidget* owner) {
  SFrm_CalcInfo w(owner);
  w.showModal();
}

void SFrm_CalcInfo::Form_Load() {
  readOk_ = Fnc_ReadData();
  Fnc_SetFKeyDisp();
  if (!readOk_) plat::msgBox(kMsgKanriOpenFailed, plat::MsgIcon::Critical);
}

bool SFrm_CalcInfo::Fnc_ReadData() {
  Typ_Kanri calc;
  if (!Fnc_ReadKanri(KanriRec_SeikyuCalc, calc)) return false;
  setText(u"Text1", QString::number(calc.Value1[kRateItem]));
  const std::int32_t rounding = calc.Value1[kRoundingItem];
  // A stored rounding outside 0 to 2 shows as 四捨五入, and registering then saves that 1.
  ctl<QComboBox>(u"Combo1")->setCurrentIndex(rounding >= 0 && rounding <= 2 ? rounding : 1);
  return true;
}

bool SFrm_CalcInfo::Fnc_WriteData() {
  double v = 0;
  std::optional<std::int32_t> rate;
  // Text that is no number leaves the stored rate as it was while the rounding is still saved. The
  // 2e9 bound keeps the cast within 32 bits; "2.5" is stored as 2.
  if (readsAsNumber(text(u"Text1").trimmed().toStdString(), v) && std::fabs(v) < 2e9)
    rate = static_cast<std::int32_t>(std::nearbyint(v));  // halves to the even number
  // currentIndex is -1 when nothing is selected, which is saved as 0.
  const int rounding = std::max(0, ctl<QComboBox>(u"Combo1")->currentIndex());
  KanriWriter writer;
  return writer.update(KanriRec_SeikyuCalc, [&](Typ_Kanri& calc) {
    if (rate) calc.Value1[kRateItem] = *rate;
    calc.Value1[kRoundingItem] = rounding;
  });
}
