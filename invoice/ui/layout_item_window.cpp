/*
 * Builds the form in which the clerk sets the place, font, print switch and text of the invoice's
 * printed items. The groups() table gives the tabs, the rows of the control table, the access
 * letters and the loops that read and write. On loading, the font lists are filled, the records
 * are read into the controls and the first tab is shown. Registering checks the items tab by tab,
 * then writes them in one writeLayout call. Fonts and texts as read stay in readFonts_ and
 * readTexts_, which keptOr compares with the boxes.
 */
#include "invoice/ui/layout_item_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "invoice/ui/window_keys.h"
#include "invoice/ui/print_image_window.h"
#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;

constexpr char kMsgBadValue[] = "不正な値が入っています。";
constexpr char kMsgRegistered[] = "登録しました。";
constexpr char kMsgFailed[] = "登録に失敗しました。";

// The number is both the index of the row's controls and the offset of its records from
// SprintRec_Item and Sprint2Rec_Text, so changing it points the row at another record. A caption
// that begins with a full-width space marks a row indented under an earlier one.
struct ItemRow {
  int item;
  const char* caption;
};
// The order of the rows is their order on the page and decides their access letters. accessLetter
// has 24 to give, A to Q and T to Z, and 明細欄 uses them up.
struct Group {
  const char* tab;
  std::vector<ItemRow> items;
};

// The place of a group is its tab number and the index of its Frame1. Item numbers run without
// gaps inside a group and jump between groups (17 to 50, 53 to 100); moveInColumn steps by one and
// relies on the jump to stop at the end of a tab. Fnc_SetTab counts to five on its own and has to
// follow if a group is added.
const std::array<Group, 5>& groups() {
  static const std::array<Group, 5> g{{
      {"自社情報欄",
       {{0, "請求書文字"}, {1, "日付"}, {2, "頁番号"}, {3, "郵便番号"}, {4, "住所"}, {5, "名称"}, {6, "電話番号"},
        {7, "FAX番号"}, {8, "取引銀行1"}, {9, "取引銀行2"}, {10, "取引銀行3"}, {11, "取引銀行4"}, {12, "取引銀行5"},
        {13, "メッセージ1"}, {14, "メッセージ2"}, {15, "メッセージ3"}, {16, "メッセージ4"}, {17, "[2枚目以降]"}}},
      {"得意先住所欄", {{50, "郵便番号"}, {51, "住所1"}, {52, "住所2"}, {53, "名称"}}},
      {"請求額欄",
       {{100, "前回請求額"}, {101, "御入金額"}, {102, "繰越金額"}, {103, "今回金額"}, {104, "　データ"},
        {105, "消費税額"}, {106, "　データ"}, {107, "今回御請求額"}, {108, "　データ"}}},
      {"明細欄",
       {{150, "日付"}, {151, "　データ"}, {152, "伝票番号"}, {153, "　データ"}, {154, "品名・規格"},
        {155, "　品名データ"}, {156, "　規格データ"}, {157, "商品コード"}, {158, "　商品コード1"},
        {159, "　商品コード2"}, {160, "色/入数"}, {161, "　色"}, {162, "　入数"}, {163, "サイズ/ケース"},
        {164, "　サイズ"}, {165, "　ケース"}, {166, "単位"}, {167, "　データ"}, {168, "数量"}, {169, "　データ"},
        {170, "単価"}, {171, "　データ"}, {172, "金額"}, {173, "　データ"}}},
      {"頁計欄", {{200, "頁合計"}, {201, "　データ"}}},
  }};
  return g;
}

// Decides whether an item has a Text4 box. controls() creates the box by it, and reading, writing
// and moveInTexts ask it before they touch the box, so they agree on which boxes exist.
bool hasText(int item) {
  const invoice::DefaultItem* d = invoice::findDefaultItem(item);
  return d && d->hasText;
}

int groupOf(int item) {
  for (std::size_t g = 0; g < groups().size(); ++g)
    for (const ItemRow& r : groups()[g].items)
      if (r.item == item) return static_cast<int>(g);
  return -1;
}

// The access letter of the item at position p of its group: A, B, ... leaving out R and S, which
// the buttons 標準に戻す(&R) and レイアウトイメージ(&S) use.
QChar accessLetter(int p) { return QChar(65 + p < 82 ? 65 + p : 67 + p); }

// A stored Single as the boxes show it: shortest decimal text of at most seven significant digits.
QString numberText(float v) { return QString::number(static_cast<double>(v), 'g', 7); }

