/*
 * Drives the invoice program's window: tables describe the controls and menus, the constructor
 * wires their events, and loading fills the key tables, puts an interrupted layout registering
 * back and sets both dates to today. A print click passes the four range texts to
 * invoice::runInvoices with the window itself as host; the run calls back to pump events, show
 * progress and ask whether to stop or quit. Gbl_PrintBusy, Gbl_PrintStop and quit_ carry the state
 * between that blocking call and the clicks and keys handled during it.
 */
#include "invoice/app/main_window.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QProgressBar>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/foundation/ui/run_window.h"
#include "common/index/ui/help_dialogs.h"
#include "invoice/default_layout.h"
#include "common/foundation/ui/help_menu.h"
#include "invoice/app/layout_settings_window.h"
#include "invoice/app/printer_window.h"
#include "invoice/app/tax_calc_window.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_loader.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"
#include "platform/print/page.h"

// Refuses a second run in Cmd_Print_Click and tells the key, cancel and close handling whether a
// run is going.
bool Gbl_PrintBusy = false;
// Cleared at loading and before each run; the run polls it through stopRequested().
bool Gbl_PrintStop = false;

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::FormSpec kForm = runwin::formSpec("Vellisca", 5535, 3435, {.face = "ＭＳ ゴシック", .size = 9.75});

constexpr char kRangeTip[] = "検索範囲を入力します。";
// Light green behind the customer's name while it prints, in red bold.
constexpr form::Color kNameBack = 0xC0FFC0, kNameFore = 0x0000FF;

// Label indexes do not follow the boxes: the issue date is label 2 with box 1, the customer number
// label 1 with boxes 2 and 3. The byte limits 10 and 8 are repeated in the change handler of
// Txt_Range, so both places must be altered together.
const std::array<Control, 14> kControls{{
    {.name = "Fram_PrintRange", .kind = Kind::Frame, .rect = {120, 60, 5295, 1575}, .text = "印刷範囲指定",
     .tabIndex = 0},
    {.name = "Lbl_Name", .index = 0, .kind = Kind::Label, .rect = {180, 345, 1560, 255}, .text = "請求日(&D):",
     .container = "Fram_PrintRange", .tabIndex = 1, .align = form::Align::Right},
    {.name = "Txt_Range", .index = 0, .kind = Kind::TextBox, .rect = {1800, 300, 1455, 330}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .maxBytes = 10, .tabIndex = 2, .imeMode = 3},
    {.name = "Lbl_Name", .index = 2, .kind = Kind::Label, .rect = {180, 735, 1560, 255}, .text = "発行日(&P):",
     .container = "Fram_PrintRange", .tabIndex = 3, .align = form::Align::Right},
    {.name = "Txt_Range", .index = 1, .kind = Kind::TextBox, .rect = {1800, 690, 1455, 330}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .maxBytes = 10, .tabIndex = 4, .imeMode = 3},
    {.name = "Lbl_Name", .index = 1, .kind = Kind::Label, .rect = {180, 1125, 1560, 255}, .text = "得意先№(&R):",
     .container = "Fram_PrintRange", .tabIndex = 5, .align = form::Align::Right},
    {.name = "Txt_Range", .index = 2, .kind = Kind::TextBox, .rect = {1800, 1080, 1335, 330}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .maxBytes = 8, .tabIndex = 6},
    {.name = "Lbl_Wave", .kind = Kind::Label, .rect = {3180, 1125, 300, 255}, .text = "～",
     .container = "Fram_PrintRange", .tabIndex = 7, .align = form::Align::Center},
    {.name = "Txt_Range", .index = 3, .kind = Kind::TextBox, .rect = {3525, 1080, 1335, 330}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .maxBytes = 8, .tabIndex = 8},
    {.name = "Cmd_Print", .kind = Kind::CommandButton, .rect = {1920, 1740, 1680, 435}, .text = "印刷",
     .tip = "印刷を実行します。", .tabIndex = 9},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3735, 1740, 1680, 435}, .text = "閉じる",
     .tip = "プログラムを終了します。", .tabIndex = 10},
    {.name = "PBar_Print", .kind = Kind::ProgressBar, .rect = {120, 2700, 5295, 255}, .tabIndex = 11,
     .flags = form::Hidden},
    {.name = "SBar_Bottom", .kind = Kind::StatusBar, .rect = {0, 3075, 5535, 360}, .tabIndex = 12},
    // No label stands by it: it is named for what it shows, not heard by the customer's name alone.
    {.name = "Text1", .kind = Kind::TextBox, .rect = {120, 2280, 5295, 330}, .font = {.bold = true},
     .tabIndex = 13, .flags = form::Hidden | form::Locked | form::NoTabStop | form::NoHighlight,
     .back = kNameBack, .fore = kNameFore, .label = "印刷中の得意先"},
}};

