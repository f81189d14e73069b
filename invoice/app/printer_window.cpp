/*
 * Lets the clerk choose the invoice printer and an optional paper size. Loading reads both records
 * into paper_ and printerName_ and fills the controls from them; registering carries the controls
 * back into those records and writes the two inside one invoice::writeLayout call. The check box
 * decides only whether the size boxes can be edited.
 */
#include "invoice/app/printer_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <charconv>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "invoice/layout_journal.h"
#include "invoice/ui/window_keys.h"
#include "platform/gui/vkeys.h"
#include "platform/print/page.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = invoice::settingsSpec("SFrm_SetPrinter", "印刷設定", 6240, 2760);

const std::array<Control, 11> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 225, 1680, 255}, .text = "プリンタ名(&P)：",
     .tabIndex = 0},
    {.name = "Combo1", .kind = Kind::ComboBoxList, .rect = {1860, 180, 4260, 330},
     .tip = "請求書を印刷するプリンタを指定します。", .tabIndex = 1},
    {.name = "Check1", .kind = Kind::CheckBox, .rect = {120, 690, 5400, 285}, .text = "用紙サイズ指定を有効にする。(&E)",
     .tip = "Windows98(SE)/MEの場合にチェックを付けます。", .tabIndex = 2},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {360, 1170, 840, 255}, .text = "横(&W)：",
     .tabIndex = 3},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1200, 1125, 495, 330},
     .tip = "用紙の横サイズを入力します。", .maxBytes = 2, .tabIndex = 4, .align = form::Align::Right, .imeMode = 3},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {1755, 1170, 1920, 255}, .text = "インチ X 縦(&H)：",
     .tabIndex = 5},
    // Its label begins with the width's unit: the box is read by the words that name it.
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {3720, 1125, 495, 330},
     .tip = "用紙の縦サイズを入力します。", .maxBytes = 2, .tabIndex = 6, .align = form::Align::Right, .imeMode = 3,
     .label = "縦(H)："},
    {.name = "Label2", .kind = Kind::Label, .rect = {4275, 1170, 720, 255}, .text = "インチ"},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {2520, 1800, 1740, 435}, .text = "登録",
     .tip = invoice::kTipRegister, .tabIndex = 7},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {4380, 1800, 1740, 435}, .text = "戻る",
     .tip = invoice::kTipBack, .tabIndex = 8},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 2400, 6240, 360}},
}};

QString shortest(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

}  // namespace

SFrm_SetPrinter::SFrm_SetPrinter(QWidget* owner) : SettingsWindow(kForm, owner) {
  build(kControls);
  invoice::takeAccessKeys(this);
  on("Check1").click = [this](int) { checkRule(); };
  on("Text1").gotFocus = [this](int i) { ctl<QLineEdit>(u"Text1", i)->selectAll(); };
  on("Text1").keyPress = [this](int i, int& key) {
    // Enter goes from the width to the height and from there to the register button.
    if (key == 13) {
      key = 0;
      if (i == 0) setFocusTo(u"Text1", 1);
      else setFocusTo(u"Command1", 0);
      return;
    }
    // Backspace, Tab and Escape pass the digit filter below.
    if (key == 8 || key == 9 || key == 27) return;
    // Filters typed characters only; what reaches the box another way is judged when Fnc_WriteData
    // converts it.
    if (!invoice::oneByteOf(key, "0123456789.")) key = 0;
  };
}

void SFrm_SetPrinter::open(QWidget* owner) {
  SFrm_SetPrinter w(owner);
  w.showModal();
}

void SFrm_SetPrinter::Form_Load() {
  // Cleared before the read, so a failed read does not leave values from elsewhere in the record.
  paper_ = Fnc_ClearSeikyuLayout();
  Fnc_ReadSeikyuLayout(SprintRec_Printer, paper_);
  printerName_ = Typ_PrintText{};
  Fnc_ReadSeikyuText(Sprint2Rec_PrinterName, printerName_);
  auto* combo = ctl<QComboBox>(u"Combo1");
  combo->clear();
  plat::Page& printer = plat::printer();
  for (const std::string& n : printer.printerNames()) combo->addItem(QString::fromStdString(n));
  // The stored name must match a queue exactly. If it does not, the printer currently in use is
  // tried, and if that is not listed either, the index -1 leaves the list without a choice.
  int at = combo->findText(QString::fromStdString(Fnc_CutAtNulAndTrim(printerName_.Text, 1)), Qt::MatchExactly);
  if (at < 0) at = combo->findText(QString::fromStdString(printer.printerName()), Qt::MatchExactly);
  combo->setCurrentIndex(at);
  setText(u"Text1", 0, shortest(paper_.Value[0]));
  setText(u"Text1", 1, shortest(paper_.Value[1]));
  ctl<QCheckBox>(u"Check1")->setChecked(paper_.Flag[0] == 1);
  // Qt's setChecked does not emit clicked, so the boxes are switched here explicitly.
  checkRule();
  Fnc_SetFKeyDisp();
}

// Disabled boxes keep their text, and Fnc_WriteData still reads it, so the size survives the check
// box being cleared.
void SFrm_SetPrinter::checkRule() {
  const bool on = ctl<QCheckBox>(u"Check1")->isChecked();
  find(u"Text1", 0)->setEnabled(on);
  find(u"Text1", 1)->setEnabled(on);
}

bool SFrm_SetPrinter::Fnc_WriteData() {
  // Text that is not a number, an emptied box for instance, is stored as 0.
  double v = 0;
  for (int i = 0; i < 2; ++i)
    paper_.Value[static_cast<std::size_t>(i)] =
        readsAsNumber(text(u"Text1", i).trimmed().toStdString(), v) ? static_cast<float>(v) : 0.0f;
  paper_.Flag[0] = ctl<QCheckBox>(u"Check1")->isChecked() ? 1 : 0;
  auto* combo = ctl<QComboBox>(u"Combo1");
  // The printer left as it was read keeps the stored record, bytes behind its name and blanks
  // around it included; only another choice is written anew.
  const std::string chosen = combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
  Typ_PrintText name = printerName_;
  // When loading fell back to another printer because the stored one is not listed, that printer
  // counts as a new choice and registering stores it.
  if (chosen != Fnc_CutAtNulAndTrim(printerName_.Text, 1)) name.Text = codec::Text(chosen);
  // The name is not written when the paper record fails; the block then returns false.
  const bool ok = invoice::writeLayout([&] {
    return Fnc_WriteSeikyuLayout(SprintRec_Printer, paper_) && Fnc_WriteSeikyuText(Sprint2Rec_PrinterName, name);
  });
  // Follows only a successful write, so after a failure the next attempt still compares with the
  // name last stored.
  if (ok) printerName_ = name;
  return ok;
}
