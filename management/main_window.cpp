#include "management/main_window.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <array>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/prev_instance.h"
#include "management/denpyo_no_kind.h"
#include "management/folder_browse.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"
#include "platform/gui/controls.h"
#include "platform/gui/desktop.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;
using form::MenuItem;

constexpr form::FormSpec kForm{
    .name = "SFrm_Main",
    .caption = "Quorlane",
    .width = 6270,
    .height = 3360,
    .border = form::Border::FixedSingle,
    .minButton = true,
    .maxButton = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterScreen,
    .font = {.face = "ＭＳ ゴシック", .size = 9.75},
};

const std::array<Control, 13> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 180, 1590, 255}, .text = "取引先名(1)(&C):",
     .tabIndex = 0},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1740, 120, 2235, 315},
     .tip = "取引先名(1)を入力します。", .maxBytes = 21, .tabIndex = 1},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 540, 1590, 255}, .text = "取引先名(2)(&D):",
     .tabIndex = 2},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {1740, 480, 2235, 315},
     .tip = "取引先名(2)を入力します。", .maxBytes = 21, .tabIndex = 3},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {120, 900, 1590, 255}, .text = "取引先名(3)(&E):",
     .tabIndex = 4},
    {.name = "Text1", .index = 2, .kind = Kind::TextBox, .rect = {1740, 840, 2235, 315},
     .tip = "取引先名(3)を入力します。", .maxBytes = 21, .tabIndex = 5},
    {.name = "Label1", .index = 3, .kind = Kind::Label, .rect = {120, 1305, 2400, 255},
     .text = "データ用フォルダ(&F):", .tabIndex = 6},
    {.name = "Text1", .index = 3, .kind = Kind::MultiLineTextBox, .rect = {120, 1560, 6015, 825},
     .tip = "データ用フォルダを入力します。(必須)", .tabIndex = 7},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {4560, 60, 1575, 330}, .text = "登録",
     .tip = "設定内容を登録します。", .tabIndex = 8},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {4560, 540, 1575, 330}, .text = "閉じる",
     .tip = "プログラムを終了します。", .tabIndex = 9},
    {.name = "Command2", .kind = Kind::CommandButton, .rect = {4560, 1230, 1575, 330}, .text = "参照...",
     .tip = "フォルダ参照を開きます。", .tabIndex = 10},
    // Three lines high: the replacement fonts wrap the note a few characters earlier. Three pixels wider
    // than the design, so that the note ends in two lines instead of a lone "い。" against the status
    // bar.
    {.name = "Label2", .kind = Kind::Label, .rect = {120, 2430, 6060, 630},
     .text = "※データ用フォルダは、このシステムで使用する専用のフォルダを指定します。専用フォルダが存在しない場合は、作成してください。"},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 300}},
}};

constexpr int kFolderBox = 3;

constexpr char kMsgNoIni[] = "データ用フォルダを入力し、<登録>を先に行って下さい。";
constexpr char kMsgWrongVersion[] = "データのバージョンが違います。\r\nデータ用フォルダを変更し、<登録>を先に行って下さい。";
constexpr char kMsgCannotRegister[] = "データのバージョンが違います。\r\n登録できません。";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Blanks (U+0020) at both ends removed, as the boxes keep their texts.
std::string trimBlanks(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }

}  // namespace

