/*
 * Runs the batch printing window: the clerk's choices become a request, and Fnc_RunBatchPrint
 * carries it out through callbacks into this form. Form_Load has to succeed first, because it
 * reads the settings record and creates the range entry that Cmd_Print_Click uses. During a run
 * the stop callback pumps events, so a click on the close button or a closing of the window can
 * arrive in the middle; Gbl_PrintStop and quit_ carry that back to the batch. Quitting in mid-run
 * is completed by Cmd_Print_Click once the batch has returned, quitting at rest by Form_Unload.
 */
#include "batch_print/app/main_window.h"

#include <QApplication>
#include <QProgressBar>
#include <QRadioButton>
#include <array>

#include "batch_print/app/print_message_dialog.h"
#include "batch_print/app/print_position_dialog.h"
#include "batch_print/batch_run.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/foundation/ui/run_window.h"
#include "common/slipprint/ui/option_print.h"
#include "common/foundation/ui/help_menu.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"

// Keeps a second run from starting: Cmd_Print_Click returns at once while it is true. Nothing here
// assigns it after this initial false; it is handed to the runwin calls.
bool Gbl_PrintBusy = false;
// Asks the run to stop. It is cleared on load and before each run, and the batch reads it through
// the stopRequested callback.
bool Gbl_PrintStop = false;

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::FormSpec kForm = runwin::formSpec("Ostravel", 5520, 3975, {.face = "ＭＳ ゴシック", .size = 9});

constexpr form::Font kCtl{.face = "ＭＳ ゴシック", .size = 9.75};
constexpr char kRangeTip[] = "検索範囲を入力します。";
constexpr char kKindTip[] = "発行区分を選択します。";

// Rects are in twips, and a control with a container is placed relative to that frame: Txt_Range
// at top 615 lies at 120 + 615 = 735 in the window. Controls sharing a name are told apart by
// their index. The status bar ends at 3615 + 360 = 3975, the height given in kForm, so the two
// have to change together.
const std::array<Control, 18> kControls{{
    {.name = "Fram_PrintRange", .kind = Kind::Frame, .rect = {120, 120, 5295, 1095}, .text = "印刷範囲指定",
     .font = kCtl, .tabIndex = 0},
    {.name = "Lbl_Name", .index = 0, .kind = Kind::Label, .rect = {240, 315, 1260, 255}, .text = "検索項目(&S):",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 1},
    {.name = "Cmb_SearchItem", .kind = Kind::ComboBoxList, .rect = {1560, 240, 1695, 315},
     .tip = "検索項目を選択します。", .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 2},
    {.name = "Lbl_Name", .index = 1, .kind = Kind::Label, .rect = {240, 660, 1260, 255}, .text = "範囲(&R):",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 3},
    {.name = "Txt_Range", .index = 0, .kind = Kind::TextBox, .rect = {1560, 615, 1250, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 4, .imeMode = 3},
    {.name = "Lbl_Wave", .kind = Kind::Label, .rect = {2880, 682, 300, 255}, .text = "～",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 5},
    {.name = "Txt_Range", .index = 1, .kind = Kind::TextBox, .rect = {3240, 615, 1250, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 6, .imeMode = 3},
    {.name = "Fram_DenpyoType", .kind = Kind::Frame, .rect = {120, 1320, 5295, 615}, .text = "伝票種別", .font = kCtl,
     .tabIndex = 7},
    {.name = "Opt_DenpyoType", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 1455, 255},
     .text = "全て(&L)", .tip = kKindTip, .container = "Fram_DenpyoType", .font = kCtl, .tabIndex = 8,
     .flags = form::Checked},
    {.name = "Opt_DenpyoType", .index = 1, .kind = Kind::OptionButton, .rect = {1800, 240, 1695, 255},
     .text = "1型のみ(&O)", .tip = kKindTip, .container = "Fram_DenpyoType", .font = kCtl, .tabIndex = 9},
    {.name = "Opt_DenpyoType", .index = 2, .kind = Kind::OptionButton, .rect = {3600, 240, 1575, 255},
     .text = "2型のみ(&W)", .tip = kKindTip, .container = "Fram_DenpyoType", .font = kCtl, .tabIndex = 10},
    {.name = "Fram_NewOrAgain", .kind = Kind::Frame, .rect = {120, 2040, 5295, 615}, .text = "発行区分", .font = kCtl,
     .tabIndex = 11},
    {.name = "Opt_NewOrAgain", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 1695, 255},
     .text = "新規発行(&N)", .tip = kKindTip, .container = "Fram_NewOrAgain", .font = kCtl, .tabIndex = 12,
     .flags = form::Checked},
    {.name = "Opt_NewOrAgain", .index = 1, .kind = Kind::OptionButton, .rect = {2040, 240, 1575, 255},
     .text = "再発行(&A)", .tip = kKindTip, .container = "Fram_NewOrAgain", .font = kCtl, .tabIndex = 13},
    {.name = "Cmd_Print", .kind = Kind::CommandButton, .rect = {2160, 2760, 1575, 375}, .text = "印刷",
     .tip = "印刷を実行します。", .font = kCtl, .tabIndex = 14},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3840, 2760, 1575, 375}, .text = "閉じる",
     .tip = "プログラムを終了します。", .font = kCtl, .tabIndex = 15},
    {.name = "PBar_Print", .kind = Kind::ProgressBar, .rect = {120, 3240, 5295, 255}, .tabIndex = 16,
     .flags = form::Hidden},
    {.name = "SBar_Bottom", .kind = Kind::StatusBar, .rect = {0, 3615, 5520, 360}, .tabIndex = 17},
}};

