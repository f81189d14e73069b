// The header boxes HText01(0-10): the customer number with its padding and lookup, the names and
// codes, the order and delivery dates with the delivery preset, and the billing date worked out
// when the order date is left.
#include <QLineEdit>

#include "common/foundation/keys.h"
#include "common/index/search.h"
#include "platform/gui/vkeys.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/input_rules.h"
#include "slip_entry/ui/main_window.h"
#include "slip_entry/ui/search_calls.h"

namespace {

using namespace slipform;

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }
QString shown(const std::string& field) { return QString::fromStdString(Fnc_CutAtNulAndTrim(field, 3)); }

// The header field a plain text box stores into (boxes 1-7 and 10).
std::string* fieldOf(Typ_DenpyoHead& h, int index) {
  switch (index) {
    case kHCompanyName: return &h.CompanyName;
    case kHShopName: return &h.ShopName;
    case kHShopCode: return &h.ShopCode;
    case kHBunruiCode: return &h.BunruiCode;
    case kHDenpyoKubun: return &h.DenpyoKubun;
    case kHAiteDenpyoNo: return &h.AiteDenpyoNo;
    case kHTorihikisakiCode: return &h.TorihikisakiCode;
    case kHBin: return &h.Bin;
  }
  return nullptr;
}

}  // namespace

bool SFrm_Main::Fnc_HText01GotFocus(int index) {
  Gbl_TokuisakiSetDone = false;
  Gbl_HeadFocusText[index] = HText01(index)->text();
  return true;
}

bool SFrm_Main::Fnc_ZeroFillTokuisakiNo() {
  if (Gbl_Winfo.Item[kWinfoTokuisakiFill] != 1) return true;
  if (auto filled = zeroFillTokuisakiNo(HText01(kHTokuisakiNo)->text(), Gbl_Winfo.Item[kWinfoTokuisakiDigits]))
    HText01(kHTokuisakiNo)->setText(*filled);
  return true;
}

bool SFrm_Main::readCustomer(std::int32_t recNo) {
  Gbl_Tokuisaki = Fnc_ClearTokuisaki();
  Gbl_Tokuisaki2 = Fnc_ClearTokuisaki2();
  return Fnc_ReadTokuisaki(recNo, Gbl_Tokuisaki, Gbl_Tokuisaki2);
}

// The customer just read into the module buffers becomes the slip's: its number, names and codes
// in the header boxes, its slip type in the type box. 伝票番号, the dates and 便 stay.
bool SFrm_Main::Fnc_SetTokuisakiToHead(std::int32_t recNo) {
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  HText01(kHTokuisakiNo)->setText(shown(Gbl_Tokuisaki.TokuisakiNo));
  h.TokuisakiRecNo = recNo;
  const std::array<std::pair<codec::Text Typ_Tokuisaki::*, int>, 6> copies{{
      {&Typ_Tokuisaki::CompanyName, kHCompanyName},
      {&Typ_Tokuisaki::ShopName, kHShopName},
      {&Typ_Tokuisaki::ShopCode, kHShopCode},
      {&Typ_Tokuisaki::BunruiCode, kHBunruiCode},
      {&Typ_Tokuisaki::DenpyoKubun, kHDenpyoKubun},
      {&Typ_Tokuisaki::TorihikisakiCode, kHTorihikisakiCode},
  }};
  for (const auto& [member, box] : copies) {
    *fieldOf(h, box) = Gbl_Tokuisaki.*member;
    HText01(box)->setText(shown(Gbl_Tokuisaki.*member));
  }
  h.Flag[2] = Gbl_Tokuisaki2.Flag[0];
  RText02(kR2SlipType)->setText(QString::number(h.Flag[2] + 1));
  return true;
}

bool SFrm_Main::Fnc_HText01KeyEnter(int index, int keyAscii, bool& saveRequest) {
  saveRequest = false;
  if (keyAscii != plat::vk::Return) return true;
  bool emptyFirst = false;
  if (index == kHTokuisakiNo) {
    Fnc_ZeroFillTokuisakiNo();
    const std::string t = trimmed(HText01(kHTokuisakiNo)->text());
    Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
    if (t.empty()) {
      h.TokuisakiRecNo = 0;  // unlinked; the names and codes stay
      emptyFirst = true;
    } else if (t != trimmed(Gbl_HeadFocusText[kHTokuisakiNo])) {
      const auto found = findTokuisaki(t);
      // Damaged customer keys are told of: the number may well exist.
      if (!found) reportDamagedSearchKeys();
      if (!found || *found == 0 || !readCustomer(*found)) return true;  // not found: the focus stays
      Fnc_SetTokuisakiToHead(*found);
      Gbl_TokuisakiSetDone = true;
    } else if (h.TokuisakiRecNo == 0) {
      return true;
    }
  }
  if (int b = Fnc_GetNextHText01Focus(index, emptyFirst); b >= 0) HText01(b)->setFocus(Qt::OtherFocusReason);
  else if (!focusFirstAfter(kAreaHText01)) saveRequest = Gbl_Winfo.Item[kWinfoSaveAfterLast] == 1;
  return true;
}

