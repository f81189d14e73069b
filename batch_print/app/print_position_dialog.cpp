/*
 * Edits the print margins and the left and top position of each slip item for the type in
 * Gbl_PrintType. Form_Load turns the stored record into texts: left_ and top_ hold one pair per
 * item, and the list rows are drawn from them. Selecting a row copies its pair into the two item
 * boxes, and typing there writes back to the pair and redraws the row. The record is written in
 * Cmd_OK_Click alone, after the boxes and all rows have passed their checks; leaving in another
 * way drops the changes.
 */
#include "batch_print/app/print_position_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "common/foundation/fileio.h"
#include "common/slipprint/ui/option_print.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm{.name = "SFrm_Option_PrtCoord",
                               .caption = "レイアウト設定",
                               .width = 5520,
                               .height = 4215,
                               .border = form::Border::FixedDialog,
                               .showInTaskbar = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterOwner,
                               .font = {.face = "ＭＳ ゴシック", .size = 9}};

constexpr form::Font kCtl{.face = "ＭＳ ゴシック", .size = 9.75};

// The item boxes stand directly under the list, which ends at 600 + 2040 = 2640, so that each
// looks like the foot of its column. They carry a label of their own because the heads 左 and 上
// belong to the list columns.
const std::array<Control, 15> kControls{{
    {.name = "Fram_Margin", .kind = Kind::Frame, .rect = {120, 120, 3615, 735}, .text = "印刷マージン(単位:㎜)",
     .font = kCtl, .tabIndex = 0},
    {.name = "Lbl_Title", .index = 0, .kind = Kind::Label, .rect = {240, 360, 700, 255}, .text = "左(&L):",
     .container = "Fram_Margin", .font = kCtl, .tabIndex = 1},
    {.name = "Txt_Margin", .index = 0, .kind = Kind::TextBox, .rect = {960, 315, 765, 285},
     .tip = "用紙の左マージンを㎜単位で入力します。", .container = "Fram_Margin", .font = kCtl, .tabIndex = 2,
     .align = form::Align::Right, .imeMode = 3},
    {.name = "Lbl_Title", .index = 1, .kind = Kind::Label, .rect = {1920, 360, 700, 255}, .text = "上(&T):",
     .container = "Fram_Margin", .font = kCtl, .tabIndex = 3},
    {.name = "Txt_Margin", .index = 1, .kind = Kind::TextBox, .rect = {2640, 315, 765, 285},
     .tip = "用紙の上マージンを㎜単位で入力します。", .container = "Fram_Margin", .font = kCtl, .tabIndex = 4,
     .align = form::Align::Right, .imeMode = 3},
    {.name = "Fram_Items", .kind = Kind::Frame, .rect = {120, 960, 3615, 3135}, .text = "各項目印字位置(単位:㎜)",
     .font = kCtl, .tabIndex = 5},
    {.name = "Lbl_Title", .index = 2, .kind = Kind::Label, .rect = {240, 360, 1800, 255}, .text = "項目名(&I):",
     .container = "Fram_Items", .font = kCtl, .tabIndex = 6},
    {.name = "Lbl_Title", .index = 3, .kind = Kind::Label, .rect = {2310, 360, 360, 255}, .text = "左",
     .container = "Fram_Items", .font = kCtl, .tabIndex = 7},
    {.name = "Lbl_Title", .index = 4, .kind = Kind::Label, .rect = {2790, 360, 360, 255}, .text = "上",
     .container = "Fram_Items", .font = kCtl, .tabIndex = 8},
    {.name = "Lst_Item", .kind = Kind::ListBox, .rect = {120, 600, 3420, 2040},
     .tip = "印字位置を設定する項目を選択します。", .container = "Fram_Items", .font = kCtl, .tabIndex = 9},
    {.name = "Txt_Item", .index = 0, .kind = Kind::TextBox, .rect = {2160, 2640, 495, 270},
     .tip = "項目の左マージンを㎜単位で入力します。", .container = "Fram_Items", .font = kCtl, .tabIndex = 10,
     .align = form::Align::Right, .imeMode = 3, .label = "左"},
    {.name = "Txt_Item", .index = 1, .kind = Kind::TextBox, .rect = {2640, 2640, 495, 270},
     .tip = "項目の上マージンを㎜単位で入力します。", .container = "Fram_Items", .font = kCtl, .tabIndex = 11,
     .align = form::Align::Right, .imeMode = 3, .label = "上"},
    {.name = "Cmd_OK", .kind = Kind::CommandButton, .rect = {3840, 240, 1575, 375}, .text = "登録",
     .tip = "設定内容を登録し前の画面に戻ります。", .font = kCtl, .tabIndex = 12},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3840, 720, 1575, 375}, .text = "戻る",
     .tip = "設定内容を登録せず前の画面に戻ります。", .font = kCtl, .tabIndex = 13},
    {.name = "Cmd_Reset", .kind = Kind::CommandButton, .rect = {3840, 3720, 1575, 375}, .text = "標準に戻す(&R)",
     .tip = "印刷マージン及び各項目印字位置を全て標準の値に戻します。", .font = kCtl, .tabIndex = 14},
}};