// The click handlers branch on these indexes (0 and 99 under the file menu, 0, 1, 3 and 4 under
// the tool menu), so renumbering an entry means changing its handler too. A caption of a single
// dash is a separator and needs no handling.
const std::array<MenuItem, 16> kMenus{{
    {.name = "Mnu_File", .caption = "ファイル(&F)"},
    {.name = "Mnu_File_Sub", .index = 0, .caption = "印刷(&P)", .parent = "Mnu_File", .shortcut = "Ctrl+P"},
    {.name = "Mnu_File_Sub", .index = 1, .caption = "-", .parent = "Mnu_File"},
    {.name = "Mnu_File_Sub", .index = 99, .caption = "閉じる(&X)", .parent = "Mnu_File"},
    {.name = "Mnu_Tool", .caption = "ツール(&T)"},
    {.name = "Mnu_Tool_Sub", .index = 0, .caption = "1型 レイアウト設定(&R)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub", .index = 1, .caption = "1型 印刷設定(&O)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub", .index = 2, .caption = "-", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub", .index = 3, .caption = "2型 レイアウト設定(&S)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub", .index = 4, .caption = "2型 印刷設定(&P)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Help", .caption = "ヘルプ(&H)"},
    {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "Mnu_Help"},
    {.name = "MENU_H1", .caption = "-", .parent = "Mnu_Help"},
    {.name = "Mnu_Help_Sub", .index = 0, .caption = "バージョン情報(&V)...", .parent = "Mnu_Help"},
}};

// The stops of the Enter walk in tab order; an option group is one stop, reached at its chosen
// button.
struct Stop {
  const char16_t* name;
  int index;  // -1: no array; -2: an option group
};
// The order here is the order of the walk, which goes on from Cmd_Cancel to the search item again.
// Labels and frames are left out, as they take no input.
constexpr std::array<Stop, 7> kEnterOrder{{{u"Cmb_SearchItem", -1},
                                           {u"Txt_Range", 0},
                                           {u"Txt_Range", 1},
                                           {u"Opt_DenpyoType", -2},
                                           {u"Opt_NewOrAgain", -2},
                                           {u"Cmd_Print", -1},
                                           {u"Cmd_Cancel", -1}}};

// Everything the idle/busy display switches (the close button stays enabled as the stop button).
constexpr std::array<const char16_t*, 10> kSwitched{u"Fram_PrintRange", u"Lbl_Name",        u"Cmb_SearchItem",
                                                     u"Txt_Range",       u"Lbl_Wave",        u"Fram_DenpyoType",
                                                     u"Opt_DenpyoType",  u"Fram_NewOrAgain", u"Opt_NewOrAgain",
                                                     u"Cmd_Print"};

}  // namespace

