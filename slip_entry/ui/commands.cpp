// The commands of the button bar, the function keys and the File menu: save, close, delete, print
// and new, all through Command3_Click.
#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "common/foundation/keys.h"
#include "common/foundation/records_slip.h"
#include "common/index/printed_mark.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_journal.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/main_window.h"

namespace {

using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;

constexpr char kMsgSave[] = "登録します。\r\nよろしいですか？";
constexpr char kMsgNoSlipToDelete[] = "削除する伝票を呼び出して下さい。";
constexpr char kMsgNoSlipToPrint[] = "印刷する伝票を呼び出して下さい。";
constexpr char kMsgKeepAsNew[] = "読込伝票の内容を新規データにしますか？";
constexpr form::Color kRed = 0x000000FF;

// The button bar is disabled for the length of a command, whichever way it ends.
class BarOff {
 public:
  explicit BarOff(std::function<void(bool)> set) : set_(std::move(set)) { set_(false); }
  ~BarOff() { set_(true); }
  BarOff(const BarOff&) = delete;
  BarOff& operator=(const BarOff&) = delete;

 private:
  std::function<void(bool)> set_;
};

}  // namespace

void SFrm_Main::Command3_Click(int index) {
  // While a save runs every command is held off; a second save request changes nothing, and
  // closing is refused by the unload itself.
  if (heldBySave()) return;
  BarOff bar([this](bool on) { setButtonBarEnabled(on); });
  switch (index) {
    case 0: saveCommand(); break;
    case 1: unload(); break;
    case 2: deleteCommand(); break;
    case 3: printCommand(); break;
    case 4: newCommand(); break;
    default: break;
  }
}