// A name's place in this array is its field number, which also selects its bytes in Offset. Moving
// a name would attach it to another item's stored position.
constexpr std::array<const char*, kPrintFields> kFieldNames{
    "A欄",       "B欄",        "C欄",        "D欄",          "社名",         "店名",           "社・店コード",
    "分類コード", "伝票区分",   "伝票番号",   "取引先コード", "訂正区分(有)", "訂正区分(無)",   "実納品日",
    "取引先名",   "E欄",        "発注日",     "納品日",       "便",           "品名",           "規格",
    "商品コード1", "商品コード2", "色",        "入り数",       "サイズ",       "ケース",         "単位",
    "数量",       "訂正後数量", "引合",       "区分",         "原単価",       "原価金額",       "訂正原価金額",
    "売単価",     "売価金額",   "訂正売価金額", "F欄",         "G欄",          "H欄",            "I欄",
    "J欄",        "K欄",        "L欄",        "合計数量",     "合計訂正数量", "原価金額合計",   "売価金額合計",
    "訂正後原価金額合計", "訂正後売価金額合計"};

// The range follows from the storage: a position is kept in one byte as value + 127, so -127
// becomes 0 and 128 becomes 255.
constexpr int kLowest = -127, kHighest = 128;
// Widths in bytes as Fnc_AnsiLen counts them. Four are enough for "-127" and six for "999.99" or
// "-99.99".
constexpr int kItemBytes = 4, kMarginBytes = 6, kNameBytes = 22;
constexpr int kBackspace = 8;

// Built from the limits, so the text follows if they change.
const std::string kRangeMessage =
    "入力可能な数値範囲は " + std::to_string(kLowest) + "～" + std::to_string(kHighest) + "です。";

// The boxes and buttons Enter walks through, in tab order.
constexpr std::array<std::pair<const char16_t*, int>, 8> kEnterOrder{{{u"Txt_Margin", 0},
                                                                      {u"Txt_Margin", 1},
                                                                      {u"Lst_Item", -1},
                                                                      {u"Txt_Item", 0},
                                                                      {u"Txt_Item", 1},
                                                                      {u"Cmd_OK", -1},
                                                                      {u"Cmd_Cancel", -1},
                                                                      {u"Cmd_Reset", -1}}};

std::int32_t ansiLen(const QString& s) {
  std::int32_t n = 0;
  Fnc_AnsiLen(s.toStdString(), n);
  return n;
}

// Pads but never cuts: "5" becomes three blanks and "5" at width 4, while a text already that wide
// comes back as it is.
QString padLeft(const QString& s, int bytes) {
  const int n = ansiLen(s);
  return n >= bytes ? s : QString(bytes - n, ' ') + s;
}