SFrm_Main::SFrm_Main(std::span<const ToolEntry> tools, const QString& exePath)
    : Form(kForm), tools_(tools), exePath_(exePath) {
  build(kControls);

  std::vector<MenuItem> menus{
      {.name = "MENU_File", .caption = "ファイル(&F)"},
      {.name = "MENU_Regist", .caption = "登録(&W)", .parent = "MENU_File", .shortcut = "Ctrl+W"},
      {.name = "MENU_FileSep", .caption = "-", .parent = "MENU_File"},
      {.name = "MENU_Close", .caption = "閉じる(&X)", .parent = "MENU_File"},
  };
  if (!tools_.empty()) menus.push_back({.name = "MENU_Tool", .caption = "ツール(&O)"});
  for (int i = 0; i < static_cast<int>(tools_.size()); ++i) {
    if (tools_[i].separatorBefore)
      menus.push_back({.name = "MENU_ToolSep", .index = i, .caption = "-", .parent = "MENU_Tool"});
    menus.push_back({.name = tools_[i].name, .caption = tools_[i].caption, .parent = "MENU_Tool"});
  }
  menus.push_back({.name = "MENU_Help", .caption = "ヘルプ(&H)"});
  menus.push_back({.name = "MENU_HelpShow", .caption = "ヘルプ(&H)", .parent = "MENU_Help"});
  menus.push_back({.name = "MENU_HelpSep", .caption = "-", .parent = "MENU_Help"});
  menus.push_back({.name = "MENU_About", .caption = "バージョン情報(&V)...", .parent = "MENU_Help"});
  buildMenu(menus);

  for (const ToolEntry& t : tools_) {
    auto open = t.open;
    const bool damagedToo = t.opensDamaged;
    on(QString::fromUtf8(t.name)).click = [this, open, damagedToo](int) {
      if (Fnc_CheckKanriFile(damagedToo) && open) open(this);
    };
  }
  // The entry has no action of its own in the designs; it registers, as its caption says.
  on("MENU_Regist").click = [this](int) { registration(); };
  on("MENU_Close").click = [this](int) { unload(); };
  on("MENU_HelpShow").click = [](int) { plat::openWithDesktop(q(Gbl_HelpPath)); };
  on("MENU_About").click = [this](int) {
    SFrm_About about(this);
    about.showModal();
  };

  form::Events& box = on("Text1");
  box.change = [this](int i) { Text1_Change(i); };
  box.gotFocus = [this](int i) {
    if (auto* e = qobject_cast<QLineEdit*>(find(u"Text1", i))) e->selectAll();
    if (auto* e = qobject_cast<QPlainTextEdit*>(find(u"Text1", i))) e->selectAll();
  };
  box.keyDown = [this](int i, int& keyCode, int) { Text1_KeyDown(i, keyCode); };
  box.keyPress = [](int, int& keyAscii) {
    if (keyAscii == plat::vk::Return) keyAscii = 0;  // no line break in the folder box
  };
  box.dropFiles = [this](int i, const QStringList& paths) {
    if (i == kFolderBox && !paths.isEmpty()) setText(u"Text1", kFolderBox, paths.first());
  };
  on("Command1").click = [this](int i) { Command1_Click(i); };
  on("Command2").click = [this](int) { Command2_Click(); };
}

void SFrm_Main::Form_Load() {
  if (Fnc_ActivatePrevInstance(this, exePath_)) {
    endProgram();
    return;
  }
  setWindowIcon(SFrm_Icon());
  Gbl_AppTitle = windowTitle();
  Fnc_SetRetryWait();
  Fnc_ReadCommonINI();
  // The window still opens on a damaged management file: it is where the clerk restores it. An INI
  // that is a link or cannot be read is told as such, not left to look like a folder never
  // registered.
  Fnc_SetKanriFileName();
  if (const std::string refusal = iniFileRefusal(dazuriIniPath()); !refusal.empty())
    plat::msgBox(refusal, plat::MsgIcon::Critical);
  else if (const std::string damage = Gbl_KanriPath.empty() ? std::string() : dataFolderDamage(Gbl_KanriPath);
           !damage.empty())
    plat::msgBox(damage, plat::MsgIcon::Critical);
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  Fnc_ReadKeyInfo();
  Fnc_SetFKeyDisp();
}

bool SFrm_Main::Fnc_ReadCommonINI() {
  const std::string progDir = plat::programDir();
  Gbl_HelpPath = Fnc_JoinPath(progDir, "HELP/HELP.HTM");
  const std::string ini = dazuriIniPath();
  std::string folder, refusal;
  if (readIniFolder(ini, folder, refusal) != IniRegistration::Named) {
    setText(u"Text1", kFolderBox, QString());
    hideDataInit();
    return true;
  }
  setText(u"Text1", kFolderBox, q(folder));

  Fnc_SetKanriFileName();
  namesUnread_ = false;
  if (openKanriFile()) {
    Typ_Kanri jisya;
    // A record 1 another program holds locked past the retries shows blank lines; registered as
    // they stand (to change the folder, or one line), they would blank the company names that every
    // slip and invoice prints. A line left blank is then kept as stored.
    namesUnread_ = !Fnc_ReadKanri(KanriRec_Jisya, jisya, kFileKanri);
    for (int i = 0; i < 3; ++i) setText(u"Text1", i, q(Fnc_CutAtNulAndTrim(jisya.Name[i], 1)));
    closeKanriFile();
  }

  std::string cleate;
  Fnc_ReadIni(ini, "FILE", "CLEATE", cleate);
  const QString c = q(cleate).toUpper();
  if (c == "ON" || c == "1" || c == "-1") hideDataInit();
  return true;
}

