#include "common/slipprint/ui/option_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "platform/core/msgbox.h"
#include "platform/core/sjis.h"
#include "platform/gui/controls.h"
#include "platform/print/page.h"

std::int16_t Gbl_PrintType = 0;

namespace {

using form::Control;
using form::Kind;

constexpr char kMsgNoPrinter[] =
    "このパソコンからプリンタを検出することができませんでした。\r\n"
    "設定を行うためには、プリンタドライバのインストールが必要です。";
constexpr char kMsgWriteFailed[] = "登録に失敗しました。";

constexpr form::Color kFocusBack = 0xC0FFFF;
constexpr form::Color kLeftBack = 0xFFFFFF;

constexpr form::FormSpec kForm{
    .name = "SFrm_Option_Print",
    .caption = "印刷設定",
    .width = 8400,
    .height = 4905,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterOwner,
};

constexpr const char* kAlignLabels[] = {"伝票番号(&I):", "取引先コード(&J):", "便(&K):", "引合(&L):", "区分(&M):"};
constexpr const char* kAlignTips[] = {"伝票番号の印字位置を選択します。", "取引先コードの印字位置を選択します。",
                                      "便の印字位置を選択します。", "引合の印字位置を選択します。",
                                      "区分の印字位置を選択します。"};
constexpr const char* kFontNames[] = {"ＭＳ 明朝", "ＭＳ ゴシック"};
constexpr int kAlignments = 5;

// The controls, each with its tab position; frames and labels hold positions too but never take
// the focus, which is what the Enter walk relies on.
std::vector<Control> controls() {
  constexpr int kRightCol = 4740;
  std::vector<Control> c = {
      {.name = "Fra_Printer", .kind = Kind::Frame, .rect = {120, 60, 4500, 780}, .text = "プリンタ", .tabIndex = 0},
      {.name = "Lbl_Printer", .kind = Kind::Label, .rect = {120, 345, 1260, 255}, .text = "プリンタ名(&P):",
       .container = "Fra_Printer", .tabIndex = 1},
      {.name = "Cmb_Printer", .kind = Kind::ComboBoxList, .rect = {1380, 285, 3000, 330},
       .tip = "使用するプリンター名を選択します。", .container = "Fra_Printer", .tabIndex = 2},
      {.name = "Fra_Paper", .kind = Kind::Frame, .rect = {120, 960, 4500, 1140}, .text = "用紙サイズ", .tabIndex = 3},
      {.name = "Chk_PSAssign", .kind = Kind::CheckBox, .rect = {240, 300, 4140, 255},
       .text = "用紙サイズ指定を有効にする(&E)", .tip = "Windows98(SE)/MEの場合にチェックを付けます。",
       .container = "Fra_Paper", .tabIndex = 4},
      {.name = "Lbl_PaperWidth", .kind = Kind::Label, .rect = {240, 735, 660, 255}, .text = "横(&W):",
       .container = "Fra_Paper", .tabIndex = 5},
      {.name = "Txt_PaperSize", .index = 0, .kind = Kind::TextBox, .rect = {900, 675, 540, 315}, .text = "00",
       .tip = "用紙の横サイズを入力します。", .container = "Fra_Paper", .maxBytes = 3, .tabIndex = 6,
       .flags = form::NoHighlight, .align = form::Align::Right, .imeMode = 3},
      {.name = "Lbl_PaperHeight", .kind = Kind::Label, .rect = {1500, 735, 1560, 255}, .text = "インチ × 縦(&H):",
       .container = "Fra_Paper", .tabIndex = 7},
      // Its label begins with the width's unit: the box is read by the words that name it.
      {.name = "Txt_PaperSize", .index = 1, .kind = Kind::TextBox, .rect = {3060, 675, 540, 315}, .text = "00",
       .tip = "用紙の縦サイズを入力します。", .container = "Fra_Paper", .maxBytes = 3, .tabIndex = 8,
       .flags = form::NoHighlight, .align = form::Align::Right, .imeMode = 3, .label = "縦(H):"},
      {.name = "Lbl_Inch", .kind = Kind::Label, .rect = {3660, 735, 660, 255}, .text = "インチ",
       .container = "Fra_Paper", .tabIndex = 9},
      {.name = "Fra_Font", .kind = Kind::Frame, .rect = {120, 2220, 4500, 1200}, .text = "フォント", .tabIndex = 10},
      {.name = "Lbl_FontName", .kind = Kind::Label, .rect = {120, 345, 1260, 255}, .text = "フォント名(&F):",
       .container = "Fra_Font", .tabIndex = 11},
      {.name = "Cmb_FontName", .kind = Kind::ComboBoxList, .rect = {1380, 285, 3000, 330},
       .tip = "フォントの名前を選択します。", .container = "Fra_Font", .tabIndex = 12},
      {.name = "Lbl_FontSize", .kind = Kind::Label, .rect = {120, 780, 1260, 255}, .text = "サイズ(&S):",
       .container = "Fra_Font", .tabIndex = 13},
      {.name = "Txt_FontSize", .kind = Kind::TextBox, .rect = {1380, 720, 720, 315}, .text = "00.0",
       .tip = "フォントのサイズを入力します。", .container = "Fra_Font", .maxBytes = 5, .tabIndex = 14,
       .flags = form::NoHighlight, .align = form::Align::Right, .imeMode = 3},
      {.name = "Fra_Continuous", .kind = Kind::Frame, .rect = {120, 3540, 4500, 780}, .text = "連続印刷",
       .tabIndex = 15},
      {.name = "Chk_SetDefPerChk", .kind = Kind::CheckBox, .rect = {240, 345, 4140, 255},
       .text = "伝票ごとにプリンタを初期化する(&R)",
       .tip = "1伝票印刷ごとにプリンタを初期化する場合はチェックを付けます。", .container = "Fra_Continuous",
       .tabIndex = 16},
      {.name = "Fra_DpNo", .kind = Kind::Frame, .rect = {kRightCol, 60, 3540, 1380}, .text = "自社伝票番号の印字位置",
       .tabIndex = 17},
  };
  constexpr const char* kOptions[] = {"印刷しない(&N)", "A欄左の欄外に印刷する(&A)", "G欄左の欄外に印刷する(&G)"};
  for (int i = 0; i < 3; ++i)
    c.push_back({.name = "Opt_DpNoPrint", .index = i, .kind = Kind::OptionButton, .rect = {240, 330 + 330 * i, 3180, 255},
                 .text = kOptions[i], .tip = "自社伝票番号を印字する位置を選択します。", .container = "Fra_DpNo",
                 .tabIndex = 18 + i});
  c.push_back({.name = "Fra_Align", .kind = Kind::Frame, .rect = {kRightCol, 1560, 3540, 2280}, .text = "印字位置",
               .tabIndex = 21});
  for (int k = 0; k < kAlignments; ++k) {
    c.push_back({.name = "Lbl_PrtAlign", .index = k, .kind = Kind::Label, .rect = {240, 375 + 390 * k, 1620, 255},
                 .text = kAlignLabels[k], .container = "Fra_Align", .tabIndex = 22 + 2 * k});
    c.push_back({.name = "Cmb_PrtAlign", .index = k, .kind = Kind::ComboBoxList, .rect = {1860, 315 + 390 * k, 1500, 330},
                 .tip = kAlignTips[k], .container = "Fra_Align", .tabIndex = 23 + 2 * k});
  }
  c.push_back({.name = "Cmd_OK", .kind = Kind::CommandButton, .rect = {kRightCol, 4020, 1680, 450}, .text = "登録",
               .tip = "設定内容を登録し前の画面に戻ります。", .tabIndex = 32});
  c.push_back({.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {kRightCol + 1860, 4020, 1680, 450},
               .text = "戻る", .tip = "設定内容を登録せず前の画面に戻ります。", .tabIndex = 33});
  return c;
}

QString trimmedUpper(const std::string& text) {
  return QString::fromStdString(Fnc_CutAtNulAndTrim(text, 1)).toUpper();
}

// Single precision shown the shortest way that reads back the same: 11, 10.5, 9.75.
QString singleText(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? QString::fromLatin1(buf, int(end - buf)) : QString("0");
}

// "#.0": one decimal, rounded half away from zero, no leading zero before the point (".5").
QString oneDecimal(double v) {
  const long long tenths = std::llround(std::fabs(v) * 10);
  QString s = (v < 0 && tenths != 0 ? "-" : "") + (tenths / 10 ? QString::number(tenths / 10) : QString());
  return s + "." + QString::number(tenths % 10);
}

bool number(const QString& text, double& v) { return readsAsNumber(text.toStdString(), v); }

}  // namespace

