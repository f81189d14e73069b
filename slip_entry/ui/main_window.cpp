#include "slip_entry/ui/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/ui/about.h"
#include "common/foundation/ui/main_window_start.h"
#include "common/slipprint/ui/option_print.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_calc.h"
#include "slip_entry/ui/code_change.h"
#include "slip_entry/ui/form_tables.h"

namespace {

constexpr char kMsgQuit[] = "プログラムを終了します。\r\nよろしいですか？";

}  // namespace

SFrm_Main::SFrm_Main(const QString& exePath) : Form(slipform::formSpec()), exePath_(exePath) {
  const auto table = slipform::controls();
  build(table);
  buildMenu(slipform::menus());
  wireEvents();
}

QLineEdit* SFrm_Main::Text1() const { return ctl<QLineEdit>(u"Text1"); }
QLineEdit* SFrm_Main::RText01(int i) const { return ctl<QLineEdit>(u"RText01", i); }
QLineEdit* SFrm_Main::HText01(int i) const { return ctl<QLineEdit>(u"HText01", i); }
QLineEdit* SFrm_Main::MText01(int i) const { return ctl<QLineEdit>(u"MText01", i); }
QLineEdit* SFrm_Main::RText02(int i) const { return ctl<QLineEdit>(u"RText02", i); }

void SFrm_Main::wireEvents() {
  form::Events& text1 = on("Text1");
  text1.gotFocus = [this](int) {
    // Back in the box: its next leave is the clerk's own again.
    skipText1Leave_ = false;
    Text1()->selectAll();
  };
  text1.keyDown = [this](int, int& keyCode, int) { Text1_KeyDown(keyCode); };
  // A number typed after the new command kept the read slip is the clerk's: its leave calls it up.
  connect(Text1(), &QLineEdit::textEdited, this, [this] { skipText1Leave_ = false; });
  text1.keyPress = [this](int, int& keyAscii) { Text1_KeyPress(keyAscii); };
  text1.lostFocus = [this](int, form::FocusLeave why) { Text1_LostFocus(why); };

  const std::array<const char*, 4> arrays{"RText01", "HText01", "MText01", "RText02"};
  for (int area = 0; area < 4; ++area) {
    form::Events& e = on(arrays[area]);
    e.gotFocus = [this, area](int i) { gotFocus(area, i); };
    e.lostFocus = [this, area](int i, form::FocusLeave why) { lostFocus(area, i, why); };
    e.keyPress = [this, area](int i, int& keyAscii) { boxKeyPress(area, i, keyAscii); };
  }
  on("RText01").keyDown = [this](int i, int& keyCode, int) { Fnc_RText01KeyDown(i, keyCode); };
  on("HText01").keyDown = [this](int i, int& keyCode, int shift) { HText01_KeyDown(i, keyCode, shift); };
  on("MText01").keyDown = [this](int i, int& keyCode, int shift) { MText01_KeyDown(i, keyCode, shift); };
  on("RText02").keyDown = [this](int i, int& keyCode, int) { Fnc_RText02KeyDown(i, keyCode); };
  on("MText01").change = [this](int i) { MText01_Change(i); };

  on("Command1").click = [this](int) { Command1_Click(); };
  on("Command2").click = [this](int i) { Command2_Click(i); };
  on("Command3").click = [this](int i) { Command3_Click(i); };
  on("Command4").click = [this](int) { Command4_Click(); };
  on("Command5").click = [this](int i) { Command5_Click(i); };

  on("MENU_Save").click = [this](int) { Command3_Click(0); };
  on("MENU_Print").click = [this](int) { Command3_Click(3); };
  on("MENU_New").click = [this](int) { Command3_Click(4); };
  on("MENU_Delete").click = [this](int) { Command3_Click(2); };
  on("MENU_Close").click = [this](int) { Command3_Click(1); };
  on("MENU_PrintInfo").click = [this](int i) { openPrintSettings(i); };
  on("MENU_ChangeCode").click = [this](int) { MENU_ChangeCode_Click(); };
  on("MENU_HelpShow").click = [](int) { plat::openWithDesktop(QString::fromStdString(Gbl_HelpPath)); };
  on("MENU_About").click = [this](int) {
    SFrm_About about(this);
    about.showModal();
  };
}

void SFrm_Main::Form_Load() {
  if (!Fnc_StartMainWindow(*this, exePath_, {.products = true, .customers = true, .slips = true})) return;
  Fnc_SetInputColors();
  form::setInputColors(Gbl_FocusColor, Gbl_NormalColor);
  Fnc_LoadFKeyAssign(Gbl_FKey);
  Gbl_DispLockMText01 = false;
  Gbl_MeisaiIndex = Fnc_SetMeisaiIndex();
  Gbl_WriteBusy = false;
  Fnc_InputKanri();
  Fnc_ReadWindowSettings();
  applyCharacterKinds();
  stackFrames();
  Fnc_SetFKeyDisp();
  Fnc_SetCalcHasuuSyori();
  Fnc_WriteKanri2Default();
  Fnc_ClearDenpyoBuffer();
  Gbl_DenpyoRecodeNo = 0;
  Fnc_SetDispReadData();
  Text1()->setFocus(Qt::OtherFocusReason);
}

bool SFrm_Main::Fnc_ReadWindowSettings() {
  const bool ime = Fnc_ReadKanri(KanriRec_IMEDenpyo, Gbl_IMEDenpyo);
  const bool kind = Fnc_ReadKanri(KanriRec_StringKindDenpyo, Gbl_StringKindDenpyo);
  const bool winfo = Fnc_ReadKanri(KanriRec_Winfo, Gbl_Winfo);
  return ime && kind && winfo;
}

