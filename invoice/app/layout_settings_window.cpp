/*
 * Lets the user set the base row height and column width of the invoice, its margins, line counts
 * and comma options. Form_Load reads two layout records into row_ and column_ and fills the
 * controls from them; Fnc_WriteData puts the controls back into the same records and writes both,
 * so parts of a record without a control keep what was read. optionRule enables the fields of the
 * chosen option in each group and is called again whenever code has set the options. The standard
 * values go into the controls alone and reach the records only through Fnc_WriteData.
 */
#include "invoice/app/layout_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <charconv>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/ui/keisen_window.h"
#include "invoice/ui/layout_item_window.h"
#include "invoice/app/own_company_window.h"
#include "invoice/ui/print_image_window.h"
#include "invoice/ui/window_keys.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = invoice::settingsSpec("SFrm_LayOut", "請求レイアウト設定", 9480, 6435);
// One combo entry per line. Font names are looked up and compared as exact text, so an entry has
// to be spelled the way the records hold it.
constexpr char kFontList[] = "ｺﾞｼｯｸ\nＭＳ ゴシック\n明朝\nＭＳ 明朝";
constexpr char kInch[] = "指定サイズ(&A): [1インチ=1440,1センチ=567]";
constexpr char kInchW[] = "指定サイズ(&E): [1インチ=1440,1センチ=567]";

// The label sits 45 lower than the y it is given, which is the y of the box beside it. Its tab
// number is the one just before that box, for example 3 for the label and 4 for the combo.
#define LABEL(nm, idx, frame, y, caption, order)                                                       \
  {.name = nm, .index = idx, .kind = Kind::Label, .rect = {360, y + 45, 1920, 255}, .text = caption, \
   .container = frame, .tabIndex = order}
#define BOX(nm, idx, frame, y, w, tipText, bytes, order)                                                     \
  {.name = nm, .index = idx, .kind = Kind::TextBox, .rect = {2340, y, w, 315}, .tip = tipText, .container = frame, \
   .maxBytes = bytes, .tabIndex = order, .align = form::Align::Right, .imeMode = 3}