// The click handlers branch on the indexes 0 and 99, not on the position in this table.
const std::array<MenuItem, 13> kMenus{{
    {.name = "Mnu_File", .caption = "ファイル(&F)"},
    {.name = "Mnu_File_Sub", .index = 0, .caption = "印刷(&P)", .parent = "Mnu_File", .shortcut = "Ctrl+P"},
    {.name = "Mnu_File_Sub", .index = 1, .caption = "-", .parent = "Mnu_File"},
    {.name = "Mnu_File_Sub", .index = 99, .caption = "閉じる(&X)", .parent = "Mnu_File"},
    {.name = "Mnu_Tool", .caption = "ツール(&T)"},
    {.name = "Mnu_Tool_Sub", .index = 0, .caption = "レイアウト設定(&R)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub", .index = 99, .caption = "印刷設定(&O)...", .parent = "Mnu_Tool"},
    {.name = "MENU_H01", .caption = "-", .parent = "Mnu_Tool"},
    {.name = "MENU_CalcInfo", .caption = "計算情報設定(&C)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Help", .caption = "ヘルプ(&H)"},
    {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "Mnu_Help"},
    {.name = "MENU_H1", .caption = "-", .parent = "Mnu_Help"},
    {.name = "Mnu_Help_Sub", .index = 0, .caption = "バージョン情報(&V)...", .parent = "Mnu_Help"},
}};

// The boxes and buttons Enter walks through, in tab order.
constexpr std::array<std::pair<const char16_t*, int>, 6> kEnterOrder{{
    {u"Txt_Range", 0}, {u"Txt_Range", 1}, {u"Txt_Range", 2}, {u"Txt_Range", 3}, {u"Cmd_Print", -1},
    {u"Cmd_Cancel", -1}}};

// Everything the idle/busy display switches (the close button stays enabled as the stop button).
constexpr std::array<const char16_t*, 5> kSwitched{u"Txt_Range", u"Cmd_Print", u"Lbl_Name", u"Fram_PrintRange",
                                                   u"Lbl_Wave"};

// Uses the same conversion and mode as the lostFocus handler, so a date set at start-up looks like
// one the clerk typed.
QString today() {
  std::string out;
  Fnc_CreateDateTime(QDate::currentDate().toString("yyyyMMdd").toStdString(), out, 1);
  return QString::fromStdString(out);
}

}  // namespace

