/*
 * Gives the input items of three screens a small numeric code and keeps the codes in three
 * management records, one per tab. Loading reads the records into buffers and makes a list row of
 * every table entry, with the code both in its text and in its item data. Assigning a code changes
 * only the row; registration later copies the item data back into the records. Tab, record, row
 * table and list element share one index, 0 to 2. The two window classes at the end supply
 * records, code names and controls.
 */
#include "management/settings/item_code_window.h"

#include <QListWidget>
#include <QTabBar>

#include "common/index/ui/help_dialogs.h"
#include "platform/gui/controls.h"

namespace settings {

// The number is the byte's place in the stored record, so changing one makes the row show and
// store another item's code. Row order is free, since load and store both use this table.
const std::array<ItemRow, 11> kProductRows{{
    {"商品№", 0}, {"品名", 1}, {"規格", 2}, {"商品コード1", 3}, {"商品コード2", 4}, {"色", 5},
    {"入り数", 6}, {"サイズ", 7}, {"単位", 8}, {"原単価", 9}, {"売単価", 10},
}};

const std::array<ItemRow, 21> kCustomerRows{{
    {"得意先№", 0},     {"社名", 1},       {"店名", 2},         {"店コード", 3},   {"分類コード", 4},
    {"伝票区分", 5},    {"取引先コード", 6}, {"伝票種類", 7},   {"郵便番号", 8},   {"住所", 9},
    {"電話", 10},       {"FAX", 11},       {"請求書名称", 12},  {"〆日", 13},      {"請求月", 14},
    {"請求日", 15},     {"消費税有無", 16}, {"請求消費税率", 17}, {"請求書金額", 18}, {"請求書控え", 19},
    {"備考", 20},
}};

// Items 7-24, 36-49 and 70-74 have no row, so registration does not change those bytes. Row and
// Item numbers differ after the first seven rows: 得意先 is row 7 but Item 25.
const std::array<ItemRow, 53> kSlipRows{{
    {"A欄", 0},           {"B欄", 1},           {"C欄", 2},           {"D欄", 3},
    {"訂正区分", 4},      {"実納品日", 5},      {"E欄", 6},           {"得意先", 25},
    {"社名", 26},         {"店名", 27},         {"社・店コード", 28}, {"分類コード", 29},
    {"伝票区分", 30},     {"伝票番号", 31},     {"取引先コード", 32}, {"発注日", 33},
    {"納品日", 34},       {"便", 35},           {"商品", 50},         {"品名", 51},
    {"規格", 52},         {"商品コード1", 53},  {"商品コード2", 54},  {"色", 55},
    {"入数", 56},         {"サイズ", 57},       {"ケース", 58},       {"単位", 59},
    {"訂正後数量", 60},   {"数量", 61},         {"引合", 62},         {"区分", 63},
    {"原単価", 64},       {"訂正後原価金額", 65}, {"原価金額", 66},   {"売単価", 67},
    {"訂正後売価金額", 68}, {"売価金額", 69},   {"F欄", 75},          {"G欄", 76},
    {"H欄", 77},          {"I欄", 78},          {"J欄", 79},          {"K欄", 80},
    {"L欄", 81},          {"合計数量", 82},     {"合計訂正後数量", 83}, {"原価金額合計", 84},
    {"訂正後原価金額合計", 85}, {"売価金額合計", 86}, {"訂正後売価金額合計", 87}, {"伝票種類", 88},
    {"請求日", 89},
}};

namespace {

std::span<const ItemRow> rowsOf(int tab) {
  switch (tab) {
    case 0: return kProductRows;
    case 1: return kCustomerRows;
    default: return kSlipRows;
  }
}

// "name", TAB, the code right-aligned in two characters.
QString rowText(const QString& name, int code) { return name + QLatin1Char('\t') + QStringLiteral("%1").arg(code, 2); }

}  // namespace

// codes is kept as a view, so the array behind it must outlive the window; both windows pass
// namespace constants. Handlers are attached by control name, before the derived constructor
// builds the controls.
ItemCodeWindow::ItemCodeWindow(const form::FormSpec& spec, QWidget* owner, std::array<std::int32_t, 3> records,
                               std::span<const char* const> codes)
    : SettingsForm(spec, owner, "Command1"), records_(records), codes_(codes) {
  on("TabStrip1").click = [this](int) { Fnc_SetTab(); };
  on("List1").click = [this](int tab) { List1_Click(tab); };
  on("List2").dblClick = [this](int) { assignCode(); };
  on("List2").keyPress = [this](int, int& keyAscii) {
    if (keyAscii == 32 || keyAscii == 13) assignCode();
  };
}

QListWidget* ItemCodeWindow::itemList(int tab) const { return ctl<QListWidget>(u"List1", tab); }
QListWidget* ItemCodeWindow::codeList() const { return ctl<QListWidget>(u"List2", 0); }
int ItemCodeWindow::selectedTab() const { return ctl<QTabBar>(u"TabStrip1")->currentIndex(); }

// All three records are read before a control is filled, and a false result keeps the base class
// from registering unfilled lists. Fnc_DataSet must come before Fnc_SetTab, which needs item rows
// and codes to select from.
bool ItemCodeWindow::loadRecords() {
  for (int tab = 0; tab < 3; ++tab)
    if (!Fnc_ReadKanri(records_[tab], buffers_[tab])) return Fnc_ReadFailed();
  Fnc_DataSet();
  Fnc_SetTab();
  return true;
}

bool ItemCodeWindow::Fnc_DataSet() {
  for (int tab = 0; tab < 3; ++tab) {
    QListWidget* l = itemList(tab);
    l->clear();
    Fnc_SetListTabStops(l, 1, {kListTabStop});
    // The code a row holds is one of those the code list names; the item's name needs no head.
    form::nameRowsByHeads(l, {QString(), text(u"Label1")});
    for (const ItemRow& r : rowsOf(tab)) {
      // The text is only for display; the item data is what List1_Click selects by and
      // Fnc_CodesWrite stores.
      const int code = buffers_[tab].Item[r.item];
      form::addItem(l, rowText(QString::fromUtf8(r.name), code), code);
    }
    l->setCurrentRow(0);
  }
  QListWidget* codes = codeList();
  codes->clear();
  // No item data is set: the row number itself is the code, so the names must stand in code order
  // from 0.
  for (const char* c : codes_) form::addItem(codes, QString::fromUtf8(c));
  return true;
}

// The tabs share one code list, so showing another frame must also move the code selection to that
// tab's current item.
bool ItemCodeWindow::Fnc_SetTab() {
  const int selected = selectedTab();
  for (int tab = 0; tab < 3; ++tab) {
    find(u"Frame1", tab)->setVisible(tab == selected);
    if (tab == selected) List1_Click(tab);
  }
  return true;
}

void ItemCodeWindow::List1_Click(int tab) {
  // A stored code without a row in the code list leaves the code list as it is.
  QListWidget* l = itemList(tab);
  const int row = l->currentRow();
  if (row < 0) return;
  const int code = form::itemData(l, row);
  if (code < codeList()->count()) codeList()->setCurrentRow(code);
}

// Works on the visible tab's list and leaves buffers_ and the records alone; the change reaches
// the file only on registration.
void ItemCodeWindow::assignCode() {
  QListWidget* l = itemList(selectedTab());
  const int row = l->currentRow();
  const int code = codeList()->currentRow();
  if (row < 0 || code < 0) return;
  QListWidgetItem* item = l->item(row);
  // The name is cut out before the TAB and the text built anew: code 5 on a row showing 品名 and 3
  // leaves 品名 and 5.
  item->setText(rowText(item->text().section(QLatin1Char('\t'), 0, 0), code));
  form::setItemData(l, row, code);
}

bool ItemCodeWindow::Fnc_CodesWrite() {
  KanriWriter writer;
  for (int tab = 0; tab < 3; ++tab) {
    QListWidget* l = itemList(tab);
    const auto rows = rowsOf(tab);
    // Records written before a failure stay written.
    const bool ok = writer.update(records_[tab], [&](Typ_Kanri& rec) {
      // List rows were added in table order and are never moved here, so row also indexes the
      // table; slip row 7 goes to Item[25]. The values fit a byte: they are loaded bytes or row
      // numbers of the short code list.
      for (int row = 0; row < l->count() && row < static_cast<int>(rows.size()); ++row)
        rec.Item[rows[row].item] = static_cast<std::uint8_t>(form::itemData(l, row));
    });
    if (!ok) return false;
  }
  return true;
}

}  // namespace settings

