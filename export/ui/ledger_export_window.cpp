/*
 * Builds one export window from a control table and a LedgerExportSpec and runs the export behind
 * it. Form_Load starts the program and creates entry_, which supplies the search item and the
 * range; Cmd_Print_Click then takes a run through findRecords, writeRecords and the closing of
 * writer_. The record loop pumps events, so clicks, keys and a close request can arrive in the
 * middle of a run. They act on it through flags: Gbl_OutputBusy marks the run, Gbl_OutputStop is
 * polled before a record is written, and quit_ puts off the end of the program until the workbook
 * is closed.
 */
#include "export/ui/ledger_export_window.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/foundation/ui/run_window.h"
#include "common/index/search.h"
#include "export/ledger_writers.h"
#include "export/ui/enter_focus.h"
#include "export/ui/focus_display.h"
#include "export/ui/option_item.h"
#include "common/foundation/ui/help_menu.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"

namespace exportui {

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::Font kFont{.face = "ＭＳ ゴシック", .size = 9.75};
constexpr char kRangeTip[] = "検索範囲を入力します。";
constexpr char kPatternTip[] = "出力内容のパターンを選択します。";
constexpr char kLevelTip[] = "出力結果の装飾の有無を選択します。";
constexpr char kRangeCaption[] = "範囲(&R):";
// Widths in twips. The narrow box ends at 1560 + 1450 = 3010, just before the wave label at 3060.
// The wide one ends at 1560 + 2720 = 4280, over the label and part of the second box, so those two
// must be hidden with it.
constexpr int kNarrowBox = 1450, kWideBox = 2720;

// Row 2 is the search item drop-down, whose width each program sets.
constexpr std::array<Control, 17> kControls{{
    {.name = "Fram_PrintRange", .kind = Kind::Frame, .rect = {120, 120, 4920, 1095}, .text = "出力範囲指定",
     .font = kFont, .tabIndex = 0},
    {.name = "Lbl_Name", .index = 0, .kind = Kind::Label, .rect = {240, 315, 1260, 255}, .text = "検索項目(&S):",
     .container = "Fram_PrintRange", .font = kFont, .tabIndex = 1},
    {.name = "Cmb_SearchItem", .kind = Kind::ComboBoxList, .rect = {1560, 240, 1455, 315},
     .tip = "検索項目を選択します。", .container = "Fram_PrintRange", .font = kFont, .tabIndex = 2},
    {.name = "Lbl_Name", .index = 1, .kind = Kind::Label, .rect = {240, 660, 1260, 255}, .text = kRangeCaption,
     .container = "Fram_PrintRange", .font = kFont, .tabIndex = 3},
    {.name = "Txt_Range", .index = 0, .kind = Kind::TextBox, .rect = {1560, 615, kNarrowBox, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kFont, .tabIndex = 4, .imeMode = 3},
    {.name = "Lbl_Wave", .kind = Kind::Label, .rect = {3060, 682, 270, 255}, .text = "～",
     .container = "Fram_PrintRange", .font = kFont, .tabIndex = 5},
    {.name = "Txt_Range", .index = 1, .kind = Kind::TextBox, .rect = {3360, 615, kNarrowBox, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kFont, .tabIndex = 6, .imeMode = 3},
    {.name = "Fram_Pattern", .kind = Kind::Frame, .rect = {120, 1320, 4920, 615}, .text = "出力パターン",
     .font = kFont, .tabIndex = 7},
    {.name = "Opt_Pattern", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 2055, 255},
     .text = "パターン1(&P)", .tip = kPatternTip, .container = "Fram_Pattern", .font = kFont, .tabIndex = 8,
     .flags = form::Checked},
    {.name = "Opt_Pattern", .index = 1, .kind = Kind::OptionButton, .rect = {2520, 240, 2055, 255},
     .text = "パターン2(&Q)", .tip = kPatternTip, .container = "Fram_Pattern", .font = kFont, .tabIndex = 9},
    {.name = "Fram_OutLevel", .kind = Kind::Frame, .rect = {120, 2040, 4920, 615}, .text = "装飾", .font = kFont,
     .tabIndex = 10},
    {.name = "Opt_OutLevel", .index = 0, .kind = Kind::OptionButton, .rect = {240, 240, 2055, 255},
     .text = "装飾なし(&N)", .tip = kLevelTip, .container = "Fram_OutLevel", .font = kFont, .tabIndex = 11,
     .flags = form::Checked},
    {.name = "Opt_OutLevel", .index = 1, .kind = Kind::OptionButton, .rect = {2520, 240, 2055, 255},
     .text = "印刷体裁(&O)", .tip = kLevelTip, .container = "Fram_OutLevel", .font = kFont, .tabIndex = 12},
    {.name = "Cmd_Print", .kind = Kind::CommandButton, .rect = {1800, 2760, 1575, 375}, .text = "出力",
     .tip = "出力を実行します。", .font = kFont, .tabIndex = 13},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {3465, 2760, 1575, 375}, .text = "閉じる",
     .tip = "プログラムを終了します。", .font = kFont, .tabIndex = 14},
    {.name = "PBar_Print", .kind = Kind::ProgressBar, .rect = {120, 3240, 4920, 255}, .tabIndex = 15,
     .flags = form::Hidden},
    {.name = "SBar_Bottom", .kind = Kind::StatusBar, .rect = {0, 3585, 5160, 360}, .tabIndex = 16},
}};

// The controls the idle and busy display switches; 中断 stays usable to stop the run.
constexpr std::array<const char16_t*, 10> kSwitched{u"Fram_PrintRange", u"Lbl_Name",      u"Cmb_SearchItem",
                                                    u"Txt_Range",       u"Lbl_Wave",      u"Fram_Pattern",
                                                    u"Opt_Pattern",     u"Fram_OutLevel", u"Opt_OutLevel",
                                                    u"Cmd_Print"};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The base class is initialised first, so spec.caption is read before spec is moved into spec_;
// the body has to use spec_.
LedgerExportWindow::LedgerExportWindow(LedgerExportSpec spec, const QString& exePath)
    : Form(runwin::formSpec(spec.caption, 5160, 3945, kFont)), spec_(std::move(spec)), exePath_(exePath) {
  // The table is constant, so the width goes into a copy. Subscript 2 is the position of
  // Cmb_SearchItem and must change if a row is inserted before it.
  std::array<Control, kControls.size()> controls = kControls;
  controls[2].rect.width = spec_.searchItemWidth;
  build(controls);
  const std::array<MenuItem, 10> menus{{
      {.name = "Mnu_File", .caption = "ファイル(&F)"},
      {.name = "Mnu_File_Sub", .index = 0, .caption = "出力(&O)", .parent = "Mnu_File", .shortcut = "Ctrl+O"},
      {.name = "Mnu_File_Sub", .index = 1, .caption = "-", .parent = "Mnu_File"},
      {.name = "Mnu_File_Sub", .index = 99, .caption = "閉じる(&X)", .parent = "Mnu_File"},
      {.name = "Mnu_Tool", .caption = "ツール(&T)"},
      {.name = "Mnu_Tool_Sub", .index = 0, .caption = spec_.toolMenu, .parent = "Mnu_Tool"},
      {.name = "Mnu_Help", .caption = "ヘルプ(&H)"},
      {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "Mnu_Help"},
      {.name = "MENU_H1", .caption = "-", .parent = "Mnu_Help"},
      {.name = "Mnu_Help_Sub", .index = 0, .caption = "バージョン情報(&V)...", .parent = "Mnu_Help"},
  }};
  buildMenu(menus);
  on("Cmd_Print").click = [this](int) { Cmd_Print_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Mnu_File_Sub").click = [this](int i) { Mnu_File_Sub_Click(i); };
  on("Mnu_Tool_Sub").click = [this](int i) { Mnu_Tool_Sub_Click(i); };
  on("MENU_HELP1").click = [this](int) { MENU_HELP1_Click(); };
  on("Mnu_Help_Sub").click = [this](int i) { Mnu_Help_Sub_Click(this, i); };
  showFocusOn(*this, {u"Opt_Pattern", u"Opt_OutLevel", u"Cmd_Print", u"Cmd_Cancel"});
}

// If the start fails nothing below runs and entry_ stays empty, which is why reapplySearchItem
// tests it; rangeEntry() and findRecords need a completed load.
void LedgerExportWindow::Form_Load() {
  if (!Fnc_StartMainWindow(*this, exePath_, spec_.files)) return;
  Fnc_WriteKanri2Default();
  entry_.emplace(*this, spec_.items, 0,
                 RangeEntry::FocusDisplay{[this](QWidget* c) { Fnc_GotFocusDisp(*this, c); },
                                          [this](QWidget* c) { Fnc_LostFocusDisp(*this, c); }});
  // The callback is attached after entry_ has been built, so the layout of the first item is
  // applied by hand on the next line.
  entry_->applied = [this](int row) { applyLayout(row); };
  applyLayout(0);
  Gbl_OutputStop = false;
  // The order counts: Fnc_SetFKeyDisp makes its captions from Gbl_FKey and handles closeCaption_,
  // which Fnc_SetControlEnabled then reads.
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_SetFKeyDisp();
  Fnc_SetControlEnabled(true);
  ctl<QRadioButton>(u"Opt_Pattern", 0)->setChecked(true);
  ctl<QRadioButton>(u"Opt_OutLevel", 0)->setChecked(true);
}

void LedgerExportWindow::Form_Activate() {
  if (!Gbl_OutputBusy) reapplySearchItem();
}

// A row outside spec_.layouts counts as None instead of reading past the end: with three layouts,
// row 2 takes the last one, while row 3 and row -1 hide the boxes.
void LedgerExportWindow::applyLayout(int row) {
  const RangeLayout l = row >= 0 && row < static_cast<int>(spec_.layouts.size()) ? spec_.layouts[std::size_t(row)]
                                                                                 : RangeLayout::None;
  setText(u"Lbl_Name", 1, l == RangeLayout::None ? QString() : QString(kRangeCaption));
  // The first box serves two layouts, narrow for FromTo and wide for Prefix. Its own height is
  // passed back because resize sets both dimensions.
  QWidget* from = find(u"Txt_Range", 0);
  from->resize(form::px(l == RangeLayout::Prefix ? kWideBox : kNarrowBox), from->height());
  from->setVisible(l != RangeLayout::None);
  find(u"Lbl_Wave")->setVisible(l == RangeLayout::FromTo);
  find(u"Txt_Range", 1)->setVisible(l == RangeLayout::FromTo);
}

void LedgerExportWindow::reapplySearchItem() {
  if (!entry_) return;
  applyLayout(entry_->index());
  for (int i : {0, 1}) setText(u"Txt_Range", i, QString());
}

bool LedgerExportWindow::Fnc_SetFKeyDisp() {
  setText(u"Cmd_Print", q(Fnc_FKeyCaption("出力", Gbl_FKey, kFKeyPrint)));
  runwin::showCloseCaptions(*this, Gbl_FKey, Gbl_OutputBusy, closeCaption_, stopCaption_);
  return true;
}

// Cmd_Print_Click calls this with false before the writing and with true after it; a new return
// between the two calls would leave the window in its busy display.
void LedgerExportWindow::Fnc_SetControlEnabled(bool enabled) {
  runwin::showIdle(*this, enabled, enabled ? closeCaption_ : stopCaption_, kSwitched,
                   {u"Mnu_File", u"Mnu_Tool", u"Mnu_Help"}, Gbl_OutputBusy);
}

void LedgerExportWindow::Fnc_NextControlFocus() {
  // Has to stay in the order of tabIndex in kControls, 0 to 16. An index of -1 stands for a
  // control without one, such as Cmd_Print.
  static constexpr std::array<std::pair<const char16_t*, int>, 17> kTabOrder{{
      {u"Fram_PrintRange", -1}, {u"Lbl_Name", 0},     {u"Cmb_SearchItem", -1}, {u"Lbl_Name", 1},
      {u"Txt_Range", 0},        {u"Lbl_Wave", -1},    {u"Txt_Range", 1},       {u"Fram_Pattern", -1},
      {u"Opt_Pattern", 0},      {u"Opt_Pattern", 1},  {u"Fram_OutLevel", -1},  {u"Opt_OutLevel", 0},
      {u"Opt_OutLevel", 1},     {u"Cmd_Print", -1},   {u"Cmd_Cancel", -1},     {u"PBar_Print", -1},
      {u"SBar_Bottom", -1},
  }};
  std::vector<QWidget*> order;
  for (const auto& [name, index] : kTabOrder) order.push_back(find(name, index));
  nextControlFocus(order, QApplication::focusWidget(), exportui::setFocusTo);
}

void LedgerExportWindow::Form_KeyDown(int& keyCode, int) {
  // The three callbacks go by position: move the focus, print, cancel. Swapping them would still
  // compile and give the keys the wrong action.
  runwin::keyDown(keyCode, Gbl_FKey,
                  {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext, kFKeyClose},
                  {}, Gbl_OutputBusy,
                  {[this] { Fnc_NextControlFocus(); }, [this] { Cmd_Print_Click(); }, [this] { Cmd_Cancel_Click(); }});
}

void LedgerExportWindow::Cmd_Cancel_Click() { runwin::cancelClick(*this, Gbl_OutputBusy, Gbl_OutputStop); }

// A Yes during the run makes it discard the workbook before the program ends.
void LedgerExportWindow::Form_Unload(bool& cancel) {
  if (runwin::closeQuestion({kMsgQuitWhileOutput, kMsgQuitProgram}, {Gbl_OutputBusy, Gbl_OutputStop, quit_}, cancel))
    Fnc_CloseAllFiles();
}

void LedgerExportWindow::closeAndQuit() {
  Fnc_CloseAllFiles();
  endProgram();
}

// Gives true just when 1 to kMaxExportRows records were found and the clerk answered Yes. The
// other ways out have shown their message already, so the caller simply returns.
bool LedgerExportWindow::findRecords(std::vector<std::int32_t>& recNos, std::int32_t& count) {
  const std::string noun = spec_.noun;
  count = 0;
  if (!spec_.find(entry_->index(), entry_->from(), entry_->to(), recNos, count)) {
    if (!reportDamagedSearchKeys()) plat::msgBox(noun + "の検索に失敗しました。", plat::MsgIcon::Critical);
    return false;
  }
  if (count <= 0) {
    plat::msgBox("指定された範囲の" + noun + "が存在しません。\r\n検索の内容を変更し、再度出力してください。",
                 plat::MsgIcon::Exclamation);
    return false;
  }
  // The limit itself is allowed: 65534 records pass and 65535 are refused, before a workbook is
  // begun.
  if (count > kMaxExportRows) {
    plat::msgBox("該当する" + noun + "数が " + std::to_string(kMaxExportRows) +
                     " を越えました。\r\n検索範囲を狭くし、再度出力してください。",
                 plat::MsgIcon::Exclamation);
    return false;
  }
  return plat::msgBox("該当する" + noun + "が " + std::to_string(count) + " 件検索されました。\r\n出力を実行しますか？",
                      plat::MsgIcon::Question, plat::MsgButtons::YesNo) == plat::MsgResult::Yes;
}

// Needs at least count entries in recNos. False covers both a failure and a stop; interrupted
// tells the caller which, and is set at the one place where the loop sees the stop flag.
bool LedgerExportWindow::writeRecords(const std::vector<std::int32_t>& recNos, std::int32_t count, bool& interrupted) {
  interrupted = false;
  writer_ = xls::XlsWriter{};  // no reason or file of an earlier export carries over
  setStatusText(QStringLiteral("Excelを起動しています..."));
  const int pattern = ctl<QRadioButton>(u"Opt_Pattern", 1)->isChecked() ? 1 : 0;
  const std::string sheet =
      spec_.sheetPrefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
  if (!spec_.open(writer_, sheet, pattern)) return false;
  auto* bar = ctl<QProgressBar>(u"PBar_Print");
  bar->setRange(0, count);
  bar->setValue(0);
  for (std::int32_t j = 0; j < count; ++j) {
    // Lets waiting clicks and keys be handled; without it they could not raise the stop flag while
    // the loop runs. The flag is read right after, so a run breaks off between two records and not
    // within one.
    plat::pumpEvents(false);
    if (Gbl_OutputStop) {
      interrupted = true;
      // With quit_ set the clerk has already agreed to end the program, so a further message would
      // only hold that up.
      if (!quit_) plat::msgBox(kMsgOutputStopped, plat::MsgIcon::Information);
      return false;
    }
    // Bar and text name the record about to be written, counted from 1. With count 3 they show
    // 1/3, 2/3 and 3/3, and putRow gets last as true at j = 2.
    bar->setValue(j + 1);
    setStatusText(QStringLiteral("出力中(%1/%2)...").arg(j + 1).arg(count));
    // A record that cannot be read fails the export: a sheet that silently lacks it would pass for
    // the whole range.
    if (!spec_.putRow(writer_, recNos[std::size_t(j)], j + 1 == count)) return false;
  }
  if (ctl<QRadioButton>(u"Opt_OutLevel", 1)->isChecked()) {
    setStatusText(QStringLiteral("印刷体裁の装飾を行っています..."));
    if (!writer_.Fnc_XlsDecorate()) return false;
  }
  // Comes before the closing message and the true result: a workbook that could not be shown
  // counts as failed, and the caller discards it.
  if (!xls::Fnc_XlsFitAndShow(writer_)) return false;
  plat::msgBox(kMsgOutputDone, plat::MsgIcon::Information);
  return true;
}

void LedgerExportWindow::Cmd_Print_Click() {
  // The events pumped by writeRecords can bring another print request while a run is under way; a
  // nested run would replace writer_ under the outer one.
  if (Gbl_OutputBusy) return;
  // Left over from an interrupted run, the stop flag would end this one before its first record.
  Gbl_OutputStop = false;
  quit_ = false;
  std::vector<std::int32_t> recNos;
  std::int32_t count = 0;
  if (!findRecords(recNos, count)) return;
  Fnc_SetControlEnabled(false);
  bool interrupted = false;
  const bool written = writeRecords(recNos, count, interrupted);
  // An interrupted run was dealt with in writeRecords and is no failure. The reason is fetched
  // before the workbook is closed.
  if (!written && !interrupted) {
    const std::string& why = writer_.failureReason();
    plat::msgBox(why.empty() ? std::string(kMsgOutputFailed) : std::string(kMsgOutputFailed) + "\r\n" + why,
                 plat::MsgIcon::Critical);
  }
  // Kept only when it was shown whole; anything else is discarded and leaves no file.
  writer_.Fnc_XlsClose(written);
  Fnc_SetControlEnabled(true);
  ctl<QProgressBar>(u"PBar_Print")->setValue(0);
  // Comes last because the loop must be left and the workbook closed before the files are closed
  // and the program ends.
  if (quit_) closeAndQuit();
}

void LedgerExportWindow::Mnu_File_Sub_Click(int index) {
  if (index == 0) Cmd_Print_Click();
  else if (index == 99) unload();
}

void LedgerExportWindow::Mnu_Tool_Sub_Click(int index) {
  if (index != 0) return;
  SFrm_Option_Item::open(spec_.patterns, this);
  // Form_Activate does the same when the window system reports the return; not every one does.
  reapplySearchItem();
}

void LedgerExportWindow::MENU_HELP1_Click() { plat::openWithDesktop(q(Gbl_HelpPath)); }

}  // namespace exportui