// The code reaches controls by name and index. In group g, 0 for height and 1 for width, Option1(g
// * 2) is the fixed size and Option1(g * 2 + 1) the font, with Text1, Text2 and Combo1 at index g.
// Positions inside a frame count from the frame's corner. The size 41 must follow the list: one
// entry too many does not compile, one too few leaves a blank control at the end.
const std::array<Control, 41> kControls{{
    {.name = "Frame1", .index = 0, .kind = Kind::Frame, .rect = {120, 60, 4560, 2160}, .text = "基準の高さ"},
    {.name = "Option1", .index = 0, .kind = Kind::OptionButton, .rect = {120, 270, 4320, 285}, .text = kInch,
     .tip = "基準の高さ（1行）を指定する場合に選択します。", .container = "Frame1(0)", .tabIndex = 0},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {2340, 600, 855, 315},
     .tip = "基準の高さ（1行）を入力します。", .container = "Frame1(0)", .maxBytes = 3, .tabIndex = 1,
     .align = form::Align::Right, .imeMode = 3},
    {.name = "Option1", .index = 1, .kind = Kind::OptionButton, .rect = {120, 990, 4320, 285},
     .text = "フォントサイズ(&B)", .tip = "基準の高さ（1行）を指定フォントサイズにする場合に選択します。",
     .container = "Frame1(0)", .tabIndex = 2},
    LABEL("Label1", 0, "Frame1(0)", 1320, "フォント名(&C):", 3),
    {.name = "Combo1", .index = 0, .kind = Kind::ComboBoxList, .rect = {2340, 1305, 2100, 330}, .text = kFontList,
     .tip = "基準の高さ用のフォント名を選択します。", .container = "Frame1(0)", .tabIndex = 4},
    LABEL("Label2", 0, "Frame1(0)", 1725, "フォントサイズ(&D):", 5),
    BOX("Text2", 0, "Frame1(0)", 1725, 855, "基準の高さ（1行）用のフォントサイズを入力します。", 6, 6),

    {.name = "Frame1", .index = 1, .kind = Kind::Frame, .rect = {4800, 60, 4560, 2160}, .text = "基準の幅"},
    {.name = "Option1", .index = 2, .kind = Kind::OptionButton, .rect = {120, 270, 4320, 285}, .text = kInchW,
     .tip = "基準の幅（1桁）を指定する場合に選択します。", .container = "Frame1(1)", .tabIndex = 7},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {2340, 600, 855, 315},
     .tip = "基準の幅（1桁）を入力します。", .container = "Frame1(1)", .maxBytes = 3, .tabIndex = 8,
     .align = form::Align::Right, .imeMode = 3},
    {.name = "Option1", .index = 3, .kind = Kind::OptionButton, .rect = {120, 990, 4320, 285},
     .text = "フォントサイズ(&F)", .tip = "基準の幅（1桁）を指定フォントサイズにする場合に選択します。",
     .container = "Frame1(1)", .tabIndex = 9},
    LABEL("Label1", 1, "Frame1(1)", 1320, "フォント名(&G):", 10),
    {.name = "Combo1", .index = 1, .kind = Kind::ComboBoxList, .rect = {2340, 1305, 2100, 330}, .text = kFontList,
     .tip = "基準の幅用のフォント名を選択します。", .container = "Frame1(1)", .tabIndex = 11},
    LABEL("Label2", 1, "Frame1(1)", 1725, "フォントサイズ(&H):", 12),
    BOX("Text2", 1, "Frame1(1)", 1725, 855, "基準の幅（1桁）のフォントサイズを入力します。", 6, 13),

    {.name = "Frame2", .kind = Kind::Frame, .rect = {120, 2310, 4560, 1140},
     .text = "マージン設定[1インチ=1440,1センチ=567]"},
    LABEL("Label3", 0, "Frame2", 300, "上マージン(&I):", 14),
    BOX("Text3", 0, "Frame2", 300, 1095, "上マージンを入力します。", 6, 15),
    LABEL("Label3", 1, "Frame2", 690, "左マージン(&J):", 16),
    BOX("Text3", 1, "Frame2", 690, 1095, "左マージンを入力します。", 6, 17),

    {.name = "Frame3", .kind = Kind::Frame, .rect = {4800, 2310, 4560, 1140}, .text = "データ設定"},
    LABEL("Label4", 0, "Frame3", 300, "1明細の行数(&K):", 18),
    BOX("Text4", 0, "Frame3", 300, 495, "1明細行を何行で表示するかを指定します。", 1, 19),
    LABEL("Label4", 1, "Frame3", 690, "1頁の明細件数(&L):", 20),
    BOX("Text4", 1, "Frame3", 690, 495, "1頁に入る明細行数を入力します。", 2, 21),

    {.name = "Frame4", .kind = Kind::Frame, .rect = {120, 3540, 9240, 1200}, .text = "3桁句切のカンマ設定"},
    {.name = "Check1", .index = 0, .kind = Kind::CheckBox, .rect = {240, 270, 4320, 270},
     .text = "今回金額はカンマをつける(&M)", .tip = "今回の金額にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 22},
    {.name = "Check1", .index = 1, .kind = Kind::CheckBox, .rect = {240, 570, 4320, 270},
     .text = "消費税額はカンマをつける(&N)", .tip = "消費税額にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 23},
    {.name = "Check1", .index = 2, .kind = Kind::CheckBox, .rect = {240, 870, 4320, 270},
     .text = "今回御請求額はカンマをつける(&O)", .tip = "今回の御請求額にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 24},
    {.name = "Check1", .index = 3, .kind = Kind::CheckBox, .rect = {4800, 270, 4320, 270},
     .text = "明細単価はカンマをつける(&P)", .tip = "明細の単価にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 25},
    {.name = "Check1", .index = 4, .kind = Kind::CheckBox, .rect = {4800, 570, 4320, 270},
     .text = "明細金額はカンマをつける(&Q)", .tip = "明細の金額にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 26},
    {.name = "Check1", .index = 5, .kind = Kind::CheckBox, .rect = {4800, 870, 4320, 270},
     .text = "頁計はカンマをつける(&T)", .tip = "頁計にカンマを付ける場合にチェックを付けます。",
     .container = "Frame4", .tabIndex = 27},

    {.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {120, 4860, 1440, 435},
     .text = "罫線設定(&V)", .tip = "罫線設定を開きます。", .tabIndex = 28},
    {.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {1620, 4860, 1800, 435},
     .text = "印字位置設定(&W)", .tip = "印刷位置設定を開きます。", .tabIndex = 29},
    {.name = "Command1", .index = 4, .kind = Kind::CommandButton, .rect = {3480, 4860, 1620, 435},
     .text = "標準に戻す(&R)", .tip = "レイアウト設定を標準に戻します。", .tabIndex = 30},
    {.name = "Command1", .index = 5, .kind = Kind::CommandButton, .rect = {5160, 4860, 2340, 435},
     .text = "レイアウトイメージ(&S)", .tip = "登録されている内容のレイアウトイメージを表示します。", .tabIndex = 31},
    {.name = "Command1", .index = 6, .kind = Kind::CommandButton, .rect = {7560, 4860, 1800, 435},
     .text = "自社情報設定(&U)", .tip = "自社情報設定を開きます。", .tabIndex = 32},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {5760, 5460, 1740, 435}, .text = "登録",
     .tip = invoice::kTipRegister, .tabIndex = 33},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {7620, 5460, 1740, 435}, .text = "戻る",
     .tip = invoice::kTipBack, .tabIndex = 34},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 6075, 9480, 360}},
}};
#undef LABEL
#undef BOX

