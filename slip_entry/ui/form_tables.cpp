#include "slip_entry/ui/form_tables.h"

#include <string>

namespace slipform {

namespace {

using form::Align;
using form::Control;
using form::Kind;

constexpr form::Font kBoxFont{.face = "ＭＳ ゴシック", .size = 9.75};
constexpr form::Font kBannerFont{.face = "ＭＳ ゴシック", .size = 20.25, .bold = true};
constexpr form::Color kShadow = form::kButtonShadow;
constexpr form::Color kLightGrey = 0x00E0E0E0;
constexpr int kBoxHeight = 285;
constexpr int kLabelHeight = 195;

// Width of a box that keeps `bytes` single-byte characters of the box font.
constexpr int boxWidth(int bytes) { return bytes * 105 + 120; }

const form::FormSpec kForm{
    .name = "Sfrm_Main",
    .caption = "Tarnwick",
    .width = 14775,
    .height = 10005,
    .border = form::Border::FixedSingle,
    .minButton = true,
    .maxButton = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterScreen,
};

// Frames, top to bottom (the tops of those below Frame5 are set again when the window loads).
struct FrameRow {
  const char* name;
  int top, height;
  form::Color back;
};
constexpr std::array<FrameRow, 4> kFrames{{
    {"Frame6", 30, 390, form::kNoColor},  // button bar
    {"Frame5", 450, 855, kShadow},        // columns A to E
    {"Frame2", 1305, 1080, form::kNoColor},  // header
    {"Frame4", 2385, 435, kLightGrey},    // line titles
}};
constexpr int kLineTop = 2820, kLineHeight = 615;
constexpr int kFrame3Height = 1755;
constexpr const char* kLineFrames[kLines] = {"Frame1(0)", "Frame1(1)", "Frame1(2)", "Frame1(3)", "Frame1(4)",
                                              "Frame1(5)", "Frame1(6)", "Frame1(7)", "Frame1(8)"};
constexpr const char* kLineNumbers[kLines] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Button bar, left to right.
struct ButtonRow {
  const char* name;
  int index;
  int left, width;
  const char* caption;
  const char* tip;
  const char* label = "";  // read after the caption
};
constexpr std::array<ButtonRow, 8> kButtons{{
    {"Command2", 0, 2280, 1050, "▼", "自社伝票№順で次の伝票を呼び出します。"},
    {"Command2", 1, 3345, 1050, "▲", "自社伝票№順で前の伝票を呼び出します。"},
    {"Command1", -1, 4500, 1050, "一覧...", "伝票一覧画面を開きます。", "自社伝票№"},
    {"Command3", 0, 5700, 1230, "登録", "伝票を登録します。"},
    {"Command3", 3, 6945, 1230, "印刷", "伝票を印刷します。"},
    {"Command3", 4, 8190, 1230, "新規", "新規入力状態にします。"},
    {"Command3", 2, 9435, 1230, "削除", "伝票を削除します。"},
    {"Command3", 1, 10680, 1230, "閉じる", "プログラムを終了します。"},
}};

// Where a column group of Frame5 or Frame3 stands: its left edge and box width, and the row of
// its first visible box (rows from 0, one box height plus 15 apart).
struct GroupPlace {
  int left, width;
  int firstRow = 0;
};
constexpr int rowTop(int row) { return 240 + row * 300; }

// Frame5: A to E; the hidden first box of A to E lies under the second.
constexpr std::array<GroupPlace, 7> kRText01Places{{
    {120, boxWidth(4)},
    {720, boxWidth(4)},
    {1320, boxWidth(4)},
    {1920, boxWidth(30)},
    {5370, 330},
    {8100, boxWidth(10)},
    {9450, boxWidth(17)},
}};

// Frame2: two rows of captioned boxes.
struct HeadPlace {
  int left, width, labelWidth;
  int row;
};
constexpr std::array<HeadPlace, 11> kHText01Places{{
    {120, boxWidth(8), 1050, 0},
    {2340, boxWidth(20), 2220, 0},
    {4710, boxWidth(20), 2220, 0},
    {7080, boxWidth(12), 1380, 0},
    {8610, boxWidth(4), 900, 0},
    {9660, boxWidth(2) + 90, 720, 0},
    {120, boxWidth(11), 1275, 1},
    {1545, boxWidth(6), 1080, 1},
    {2775, boxWidth(10), 1170, 1},
    {4095, boxWidth(11), 1275, 1},
    {5520, boxWidth(3), 435, 1},
}};
constexpr int headLabelTop(int row) { return 30 + row * 525; }
constexpr int headBoxTop(int row) { return 240 + row * 525; }

// A line: thirteen slots across, each holding an upper-row and/or a lower-row column.
struct Slot {
  int left, width;
};
constexpr std::array<Slot, 13> kSlots{{
    {360, 960}, {1365, 2745}, {4155, 1485}, {5685, 855}, {6585, 645}, {7275, 435}, {7755, 900},
    {8700, 390}, {9135, 390}, {9570, 1170}, {10785, 1320}, {12150, 855}, {13050, 1320},
}};
constexpr std::array<int, 20> kSlotOfColumn{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 10, 11, 12, 12};
constexpr int kUpperTop = 15, kLowerTop = 315;

// Frame3: F to L on the left, the totals block on the right.
constexpr std::array<GroupPlace, 7> kRText02Places{{
    {120, boxWidth(17)},
    {2145, boxWidth(17)},
    {4170, boxWidth(12)},
    {5670, boxWidth(4)},
    {6330, boxWidth(4)},
    {6990, boxWidth(4)},
    {7650, boxWidth(22)},
}};
struct SinglePlace {
  int left, width, row;
};
constexpr int kTotalsLeft = 10230, kQtyLeft = 10980, kGenkaLeft = 11895, kBaikaLeft = 13230;
constexpr std::array<SinglePlace, 8> kRText02Singles{{
    {kQtyLeft, boxWidth(7), 0},         // 21 合計数量
    {kQtyLeft, boxWidth(7), 1},         // 22 訂正後合計数量
    {kGenkaLeft, boxWidth(11), 0},      // 23 原価金額合計
    {kGenkaLeft, boxWidth(11), 1},      // 24 訂正後原価金額合計
    {kBaikaLeft, boxWidth(11), 0},      // 25 売価金額合計
    {kBaikaLeft, boxWidth(11), 1},      // 26 訂正後売価金額合計
    {kQtyLeft, 330, 2},                 // 27 伝票種類
    {kQtyLeft, boxWidth(10), 3},        // 28 請求日
}};

// Labels of the frames.
struct LabelRow {
  const char* container;
  int left, top, width;
  const char* text;
  form::Align align = form::Align::Left;
};
constexpr std::array<LabelRow, 16> kLabels{{
    {"Frame6", 120, 90, 960, "自社伝票№"},
    {"Frame5", 5760, rowTop(0) + 45, 2160, "有　[0：なし　1：あり]"},
    {"Frame5", 5760, rowTop(1) + 45, 2160, "無　[0：なし　1：あり]"},
    {"Frame3", kQtyLeft, 30, boxWidth(7), "数量", form::Align::Right},
    {"Frame3", kGenkaLeft, 30, boxWidth(11), "原価金額", form::Align::Right},
    {"Frame3", kBaikaLeft, 30, boxWidth(11), "売価金額", form::Align::Right},
    {"Frame3", kTotalsLeft, rowTop(0) + 45, 720, "合計"},
    {"Frame3", kTotalsLeft, rowTop(1) + 45, 720, "訂正合計"},
    {"Frame3", kTotalsLeft, rowTop(2) + 45, 720, "伝票種類"},
    {"Frame3", 11370, rowTop(2) + 45, 1500, "[1:1型　2:2型]"},
    {"Frame3", kTotalsLeft, rowTop(3) + 45, 720, "請求日"},
    {"Frame5", 5370, 30, 1200, "訂正区分"},
    {"Frame5", 8100, 30, 1170, "実納品日"},
    {"Frame3", 120, 30, 600, "F"},
    {"Frame3", 2145, 30, 600, "G"},
    {"Frame3", 4170, 30, 600, "H"},
}};

Control box(const char* name, int index, const char* container, int left, int top, int width, int cap,
            const char* tip, Align align = Align::Left) {
  return {.name = name, .index = index, .kind = Kind::TextBox, .rect = {left, top, width, kBoxHeight}, .tip = tip,
          .container = container, .font = kBoxFont, .maxBytes = cap, .align = align};
}

// What a screen reader says for a line box: its column heading and its line, as a clerk finds it
// on the screen (the headings stand once above the nine lines).
const char* lineBoxName(std::size_t col, int line) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int l = 0; l < kLines; ++l)
      for (const LineColumn& c : kMText01) v.push_back(std::string(c.title) + " " + kLineNumbers[l] + "行目");
    return v;
  }();
  return names[static_cast<std::size_t>(line) * kMText01.size() + col].c_str();
}

