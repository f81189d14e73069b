/*
 * Runs the export from the clerk's range to a finished workbook. Form_Load prepares the range
 * entry and the key captions, Cmd_Print_Click searches, checks the size and asks, and runExport
 * writes the slips one at a time. Events are pumped between slips, so clicks and keys arrive in
 * the middle of a run: Gbl_OutputBusy keeps a second run from starting, Gbl_OutputStop asks the
 * loop to end, and quit_ makes the program close once the run has returned. Every end of runExport
 * comes back to Cmd_Print_Click, which reports it and enables the controls again.
 */
#include "export/hemsquay/main_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QProgressBar>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <exception>

#include "common/index/slip_range_search.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/foundation/ui/run_window.h"
#include "common/index/search.h"
#include "export/hemsquay/slip_writer.h"
#include "export/ui/enter_focus.h"
#include "export/ui/option_item.h"
#include "export/ui/option_xls_out.h"
#include "common/foundation/ui/help_menu.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"

namespace hemsquay {

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::FormSpec kForm = runwin::formSpec("Hemsquay", 5520, 4695, {.face = "ＭＳ ゴシック", .size = 9});

constexpr form::Font kCtl{.face = "ＭＳ ゴシック", .size = 9.75};
constexpr char kRangeTip[] = "検索範囲を入力します。";
constexpr char kUnitTip[] = "出力単位を選択します。";
constexpr char kPatternTip[] = "出力内容のパターンを選択します。";
constexpr char kLevelTip[] = "出力結果の装飾の有無を選択します。";

// A control with a container is placed relative to that container, which is why the option buttons
// of all three frames share the same positions. In each option pair the index is the value the run
// works with: Opt_OutTani 1 is per slip, Opt_Pattern 1 is the second pattern, Opt_OutLevel 1 is
// the print decoration.
const std::array<Control, 20> kControls{{
    {.name = "Fram_PrintRange", .kind = Kind::Frame, .rect = {120, 120, 5295, 1095}, .text = "出力範囲指定",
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
    {.name = "Frame1", .kind = Kind::Frame, .rect = {120, 1320, 5295, 615}, .text = "出力単位", .font = kCtl,
     .tabIndex = 7},
    {.name = "Opt_OutTani", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 2295, 255},
     .text = "明細単位(&M)", .tip = kUnitTip, .container = "Frame1", .font = kCtl, .tabIndex = 8,
     .flags = form::Checked},
    {.name = "Opt_OutTani", .index = 1, .kind = Kind::OptionButton, .rect = {2640, 240, 2295, 255},
     .text = "伝票単位(&D)", .tip = kUnitTip, .container = "Frame1", .font = kCtl, .tabIndex = 9},
    {.name = "Fram_Pattern", .kind = Kind::Frame, .rect = {120, 2040, 5295, 615}, .text = "出力パターン",
     .font = kCtl, .tabIndex = 10},
    {.name = "Opt_Pattern", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 2295, 255},
     .text = "パターン1(&P)", .tip = kPatternTip, .container = "Fram_Pattern", .font = kCtl, .tabIndex = 11,
     .flags = form::Checked},
    {.name = "Opt_Pattern", .index = 1, .kind = Kind::OptionButton, .rect = {2640, 240, 2295, 255},
     .text = "パターン2(&Q)", .tip = kPatternTip, .container = "Fram_Pattern", .font = kCtl, .tabIndex = 12},
    {.name = "Fram_OutLevel", .kind = Kind::Frame, .rect = {120, 2760, 5295, 615}, .text = "装飾", .font = kCtl,
     .tabIndex = 13},
    {.name = "Opt_OutLevel", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 2295, 255},
     .text = "装飾なし(&N)", .tip = kLevelTip, .container = "Fram_OutLevel", .font = kCtl, .tabIndex = 14,
     .flags = form::Checked},
    {.name = "Opt_OutLevel", .index = 1, .kind = Kind::OptionButton, .rect = {2640, 240, 2295, 255},
     .text = "印刷体裁(&O)", .tip = kLevelTip, .container = "Fram_OutLevel", .font = kCtl, .tabIndex = 15},
    {.name = "Cmd_Print", .kind = Kind::CommandButton, .rect = {2160, 3480, 1575, 375}, .text = "出力",
     .tip = "出力を実行します。", .font = kCtl, .tabIndex = 16},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3840, 3480, 1575, 375}, .text = "閉じる",
     .tip = "プログラムを終了します。", .font = kCtl, .tabIndex = 17},
    {.name = "PBar_Print", .kind = Kind::ProgressBar, .rect = {120, 3960, 5295, 255}, .tabIndex = 18,
     .flags = form::Hidden},
    {.name = "SBar_Bottom", .kind = Kind::StatusBar, .rect = {0, 4335, 5520, 360}, .tabIndex = 19},
}};

