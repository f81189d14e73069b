/*
 * Lets the clerk pick kinds of search key and runs their rebuilds one after another on the
 * window's own thread. The start button leads through the checks and a question to a loop that
 * calls rebuildKind for each ticked kind. Since a run processes window events, key presses and
 * close requests can arrive in the middle of it: Gbl_ReNewBusy tells those handlers that a run is
 * on, and Gbl_ReNewStop carries the clerk's wish to stop back to the run. The management file
 * opened on load has to stay open until unload, because the lock test before each kind uses it.
 */
#include "management/maintenance/search_key_rebuild_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/rebuild.h"
#include "common/index/ui/rebuild_progress.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "management/settings/settings_form.h"
#include "platform/core/msgbox.h"

std::int16_t Gbl_ReNewBusy = 0;

namespace {

using form::Control;
using form::Kind;

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub10", "検索キー再構築", 6240, 2805);

constexpr form::Font kProgressFont{.face = "ＭＳ ゴシック", .size = 9.75, .bold = true};

// The Check1 indexes are also the indexes into kKinds, so the two tables must keep the same order.
// Command2 index 0 starts the run and index 1 closes the window.
const std::array<Control, 8> kControls{{
    {.name = "Check1", .index = 0, .kind = Kind::CheckBox, .rect = {180, 90, 3915, 285},
     .text = "商品検索キーを再構築する(&G)", .tip = "商品検索キーを再構築します。", .tabIndex = 0},
    {.name = "Check1", .index = 1, .kind = Kind::CheckBox, .rect = {180, 480, 3915, 285},
     .text = "得意先検索キーを再構築する(&C)", .tip = "得意先検索キーを再構築します。", .tabIndex = 1},
    {.name = "Check1", .index = 2, .kind = Kind::CheckBox, .rect = {180, 840, 3915, 285},
     .text = "伝票検索キーを再構築する(&D)", .tip = "伝票検索キーを再構築します。", .tabIndex = 2},
    {.name = "Label1", .kind = Kind::Label, .rect = {180, 1290, 5955, 255}, .font = kProgressFont,
     .flags = form::Hidden, .fore = 0x0000FF},
    {.name = "ProgressBar1", .kind = Kind::ProgressBar, .rect = {180, 1590, 5955, 315}},
    {.name = "Command2", .index = 0, .kind = Kind::CommandButton, .rect = {2880, 1980, 1575, 375}, .text = "再構築",
     .tip = "検索キーを再構築します。", .tabIndex = 3},
    {.name = "Command2", .index = 1, .kind = Kind::CommandButton, .rect = {4560, 1980, 1575, 375}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 4},
    {.name = "StatusBar1", .kind = Kind::StatusBar},
}};

constexpr char kMsgOpenFailed[] = "管理ファイルのオープンに失敗しました。";
constexpr char kMsgNothingTicked[] = "再構築する検索キーを選択してください。";
constexpr char kMsgAskRebuild[] = "再構築ではデータ件数によっては数分から数時間かかる場合があります。\r\n再構築を行いますか？";
// Shown when a kind's lock is refused, and also when the management file was never opened.
constexpr char kMsgLockFailed[] = "初期化に失敗しました。\r\n他のプログラムが起動している場合は、終了して再度実行してください。";
constexpr char kMsgStopped[] = "再構築を中止しました。\r\n再度再構築を行って下さい。";
constexpr char kMsgDone[] = "再構築が終了しました。";
constexpr char kMsgAskStop[] =
    "再構築を中止します。\r\n中止をした場合、再度再構築を行って下さい。\r\n中止しますよろしいですか?";

// The management file record that is locked for a kind, and the function that rebuilds it.
struct KindRun {
  std::int32_t lockRec;
  bool (*run)(RebuildProgress&);
};
const std::array<KindRun, 3> kKinds{{
    {KanriRec_Syouhin, Fnc_SyouhinSearchRebuild},
    {KanriRec_Tokuisaki, Fnc_TokuisakiSearchRebuild},
    {KanriRec_Denpyo, Fnc_DenpyoSearchRebuild},
}};

}  // namespace

SFrm_Sub10::SFrm_Sub10(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  on(QStringLiteral("Command2")).click = [this](int index) { Command2_Click(index); };
}

void SFrm_Sub10::open(QWidget* owner) {
  SFrm_Sub10 w(owner);
  w.showModal();
}

// After a failed open fileOpen_ stays false, and rebuildKind then turns every kind away.
void SFrm_Sub10::Form_Load() {
  Fnc_SetDataPaths(true);
  fileOpen_ = openKanriFile();
  if (!fileOpen_) {
    plat::msgBox(kMsgOpenFailed, plat::MsgIcon::Critical);
    return;
  }
  Fnc_SetFKeyDisp();
  Gbl_ReNewBusy = 0;
}