// What a screen reader says after a line's "一覧..." button's caption: its line, as for the boxes.
const char* lineButtonName(int line) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int l = 0; l < kLines; ++l) v.push_back(std::string(kLineNumbers[l]) + "行目");
    return v;
  }();
  return names[static_cast<std::size_t>(line)].c_str();
}

Control label(const char* container, int left, int top, int width, const char* text, Align align = Align::Left) {
  return {.name = "Label", .kind = Kind::Label, .rect = {left, top, width, kLabelHeight}, .text = text,
          .container = container, .align = align};
}

}  // namespace

const form::FormSpec& formSpec() { return kForm; }

std::vector<Control> controls() {
  std::vector<Control> c;
  int labels = 0;
  auto addLabel = [&](Control l) {
    l.index = labels++;  // every caption is an element of one array, so none needs a name of its own
    c.push_back(l);
  };

  for (const FrameRow& f : kFrames)
    c.push_back({.name = f.name, .kind = Kind::Frame, .rect = {0, f.top, kForm.width, f.height},
                 .flags = form::Borderless, .back = f.back});
  for (int i = 0; i < kLines; ++i)
    c.push_back({.name = "Frame1", .index = i, .kind = Kind::Frame,
                 .rect = {0, kLineTop + i * kLineHeight, kForm.width, kLineHeight}, .flags = form::Borderless,
                 .back = i % 2 == 1 ? kShadow : form::kNoColor});
  c.push_back({.name = "Frame3", .kind = Kind::Frame, .rect = {0, kLineTop + kLines * kLineHeight, kForm.width, kFrame3Height},
               .flags = form::Borderless, .back = kShadow});

  for (const LabelRow& l : kLabels) addLabel(label(l.container, l.left, l.top, l.width, l.text, l.align));

  // The own slip number box: tab index 0, then RText01 1-18 and HText01 19-29.
  c.push_back({.name = "Text1", .kind = Kind::TextBox, .rect = {1110, 45, boxWidth(8) + 90, kBoxHeight},
               .tip = "自社伝票№を入力します。", .container = "Frame6", .font = kBoxFont, .maxBytes = 8,
               .tabIndex = 0});

  for (std::size_t g = 0; g < kRText01.size(); ++g) {
    const BoxGroup& grp = kRText01[g];
    const GroupPlace& at = kRText01Places[g];
    if (grp.count > 1 && grp.first != kR1TeiseiAri)
      addLabel(label("Frame5", at.left, 30, at.width, grp.caption));
    for (int k = 0; k < grp.count; ++k) {
      const int b = grp.first + k;
      const bool hidden = grp.count == 3 && k == 0;
      const int row = hidden ? 0 : (grp.count == 3 ? k - 1 : k);
      const char* tip = b == kR1TeiseiAri ? kTipTeiseiAri : b == kR1TeiseiNashi ? kTipTeiseiNashi : grp.tip;
      Control x = box("RText01", b, "Frame5", at.left, rowTop(row), at.width, grp.cap, tip,
                      grp.first == kR1TeiseiAri ? Align::Center : Align::Left);
      x.tabIndex = 1 + b;
      // The two correction boxes share one heading; the caption beside each tells them apart.
      if (b == kR1TeiseiAri) x.label = "訂正区分 有";
      if (b == kR1TeiseiNashi) x.label = "訂正区分 無";
      if (hidden) x.flags = form::Hidden | form::Disabled;
      if (grp.first == kR1TeiseiAri) x.flags |= form::Number;  // the marks 0 and 1
      if (b == kR1JitsuNouhinDate) x.flags |= form::Digits;
      c.push_back(x);
    }
  }

  for (std::size_t b = 0; b < kHText01.size(); ++b) {
    const HeadPlace& at = kHText01Places[b];
    addLabel(label("Frame2", at.left, headLabelTop(at.row), at.labelWidth, kHText01[b].caption));
    Control x = box("HText01", static_cast<int>(b), "Frame2", at.left, headBoxTop(at.row), at.width,
                    kHText01[b].cap, kHText01[b].tip);
    x.tabIndex = 19 + static_cast<int>(b);
    // A date box is keyed in digits whatever its character kind: full-width ones would read as no date.
    if (b == kHHacchuDate || b == kHNouhinDate) x.flags |= form::Digits;
    c.push_back(x);
  }
  // Eleven buttons read "一覧...": each is heard with the label of what it looks up, as a line's
  // with its line.
  c.push_back({.name = "Command4", .kind = Kind::CommandButton, .rect = {1230, 225, 960, 315}, .text = "一覧...",
               .tip = "得意先一覧画面を開きます。", .container = "Frame2", .label = kHText01[0].caption});

  for (std::size_t col = 0; col < kMText01.size(); ++col) {
    const Slot& s = kSlots[kSlotOfColumn[col]];
    addLabel(label("Frame4", s.left, kMText01[col].upper ? 15 : 225, s.width, kMText01[col].title,
                   kMText01[col].right ? Align::Right : Align::Left));
  }
  for (int line = 0; line < kLines; ++line) {
    const char* frame = kLineFrames[line];
    addLabel(label(frame, 90, 195, 240, kLineNumbers[line]));
    for (std::size_t col = 0; col < kMText01.size(); ++col) {
      const LineColumn& lc = kMText01[col];
      const Slot& s = kSlots[kSlotOfColumn[col]];
      Control x = box("MText01", static_cast<int>(col) + 20 * line, frame, s.left, lc.upper ? kUpperTop : kLowerTop,
                      s.width, lc.cap, lc.tip, lc.right ? Align::Right : Align::Left);
      x.label = lineBoxName(col, line);
      if (lc.number) x.flags |= form::Number;
      c.push_back(x);
    }
    c.push_back({.name = "Command5", .index = line, .kind = Kind::CommandButton,
                 .rect = {kSlots[0].left, kLowerTop, kSlots[0].width, kBoxHeight}, .text = "一覧...",
                 .tip = "商品一覧画面を開きます。", .container = frame, .label = lineButtonName(line)});
  }

  for (std::size_t g = 0; g < 7; ++g) {
    const BoxGroup& grp = kRText02[g];
    const GroupPlace& at = kRText02Places[g];
    if (g >= 3) addLabel(label("Frame3", at.left, 30, at.width, grp.caption));
    for (int k = 0; k < grp.count; ++k)
      c.push_back(box("RText02", grp.first + k, "Frame3", at.left, rowTop(k), at.width, grp.cap, grp.tip));
  }
  for (std::size_t s = 0; s < kRText02Singles.size(); ++s) {
    const BoxGroup& grp = kRText02[7 + s];
    const SinglePlace& at = kRText02Singles[s];
    Control x = box("RText02", grp.first, "Frame3", at.left, rowTop(at.row), at.width, grp.cap, grp.tip,
                    grp.first <= kR2SlipType ? Align::Right : Align::Left);
    x.label = grp.caption;  // a total is read by its row and column together, as its name says
    if (grp.first <= kR2SlipType) x.flags |= form::Number;  // the totals and the slip type
    if (grp.first == kR2SeikyuDate) x.flags |= form::Digits;
    c.push_back(x);
  }

  for (const ButtonRow& b : kButtons)
    c.push_back({.name = b.name, .index = b.index, .kind = Kind::CommandButton, .rect = {b.left, 30, b.width, 330},
                 .text = b.caption, .tip = b.tip, .container = "Frame6", .label = b.label});

  // The banner over the middle lines while a save runs.
  c.push_back({.name = "Text2", .kind = Kind::Label, .rect = {0, 4740, kForm.width, 540}, .text = "登録中です。",
               .font = kBannerFont, .flags = form::Hidden, .align = Align::Center, .back = 0x00C0FFC0,
               .fore = 0x000000FF});
  c.push_back({.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 300}});
  return c;
}