// The click handlers decide by these index values, so an entry that gets another index needs its
// handler changed too. Index 99 closes the window in the file menu and opens the output settings
// in the tool menu.
const std::array<MenuItem, 14> kMenus{{
    {.name = "Mnu_File", .caption = "ファイル(&F)"},
    {.name = "Mnu_File_Sub", .index = 0, .caption = "出力(&O)", .parent = "Mnu_File", .shortcut = "Ctrl+O"},
    {.name = "Mnu_File_Sub", .index = 1, .caption = "-", .parent = "Mnu_File"},
    {.name = "Mnu_File_Sub", .index = 99, .caption = "閉じる(&X)", .parent = "Mnu_File"},
    {.name = "Mnu_Tool", .caption = "ツール(&T)"},
    {.name = "Mnu_Tool_Sub", .index = 0, .caption = "Excel出力項目(&E)", .parent = "Mnu_Tool"},
    {.name = "Mnu_Tool_Sub1", .index = 0, .caption = "Excel出力項目設定 [明細] (&M)...", .parent = "Mnu_Tool_Sub(0)"},
    {.name = "Mnu_Tool_Sub1", .index = 1, .caption = "Excel出力項目設定 [伝票] (&D)...", .parent = "Mnu_Tool_Sub(0)"},
    {.name = "Mnu_Tool_Sub", .index = 99, .caption = "Excel出力設定(&O)...", .parent = "Mnu_Tool"},
    {.name = "Mnu_Help", .caption = "ヘルプ(&H)"},
    {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "Mnu_Help"},
    {.name = "MENU_H1", .caption = "-", .parent = "Mnu_Help"},
    {.name = "Mnu_Help_Sub", .index = 0, .caption = "バージョン情報(&V)...", .parent = "Mnu_Help"},
}};

// Everything the idle and busy modes switch; the close button stays usable as the stop button.
constexpr std::array<const char16_t*, 12> kSwitched{
    u"Fram_PrintRange", u"Lbl_Name",    u"Cmb_SearchItem", u"Txt_Range",    u"Lbl_Wave",      u"Frame1",
    u"Opt_OutTani",     u"Fram_Pattern", u"Opt_Pattern",    u"Fram_OutLevel", u"Opt_OutLevel", u"Cmd_Print"};

}  // namespace

