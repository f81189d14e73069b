#include "management/maintenance/backup_window.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/file_helpers.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/layout_records.h"
#include "common/foundation/write_ahead_log.h"
#include "common/index/search.h"
#include "management/folder_browse.h"
#include "management/maintenance/data_backup.h"
#include "management/settings/invoice_date_window.h"
#include "management/settings/settings_form.h"
#include "platform/core/filesystem.h"
#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;
using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr form::FormSpec formSpec(const char* name, const char* caption, const char* face) {
  return settings::dialogSpec(name, caption, 8040, 3825, {.face = face, .size = 9.75});
}
constexpr form::Font kPageFont{.face = "ＭＳ ゴシック", .size = 9.75};

constexpr form::Rect kPage{240, 540, 7560, 2700};
constexpr char kTipBrowse[] = "フォルダ参照を開きます。";
constexpr char kTipBack[] = "前の画面に戻ります。";

const std::array<Control, 16> kControls{{
    {.name = "TabStrip1", .kind = Kind::TabStrip, .rect = {120, 120, 7800, 3240}, .text = "バックアップ\n復元",
     .tip = "バックアップまたは復元を選択します。", .tabIndex = 0},
    {.name = "Frame1", .index = 0, .kind = Kind::Frame, .rect = kPage, .flags = form::Borderless},
    {.name = "Frame1", .index = 1, .kind = Kind::Frame, .rect = kPage, .flags = form::Borderless | form::Hidden},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 120, 3600, 240},
     .text = "バックアップフォルダ(&F):", .container = "Frame1(0)", .font = kPageFont, .tabIndex = 1},
    {.name = "Text1", .index = 1, .kind = Kind::MultiLineTextBox, .rect = {120, 420, 5640, 615},
     .tip = "バックアップ先フォルダを入力します。", .container = "Frame1(0)", .font = kPageFont, .tabIndex = 2},
    {.name = "Command1", .index = 3, .kind = Kind::CommandButton, .rect = {5880, 420, 1575, 375}, .text = "参照",
     .tip = kTipBrowse, .container = "Frame1(0)", .font = kPageFont, .tabIndex = 3},
    {.name = "ProgressBar1", .index = 0, .kind = Kind::ProgressBar, .rect = {120, 1320, 7335, 255},
     .container = "Frame1(0)", .font = kPageFont, .flags = form::Hidden},
    {.name = "Command1", .index = 4, .kind = Kind::CommandButton, .rect = {3840, 2160, 1935, 375},
     .text = "バックアップ", .tip = "バックアップを行います。", .container = "Frame1(0)", .font = kPageFont, .tabIndex = 4},
    {.name = "Command1", .index = 5, .kind = Kind::CommandButton, .rect = {5880, 2160, 1575, 375}, .text = "戻る",
     .tip = kTipBack, .container = "Frame1(0)", .font = kPageFont, .tabIndex = 5},
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 120, 3600, 240}, .text = "復元元フォルダ(&F):",
     .container = "Frame1(1)", .font = kPageFont, .tabIndex = 6},
    {.name = "Text1", .index = 0, .kind = Kind::MultiLineTextBox, .rect = {120, 420, 5640, 615},
     .tip = "復元もとのフォルダを入力します。", .container = "Frame1(1)", .font = kPageFont, .tabIndex = 7},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {5880, 420, 1575, 375}, .text = "参照",
     .tip = kTipBrowse, .container = "Frame1(1)", .font = kPageFont, .tabIndex = 8},
    {.name = "ProgressBar1", .index = 1, .kind = Kind::ProgressBar, .rect = {120, 1320, 7335, 255},
     .container = "Frame1(1)", .font = kPageFont, .flags = form::Hidden},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {3840, 2160, 1935, 375}, .text = "復元",
     .tip = "復元を行います。", .container = "Frame1(1)", .font = kPageFont, .tabIndex = 9},
    {.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {5880, 2160, 1575, 375}, .text = "戻る",
     .tip = kTipBack, .container = "Frame1(1)", .font = kPageFont, .tabIndex = 10},
    {.name = "StatusBar1", .kind = Kind::StatusBar},
}};

// The bar shows the file about to be copied and hides again on every way out.
class ShownBar {
 public:
  ShownBar(QProgressBar* bar, int files) : bar_(bar) {
    bar_->setRange(0, files);
    bar_->setValue(0);
    bar_->show();
  }
  ~ShownBar() { bar_->hide(); }
  void operator()(int n) const { bar_->setValue(n); }

 private:
  QProgressBar* bar_;
};

bool anyExists(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (Fnc_FileExists(p)) return true;
  return false;
}