void SFrm_Main::hideDataInit() {
  for (int i = 0; i < static_cast<int>(tools_.size()); ++i) {
    if (!tools_[i].dataInit) continue;
    for (QAction* a : {menu(QString::fromUtf8(tools_[i].name)), menu(u"MENU_ToolSep", i)})
      if (a) {
        a->setVisible(false);
        a->setEnabled(false);
      }
  }
}

bool SFrm_Main::Fnc_ReadKeyInfo() {
  Fnc_SetKanriFileName();
  Gbl_FKey = Fnc_ClearFKey();
  // The management program is where a broken registration gets mended, so its keys must work even
  // when the registered management file cannot be read: the defaults stand in then.
  bool loaded = !Gbl_KanriPath.empty() && openKanriFile() && Fnc_LoadFKeyAssign(Gbl_FKey);
  closeKanriFile();
  if (!loaded) Fnc_SetDefaultFKeys(Gbl_FKey);
  return true;
}

bool SFrm_Main::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, q(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, q(Fnc_FKeyCaption("閉じる", Gbl_FKey, kFKeyClose)));
  setText(u"Command2", q(Fnc_FKeyCaption("参照", Gbl_FKey, kFKeySearch)));
  return true;
}

bool SFrm_Main::Fnc_CheckKanriFile(bool damagedToo) {
  Fnc_SetKanriFileName();
  // No window here mends an INI that is a link or cannot be read: the clerk mends it by hand.
  if (const std::string refusal = iniFileRefusal(dazuriIniPath()); !refusal.empty()) {
    plat::msgBox(refusal, plat::MsgIcon::Critical);
    return false;
  }
  if (Gbl_KanriPath.empty()) {
    plat::msgBox(kMsgNoIni, plat::MsgIcon::Exclamation);
    return false;
  }
  if (const std::string damage = dataFolderDamage(Gbl_KanriPath); !damage.empty()) {
    // Its data version cannot be trusted either; the window that mends it opens all the same.
    if (damagedToo) return true;
    plat::msgBox(damage, plat::MsgIcon::Critical);
    return false;
  }
  std::int32_t version = 0, second = 0, third = 0;
  Fnc_ReadDataVersion(version, second, third);
  if (version != kDataVersion) {
    plat::msgBox(kMsgWrongVersion, plat::MsgIcon::None);
    return false;
  }
  return true;
}

void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  const int entry = Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                                      {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch, kFKeyPrev,
                                       kFKeyNext, kFKeyClose});
  if (entry != kFKeyRegister && entry != kFKeySearch && entry != kFKeyClose) return;
  // A key that acted is spent: the dialogs it opened may have moved the focus, and the key must not
  // reach the window a second time through whatever holds it now.
  keyCode = 0;
  if (entry == kFKeyRegister) registration();
  if (entry == kFKeySearch) Command2_Click();
  if (entry == kFKeyClose) unload();
}

void SFrm_Main::Form_Unload(bool& cancel) {
  if (plat::msgBox("プログラムを終了します。\r\nよろしいですか？", plat::MsgIcon::Question, plat::MsgButtons::YesNo) !=
      plat::MsgResult::Yes) {
    cancel = true;
    return;
  }
  Fnc_CloseAllFiles();
}

void SFrm_Main::Command1_Click(int index) {
  if (index == 0) registration();
  if (index == 1) unload();
}