// A Single in its shortest decimal form (480, 0, 2.5).
QString shortest(float v) {
  // to_chars gives the shortest digits that read back as the same float, so 0.1f shows as 0.1 and
  // not with the extra digits of its double value. It adds no end mark, hence the length taken
  // from r.ptr.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// Callers use v only when the result is true, since one variable serves several boxes in turn.
bool numeric(const QString& t, double& v) { return readsAsNumber(t.trimmed().toStdString(), v); }

}  // namespace

// The numbers are the indexes of Command1. Index 4 is handled in otherButton and never gets here
// from it. Being a variable, the function can be exchanged for another one without touching the
// window.
std::function<void(int, QWidget*)> SFrm_LayOut::openChild = [](int button, QWidget* owner) {
  switch (button) {
    case 2: Sfrm_Keisen::open(owner); break;
    case 3: SFrm_SeikyuLayOut::open(owner); break;
    case 5: SFrm_PrintImage::open(owner); break;
    case 6: SFrm_JisyaInfo::open(owner); break;
    default: break;
  }
};

SFrm_LayOut::SFrm_LayOut(QWidget* owner) : SettingsWindow(kForm, owner) {
  build(kControls);
  invoice::takeAccessKeys(this);
  on("Option1").click = [this](int) { optionRule(); };
  on("Option1").keyPress = [this](int i, int& key) {
    if (key != 13) return;
    key = 0;
    // Indexed by the option's own number: Enter on a fixed-size option goes to its size box, on a
    // font option to the font list. Setting key to 0 first uses up the keystroke.
    const std::pair<const char16_t*, int> to[] = {{u"Text1", 0}, {u"Combo1", 0}, {u"Text1", 1}, {u"Combo1", 1}};
    setFocusTo(to[i].first, to[i].second);
  };
  for (const char* box : {"Text1", "Text2", "Text3", "Text4"}) {
    // The handlers outlive this loop, so each one takes its own copy of the name.
    const QString name = box;
    on(name).gotFocus = [this, name](int i) { ctl<QLineEdit>(name, i)->selectAll(); };
    on(name).keyPress = [this, name](int i, int& key) {
      if (key == 13) {
        key = 0;
        enterFrom(find(name, i));
        return;
      }
      // Backspace, Escape and the point pass without the check; other keys must be accepted by
      // Fnc_InputCodeCheck or are swallowed.
      if (key == 8 || key == 27 || key == '.') return;
      if (!Fnc_InputCodeCheck(key)) key = 0;
    };
  }
}

void SFrm_LayOut::open(QWidget* owner) {
  SFrm_LayOut w(owner);
  w.showModal();
}