constexpr char kAskOverwrite[] = "バックアップファイルと同名ファイルが存在します。\r\nファイルを上書きしますか?";
constexpr char kStartBackup[] = "バックアップを開始します。\r\n他のプログラムの終了を確認して下さい。\r\nバックアップを開始しますか？";

int asCode(SetCopy r) { return static_cast<int>(r); }

constexpr char kAdviceOtherPrograms[] = "他のプログラムを終了しているか確認後やり直してください。";

const BackupSet kDataSet{
    .backupNames = backupFiles,
    .files = 43,
    .noBackupFolder = "バックアップ先フォルダを指定して下さい。",
    .startBackup = kStartBackup,
    .backedUp = "バックアップが成功しました。",
    .backupFailed = "バックアップに失敗しました。",
    .noRestoreFolder = "復元もとフォルダを指定して下さい。",
    .badRestoreSet = "復元もとデータが不正です。",
    .startRestore = "復元を行うと現在のデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n復元を開始しますか？",
    .restored = "復元が成功しました。",
    .restoreFailed = "復元に失敗しました。",
    .logDamaged = journal::kMsgDamaged,
    .backUp = [](const std::string& f, const std::function<void(int)>& p, std::string& c, CopyFault& why) {
      return asCode(backUpDataSet(f, p, &c, &why));
    },
    .restore = [](const std::string& f, const std::function<void(int)>& p, std::string& c, CopyFault& why) {
      return asCode(restoreDataSet(f, p, &c, &why));
    },
    .notAFile =
        [] { return Gbl_KanriPath.empty() ? std::string() : dataFolderNotAFile(plat::folderOf(Gbl_KanriPath)); },
};

const BackupSet kLayoutSet{
    .backupNames = layoutBackupFiles,
    .files = 3,
    .noBackupFolder = "レイアウトのバックアップ先フォルダを指定して下さい。",
    .startBackup = kStartBackup,
    .backedUp = "レイアウトのバックアップが成功しました。",
    .backupFailed = "レイアウトのバックアップに失敗しました。",
    .noRestoreFolder = "レイアウトの復元もとフォルダを指定して下さい。",
    .badRestoreSet = "レイアウトの復元もとデータが不正です。",
    .startRestore = "レイアウトの復元を行うと現在のレイアウトデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n復元を開始しますか？",
    .restored = "レイアウトの復元が成功しました。",
    .restoreFailed = "レイアウトの復元に失敗しました。",
    .logDamaged = layout::kMsgJournalDamaged,
    .backUp = [](const std::string& f, const std::function<void(int)>& p, std::string& c, CopyFault& why) {
      return asCode(backUpLayoutSet(f, p, &c, &why));
    },
    .restore = [](const std::string& f, const std::function<void(int)>& p, std::string& c, CopyFault& why) {
      return asCode(restoreLayoutSet(f, p, &c, &why));
    },
    .notAFile = data2NotAFile,
};

// A failure's message with the file that stopped the copy on a line of its own.
std::string withFile(const char* message, const std::string& concerned) {
  return concerned.empty() ? std::string(message) : std::string(message) + "\r\n" + concerned;
}

// What a clerk can do about each error a copy meets ("" for nothing to say). Damage in the data
// folder is told as every program's start tells it, and as a search tells damaged keys.
std::string adviceFor(CopyFault fault, const std::string& concerned, const char* logDamaged) {
  switch (fault) {
    case CopyFault::InUse: return kAdviceOtherPrograms;
    case CopyFault::ReadOnly: return "書き込み先が読み取り専用です。\r\n書き込みできるフォルダを指定してください。";
    case CopyFault::DiskFull: return "ディスクの空き容量が足りません。\r\n空きのあるディスクのフォルダを指定してください。";
    case CopyFault::NoPermission: return "ファイルへのアクセス権がありません。\r\n書き込みできるフォルダを指定してください。";
    case CopyFault::LogDamaged: return logDamaged;
    case CopyFault::NotAFile: return msgNotAFile(concerned.substr(concerned.find_last_of('/') + 1));
    case CopyFault::ManagementDamaged: return kMsgKanriDamaged;
    case CopyFault::KeysDamaged: return kMsgDamagedSearchKeys;
    case CopyFault::LayoutDamaged: return "レイアウトファイルが壊れています。\r\nレイアウトのバックアップから復元して下さい。";
    default: return {};
  }
}