bool SFrm_Sub10::Fnc_SetFKeyDisp() {
  setText(u"Command2", 0, QString::fromStdString(Fnc_FKeyCaption("再構築", Gbl_FKey, kFKeyRegister)));
  setText(u"Command2", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

void SFrm_Sub10::Form_KeyDown(int& keyCode, int) {
  if (!isLoaded()) return;
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch,
                                                kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeyRegister:
      // A key press does not pass through the button, so its disabled state during a run is
      // checked here.
      if (ctl<QPushButton>(u"Command2", 0)->isEnabled()) Command2_Click(0);
      break;
    case kFKeyClose: Command2_Click(1); break;
    default: break;
  }
}

// The close button stays enabled, as it is the clerk's way to ask for a stop.
void SFrm_Sub10::setRunning(bool running) {
  // The ticks and the start are held off while a run processes the window's events.
  ctl<QPushButton>(u"Command2", 0)->setEnabled(!running);
  for (int k = 0; k < 3; ++k) ctl<QCheckBox>(u"Check1", k)->setEnabled(!running);
}

void SFrm_Sub10::Command2_Click(int index) {
  if (index == 1) {
    unload();
    return;
  }
  if (Gbl_ReNewBusy) return;
  std::array<bool, 3> ticked{};
  for (int k = 0; k < 3; ++k) ticked[static_cast<std::size_t>(k)] = ctl<QCheckBox>(u"Check1", k)->isChecked();
  if (!ticked[0] && !ticked[1] && !ticked[2]) {
    plat::msgBox(kMsgNothingTicked, plat::MsgIcon::Exclamation);
    return;
  }
  if (!restoreCompleteForWriting()) return;
  if (plat::msgBox(kMsgAskRebuild, plat::MsgIcon::Information, plat::MsgButtons::YesNo, 1) != plat::MsgResult::Yes)
    return;
  Gbl_ReNewBusy = 1;
  // A stop left over from an earlier run would otherwise end the loop before its first kind.
  Gbl_ReNewStop = 0;
  setRunning(true);
  ctl<QLabel>(u"Label1")->setText(QString());
  ctl<QLabel>(u"Label1")->show();
  bool failed = false, damaged = false;
  // A failed kind does not keep the later ones from running, but a stop does: with products and
  // slips ticked, a stop during products means slips are never started.
  for (int k = 0; k < 3 && !Gbl_ReNewStop; ++k) {
    if (!ticked[static_cast<std::size_t>(k)]) continue;
    switch (rebuildKind(k)) {
      case KindEnd::Done: break;
      case KindEnd::Failed: failed = true; break;
      case KindEnd::DamageTold: damaged = true; break;
    }
  }
  Gbl_ReNewBusy = 0;
  // A kind that could not be rebuilt is left with incomplete keys: the clerk must run it again. One
  // that met damage has said what mends it (a restore), which running it again would not: neither
  // a stop nor a rebuild done is reported over that.
  if (Gbl_ReNewStop || failed) plat::msgBox(kMsgStopped, plat::MsgIcon::Critical);
  else if (!damaged) plat::msgBox(kMsgDone, plat::MsgIcon::Information);
  ctl<QLabel>(u"Label1")->hide();
  setRunning(false);
}

SFrm_Sub10::KindEnd SFrm_Sub10::rebuildKind(int kind) {
  const KindRun& k = kKinds[static_cast<std::size_t>(kind)];
  // Another program saving this kind holds its lock: its index files are left alone.
  std::int16_t err = 0;
  if (!fileOpen_ || !Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], k.lockRec, err)) {
    plat::msgBox(kMsgLockFailed, plat::MsgIcon::Critical);
    return KindEnd::Done;
  }
  // The lock was only a test. The slip run takes the same record's lock itself through its own
  // write slot, so it must be free again before the run starts.
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], k.lockRec, err);
  WindowRebuildProgress progress(ctl<QLabel>(u"Label1"), ctl<QProgressBar>(u"ProgressBar1"));
  // True does not prove a whole rebuild: the slip run can also return true after a stop, with its
  // tables still marked. The caller therefore looks at Gbl_ReNewStop as well.
  if (k.run(progress)) return KindEnd::Done;
  return progress.damageTold() ? KindEnd::DamageTold : KindEnd::Failed;
}

void SFrm_Sub10::Form_Unload(bool& cancel) {
  if (Gbl_ReNewBusy) {
    // The close is refused whatever the answer, since Command2_Click is still running and uses
    // this window's controls. Yes only sets the flag, which the slip run looks at before each
    // header; the window stays open and has to be closed again afterwards.
    cancel = true;
    if (plat::msgBox(kMsgAskStop, plat::MsgIcon::Question, plat::MsgButtons::YesNo, 1) == plat::MsgResult::Yes)
      Gbl_ReNewStop = 1;
    return;
  }
  if (fileOpen_) {
    closeKanriFile();
    fileOpen_ = false;
  }
}
