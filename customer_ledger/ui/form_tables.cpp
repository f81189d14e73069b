#include "customer_ledger/ui/form_tables.h"

namespace customerform {
namespace {

using form::Align;
using form::Control;
using form::Kind;

constexpr form::Font kBoxFont{"ＭＳ ゴシック", 9.75};
constexpr form::Font kBannerFont{"ＭＳ ゴシック", 20.25, true};

constexpr form::FormSpec kForm{
    .name = "SFrm_Main",
    .caption = "Dornhelm",
    .width = 10155,
    .height = 7620,
    .border = form::Border::FixedSingle,
    .minButton = true,
    .maxButton = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterScreen,
    .font = {"ＭＳ Ｐゴシック", 9.75},
};

struct ButtonRow {
  const char* name;
  int index;
  const char* caption;
  const char* tip;
  int left, top, width;
  int tabIndex;
};
// Tab order: box 0, ▼, ▲, 一覧, boxes 1 to 23, 登録, 閉じる, 新規. Labels take the index just
// before their box, so that their access key leads there.
constexpr int boxTab(int box) { return box == 0 ? 1 : 2 * (3 + box) + 1; }
constexpr std::array<ButtonRow, 6> kButtons{{
    {"Command2", 0, "▼", "得意先№順で次の得意先を呼び出します。", 2820, 60, 915, 3},
    {"Command2", 1, "▲", "得意先№順で前の得意先を呼び出します。", 3780, 60, 915, 5},
    {"Command4", -1, "一覧...", "得意先一覧画面を開きます。", 4740, 60, 1575, 7},
    {"Command1", -1, "登録", "入力内容を登録します。", 6900, 60, 1575, 100},
    {"Command3", -1, "閉じる", "プログラムを終了します。", 8520, 60, 1575, 102},
    {"Command5", -1, "新規", "新規入力状態にします。", 8520, 450, 1575, 104},
}};

}  // namespace

const form::FormSpec& formSpec() { return kForm; }

std::vector<Control> controls() {
  std::vector<Control> c;
  for (int i = 0; i < kBoxCount; ++i) {
    const BoxRow& b = kBoxes[static_cast<std::size_t>(i)];
    if (*b.label) {
      const int width = (i == 0 || b.labelLeft == 120 ? 1800 : b.left) - b.labelLeft - 60;
      c.push_back({.name = "Label1", .index = i, .kind = Kind::Label, .rect = {b.labelLeft, b.top + 30, width, 255},
                   .text = b.label, .font = kBoxFont, .tabIndex = boxTab(i) - 1});
    }
    c.push_back({.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {b.left, b.top, b.width, 315},
                 .tip = b.tip, .font = kBoxFont, .maxBytes = b.cap, .tabIndex = boxTab(i)});
  }
  c.push_back({.name = "Label3", .kind = Kind::Label, .rect = {2160, 2880, 1800, 255}, .text = "[1:1型　2:2型]",
               .font = kBoxFont});
  for (const ButtonRow& b : kButtons)
    c.push_back({.name = b.name, .index = b.index, .kind = Kind::CommandButton, .rect = {b.left, b.top, b.width, 330},
                 .text = b.caption, .tip = b.tip, .font = kBoxFont, .tabIndex = b.tabIndex});
  c.push_back({.name = "Label2", .kind = Kind::Label, .rect = {1800, 480, 2400, 255}, .font = kBoxFont});
  c.push_back({.name = "Text2", .kind = Kind::Label, .rect = {0, 3540, 10095, 540}, .text = "登録中です。",
               .font = kBannerFont, .flags = form::Hidden, .align = Align::Center, .back = 0x00C0FFC0,
               .fore = 0x000000FF});
  c.push_back({.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 375}});
  return c;
}

std::vector<form::MenuItem> menus() {
  return {
      {.name = "MENU_File", .caption = "ファイル(&F)"},
      {.name = "MENU_Save", .caption = "登録(&W)", .parent = "MENU_File", .shortcut = "Ctrl+W"},
      {.name = "MENU_New", .caption = "新規(&N)", .parent = "MENU_File", .shortcut = "Ctrl+N"},
      {.name = "MENU_FileSep", .caption = "-", .parent = "MENU_File"},
      {.name = "MENU_Close", .caption = "閉じる(&X)", .parent = "MENU_File"},
      {.name = "MENU_Tool", .caption = "ツール(&T)"},
      {.name = "MENU_ChangeCode", .caption = "得意先№変更(&C)...", .parent = "MENU_Tool", .flags = form::Disabled},
      {.name = "MENU_Help", .caption = "ヘルプ(&H)"},
      {.name = "MENU_HelpShow", .caption = "ヘルプ(&H)", .parent = "MENU_Help"},
      {.name = "MENU_HelpSep", .caption = "-", .parent = "MENU_Help"},
      {.name = "MENU_About", .caption = "バージョン情報(&V)...", .parent = "MENU_Help"},
  };
}

}  // namespace customerform