std::vector<form::MenuItem> menus() {
  return {
      {.name = "MENU_File", .caption = "ファイル(&F)"},
      {.name = "MENU_Save", .caption = "登録(&W)", .parent = "MENU_File", .shortcut = "Ctrl+W"},
      {.name = "MENU_Print", .caption = "印刷(&P)", .parent = "MENU_File", .shortcut = "Ctrl+P"},
      {.name = "MENU_New", .caption = "新規(&N)", .parent = "MENU_File", .shortcut = "Ctrl+N"},
      {.name = "MENU_Delete", .caption = "削除(&D)", .parent = "MENU_File", .shortcut = "Ctrl+D"},
      {.name = "MENU_FileSep", .caption = "-", .parent = "MENU_File"},
      {.name = "MENU_Close", .caption = "閉じる(&X)", .parent = "MENU_File"},
      {.name = "MENU_Tool", .caption = "ツール(&T)"},
      {.name = "MENU_PrintInfo", .index = 0, .caption = "1型 印刷設定(&O)...", .parent = "MENU_Tool"},
      {.name = "MENU_PrintInfo", .index = 1, .caption = "2型 印刷設定(&P)...", .parent = "MENU_Tool"},
      {.name = "MENU_ChangeCode", .caption = "自社伝票№変更(&C)...", .parent = "MENU_Tool", .flags = form::Hidden},
      {.name = "MENU_Help", .caption = "ヘルプ(&H)"},
      {.name = "MENU_HelpShow", .caption = "ヘルプ(&H)", .parent = "MENU_Help"},
      {.name = "MENU_HelpSep", .caption = "-", .parent = "MENU_Help"},
      {.name = "MENU_About", .caption = "バージョン情報(&V)...", .parent = "MENU_Help"},
  };
}

}  // namespace slipform