// A box's number, 0 when the text is not one.
double numberOf(const QString& text) {
  // Because unreadable text counts as 0, a size box holding it is refused by Fnc_WriteData, which
  // wants more than 0, while an X or Y box holding it is stored as 0.
  double v = 0;
  return readsAsNumber(text.trimmed().toStdString(), v) ? v : 0;
}

// A box's number within what a layout holds: past it lies no page (and, past what a Single holds,
// infinity would be stored), and the restore and Vellisca's start would take the layout for damaged.
bool withinLayout(const QString& text) { return std::fabs(numberOf(text)) <= layout::kNumberLimit; }

// Row n starts at 330 + n * 330 within its frame and its cells are 300 high, which leaves 30
// between rows. The 24 rows of 明細欄 fill the frame: the last starts at 330 + 23 * 330 = 7920 and
// ends at 8220, the height given to Frame1.
constexpr int kFrameTop = 480, kRowTop = 330, kRowHeight = 330;
constexpr int kColLeft[9] = {120, 540, 2640, 4500, 5160, 5700, 6240, 7020, 7800};
constexpr int kColWidth[9] = {375, 2055, 1815, 615, 495, 495, 735, 735, 3735};
constexpr const char* kHeads[9] = {"印字", "項目名", "フォント名", "サイズ", "太字", "下線", "X位置", "Y位置", "印刷文字列"};

constexpr form::FormSpec kForm{.name = "SFrm_SeikyuLayOut",
                               .caption = "印字位置設定",
                               .width = 14265,
                               .height = 8925,
                               .border = form::Border::FixedDialog,
                               .showInTaskbar = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterOwner,
                               .font = {.face = "ＭＳ ゴシック", .size = 9.75}};