SFrm_Main::SFrm_Main(const QString& exePath) : Form(kForm), exePath_(exePath) {
  build(kControls);
  buildMenu(kMenus);
  on("Cmd_Print").click = [this](int) { Cmd_Print_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Mnu_File_Sub").click = [this](int i) { Mnu_File_Sub_Click(i); };
  on("Mnu_Tool_Sub").click = [this](int i) { Mnu_Tool_Sub_Click(i); };
  on("MENU_CalcInfo").click = [this](int) { MENU_CalcInfo_Click(); };
  on("MENU_HELP1").click = [this](int) { MENU_HELP1_Click(); };
  on("Mnu_Help_Sub").click = [this](int i) { Mnu_Help_Sub_Click(this, i); };
  // Text put in by the program or pasted keeps the box's bytes too.
  on("Txt_Range").change = [this](int i) {
    // Boxes 0 and 1 hold dates, 2 and 3 customer numbers.
    const int keep = i < 2 ? 10 : 8;
    const std::string t = Txt_Range(i)->text().toStdString();
    std::string cut;
    Fnc_AnsiLeft(t, keep, cut);
    // Writing the box raises this event again; the second pass finds nothing left to cut, which
    // ends the recursion.
    if (cut != t) Txt_Range(i)->setText(QString::fromStdString(cut));
  };
  on("Txt_Range").gotFocus = [this](int i) { Txt_Range(i)->selectAll(); };
  on("Txt_Range").lostFocus = [this](int i, form::FocusLeave why) {
    // Customer numbers stay as typed. A half-typed date is also left alone when the focus goes to
    // another window, so switching away and back loses nothing.
    if (i > 1 || why == form::FocusLeave::OtherWindow) return;
    std::string out;
    // Text that does not convert to a date empties the box instead of staying in it.
    if (!Fnc_CreateDateTime(Txt_Range(i)->text().trimmed().toStdString(), out, 1)) out.clear();
    Txt_Range(i)->setText(QString::fromStdString(out));
  };
  on("Txt_Range").keyDown = [this](int i, int& key, int) {
    // Only the lookup key in a customer-number box gets past this line; it is then swallowed by
    // setting the key to 0.
    if (i < 2 || Fnc_FindFKeyEntry(Gbl_FKey, key, {kFKeyList}) != kFKeyList) return;
    key = 0;
    lookUpCustomer(i);
  };
}

QLineEdit* SFrm_Main::Txt_Range(int i) const { return ctl<QLineEdit>(u"Txt_Range", i); }

void SFrm_Main::Form_Load() {
  // When start-up is refused, nothing below runs: no key table is loaded and the layout files are
  // not touched from here.
  if (!Fnc_StartMainWindow(*this, exePath_, {.products = true, .customers = true, .slips = true})) return;
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  // Two tables are filled: the shared one serves the settings windows and the lookup key in the
  // customer boxes, fkey_ serves this window's captions and Form_KeyDown.
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_LoadFKeyAssign(fkey_);
  Gbl_PrintStop = false;
  Fnc_SetControlEnabled(true);
  // A registering of the layout cut short by a stopped program is put back before anything reads it;
  // a journal that cannot be used is set aside, and the clerk told the layout may be half written.
  // Busy: another Vellisca of this PC is registering, and its own write makes the layout whole.
  const journal::Status recovered = invoice::recoverLayoutFiles();
  if (recovered == journal::Status::Damaged)
    plat::msgBox(invoice::kMsgLayoutJournalDamaged, plat::MsgIcon::Critical);
  // Stands between recovery and the soundness check: the check must judge the files as both steps
  // have left them.
  Fnc_SeikyuLayoutFileInit();
  // Invoices printed from a layout that is cut short or holds what no window stores would come out
  // with items missing or misplaced, and nothing would say why. A registering that could not be put
  // back (a read or write failed) may have left the layout half written just as well, however
  // sound its records read.
  if (recovered == journal::Status::Failed || !invoice::layoutFilesSound())
    plat::msgBox(invoice::kMsgLayoutDamaged, plat::MsgIcon::Critical);
  Txt_Range(0)->setText(today());
  Txt_Range(1)->setText(today());
  Fnc_SetFKeyDisp();
  Txt_Range(0)->setFocus(Qt::OtherFocusReason);
}

// Reads fkey_, so it has to come after the key tables are loaded.
bool SFrm_Main::Fnc_SetFKeyDisp() {
  setText(u"Cmd_Print", QString::fromStdString(Fnc_FKeyCaption("印刷", fkey_, kFKeyPrint)));
  setText(u"Cmd_Cancel", QString::fromStdString(Fnc_FKeyCaption("閉じる", fkey_, kFKeyClose)));
  return true;
}

// Called with false before a run and true after it; the close button reads 中断 in between.
bool SFrm_Main::Fnc_SetControlEnabled(bool idle) {
  runwin::showIdle(*this, idle, idle ? QString("閉じる") : QString("中断"), kSwitched, {u"Mnu_File", u"Mnu_Tool", u"Mnu_Help"},
                   Gbl_PrintBusy);
  return true;
}

// Moves the focus to the next usable entry of kEnterOrder, wrapping at the end. Returns false only
// when none of the entries is visible and enabled.
bool SFrm_Main::Fnc_NextControlFocus() {
  QWidget* focused = QApplication::focusWidget();
  // Stays -1 when the focus is on none of the entries, and the walk then starts at the first one.
  int at = -1;
  for (std::size_t k = 0; k < kEnterOrder.size(); ++k)
    if (find(kEnterOrder[k].first, kEnterOrder[k].second) == focused) at = static_cast<int>(k);
  for (std::size_t step = 1; step <= kEnterOrder.size(); ++step) {
    // From the last customer box (at = 3), step 1 gives (4 + 0) % 6 = 4, the print button; from
    // the close button (at = 5) it gives 6 % 6 = 0, the first date. Step 6 comes back to the
    // starting entry itself.
    const auto& [name, index] = kEnterOrder[(static_cast<std::size_t>(at + 1) + step - 1) % kEnterOrder.size()];
    QWidget* w = find(name, index);
    if (w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

// Keys run the same handlers as the buttons, so the busy check and the stop logic hold for both.
void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  // The lookup key goes on to the customer-number boxes.
  runwin::keyDown(keyCode, fkey_,
                  {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext, kFKeyClose},
                  {kFKeyList}, Gbl_PrintBusy,
                  {[this] { Fnc_NextControlFocus(); }, [this] { Cmd_Print_Click(); }, [this] { Cmd_Cancel_Click(); }});
}

void SFrm_Main::Cmd_Cancel_Click() { runwin::cancelClick(*this, Gbl_PrintBusy, Gbl_PrintStop); }

// Files are closed here only when closeQuestion returns true. After a yes during a run, quit_ is
// set and Cmd_Print_Click closes them once the run has returned, because the run still needs them.
void SFrm_Main::Form_Unload(bool& cancel) {
  // The run looks at the quit itself and ends as a quit, not as a stop.
  if (runwin::closeQuestion({kMsgQuitWhilePrinting, kMsgQuitProgram, false}, {Gbl_PrintBusy, Gbl_PrintStop, quit_},
                            cancel))
    Fnc_CloseAllFiles();
}

void SFrm_Main::Cmd_Print_Click() {
  // Events are pumped during a run, so a click, key or menu choice can arrive here again before
  // the first call has returned.
  if (Gbl_PrintBusy) return;
  // A stop or quit left over from an earlier run would otherwise end the new one at once.
  Gbl_PrintStop = false;
  quit_ = false;
  Fnc_SetControlEnabled(false);
  // A provisional range until the run reports its own maximum; Qt shows a range of 0 to 0 as a
  // moving busy bar.
  ctl<QProgressBar>(u"PBar_Print")->setRange(0, 1);
  const invoice::RunRequest request{Txt_Range(0)->text().toStdString(), Txt_Range(1)->text().toStdString(),
                                    Txt_Range(2)->text().toStdString(), Txt_Range(3)->text().toStdString()};
  // Blocks until the run ends. The request holds copies of the texts, so later changes to the
  // boxes do not reach it.
  lastRun_ = invoice::runInvoices(request, *this);
  // On a quit the window is not switched back to idle: the files are closed and the program ends.
  if (quit_) {
    Fnc_CloseAllFiles();
    endProgram();
    return;
  }
  Fnc_SetControlEnabled(true);
  ctl<QProgressBar>(u"PBar_Print")->setValue(0);
  find(u"Text1")->setVisible(false);
}

// The run occupies the window's thread, so without this call no click on 中断 would be handled and
// neither flag could change.
void SFrm_Main::pumpEvents() { plat::pumpEvents(false); }

void SFrm_Main::setProgressMaximum(int m) { ctl<QProgressBar>(u"PBar_Print")->setRange(0, m); }

void SFrm_Main::setProgress(int v) { ctl<QProgressBar>(u"PBar_Print")->setValue(v); }

// The text is set before the box appears, so the name left from the previous run is not seen.
void SFrm_Main::showCustomer(const std::string& name) {
  setText(u"Text1", QString::fromStdString(name));
  find(u"Text1")->setVisible(true);
}

// The dialog answers through two globals. They are cleared first, so closing it without a choice
// is not taken for the previous one.
void SFrm_Main::lookUpCustomer(int index) {
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  {
    SFrm_TokuisakiHELP dlg(this);
    dlg.showModal();
  }
  if (!Gbl_HelpSelected) return;
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  // A failed read falls back to an empty record, which empties the box rather than showing
  // half-read data.
  if (!Fnc_ReadTokuisaki(Gbl_HelpRecodeNo, t, t2)) t = Typ_Tokuisaki{};
  Txt_Range(index)->setText(QString::fromStdString(Fnc_CutAtNulAndTrim(t.TokuisakiNo, 1)));
}

// The separator's index 1 matches neither branch and does nothing.
void SFrm_Main::Mnu_File_Sub_Click(int index) {
  if (index == 0) Cmd_Print_Click();
  else if (index == 99) unload();
}

void SFrm_Main::Mnu_Tool_Sub_Click(int index) {
  if (index == 0) SFrm_LayOut::open(this);
  else if (index == 99) SFrm_SetPrinter::open(this);
}

void SFrm_Main::MENU_CalcInfo_Click() { SFrm_CalcInfo::open(this); }

void SFrm_Main::MENU_HELP1_Click() { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); }