bool SFrm_Main::Fnc_HText01KeyDown(int index, int& keyCode) {
  if (heldBySave()) return true;
  bool dropped = false;
  if (keyCode == plat::vk::Up) {
    bool moved = false;
    if (int b = Fnc_GetPrevHText01Focus(index); b >= 0) moved = focusBox(HText01(b));
    else if (int r = Fnc_GetPrevRText01Focus(kRText01Count); r >= 0) moved = focusBox(RText01(r));
    else moved = focusBox(Text1());
    if (moved) keyCode = 0;
  } else if (keyCode == plat::vk::Down) {
    Fnc_HText01KeyEnter(index, plat::vk::Return, dropped);
    keyCode = 0;
  } else if (index == kHTokuisakiNo && keyCode > 0 && keyCode == Gbl_FKey.KeyCode[kFKeyList]) {
    keyCode = 0;
    const std::int32_t recNo = chooseTokuisaki(this);
    if (recNo == 0 || !readCustomer(recNo)) return true;
    Fnc_SetTokuisakiToHead(recNo);
    Gbl_HeadFocusText[kHTokuisakiNo] = HText01(kHTokuisakiNo)->text();
    Fnc_HText01KeyEnter(kHTokuisakiNo, plat::vk::Return, dropped);
  }
  return true;
}

bool SFrm_Main::Fnc_HText01LostFocus(int index) {
  if (Gbl_TokuisakiSetDone) {  // Enter has just linked the customer: no second search
    Gbl_TokuisakiSetDone = false;
    return true;
  }
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  QLineEdit* box = HText01(index);
  const std::string t = trimmed(box->text());
  switch (index) {
    case kHTokuisakiNo:
      // No padding here, and an emptied box keeps the link.
      if (!t.empty() && t != trimmed(Gbl_HeadFocusText[kHTokuisakiNo])) {
        const auto found = findTokuisaki(t);
        if (!found) reportDamagedSearchKeys();
        else if (*found != 0 && readCustomer(*found)) Fnc_SetTokuisakiToHead(*found);
      }
      break;
    case kHNouhinDate: {
      const BoxDate d = boxDate(t);
      box->setText(QString::fromStdString(d.shown));
      h.NouhinDate = d.stored;
      break;
    }
    case kHHacchuDate: {
      const BoxDate d = boxDate(t);
      box->setText(QString::fromStdString(d.shown));
      h.HacchuDate = d.stored;
      if (Gbl_Winfo.Item[kWinfoPresetDelivery] == 1 && !d.stored.empty() &&
          trimmed(HText01(kHNouhinDate)->text()).empty()) {
        const BoxDate n = deliveryPreset(d.stored, Gbl_Winfo.Item[kWinfoDeliveryDays]);
        HText01(kHNouhinDate)->setText(QString::fromStdString(n.shown));
        h.NouhinDate = n.stored;
      }
      computeSeikyuDate();
      break;
    }
    default:
      if (std::string* field = fieldOf(h, index)) storeTyped(*field, t);
      break;
  }
  return true;
}

// The billing date from the order date and the linked customer's billing terms; empty without
// either. Worked out only when the focus leaves the order date.
void SFrm_Main::computeSeikyuDate() {
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  if (Fnc_CutAtNulAndTrim(h.HacchuDate, 1).empty() || h.TokuisakiRecNo == 0) {
    h.SeikyuDate.clear();
  } else {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    if (!Fnc_ReadTokuisaki(h.TokuisakiRecNo, t, t2)) return;
    h.SeikyuDate = seikyuDateOf(h.HacchuDate, t2.SimeDay, t2.SeikyuMonth, t2.SeikyuDay);
  }
  RText02(kR2SeikyuDate)->setText(QString::fromStdString(boxDate(h.SeikyuDate).shown));
}