// What is wrong with a backup's file that a restore refuses, as far as the clerk can tell it ("" for
// nothing to say). The backup is not the data folder: no rebuild or restore mends it, another
// backup is restored instead.
std::string refusalReason(CopyFault fault) {
  switch (fault) {
    case CopyFault::NotAFile: return "通常のファイルではありません。";
    case CopyFault::ManagementDamaged: return "ファイルが壊れているか、管理ファイルの件数と合っていません。";
    case CopyFault::KeysDamaged: return "検索キーが壊れています。";
    case CopyFault::LogDamaged: return "保存の途中で取られたバックアップです。";
    case CopyFault::LayoutDamaged: return "レイアウトファイルが壊れています。";
    case CopyFault::Other: return "読めないか、このバージョンのデータではありません。";
    default: return {};
  }
}
constexpr char kBackupFileMissing[] = "ファイルがありません。";

constexpr form::FormSpec kDataForm = formSpec("SFrm_Sub04", "バックアップ&復元", "ＭＳ ゴシック");
constexpr form::FormSpec kLayoutForm = formSpec("SFrm_Sub12", "レイアウトのバックアップ&復元", "ＭＳ Ｐゴシック");

}  // namespace

std::string backupFailedMessage(const char* failed, CopyFault fault, const std::string& concerned,
                                const char* logDamaged) {
  const std::string advice = adviceFor(fault, concerned, logDamaged);
  return withFile(advice.empty() ? failed : (std::string(failed) + "\r\n" + advice).c_str(), concerned);
}

std::string restoreRefusedMessage(const char* refused, CopyFault fault, const std::string& concerned) {
  const std::string reason = refusalReason(fault);
  return withFile(reason.empty() ? refused : (std::string(refused) + "\r\n" + reason).c_str(), concerned);
}

SFrm_Sub04::SFrm_Sub04(QWidget* owner) : BackupRestoreForm(kDataForm, kDataSet, owner) {}

void SFrm_Sub04::open(QWidget* owner) {
  SFrm_Sub04 w(owner);
  w.showModal();
}

SFrm_Sub12::SFrm_Sub12(QWidget* owner) : BackupRestoreForm(kLayoutForm, kLayoutSet, owner) {}

void SFrm_Sub12::open(QWidget* owner) {
  SFrm_Sub12 w(owner);
  w.showModal();
}

BackupRestoreForm::BackupRestoreForm(const form::FormSpec& spec, const BackupSet& set, QWidget* owner)
    : Form(spec, owner), set_(set) {
  build(kControls);
  on(QStringLiteral("TabStrip1")).click = [this](int) { Fnc_SetTab(); };
  on(QStringLiteral("Command1")).click = [this](int index) { Command1_Click(index); };
  // The boxes take no line break from the keyboard.
  on(QStringLiteral("Text1")).keyPress = [](int, int& keyAscii) {
    if (keyAscii == 13) keyAscii = 0;
  };
}

void BackupRestoreForm::Form_Load() {
  Fnc_SetTab();
  Fnc_SetFKeyDisp();
}

bool BackupRestoreForm::backupPageShown() const { return ctl<QTabBar>(u"TabStrip1")->currentIndex() == 0; }

bool BackupRestoreForm::Fnc_SetTab() {
  const int selected = ctl<QTabBar>(u"TabStrip1")->currentIndex();
  for (int page = 0; page < 2; ++page) {
    QWidget* frame = find(u"Frame1", page);
    frame->setEnabled(page == selected);
    frame->setVisible(page == selected);
  }
  return true;
}

bool BackupRestoreForm::Fnc_SetFKeyDisp() {
  auto caption = [](const char* word, int entry) { return QString::fromStdString(Fnc_FKeyCaption(word, Gbl_FKey, entry)); };
  setText(u"Command1", 0, caption("参照", kFKeySearch));
  setText(u"Command1", 3, caption("参照", kFKeySearch));
  setText(u"Command1", 1, caption("復元", kFKeyRegister));
  setText(u"Command1", 4, caption("バックアップ", kFKeyRegister));
  setText(u"Command1", 2, caption("戻る", kFKeyClose));
  setText(u"Command1", 5, caption("戻る", kFKeyClose));
  return true;
}

void BackupRestoreForm::Form_KeyDown(int& keyCode, int) {
  if (!isLoaded()) return;
  const bool backup = backupPageShown();
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch,
                                                kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeyRegister: Command1_Click(backup ? 4 : 1); break;
    case kFKeySearch: Command1_Click(backup ? 3 : 0); break;
    case kFKeyClose: Command1_Click(backup ? 5 : 2); break;
    default: break;
  }
}

void BackupRestoreForm::Command1_Click(int index) {
  switch (index) {
    case 0: browse(0); break;
    case 1: Fnc_Restore(); break;
    case 3: browse(1); break;
    case 4: Fnc_BackUp(); break;
    default: unload(); break;
  }
}