// A plain decimal number (sign, digits, one point); nullopt for anything else.
std::optional<double> numberOf(const QString& text) {
  // The row values are padded with blanks, so these are removed before the match.
  const QString t = text.trimmed();
  // The key filters let through texts such as "-" or "1-2"; the pattern rejects them, as it does
  // an empty text and exponents. "5." and "-.5" pass.
  static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  if (!plain.match(t).hasMatch()) return std::nullopt;
  return t.toDouble();
}

// A margin as the box shows it: two decimals; a text that is no number, or whose two-decimal form
// does not fit the box, is 0 (cutting it to fit would show and store another value).
QString marginText(const QString& text) {
  const auto v = numberOf(text);
  if (!v) return QStringLiteral("0");
  // The length is checked after rounding: "12.3" gives "12.30" and fits, while "999.999" gives
  // "1000.00", seven characters, and so becomes 0.
  const QString shown = QString::number(*v, 'f', 2);
  return shown.size() > kMarginBytes ? QStringLiteral("0") : shown;
}

}  // namespace

SFrm_Option_PrtCoord::SFrm_Option_PrtCoord(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  on("Lst_Item").click = [this](int) { Lst_Item_Click(); };
  on("Txt_Item").keyPress = [this](int i, int& k) { Txt_Item_KeyPress(i, k); };
  on("Txt_Item").change = [this](int i) { Txt_Item_Change(i); };
  // Selecting the old value lets a new one be typed over it even when the box is full, since the
  // key filter makes an exception for selected text.
  on("Txt_Item").gotFocus = [this](int i) { ctl<QLineEdit>(u"Txt_Item", i)->selectAll(); };
  // The check may show a message and take the focus back, so it runs just for moves within this
  // window. Switching to another window leaves a half-typed value alone.
  on("Txt_Item").lostFocus = [this](int i, form::FocusLeave why) {
    if (why == form::FocusLeave::InWindow) Txt_Item_LostFocus(i);
  };
  on("Txt_Margin").keyPress = [this](int i, int& k) { Txt_Margin_KeyPress(i, k); };
  on("Txt_Margin").gotFocus = [this](int i) { ctl<QLineEdit>(u"Txt_Margin", i)->selectAll(); };
  on("Txt_Margin").lostFocus = [this](int i, form::FocusLeave why) {
    if (why == form::FocusLeave::InWindow) Txt_Margin_LostFocus(i);
  };
  on("Cmd_OK").click = [this](int) { Cmd_OK_Click(); };
  on("Cmd_Cancel").click = [this](int) { unload(); };
  on("Cmd_Reset").click = [this](int) { Cmd_Reset_Click(); };
  // The rows are columns padded with blanks under the heads 項目名, 左 and 上: a row is heard as each
  // value after its head, taken from the values it shows.
  auto* list = ctl<QListWidget>(u"Lst_Item");
  form::nameRowsByHeads(list, {text(u"Lbl_Title", 2), text(u"Lbl_Title", 3), text(u"Lbl_Title", 4)},
                        [this, list](const QListWidgetItem* item) {
                          // An item that is not in the list has row -1, which turns into a huge
                          // unsigned number and is caught by the bounds check below.
                          const auto field = static_cast<std::size_t>(list->row(item));
                          if (field >= kPrintFields) return QStringList();
                          return QStringList{nameShown(static_cast<int>(field)), left_[field], top_[field]};
                        });
}

// Gbl_PrintType must be set before this call; it returns when the dialog is closed.
void SFrm_Option_PrtCoord::open(QWidget* owner) {
  SFrm_Option_PrtCoord dlg(owner);
  dlg.showModal();
}

// 0 means that there is no record for the type: loading then reads nothing and registering writes
// nothing.
std::int32_t SFrm_Option_PrtCoord::record() const {
  return Gbl_PrintType == 0 ? Kanri2Rec_Coord1 : Gbl_PrintType == 1 ? Kanri2Rec_Coord2 : 0;
}

