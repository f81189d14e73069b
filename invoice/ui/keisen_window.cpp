#include "invoice/ui/keisen_window.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <cmath>
#include <limits>
#include <memory>

#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/ui/window_keys.h"
#include "invoice/ui/print_image_window.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"

namespace {

using form::Control;
using form::Kind;

enum Box { kX1 = 0, kX2, kY1, kY2, kWidth, kStyle, kKind, kColour, kBoxes };
// MaxLength of each box; typing keeps one byte less.
constexpr int kMaxLength[kBoxes] = {8, 8, 8, 8, 3, 2, 2, 12};

constexpr char kMsgTooMany[] = "これ以上罫線は追加できません。";
constexpr char kMsgSelect[] = "データを選択してください。";
constexpr char kMsgAskDelete[] = "選択データを削除します。\r\nよろしいですか？";
constexpr char kMsgBadValue[] = "不正な値が入っています。";
constexpr char kMsgRegistered[] = "登録しました。";
constexpr char kMsgFailed[] = "登録に失敗しました。";
constexpr char kColourTip[] = "色を入力します。";

constexpr form::FormSpec kForm{.name = "Sfrm_Keisen",
                               .caption = "罫線設定",
                               .width = 9480,
                               .height = 6090,
                               .border = form::Border::FixedDialog,
                               .showInTaskbar = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterOwner,
                               .font = {.face = "ＭＳ ゴシック", .size = 9.75}};

constexpr int kListLeft = 120, kListTop = 360, kBoxTop = 4200;
// Left edges of the eight boxes (and of the column heads above the list, which line up with them).
constexpr int kBoxLeft[kBoxes] = {120, 1020, 1920, 2820, 3720, 4260, 4740, 5220};
constexpr int kBoxWidth[kBoxes] = {855, 855, 855, 855, 495, 435, 435, 1215};

#define HEAD(i, caption) \
  {.name = "Label1", .index = i, .kind = Kind::Label, .rect = {kBoxLeft[i], 120, kBoxWidth[i], 240}, .text = caption}
#define BOX(i, tipText, order)                                                                                   \
  {.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {kBoxLeft[i], kBoxTop, kBoxWidth[i], 330},       \
   .tip = tipText, .maxBytes = kMaxLength[i] - 1, .tabIndex = order, .align = i < kWidth ? form::Align::Right   \
                                                                                         : form::Align::Left, \
   .imeMode = 3}

const std::array<Control, 27> kControls{{
    HEAD(0, "X1"), HEAD(1, "X2"), HEAD(2, "Y1"), HEAD(3, "Y2"), HEAD(4, "幅"), HEAD(5, "種類"), HEAD(6, "Box"),
    HEAD(7, "色"),
    // The heads above the list name its columns, not the list.
    {.name = "List1", .kind = Kind::ListBox, .rect = {kListLeft, kListTop, 6555, 3720}, .tip = "罫線を選択します。",
     .tabIndex = 0, .label = "罫線一覧"},
    BOX(0, "左上のX座標を入力します。(文字単位)", 1),
    BOX(1, "右下のX座標を入力します。(文字単位)", 2),
    BOX(2, "左上のY座標を入力します。(文字単位)", 3),
    BOX(3, "右下のY座標を入力します。(文字単位)", 4),
    BOX(4, "線の幅を入力します。(1～99)", 5),
    BOX(5, "線の種類[0:実線 1:鎖線 2:点線 3:一点鎖線 4:二点鎖線 5:透明 6:塗りつぶし]を入力します。", 6),
    BOX(6, "ライン種類[0:ボックス 1:ライン 2:ボックス塗りつぶし]を入力します。", 7),
    BOX(7, kColourTip, 8),
    {.name = "Picture1", .kind = Kind::PictureBox, .rect = {6480, kBoxTop, 330, 330}},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {6960, 360, 2280, 450}, .text = "追加(&A)",
     .tip = "罫線を1本追加します。", .tabIndex = 9},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {6960, 900, 2280, 450}, .text = "削除(&D)",
     .tip = "選択罫線を削除します。", .tabIndex = 10},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {6960, 1440, 1095, 450}, .text = "▲",
     .tip = "選択罫線の印刷順番を移動します。", .tabIndex = 11},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {8145, 1440, 1095, 450}, .text = "▼",
     .tip = "選択罫線の印刷順番を移動します。", .tabIndex = 12},
    {.name = "Command1", .index = 4, .kind = Kind::CommandButton, .rect = {6960, 2160, 2280, 450},
     .text = "標準に戻す(&R)", .tip = "罫線データを全て標準に戻します。", .tabIndex = 13},
    {.name = "Command1", .index = 5, .kind = Kind::CommandButton, .rect = {6960, 2700, 2280, 450},
     .text = "レイアウトイメージ(&S)", .tip = "登録されている内容のレイアウトイメージを表示します。", .tabIndex = 14},
    {.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {6960, 4680, 2280, 450}, .text = "登録",
     .tip = "設定内容を登録します。", .tabIndex = 15},
    {.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {6960, 5220, 2280, 450}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 16},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 5730, 9480, 360}},
}};
#undef HEAD
#undef BOX