void BackupRestoreForm::browse(int box) {
  auto* text = ctl<QPlainTextEdit>(u"Text1", box);
  QString folder = text->toPlainText().trimmed();
  if (Fnc_BrowseFolder(this, folder)) text->setPlainText(folder);
}

bool BackupRestoreForm::Fnc_BackUp() {
  const std::string folder = ctl<QPlainTextEdit>(u"Text1", 1)->toPlainText().trimmed().toStdString();
  bool isFile = false;
  if (folder.empty() || !Fnc_PathExists(folder, isFile) || isFile) {
    plat::msgBox(set_.noBackupFolder, MsgIcon::Exclamation);
    return false;
  }
  // A freshly started program learns no file's name from a damaged data folder: the backup finds
  // them all the same, to say what is wrong with them rather than fail on names it does not know.
  if (!Fnc_SetDataPaths(true)) setRegisteredFolderPaths();
  // No copy of a folder with a link, a folder or a pipe among its files is a backup: told before the
  // questions, as every program's start tells it.
  if (const std::string notAFile = set_.notAFile(); !notAFile.empty()) {
    plat::msgBox(notAFile, MsgIcon::Critical);
    return false;
  }
  if (anyExists(set_.backupNames(folder)) &&
      plat::msgBox(kAskOverwrite, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes)
    return false;
  if (plat::msgBox(set_.startBackup, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) return false;
  ShownBar bar(ctl<QProgressBar>(u"ProgressBar1", 0), set_.files);
  std::string concerned;
  CopyFault fault = CopyFault::None;
  const bool ok = set_.backUp(folder, bar, concerned, fault) == 0;
  if (ok) plat::msgBox(set_.backedUp, MsgIcon::Information);
  else plat::msgBox(backupFailedMessage(set_.backupFailed, fault, concerned, set_.logDamaged), MsgIcon::Critical);
  return ok;
}

bool BackupRestoreForm::Fnc_Restore() {
  const std::string folder = ctl<QPlainTextEdit>(u"Text1", 0)->toPlainText().trimmed().toStdString();
  bool isFile = false;
  if (folder.empty() || !Fnc_PathExists(folder, isFile) || isFile) {
    plat::msgBox(set_.noRestoreFolder, MsgIcon::Exclamation);
    return false;
  }
  // The names of the files to put back, whatever state the folder is in: a damaged folder is what a
  // restore mends. Without a registered folder there are none, and the backup is not to blame.
  if (!setRegisteredFolderPaths()) {
    plat::msgBox("データ用フォルダを指定してください。", MsgIcon::Exclamation);
    return false;
  }
  // What lies in the way of a file is no damage a restore mends: the clerk looks at the folder, and
  // keeps every slip since the backup.
  if (const std::string notAFile = set_.notAFile(); !notAFile.empty()) {
    plat::msgBox(notAFile, MsgIcon::Critical);
    return false;
  }
  for (const std::string& b : set_.backupNames(folder)) {
    const bool exists = Fnc_PathExists(b, isFile);
    if (exists && isFile) continue;
    plat::msgBox(exists ? restoreRefusedMessage(set_.badRestoreSet, CopyFault::NotAFile, b)
                        : withFile((std::string(set_.badRestoreSet) + "\r\n" + kBackupFileMissing).c_str(), b),
                 MsgIcon::Critical);
    return false;
  }
  if (plat::msgBox(set_.startRestore, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) return false;
  ShownBar bar(ctl<QProgressBar>(u"ProgressBar1", 1), set_.files);
  std::string concerned;
  CopyFault fault = CopyFault::None;
  const int result = set_.restore(folder, bar, concerned, fault);
  if (result == asCode(SetCopy::Done)) plat::msgBox(set_.restored, MsgIcon::Information);
  // The slips are back whole; their keys, saved under another invoice line date, are marked for
  // the rebuild, which the clerk is told to run as after a change of that setting.
  else if (result == asCode(SetCopy::DoneSlipKeysToRebuild)) {
    plat::msgBox(set_.restored, MsgIcon::Information);
    plat::msgBox(kMsgRebuildSlipKeys, MsgIcon::Exclamation);
  }
  // A backup that is no whole data set is refused before anything is replaced, its file named.
  else if (result == asCode(SetCopy::BadSource))
    plat::msgBox(restoreRefusedMessage(set_.badRestoreSet, fault, concerned), MsgIcon::Critical);
  // Why a file could not be replaced, as a backup tells it: only a file another program holds calls
  // for closing the other programs.
  else plat::msgBox(backupFailedMessage(set_.restoreFailed, fault, concerned, set_.logDamaged), MsgIcon::Critical);
  return result == asCode(SetCopy::Done) || result == asCode(SetCopy::DoneSlipKeysToRebuild);
}