void SFrm_Option_PrtCoord::Form_Load() {
  Fnc_LoadFKeyAssign(fkey_);
  setWindowTitle(QStringLiteral("レイアウト設定") +
                 (Gbl_PrintType == 0 ? QStringLiteral(" - ターンアラウンド1型") : QStringLiteral(" - ターンアラウンド2型")));
  // A record that cannot be read (another program holding its lock past the retries, a read the
  // disk fails) shows as the blank record; the window still opens, but registers nothing.
  coord_ = Typ_PrintCoord{};
  // Stays false when there is no record to read, so just a real failure blocks registering.
  readFailed_ = record() != 0 && !Fnc_ReadPrintCoord(record(), coord_, kFileKanri2);
  // Margins are stored in hundredths of a millimetre: 1250 is shown as "12.50". One too wide for
  // the box appears as 0.
  setText(u"Txt_Margin", 0, marginText(QString::number(coord_.LeftMargin / 100.0, 'f', 2)));
  setText(u"Txt_Margin", 1, marginText(QString::number(coord_.TopMargin / 100.0, 'f', 2)));
  auto* list = ctl<QListWidget>(u"Lst_Item");
  list->clear();
  for (int i = 0; i < kPrintFields; ++i) {
    // Undoes the shift of 127: a stored 127 is 0 mm, 0 is -127 mm and 255 is 128 mm. The first
    // kPrintFields bytes hold the left positions, the next kPrintFields the top ones.
    left_[static_cast<std::size_t>(i)] = padLeft(QString::number(int(coord_.Offset[static_cast<std::size_t>(i)]) - 127), kItemBytes);
    top_[static_cast<std::size_t>(i)] =
        padLeft(QString::number(int(coord_.Offset[static_cast<std::size_t>(i + kPrintFields)]) - 127), kItemBytes);
    list->addItem(rowText(i));
  }
  list->setCurrentRow(0);
  // Called directly, so the item boxes are filled whether or not setting the row raises a click.
  Lst_Item_Click();
  Fnc_SetFKeyDisp();
}

bool SFrm_Option_PrtCoord::Fnc_SetFKeyDisp() {
  setText(u"Cmd_OK", QString::fromStdString(Fnc_FKeyCaption("登録", fkey_, kFKeyRegister)));
  setText(u"Cmd_Cancel", QString::fromStdString(Fnc_FKeyCaption("戻る", fkey_, kFKeyClose)));
  return true;
}

// Cutting the name to kNameBytes also keeps the number of filling blanks in rowText from going
// below zero.
QString SFrm_Option_PrtCoord::nameShown(int field) const {
  std::string name;
  Fnc_AnsiLeft(kFieldNames[static_cast<std::size_t>(field)], kNameBytes, name);
  return QString::fromStdString(name);
}

// The columns are 22 bytes of name, 4 of left, a blank and 4 of top. The filling is counted in
// bytes, not characters, because the names contain full-width characters.
QString SFrm_Option_PrtCoord::rowText(int field) const {
  QString row = nameShown(field);
  row += QString(kNameBytes - ansiLen(row), ' ');
  return row + padLeft(left_[static_cast<std::size_t>(field)].trimmed(), kItemBytes) + ' ' +
         padLeft(top_[static_cast<std::size_t>(field)].trimmed(), kItemBytes);
}

void SFrm_Option_PrtCoord::rebuildRow(int field) {
  if (auto* item = ctl<QListWidget>(u"Lst_Item")->item(field)) item->setText(rowText(field));
}

// filling_ marks the texts set here as coming from the program; otherwise Txt_Item_Change would
// take them for typing and redraw the row for nothing.
void SFrm_Option_PrtCoord::Lst_Item_Click() {
  const int row = ctl<QListWidget>(u"Lst_Item")->currentRow();
  if (row < 0) return;
  filling_ = true;
  setText(u"Txt_Item", 0, left_[static_cast<std::size_t>(row)].trimmed());
  setText(u"Txt_Item", 1, top_[static_cast<std::size_t>(row)].trimmed());
  filling_ = false;
}