// A coordinate as the row shows it: three integer places, up to three decimals cut (not rounded),
// trailing zero decimals and a point without decimals as blanks ("  9    ", " 68.5  ").
QString coordinateText(const QString& typed) {
  double v;
  if (!readsAsNumber(typed.toStdString(), v)) return {};
  std::string out;
  if (!Fnc_FormatNumber(typed.trimmed().toStdString(), 7, 3, false, 0, " ", false, out)) return {};
  return QString::fromStdString(out);
}
QString coordinateText(float v) {
  std::string out;
  Fnc_FormatNumber(v, 7, 3, false, 0, " ", false, out);
  return QString::fromStdString(out);
}

QString widthText(const QString& v) { return QString("%1").arg(v.trimmed(), 2); }

// The colour as stored, shown as &H and its hexadecimal digits without leading zeros.
QString colourText(std::int32_t c) {
  return "&H" + QString::number(static_cast<std::uint32_t>(c), 16).toUpper();
}

// A colour text as a Long: a decimal number within the 32-bit range, or &H with one to eight hex
// digits (eight digits reach the top bit, as a Long does).
std::optional<std::int32_t> colourValue(const QString& text) {
  const QString t = text.trimmed();
  if (t.startsWith("&H", Qt::CaseInsensitive)) {
    const QString digits = t.mid(2);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    const quint32 v = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  double v;
  if (!readsAsNumber(t.toStdString(), v)) return std::nullopt;
  v = std::nearbyint(v);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

bool isNumber(const QString& t, double& v) { return readsAsNumber(t.trimmed().toStdString(), v); }

// A row that holds no line: every field empty or 0, as a blank place of the records shows (a width
// of 0 is no pen), or as the clerk leaves a row whose boxes he emptied. 登録 leaves it out.
bool blankRow(const QStringList& f) {
  for (int i = 0; i < kBoxes; ++i) {
    if (f[i].trimmed().isEmpty()) continue;
    double v = 0;
    const bool zero = i == kColour ? colourValue(f[i]).value_or(1) == 0 : isNumber(f[i], v) && v == 0;
    if (!zero) return false;
  }
  return true;
}

QStringList fieldsOf(const QString& row) {
  QStringList f = (row + QString(kBoxes, '\t')).split('\t');
  return f.mid(0, kBoxes);
}

QString rowText(const invoice::KeisenLine& l, bool fromFile) {
  QStringList f;
  f << coordinateText(l.x1) << coordinateText(l.x2) << coordinateText(l.y1) << coordinateText(l.y2)
    << widthText(QString::number(l.width)) << QString::number(l.lineKind) << QString::number(l.boxOrLine)
    << (fromFile ? colourText(l.color) : QString::number(l.color));
  return f.join('\t');
}

}  // namespace

std::function<std::optional<std::uint32_t>(QWidget*, std::uint32_t)> Sfrm_Keisen::chooseColour =
    [](QWidget* owner, std::uint32_t current) -> std::optional<std::uint32_t> {
  const std::unique_ptr<QColorDialog> dialog(makeColourDialog(owner, current));
  dialog->exec();
  const QColor c = dialog->selectedColor();
  if (!c.isValid()) return std::nullopt;
  return static_cast<std::uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
};

QColorDialog* Sfrm_Keisen::makeColourDialog(QWidget* owner, std::uint32_t current) {
  auto* dialog = new QColorDialog(owner);
  dialog->setCurrentColor(form::toQColor(current & 0xFFFFFF));
  return dialog;
}

std::function<void(QWidget*)> Sfrm_Keisen::openPreview = [](QWidget* owner) { SFrm_PrintImage::open(owner); };

Sfrm_Keisen::Sfrm_Keisen(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  invoice::takeAccessKeys(this);
  on("Command1").click = [this](int i) {
    switch (i) {
      case 0: addLine(); break;
      case 1: deleteLine(); break;
      case 2: Fnc_WriteData(); break;
      case 3: unload(); break;
      case 4: Fnc_SetDefData(); break;
      case 5: openPreview(this); break;
      default: break;
    }
  };
  on("Command2").click = [this](int i) { moveLine(i == 1 ? -1 : 1); };
  // A row chosen by the clerk or set by the program fills the boxes.
  connect(list(), &QListWidget::itemSelectionChanged, this, [this] { rowChosen(); });
  // A row is heard as each value after the head above its column, as a sighted clerk reads it.
  form::nameRowsByHeads(list(), [this] {
    QStringList heads;
    for (int i = 0; i < kBoxes; ++i) heads << text(u"Label1", i);
    return heads;
  });
  on("Text1").change = [this](int i) { boxChanged(i); };
  // A box that takes the focus offers its whole text for overtyping.
  on("Text1").gotFocus = [this](int i) { ctl<QLineEdit>(u"Text1", i)->selectAll(); };
  on("Text1").keyPress = [this](int i, int& key) {
    if (key == 13) {
      if (i < kColour) setFocusTo(u"Text1", i + 1);
      key = 0;
      return;
    }
    if (key == 46 || key == 8) return;
    if (!Fnc_InputCodeCheck(i, key)) key = 0;
  };
  on("Text1").keyDown = [this](int i, int& key, int) {
    if (key == 0x26 || key == 0x28) {  // Up, Down
      const int row = selectedRow();
      if (row >= 0) {
        const int next = row + (key == 0x26 ? -1 : 1);
        if (next >= 0 && next < list()->count()) selectRow(next);
      }
      key = 0;
      ctl<QLineEdit>(u"Text1", i)->selectAll();
      return;
    }
    if (i == kColour && Fnc_FindFKeyEntry(Gbl_FKey, key, {kFKeyList}) == kFKeyList) {
      key = 0;
      pickColour();
    }
  };
}

void Sfrm_Keisen::mouseDoubleClickEvent(QMouseEvent*) {
  // A double click on the window's background opens the preview too.
  openPreview(this);
}

void Sfrm_Keisen::open(QWidget* owner) {
  Sfrm_Keisen w(owner);
  w.showModal();
}

QListWidget* Sfrm_Keisen::list() const { return ctl<QListWidget>(u"List1"); }

// The row the clerk chose: the list's current row only while it is also selected (a list that
// merely received the focus has a current row but no selection).
int Sfrm_Keisen::selectedRow() const {
  const int row = list()->currentRow();
  return row >= 0 && list()->item(row)->isSelected() ? row : -1;
}

void Sfrm_Keisen::Form_Load() {
  list()->clear();
  // The columns stand under their heads and above their boxes; the stored design's stops
  // (Fnc_SetListTabStops 9, 18, 27, 37, 43, 48, 51) are narrower than seven characters of this
  // font, which would push every field past its head.
  std::vector<int> stops;
  for (int i = 1; i < kBoxes; ++i) stops.push_back(form::px(kBoxLeft[i] - kListLeft));
  form::setListTabStops(list(), stops);
  Fnc_ReadData();
  Fnc_SetFKeyDisp();
}

bool Sfrm_Keisen::Fnc_SetFKeyDisp() {
  setText(u"Command1", 2, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 3, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  const QString tip = QString::fromUtf8(kColourTip) + "([" +
                      QString::fromStdString(Fnc_GetFKeyName(Gbl_FKey.KeyCode[kFKeyList])) + "]で色を選択できます。)";
  QWidget* box = find(u"Text1", kColour);
  box->setToolTip(tip);
  box->setAccessibleDescription(tip);
  return true;
}

bool Sfrm_Keisen::Fnc_InputCodeCheck(int index, int keyAscii) {
  if (keyAscii <= 0 || keyAscii > 0x7E) return false;  // one byte in Shift-JIS, no control character
  const char c = static_cast<char>(keyAscii);
  const bool digit = c >= '0' && c <= '9';
  switch (index) {
    case kX1:
    case kX2:
    case kY1:
    case kY2: return digit || c == '.';
    case kWidth: return digit;
    case kStyle: return c >= '0' && c <= '6';
    case kKind: return c >= '0' && c <= '2';
    case kColour:
      return digit || c == '-' || c == '&' || c == 'h' || c == 'H' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default: return false;
  }
}

bool Sfrm_Keisen::Fnc_ReadData() {
  bool ok = true;
  for (int k = 0; k < kKeisenRecords; ++k)
    ok = Fnc_ReadSeikyuKeisen(SprintRec_Keisen + k, records_[static_cast<std::size_t>(k)]) && ok;
  list()->clear();
  // A count beyond the twenty records cannot come from this window (damage: 500 has been seen); the
  // rows stop at the last place. A place left blank is no line, and would only stand as a row of
  // zeros among them: 登録 stores none, so none is shown.
  const int n = std::clamp<int>(records_[0].Count, 0, kKeisenCapacity);
  for (int i = 0; i < n; ++i)
    if (const invoice::KeisenLine l = invoice::keisenLine(records_, i); !(l == invoice::KeisenLine{}))
      list()->addItem(rowText(l, true));
  selectRow(-1);
  return ok;
}

bool Sfrm_Keisen::Fnc_SetDefData() {
  list()->clear();
  for (const invoice::KeisenLine& l : invoice::kDefaultLines) list()->addItem(rowText(l, true));
  selectRow(-1);
  return true;
}

void Sfrm_Keisen::selectRow(int row) {
  if (row < 0) {
    list()->clearSelection();
    list()->setCurrentRow(-1);
    return;
  }
  list()->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  rowChosen();
}

void Sfrm_Keisen::rowChosen() {
  const int row = selectedRow();
  if (row < 0) return;
  QListWidgetItem* item = list()->item(row);
  const QStringList f = fieldsOf(item->text());
  changing_ = true;
  for (int i = 0; i < kBoxes; ++i) setText(u"Text1", i, f[i].trimmed());
  changing_ = false;
  setSample(f[kColour].trimmed());
}

void Sfrm_Keisen::setSample(const QString& colourText) {
  const auto c = colourValue(colourText);
  form::setBackColor(find(u"Picture1"), static_cast<std::uint32_t>(c.value_or(0)) & 0xFFFFFF);
}

void Sfrm_Keisen::boxChanged(int index) {
  if (changing_) return;
  const int row = selectedRow();
  if (row < 0) return;
  const QString text = this->text(u"Text1", index);
  QStringList f = fieldsOf(list()->item(row)->text());
  double v = 0;
  switch (index) {
    case kX1:
    case kX2:
    case kY1:
    case kY2: f[index] = coordinateText(text); break;
    case kWidth:
      if (isNumber(text, v) && v != 0) f[index] = widthText(text);
      break;
    case kColour:
      if (colourValue(text)) f[index] = text;
      setSample(text);
      break;
    default:
      if (isNumber(text, v)) f[index] = text;
      break;
  }
  list()->item(row)->setText(f.join('\t'));
}

void Sfrm_Keisen::addLine() {
  if (list()->count() < kKeisenEditorMax) {
    list()->addItem(rowText(invoice::KeisenLine{0, 0, 0, 0, 1, 0, 0, 0}, false));
    selectRow(list()->count() - 1);
  } else {
    plat::msgBox(kMsgTooMany);
  }
  setFocusTo(u"Text1", kX1);
}

void Sfrm_Keisen::deleteLine() {
  const int row = selectedRow();
  if (row < 0) return;
  if (plat::msgBox(kMsgAskDelete, plat::MsgIcon::None, plat::MsgButtons::YesNo, 1) != plat::MsgResult::Yes) return;
  delete list()->takeItem(row);
  if (list()->count() == 0) {
    selectRow(-1);
    return;
  }
  selectRow(std::min(row, list()->count() - 1));
}

void Sfrm_Keisen::moveLine(int step) {
  const int row = selectedRow();
  if (row < 0) {
    plat::msgBox(kMsgSelect);
    return;
  }
  const int other = row + step;
  if (other < 0 || other >= list()->count()) return;
  const QString a = list()->item(row)->text();
  list()->item(row)->setText(list()->item(other)->text());
  list()->item(other)->setText(a);
  selectRow(other);
}

void Sfrm_Keisen::pickColour() {
  const auto current = colourValue(text(u"Text1", kColour));
  const auto chosen = chooseColour(this, static_cast<std::uint32_t>(current.value_or(0)));
  const std::uint32_t c = chosen.value_or(static_cast<std::uint32_t>(current.value_or(0)));
  setText(u"Text1", kColour, "&H" + QString::number(c, 16).toUpper());
  setSample(text(u"Text1", kColour));
}

bool Sfrm_Keisen::Fnc_WriteData() {
  invoice::KeisenRecords recs{};
  const int n = list()->count();
  const int chosen = selectedRow();
  int stored = 0;
  for (int row = 0; row < n; ++row) {
    QStringList f = fieldsOf(list()->item(row)->text());
    // The chosen row is checked as its boxes show it: typing leaves the row's field as it was when
    // the box holds no value the field takes (a width of 0, a colour beyond 32 bits, a box emptied),
    // and a value the clerk no longer sees must not be stored.
    if (row == chosen)
      for (int i = 0; i < kBoxes; ++i) f[i] = text(u"Text1", i);
    // No line, nothing to mend: refused, it would send the clerk to delete row after row of zeros
    // (a damaged count fills the places after the lines with them) before anything is stored.
    if (blankRow(f)) continue;
    invoice::KeisenLine line;
    int failed = -1;
    float coords[4] = {};
    double v = 0;
    for (int i = kX1; i <= kY2 && failed < 0; ++i) {
      if (!isNumber(f[i], v) || v < 0 || v >= 1000) {
        failed = i;
        break;
      }
      // Stored as the row shows it: at most three decimals.
      double shown = 0;
      readsAsNumber(coordinateText(f[i]).toStdString(), shown);
      coords[i] = static_cast<float>(shown);
    }
    if (failed < 0) {
      // The width is rounded first, so ".5" cannot pass as a width and store 0.
      if (!isNumber(f[kWidth], v) || std::nearbyint(v) < 1 || std::nearbyint(v) > 99)
        failed = kWidth;
      else
        line.width = static_cast<std::int16_t>(std::nearbyint(v));
    }
    if (failed < 0) {
      if (!isNumber(f[kStyle], v) || v < 0 || v > 6) failed = kStyle;
      else line.lineKind = static_cast<std::int16_t>(std::nearbyint(v));
    }
    if (failed < 0) {
      if (!isNumber(f[kKind], v) || v < 0 || v > 2) failed = kKind;
      else line.boxOrLine = static_cast<std::int16_t>(std::nearbyint(v));
    }
    if (failed < 0) {
      const auto c = colourValue(f[kColour]);
      if (!c) failed = kColour;
      else line.color = *c;
    }
    if (failed >= 0) {
      plat::msgBox(kMsgBadValue);
      // The chosen row keeps the clerk's text in its boxes to be corrected; refilling them from the
      // row would put back the old value unseen.
      if (row != chosen) selectRow(row);
      setFocusTo(u"Text1", failed);
      return false;
    }
    line.x1 = coords[0];
    line.x2 = coords[1];
    line.y1 = coords[2];
    line.y2 = coords[3];
    invoice::setKeisenLine(recs, stored++, line);
  }
  recs[0].Count = static_cast<std::int16_t>(stored);
  records_ = recs;
  // The twenty records as one change: a stop half-way never leaves a count over the wrong lines.
  const bool ok = invoice::writeLayout([&] {
    for (int k = 0; k < kKeisenRecords; ++k)
      if (!Fnc_WriteSeikyuKeisen(SprintRec_Keisen + k, records_[static_cast<std::size_t>(k)])) return false;
    return true;
  });
  plat::msgBox(ok ? kMsgRegistered : kMsgFailed);
  return ok;
}

void Sfrm_Keisen::Form_KeyDown(int& keyCode, int shift) {
  if (!isLoaded()) return;
  invoice::layoutWindowKey(this, keyCode, shift, [this] { Fnc_WriteData(); }, [this] { unload(); });
}
