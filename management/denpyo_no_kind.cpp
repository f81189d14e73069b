/*
 * Lets the clerk choose how slip numbers are allocated and where they start. Loading the window
 * selects the button of the current kind, and each change of button refits the start number box to
 * that kind's range. Registering puts the kind and the number before the first one into globals
 * and closes the window. The loop at the end alternates window and question until the answer is
 * Yes.
 */
#include "management/denpyo_no_kind.h"

#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <optional>

#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm{
    .name = "SFrm_Sub11",
    .caption = "自社伝票№割り振りの設定",
    .width = 5400,
    .height = 2880,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .position = form::StartPosition::CenterOwner,
    .font = {.face = "ＭＳ ゴシック", .size = 9.75},
};

constexpr form::Color kRed = 0x000000FF;

// The index of each Option1 is the value stored in Gbl_DenpyoNoKind and also the position in
// kNames, so the three must keep the same order.
const std::array<Control, 9> kControls{{
    {.name = "Label1", .kind = Kind::Label, .rect = {120, 120, 5160, 255},
     .text = "自社伝票№の割り振り種類を選択してください。", .font = {.bold = true}, .fore = kRed},
    {.name = "Option1", .index = 0, .kind = Kind::OptionButton, .rect = {360, 480, 4920, 285},
     .text = "1番からの連番です。", .tabIndex = 0},
    {.name = "Option1", .index = 1, .kind = Kind::OptionButton, .rect = {360, 810, 4920, 285},
     .text = "入力年(西暦下2桁)+月(2桁)+4桁連番", .tabIndex = 1},
    {.name = "Option1", .index = 2, .kind = Kind::OptionButton, .rect = {360, 1140, 4920, 285},
     .text = "発注年(西暦下2桁)+月(2桁)+4桁連番", .tabIndex = 2},
    {.name = "Option1", .index = 3, .kind = Kind::OptionButton, .rect = {360, 1470, 4920, 285},
     .text = "納品年(西暦下2桁)+月(2桁)+4桁連番", .tabIndex = 3},
    {.name = "Label2", .kind = Kind::Label, .rect = {360, 1950, 1380, 255}, .text = "開始伝票№(&S):",
     .tabIndex = 4},
    {.name = "Text1", .kind = Kind::TextBox, .rect = {1800, 1890, 1200, 315}, .maxBytes = 8, .tabIndex = 5,
     .align = form::Align::Right},
    {.name = "Label3", .kind = Kind::Label, .rect = {3060, 1950, 2220, 255}, .text = "(1～99999999)"},
    {.name = "Command2", .kind = Kind::CommandButton, .rect = {3705, 2400, 1575, 375}, .text = "登録",
     .tip = "設定内容を登録します。", .tabIndex = 6},
}};

// Kind 0 numbers run to 99999999, the year-month kinds to 9999 within the month.
int maxStartNo(int kind) { return kind == 0 ? 99999999 : 9999; }

// The whole-number value of a numeric text (blanks around it allowed), nullopt for any other text.
std::optional<long long> wholeValue(const QString& text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
  // Fractions are cut, not rounded: "12.9" gives 12, and "0.5" gives 0, which startNoOf turns into
  // 1.
  return static_cast<long long>(std::trunc(d));
}

// The start number a text gives for a kind: its value when within range, else 1.
long long startNoOf(const QString& text, int kind) {
  auto v = wholeValue(text);
  return v && *v >= 1 && *v <= maxStartNo(kind) ? *v : 1;
}

}  // namespace

SFrm_Sub11::SFrm_Sub11(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  on("Option1").click = [this](int) { Fnc_SetStartNoKind(); };
  on("Command2").click = [this](int) { Command2_Click(); };
}

void SFrm_Sub11::Form_Load() {
  if (Gbl_DenpyoNoKind >= 0 && Gbl_DenpyoNoKind <= 3)
    ctl<QRadioButton>(u"Option1", Gbl_DenpyoNoKind)->setChecked(true);  // runs the option handling
  else
    Fnc_SetStartNoKind();
  Fnc_SetFKeyDisp();
}

int SFrm_Sub11::selectedKind() const {
  for (int i = 0; i < 4; ++i)
    if (ctl<QRadioButton>(u"Option1", i)->isChecked()) return i;
  return -1;
}

void SFrm_Sub11::Fnc_SetStartNoKind() {
  // With no button selected the box is set up as for kind 0.
  const int kind = std::max(0, selectedKind());
  QLineEdit* box = ctl<QLineEdit>(u"Text1");
  // The text can stay here, as the range only widens; whatever it holds is judged on registering.
  if (kind == 0) {
    form::setByteCap(box, 8);
    setText(u"Label3", QStringLiteral("(1～99999999)"));
    return;
  }
  // The text is judged before the shorter cap would cut "12345" down to a valid "1234".
  const QString start = QString::number(startNoOf(box->text(), kind));
  form::setByteCap(box, 4);
  box->setText(start);
  setText(u"Label3", QStringLiteral("(1～9999)"));
}

bool SFrm_Sub11::Fnc_SetFKeyDisp() {
  setText(u"Command2", QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  return true;
}

void SFrm_Sub11::Command2_Click() {
  const int kind = selectedKind();
  // Must come before the next line, which takes its range from the global. With no button selected
  // the earlier kind stands.
  if (kind >= 0) Gbl_DenpyoNoKind = static_cast<std::int16_t>(kind);
  // The counter holds the number before the first: "500" stores 499, while blank or out-of-range
  // text counts as 1 and stores 0.
  Gbl_DenpyoNoStart = static_cast<std::int32_t>(startNoOf(text(u"Text1"), Gbl_DenpyoNoKind) - 1);
  unload();
}

bool Fnc_DenpyouNoKindMsg() {
  static constexpr const char* kNames[] = {"連番", "入力年月", "発注日年月", "納品日年月"};
  const char* name = Gbl_DenpyoNoKind >= 0 && Gbl_DenpyoNoKind <= 3 ? kNames[Gbl_DenpyoNoKind] : kNames[0];
  const std::string text = std::string("自社伝票№の自動割り振りは、") + name + "で行います。\r\nよろしいですか？";
  return plat::msgBox(text, plat::MsgIcon::None, plat::MsgButtons::YesNo, 1) == plat::MsgResult::Yes;
}

// Each round builds a new window, so after No the kind just chosen is selected again but the start
// number has to be typed anew. Closing the window without registering leaves both globals alone,
// and the question then names the earlier kind.
void Fnc_ChooseDenpyoNoKind(QWidget* owner) {
  do {
    SFrm_Sub11 window(owner);
    window.showModal();
  } while (!Fnc_DenpyouNoKindMsg());
}
