/*
 * Builds a modal window for the registration switches and carries their values between its
 * controls and single bytes of a management record. The control table names the controls, and
 * those names, with an index inside a group, are the keys that the handlers, the load and the
 * write share. loadRecords fills the controls from the record. The handlers then enable dependent
 * boxes, filter keys, cut text that is too long and move the focus on Enter. writeRecords turns
 * the controls back into bytes inside a KanriWriter update and puts a default where a number does
 * not parse or is out of range.
 */
#include "management/settings/winfo_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cmath>

#include "common/foundation/keyfilter.h"

namespace {

using form::Align;
using form::Control;
using form::Kind;

// Items of record 24 that the window edits.

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub09", "入力&登録処理設定", 7245, 7560);

// The array size has to match the entries: a larger size leaves blank controls at the end, a
// smaller one does not compile. Rects inside a container count from that container's corner:
// Check2(0) has top 210 although Frame2 itself starts at 1350. A label that carries an access key
// has the tab index directly before its box, as Label1(1) with 3 and Text1 with 4, so renumbering
// has to keep such pairs together.
const std::array<Control, 31> kControls{{
    {.name = "Frame1", .kind = Kind::Frame, .rect = {120, 120, 7035, 1125}, .text = "全登録設定"},
    {.name = "Check1", .index = 0, .kind = Kind::CheckBox, .rect = {240, 270, 6600, 300},
     .text = "登録後は新規入力状態にする(&N)", .tip = "登録後は新規入力状態にする場合はチェックします。",
     .container = "Frame1", .tabIndex = 0},
    {.name = "Check1", .index = 1, .kind = Kind::CheckBox, .rect = {240, 660, 6600, 300},
     .text = "最終項目入力後に登録を行う(&W)", .tip = "最終項目入力後に登録を行う場合はチェックします。",
     .container = "Frame1", .tabIndex = 1},

    {.name = "Frame2", .kind = Kind::Frame, .rect = {120, 1350, 7035, 3555}, .text = "伝票入力の登録設定"},
    {.name = "Check2", .index = 0, .kind = Kind::CheckBox, .rect = {240, 210, 6600, 300},
     .text = "伝票番号の未入力時は自動割り振りを行う(&A)",
     .tip = "伝票番号の未入力時は自動割り振りを行う場合はチェックします。", .container = "Frame2", .tabIndex = 2},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {540, 630, 1455, 240}, .text = "自社伝票№の下",
     .container = "Frame2"},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {2460, 630, 3600, 240},
     .text = "桁(1～11)を使用する(&D)", .container = "Frame2", .tabIndex = 3},
    {.name = "Text1", .kind = Kind::TextBox, .rect = {2040, 570, 375, 315},
     .tip = "伝票番号の自動割り振り時の桁数を入力します。", .container = "Frame2", .maxBytes = 3, .tabIndex = 4,
     .align = Align::Right},
    {.name = "Check3", .kind = Kind::CheckBox, .rect = {540, 900, 6300, 300},
     .text = "桁数に満たない場合は、前に0を追加する(&Z)",
     .tip = "チェックを行うと自動割り振りの桁数に満たない場合は0が追加されます。", .container = "Frame2",
     .tabIndex = 5},
    {.name = "Check2", .index = 1, .kind = Kind::CheckBox, .rect = {240, 1260, 6600, 300},
     .text = "登録後に印刷を行う(&P)", .tip = "登録後に印字を行う場合はチェックをします。", .container = "Frame2",
     .tabIndex = 6},
    {.name = "Check2", .index = 2, .kind = Kind::CheckBox, .rect = {240, 1650, 6600, 300},
     .text = "発注日の初期値はパソコンの日付にする(&O)",
     .tip = "発注日の初期値をパソコンの日付にする場合はチェックします。", .container = "Frame2", .tabIndex = 7},
    {.name = "Check4", .kind = Kind::CheckBox, .rect = {240, 2040, 6600, 300}, .text = "納品日の初期設定を行う(&R)",
     .tip = "納品日の初期設定を行う場合はチェックします。", .container = "Frame2", .tabIndex = 8},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {540, 2400, 870, 240}, .text = "発注日の",
     .container = "Frame2"},
    {.name = "Label1", .index = 3, .kind = Kind::Label, .rect = {1920, 2400, 3000, 240}, .text = "日後(0～99)(&S)",
     .container = "Frame2", .tabIndex = 9},
    {.name = "Text2", .kind = Kind::TextBox, .rect = {1440, 2370, 435, 315},
     .tip = "納品日の初期設定日を発注日からの経過日付を指定します。", .container = "Frame2", .maxBytes = 3,
     .tabIndex = 10, .align = Align::Right},
    {.name = "Check5", .kind = Kind::CheckBox, .rect = {240, 2790, 6600, 300},
     .text = "変更登録は新規発行対象にする(&E)", .tip = "変更登録でも新規発行対象にする場合にチェックを付けます。",
     .container = "Frame2", .tabIndex = 11},
    {.name = "Label3", .index = 0, .kind = Kind::Label, .rect = {240, 3210, 2100, 240},
     .text = "原価計算端数処理(&H)", .container = "Frame2", .tabIndex = 12},
    {.name = "Text4", .kind = Kind::TextBox, .rect = {2400, 3180, 495, 315}, .tip = "原価計算の端数処理を指定します。",
     .container = "Frame2", .maxBytes = 3, .tabIndex = 13, .align = Align::Right},
    {.name = "Label3", .index = 1, .kind = Kind::Label, .rect = {2940, 3210, 3990, 240},
     .text = "[0:切り捨て 1:四捨五入 2:切り上げ]", .container = "Frame2"},

    {.name = "Frame3", .kind = Kind::Frame, .rect = {120, 5010, 7035, 1665}, .text = "コード入力設定"},
    {.name = "Check6", .index = 0, .kind = Kind::CheckBox, .rect = {240, 300, 6600, 300},
     .text = "得意先№の桁数を指定する(&K)", .tip = "得意先№の桁数を指定する場合はチェックします。",
     .container = "Frame3", .tabIndex = 14},
    {.name = "Label2", .index = 0, .kind = Kind::Label, .rect = {540, 630, 570, 240}, .text = "桁数",
     .container = "Frame3"},
    {.name = "Text3", .index = 0, .kind = Kind::TextBox, .rect = {1140, 600, 435, 315},
     .tip = "得意先№の桁数を入力します。", .container = "Frame3", .maxBytes = 1, .tabIndex = 15,
     .align = Align::Right},
    {.name = "Label2", .index = 1, .kind = Kind::Label, .rect = {1620, 630, 1500, 240}, .text = "(2～8桁)",
     .container = "Frame3"},
    {.name = "Check6", .index = 1, .kind = Kind::CheckBox, .rect = {240, 990, 6600, 300},
     .text = "商品№の桁数を指定する(&K)", .tip = "商品№の桁数を指定する場合はチェックします。",
     .container = "Frame3", .tabIndex = 16},
    {.name = "Label2", .index = 2, .kind = Kind::Label, .rect = {540, 1320, 570, 240}, .text = "桁数",
     .container = "Frame3"},
    {.name = "Text3", .index = 1, .kind = Kind::TextBox, .rect = {1140, 1290, 435, 315},
     .tip = "商品№の桁数を入力します。", .container = "Frame3", .maxBytes = 1, .tabIndex = 17,
     .align = Align::Right},
    {.name = "Label2", .index = 3, .kind = Kind::Label, .rect = {1620, 1320, 1500, 240}, .text = "(2～8桁)",
     .container = "Frame3"},

    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {3900, 6750, 1575, 375}, .text = "登録",
     .tip = settings::kTipRegister, .tabIndex = 18},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {5580, 6750, 1575, 375}, .text = "戻る",
     .tip = settings::kTipBack, .tabIndex = 19},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
}};

