// Finding the next and previous box, the Enter chain between the four box arrays, and Up and Down
// in columns A to L. Enter and Down follow the configured order, Up the plain box index.
#include <QLineEdit>

#include "platform/gui/vkeys.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/main_window.h"

namespace {

bool blank(const QLineEdit* box) { return box->text().trimmed().isEmpty(); }

}  // namespace

bool SFrm_Main::boxOf(QWidget* w, int& area, int& index) const {
  if (!w) return false;
  // The names stand in SlipArea order, because the loop position is handed back as the area.
  const std::array<QStringView, 4> arrays{u"RText01", u"HText01", u"MText01", u"RText02"};
  for (int a = 0; a < 4; ++a)
    for (int i : indexes(arrays[a]))
      if (find(arrays[a], i) == w) {
        area = a;
        index = i;
        return true;
      }
  return false;
}

QLineEdit* SFrm_Main::boxAt(int area, int index) const {
  switch (area) {
    case kAreaRText01: return RText01(index);
    case kAreaHText01: return HText01(index);
    case kAreaMText01: return MText01(index);
    default: return RText02(index);
  }
}

// isVisibleTo leaves the form's own state out of account, so a box can count as usable before the
// form is shown.
bool SFrm_Main::usable(QWidget* w) const { return w && w->isEnabled() && w->isVisibleTo(this); }

// Leaves the focus alone and returns false when the box cannot take it; the Up handlers below
// clear the key only on true.
bool SFrm_Main::focusBox(QWidget* w) {
  if (!usable(w)) return false;
  w->setFocus(Qt::OtherFocusReason);
  return true;
}

int SFrm_Main::Fnc_GetPrevRText01Focus(int index) {
  return Fnc_PrevFocus(index, [this](int b) { return usable(RText01(b)); });
}
int SFrm_Main::Fnc_GetPrevHText01Focus(int index) {
  return Fnc_PrevFocus(index, [this](int b) { return usable(HText01(b)); });
}
int SFrm_Main::Fnc_GetPrevRText02Focus(int index) {
  return Fnc_PrevFocus(index, [this](int b) { return usable(RText02(b)); });
}
// Indexes run on from line to line, so from box 20, the first column of the second line, the
// search goes back to box 19, the last column of the line above.
int SFrm_Main::Fnc_GetPrevMeisaiFocus(int index) {
  return Fnc_PrevFocus(index, [this](int b) { return usable(MText01(b)); });
}

int SFrm_Main::Fnc_GetNextRText01Focus(int index) {
  return Fnc_NextFocus(Gbl_MoveTousyo1, index, false, [this](int b) { return usable(RText01(b)); });
}
int SFrm_Main::Fnc_GetNextHText01Focus(int index, bool emptyFirst) {
  return Fnc_NextFocus(
      Gbl_MoveTousyo2, index, emptyFirst, [this](int b) { return usable(HText01(b)); },
      [this](int b) { return blank(HText01(b)); });
}
int SFrm_Main::Fnc_GetNextRText02Focus(int index) {
  return Fnc_NextFocus(Gbl_MoveTousyo3, index, false, [this](int b) { return usable(RText02(b)); });
}
int SFrm_Main::Fnc_NextFocusMText01(int index, bool emptyFirst) {
  return Fnc_NextFocus(
      Gbl_MoveMeisai, index, emptyFirst, [this](int b) { return usable(MText01(b)); },
      [this](int b) { return blank(MText01(b)); });
}

// The first box of the arrays after `area`, in Enter order; false when none of them has one.
bool SFrm_Main::focusFirstAfter(int area) {
  for (int a = area + 1; a <= kAreaRText02; ++a) {
    // b stays -1 when an area has no usable stop box, and the loop moves on to the next area. The
    // finders have already tested usable(), so the box found gets the focus without another check.
    int b = -1;
    switch (a) {
      case kAreaHText01: b = Fnc_GetNextHText01Focus(-1, false); break;
      case kAreaMText01: b = Fnc_NextFocusMText01(-1, false); break;
      case kAreaRText02: b = Fnc_GetNextRText02Focus(-1); break;
      default: break;
    }
    if (b < 0) continue;
    boxAt(a, b)->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

// Tries the rest of this array first, then the later arrays. Only when neither gives a box can
// saveRequest become true, and then only if the window setting is 1; the save itself is left to
// the caller.
bool SFrm_Main::Fnc_RText01KeyEnter(int index, int keyAscii, bool& saveRequest) {
  saveRequest = false;
  if (keyAscii != plat::vk::Return) return true;
  if (int b = Fnc_GetNextRText01Focus(index); b >= 0) RText01(b)->setFocus(Qt::OtherFocusReason);
  else if (!focusFirstAfter(kAreaRText01)) saveRequest = Gbl_Winfo.Item[kWinfoSaveAfterLast] == 1;
  return true;
}

bool SFrm_Main::Fnc_RText02KeyEnter(int index, int keyAscii, bool& saveRequest) {
  saveRequest = false;
  if (keyAscii != plat::vk::Return) return true;
  if (int b = Fnc_GetNextRText02Focus(index); b >= 0) RText02(b)->setFocus(Qt::OtherFocusReason);
  else saveRequest = Gbl_Winfo.Item[kWinfoSaveAfterLast] == 1;
  return true;
}

bool SFrm_Main::Fnc_RText01KeyDown(int index, int& keyCode) {
  if (heldBySave()) return true;
  if (keyCode == plat::vk::Up) {
    const int b = Fnc_GetPrevRText01Focus(index);
    // With no usable box before this one, Up goes to the own slip number box; if that cannot take
    // the focus either, keyCode keeps its value.
    if (b >= 0 ? focusBox(RText01(b)) : focusBox(Text1())) keyCode = 0;
  } else if (keyCode == plat::vk::Down) {
    bool dropped = false;
    // Down borrows the Enter step but drops its save request, so pressing Down in the last box
    // does not ask for a save.
    Fnc_RText01KeyEnter(index, plat::vk::Return, dropped);
    keyCode = 0;
  }
  return true;
}

bool SFrm_Main::Fnc_RText02KeyDown(int index, int& keyCode) {
  if (heldBySave()) return true;
  if (keyCode == plat::vk::Up) {
    const int b = Fnc_GetPrevRText02Focus(index);
    // With no usable box before this one, Up goes to the first column of the last line, box 0 + 20
    // x 8 = 160. If that box is not usable, no other line box is tried and keyCode stays.
    if (b >= 0 ? focusBox(RText02(b)) : focusBox(MText01(Gbl_MeisaiIndex[0][slipform::kLines - 1]))) keyCode = 0;
  } else if (keyCode == plat::vk::Down) {
    bool dropped = false;
    Fnc_RText02KeyEnter(index, plat::vk::Return, dropped);
    keyCode = 0;
  }
  return true;
}