SFrm_Main::SFrm_Main(const QString& exePath) : Form(kForm), exePath_(exePath) {
  build(kControls);
  buildMenu(kMenus);
  // The focus order comes from tabIndex and not from the place in the table. The table is
  // constant, so a copy is sorted, and find needs the controls that build has already made.
  std::array<Control, kControls.size()> ordered = kControls;
  std::ranges::stable_sort(ordered, {}, &Control::tabIndex);
  for (const Control& c : ordered) tabOrder_.push_back(find(QString::fromUtf8(c.name), c.index));
  on("Cmd_Print").click = [this](int) { Cmd_Print_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Mnu_File_Sub").click = [this](int i) { Mnu_File_Sub_Click(i); };
  on("Mnu_Tool_Sub").click = [this](int i) { Mnu_Tool_Sub_Click(i); };
  on("Mnu_Tool_Sub1").click = [this](int i) { Mnu_Tool_Sub1_Click(i); };
  on("MENU_HELP1").click = [this](int) { MENU_HELP1_Click(); };
  on("Mnu_Help_Sub").click = [this](int i) { Mnu_Help_Sub_Click(this, i); };
}

void SFrm_Main::Form_Load() {
  // When the start is refused, entry_ stays empty; rangeEntry() and Cmd_Print_Click dereference it
  // and may be used only after a completed load.
  if (!Fnc_StartMainWindow(*this, exePath_, {.products = true, .customers = true, .slips = true})) return;
  Fnc_WriteKanri2Default();
  // The colours are read into the globals first, since the next call hands those values to the
  // form.
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  entry_.emplace(*this, slipSearchItems(), kSlipSearchStartRow,
                 RangeEntry::FocusDisplay{[this](QWidget* c) { Fnc_GotFocusDisp(c); },
                                          [this](QWidget* c) { Fnc_LostFocusDisp(c); }});
  Gbl_OutputStop = false;
  // The order matters: the key assignment is loaded, the captions are made from it, and only then
  // does Fnc_SetControlEnabled pass the close caption on to the button.
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_SetFKeyDisp();
  Fnc_SetControlEnabled(true);
  ctl<QProgressBar>(u"PBar_Print")->setValue(0);
  for (const char16_t* group : {u"Opt_OutTani", u"Opt_Pattern", u"Opt_OutLevel"})
    ctl<QRadioButton>(group, 0)->setChecked(true);
}

bool SFrm_Main::Fnc_SetFKeyDisp() {
  setText(u"Cmd_Print", QString::fromStdString(Fnc_FKeyCaption("出力", Gbl_FKey, kFKeyPrint)));
  runwin::showCloseCaptions(*this, Gbl_FKey, Gbl_OutputBusy, Gbl_CloseCaption, Gbl_StopCaption);
  return true;
}

void SFrm_Main::Fnc_SetControlEnabled(bool enabled) {
  // Idle shows the close caption and busy the stop caption on the one button that serves both. The
  // class assigns Gbl_OutputBusy nowhere else after its initial false; it is handed over here
  // together with the controls, so the flag and the look of the window change in the same call.
  runwin::showIdle(*this, enabled, enabled ? Gbl_CloseCaption : Gbl_StopCaption, kSwitched,
                   {u"Mnu_File", u"Mnu_Tool", u"Mnu_Help"}, Gbl_OutputBusy);
}

// The status bar follows the focus through the form, and the range boxes take the focus colour
// there; the drop-down takes it here. Buttons and option buttons keep their look (a standard
// button shows no back colour).
void SFrm_Main::Fnc_GotFocusDisp(QWidget* control) {
  if (qobject_cast<QComboBox*>(control)) form::setBackColor(control, Gbl_FocusColor);
}
void SFrm_Main::Fnc_LostFocusDisp(QWidget* control) {
  if (qobject_cast<QComboBox*>(control)) form::setBackColor(control, Gbl_NormalColor);
}

void SFrm_Main::Fnc_NextControlFocus() { exportui::nextControlFocus(tabOrder_, focusWidget(), exportui::setFocusTo); }

void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  // The print and close keys end in the same handlers as the buttons, so the busy test in
  // Cmd_Print_Click covers the keyboard as well. The callbacks are positional: next control,
  // print, close.
  runwin::keyDown(keyCode, Gbl_FKey,
                  {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext,
                   kFKeyInsertLine, kFKeyClose},
                  {}, Gbl_OutputBusy,
                  {[this] { Fnc_NextControlFocus(); }, [this] { Cmd_Print_Click(); }, [this] { Cmd_Cancel_Click(); }});
}

void SFrm_Main::Cmd_Cancel_Click() { runwin::cancelClick(*this, Gbl_OutputBusy, Gbl_OutputStop); }

