/*
 * Builds the product window's controls and editor settings from the rows of kBoxes. The position
 * of a row serves as control index, box number and settings item at once, so the rows cannot be
 * reordered on their own. controls() places a label and a text box for each row before the shared
 * editor adds its own controls.
 */
#include "product_ledger/ui/form_tables.h"

#include "common/ledger/editor_form.h"

namespace productform {
namespace {

using form::Align;
using form::Control;
using form::Kind;
using ledger::editorBoxTab;
using ledger::kEditorBoxFont;

constexpr form::FormSpec kForm = ledger::editorFormSpec("Pratmoor", 9300, 4605);

}  // namespace

const form::FormSpec& formSpec() { return kForm; }

std::vector<Control> controls() {
  std::vector<Control> c;
  for (int i = 0; i < kBoxCount; ++i) {
    const BoxRow& b = kBoxes[static_cast<std::size_t>(i)];
    // The label sits centred beside its box: for a top of 780 it spans 810 to 1065 within 780 to
    // 1095, and it ends at 1680, 60 twips short of the box. Its tab index is one below the box's.
    c.push_back({.name = "Label1", .index = i, .kind = Kind::Label, .rect = {120, b.top + 30, kBoxLeft - 180, 255},
                 .text = b.label, .font = kEditorBoxFont, .tabIndex = editorBoxTab(i) - 1});
    // The cap here counts bytes; the limit in characters travels separately through editorBoxes().
    c.push_back({.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {kBoxLeft, b.top, b.width, 315},
                 .tip = b.tip, .font = kEditorBoxFont, .maxBytes = b.cap, .tabIndex = editorBoxTab(i),
                 .flags = b.right ? form::Number : 0u, .align = b.right ? Align::Right : Align::Left});
  }
  ledger::addEditorControls(c,
                            {.nextTip = "商品№順で次の商品を呼び出します。",
                             .previousTip = "商品№順で前の商品を呼び出します。",
                             .listTip = "商品一覧画面を開きます。"},
                            {.listWidth = 1335, .saveLeft = 6180, .closeLeft = 7710, .width = 1455},
                            {kBoxLeft, 450, 2400, 255}, {0, 1800, 9300, 540});
  return c;
}

std::vector<form::MenuItem> menus() { return ledger::editorMenus("商品№変更(&C)...", "MENU_HELP1", "MENU_HELP_SUB"); }

std::vector<ledger::EditorBox> editorBoxes() {
  std::vector<ledger::EditorBox> boxes;
  // Box i takes its IME mode and character kind from item i.
  for (std::size_t i = 0; i < kBoxes.size(); ++i)
    boxes.push_back({.maxChars = kBoxes[i].maxChars, .cleared = kBoxes[i].cleared, .item = static_cast<int>(i)});
  return boxes;
}

}  // namespace productform
