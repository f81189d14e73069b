/*
 * Shows a modal dialog with a tick box for each data set and empties the ticked sets one after
 * another, each behind its own yes/no question. The button and the assigned function key both end
 * in Fnc_DataInit, which builds the question, opens the management file and hands the set to
 * initialiseDataSet. For slips, the numbering kind and start number travel in the globals
 * Gbl_DenpyoNoKind and Gbl_DenpyoNoStart, so they must be settled before that call.
 */
#include "management/maintenance/data_init_window.h"

#include <QCheckBox>
#include <array>
#include <string>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "management/denpyo_no_kind.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/data_init.h"
#include "management/settings/settings_form.h"
#include "platform/core/msgbox.h"

namespace {

using form::Control;
using form::Kind;
using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr form::FormSpec kForm = settings::dialogSpec("SFrm_Sub01", "データ初期化", 6165, 3210);
constexpr form::Font kWarning{.bold = true};
constexpr form::Color kRed = 0x000000FF;

// The index of a Check1 box is also the kind passed to initialiseDataSet and the subscript of
// kFirstLines and kDoneTexts, so all must keep the order products, customers, slips. Check2 starts
// disabled because the slip box starts without a tick.
const std::array<Control, 9> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 120, 5925, 240},
     .text = "初期化するデータを選択してください。"},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 420, 5925, 240},
     .text = "注意)　データを初期化した場合は、", .font = kWarning, .fore = kRed},
    {.name = "Label1", .index = 2, .kind = Kind::Label, .rect = {120, 660, 5925, 240},
     .text = "初期化以前のデータは削除され復元できません。", .font = kWarning, .fore = kRed},
    {.name = "Check1", .index = 0, .kind = Kind::CheckBox, .rect = {360, 1020, 3900, 285},
     .text = "商品データの初期化(&G)", .tip = "商品データを初期化するときにチェックを付けます。", .tabIndex = 0},
    {.name = "Check1", .index = 1, .kind = Kind::CheckBox, .rect = {360, 1350, 3900, 285},
     .text = "得意先データの初期化(&C)", .tip = "得意先データを初期化するときにチェックを付けます。", .tabIndex = 1},
    {.name = "Check1", .index = 2, .kind = Kind::CheckBox, .rect = {360, 1680, 3900, 285},
     .text = "伝票データの初期化(&D)", .tip = "伝票データを初期化するときにチェックを付けます。", .tabIndex = 2},
    {.name = "Check2", .kind = Kind::CheckBox, .rect = {720, 2010, 3900, 285}, .text = "自社伝票№も初期化する。(&N)",
     .tip = "自社伝票№も初期化するときにチェックを付けます。", .tabIndex = 3, .flags = form::Disabled},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {2760, 2640, 1575, 375}, .text = "初期化",
     .tip = "初期化を行います。", .tabIndex = 4},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {4440, 2640, 1575, 375}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 5},
}};

constexpr char kWarn[] = "データを初期化すると初期化以前のデータは削除され復元できません。\r\nデータを初期化しますか？";
constexpr const char* kFirstLines[] = {"商品データを初期化します。", "得意先データを初期化します。",
                                       "伝票データを初期化します。"};
constexpr const char* kDoneTexts[] = {"商品データを初期化しました。", "得意先データを初期化しました。",
                                      "伝票データを初期化しました。"};
// Subscripted by the numbering kind, 0 to 3.
constexpr const char* kKindLines[] = {"伝票番号種類：連番", "伝票番号種類：入力年月", "伝票番号種類：発注日年月",
                                      "伝票番号種類：納品日年月"};
constexpr char kMsgOpenFailed[] = "管理ファイルのオープンに失敗しました。";
constexpr char kMsgInitFailed[] =
    "初期化中にエラーが発生しました。\r\nファイルが使用中の可能性があります。\r\n再度、初期化を行って下さい。";

}  // namespace

