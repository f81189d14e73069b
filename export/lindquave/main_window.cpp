/*
 * Drives the sales summary window from the range boxes to the finished workbook. The print command
 * searches the slips, asks the clerk, switches the window to its busy mode and hands the slips to
 * the writer one at a time. Events are pumped between slips, so the close button and the closing
 * question can act during a run; they do so through the shared stop flag and quit_, which the
 * print loop looks at after each pump. The run's end is in one place: the writer is closed, the
 * window is made idle again and, if the clerk chose to quit, the files are closed and the program
 * ends.
 */
#include "export/lindquave/main_window.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <array>
#include <chrono>
#include <cstdio>

#include "common/foundation/datapaths.h"
#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/foundation/ui/run_window.h"
#include "common/index/search.h"
#include "common/index/ui/help_dialogs.h"
#include "export/sales_finder.h"
#include "export/ui/enter_focus.h"
#include "export/ui/focus_display.h"
#include "common/foundation/ui/help_menu.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"

// Handed to runwin::showIdle at each switch between idle and busy. The print and list commands
// return at once while it is set, because events pumped during a run can reach them again.
bool Gbl_OutputBusy = false;
// Cleared at load and before each run. The print loop polls it, so a stop takes effect between
// slips and not in the middle of one.
bool Gbl_OutputStop = false;
// Not cleared again here, so the list's opening kind is set once per program run.
bool Gbl_CustRefOpened = false;

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::FormSpec kForm = runwin::formSpec("Lindquave", 6615, 3735, {.face = "ＭＳ ゴシック", .size = 9});

constexpr form::Font kCtl{.face = "ＭＳ ゴシック", .size = 9.75};
constexpr char kRangeTip[] = "検索範囲を入力します。";
constexpr char kLevelTip[] = "出力結果の装飾の有無を選択します。";

