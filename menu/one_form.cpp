/*
 * Builds a form holding one control of each kind in its table and ends the program as soon as that
 * form loads.
 */
#include "menu/one_form.h"

namespace {

using form::Control;
using form::Kind;

// Each row uses a different Kind, so build() has to create twelve kinds of control in one pass. A
// row that is removed takes its kind out of that pass.
constexpr Control kControls[] = {
    {.name = "ProgressBar1", .kind = Kind::ProgressBar, .rect = {120, 120, 2400, 255}},
    {.name = "TabStrip1", .kind = Kind::TabStrip, .rect = {120, 480, 2400, 600}, .text = "Tab1"},
    {.name = "List1", .kind = Kind::ListBox, .rect = {120, 1200, 1200, 600}},
    {.name = "Combo1", .kind = Kind::ComboBoxEdit, .rect = {1440, 1200, 1200, 300}, .text = "Combo1"},
    {.name = "Option1", .kind = Kind::OptionButton, .rect = {120, 1920, 1200, 255}, .text = "Option1"},
    {.name = "Check1", .kind = Kind::CheckBox, .rect = {1440, 1920, 1200, 255}, .text = "Check1"},
    {.name = "Command1", .kind = Kind::CommandButton, .rect = {120, 2280, 1200, 375}, .text = "Command1"},
    {.name = "Frame1", .kind = Kind::Frame, .rect = {1440, 2280, 1200, 600}, .text = "Frame1"},
    {.name = "Text1", .kind = Kind::TextBox, .rect = {120, 2760, 1200, 300}, .text = "Text1"},
    {.name = "Line1", .kind = Kind::Line, .rect = {120, 3180, 2400, 0}},
    {.name = "Label1", .kind = Kind::Label, .rect = {120, 3300, 1200, 255}, .text = "Label1"},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 300}},
};

// CommonDialog1 (the file and colour dialogs) has no window of its own until it is opened.
constexpr form::FormSpec kSpec{.name = "Form1", .caption = "Form1", .width = 4800, .height = 3900};

}  // namespace

Form1::Form1() : Form(kSpec) { build(kControls); }

// The controls already exist here, because the constructor builds them before the form can load.
// Nothing waits for input: loading goes straight to endProgram.
void Form1::Form_Load() { endProgram(0); }