SFrm_Sub01::SFrm_Sub01(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  setStatusFollowsFocus(false);  // the window has no status bar
  // Clearing the slip box disables Check2 but leaves its tick. That tick has no effect meanwhile,
  // since Fnc_DataInit skips slips while their own box is clear.
  on(QStringLiteral("Check1")).click = [this](int index) {
    if (index == 2) ctl<QCheckBox>(u"Check2")->setEnabled(ctl<QCheckBox>(u"Check1", 2)->isChecked());
  };
  on(QStringLiteral("Command1")).click = [this](int index) {
    if (index == 0) Fnc_DataInit();
    else unload();
  };
}

void SFrm_Sub01::open(QWidget* owner) {
  SFrm_Sub01 w(owner);
  w.showModal();
}

void SFrm_Sub01::Form_Load() {
  Fnc_SetDataPaths(true);
  Fnc_SetFKeyDisp();
}

// Replaces the fixed button texts with captions built from Gbl_FKey, the same table Form_KeyDown
// looks keys up in.
bool SFrm_Sub01::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("初期化", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

void SFrm_Sub01::Form_KeyDown(int& keyCode, int) {
  if (!isLoaded()) return;
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode, {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch,
                                                kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeyRegister: Fnc_DataInit(); break;
    case kFKeyClose: unload(); break;
    default: break;
  }
}

// Answering No, or a run that fails, moves on to the next ticked set; a management file that can't
// be opened ends the loop. Sets emptied earlier in the loop stay emptied either way.
bool SFrm_Sub01::Fnc_DataInit() {
  if (!restoreCompleteForWriting()) return false;
  for (int kind = 0; kind < 3; ++kind) {
    if (!ctl<QCheckBox>(u"Check1", kind)->isChecked()) continue;
    const bool ownNumbers = kind == kInitSlips && ctl<QCheckBox>(u"Check2")->isChecked();
    std::string question = std::string(kFirstLines[kind]) + "\r\n";
    if (kind == kInitSlips) {
      // Opened just long enough to read the stored kind, so the file isn't held open here while
      // the user chooses and answers; it is opened again for the run itself.
      if (!openKanriFile()) {
        plat::msgBox(kMsgOpenFailed, MsgIcon::Critical);
        return false;
      }
      Typ_Kanri denpyo;
      Fnc_ReadKanri(KanriRec_Denpyo, denpyo);
      closeKanriFile();
      Gbl_DenpyoNoKind = static_cast<std::int16_t>(denpyo.Value1[3]);
      if (ownNumbers) Fnc_ChooseDenpyoNoKind(this);
      // Keeps the subscript inside kKindLines: a stored 7 shows the text of kind 0, while the
      // global keeps its 7.
      const int shown = Gbl_DenpyoNoKind >= 0 && Gbl_DenpyoNoKind <= 3 ? Gbl_DenpyoNoKind : 0;
      question += std::string(kKindLines[shown]) + "\r\n";
      // resetCounters stores Gbl_DenpyoNoStart as the last number used, so the first new slip
      // number is one higher: 0 is shown as 1. Widening to 64 bits first keeps the addition from
      // overflowing at 2147483647.
      question += ownNumbers ? "開始伝票№：" + std::to_string(std::int64_t{Gbl_DenpyoNoStart} + 1) : "\r\n" + std::string(kWarn);
    } else {
      question += kWarn;
    }
    if (plat::msgBox(question, MsgIcon::Question, MsgButtons::YesNo, 1) != MsgResult::Yes) continue;
    if (!openKanriFile()) {
      plat::msgBox(kMsgOpenFailed, MsgIcon::Critical);
      return false;
    }
    // Needs the management file open in SLOT_KANRI, as the lock and the counter writes go through
    // that slot.
    const DataInit result = initialiseDataSet(kind, ownNumbers);
    closeKanriFile();
    // Locked, InUse and Failed share one message, which asks for another attempt. After a failure
    // that left the rebuild mark, a later run that finishes clears it.
    if (result == DataInit::Done) plat::msgBox(kDoneTexts[kind], MsgIcon::Information);
    else plat::msgBox(kMsgInitFailed, MsgIcon::Critical);
  }
  return true;
}