// The minus sign is let through for all four kinds of box. Fnc_WriteData keeps a negative margin,
// but ignores a size in Text1 or Text2 that is not above zero.
bool SFrm_LayOut::Fnc_InputCodeCheck(int keyAscii) const { return invoice::oneByteOf(keyAscii, "0123456789.-"); }

void SFrm_LayOut::Form_Load() {
  row_ = Fnc_ClearSeikyuLayout();
  column_ = Fnc_ClearSeikyuLayout();
  Fnc_ReadSeikyuLayout(SprintRec_BaseRow, row_);
  Fnc_ReadSeikyuLayout(SprintRec_BaseColumn, column_);
  struct Group {
    const Typ_SeikyuLayout& rec;
    int box, fixedOption, fontOption;
    const char* size;
    const char* cell;
  };
  // Each entry ties a record to its box index, its two options and the texts shown when the record
  // holds no size above zero: font size 12 and height 240 for the row, 11 and 110 for the column.
  for (const Group& g : {Group{row_, 0, 0, 1, "12", "240"}, Group{column_, 1, 2, 3, "11", "110"}}) {
    auto* combo = ctl<QComboBox>(u"Combo1", g.box);
    // A stored name that is not in the list gives index -1 and an empty choice. Fnc_WriteData
    // takes that as no change and leaves the name in the record alone.
    combo->setCurrentIndex(combo->findText(QString::fromStdString(Fnc_CutAtNulAndTrim(g.rec.FontName, 1))));
    setText(u"Text2", g.box, g.rec.FontSize > 0 ? shortest(g.rec.FontSize) : QString(g.size));
    setText(u"Text1", g.box, g.rec.Value[0] > 0 ? shortest(g.rec.Value[0]) : QString(g.cell));
    ctl<QRadioButton>(u"Option1", g.rec.Flag[0] != 0 ? g.fontOption : g.fixedOption)->setChecked(true);
  }
  optionRule();
  // The row record also carries the margins and line counts, in Value[1] to Value[4], and the
  // column record the six comma flags, in Flag[1] to Flag[6]. Slot 0 of each is the group's own
  // size or option, hence the i + 1 below.
  setText(u"Text3", 0, shortest(row_.Value[1]));
  setText(u"Text3", 1, shortest(row_.Value[2]));
  setText(u"Text4", 0, shortest(row_.Value[3]));
  setText(u"Text4", 1, shortest(row_.Value[4]));
  for (int i = 0; i < 6; ++i) ctl<QCheckBox>(u"Check1", i)->setChecked(column_.Flag[static_cast<std::size_t>(i + 1)] != 0);
  Fnc_SetFKeyDisp();
}

// Disabled fields keep their text, and Fnc_WriteData reads them all the same, so switching between
// fixed size and font loses neither setting.
void SFrm_LayOut::optionRule() {
  for (int g = 0; g < 2; ++g) {
    const bool fixed = ctl<QRadioButton>(u"Option1", g * 2)->isChecked();
    find(u"Text1", g)->setEnabled(fixed);
    find(u"Text2", g)->setEnabled(!fixed);
    find(u"Combo1", g)->setEnabled(!fixed);
  }
}

// Finds out which box Enter was pressed in by comparing widgets, then moves on to the next one.
// From the height's size box the focus goes to whichever width option is chosen; from its font
// size it goes straight to the box that this option leaves enabled. A widget not named here keeps
// the focus.
void SFrm_LayOut::enterFrom(QWidget* w) {
  auto is = [&](const char16_t* name, int i) { return find(name, i) == w; };
  const bool widthFixed = ctl<QRadioButton>(u"Option1", 2)->isChecked();
  if (is(u"Text1", 0)) setFocusTo(u"Option1", widthFixed ? 2 : 3);
  else if (is(u"Text2", 0)) widthFixed ? setFocusTo(u"Text1", 1) : setFocusTo(u"Text2", 1);
  else if (is(u"Text1", 1) || is(u"Text2", 1)) setFocusTo(u"Text3", 0);
  else if (is(u"Text3", 0)) setFocusTo(u"Text3", 1);
  else if (is(u"Text3", 1)) setFocusTo(u"Text4", 0);
  else if (is(u"Text4", 0)) setFocusTo(u"Text4", 1);
  else if (is(u"Text4", 1)) setFocusTo(u"Check1", 0);
}