// The control table, built once: the tab strip, five frames with their headings and item rows, the
// four buttons. Texts live as long as the program.
const std::vector<Control>& controls() {
  // The table keeps bare char pointers to these strings. A deque leaves its elements in place when
  // it grows at the end; a vector would move them, and the pointer to a short string stored inside
  // its object would dangle.
  static std::deque<std::string> texts;
  static std::vector<Control> table;
  if (!table.empty()) return table;
  auto keep = [](std::string s) { return texts.emplace_back(std::move(s)).c_str(); };
  std::string tabs;
  for (const Group& g : groups()) tabs += std::string(g.tab) + "\n";
  tabs.pop_back();
  table.push_back({.name = "TabStrip1", .kind = Kind::TabStrip, .rect = {120, 120, 11700, 8640}, .text = keep(tabs),
                   .tabIndex = 0});
  // The tab position used up so far. At 9 numbers an item at most, 57 items stay below 57 * 9 + 1
  // = 514, well under the 10000 of the frames and the 20000 of the buttons, so the buttons come
  // last.
  int t = 0;
  for (std::size_t g = 0; g < groups().size(); ++g) {
    const int gi = static_cast<int>(g);
    const char* frame = keep("Frame1(" + std::to_string(g) + ")");
    table.push_back({.name = "Frame1", .index = gi, .kind = Kind::Frame, .rect = {180, kFrameTop, 11580, 8220},
                     .tabIndex = 10000 + gi, .flags = form::Borderless});
    // The headings of the five frames share the name Label2, so the index counts on from frame to
    // frame: サイズ (column 3) on the fourth tab is 3 * 9 + 3 = 30.
    for (int c = 0; c < 9; ++c)
      table.push_back({.name = "Label2", .index = gi * 9 + c, .kind = Kind::Label,
                       .rect = c == 0 ? form::Rect{60, 60, 480, 240} : form::Rect{kColLeft[c], 60, kColWidth[c], 240},
                       .text = kHeads[c], .container = frame,
                       .align = c == 1 || c == 8 ? form::Align::Left : form::Align::Center});
    int row = 0;
    QString heading;  // the caption of the last row not indented
    for (const ItemRow& r : groups()[g].items) {
      if (r.item == 13) {
        // The four messages stand under a heading of their own.
        table.push_back({.name = "Label3", .kind = Kind::Label,
                         .rect = {kColLeft[1], kRowTop + row * kRowHeight, kColWidth[1], 300}, .text = "メッセージ",
                         .container = frame});
        // The heading takes a row of the page but is no item: message 1, with 13 items before it,
        // stands at row 14, top 330 + 14 * 330 = 4950, and its access letter is still that of
        // position 13, N.
        ++row;
      }
      const int top = kRowTop + row * kRowHeight;
      auto cell = [&](int c) { return form::Rect{kColLeft[c], top, kColWidth[c], 300}; };
      // A box or check box of the table reads as a clerk finds it: its item's row and its column
      // ("郵便番号 サイズ", "郵便番号 印字"); one of an indented row that reads like another of its
      // page ("　データ") after the row it is indented under ("今回金額 データ サイズ").
      const QString caption = QString::fromUtf8(r.caption), item = caption.trimmed();
      const bool indented = caption.startsWith(u'　');
      if (!indented) heading = item;
      auto name = [&](int c) {
        const auto& items = groups()[g].items;
        const bool alike = std::count_if(items.begin(), items.end(), [&](const ItemRow& o) {
          return QString::fromUtf8(o.caption).trimmed() == item && (c != 8 || hasText(o.item));
        }) > 1;
        const QString row = indented && alike ? heading + u' ' + item : item;
        return keep(row.toStdString() + " " + kHeads[c]);
      };
      table.push_back({.name = "Check3", .index = r.item, .kind = Kind::CheckBox, .rect = cell(0),
                       .tip = "印字する場合にチェックを付けます。", .container = frame, .tabIndex = t + 1,
                       .label = name(0)});
      table.push_back({.name = "Label1", .index = r.item, .kind = Kind::Label, .rect = cell(1), .text = r.caption,
                       .container = frame, .tabIndex = t + 2});
      // The list gets no label here; Fnc_SetTabIndex makes the item's Label1 point to it.
      table.push_back({.name = "Combo1", .index = r.item, .kind = Kind::ComboBoxList, .rect = cell(2),
                       .tip = "フォント名を選択します。", .container = frame, .tabIndex = t + 3});
      table.push_back({.name = "Text1", .index = r.item, .kind = Kind::TextBox, .rect = cell(3),
                       .tip = "印字フォントサイズを入力します。", .container = frame, .maxBytes = 5, .tabIndex = t + 4,
                       .align = form::Align::Right, .label = name(3)});
      table.push_back({.name = "Check1", .index = r.item, .kind = Kind::CheckBox, .rect = cell(4),
                       .tip = "文字を太字にする場合にチェックを付けます。", .container = frame, .tabIndex = t + 5,
                       .label = name(4)});
      table.push_back({.name = "Check2", .index = r.item, .kind = Kind::CheckBox, .rect = cell(5),
                       .tip = "文字に下線を付ける場合にチェックを付けます。", .container = frame, .tabIndex = t + 6,
                       .label = name(5)});
      table.push_back({.name = "Text2", .index = r.item, .kind = Kind::TextBox, .rect = cell(6),
                       .tip = "印字開始X座標（左上）を入力します。(単位は文字単位)", .container = frame,
                       .tabIndex = t + 7, .align = form::Align::Right, .label = name(6)});
      table.push_back({.name = "Text3", .index = r.item, .kind = Kind::TextBox, .rect = cell(7),
                       .tip = "印字開始Y座標（左上）を入力します。(単位は文字単位)", .container = frame,
                       .tabIndex = t + 8, .align = form::Align::Right, .label = name(7)});
      // Without a text box t moves on by 8 instead of 9, so the tab positions have no gap: from t
      // = 0, a row with a text ends at 9 and the next row starts at 10.
      if (hasText(r.item)) {
        table.push_back({.name = "Text4", .index = r.item, .kind = Kind::TextBox, .rect = cell(8),
                         .tip = "印刷文字列を入力します。", .container = frame, .tabIndex = t + 9,
                         .label = name(8)});
        t += 9;
      } else {
        t += 8;
      }
      ++row;
    }
  }
  const int bx = 11940, bw = 2205;
  table.push_back({.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {bx, 480, bw, 495},
                   .text = "標準に戻す(&R)", .tip = "印字位置設定を標準に戻します。", .tabIndex = 20000});
  table.push_back({.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {bx, 1080, bw, 495},
                   .text = "レイアウトイメージ(&S)", .tip = "登録されている内容のレイアウトイメージを表示します。",
                   .tabIndex = 20001});
  table.push_back({.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {bx, 7620, bw, 495},
                   .text = "登録", .tip = "設定内容を登録します。", .tabIndex = 20002});
  table.push_back({.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {bx, 8220, bw, 495},
                   .text = "戻る", .tip = "前の画面に戻ります。", .tabIndex = 20003});
  return table;
}

std::size_t slotOf(int item) { return static_cast<std::size_t>(layout::itemSlotOf(item)); }