constexpr int kDigits = 3;  // character kind of the number boxes: the digits 0-9

// A text that reads as a number, and its value rounded to a whole number as a stored byte is.
bool numericValue(const QString& text, long& value) {
  // Leaves value untouched when it returns false, so a caller must test the result before reading
  // it. The 1e9 limit keeps the rounded number inside a 32-bit long. A pasted ".5" passes as a
  // number and rounds to 0, which the caller's own range check then judges.
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d) || std::fabs(d) > 1e9) return false;
  value = std::lrint(d);  // halves to even
  return true;
}

// Exactly one character from 2 to 8. Empty text, "0", "9" and "10" all fail, and because one digit
// is certain the write can convert it without a further check.
bool isDigitCount(const QString& text) {
  return text.size() == 1 && text[0] >= QLatin1Char('2') && text[0] <= QLatin1Char('8');
}

}  // namespace

SFrm_Sub09::SFrm_Sub09(QWidget* owner) : SettingsForm(kForm, owner, "Command2") {
  build(kControls);

  // Box 0 of the group governs the automatic numbering and thereby Text1 and Check3. Boxes 1 and 2
  // have no dependents, so their clicks end here.
  on("Check2").click = [this](int i) {
    if (i != 0) return;
    enable("Text1", -1, checked("Check2", 0));
    enable("Check3", -1, checked("Check2", 0));
  };
  on("Check4").click = [this](int) { enable("Text2", -1, checked("Check4")); };
  on("Check6").click = [this](int i) { enable("Text3", i, checked("Check6", i)); };

  // These byte limits are tighter than maxBytes in the control table for three of the boxes: Text1
  // and Text2 allow 3 there and are cut to 2 here, Text4 allows 3 and is cut to 1. The cut also
  // reaches pasted text, which the key filters do not see.
  on("Text1").change = [this](int) { textChange("Text1", -1, 2); };
  on("Text2").change = [this](int) { textChange("Text2", -1, 2); };
  on("Text3").change = [this](int i) { textChange("Text3", i, 1); };
  on("Text4").change = [this](int) { textChange("Text4", -1, 1); };

  // Enter moves on through the window; the number boxes take only their characters.
  auto enterTo = [this](const char* next, int nextIndex = -1) {
    // The returned handler keeps the bare pointer, not a copy of the name, so callers have to pass
    // string literals or other text that outlives the window.
    return [this, next, nextIndex](int, int& key) {
      if (key == 13) moveFocus(next, nextIndex);
    };
  };
  on("Check1").keyPress = [this](int i, int& key) {
    if (key == 13) moveFocus(i == 0 ? "Check1" : "Check2", i == 0 ? 1 : 0);
  };
  on("Check2").keyPress = [this](int i, int& key) {
    if (key != 13) return;
    // With automatic numbering off, Text1 and Check3 are disabled, so Enter jumps over both to the
    // print check box. With it on, the path is Text1, Check3, then Check2(1).
    if (i == 0) {
      if (find(u"Text1")->isEnabled()) moveFocus("Text1");
      else moveFocus("Check2", 1);
    } else if (i == 1) {
      moveFocus("Check2", 2);
    }
    else {
      moveFocus("Check4");
    }
  };
  on("Check3").keyPress = enterTo("Check2", 1);
  on("Check4").keyPress = [this](int, int& key) {
    if (key == 13 && find(u"Text2")->isEnabled()) moveFocus("Text2");
  };
  on("Check5").keyPress = enterTo("Text4");
  on("Check6").keyPress = [this](int i, int& key) {
    if (key == 13 && find(u"Text3", i)->isEnabled()) moveFocus("Text3", i);
  };
  // Makes the key handler that Text1 and Text2 share. Setting key to 0 discards the keystroke:
  // Enter is used up by the focus move, and a character that the digit check refuses does not
  // reach the box.
  auto digitBox = [this](const char* next, int nextIndex) {
    return [this, next, nextIndex](int, int& key) {
      if (key == 13) {
        key = 0;
        moveFocus(next, nextIndex);
      } else if (!Fnc_InputCodeCheck(kDigits, static_cast<std::int16_t>(key))) {
        key = 0;
      }
    };
  };
  on("Text1").keyPress = digitBox("Check3", -1);
  on("Text2").keyPress = digitBox("Check5", -1);
  // Takes 0, 1 and 2, the choices the label beside the box lists. Enter first moves the focus and
  // is then discarded by the second test too, because 13 lies below '0'.
  on("Text4").keyPress = [this](int, int& key) {
    if (key == 13) moveFocus("Check6", 0);
    if (key < '0' || key > '2') key = 0;
  };
  // The same pattern for the two digit-count boxes, with 2 to 8 as the accepted keys. Enter leads
  // from the customer count to the product check box, and from the product count to the register
  // button.
  on("Text3").keyPress = [this](int i, int& key) {
    if (key == 13) {
      if (i == 0) moveFocus("Check6", 1);
      else moveFocus("Command2", 0);
    }
    if (key < '2' || key > '8') key = 0;
  };
}