// A key is refused by setting it to 0. The decimal point is not accepted, as positions are whole
// millimetres.
void SFrm_Option_PrtCoord::Txt_Item_KeyPress(int index, int& keyAscii) {
  if (keyAscii != kBackspace && keyAscii != '-' && (keyAscii < '0' || keyAscii > '9')) keyAscii = 0;
  // Backspace leaves before the length check, or a full box could not be shortened.
  if (keyAscii == 0 || keyAscii == kBackspace) return;
  auto* box = ctl<QLineEdit>(u"Txt_Item", index);
  if (ansiLen(box->text()) >= kItemBytes && !box->hasSelectedText()) keyAscii = 0;
}

// Stores the text as it is typed, unchecked, so a row can for a moment hold "-" or 999.
// checkItemBox puts that right when the box is left or the settings are registered.
void SFrm_Option_PrtCoord::Txt_Item_Change(int index) {
  if (filling_) return;
  const int row = ctl<QListWidget>(u"Lst_Item")->currentRow();
  if (row < 0) return;
  const QString value = padLeft(text(u"Txt_Item", index), kItemBytes);
  (index == 0 ? left_ : top_)[static_cast<std::size_t>(row)] = value;
  rebuildRow(row);
}

// The box's value made a whole number; false (range message, box 0 and focused) outside the range.
bool SFrm_Option_PrtCoord::checkItemBox(int index) {
  const auto v = numberOf(text(u"Txt_Item", index));
  // No number counts as 0, and halves are rounded away from zero: "-5.5" becomes -6.
  const long n = v ? std::lround(*v) : 0;
  if (n < kLowest || n > kHighest) {
    plat::msgBox(kRangeMessage, plat::MsgIcon::Exclamation);
    // Setting the text also passes the 0 on to the row through Txt_Item_Change.
    setText(u"Txt_Item", index, QStringLiteral("0"));
    setFocusTo(u"Txt_Item", index);
    return false;
  }
  // Brings the box to its plain form, "007" to "7", and leaves a text that is already plain
  // untouched.
  if (text(u"Txt_Item", index) != QString::number(n)) setText(u"Txt_Item", index, QString::number(n));
  return true;
}

void SFrm_Option_PrtCoord::Txt_Item_LostFocus(int index) { checkItemBox(index); }

// As for the item boxes, but with the decimal point allowed and six bytes instead of four.
void SFrm_Option_PrtCoord::Txt_Margin_KeyPress(int index, int& keyAscii) {
  if (keyAscii != kBackspace && keyAscii != '-' && keyAscii != '.' && (keyAscii < '0' || keyAscii > '9'))
    keyAscii = 0;
  if (keyAscii == 0 || keyAscii == kBackspace) return;
  auto* box = ctl<QLineEdit>(u"Txt_Margin", index);
  if (ansiLen(box->text()) >= kMarginBytes && !box->hasSelectedText()) keyAscii = 0;
}

// Unlike an item box, a margin that does not fit turns into 0 without a message.
void SFrm_Option_PrtCoord::Txt_Margin_LostFocus(int index) {
  setText(u"Txt_Margin", index, marginText(text(u"Txt_Margin", index)));
}

