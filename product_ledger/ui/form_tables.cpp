#include "product_ledger/ui/form_tables.h"

namespace productform {
namespace {

using form::Align;
using form::Control;
using form::Kind;

constexpr form::Font kBoxFont{"ＭＳ ゴシック", 9.75};
constexpr form::Font kBannerFont{"ＭＳ ゴシック", 20.25, true};

constexpr form::FormSpec kForm{
    .name = "SFrm_Main",
    .caption = "Pratmoor",
    .width = 9300,
    .height = 4605,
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
// Tab order: box 0, ▼, ▲, 一覧, boxes 1 to 10, 登録, 閉じる, 新規. Labels take the index just
// before their box, so that their access key leads there.
constexpr int boxTab(int box) { return box == 0 ? 1 : 2 * (3 + box) + 1; }
constexpr std::array<ButtonRow, 6> kButtons{{
    {"Command2", 0, "▼", "商品№順で次の商品を呼び出します。", 2820, 60, 915, 3},
    {"Command2", 1, "▲", "商品№順で前の商品を呼び出します。", 3780, 60, 915, 5},
    {"Command4", -1, "一覧...", "商品一覧画面を開きます。", 4740, 60, 1335, 7},
    {"Command1", -1, "登録", "入力内容を登録します。", 6180, 60, 1455, 100},
    {"Command3", -1, "閉じる", "プログラムを終了します。", 7710, 60, 1455, 102},
    {"Command5", -1, "新規", "新規入力状態にします。", 7710, 450, 1455, 104},
}};

}  // namespace

const form::FormSpec& formSpec() { return kForm; }

std::vector<Control> controls() {
  std::vector<Control> c;
  for (int i = 0; i < kBoxCount; ++i) {
    const BoxRow& b = kBoxes[static_cast<std::size_t>(i)];
    c.push_back({.name = "Label1", .index = i, .kind = Kind::Label, .rect = {120, b.top + 30, kBoxLeft - 180, 255},
                 .text = b.label, .font = kBoxFont, .tabIndex = boxTab(i) - 1});
    c.push_back({.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {kBoxLeft, b.top, b.width, 315},
                 .tip = b.tip, .font = kBoxFont, .maxBytes = b.cap, .tabIndex = boxTab(i),
                 .align = b.right ? Align::Right : Align::Left});
  }
  for (const ButtonRow& b : kButtons)
    c.push_back({.name = b.name, .index = b.index, .kind = Kind::CommandButton, .rect = {b.left, b.top, b.width, 330},
                 .text = b.caption, .tip = b.tip, .font = kBoxFont, .tabIndex = b.tabIndex});
  c.push_back({.name = "Label2", .kind = Kind::Label, .rect = {kBoxLeft, 450, 2400, 255}, .font = kBoxFont});
  c.push_back({.name = "Text2", .kind = Kind::Label, .rect = {0, 1800, 9300, 540}, .text = "登録中です。",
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
      {.name = "MENU_ChangeCode", .caption = "商品№変更(&C)...", .parent = "MENU_Tool", .flags = form::Disabled},
      {.name = "MENU_Help", .caption = "ヘルプ(&H)"},
      {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "MENU_Help"},
      {.name = "MENU_HelpSep", .caption = "-", .parent = "MENU_Help"},
      {.name = "MENU_HELP_SUB", .caption = "バージョン情報(&V)...", .parent = "MENU_Help"},
  };
}

}  // namespace productform