// Fills row_ and column_ before anything is written, so they hold the new values even when the
// write fails. The result is that of the write; a box whose text is not accepted does not make it
// false.
bool SFrm_LayOut::Fnc_WriteData() {
  const bool heightFixed = ctl<QRadioButton>(u"Option1", 0)->isChecked();
  const bool widthFixed = ctl<QRadioButton>(u"Option1", 2)->isChecked();
  double v = 0;
  for (auto [rec, g, fixed] : {std::tuple{&row_, 0, heightFixed}, std::tuple{&column_, 1, widthFixed}}) {
    rec->Flag[0] = fixed ? 0 : 1;
    // A text that is no number, or a value of zero or less, leaves the stored one: with 480 in the
    // record and "0" in the box, 480 is written again.
    if (numeric(text(u"Text1", g), v) && v > 0) rec->Value[0] = static_cast<float>(v);
    if (numeric(text(u"Text2", g), v) && v > 0) rec->FontSize = static_cast<float>(v);
    auto* combo = ctl<QComboBox>(u"Combo1", g);
    // The stored name keeps its bytes unless another font was chosen.
    if (combo->currentIndex() >= 0 && combo->currentText().toStdString() != Fnc_CutAtNulAndTrim(rec->FontName, 1))
      rec->FontName = combo->currentText().toStdString();
  }
  const std::pair<const char16_t*, int> values[] = {{u"Text3", 0}, {u"Text3", 1}, {u"Text4", 0}, {u"Text4", 1}};
  // Unlike the sizes above, zero and negative numbers are taken here, so a margin can be set to 0.
  // k + 1 skips Value[0], the base height.
  for (int k = 0; k < 4; ++k)
    if (numeric(text(values[k].first, values[k].second), v)) row_.Value[static_cast<std::size_t>(k + 1)] = static_cast<float>(v);
  for (int i = 0; i < 6; ++i) column_.Flag[static_cast<std::size_t>(i + 1)] = ctl<QCheckBox>(u"Check1", i)->isChecked() ? 1 : 0;
  // Both records go through one call, since the settings of this window are spread over the two.
  // If the row record fails, the column record is not tried and the whole counts as failed.
  const bool ok = invoice::writeLayout([&] {
    return Fnc_WriteSeikyuLayout(SprintRec_BaseRow, row_) && Fnc_WriteSeikyuLayout(SprintRec_BaseColumn, column_);
  });
  optionRule();
  return ok;
}

// Changes only what the window shows; row_ and column_ stay as they were, so leaving without
// storing drops the standard values again.
void SFrm_LayOut::setStandardValues() {
  const Typ_SeikyuLayout row = invoice::defaultBaseRow(), column = invoice::defaultBaseColumn();
  for (auto [rec, g] : {std::pair{&row, 0}, std::pair{&column, 1}}) {
    setText(u"Text1", g, shortest(rec->Value[0]));
    setText(u"Text2", g, shortest(rec->FontSize));
    auto* combo = ctl<QComboBox>(u"Combo1", g);
    combo->setCurrentIndex(combo->findText(QString::fromStdString(Fnc_CutAtNulAndTrim(rec->FontName, 1))));
    // Turns the flag into an option number: for the width group, g = 1, a set flag chooses option
    // 3 and a clear one option 2.
    ctl<QRadioButton>(u"Option1", rec->Flag[0] != 0 ? g * 2 + 1 : g * 2)->setChecked(true);
  }
  setText(u"Text3", 0, shortest(row.Value[1]));
  setText(u"Text3", 1, shortest(row.Value[2]));
  setText(u"Text4", 0, shortest(row.Value[3]));
  setText(u"Text4", 1, shortest(row.Value[4]));
  for (int i = 0; i < 6; ++i) ctl<QCheckBox>(u"Check1", i)->setChecked(column.Flag[static_cast<std::size_t>(i + 1)] != 0);
  // Needed after the options were set above, so that the enabled fields match the new choice.
  optionRule();
}

void SFrm_LayOut::otherButton(int index) {
  // Restoring the standard values is the one button here that works on this window itself; the
  // others open a window of their own.
  if (index == 4) setStandardValues();
  else openChild(index, this);
}
