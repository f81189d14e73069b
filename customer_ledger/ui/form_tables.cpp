/*
 * Expands the kBoxes table into the lists the customer window is built from: controls, menus and
 * editor box settings. A box's position in the table is its index everywhere, so controls() and
 * editorBoxes() must both walk the rows in table order. SFrm_Main's constructor passes all of
 * these on to the editor window.
 */
#include "customer_ledger/ui/form_tables.h"

#include "common/ledger/editor_form.h"

namespace customerform {
namespace {

using form::Control;
using form::Kind;
using ledger::editorBoxTab;
using ledger::kEditorBoxFont;

constexpr form::FormSpec kForm = ledger::editorFormSpec("Dornhelm", 10155, 7620);

}  // namespace

const form::FormSpec& formSpec() { return kForm; }

std::vector<Control> controls() {
  std::vector<Control> c;
  for (int i = 0; i < kBoxCount; ++i) {
    const BoxRow& b = kBoxes[static_cast<std::size_t>(i)];
    if (*b.label) {
      // Labels in the left column stop 60 twips short of the shared box edge at 1800, so one at
      // 120 is 1800 - 120 - 60 = 1620 wide. A label further right stops 60 short of its own box:
      // box 16 gets 3840 - 2760 - 60 = 1020.
      const int width = (i == 0 || b.labelLeft == 120 ? 1800 : b.left) - b.labelLeft - 60;
      c.push_back({.name = "Label1", .index = i, .kind = Kind::Label, .rect = {b.labelLeft, b.top + 30, width, 255},
                   .text = b.label, .font = kEditorBoxFont, .tabIndex = editorBoxTab(i) - 1});
    }
    c.push_back({.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {b.left, b.top, b.width, 315},
                 .tip = b.tip, .font = kEditorBoxFont, .maxBytes = b.cap, .tabIndex = editorBoxTab(i),
                 .flags = b.number ? form::Number : 0u});
  }
  c.push_back({.name = "Label3", .kind = Kind::Label, .rect = {2160, 2880, 1800, 255}, .text = "[1:1型　2:2型]",
               .font = kEditorBoxFont});
  ledger::addEditorControls(c,
                            {.nextTip = "得意先№順で次の得意先を呼び出します。",
                             .previousTip = "得意先№順で前の得意先を呼び出します。",
                             .listTip = "得意先一覧画面を開きます。"},
                            {.listWidth = 1575, .saveLeft = 6900, .closeLeft = 8520, .width = 1575},
                            {1800, 480, 2400, 255}, {0, 3540, 10095, 540});
  return c;
}

std::vector<form::MenuItem> menus() {
  return ledger::editorMenus("得意先№変更(&C)...", "MENU_HelpShow", "MENU_About");
}

std::vector<ledger::EditorBox> editorBoxes() {
  std::vector<ledger::EditorBox> boxes;
  for (const BoxRow& b : kBoxes) boxes.push_back({.maxChars = b.maxChars, .cleared = b.cleared, .item = b.item});
  return boxes;
}

}  // namespace customerform