// Frame2 under Frame5, the line titles, the nine lines and Frame3 each under the one before; the
// window ends with the status bar right under Frame3.
void SFrm_Main::stackFrames() {
  std::vector<QWidget*> stack{find(u"Frame5"), find(u"Frame2"), find(u"Frame4")};
  for (int i = 0; i < slipform::kLines; ++i) stack.push_back(find(u"Frame1", i));
  stack.push_back(find(u"Frame3"));
  for (std::size_t i = 1; i < stack.size(); ++i) stack[i]->move(stack[i]->x(), stack[i - 1]->geometry().bottom() + 1);
  QWidget* statusBar = find(u"StatusBar1");
  const int bottom = stack.back()->geometry().bottom() + 1 + statusBar->height();
  setClientSizeTwips(clientWidthTwips(), form::twips(bottom));
}

bool SFrm_Main::Fnc_SetFKeyDisp() {
  auto caption = [](const char* word, int entry) { return QString::fromStdString(Fnc_FKeyCaption(word, Gbl_FKey, entry)); };
  setText(u"Command2", 1, caption("▲", kFKeyPrev));
  setText(u"Command2", 0, caption("▼", kFKeyNext));
  setText(u"Command3", 2, caption("削除", kFKeyDelete));
  setText(u"Command1", caption("一覧", kFKeyList));
  const std::string listKey = Fnc_GetFKeyString(Gbl_FKey.KeyCode[kFKeyList]);
  const QString list = listKey.size() <= 2 ? text(u"Command1") : QString::fromStdString("一覧" + listKey);
  setText(u"Command4", list);
  for (int i = 0; i < slipform::kLines; ++i) setText(u"Command5", i, list);
  setText(u"Command3", 3, caption("印刷", kFKeyPrint));
  setText(u"Command3", 0, caption("登録", kFKeyRegister));
  setText(u"Command3", 4, caption("新規", kFKeyNew));
  setText(u"Command3", 1, caption("閉じる", kFKeyClose));
  return true;
}

void SFrm_Main::Form_KeyDown(int& keyCode, int) {
  if (heldBySave()) {  // nothing reaches the window or its boxes until the save is over
    keyCode = 0;
    return;
  }
  // The first entry in this order that carries the key decides; the delete and list keys act in
  // the focused box only. The key goes on to the focused box afterwards.
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                            {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeyNew, kFKeySearch, kFKeyPrev,
                             kFKeyNext, kFKeyClose})) {
    case kFKeyPrint: Command3_Click(3); break;
    case kFKeyRegister: Command3_Click(0); break;
    case kFKeyNew: Command3_Click(4); break;
    case kFKeyPrev: Command2_Click(1); break;
    case kFKeyNext: Command2_Click(0); break;
    case kFKeyClose: Command3_Click(1); break;
    default: break;
  }
}

void SFrm_Main::Form_Unload(bool& cancel) {
  if (Gbl_WriteBusy) {
    cancel = true;
    return;
  }
  if (plat::msgBox(kMsgQuit, plat::MsgIcon::Question, plat::MsgButtons::YesNo) != plat::MsgResult::Yes) {
    cancel = true;
    return;
  }
  Fnc_CloseAllFiles();
}

void SFrm_Main::openPrintSettings(int slipType) {
  if (heldBySave()) return;
  Gbl_PrintType = static_cast<std::int16_t>(slipType);
  SFrm_Option_Print::open(this);
}

// The own slip number change of the stored slip on screen; the slip is read again afterwards.
void SFrm_Main::MENU_ChangeCode_Click() {
  if (heldBySave() || Gbl_DenpyoRecodeNo == 0) return;
  Gbl_CodeChangeDone = false;
  Gbl_CodeChangeRecodeNo = Gbl_DenpyoRecodeNo;
  SFrm_CodeChange dlg(this);
  dlg.showModal();
  if (!Gbl_CodeChangeDone || loadSlip(Gbl_CodeChangeRecodeNo)) return;
  // The slip could not be read again (another program holding it past the retries): its own number
  // on screen may be the one it no longer has, and a save would store it back over the new one,
  // undoing the renumbering. The screen is cleared, as the re-read would have replaced it anyway;
  // the clerk calls the slip up again by its number.
  Fnc_ClearDenpyoBuffer();
  Gbl_DenpyoRecodeNo = 0;
  Fnc_SetDispReadData();
  setButtonBarEnabled(true);
  Text1()->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::Command4_Click() {
  int keyCode = Gbl_FKey.KeyCode[kFKeyList];
  Fnc_HText01KeyDown(0, keyCode);
}

void SFrm_Main::Command5_Click(int line) {
  int keyCode = Gbl_FKey.KeyCode[kFKeyList];
  Fnc_MeisaiKeyDown(Gbl_MeisaiIndex[0][line], keyCode);
}

// The button bar (Frame6) with the own slip number box. The box only stops taking input, and a
// button that has the focus (the one just clicked) stays as it is, so that the focus does not
// wander off and run another box's leave processing.
void SFrm_Main::setButtonBarEnabled(bool on) {
  Text1()->setReadOnly(!on);
  for (QPushButton* b : find(u"Frame6")->findChildren<QPushButton*>())
    if (on || !b->hasFocus()) b->setEnabled(on);
}
