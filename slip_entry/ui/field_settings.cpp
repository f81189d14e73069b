// The field settings of the management file applied to the boxes (items set to take no input are
// disabled, the Enter order built), and the focus, key and key-press handlers that every box of
// the four arrays shares. The boxes' tooltips are part of the window's table (form_tables.cpp).
#include <QLineEdit>
#include <array>

#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"
#include "slip_entry/core/required.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/main_window.h"

namespace {

// The settings item of a box (records 5, 6, 7, 22).
int itemOf(int area, int index) {
  switch (area) {
    case kAreaRText01: return slipform::groupOf(slipform::kRText01, index)->item;
    case kAreaHText01: return slipform::kHText01[index].item;
    case kAreaMText01: return slipform::kMeisaiItemBase + index % 20;
    case kAreaRText02: return slipform::groupOf(slipform::kRText02, index)->item;
  }
  return 0;
}

}  // namespace

// Items set to 2 (no input) in KANRI record 1 disable their boxes for the whole run (on every
// line for the line items); then the Enter order is built from records 5 and 6. One retry budget
// covers the three reads; when one fails the reads stop there and false is returned. The move
// tables are built in every case, from blank copies for what could not be read (every box in box
// order, every box a stop): a record held by the management program at start-up must not leave
// the screen without any Enter order for the whole run.
bool SFrm_Main::Fnc_InputKanri() {
  Gbl_MoveTarget = Typ_Kanri{};
  Gbl_MoveOrder = Typ_Kanri{};
  RetryRule rule;
  const bool ok = readKanriJisya(rule) == 0 &&
                  records::readAt(SLOT_KANRI, KanriRec_MoveTarget, Gbl_MoveTarget, rule) == 0 &&
                  records::readAt(SLOT_KANRI, KanriRec_MoveOrder, Gbl_MoveOrder, rule) == 0;
  if (!ok) Gbl_MoveTarget = Gbl_MoveOrder = Typ_Kanri{};  // a record read alone gives no order

  auto off = [](int inputItem) { return inputItem >= 0 && Gbl_KanriJisya.Item[inputItem] == kItemNoInput; };
  for (int b = 0; b < slipform::kRText01Count; ++b)
    if (off(slipform::groupOf(slipform::kRText01, b)->inputItem)) RText01(b)->setEnabled(false);
  for (int b = 0; b < slipform::kHText01Count; ++b)
    if (off(slipform::kHText01[b].inputItem)) HText01(b)->setEnabled(false);
  for (int line = 0; line < slipform::kLines; ++line)
    for (int c = 0; c < 20; ++c)
      if (off(slipform::kMText01[c].inputItem)) MText01(Gbl_MeisaiIndex[c][line])->setEnabled(false);
  for (int b = 0; b < slipform::kRText02Count; ++b)
    if (off(slipform::groupOf(slipform::kRText02, b)->inputItem)) RText02(b)->setEnabled(false);

  Gbl_MoveTousyo1 = Fnc_SetMoveTable(MoveArea::Tousyo1, Gbl_MoveTarget, Gbl_MoveOrder);
  Gbl_MoveTousyo2 = Fnc_SetMoveTable(MoveArea::Tousyo2, Gbl_MoveTarget, Gbl_MoveOrder);
  Gbl_MoveMeisai = Fnc_SetMoveTable(MoveArea::Meisai, Gbl_MoveTarget, Gbl_MoveOrder);
  Gbl_MoveTousyo3 = Fnc_SetMoveTable(MoveArea::Tousyo3, Gbl_MoveTarget, Gbl_MoveOrder);
  return ok;
}

