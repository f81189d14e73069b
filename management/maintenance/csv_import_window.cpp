/*
 * Takes the clerk's choices for a CSV import of products or customers, runs the import and tells
 * how it ended. Loading reads one management record into winfo_ and puts the function keys into
 * the button captions; clicks and function keys then meet in Command1_Click and Command2_Click.
 * Command2_Click gathers the controls into CsvImportOptions, calls Fnc_InportData synchronously
 * and turns its report into messages. Since events are processed during that call, running_ is the
 * state shared by the handlers: it must be set before the import starts and cleared after it
 * returns.
 */
#include "management/maintenance/csv_import_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/keys.h"
#include "common/foundation/write_ahead_log.h"
#include "common/index/search.h"
#include "common/index/ui/rebuild_progress.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/csv_import.h"
#include "management/settings/settings_form.h"
#include "platform/core/msgbox.h"
#include "platform/gui/accessible.h"

namespace {

using form::Control;
using form::Kind;
using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr form::FormSpec kForm =
    settings::dialogSpec("SFrm_Sub13", "外部データ取り込み", 7785, 4605, {.face = "ＭＳ ゴシック", .size = 11.25});
constexpr form::Font kFont{.face = "ＭＳ ゴシック", .size = 9.75};

// Handlers find these controls by name and index, so a renamed or renumbered entry must be changed
// there too. The order of Combo1's lines counts as well: Command2_Click takes position 1 for
// customers. The second Command2 ends at 6090 + 1575 = 7665, level with the frame's right edge at
// 120 + 7545.
const std::array<Control, 14> kControls{{
    {.name = "Frame1", .kind = Kind::Frame, .rect = {120, 60, 7545, 3480}, .text = "データ取込", .font = kFont},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {240, 330, 2400, 240}, .text = "取込データ種類(&K):",
     .container = "Frame1", .font = kFont, .tabIndex = 0},
    {.name = "Combo1", .kind = Kind::ComboBoxList, .rect = {2640, 270, 1815, 300}, .text = "商品\n得意先",
     .tip = "取込データ種類を選択します。", .container = "Frame1", .font = kFont, .tabIndex = 1},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {240, 690, 3000, 240},
     .text = "外部データファイル(&F):", .container = "Frame1", .font = kFont, .tabIndex = 2},
    {.name = "Text1", .kind = Kind::MultiLineTextBox, .rect = {240, 960, 7035, 1455},
     .tip = "外部データファイルをフルパス名で入力します。", .container = "Frame1", .font = kFont, .tabIndex = 3},
    {.name = "Command1", .kind = Kind::CommandButton, .rect = {5700, 570, 1575, 345}, .text = "参照",
     .tip = "ファイル選択画面を開きます。", .container = "Frame1", .font = kFont, .tabIndex = 4},
    {.name = "Check1", .kind = Kind::CheckBox, .rect = {240, 2490, 7035, 285},
     .text = "データを初期化して外部データを取り込む(&C)", .tip = "現在のデータを初期化する場合にチェックします。",
     .container = "Frame1", .font = kFont, .tabIndex = 5},
    {.name = "Check2", .kind = Kind::CheckBox, .rect = {240, 2790, 7035, 285},
     .text = "商品№、得意先№は自動割り振りにする(&A)",
     .tip = "商品№または得意先№を自動割り振りにする場合にチェックします。", .container = "Frame1", .font = kFont,
     .tabIndex = 6},
    {.name = "Check3", .kind = Kind::CheckBox, .rect = {240, 3090, 7035, 285},
     .text = "取り込みデータの先頭行は無視する(&I)", .tip = "取り込みデータの先頭行は無視する場合にチェックを付けます。",
     .container = "Frame1", .font = kFont, .tabIndex = 7},
    {.name = "Label3", .kind = Kind::Label, .rect = {120, 3660, 4200, 255}, .font = kFont},
    {.name = "ProgressBar1", .kind = Kind::ProgressBar, .rect = {120, 4020, 4200, 255}},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {4440, 3900, 1575, 375}, .text = "取り込み",
     .tip = "データを取り込みます。", .font = kFont, .tabIndex = 8},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {6090, 3900, 1575, 375}, .text = "戻る",
     .tip = "前の画面に戻ります。", .font = kFont, .tabIndex = 9},
    {.name = "Label2", .kind = Kind::Label, .rect = {4440, 3660, 120, 120}},
}};

