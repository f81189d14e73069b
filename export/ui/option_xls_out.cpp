/*
 * Lets the clerk choose between two ways of writing corrected values and stores the choice as the
 * first item of one KANRI2 record. Form_Load reads the record into record_ and checks the matching
 * button; Cmd_OK_Click writes it back and closes, while Cmd_Cancel_Click closes without writing.
 * Enter walks through the controls along tabOrder_, which the constructor fills.
 */
#include "export/ui/option_xls_out.h"

#include <QRadioButton>
#include <algorithm>

#include "common/foundation/keys.h"
#include "export/ui/enter_focus.h"
#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm{
    .name = "SFrm_Option_xlsOut",
    .caption = "Excel出力設定",
    .width = 5790,
    .height = 2370,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterOwner,
};

constexpr char kTip[] = "訂正値の出力方法を選択します。";

std::vector<Control> controls() {
  return {
      {.name = "Fram_CorrectItem", .kind = Kind::Frame, .rect = {120, 60, 5430, 1020}, .text = "訂正値の出力",
       .tabIndex = 0},
      {.name = "Opt_CorrectItem", .index = 0, .kind = Kind::OptionButton, .rect = {240, 300, 5070, 255},
       .text = "訂正前・後の値を一列で出力する(&M)", .tip = kTip, .container = "Fram_CorrectItem", .tabIndex = 1},
      {.name = "Opt_CorrectItem", .index = 1, .kind = Kind::OptionButton, .rect = {240, 630, 5070, 255},
       .text = "訂正前・後の値をそれぞれの列に出力する(&S)", .tip = kTip, .container = "Fram_CorrectItem",
       .tabIndex = 2},
      {.name = "Cmd_OK", .kind = Kind::CommandButton, .rect = {2070, 1260, 1680, 450}, .text = "登録",
       .tip = "設定内容を登録し前の画面に戻ります。", .tabIndex = 3},
      {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3870, 1260, 1680, 450}, .text = "戻る",
       .tip = "設定内容を登録せず前の画面に戻ります。", .tabIndex = 4},
  };
}

}  // namespace

SFrm_Option_xlsOut::SFrm_Option_xlsOut(QWidget* owner) : Form(kForm, owner) {
  std::vector<Control> table = controls();
  build(table);
  // Sorted after the build, so tabOrder_ follows tabIndex whatever the order of the rows in
  // controls(). The pointers are looked up once and need the controls to exist already.
  std::ranges::stable_sort(table, {}, &Control::tabIndex);
  for (const Control& c : table) tabOrder_.push_back(find(QString::fromUtf8(c.name), c.index));
  setStatusFollowsFocus(false);
  on("Cmd_OK").click = [this](int) { Cmd_OK_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
}

void SFrm_Option_xlsOut::open(QWidget* owner) {
  SFrm_Option_xlsOut w(owner);
  w.showModal();
}

void SFrm_Option_xlsOut::Form_Load() {
  Fnc_LoadFKeyAssign(fkey_);
  record_ = Typ_Kanri{};
  if (!Fnc_ReadKanri(Kanri2Rec_XlsOut, record_, kFileKanri2)) record_ = Typ_Kanri{};
  // Used as the index of the radio button, so a stored value above 1 falls back to 0: 1 checks the
  // second button, 7 the first.
  const int stored = record_.Item[0] <= 1 ? record_.Item[0] : 0;
  ctl<QRadioButton>(u"Opt_CorrectItem", stored)->setChecked(true);
  Fnc_SetFKeyDisp();
}

bool SFrm_Option_xlsOut::Fnc_SetFKeyDisp() {
  setText(u"Cmd_OK", QString::fromStdString(Fnc_FKeyCaption("登録", fkey_, kFKeyRegister)));
  setText(u"Cmd_Cancel", QString::fromStdString(Fnc_FKeyCaption("戻る", fkey_, kFKeyClose)));
  return true;
}

void SFrm_Option_xlsOut::Cmd_OK_Click() {
  // Starts from the whole record as read, so its other items are written back unchanged. record_
  // takes the new value after a successful write; on failure it stays as it was and the window
  // remains open.
  Typ_Kanri rec = record_;
  rec.Item[0] = ctl<QRadioButton>(u"Opt_CorrectItem", 1)->isChecked() ? 1 : 0;
  if (!Fnc_WriteKanri(Kanri2Rec_XlsOut, rec, kFileKanri2)) {
    plat::msgBox("登録に失敗しました。", plat::MsgIcon::Critical);
    return;
  }
  record_ = rec;
  unload();
}

void SFrm_Option_xlsOut::Cmd_Cancel_Click() { unload(); }

void SFrm_Option_xlsOut::Fnc_NextControlFocus() {
  exportui::nextControlFocus(tabOrder_, focusWidget(), exportui::setFocusTo);
}

void SFrm_Option_xlsOut::Form_KeyDown(int& keyCode, int) {
  switch (Fnc_FindFKeyEntry(fkey_, keyCode, {0, 1, 2, 3, kFKeyRegister, 5, 6, 7, 8, kFKeyClose})) {
    case kFKeyRegister: Cmd_OK_Click(); return;
    case kFKeyClose: Cmd_Cancel_Click(); return;
    // The key has no function assigned, so it may still be Enter, handled below. An assigned key
    // never gets that far, which lets a function placed on Enter win over the focus move.
    case -1: break;
    default: return;
  }
  if (keyCode == 13) {
    Fnc_NextControlFocus();
    // Marks Enter as used up, so it does not act a second time on the control that has just
    // received the focus.
    keyCode = 0;
  }
}