// The field as read while the box still shows what it was read as (cut as it was cut for the box),
// so that its stored bytes go back; otherwise the box's value.
codec::Text keptOr(const codec::Text& read, int cut, const std::string& shown) {
  // The cut must be the one used when the box was filled, 1 for fonts and 3 for texts, or an
  // untouched box would look changed. Bytes that the cut took away survive as long as the box
  // shows the same text.
  return shown == Fnc_CutAtNulAndTrim(read, cut) ? read : codec::Text(shown);
}

}  // namespace

std::function<void(QWidget*)> SFrm_SeikyuLayOut::openPreview = [](QWidget* owner) { SFrm_PrintImage::open(owner); };

SFrm_SeikyuLayOut::SFrm_SeikyuLayOut(QWidget* owner) : Form(kForm, owner) {
  build(controls());
  setStatusFollowsFocus(false);  // the window has no status bar
  invoice::takeAccessKeys(this);
  on("Command1").click = [this](int i) {
    switch (i) {
      case 0: Fnc_WriteData(); break;
      case 1: unload(); break;
      case 2: openPreview(this); break;
      case 3: Fnc_SetDefData(); break;
      default: break;
    }
  };
  on("TabStrip1").click = [this](int) { Fnc_SetTab(); };
  on("Label1").click = [this](int i) {
    // A click on the caption works the print switch, whereas the caption's access letter leads to
    // the font list.
    auto* c = ctl<QCheckBox>(u"Check3", i);
    c->setChecked(!c->isChecked());
  };
  // These four controls exist for every item, so the neighbour is simply the next item number;
  // Text4 is missing on some rows and goes through moveInTexts. The handlers keep the bare name
  // pointer, which stays valid because it points to a string literal.
  for (const char* name : {"Check3", "Text1", "Text2", "Text3"})
    on(name).keyDown = [this, name](int i, int& key, int) {
      const bool arrow = key == 0x26 || key == 0x28;
      moveInColumn(name, i, key);
      // A check box would move the focus along its row on its own; the arrows walk the column only.
      if (arrow && name[0] == 'C') key = 0;
    };
  on("Text4").keyDown = [this](int i, int& key, int) { moveInTexts(i, key); };
  for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
    on(name).gotFocus = [this, name](int i) { ctl<QLineEdit>(QString::fromUtf8(name), i)->selectAll(); };
}

void SFrm_SeikyuLayOut::open(QWidget* owner) {
  SFrm_SeikyuLayOut w(owner);
  w.showModal();
}

void SFrm_SeikyuLayOut::Form_Load() {
  // The lists must be filled first: Fnc_ReadData picks the font with findText and would find
  // nothing in an empty list. Fnc_SetTab is called outright below, because setting a tab bar to
  // the tab it already shows sends no change signal.
  Fnc_SetComboData();
  Fnc_ReadData();
  ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(0);
  Fnc_SetTab();
  Fnc_SetTabIndex();
  Fnc_SetFKeyDisp();
}

int SFrm_SeikyuLayOut::currentGroup() const { return ctl<QTabBar>(u"TabStrip1")->currentIndex(); }

bool SFrm_SeikyuLayOut::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

bool SFrm_SeikyuLayOut::usable(const char* name, int index) const {
  // False for an item number without a control, and for an item on a tab not shown, because
  // Fnc_SetTab disables the frames it hides.
  QWidget* w = find(QString::fromUtf8(name), index);
  return w && w->isEnabled() && w->parentWidget() && w->parentWidget()->isEnabled();
}
bool SFrm_SeikyuLayOut::Fnc_IsCheck3(int index) const { return usable("Check3", index); }
bool SFrm_SeikyuLayOut::Fnc_IsText1(int index) const { return usable("Text1", index); }
bool SFrm_SeikyuLayOut::Fnc_IsText2(int index) const { return usable("Text2", index); }
bool SFrm_SeikyuLayOut::Fnc_IsText3(int index) const { return usable("Text3", index); }

bool SFrm_SeikyuLayOut::Fnc_SetComboData() {
  for (const Group& g : groups())
    for (const ItemRow& r : g.items) {
      auto* combo = ctl<QComboBox>(u"Combo1", r.item);
      combo->clear();
      // The entries keep the order of kFontNames. Fnc_SetDefData selects by position, so sorting
      // the list would make it choose other fonts.
      for (std::string_view f : invoice::kFontNames) combo->addItem(QString::fromUtf8(f.data(), qsizetype(f.size())));
      // Qt selects the first entry added to an empty list; -1 takes that back, so no font shows
      // until a record names one.
      combo->setCurrentIndex(-1);
    }
  return true;
}