// The window lives on this stack frame, so it exists just as long as the showModal call; nothing
// may keep a pointer to it afterwards.
void SFrm_Sub09::open(QWidget* owner) {
  SFrm_Sub09 w(owner);
  w.showModal();
}

// The control is used without a null test, so name and index must be those of a check box in
// kControls. enable and moveFocus, in contrast, ignore a name they cannot find.
bool SFrm_Sub09::checked(const char* name, int index) const {
  return ctl<QCheckBox>(QString::fromUtf8(name), index)->isChecked();
}

void SFrm_Sub09::setChecked(const char* name, int index, bool on) {
  ctl<QCheckBox>(QString::fromUtf8(name), index)->setChecked(on);
}

void SFrm_Sub09::enable(const char* name, int index, bool on) {
  if (QWidget* w = find(QString::fromUtf8(name), index)) w->setEnabled(on);
}

// A disabled target leaves the focus where it is, so a handler that wants to skip a disabled box
// has to choose the next target itself.
void SFrm_Sub09::moveFocus(const char* name, int index) {
  QWidget* w = find(QString::fromUtf8(name), index);
  if (w && w->isEnabled()) w->setFocus(Qt::OtherFocusReason);
}

// Runs on each change of a number box, typed or pasted. For Text3 the index also selects the entry
// of lastDigits_, so it has to be 0 or 1 there.
void SFrm_Sub09::textChange(const char* name, int index, int bytes) {
  auto* box = ctl<QLineEdit>(QString::fromUtf8(name), index);
  std::string cut;
  Fnc_AnsiLeft(box->text().toStdString(), bytes, cut);
  QString text = QString::fromStdString(cut);
  if (std::string_view(name) == "Text3") {
    // A digit count outside 2-8 (pasted, or stored by something else) would pad numbers beyond the
    // 8 bytes of the number fields, and the cut numbers would find the wrong customer or product.
    QString& last = lastDigits_[index];
    // Falls back to the last accepted text: if the box held "4" and "9" is pasted over it, "4"
    // comes back. Empty text is accepted and remembered, so that the user can clear the box before
    // typing a new digit; a refused digit after that leaves it empty.
    if (!text.isEmpty() && !isDigitCount(text)) text = last;
    last = text;
  }
  // Writing just on a difference ends the recursion: setText can raise change again, and that
  // second pass finds the text already equal.
  if (text != box->text()) box->setText(text);  // the caret goes to the end
}