// The constructor fills tabOrder_ in the order of this table, so moving an entry changes where the
// focus goes next. Opt_OutLevel index 1 is the print form although it is drawn above index 0; the
// print command reads the mode from index 1.
const std::array<Control, 15> kControls{{
    {.name = "Fram_PrintRange", .kind = Kind::Frame, .rect = {120, 120, 6375, 1095}, .text = "出力範囲指定",
     .font = kCtl, .tabIndex = 0},
    {.name = "Lbl_Name", .index = 0, .kind = Kind::Label, .rect = {240, 345, 1620, 255}, .text = "請求日(&S):",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 1},
    {.name = "Txt_Range", .index = 0, .kind = Kind::TextBox, .rect = {1920, 285, 1365, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kCtl, .maxBytes = 10, .tabIndex = 2, .imeMode = 3},
    {.name = "Lbl_Wave", .index = 0, .kind = Kind::Label, .rect = {3360, 352, 300, 255}, .text = "～",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 3},
    {.name = "Txt_Range", .index = 1, .kind = Kind::TextBox, .rect = {3720, 285, 1365, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kCtl, .maxBytes = 10, .tabIndex = 4, .imeMode = 3},
    {.name = "Lbl_Name", .index = 1, .kind = Kind::Label, .rect = {240, 705, 1620, 255}, .text = "得意先社名(&C):",
     .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 5},
    {.name = "Txt_Range", .index = 2, .kind = Kind::TextBox, .rect = {1920, 645, 2595, 285}, .tip = kRangeTip,
     .container = "Fram_PrintRange", .font = kCtl, .maxBytes = 20, .tabIndex = 6},
    {.name = "Cmd_CustRef", .kind = Kind::CommandButton, .rect = {4620, 630, 1575, 315}, .text = "一覧...",
     .tip = "得意先一覧画面を開きます。", .container = "Fram_PrintRange", .font = kCtl, .tabIndex = 7},
    {.name = "Fram_OutLevel", .kind = Kind::Frame, .rect = {120, 1320, 6375, 975}, .text = "装飾", .font = kCtl,
     .tabIndex = 8},
    {.name = "Opt_OutLevel", .index = 0, .kind = Kind::OptionButton, .rect = {240, 600, 6015, 255},
     .text = "データ分析用　[合計行なし、装飾を行わない] (&N)", .tip = kLevelTip, .container = "Fram_OutLevel",
     .font = kCtl, .tabIndex = 9},
    {.name = "Opt_OutLevel", .index = 1, .kind = Kind::OptionButton, .rect = {240, 285, 6015, 255},
     .text = "印刷用　　　　[合計行有り、装飾を行う] (&O)", .tip = kLevelTip, .container = "Fram_OutLevel",
     .font = kCtl, .tabIndex = 10, .flags = form::Checked},
    {.name = "Cmd_Print", .kind = Kind::CommandButton, .rect = {3240, 2400, 1575, 375}, .text = "出力",
     .tip = "出力を実行します。", .font = kCtl, .tabIndex = 11},
    {.name = "Cmd_Cancel", .kind = Kind::CommandButton, .rect = {4920, 2400, 1575, 375}, .text = "閉じる",
     .tip = "プログラムを終了します。", .font = kCtl, .tabIndex = 12},
    {.name = "PBar_Print", .kind = Kind::ProgressBar, .rect = {120, 2880, 6375, 255}, .tabIndex = 13,
     .flags = form::Hidden},
    {.name = "SBar_Bottom", .kind = Kind::StatusBar, .rect = {0, 3375, 6615, 360}, .tabIndex = 14},
}};

// The index is what the click handler receives: Mnu_File_Sub_Click knows 0 as output and 99 as
// close, so a change here needs one there.
const std::array<MenuItem, 8> kMenus{{
    {.name = "Mnu_File", .caption = "ファイル(&F)"},
    {.name = "Mnu_File_Sub", .index = 0, .caption = "出力(&O)", .parent = "Mnu_File", .shortcut = "Ctrl+O"},
    {.name = "Mnu_File_Sub", .index = 1, .caption = "-", .parent = "Mnu_File"},
    {.name = "Mnu_File_Sub", .index = 99, .caption = "閉じる(&X)", .parent = "Mnu_File"},
    {.name = "Mnu_Help", .caption = "ヘルプ(&H)"},
    {.name = "MENU_HELP1", .caption = "ヘルプ(&H)", .parent = "Mnu_Help"},
    {.name = "MENU_H1", .caption = "-", .parent = "Mnu_Help"},
    {.name = "Mnu_Help_Sub", .index = 0, .caption = "バージョン情報(&V)...", .parent = "Mnu_Help"},
}};

// Each range box has its own row: the two billing dates and the company name.
struct BoxRule {
  char kind;  // 'D' date, 'S' text
  int maxBytes;
};
constexpr std::array<BoxRule, 3> kBoxes{{{'D', 10}, {'D', 10}, {'S', 20}}};

// Everything the idle and busy modes switch; the close button stays enabled as the stop button.
constexpr std::array<const char16_t*, 8> kSwitched{u"Fram_PrintRange", u"Lbl_Name",      u"Txt_Range",
                                                    u"Lbl_Wave",        u"Cmd_CustRef",   u"Fram_OutLevel",
                                                    u"Opt_OutLevel",    u"Cmd_Print"};

constexpr int kBackspace = 8, kEnter = 13;

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The warning starts one above the limit: in the print mode 20000 slips give the plain question
// and 20001 the longer one.
std::string Fnc_UriageConfirmText(std::int32_t count, bool printMode) {
  const std::int32_t limit = printMode ? 20000 : 65534;
  std::string text = "該当する伝票が " + std::to_string(count) + " 件検索されました。\r\n出力を実行しますか？";
  if (count > limit)
    text += "\r\n\r\n該当する伝票が " + std::to_string(limit) +
            " 件を越えています！\r\nMicrosoft Excel は、ひとつのシートに 65534 行までしか使用できません。\r\n"
            "出力を実行しても、データを全て出力できない可能性があります。";
  return text;
}

// Only the year and month of the normalised text are used: 2024/02/10 in mode 1 gives 2024/02/29.
// The date and result must be different strings, since result is emptied before date is read.
bool Fnc_GetMonthEndDate(const std::string& date, int mode, std::string& result) {
  using namespace std::chrono;
  // Emptied before the first check so that every false return leaves no old date behind.
  result.clear();
  if (mode < 1 || mode > 4) return false;
  std::string normal;
  if (!Fnc_CreateDateTime(date, normal, static_cast<std::int16_t>(mode))) return false;
  int y = 0;
  unsigned m = 0;
  // A time alone stands on the zero date 1899/12/30.
  if (mode == 2) {
    y = 1899;
    m = 12;
  } else if (std::sscanf(normal.c_str(), "%4d/%2u", &y, &m) != 2) {
    return false;
  }
  // The calendar type finds the length of the month, leap years included; ok() refuses a month
  // outside 1 to 12.
  const year_month_day_last last{year{y} / month{m} / std::chrono::last};
  if (!last.ok()) return false;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", y, m, static_cast<unsigned>(last.day()));
  result = buf;
  return true;
}

// The controls and menus are built before anything is looked up or given a handler, as tabOrder_
// is filled from the built controls.
SFrm_Main::SFrm_Main(const QString& exePath) : Form(kForm), exePath_(exePath) {
  build(kControls);
  buildMenu(kMenus);
  for (const Control& c : kControls) tabOrder_.push_back(find(QString::fromUtf8(c.name), c.index));
  // The window shows the focus itself (its procedures serve the ledger exports as well).
  setHighlightFocus(false);
  setStatusFollowsFocus(false);
  on("Cmd_Print").click = [this](int) { Cmd_Print_Click(); };
  on("Cmd_Cancel").click = [this](int) { Cmd_Cancel_Click(); };
  on("Cmd_CustRef").click = [this](int) { Cmd_CustRef_Click(); };
  on("Mnu_File_Sub").click = [this](int i) { Mnu_File_Sub_Click(i); };
  on("MENU_HELP1").click = [this](int) { MENU_HELP1_Click(); };
  on("Mnu_Help_Sub").click = [this](int i) { Mnu_Help_Sub_Click(this, i); };
  // These controls need only the focus display; the range boxes get handlers of their own below
  // because they also select their text and tidy dates. The name is captured by value, as the
  // handlers outlive this loop.
  for (const char* name : {"Cmd_CustRef", "Opt_OutLevel", "Cmd_Print", "Cmd_Cancel"}) {
    const QString n = QString::fromUtf8(name);
    on(n).gotFocus = [this, n](int i) { exportui::Fnc_GotFocusDisp(*this, find(n, i)); };
    on(n).lostFocus = [this, n](int i, form::FocusLeave) { exportui::Fnc_LostFocusDisp(*this, find(n, i)); };
  }
  auto& range = on(QStringLiteral("Txt_Range"));
  range.keyPress = [this](int i, int& key) { Txt_Range_KeyPress(i, key); };
  range.gotFocus = [this](int i) {
    auto* box = ctl<QLineEdit>(u"Txt_Range", i);
    box->selectAll();
    exportui::Fnc_GotFocusDisp(*this, box);
  };
  // Leaving for another window (a message box) is no leave of the box: its text stays as typed.
  range.lostFocus = [this](int i, form::FocusLeave why) {
    if (why == form::FocusLeave::InWindow) Txt_Range_LostFocus(i);
  };
}

// When the common start fails nothing else is set up. The key assignment is loaded before the
// captions made from it, and the captions before the idle mode, which puts closeCaption_ on the
// close button.
void SFrm_Main::Form_Load() {
  if (!Fnc_StartMainWindow(*this, exePath_, {.products = true, .customers = true, .slips = true})) return;
  Fnc_WriteKanri2Default();
  for (int i = 0; i < 3; ++i) ctl<QLineEdit>(u"Txt_Range", i)->setMaxLength(kBoxes[static_cast<std::size_t>(i)].maxBytes + 1);
  // The 01 is literal in the format, so the range starts as the whole current month: on 2024/05/17
  // the boxes show 2024/05/01 and 2024/05/31.
  const std::string first = QDate::currentDate().toString(QStringLiteral("yyyy/MM/01")).toStdString();
  std::string last;
  Fnc_GetMonthEndDate(first, 1, last);
  setText(u"Txt_Range", 0, q(first));
  setText(u"Txt_Range", 1, q(last));
  setText(u"Txt_Range", 2, QString());
  Gbl_OutputStop = false;
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Fnc_SetFKeyDisp();
  Fnc_SetControlEnabled(true);
  ctl<QRadioButton>(u"Opt_OutLevel", 1)->setChecked(true);
  ctl<QProgressBar>(u"PBar_Print")->setValue(0);
}

// The close button has two captions, one for the idle window and one for a run; both are kept in
// members because Fnc_SetControlEnabled swaps them later.
bool SFrm_Main::Fnc_SetFKeyDisp() {
  setText(u"Cmd_CustRef", q(Fnc_FKeyCaption("一覧", Gbl_FKey, kFKeyList)));
  setText(u"Cmd_Print", q(Fnc_FKeyCaption("出力", Gbl_FKey, kFKeyPrint)));
  runwin::showCloseCaptions(*this, Gbl_FKey, Gbl_OutputBusy, closeCaption_, stopCaption_);
  return true;
}

// Must follow Fnc_SetFKeyDisp, which provides the captions. False starts the busy mode, with the
// stop caption on the button that stays enabled.
void SFrm_Main::Fnc_SetControlEnabled(bool enabled) {
  runwin::showIdle(*this, enabled, enabled ? closeCaption_ : stopCaption_, kSwitched, {u"Mnu_File", u"Mnu_Help"},
                   Gbl_OutputBusy);
}

void SFrm_Main::Fnc_NextControlFocus() { exportui::nextControlFocus(tabOrder_, focusWidget(), exportui::setFocusTo); }

// The shared key handler gets the actions for moving the focus, printing and closing; the list key
// is the one acted on here. It is used up during a run too, though the list then stays shut.
void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  const int entry = runwin::keyDown(
      keyCode, Gbl_FKey,
      {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext, kFKeyInsertLine,
       kFKeyClose},
      {kFKeyList}, Gbl_OutputBusy,
      {[this] { Fnc_NextControlFocus(); }, [this] { Cmd_Print_Click(); }, [this] { Cmd_Cancel_Click(); }});
  if (entry == kFKeyList) {
    keyCode = 0;
    if (!Gbl_OutputBusy) Cmd_CustRef_Click();
  }
}

// A key set to 0 is dropped. The date boxes take digits, the slash and backspace, so 2024-05-01
// cannot be typed with its hyphens; Enter falls under the same filter there and is refused by name
// in the company box.
void SFrm_Main::Txt_Range_KeyPress(int index, int& keyAscii) {
  if (index < 0 || index > 2) return;
  if (kBoxes[static_cast<std::size_t>(index)].kind == 'D') {
    if (keyAscii != kBackspace && keyAscii != '/' && !(keyAscii >= '0' && keyAscii <= '9')) keyAscii = 0;
  } else if (keyAscii == kEnter) {
    keyAscii = 0;
  }
}

// The focus display is undone for every box before the test of its kind; the company name is left
// as typed.
void SFrm_Main::Txt_Range_LostFocus(int index) {
  auto* box = ctl<QLineEdit>(u"Txt_Range", index);
  exportui::Fnc_LostFocusDisp(*this, box);
  if (index < 0 || index > 2 || kBoxes[static_cast<std::size_t>(index)].kind != 'D') return;
  // The date normaliser gives yyyy/mm/dd; a text that is no date empties the box.
  std::string out;
  // The result is not tested because out starts empty and is put in the box either way.
  Fnc_CreateDateTime(box->text().toStdString(), out, 1);
  setText(u"Txt_Range", index, q(out));
}

// Cleared before the list opens, the selection flag tells afterwards whether a customer was
// chosen; without a choice the company box keeps its text.
void SFrm_Main::Cmd_CustRef_Click() {
  if (Gbl_OutputBusy) return;
  if (!Gbl_CustRefOpened) {
    // The list opens on the company names the first time; later it keeps the clerk's last kind.
    Gbl_TokuisakiHelpMode = 1;
    Gbl_TokuisakiHelpKind = 1;
    Gbl_CustRefOpened = true;
  }
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  {
    // The inner block destroys the dialog before the chosen record is read.
    SFrm_TokuisakiHELP dlg(this);
    dlg.showModal();
  }
  if (!Gbl_HelpSelected) return;
  Typ_Tokuisaki t;
  Fnc_ReadTokuisaki1(Gbl_HelpRecodeNo, t);
  // The name is a fixed-width field, so its padding is cut off before it goes into the box and
  // from there into the search.
  setText(u"Txt_Range", 2, q(Fnc_CutAtNulAndTrim(t.CompanyName, 1)));
}

// One button serves both modes: it closes the idle window and stops a run.
void SFrm_Main::Cmd_Cancel_Click() { runwin::cancelClick(*this, Gbl_OutputBusy, Gbl_OutputStop); }

// A Yes during the run makes it stop before its next slip and discard the workbook.
void SFrm_Main::Form_Unload(bool& cancel) {
  // After a Yes during a run the print command finds quit_ set, and closes the files and ends the
  // program itself once it has left its loop.
  if (runwin::closeQuestion({kMsgQuitWhileOutput, kMsgQuitProgram}, {Gbl_OutputBusy, Gbl_OutputStop, quit_}, cancel))
    Fnc_CloseAllFiles();
}

// The writer's reason, when there is one, goes on a second line.
void SFrm_Main::showFailure(const std::string& reason) {
  plat::msgBox(reason.empty() ? std::string(kMsgOutputFailed) : std::string(kMsgOutputFailed) + "\r\n" + reason,
               plat::MsgIcon::Critical);
}

// Everything up to the confirmation may simply return, because the window is still idle. Once the
// busy mode is on, each path has to run to the end of the function, where the writer is closed and
// the controls are enabled again.
void SFrm_Main::Cmd_Print_Click() {
  if (Gbl_OutputBusy) return;
  const std::string from = text(u"Txt_Range", 0).toStdString(), to = text(u"Txt_Range", 1).toStdString(),
                    name = text(u"Txt_Range", 2).toStdString();
  std::int32_t count = 0;
  // Both flags are reset here, or a stop asked for in an earlier run would end this one before its
  // first slip.
  Gbl_OutputStop = false;
  quit_ = false;
  std::vector<UriageSlip> slips;
  if (!Fnc_SearchUriageDenpyo(name, name, from, to, slips, count)) {
    // The general message is left out when the damaged keys have been reported already.
    if (!reportDamagedSearchKeys()) plat::msgBox(kMsgSearchFailed, plat::MsgIcon::Critical);
    return;
  }
  if (count == 0) {
    plat::msgBox(kMsgNoSlips, plat::MsgIcon::Exclamation);
    return;
  }
  // Read once, so that the question, the opening of the workbook and the decoration all work in
  // the same mode.
  const bool printMode = ctl<QRadioButton>(u"Opt_OutLevel", 1)->isChecked();
  if (plat::msgBox(Fnc_UriageConfirmText(count, printMode), plat::MsgIcon::Question, plat::MsgButtons::YesNo) !=
      plat::MsgResult::Yes)
    return;

  Fnc_SetControlEnabled(false);
  setStatusText(QStringLiteral("Excelを起動しています..."));
  // The time to the second is added to the name, as in 売上集計表20240517093005.
  const std::string sheet =
      "売上集計表" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
  // A failed open skips the loop and is reported below with the writer's reason, in the same way
  // as a failed slip.
  bool ok = writer_.Fnc_UriageXlsOpen(sheet, printMode);
  auto* bar = ctl<QProgressBar>(u"PBar_Print");
  bar->setRange(0, count);
  bar->setValue(0);
  bool interrupted = false;
  for (std::int32_t k = 0; ok && k < count; ++k) {
    // The clerk's clicks and keys are handled here, so the stop flag is tested straight after.
    plat::pumpEvents(false);
    if (Gbl_OutputStop) {
      interrupted = true;
      // No message when the clerk is quitting, having just answered the closing question.
      if (!quit_) plat::msgBox(kMsgOutputStopped, plat::MsgIcon::Information);
      break;
    }
    bar->setValue(k + 1);
    setStatusText(q("出力中(" + std::to_string(k + 1) + "/" + std::to_string(count) + ")..."));
    if (beforeSlip) beforeSlip(k);
    // The writer is told which slip is first and which is last; with a single slip both are true.
    // False ends the loop.
    ok = writer_.Fnc_UriageXlsPutDenpyo(slips[static_cast<std::size_t>(k)], k == 0, k == count - 1);
  }
  // A stop asked while the last slip was written discards the workbook as well.
  plat::pumpEvents(false);
  interrupted = interrupted || Gbl_OutputStop;

  bool shown = false;
  if (!interrupted) {
    // At the row limit the clerk was warned before the run: the rows that fit are shown.
    const bool full = writer_.rowLimitReached();
    if (ok || full) {
      // The closing steps run in this order, each only if the one before succeeded; plain rows
      // skip the decoration.
      bool done = writer_.Fnc_UriageXlsNextRow(true);
      if (done && printMode) {
        setStatusText(QStringLiteral("印刷体裁の装飾を行っています..."));
        done = writer_.Fnc_UriageXlsDecorate();
      }
      done = done && writer_.Fnc_UriageXlsFinish();
      shown = done;
      // The reason is read while the writer is still open. At the row limit the completion message
      // is left out.
      if (!done) showFailure(writer_.core().failureReason());
      else if (!full) plat::msgBox(kMsgOutputDone, plat::MsgIcon::Information);
    } else {
      showFailure(writer_.core().failureReason());
    }
  }
  // Reached by finished, failed and stopped runs alike; shown is true only when every closing step
  // succeeded.
  writer_.Fnc_XlsClose(shown);
  Fnc_SetControlEnabled(true);
  bar->setValue(0);
  // Left to the very end, since the loop and the writer must be done before the files are closed.
  if (quit_) {
    Fnc_CloseAllFiles();
    endProgram();
  }
}

// Closing goes through unload, so Form_Unload can still ask its question and refuse.
void SFrm_Main::Mnu_File_Sub_Click(int index) {
  if (index == 0) Cmd_Print_Click();
  else if (index == 99) unload();
}

void SFrm_Main::MENU_HELP1_Click() { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); }