bool SFrm_SeikyuLayOut::Fnc_ReadData() {
  bool ok = true;
  for (const Group& g : groups())
    for (const ItemRow& r : g.items) {
      const int i = r.item;
      Typ_SeikyuLayout rec;
      // The read must stand before && ok. The other way round, the first failure would skip the
      // reads of the later records, and their boxes would be filled from records not read.
      ok = Fnc_ReadSeikyuLayout(SprintRec_Item + i, rec) && ok;
      readFonts_[slotOf(i)] = rec.FontName;
      const QString font = QString::fromStdString(Fnc_CutAtNulAndTrim(rec.FontName, 1));
      // A font that is not in the list gives -1 and an empty selection, and Fnc_WriteData then
      // refuses to register until one is chosen.
      ctl<QComboBox>(u"Combo1", i)->setCurrentIndex(ctl<QComboBox>(u"Combo1", i)->findText(font, Qt::MatchExactly));
      // Seven digits hide the tail a Single shows as a double: 0.1 appears as 0.1, not as
      // 0.100000001490116.
      setText(u"Text1", i, numberText(rec.FontSize));
      ctl<QCheckBox>(u"Check1", i)->setChecked(rec.Bold != 0);
      ctl<QCheckBox>(u"Check2", i)->setChecked(rec.Underline != 0);
      ctl<QCheckBox>(u"Check3", i)->setChecked(rec.PrintOn != 0);
      setText(u"Text2", i, numberText(rec.PosX));
      setText(u"Text3", i, numberText(rec.PosY));
      if (hasText(i)) {
        Typ_PrintText text;
        ok = Fnc_ReadSeikyuText(Sprint2Rec_Text + i, text) && ok;
        readTexts_[slotOf(i)] = text.Text;
        setText(u"Text4", i, QString::fromStdString(Fnc_CutAtNulAndTrim(text.Text, 3)));
      }
    }
  return ok;
}

void SFrm_SeikyuLayOut::showGroup(int group) {
  ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(group);
  Fnc_SetTab();
}

bool SFrm_SeikyuLayOut::Fnc_SetTab() {
  const int selected = currentGroup();
  for (int g = 0; g < 5; ++g) {
    QWidget* frame = find(u"Frame1", g);
    frame->setVisible(g == selected);
    frame->setEnabled(g == selected);
  }
  return true;
}

bool SFrm_SeikyuLayOut::Fnc_SetTabIndex() {
  // The tab order follows the control table (each item's row from its print switch to its text);
  // here the labels get their access keys, which lead to the item's font list.
  for (const Group& g : groups()) {
    // Letters start again at A on each tab. In 自社情報欄, 日付 at position 1 becomes 日付(&B):, and
    // [2枚目以降] at position 17 gets T, because 65 + 17 = 82 is the R left out and 67 + 17 = 84.
    int p = 0;
    for (const ItemRow& r : g.items) {
      auto* label = ctl<QLabel>(u"Label1", r.item);
      label->setText(QString::fromUtf8(r.caption) + "(&" + accessLetter(p) + "):");
      label->setBuddy(find(u"Combo1", r.item));
      ++p;
    }
  }
  return true;
}

void SFrm_SeikyuLayOut::moveInColumn(const char* name, int index, int keyCode) {
  if (keyCode != 0x26 && keyCode != 0x28) return;  // Up, Down; the key goes on to the control
  // At the end of a tab the focus stays: Down on item 17 asks for 18, which has no control.
  const int next = index + (keyCode == 0x26 ? -1 : 1);
  if (usable(name, next)) setFocusTo(QString::fromUtf8(name), next);
}

void SFrm_SeikyuLayOut::moveInTexts(int index, int keyCode) {
  if (keyCode != 0x26 && keyCode != 0x28) return;
  const int g = groupOf(index);
  if (g < 0) return;
  // The neighbour is looked up among the boxes that exist on this tab, since the next item may
  // have no text. The first and last boxes do not wrap round.
  std::vector<int> boxes;
  for (const ItemRow& r : groups()[static_cast<std::size_t>(g)].items)
    if (hasText(r.item)) boxes.push_back(r.item);
  const auto it = std::find(boxes.begin(), boxes.end(), index);
  if (it == boxes.end()) return;
  if (keyCode == 0x26 && it != boxes.begin()) setFocusTo(u"Text4", *(it - 1));
  if (keyCode == 0x28 && it + 1 != boxes.end()) setFocusTo(u"Text4", *(it + 1));
}