// A Yes during the run makes it discard the workbook when it sees the stop.
void SFrm_Main::Form_Unload(bool& cancel) {
  // The first message is for a running export, the second for an idle window. A Yes during a run
  // is kept in quit_, and Cmd_Print_Click closes the files and ends the program after runExport
  // has returned, because the loop still reads slips until it sees the stop.
  if (runwin::closeQuestion({kMsgQuitWhileExporting, kMsgQuitProgram}, {Gbl_OutputBusy, Gbl_OutputStop, quit_},
                            cancel))
    Fnc_CloseAllFiles();
}

bool SFrm_Main::option(const char16_t* name, int index) const { return ctl<QRadioButton>(name, index)->isChecked(); }

void SFrm_Main::Cmd_Print_Click() {
  // The events pumped during a run can bring a print key or menu click back in here.
  if (Gbl_OutputBusy) return;
  // The marks of the run before are cleared ahead of the search. A stop left set would end the new
  // run before its first slip, and a path left in lastWorkbook_ would outlive a run that made no
  // workbook.
  Gbl_OutputStop = false;
  quit_ = false;
  lastWorkbook_.clear();
  std::vector<std::int32_t> recNos;
  std::int32_t count = 0;
  Currency total{};
  // A key can start the export while a range box still has the focus, so its entry is settled
  // before from() and to() are read.
  entry_->settleFocusedBox();
  const std::int16_t table = static_cast<std::int16_t>(entry_->index());
  if (!Fnc_SearchDenpyoRange(table, entry_->from(), entry_->to(), recNos, count, 2, total)) {
    if (!reportDamagedSearchKeys()) plat::msgBox(kMsgSearchFailed, plat::MsgIcon::Critical);
    return;
  }
  if (count == 0) {
    plat::msgBox(kMsgNoSlips, plat::MsgIcon::Exclamation);
    return;
  }
  // total is the number of slip lines as a Currency, so both sides are compared in scaled form:
  // 65534 lines pass, 65535 are refused. Data rows start at row 2, which puts the last permitted
  // one at row 65535. The limit counts lines in the per-slip unit too, although that writes one
  // row per slip.
  if (total.raw > Currency::fromUnits(kMaxExportLines).raw) {
    plat::msgBox(kMsgTooManyLines, plat::MsgIcon::Exclamation);
    return;
  }
  // runExport takes the size of the list as the number of slips, for the loop and for the progress
  // bar, so the list is cut to the count found.
  recNos.resize(static_cast<std::size_t>(count));
  if (plat::msgBox("該当する伝票が " + std::to_string(count) + " 件検索されました。\r\n出力を実行しますか？",
                   plat::MsgIcon::Question, plat::MsgButtons::YesNo) != plat::MsgResult::Yes)
    return;

  Fnc_SetControlEnabled(false);
  std::string reason;
  // Starting as Failed means that an exception, which leaves end unassigned, is reported as a
  // failure with its own text. Catching it here also lets the code below enable the controls
  // again.
  RunEnd end = RunEnd::Failed;
  try {
    end = runExport(recNos, total, reason);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  switch (end) {
    case RunEnd::Finished: plat::msgBox(kMsgExportFinished, plat::MsgIcon::Information); break;
    case RunEnd::Stopped:
      // A clerk who answered Yes to quitting has already been asked about the stop and gets no
      // second message.
      if (!quit_) plat::msgBox(kMsgExportStopped, plat::MsgIcon::Information);
      break;
    case RunEnd::Failed:
      plat::msgBox(reason.empty() ? std::string(kMsgExportFailed) : std::string(kMsgExportFailed) + "\r\n" + reason,
                   plat::MsgIcon::Critical);
      break;
  }
  Fnc_SetControlEnabled(true);
  ctl<QProgressBar>(u"PBar_Print")->setValue(0);
  // Tested after every kind of end: the loop looks for a stop only before each slip, so a Yes that
  // comes later can meet a run that finished and kept its workbook.
  if (quit_) {
    Fnc_CloseAllFiles();
    endProgram();
  }
}

SFrm_Main::RunEnd SFrm_Main::runExport(const std::vector<std::int32_t>& recNos, Currency total, std::string& reason) {
  // Read once and used for the whole run. The opening chooses the pattern record by the unit and
  // each row decodes its codes by the unit, so both have to get the same value; code 19 is the
  // product name per line but F欄 per slip.
  const int unit = option(u"Opt_OutTani", 1) ? 1 : 0;
  const int pattern = option(u"Opt_Pattern", 1) ? 1 : 0;
  setStatusText("Excelを起動しています...");
  // Four characters and 14 digits make 18, within the 31 that Excel allows for a sheet name.
  const std::string sheet =
      "伝票出力" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toStdString();
  xls::SlipXlsExport e;
  // Whatever ends the run, the workbook is kept only when it was shown; a stopped or failed
  // export leaves no file behind.
  struct Close {
    xls::XlsWriter& w;
    bool keep = false;
    ~Close() { w.Fnc_XlsClose(keep); }
  } close{e.w};
  if (!xls::Fnc_DenpyoXlsOpen(e, sheet, pattern, unit)) {
    // The reason may be empty; the caller then shows the failure message alone.
    reason = e.w.failureReason();
    return RunEnd::Failed;
  }
  auto* bar = ctl<QProgressBar>(u"PBar_Print");
  const int count = static_cast<int>(recNos.size());
  bar->setRange(0, count);
  bar->setValue(0);
  for (int i = 0; i < count; ++i) {
    // Lets a click or key set Gbl_OutputStop, which is tested straight afterwards. A stop thus
    // takes effect between slips, never inside one.
    plat::pumpEvents(false);
    if (Gbl_OutputStop) return RunEnd::Stopped;
    // Shows the slip about to be written, so the bar is already full while the last one is in
    // work.
    bar->setValue(i + 1);
    setStatusText(QStringLiteral("出力中(%1/%2)...").arg(i + 1).arg(count));
    // A slip that cannot be read would leave the workbook short of it: the export fails.
    if (!xls::Fnc_DenpyoXlsPutDenpyo(e, recNos[static_cast<std::size_t>(i)], total, unit)) {
      reason = e.w.failureReason();
      return RunEnd::Failed;
    }
  }
  // Needed even after the last slip: if the stored line counts add up to 5 but the slips hold 4
  // lines, no row was marked as the last and rows may still be held. It comes before the
  // decoration and the showing, which need the complete sheet.
  if (!xls::finishSlipRows(e)) {
    reason = e.w.failureReason();
    return RunEnd::Failed;
  }
  if (option(u"Opt_OutLevel", 1)) {
    setStatusText("印刷体裁の装飾を行っています...");
    if (!e.w.Fnc_XlsDecorate()) {
      reason = e.w.failureReason();
      return RunEnd::Failed;
    }
  }
  if (!e.w.Fnc_XlsShow()) {
    reason = e.w.failureReason();
    return RunEnd::Failed;
  }
  // Set only after the showing succeeded; every earlier return leaves it false and the workbook is
  // discarded.
  close.keep = true;
  lastWorkbook_ = e.w.savedPath();
  return RunEnd::Finished;
}

void SFrm_Main::Mnu_File_Sub_Click(int index) {
  if (index == 0) Cmd_Print_Click();
  else if (index == 99) unload();
}

void SFrm_Main::Mnu_Tool_Sub_Click(int index) {
  // Index 0 only carries the submenu, whose entries have their own handler.
  if (index == 99) SFrm_Option_xlsOut::open(this);
}

void SFrm_Main::Mnu_Tool_Sub1_Click(int index) {
  // Follows the menu entry chosen and not the unit selected in the window; the export itself reads
  // the option buttons, so opening a chooser does not change what is exported.
  Gbl_OutTani = index == 1 ? 1 : 0;
  SFrm_Option_Item::open(Gbl_OutTani == 1 ? xls::PatternKind::SlipDenpyo : xls::PatternKind::SlipLine, this);
}

void SFrm_Main::MENU_HELP1_Click() { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); }

}  // namespace hemsquay