// Everything is checked before the write, and each refusal returns with the window still open and
// the record untouched.
void SFrm_Option_PrtCoord::Cmd_OK_Click() {
  for (int i : {0, 1})
    if (!checkItemBox(i)) return;
  // Changes go into a copy, so a refused or failed registration leaves coord_ as loaded, and the
  // parts of the record not edited here are carried over.
  Typ_PrintCoord c = coord_;
  for (int i : {0, 1}) {
    // Registered by its key, a box still holding the focus has not been left: it becomes what
    // leaving it makes of it first, so that a margin too wide for the box is stored as the 0 it
    // shows, not as the typed 1234.5 mm that would put every item off the form.
    setText(u"Txt_Margin", i, marginText(text(u"Txt_Margin", i)));
    // Rounding is needed because the product can fall just short: 0.29 * 100 is 28.999999999999996
    // in a double and would be cut to 28.
    const auto v = numberOf(text(u"Txt_Margin", i));
    (i == 0 ? c.LeftMargin : c.TopMargin) = static_cast<std::int32_t>(std::lround(v.value_or(0) * 100));
  }
  for (int f = 0; f < kPrintFields; ++f) {
    // All rows are read again, not just the selected one, since the item boxes show a single row.
    const auto l = numberOf(left_[static_cast<std::size_t>(f)]), t = numberOf(top_[static_cast<std::size_t>(f)]);
    const long lv = l ? std::lround(*l) : 0, tv = t ? std::lround(*t) : 0;
    // A value outside the range can only stand in a row left without leaving its box: refuse.
    if (lv < kLowest || lv > kHighest || tv < kLowest || tv > kHighest) return;
    // The reverse of Form_Load: -127 is stored as 0, 0 as 127 and 128 as 255. The range check
    // above makes the narrowing to one byte lossless.
    c.Offset[static_cast<std::size_t>(f)] = static_cast<std::uint8_t>(lv + 127);
    c.Offset[static_cast<std::size_t>(f + kPrintFields)] = static_cast<std::uint8_t>(tv + 127);
  }
  // Registered over a record the load could not read, the blank record's zero bytes would become a
  // shift of -127 mm on every item and the reserved bytes would be lost.
  if (readFailed_ || (record() != 0 && !Fnc_WritePrintCoord(record(), c, kFileKanri2))) {
    // The window stays open, so the values typed are still there after the message.
    plat::msgBox(kMsgRegisterFailed, plat::MsgIcon::Critical);
    return;
  }
  coord_ = c;
  unload();
}

// Puts the margins and the rows to 0 on screen; the record keeps its old values until 登録 is used.
void SFrm_Option_PrtCoord::Cmd_Reset_Click() {
  setText(u"Txt_Margin", 0, QStringLiteral("0"));
  setText(u"Txt_Margin", 1, QStringLiteral("0"));
  for (int f = 0; f < kPrintFields; ++f) {
    left_[static_cast<std::size_t>(f)] = top_[static_cast<std::size_t>(f)] = padLeft(QStringLiteral("0"), kItemBytes);
    rebuildRow(f);
  }
}

// Looks up the focused stop and tries the next ones in a circle. If the focus is on none of them,
// at = -1 plus step 1 wraps to 0 and the walk begins at the left margin; from Cmd_Reset, 7 + 1 = 8
// gives 8 % 8 = 0 as well.
bool SFrm_Option_PrtCoord::Fnc_NextControlFocus() {
  QWidget* focused = QApplication::focusWidget();
  int at = -1;
  for (std::size_t k = 0; k < kEnterOrder.size(); ++k)
    if (find(kEnterOrder[k].first, kEnterOrder[k].second) == focused) at = static_cast<int>(k);
  // One round at most: with nothing that can take the focus the walk stops.
  for (std::size_t step = 1; step <= kEnterOrder.size(); ++step) {
    const auto& [name, index] = kEnterOrder[(static_cast<std::size_t>(at) + step) % kEnterOrder.size()];
    QWidget* w = find(name, index);
    if (w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

void SFrm_Option_PrtCoord::Form_KeyDown(int& keyCode, int) {
  // Enter is used up here before the function keys are looked at, so it moves the focus even from
  // a button.
  if (keyCode == plat::vk::Return) {
    keyCode = 0;
    Fnc_NextControlFocus();
    return;
  }
  switch (Fnc_FindFKeyEntry(fkey_, keyCode,
                            {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev,
                             kFKeyNext, kFKeyInsertLine, kFKeyClose})) {
    // The key does not move the focus, so the box being edited has not been checked by leaving it;
    // Cmd_OK_Click does that itself.
    case kFKeyRegister:
      keyCode = 0;
      Cmd_OK_Click();
      break;
    case kFKeyClose:
      keyCode = 0;
      unload();
      break;
    // Not one of the listed keys: the code is left as it is for the control with the focus. The
    // default case below swallows listed keys that have no job in this window.
    case -1: break;
    default: keyCode = 0; break;
  }
}