// Any non-zero byte counts as checked, while the write stores exactly 0 or 1. On a failed read the
// controls are left as they were and the result is whatever Fnc_ReadFailed answers.
bool SFrm_Sub09::loadRecords() {
  if (!Fnc_ReadKanri(KanriRec_Winfo, winfo_)) return Fnc_ReadFailed();
  const auto& item = winfo_.Item;
  auto number = [](std::uint8_t v) { return QString::number(v); };
  setChecked("Check1", 0, item[kWinfoClearAfterSave] != 0);
  setChecked("Check1", 1, item[kWinfoSaveAfterLast] != 0);
  setText(u"Text1", number(item[kWinfoAiteDigits]));
  setChecked("Check3", -1, item[kWinfoAiteZeroFill] != 0);
  setChecked("Check2", 0, item[kWinfoAutoAiteDenpyoNo] != 0);
  // The enabled state is taken straight from the record here, because setting a check box from
  // code does not count as a user's click in Qt and the click handlers cannot be relied on to do
  // it.
  enable("Text1", -1, item[kWinfoAutoAiteDenpyoNo] != 0);
  enable("Check3", -1, item[kWinfoAutoAiteDenpyoNo] != 0);
  setChecked("Check2", 1, item[kWinfoPrintAfterSave] != 0);
  setChecked("Check2", 2, item[kWinfoOrderDateToday] != 0);
  setText(u"Text2", number(item[kWinfoDeliveryDays]));
  setChecked("Check4", -1, item[kWinfoPresetDelivery] != 0);
  enable("Text2", -1, item[kWinfoPresetDelivery] != 0);
  setChecked("Check5", -1, item[kWinfoResetPrinted] != 0);
  setChecked("Check6", 0, item[kWinfoTokuisakiFill] != 0);
  // A stored 0 is what the write puts down for a missing count. When the change handler sees it,
  // "0" is refused and the last accepted text, empty in a new window, takes its place.
  setText(u"Text3", 0, number(item[kWinfoTokuisakiDigits]));
  enable("Text3", 0, item[kWinfoTokuisakiFill] != 0);
  setChecked("Check6", 1, item[kWinfoSyouhinFill] != 0);
  setText(u"Text3", 1, number(item[kWinfoSyouhinDigits]));
  enable("Text3", 1, item[kWinfoSyouhinFill] != 0);
  setText(u"Text4", number(item[kWinfoCostRounding]));
  return true;
}