bool SFrm_SeikyuLayOut::Fnc_SetDefData() {
  // Fills the controls only; the stored records change when the clerk registers. readFonts_ and
  // readTexts_ stay as read, so a standard value equal to the stored one still goes back with its
  // stored bytes.
  for (const invoice::DefaultItem& d : invoice::kDefaultItems) {
    const int i = d.item;
    ctl<QComboBox>(u"Combo1", i)->setCurrentIndex(d.font);
    setText(u"Text1", i, numberText(d.size));
    ctl<QCheckBox>(u"Check1", i)->setChecked(d.bold);
    ctl<QCheckBox>(u"Check2", i)->setChecked(d.underline);
    ctl<QCheckBox>(u"Check3", i)->setChecked(d.print);
    setText(u"Text2", i, numberText(d.x));
    setText(u"Text3", i, numberText(d.y));
    if (d.hasText) setText(u"Text4", i, QString::fromUtf8(d.text.data(), qsizetype(d.text.size())));
  }
  return true;
}

bool SFrm_SeikyuLayOut::Fnc_WriteData() {
  // Checking pass: nothing is written while any item fails.
  for (std::size_t g = 0; g < groups().size(); ++g)
    for (const ItemRow& r : groups()[g].items) {
      const int i = r.item;
      const char* failing = nullptr;
      // The tests run from left to right along the row, and the first failure names the box to go
      // to. A size must be above 0, while X and Y may be 0. Written as !(value > 0) and
      // !withinLayout, they also refuse a NaN, for which such comparisons are false.
      if (ctl<QComboBox>(u"Combo1", i)->currentIndex() < 0) failing = "Combo1";
      else if (!(numberOf(text(u"Text1", i)) > 0) || !withinLayout(text(u"Text1", i))) failing = "Text1";
      else if (numberOf(text(u"Text2", i)) < 0 || !withinLayout(text(u"Text2", i))) failing = "Text2";
      else if (numberOf(text(u"Text3", i)) < 0 || !withinLayout(text(u"Text3", i))) failing = "Text3";
      if (!failing) continue;
      plat::msgBox(kMsgBadValue);
      // The tab comes first, since a box in a hidden frame cannot take the focus. Only the first
      // bad item is reported; the next attempt finds the one after it.
      showGroup(static_cast<int>(g));
      setFocusTo(QString::fromUtf8(failing), i);
      return false;
    }
  // Every item as one change: a stop half-way never leaves some items old and some new.
  const bool ok = invoice::writeLayout([&] {
    for (const Group& g : groups())
      for (const ItemRow& r : g.items) {
        const int i = r.item;
        Typ_SeikyuLayout rec;
        rec.FontName = keptOr(readFonts_[slotOf(i)], 1, ctl<QComboBox>(u"Combo1", i)->currentText().toStdString());
        rec.FontSize = static_cast<float>(numberOf(text(u"Text1", i)));
        // Ticked is stored as -1, but Fnc_ReadData takes anything other than 0 as ticked, so a
        // stored 1 becomes -1 after registering.
        rec.Bold = ctl<QCheckBox>(u"Check1", i)->isChecked() ? -1 : 0;
        rec.Underline = ctl<QCheckBox>(u"Check2", i)->isChecked() ? -1 : 0;
        rec.PrintOn = ctl<QCheckBox>(u"Check3", i)->isChecked() ? -1 : 0;
        rec.PosX = static_cast<float>(numberOf(text(u"Text2", i)));
        rec.PosY = static_cast<float>(numberOf(text(u"Text3", i)));
        if (!Fnc_WriteSeikyuLayout(SprintRec_Item + i, rec)) return false;
        if (hasText(i)) {
          Typ_PrintText t;
          t.Text = keptOr(readTexts_[slotOf(i)], 3, text(u"Text4", i).toStdString());
          if (!Fnc_WriteSeikyuText(Sprint2Rec_Text + i, t)) return false;
        }
      }
    return true;
  });
  plat::msgBox(ok ? kMsgRegistered : kMsgFailed);
  return ok;
}

void SFrm_SeikyuLayOut::Form_KeyDown(int& keyCode, int shift) {
  if (!isLoaded()) return;
  invoice::layoutWindowKey(this, keyCode, shift, [this] { Fnc_WriteData(); }, [this] { unload(); });
}