void SFrm_Main::registration() {
  // Whether this is the first registration depends on the management file registered so far, not on
  // the folder in the box.
  // A damaged management file in the folder to register is refused before any question: neither the
  // allocation kind nor a registration could mend it.
  // So is an INI that is a link, no plain file or cannot be read: the registration would have to
  // write over it.
  if (const std::string refusal = iniFileRefusal(dazuriIniPath()); !refusal.empty()) {
    plat::msgBox(refusal, plat::MsgIcon::Critical);
    return;
  }
  const std::string typed = trimBlanks(text(u"Text1", kFolderBox));
  if (const std::string damage =
          typed.empty() ? std::string()
                        : dataFolderDamage(Fnc_JoinPath(resolveDataFolder(typed, plat::programDir()), "KANRI.QVX"));
      !damage.empty()) {
    plat::msgBox(damage, plat::MsgIcon::Critical);
    return;
  }
  const bool first = kanriFileIsNew(Gbl_KanriPath);
  if (first) {
    Gbl_DenpyoNoStart = 0;
    Fnc_ChooseDenpyoNoKind(this);
  } else {
    std::int32_t version = 0, second = 0, third = 0;
    Fnc_ReadDataVersion(version, second, third);
    if (version != kDataVersion) {
      plat::msgBox(kMsgCannotRegister, plat::MsgIcon::None);
      return;
    }
  }
  if (plat::msgBox("登録します。\r\nよろしいですか？", plat::MsgIcon::Question, plat::MsgButtons::YesNo) !=
      plat::MsgResult::Yes)
    return;
  std::array<std::string, 3> names;
  std::array<bool, 3> keepStored{};
  for (int i = 0; i < 3; ++i) {
    names[i] = text(u"Text1", i).toStdString();
    keepStored[i] = namesUnread_ && trimBlanks(text(u"Text1", i)).empty();
  }
  Fnc_KanriWrite(names, text(u"Text1", kFolderBox).toStdString(), keepStored);
}

void SFrm_Main::Command2_Click() {
  QString folder = q(trimBlanks(text(u"Text1", kFolderBox)));
  if (folder.isEmpty()) folder = q(plat::programDir());
  if (Fnc_BrowseFolder(this, folder)) setText(u"Text1", kFolderBox, folder);
}

void SFrm_Main::Text1_Change(int index) {
  if (writingText_) return;
  if (index == kFolderBox) {
    auto* box = ctl<QPlainTextEdit>(u"Text1", kFolderBox);
    const QString was = box->toPlainText();
    // A pasted line break at either end would otherwise become part of the folder's name.
    const QString now = was.trimmed();
    if (now == was) return;
    int leading = 0;
    while (leading < was.size() && was[leading].isSpace()) ++leading;
    const int pos = box->textCursor().position();
    writingText_ = true;
    box->setPlainText(now);
    writingText_ = false;
    QTextCursor c = box->textCursor();
    c.setPosition(std::clamp(pos - leading, 0, static_cast<int>(now.size())));
    box->setTextCursor(c);
    return;
  }
  auto* box = ctl<QLineEdit>(u"Text1", index);
  const QString was = box->text();
  const QString now = q(plat::sjis::left(trimBlanks(was), 20));
  if (now == was) return;
  const bool caretAtStart = box->cursorPosition() == 0;
  writingText_ = true;
  box->setText(now);
  writingText_ = false;
  box->setCursorPosition(caretAtStart ? 0 : static_cast<int>(now.size()));
}

void SFrm_Main::Text1_KeyDown(int index, int& keyCode) {
  if (keyCode == plat::vk::Up) {
    Fnc_SetBeforeFoucs(index);
    keyCode = 0;
  } else if (keyCode == plat::vk::Down || keyCode == plat::vk::Return) {
    Fnc_SetNextFocus(index);
    keyCode = 0;
  }
}

bool SFrm_Main::Fnc_SetBeforeFoucs(int index) {
  for (int i = index - 1; i >= 0; --i)
    if (QWidget* w = find(u"Text1", i); w && w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::BacktabFocusReason);
      break;
    }
  return true;
}

bool SFrm_Main::Fnc_SetNextFocus(int index) {
  for (int i = index + 1; i <= kFolderBox; ++i)
    if (QWidget* w = find(u"Text1", i); w && w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  return true;
}