SFrm_Option_Print::SFrm_Option_Print(QWidget* owner) : Form(kForm, owner) {
  std::vector<Control> table = controls();
  build(table);
  // The Enter walk follows the tab order of the table.
  std::ranges::stable_sort(table, {}, &Control::tabIndex);
  for (const Control& c : table) tabOrder_.push_back(find(QString::fromUtf8(c.name), c.index));
  setStatusFollowsFocus(false);  // no status bar: tooltips show in the usual way

  on("Cmd_OK").click = [this](int) { Cmd_OK_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Chk_PSAssign").click = [this](int) { showPaperBoxesEnabled(); };

  // Lists and boxes show the focus colour while they hold the focus; boxes select their text.
  for (const char* name : {"Cmb_Printer", "Cmb_FontName", "Cmb_PrtAlign", "Txt_PaperSize", "Txt_FontSize"}) {
    const QString n = QString::fromLatin1(name);
    on(n).gotFocus = [this, n](int i) {
      QWidget* w = find(n, i);
      form::setBackColor(w, kFocusBack);
      if (auto* box = qobject_cast<QLineEdit*>(w)) box->selectAll();
    };
    auto& lost = on(n).lostFocus;
    lost = [this, n](int i, form::FocusLeave why) {
      if (why == form::FocusLeave::OtherWindow) return;  // only the window lost the focus
      form::setBackColor(find(n, i), kLeftBack);
      if (n == u"Txt_PaperSize") leavePaperSize(i);
      if (n == u"Txt_FontSize") leaveFontSize();
    };
  }

  // Typing: digits (and "." for the font size) and Backspace; no more than the cap less one byte
  // while nothing is selected.
  auto filter = [](QLineEdit* box, int cap, bool point, int& key) {
    if (key == 8) return;
    const bool allowed = (key >= '0' && key <= '9') || (point && key == '.');
    std::int32_t bytes = 0;
    Fnc_AnsiLen(box->text().toStdString(), bytes);
    if (!allowed || (bytes >= cap - 1 && !box->hasSelectedText())) key = 0;
  };
  on("Txt_PaperSize").keyPress = [this, filter](int i, int& key) {
    filter(ctl<QLineEdit>(u"Txt_PaperSize", i), 3, false, key);
  };
  on("Txt_FontSize").keyPress = [this, filter](int, int& key) { filter(ctl<QLineEdit>(u"Txt_FontSize"), 5, true, key); };
}

void SFrm_Option_Print::open(QWidget* owner) {
  SFrm_Option_Print w(owner);
  w.showModal();
}

void SFrm_Option_Print::Form_Load() {
  Fnc_LoadFKeyAssign(fkey_);

  const std::vector<std::string> printers = plat::printer().printerNames();
  if (printers.empty()) {
    plat::msgBox(kMsgNoPrinter, plat::MsgIcon::Critical);
    unload();
    return;
  }

  printer_ = Typ_PrintText{};
  font_ = Typ_PrintFont{};
  readFailed_ = false;
  if (Gbl_PrintType == 0 || Gbl_PrintType == 1) {
    const bool type1 = Gbl_PrintType == 0;
    // A record that cannot be read (another program holding its lock past the retries, a read the
    // disk fails) shows as the blank record; the window still opens, but registers nothing.
    readFailed_ |= !Fnc_ReadPrintText(type1 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2, printer_, kFileKanri2);
    readFailed_ |= !Fnc_ReadPrintFont(type1 ? Kanri2Rec_Font1 : Kanri2Rec_Font2, font_, kFileKanri2);
    setWindowTitle(QString::fromUtf8(kForm.caption) + (type1 ? " - ターンアラウンド1型" : " - ターンアラウンド2型"));
  }

  // The stored printer (compared trimmed and in any letter case), else the program's current one;
  // but none where none is stored: a printer shown there would read as the one the slips print on,
  // while printing says that none is chosen. Registering without choosing one keeps none.
  auto* printerList = ctl<QComboBox>(u"Cmb_Printer");
  printerList->clear();
  const std::string current = plat::printer().printerName();
  const QString stored = trimmedUpper(printer_.Text);
  int currentRow = 0, storedRow = -1;
  for (const std::string& name : printers) {
    const int row = form::addItem(printerList, QString::fromStdString(name));
    if (name == current) currentRow = row;
    if (QString::fromStdString(name).trimmed().toUpper() == stored) storedRow = row;
  }
  printerList->setCurrentIndex(storedRow >= 0 ? storedRow : stored.isEmpty() ? -1 : currentRow);

  auto* fonts = ctl<QComboBox>(u"Cmb_FontName");
  fonts->clear();
  for (const char* f : kFontNames) form::addItem(fonts, QString::fromUtf8(f));
  ctl<QCheckBox>(u"Chk_PSAssign")->setChecked(font_.PaperSizeAssign != 0);
  setText(u"Txt_PaperSize", 0, QString::number(font_.PaperWidth));
  setText(u"Txt_PaperSize", 1, QString::number(font_.PaperHeight));
  for (int i = 0; i < 2; ++i) paperShown_[static_cast<std::size_t>(i)] = text(u"Txt_PaperSize", i);
  showPaperBoxesEnabled();

  const QString storedFont = trimmedUpper(font_.FontName);
  int fontRow = 0;
  for (int i = fonts->count() - 1; i >= 0; --i)
    if (fonts->itemText(i).trimmed().toUpper() == storedFont) fontRow = i;
  fonts->setCurrentIndex(fontRow);

  setText(u"Txt_FontSize", singleText(font_.FontSize));
  fontSizeShown_ = text(u"Txt_FontSize");
  // A position outside the three options shows the first: the number is then not printed.
  const int pos = font_.DenpyoNoPos <= 2 ? font_.DenpyoNoPos : 0;
  ctl<QRadioButton>(u"Opt_DpNoPrint", pos)->setChecked(true);

  for (int k = 0; k < kAlignments; ++k) {
    auto* list = ctl<QComboBox>(u"Cmb_PrtAlign", k);
    list->clear();
    form::addItem(list, "左詰め", 0);
    form::addItem(list, "右詰め", 1);
    const int stored = font_.Align[static_cast<std::size_t>(k)];
    list->setCurrentIndex(stored < list->count() ? stored : -1);
  }
  if (font_.InitPerSlip < 2) ctl<QCheckBox>(u"Chk_SetDefPerChk")->setChecked(font_.InitPerSlip == 1);

  Fnc_SetFKeyDisp();
}

bool SFrm_Option_Print::Fnc_SetFKeyDisp() {
  setText(u"Cmd_OK", QString::fromStdString(Fnc_FKeyCaption("登録", fkey_, kFKeyRegister)));
  setText(u"Cmd_Cancel", QString::fromStdString(Fnc_FKeyCaption("戻る", fkey_, kFKeyClose)));
  return true;
}

void SFrm_Option_Print::Form_KeyDown(int& keyCode, int) {
  switch (Fnc_FindFKeyEntry(fkey_, keyCode, {0, 1, 2, kFKeyRegister, 5, 6, 7, kFKeyClose})) {
    case kFKeyRegister: Cmd_OK_Click(); return;
    case kFKeyClose: Cmd_Cancel_Click(); return;
    case -1: break;
    default: return;  // keys of the other entries do nothing here
  }
  if (keyCode == 13) {
    Fnc_NextControlFocus();
    keyCode = 0;  // the focus has moved on; a focused button is not pressed by it
  }
}

void SFrm_Option_Print::showPaperBoxesEnabled() {
  const bool on = ctl<QCheckBox>(u"Chk_PSAssign")->isChecked();
  for (int i = 0; i < 2; ++i) find(u"Txt_PaperSize", i)->setEnabled(on);
}

void SFrm_Option_Print::leavePaperSize(int index) {
  double v = 0;
  if (!number(text(u"Txt_PaperSize", index), v)) setText(u"Txt_PaperSize", index, index == 0 ? "11" : "5");
}

void SFrm_Option_Print::leaveFontSize() {
  double v = 0;
  if (!number(text(u"Txt_FontSize"), v)) {
    v = 11;
    setText(u"Txt_FontSize", "11");
  }
  if (static_cast<float>(v) > 99.9f) {
    v = 99.9;
    setText(u"Txt_FontSize", "99.9");
  }
  if (text(u"Txt_FontSize").contains('.')) setText(u"Txt_FontSize", oneDecimal(v));
}

bool SFrm_Option_Print::Fnc_SetFocusTo(QWidget* control) {
  if (!control || !control->isEnabled() || !control->isVisibleTo(this) || control->focusPolicy() == Qt::NoFocus)
    return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

void SFrm_Option_Print::Fnc_NextControlFocus() {
  const int count = int(tabOrder_.size());
  auto isOption = [&](int p) { return qobject_cast<QRadioButton*>(tabOrder_[std::size_t(p)]) != nullptr; };
  // The end of the option group that starts at p.
  auto groupEnd = [&](int p) {
    while (p < count && isOption(p)) ++p;
    return p;
  };
  const auto at = std::ranges::find(tabOrder_, focusWidget());
  const int from = at == tabOrder_.end() ? -1 : int(at - tabOrder_.begin());
  // From an option button the walk goes on after the whole option group.
  int p = from >= 0 && isOption(from) ? groupEnd(from) : from + 1;
  for (int tries = 0; tries < count; ++tries, ++p) {
    if (p >= count) p = 0;
    if (isOption(p)) {
      // The option group takes the focus on its selected button.
      const int end = groupEnd(p);
      QWidget* chosen = tabOrder_[std::size_t(p)];
      for (int i = p; i < end; ++i)
        if (static_cast<QRadioButton*>(tabOrder_[std::size_t(i)])->isChecked()) chosen = tabOrder_[std::size_t(i)];
      if (Fnc_SetFocusTo(chosen)) return;
      p = end - 1;
      continue;
    }
    if (Fnc_SetFocusTo(tabOrder_[std::size_t(p)])) return;
  }
}

void SFrm_Option_Print::Cmd_OK_Click() {
  // Every value is converted before anything is written, so that nothing is written in part.
  // A box still showing what the load put there keeps the stored value: the boxes hold three and
  // five characters, and a stored value longer than that (a damaged record's, another version's)
  // shows cut, so a width of 1234 inches would be registered as 123 by a clerk who only chose a
  // font.
  double width = font_.PaperWidth, height = font_.PaperHeight, size = font_.FontSize;
  const bool widthAsLoaded = text(u"Txt_PaperSize", 0) == paperShown_[0];
  const bool heightAsLoaded = text(u"Txt_PaperSize", 1) == paperShown_[1];
  const bool sizeAsLoaded = text(u"Txt_FontSize") == fontSizeShown_;
  if ((!widthAsLoaded && !number(text(u"Txt_PaperSize", 0), width)) ||
      (!heightAsLoaded && !number(text(u"Txt_PaperSize", 1), height)) ||
      (!sizeAsLoaded && !number(text(u"Txt_FontSize"), size)))
    return;
  std::array<int, kAlignments> align{};
  for (int k = 0; k < kAlignments; ++k) {
    auto* list = ctl<QComboBox>(u"Cmb_PrtAlign", k);
    if (list->currentIndex() < 0) return;
    align[static_cast<std::size_t>(k)] = form::itemData(list, list->currentIndex());
  }
  if (std::fabs(width) > 2147483647.0 || std::fabs(height) > 2147483647.0) return;

  Typ_PrintText printer = printer_;
  Typ_PrintFont font = font_;
  printer.Text = text(u"Cmb_Printer").toStdString();
  font.PaperSizeAssign = ctl<QCheckBox>(u"Chk_PSAssign")->isChecked() ? 1 : 0;
  // Halves to even, as whole numbers convert.
  if (!widthAsLoaded) font.PaperWidth = static_cast<std::int32_t>(std::nearbyint(width));
  if (!heightAsLoaded) font.PaperHeight = static_cast<std::int32_t>(std::nearbyint(height));
  font.FontName = text(u"Cmb_FontName").toStdString();
  if (!sizeAsLoaded) font.FontSize = static_cast<float>(size);
  font.DenpyoNoPos = 0;
  for (int i = 2; i >= 0; --i)
    if (ctl<QRadioButton>(u"Opt_DpNoPrint", i)->isChecked()) font.DenpyoNoPos = static_cast<std::uint8_t>(i);
  for (int k = 0; k < kAlignments; ++k) font.Align[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(align[k]);
  font.InitPerSlip = ctl<QCheckBox>(u"Chk_SetDefPerChk")->isChecked() ? 1 : 0;

  if (Gbl_PrintType == 0 || Gbl_PrintType == 1) {
    const bool type1 = Gbl_PrintType == 0;
    // Registered over a record the load could not read, the blank record's printer (none), font
    // and alignments would take the place of what the clerks chose, and every slip would then
    // stop at "no printer chosen".
    if (readFailed_) {
      plat::msgBox(kMsgWriteFailed, plat::MsgIcon::Critical);
      return;
    }
    const bool written = Fnc_WritePrintText(type1 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2, printer, kFileKanri2) &&
                         Fnc_WritePrintFont(type1 ? Kanri2Rec_Font1 : Kanri2Rec_Font2, font, kFileKanri2);
    if (!written) {
      plat::msgBox(kMsgWriteFailed, plat::MsgIcon::Critical);
      return;
    }
    printer_ = printer;
    font_ = font;
  }
  unload();
}

void SFrm_Option_Print::Cmd_Cancel_Click() { unload(); }