bool SFrm_Sub09::writeRecords() { return Fnc_WriteWinfo(); }

bool SFrm_Sub09::Fnc_WriteWinfo() {
  auto flag = [this](const char* name, int index = -1) -> std::uint8_t { return checked(name, index) ? 1 : 0; };
  // The this-> is required: inside its own initializer the plain name text would mean this local
  // variable, not the form's method.
  auto text = [this](const char* name, int index = -1) { return this->text(QString::fromUtf8(name), index); };
  KanriWriter writer;
  // The callback assigns just the items this window edits and leaves the rest of rec as the writer
  // handed it over. Assigning the whole of winfo_ instead would put back bytes that may have
  // changed since the load.
  return writer.update(KanriRec_Winfo, [&](Typ_Kanri& rec) {
    auto& item = rec.Item;
    long v = 0;
    item[kWinfoClearAfterSave] = flag("Check1", 0);
    item[kWinfoSaveAfterLast] = flag("Check1", 1);
    // The dependent boxes are enabled by a registration whatever their check boxes say, until a
    // check box is clicked again.
    enable("Text1", -1, true);
    enable("Check3", -1, true);
    item[kWinfoAiteZeroFill] = flag("Check3");
    // v is read after numericValue has succeeded, which the order of the && terms ensures. "5" is
    // stored as 5; "0", "12" and an empty box are stored as 11, the largest count the label
    // allows.
    item[kWinfoAiteDigits] = numericValue(text("Text1"), v) && v >= 1 && v <= 11 ? static_cast<std::uint8_t>(v) : 11;
    item[kWinfoAutoAiteDenpyoNo] = flag("Check2", 0);
    item[kWinfoPrintAfterSave] = flag("Check2", 1);
    item[kWinfoOrderDateToday] = flag("Check2", 2);
    enable("Text2", -1, true);
    // Uses 0 days as the default: "14" gives 14, while an empty box or a pasted "-1" gives 0.
    item[kWinfoDeliveryDays] = numericValue(text("Text2"), v) && v >= 0 && v <= 99 ? static_cast<std::uint8_t>(v) : 0;
    item[kWinfoPresetDelivery] = flag("Check4");
    item[kWinfoResetPrinted] = flag("Check5");
    item[kWinfoTokuisakiFill] = flag("Check6", 0);
    enable("Text3", 0, true);
    // A box without a valid count is stored as 0, a value outside 2-8 that loads back as an empty
    // box.
    item[kWinfoTokuisakiDigits] = isDigitCount(text("Text3", 0)) ? static_cast<std::uint8_t>(text("Text3", 0).toInt()) : 0;
    item[kWinfoSyouhinFill] = flag("Check6", 1);
    enable("Text3", 1, true);
    item[kWinfoSyouhinDigits] = isDigitCount(text("Text3", 1)) ? static_cast<std::uint8_t>(text("Text3", 1).toInt()) : 0;
    // An empty box is stored as 1, which the label lists as 四捨五入, and not as 0. The limit of 255
    // keeps the cast to one byte from wrapping.
    item[kWinfoCostRounding] = numericValue(text("Text4"), v) && v >= 0 && v <= 255 ? static_cast<std::uint8_t>(v) : 1;
    winfo_ = rec;
  });
}
