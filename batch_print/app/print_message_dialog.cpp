/*
 * Asks for one OK or cancel before a slip type is printed. Fnc_ShowPrintMessage creates the
 * dialog, lets prepare fill and arrange the labels, shows it modally and returns the stored
 * result. prepare has to run before the dialog is shown, since the constructor leaves the type and
 * message labels empty.
 */
#include "batch_print/app/print_message_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <array>

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm{.name = "SFrm_PrintMessage",
                               .caption = "",
                               .width = 6450,
                               .height = 2025,
                               .border = form::Border::FixedDialog,
                               .showInTaskbar = false,
                               .position = form::StartPosition::CenterScreen,
                               .font = {.face = "ＭＳ ゴシック", .size = 9}};

constexpr form::Font kTitleFont{.face = "ＭＳ ゴシック", .size = 11.25, .bold = true};
constexpr form::Color kRed = 0x0000FF;

const std::array<Control, 5> kControls{{
    {.name = "Lbl_Type", .kind = Kind::Label, .rect = {120, 150, 2400, 300}, .font = kTitleFont, .tabIndex = 2,
     .flags = form::AutoSize, .fore = kRed},
    {.name = "Lbl_Title", .kind = Kind::Label, .rect = {2600, 150, 2400, 300}, .text = "の伝票を印刷します。",
     .font = kTitleFont, .tabIndex = 3, .flags = form::AutoSize},
    {.name = "Lbl_Dscription", .kind = Kind::Label, .rect = {120, 600, 6000, 900},
     .font = {.face = "ＭＳ ゴシック", .size = 9.75}, .tabIndex = 4, .flags = form::AutoSize},
    {.name = "Cmd_OK", .kind = Kind::CommandButton, .rect = {1680, 1560, 1455, 375}, .text = "OK", .tabIndex = 0,
     .flags = form::Default},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3240, 1560, 1455, 375}, .text = "キャンセル",
     .tabIndex = 1, .flags = form::Cancel},
}};

}  // namespace

// Each button stores its answer before unload, because the caller reads it as soon as the modal
// call ends. Closing in another way leaves result_ at its initial 2, which counts as cancel.
SFrm_PrintMessage::SFrm_PrintMessage(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  on("Cmd_OK").click = [this](int) {
    result_ = 1;
    unload();
  };
  on("Cmd_Cancel").click = [this](int) {
    result_ = 2;
    unload();
  };
}

// The texts go in first, then the labels take the size of their text, and the centring is computed
// from those sizes; in another order it would use old widths.
void SFrm_PrintMessage::prepare(const std::string& typeName, const std::string& text) {
  setWindowTitle(QCoreApplication::applicationName());
  auto* type = ctl<QLabel>(u"Lbl_Type");
  auto* title = ctl<QLabel>(u"Lbl_Title");
  setText(u"Lbl_Type", QString::fromStdString(typeName));
  setText(u"Lbl_Dscription", QString::fromStdString(text));
  type->adjustSize();
  title->adjustSize();
  // The dialog's own width: before it is first shown the widget does not have it yet.
  const int left = (kForm.width / form::kTwipsPerPixel - (title->width() + type->width())) / 2;
  // The two labels are centred as one line. The form is 6450 / 15 = 430 pixels wide, so with
  // widths of 60 and 200 left is (430 - 260) / 2 = 85 and the title starts at 85 + 60 + 2 = 147.
  type->move(left, type->y());
  title->move(left + type->width() + 2, title->y());  // 30 twips
  ctl<QLabel>(u"Lbl_Dscription")->adjustSize();
  // A screen reader hears a dialog by its title alone: the message it shows is its description, as
  // for any message box.
  setAccessibleDescription(type->text() + title->text() + u'\n' +
                           QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The dialog lives on the stack, so the result is taken from it before it is destroyed on return.
int Fnc_ShowPrintMessage(QWidget* owner, const std::string& typeName, const std::string& text) {
  SFrm_PrintMessage dlg(owner);
  dlg.prepare(typeName, text);
  dlg.showModal();
  return dlg.result();
}