// The controls and menus are built before the handlers are attached to them by name. The range
// entry is not made here but in Form_Load, so the form is not ready to print after construction
// alone.
SFrm_Main::SFrm_Main(const QString& exePath) : Form(kForm), exePath_(exePath) {
  build(kControls);
  buildMenu(kMenus);
  on("Cmd_Print").click = [this](int) { Cmd_Print_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Mnu_File_Sub").click = [this](int i) { Mnu_File_Sub_Click(i); };
  on("Mnu_Tool_Sub").click = [this](int i) { Mnu_Tool_Sub_Click(i); };
  on("MENU_HELP1").click = [this](int) { MENU_HELP1_Click(); };
  on("Mnu_Help_Sub").click = [this](int i) { Mnu_Help_Sub_Click(this, i); };
}

// Each early return leaves entry_ empty, so neither rangeEntry() nor Cmd_Print_Click may be used
// unless this ran to its end.
void SFrm_Main::Form_Load() {
  if (!Fnc_StartMainWindow(*this, exePath_, {.products = true, .customers = true, .slips = true})) return;
  Fnc_WriteKanri2Default();
  // Without this record there would be nothing valid in printAll_ to write back at exit, so a
  // failed read ends the program instead of going on.
  if (!Fnc_ReadKanri(Kanri2Rec_PrintAll, printAll_, kFileKanri2)) {
    plat::msgBox("伝票印刷全体設定ファイルがオープンできません。", plat::MsgIcon::Critical);
    Fnc_CloseAllFiles();
    endProgram();
    return;
  }
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  // Made in place on the finished form; the optional exists because this cannot happen in the
  // constructor.
  entry_.emplace(*this, slipSearchItems(), kSlipSearchStartRow);
  ctl<QRadioButton>(u"Opt_DenpyoType", 0)->setChecked(true);
  ctl<QRadioButton>(u"Opt_NewOrAgain", 0)->setChecked(true);
  Gbl_PrintStop = false;
  // The key assignment has to be loaded before Fnc_SetFKeyDisp builds the captions from it. That
  // call comes last so that its caption, with the key, is the one left on Cmd_Cancel after the
  // idle display has been set.
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_SetControlEnabled(true);
  Fnc_SetFKeyDisp();
}

bool SFrm_Main::Fnc_SetFKeyDisp() {
  setText(u"Cmd_Print", QString::fromStdString(Fnc_FKeyCaption("印刷", Gbl_FKey, kFKeyPrint)));
  setText(u"Cmd_Cancel", QString::fromStdString(Fnc_FKeyCaption("閉じる", Gbl_FKey, kFKeyClose)));
  return true;
}

// The close button has two roles: 閉じる at rest and 中断 during a run. It is missing from kSwitched on
// purpose, since disabling it would take away the way to stop.
void SFrm_Main::Fnc_SetControlEnabled(bool idle) {
  runwin::showIdle(*this, idle, idle ? QString("閉じる") : QString("中断"), kSwitched, {u"Mnu_File", u"Mnu_Tool", u"Mnu_Help"},
                   Gbl_PrintBusy);
}

// Finds the stop that holds the focus, then tries the following ones in turn until one is visible
// and enabled. Returns false if none is.
bool SFrm_Main::Fnc_NextControlFocus() {
  auto widgetOf = [this](const Stop& s) -> QWidget* {
    if (s.index != -2) return find(s.name, s.index);
    for (int i : indexes(s.name))
      if (ctl<QRadioButton>(s.name, i)->isChecked()) return find(s.name, i);
    // With no button of the group chosen, its first one stands for the group.
    return find(s.name, indexes(s.name).front());
  };
  QWidget* focused = QApplication::focusWidget();
  int at = -1;
  for (std::size_t k = 0; k < kEnterOrder.size(); ++k) {
    const Stop& s = kEnterOrder[k];
    // The focus on any button of a group counts as being at that group, even if the button is not
    // the chosen one.
    if (s.index == -2) {
      for (int i : indexes(s.name))
        if (find(s.name, i) == focused) at = static_cast<int>(k);
    } else if (find(s.name, s.index) == focused) {
      at = static_cast<int>(k);
    }
  }
  // One round at most: with nothing that can take the focus the walk stops.
  for (std::size_t step = 1; step <= kEnterOrder.size(); ++step) {
    // Unsigned wrap-around makes the unknown position work: at = -1 plus step 1 gives 0, the first
    // stop. From Cmd_Cancel, at = 6, step 1 gives 7 % 7 = 0, the first stop again.
    QWidget* w = widgetOf(kEnterOrder[(static_cast<std::size_t>(at) + step) % kEnterOrder.size()]);
    if (w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

// The three actions passed last are the focus walk, the print click and the cancel click, so a key
// takes the same path as the button, with the same busy check.
void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  runwin::keyDown(keyCode, Gbl_FKey,
                  {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext,
                   kFKeyInsertLine, kFKeyClose},
                  {}, Gbl_PrintBusy,
                  {[this] { Fnc_NextControlFocus(); }, [this] { Cmd_Print_Click(); }, [this] { Cmd_Cancel_Click(); }});
}

void SFrm_Main::Cmd_Cancel_Click() { runwin::cancelClick(*this, Gbl_PrintBusy, Gbl_PrintStop); }

// When closeQuestion returns false nothing is saved or closed here. During a run the files are
// still in use by the batch, so a "Yes" is kept in quit_ and Cmd_Print_Click does this work later.
void SFrm_Main::Form_Unload(bool& cancel) {
  if (!runwin::closeQuestion({kMsgQuitWhilePrinting, kMsgQuitProgram}, {Gbl_PrintBusy, Gbl_PrintStop, quit_}, cancel))
    return;
  // Has to come before Fnc_CloseAllFiles, which ends the use of the files.
  Fnc_WriteKanri(Kanri2Rec_PrintAll, printAll_, kFileKanri2);
  Fnc_CloseAllFiles();
}

// Collects the request, runs the batch to its end and then completes a quit asked for meanwhile.
// The busy check is needed because events are pumped during the run, so this can be entered again
// from the menu or a key.
void SFrm_Main::Cmd_Print_Click() {
  if (Gbl_PrintBusy) return;
  // Left over from an earlier run, either flag would end the new one early.
  Gbl_PrintStop = false;
  quit_ = false;
  auto option = [this](const char16_t* name, int i) { return ctl<QRadioButton>(name, i)->isChecked(); };
  // Ctrl+P or the print key can start the run with the focus still in a range box, so the box is
  // settled before from() and to() are read.
  entry_->settleFocusedBox();
  BatchRequest req;
  req.table = entry_->index();
  req.lower = entry_->from();
  req.upper = entry_->to();
  // 0 is new issue, 1 is reissue; 2 results if neither button is chosen.
  req.issueFilter = option(u"Opt_NewOrAgain", 0) ? 0 : option(u"Opt_NewOrAgain", 1) ? 1 : 2;
  // 0 stands for all types and is also the fallback when no button is chosen.
  req.types = option(u"Opt_DenpyoType", 1) ? 1 : option(u"Opt_DenpyoType", 2) ? 2 : 0;
  auto* bar = ctl<QProgressBar>(u"PBar_Print");
  BatchDisplay d;
  d.confirm = [this](const std::string& type, const std::string& text) {
    return confirmHook ? confirmHook(type, text) : Fnc_ShowPrintMessage(this, type, text);
  };
  d.setControlEnabled = [this](bool idle) { Fnc_SetControlEnabled(idle); };
  // A max of 0 or less keeps the range already set and moves the bar alone: (0, 50) followed by
  // (10, 0) shows 10 of 50.
  d.progress = [bar](int value, int max) {
    if (max > 0) bar->setRange(0, max);
    bar->setValue(value);
  };
  d.status = [this](const std::string& s) { setStatusText(QString::fromStdString(s)); };
  // The events are pumped before the flag is read, so that a click on 中断 still waiting in the
  // queue is handled first and counts at this very check.
  d.stopRequested = [] {
    plat::pumpEvents(false);
    return Gbl_PrintStop;
  };
  d.quitting = [this] { return quit_; };
  Fnc_RunBatchPrint(req, d);
  // Set while the batch was running, when Form_Unload left the files open. The batch has returned,
  // so the record can be written and the files closed, in the same order as there.
  if (quit_) {
    Fnc_WriteKanri(Kanri2Rec_PrintAll, printAll_, kFileKanri2);
    Fnc_CloseAllFiles();
    endProgram();
  }
}

void SFrm_Main::Mnu_File_Sub_Click(int index) {
  if (index == 0) Cmd_Print_Click();
  else if (index == 99) unload();
}

// Gbl_PrintType has to be set before the dialog opens, because the layout dialog picks its record
// and title by it. Index 4, for example, sets 1 and opens the print settings of 2型.
void SFrm_Main::Mnu_Tool_Sub_Click(int index) {
  switch (index) {
    case 0:
    case 3:
      Gbl_PrintType = index == 0 ? 0 : 1;
      SFrm_Option_PrtCoord::open(this);
      break;
    case 1:
    case 4:
      Gbl_PrintType = index == 1 ? 0 : 1;
      SFrm_Option_Print::open(this);
      break;
    default: break;
  }
}

void SFrm_Main::MENU_HELP1_Click() { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); }