namespace {

using form::Control;
using form::Kind;
using settings::kGothic;

// The controls of both windows; they differ in the code list and its label.
constexpr std::array<Control, 15> itemCodeControls(const char* listTip, const char* label, form::Rect codeRect,
                                                   form::Font codeFont, const char* codeTip) {
  constexpr form::Rect kFrame{180, 540, 3405, 4260};
  constexpr form::Rect kLabel{45, 0, 2400, 240};
  constexpr form::Rect kList{45, 270, 3315, 3960};
  // The tab captions must keep the order that rowsOf and the record arrays follow. The frames
  // share one rectangle, so only one may be visible at a time.
  return {{
      {.name = "TabStrip1", .kind = Kind::TabStrip, .rect = {120, 120, 3525, 4725},
       .text = "商品登録\n得意先登録\n伝票入力", .tip = "登録プログラムを選択します。", .tabIndex = 0},
      {.name = "Frame1", .index = 0, .kind = Kind::Frame, .rect = kFrame, .flags = form::Borderless},
      {.name = "Frame1", .index = 1, .kind = Kind::Frame, .rect = kFrame, .flags = form::Borderless | form::Hidden},
      {.name = "Frame1", .index = 2, .kind = Kind::Frame, .rect = kFrame, .flags = form::Borderless | form::Hidden},
      {.name = "Label2", .index = 0, .kind = Kind::Label, .rect = kLabel, .text = "項目リスト(&L):",
       .container = "Frame1(0)", .tabIndex = 1},
      {.name = "List1", .index = 0, .kind = Kind::ListBox, .rect = kList, .tip = listTip, .container = "Frame1(0)",
       .font = kGothic, .tabIndex = 2},
      {.name = "Label2", .index = 1, .kind = Kind::Label, .rect = kLabel, .text = "項目リスト(&L):",
       .container = "Frame1(1)", .tabIndex = 3},
      {.name = "List1", .index = 1, .kind = Kind::ListBox, .rect = kList, .tip = listTip, .container = "Frame1(1)",
       .font = kGothic, .tabIndex = 4},
      {.name = "Label2", .index = 2, .kind = Kind::Label, .rect = kLabel, .text = "項目リスト(&L):",
       .container = "Frame1(2)", .tabIndex = 5},
      {.name = "List1", .index = 2, .kind = Kind::ListBox, .rect = kList, .tip = listTip, .container = "Frame1(2)",
       .font = kGothic, .tabIndex = 6},
      {.name = "Label1", .kind = Kind::Label, .rect = {3720, 120, 2400, 240}, .text = label, .tabIndex = 7},
      {.name = "List2", .index = 0, .kind = Kind::ListBox, .rect = codeRect, .tip = codeTip, .font = codeFont,
       .tabIndex = 8},
      {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {3720, 4470, 1575, 375}, .text = "登録",
       .tip = settings::kTipRegister, .tabIndex = 9},
      {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {5400, 4470, 1575, 375}, .text = "戻る",
       .tip = settings::kTipBack, .tabIndex = 10},
      {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
  }};
}

// These two windows keep the default font; their item lists and the IME code list set their own.
// The code lists are a little taller than in the design, so that the IPA fonts' taller rows show
// all nine modes and all six kinds.
constexpr form::FormSpec kImeForm = settings::dialogSpec("SFrm_Sub05", "入力時IMEモード設定", 7005, 5310, {});
constexpr std::array<Control, 15> kImeControls =
    itemCodeControls("IMEモードを指定する入力項目を選択します。", "IMEモード(&I)", {3720, 390, 3255, 1920}, kGothic,
                     "IMEモードを選択します。");
// The leading digit repeats the row number, which is what gets stored. A mode inserted in the
// middle would shift the meaning of codes already on file.
constexpr std::array<const char*, 9> kImeModes{
    "0-なし", "1-オン", "2-オフ", "3-オフ固定", "4-全角ひらがな", "5-全角カタカナ", "6-半角カタカナ", "7-全角英数",
    "8-半角英数",
};

constexpr form::FormSpec kKindForm = settings::dialogSpec("SFrm_Sub06", "入力文字種設定", 7020, 5310, {});
constexpr std::array<Control, 15> kKindControls = itemCodeControls(
    "文字種を指定する入力項目を選択します。", "文字種", {3720, 390, 3255, 1200}, {}, "文字種を選択します。");
constexpr std::array<const char*, 6> kKinds{
    "0-全て", "1-半角文字", "2-全角文字", "3-半角数字", "4-半角通貨", "5-半角日付",
};

}  // namespace

// The records stand in tab order; swapping two would show one screen's codes on another's rows.
SFrm_Sub05::SFrm_Sub05(QWidget* owner)
    : ItemCodeWindow(kImeForm, owner, {KanriRec_IMESyouhin, KanriRec_IMETokuisaki, KanriRec_IMEDenpyo}, kImeModes) {
  build(kImeControls);
}

// The window is a local object, destroyed on return; codes not registered by then are lost.
void SFrm_Sub05::open(QWidget* owner) {
  SFrm_Sub05 w(owner);
  w.showModal();
}

SFrm_Sub06::SFrm_Sub06(QWidget* owner)
    : ItemCodeWindow(kKindForm, owner,
                     {KanriRec_StringKindSyouhin, KanriRec_StringKindTokuisaki, KanriRec_StringKindDenpyo}, kKinds) {
  build(kKindControls);
}

void SFrm_Sub06::open(QWidget* owner) {
  SFrm_Sub06 w(owner);
  w.showModal();
}