void SFrm_Main::saveCommand() {
  if (plat::msgBox(kMsgSave, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return;
  // The focused box keeps its text until it is left; a save started by a key or the menu stores
  // it first, as Enter after the last box does.
  int area = 0, box = 0;
  if (boxOf(focusWidget(), area, box)) lostFocus(area, box, form::FocusLeave::InWindow);
  Gbl_WriteBusy = true;
  QLabel* banner = ctl<QLabel>(u"Text2");
  banner->show();
  banner->raise();
  banner->repaint();
  if (Fnc_DenpyouWrite4()) {
    if (Gbl_Winfo.Item[kWinfoPrintAfterSave] == 1) printCommand();
    if (Gbl_Winfo.Item[kWinfoClearAfterSave] == 1) {
      Fnc_ClearDenpyoBuffer();
      Gbl_DenpyoRecodeNo = 0;
    }
    Fnc_SetDispReadData();
    setButtonBarEnabled(true);
    Text1()->setFocus(Qt::OtherFocusReason);
  }
  Gbl_WriteBusy = false;
  banner->hide();
  if (const auto [area, index] = std::exchange(focusAfterSave_, {-1, -1}); area >= 0)
    boxAt(area, index)->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::deleteCommand() {
  if (Gbl_DenpyoRecodeNo == 0) {
    plat::msgBox(kMsgNoSlipToDelete);
    return;
  }
  std::vector<QWidget*> frames;
  for (int i = 0; i < slipform::kLines; ++i) frames.push_back(find(u"Frame1", i));
  for (const char16_t* name : {u"Frame2", u"Frame3", u"Frame4", u"Frame5"}) frames.push_back(find(name));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Gbl_SaveBackColor[i] = frames[i]->palette();
    form::setBackColor(frames[i], kRed);
  }
  std::string denpyoNo;
  Fnc_GetDenpyoNo(Gbl_DenpyoRecodeNo, denpyoNo);
  const std::string question = "伝票を削除します。\r\n削除する自社伝票№：" + denpyoNo + "\r\nよろしいですか？";
  const bool yes = plat::msgBox(question, MsgIcon::Question, MsgButtons::YesNo, 1) == MsgResult::Yes;
  if (yes) Fnc_DenpyouDelete();
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i]->setPalette(Gbl_SaveBackColor[i]);
}

// Prints the slip as stored, not as the screen shows it, and marks it printed only when it printed
// whole and the queue took the job (a document of several slips goes out at its end); otherwise
// the clerk is told, since the sheet may lack numbers or never come out. A printed slip whose mark
// cannot be written is told of too: unmarked, the next new issue would print it again unnoticed.
void SFrm_Main::printCommand() {
  if (Gbl_DenpyoRecodeNo == 0) {
    plat::msgBox(kMsgNoSlipToPrint);
    return;
  }
  // A slip that cannot be read again is not printed, and the clerk is told, as the batch run
  // counts such a slip a failed print.
  Typ_DenpyoHead stored;
  if (!Fnc_ReadDenpyoHead(Gbl_DenpyoRecodeNo, stored)) {
    plat::msgBox(kMsgPrintFailed, MsgIcon::Critical);
    return;
  }
  // Another PC may have deleted the slip since it was called up: a form for a slip the books no
  // longer hold would go out with the goods and never be billed.
  if (stored.DelFlag == 1) {
    plat::msgBox(kMsgNoSlipToPrint);
    return;
  }
  const std::uint8_t type = stored.Flag[2];
  const std::string typeText = type == 0 ? " 1型" : type == 1 ? " 2型" : "";
  const std::string question = "伝票種類：" + typeText + "\r\n\r\n伝票を印刷します。\r\nよろしいですか?";
  if (plat::msgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return;
  // Settings that cannot be read (another program holds their record, a slip of no known type)
  // would print with the last print's printer, paper and margins.
  if (!Fnc_LoadPrintInfo(type)) {
    plat::msgBox(kMsgPrintFailed, MsgIcon::Critical);
    return;
  }
  if (!Fnc_PrinterReady()) return;
  const bool whole = Fnc_PrintDenpyo(Gbl_DenpyoRecodeNo);
  const bool sent = Fnc_PrintEnd();
  // A slips' journal found damaged while the mark is written is set aside and the slips marked for a
  // rebuild: the clerk is sent to the rebuild, as a save meeting it sends them.
  bool journalSetAside = false;
  const bool marked = whole && sent && markSlipsPrintedWaiting({&Gbl_DenpyoRecodeNo, 1}, &journalSetAside);
  if (journalSetAside) plat::msgBox(slipjournal::kMsgJournalDamaged, MsgIcon::Critical);
  if (!marked) plat::msgBox(kMsgPrintFailed, MsgIcon::Critical);
}

void SFrm_Main::newCommand() {
  if (Gbl_DenpyoRecodeNo != 0 &&
      plat::msgBox(kMsgKeepAsNew, MsgIcon::None, MsgButtons::YesNo) == MsgResult::Yes) {
    // The contents become a new slip of their own: a new header record, own slip number and line
    // records at the next save, and not printed yet.
    Gbl_DenpyoRecodeNo = 0;
    Typ_DenpyoHead& head = Gbl_DenpyoHead[kDenpyoWorking];
    head.MeisaiRecNo.fill(0);
    head.Flag[0] = 0;
    Gbl_DenpyoHead[kDenpyoStored] = Fnc_ClearHeadWork();
    for (auto& line : Gbl_DenpyoMeisai[kDenpyoStored]) line = Fnc_ClearMeisaiWork();
    setButtonBarEnabled(true);
    // Leaving the own slip number box would call the slip up again by its number: the box is
    // left once without that (also when the window takes the focus change only later).
    if (focusWidget() == Text1()) skipText1Leave_ = true;
    focusFirstBox();
    Text1()->clear();
    return;
  }
  Fnc_ClearDenpyoBuffer();
  Gbl_DenpyoRecodeNo = 0;
  Fnc_SetDispReadData();
  setButtonBarEnabled(true);
  Text1()->setFocus(Qt::OtherFocusReason);
}

// The first box in Enter order that can take the focus, from the upper columns to the footer;
// the focus stays when there is none.
void SFrm_Main::focusFirstBox() {
  if (int b = Fnc_GetNextRText01Focus(-1); b >= 0) RText01(b)->setFocus(Qt::OtherFocusReason);
  else focusFirstAfter(kAreaRText01);
}