constexpr char kMsgDone[] = "データを取り込みました。";
constexpr char kMsgFailed[] = "データの取り込みに失敗しました。";
// The limit is 1073741824 bytes. The TooLarge message in Command2_Click spells it out as 1GB in
// fixed text, so another limit stops the build here until that wording is changed with it.
static_assert(kMaxCsvBytes == std::int64_t{1} << 30, "the refusal of a file too large names 1GB");
constexpr char kMsgNoFile[] = "ファイルを指定してください。";
constexpr char kMsgNothingStored[] = "取り込めるデータがありませんでした。";
constexpr char kMsgLocked[] = "他のプログラムが登録中のため、取り込めませんでした。\r\nしばらくしてから再度、取り込みを行って下さい。";

}  // namespace

SFrm_Sub13::SFrm_Sub13(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  setStatusFollowsFocus(false);  // the window has no status bar
  on(QStringLiteral("Command1")).click = [this](int) { Command1_Click(); };
  on(QStringLiteral("Command2")).click = [this](int index) { Command2_Click(index); };
  on(QStringLiteral("Text1")).dropFiles = [this](int, const QStringList& paths) {
    // Of several files dropped together only the first is taken, and it replaces whatever the box
    // held. The test of running_ keeps the shown name that of the file being imported.
    if (!paths.isEmpty() && !running_) ctl<QPlainTextEdit>(u"Text1")->setPlainText(paths.front());
  };
}

// The window lives on the stack, so it is gone once showModal returns; nothing may keep a pointer
// to it beyond that.
void SFrm_Sub13::open(QWidget* owner) {
  SFrm_Sub13 w(owner);
  w.showModal();
}

void SFrm_Sub13::Form_Load() {
  ctl<QComboBox>(u"Combo1")->setCurrentIndex(0);
  Fnc_SetDataPaths(true);
  if (!openKanriFile()) {
    plat::msgBox("管理ファイルのオープンに失敗しました。", MsgIcon::Critical);
    return;
  }
  Fnc_ReadKanri(KanriRec_Winfo, winfo_);
  // Closed as soon as the record is read, so that the window does not keep the file open while it
  // waits for the clerk: a backup refuses a data set with a file in use.
  closeKanriFile();
  Fnc_SetFKeyDisp();
}