// A box whose character kind takes half-width digits only (digits, amounts, dates) takes the
// full-width digits an input method left on commits as those digits, as the number boxes do: the
// key filter would refuse them all, and the box would stay empty or lose what it held.
void SFrm_Main::applyCharacterKinds() {
  const std::array<int, 4> counts{slipform::kRText01Count, slipform::kHText01Count, slipform::kMText01Count,
                                  slipform::kRText02Count};
  for (int area = 0; area < 4; ++area)
    for (int b = 0; b < counts[static_cast<std::size_t>(area)]; ++b) {
      if (takesHalfWidthDigitsOnly(Gbl_StringKindDenpyo.Item[itemOf(area, b)]))
        form::setDigitEntry(boxAt(area, b), true);
    }
}

// The focus colour and the status bar text are the form's; here the whole text is selected, the
// box takes the IME mode of its item and the header and line boxes keep their text at entry.
void SFrm_Main::gotFocus(int area, int index) {
  if (heldBySave()) return;
  QLineEdit* box = boxAt(area, index);
  form::setImeMode(box, Gbl_IMEDenpyo.Item[itemOf(area, index)]);
  if (area == kAreaHText01) Fnc_HText01GotFocus(index);
  if (area == kAreaMText01) Fnc_MeisaiGotFocus(index);
  box->selectAll();
}

// Leaving a box stores its text in the working slip. Not when the focus only went to a message
// box, a lookup list or another window: the box keeps the focus then, and is left later.
void SFrm_Main::lostFocus(int area, int index, form::FocusLeave why) {
  if (why == form::FocusLeave::OtherWindow || heldBySave()) return;
  switch (area) {
    case kAreaRText01: Fnc_RText01LostFocus(index); break;
    case kAreaHText01: Fnc_HText01LostFocus(index); break;
    case kAreaMText01: Fnc_MeisaiLostFocus(index); break;
    case kAreaRText02: Fnc_RText02LostFocus(index); break;
    default: break;
  }
}

// Every typed character passes the key filter of its item's character kind; Enter then moves on
// and is swallowed. Enter after the last box of the slip stores the box and saves when the
// settings say so.
void SFrm_Main::boxKeyPress(int area, int index, int& keyAscii) {
  if (heldBySave() ||
      !Fnc_InputCodeCheck(Gbl_StringKindDenpyo.Item[itemOf(area, index)], static_cast<std::int16_t>(keyAscii))) {
    keyAscii = 0;
    return;
  }
  bool saveRequest = false;
  switch (area) {
    case kAreaRText01: Fnc_RText01KeyEnter(index, keyAscii, saveRequest); break;
    case kAreaHText01: Fnc_HText01KeyEnter(index, keyAscii, saveRequest); break;
    case kAreaMText01: Fnc_MeisaiKeyEnter(index, keyAscii, saveRequest); break;
    case kAreaRText02: Fnc_RText02KeyEnter(index, keyAscii, saveRequest); break;
    default: break;
  }
  if (keyAscii == plat::vk::Return) keyAscii = 0;
  if (saveRequest) {
    lostFocus(area, index, form::FocusLeave::InWindow);
    Command3_Click(0);
  }
}

// The delete key in the customer number box deletes the slip; every other key goes to the
// header's key processing.
void SFrm_Main::HText01_KeyDown(int index, int& keyCode, int) {
  if (heldBySave()) return;
  if (index == slipform::kHTokuisakiNo && keyCode > 0 && keyCode == Gbl_FKey.KeyCode[kFKeyDelete]) {
    Command3_Click(2);
    return;
  }
  Fnc_HText01KeyDown(index, keyCode);
}

// In a line's product number box the delete key deletes the line and the insert key inserts a
// blank one; the key then goes on to the line's key processing.
void SFrm_Main::MText01_KeyDown(int index, int& keyCode, int) {
  if (heldBySave()) return;
  const int line = index / 20;
  if (index == Gbl_MeisaiIndex[0][line] && keyCode > 0) {
    if (keyCode == Gbl_FKey.KeyCode[kFKeyDelete]) Fnc_MeisaiDelete(line);
    else if (keyCode == Gbl_FKey.KeyCode[kFKeyInsertLine]) Fnc_MeisaiInsert(line);
  }
  Fnc_MeisaiKeyDown(index, keyCode);
}