// The captions are looked up under the same three key functions that Form_KeyDown acts on, so a
// function added or moved must be changed in both places. The result is true in every case.
bool SFrm_Sub13::Fnc_SetFKeyDisp() {
  setText(u"Command1", QString::fromStdString(Fnc_FKeyCaption("参照", Gbl_FKey, kFKeySearch)));
  setText(u"Command2", 0, QString::fromStdString(Fnc_FKeyCaption("取り込み", Gbl_FKey, kFKeyRegister)));
  setText(u"Command2", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

// Keys call the click handlers directly and so pass by the disabled state of the buttons. That is
// why both handlers test running_ themselves.
void SFrm_Sub13::Form_KeyDown(int& keyCode, int) {
  if (!isLoaded()) return;
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch,
                                                kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeyRegister: Command2_Click(0); break;
    case kFKeySearch: Command1_Click(); break;
    case kFKeyClose: Command2_Click(1); break;
    default: break;
  }
}

void SFrm_Sub13::Command1_Click() {
  if (running_) return;
  QPointer<QFileDialog> dialog = makeFileDialog(this);
  // exec runs an event loop in which the owner, and the dialog with it, may be destroyed. The
  // QPointer is then null, which is tested before the selection is read, and deleting null below
  // does nothing.
  if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
    ctl<QPlainTextEdit>(u"Text1")->setPlainText(dialog->selectedFiles().front().trimmed());
  delete dialog;
}

QFileDialog* SFrm_Sub13::makeFileDialog(QWidget* owner) {
  auto* dialog = new QFileDialog(owner);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog is made of widgets, which a native one does not offer; the option is set
  // before the filters and before the dialog is shown, since it decides which of the two is made.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Without QDir::CaseSensitive the filter matches .csv in any case, as the files come.
  dialog->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
  dialog->setNameFilters({QStringLiteral("CSVファイル (*.CSV)"), QStringLiteral("全てのファイル (*.*)")});
  form::nameFileDialogBoxes(dialog);
  return dialog;
}

void SFrm_Sub13::setRunning(bool running) {
  running_ = running;
  // Disabling the focused control leaves the window without focus: it goes back where it was.
  if (running) focusBefore_ = QApplication::focusWidget();
  // The controls are enabled again before the focus is given back below, since a disabled widget
  // cannot take it. focusBefore_ is a QPointer, so a widget destroyed meanwhile is passed over.
  for (QWidget* w : {find(u"Combo1"), find(u"Text1"), find(u"Command1"), find(u"Check1"), find(u"Check2"),
                     find(u"Check3"), find(u"Command2", 0), find(u"Command2", 1)})
    w->setEnabled(!running);
  if (!running && focusBefore_) focusBefore_->setFocus();
}

void SFrm_Sub13::Command2_Click(int index) {
  if (running_) return;
  if (index == 1) {
    unload();
    return;
  }
  if (!restoreCompleteForWriting()) return;
  // Any position other than 1, no selection (-1) included, means products.
  const int kind = ctl<QComboBox>(u"Combo1")->currentIndex() == 1 ? kCsvCustomers : kCsvProducts;
  const char* ask = kind == kCsvProducts ? "商品データを取り込みます。\r\nよろしいですか？"
                                         : "得意先データを取り込みます。\r\nよろしいですか？";
  if (plat::msgBox(ask, MsgIcon::None, MsgButtons::YesNo, 1) != MsgResult::Yes) return;
  CsvImportOptions o;
  o.kind = kind;
  o.initialise = ctl<QCheckBox>(u"Check1")->isChecked();
  o.automatic = ctl<QCheckBox>(u"Check2")->isChecked();
  o.skipFirst = ctl<QCheckBox>(u"Check3")->isChecked();
  // csvAutoNumber takes its zero-fill from a record of this type: for products, with Item[62] = 1
  // and Item[63] = 5, counter 7 becomes 00007.
  o.winfo = winfo_;
  QLabel* label = ctl<QLabel>(u"Label3");
  WindowRebuildProgress progress(label, ctl<QProgressBar>(u"ProgressBar1"));
  setRunning(true);
  // The lambda keeps a bare pointer to the label, which stays valid because Form_Unload refuses to
  // close the window during the call.
  const CsvImportReport report = Fnc_InportData(
      ctl<QPlainTextEdit>(u"Text1")->toPlainText().trimmed().toStdString(), o, progress, [label](int line) {
        // A positive line number is shown as the count, 250 as データ取り込み中(250); zero or less
        // announces the building of the search keys.
        label->setText(line > 0 ? QStringLiteral("データ取り込み中(%1)").arg(line) : QStringLiteral("検索キー構築中"));
      });
  setRunning(false);
  if (report.journalDamaged) plat::msgBox(journal::kMsgDamaged, MsgIcon::Critical);
  // The lines not stored are told with the run's last message, done or not.
  const std::string notStored = csvNotStoredText(report, kind);
  // Only Done returns from inside the switch. Every other result breaks out to the shared end, so
  // its own message is followed by the general kMsgFailed, NothingStored included.
  switch (report.result) {
    case CsvImport::Done:
      plat::msgBox(notStored.empty() ? std::string(kMsgDone) : std::string(kMsgDone) + "\r\n\r\n" + notStored);
      return;
    case CsvImport::NothingStored:
      plat::msgBox(notStored.empty() ? std::string(kMsgNothingStored) : kMsgNothingStored + std::string("\r\n\r\n") + notStored);
      break;
    case CsvImport::NoFile: plat::msgBox(kMsgNoFile); break;
    // A file picked by mistake: the clerk is asked for the file again, and told what was wrong.
    case CsvImport::TooLarge: plat::msgBox(std::string(kMsgNoFile) + "\r\n\r\nファイルが大きすぎます(1GBまで)。"); break;
    case CsvImport::NotShiftJis:
      plat::msgBox(std::string(kMsgNoFile) + "\r\n\r\n文字コードが" + (report.text == CsvText::Utf8 ? "UTF-8" : "UTF-16") +
                   "のため取り込めません(Shift-JISのみ)。");
      break;
    case CsvImport::InUse:
      plat::msgBox("初期化中にエラーが発生しました。\r\nファイルが使用中の可能性があります。\r\n再度、取り込みを行って下さい。",
                   MsgIcon::Critical);
      break;
    case CsvImport::Locked: plat::msgBox(kMsgLocked, MsgIcon::Exclamation); break;
    case CsvImport::Damaged: plat::msgBox(kMsgKanriDamaged, MsgIcon::Critical); break;
    // Has no cause of its own to tell; the general message at the end is enough.
    case CsvImport::Failed: break;
  }
  // A run that stopped after its first change leaves the ledger's search keys to be made again;
  // lost records are mended by a restore, not a rebuild, and the clerk was sent there instead.
  if (report.marked && report.result != CsvImport::Damaged) tellDamagedSearchKeys();
  plat::msgBox(kMsgFailed);
}

// Sets cancel but never clears it, so a refusal already made by the caller stands.
void SFrm_Sub13::Form_Unload(bool& cancel) {
  // A run in progress processes events: the window stays until it ends.
  if (running_) cancel = true;
}
