// Showing the working slip, calling stored slips up (own slip number box, slip list, previous and
// next in own-number order) and the own slip number of a stored slip.
#include <QLineEdit>

#include "common/foundation/datetime.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_slip.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/search.h"
#include "platform/core/sjis.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_calc.h"
#include "slip_entry/core/slip_save.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/input_rules.h"
#include "slip_entry/ui/main_window.h"
#include "slip_entry/ui/search_calls.h"

namespace {

std::string fieldText(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }

std::string date(const std::string& field) {
  std::string out;
  Fnc_CreateDateTime(Fnc_CutAtNulAndTrim(field, 1), out, 1);
  return out;
}

// A count in tenths as a plain number: 125 is 12.5, 120 is 12.
std::string tenths(std::int64_t value) { return plainNumber(Currency{value * 1000}); }

// Fnc_FormatNumber with separators and fill "0", trimmed; empty when it does not fit.
std::string amount(std::string_view value, int width, int decimals, int slot, bool point) {
  std::string out;
  if (!Fnc_FormatNumber(value, static_cast<std::int16_t>(width), static_cast<std::int16_t>(decimals), true,
                        Gbl_HasuuSyori[slot], "0", point, out))
    return {};
  return Fnc_CutAtNulAndTrim(out, 1);
}
std::string amount(Currency value, int width, int decimals, int slot, bool point) {
  return amount(plainNumber(value), width, decimals, slot, point);
}

// The value of a digit-text field, empty when it is empty or not a number.
std::string amountOfText(const std::string& field, int slot) {
  Currency v;
  if (!slipNumber(field, v)) return {};
  return amount(v, 11, 0, slot, false);
}

// The own slip number box's text: the number of the stored slip on screen, none for a new slip.
// A read slip kept as a new one by the new command still carries the number it was read with
// until it is saved; shown, that number would call the read slip up again over the copy as soon
// as the box is passed through.
std::string ownNumberShown(const Typ_DenpyoHead& h, std::int32_t recNo) {
  if (recNo == 0 || h.DenpyoNo.raw == 0) return {};
  return Gbl_DenpyoNoKind != 0 ? Fnc_CutAtNulAndTrim(h.DenpyoNoText, 0) : plainNumber(h.DenpyoNo);
}

}  // namespace

// A box shows a value only when it fits: a number too wide for its box shows empty rather than
// cut to a wrong magnitude.
void SFrm_Main::writeBox(QLineEdit* box, const std::string& value) {
  std::int32_t bytes = 0;
  Fnc_AnsiLen(value, bytes);
  const int cap = form::byteCap(box);
  box->setText(cap > 0 && bytes > cap ? QString() : QString::fromStdString(value));
}

bool SFrm_Main::Fnc_SetDispReadData() {
  struct Lock {
    bool& flag;
    explicit Lock(bool& f) : flag(f) { flag = true; }
    ~Lock() { flag = false; }
  } lock(Gbl_DispLockMText01);
  const Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];

  writeBox(Text1(), ownNumberShown(h, Gbl_DenpyoRecodeNo));

  for (int k = 0; k < 3; ++k) {
    writeBox(RText01(k), fieldText(h.ColA[k]));
    writeBox(RText01(3 + k), fieldText(h.ColB[k]));
    writeBox(RText01(6 + k), fieldText(h.ColC[k]));
    writeBox(RText01(9 + k), fieldText(h.ColD[k]));
    writeBox(RText01(15 + k), fieldText(h.ColE[k]));
  }
  writeBox(RText01(slipform::kR1TeiseiAri), std::to_string(h.TeiseiKubun[0]));
  writeBox(RText01(slipform::kR1TeiseiNashi), std::to_string(h.TeiseiKubun[1]));
  writeBox(RText01(slipform::kR1JitsuNouhinDate), date(h.JitsuNouhinDate));

  std::string customerNo;
  if (h.TokuisakiRecNo != 0) {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    if (Fnc_ReadTokuisaki(h.TokuisakiRecNo, t, t2)) customerNo = fieldText(t.TokuisakiNo);
  }
  writeBox(HText01(slipform::kHTokuisakiNo), customerNo);
  writeBox(HText01(slipform::kHCompanyName), fieldText(h.CompanyName));
  writeBox(HText01(slipform::kHShopName), fieldText(h.ShopName));
  writeBox(HText01(slipform::kHShopCode), fieldText(h.ShopCode));
  writeBox(HText01(slipform::kHBunruiCode), fieldText(h.BunruiCode));
  writeBox(HText01(slipform::kHDenpyoKubun), fieldText(h.DenpyoKubun));
  writeBox(HText01(slipform::kHAiteDenpyoNo), fieldText(h.AiteDenpyoNo));
  writeBox(HText01(slipform::kHTorihikisakiCode), fieldText(h.TorihikisakiCode));
  writeBox(HText01(slipform::kHHacchuDate), date(h.HacchuDate));
  writeBox(HText01(slipform::kHNouhinDate), date(h.NouhinDate));
  writeBox(HText01(slipform::kHBin), fieldText(h.Bin));

  for (int k = 0; k < 2; ++k) writeBox(RText02(k), fieldText(h.ColF[k]));
  for (int k = 0; k < 3; ++k) writeBox(RText02(2 + k), fieldText(h.ColG[k]));
  for (int k = 0; k < 2; ++k) writeBox(RText02(5 + k), fieldText(h.ColH[k]));
  for (int k = 0; k < 3; ++k) {
    writeBox(RText02(7 + k), fieldText(h.ColI[k]));
    writeBox(RText02(10 + k), fieldText(h.ColJ[k]));
    writeBox(RText02(13 + k), fieldText(h.ColK[k]));
  }
  for (int k = 0; k < 5; ++k) writeBox(RText02(16 + k), fieldText(h.ColL[k]));
  // The quantity totals are shown whole, as the line arithmetic shows them: nine lines can add up
  // to more than the boxes' seven bytes (100000.5), and a box left empty would be stored back as
  // no total once the clerk passes through it.
  RText02(slipform::kR2TotalQty)->setText(QString::fromStdString(tenths(h.TotalQty)));
  {
    // A corrected total of 0, or one that is no number, shows as stored.
    const std::string t = fieldText(h.TotalQtyTeisei);
    Currency v;
    RText02(slipform::kR2TotalQtyTeisei)
        ->setText(QString::fromStdString(slipNumber(t, v) && v.raw != 0 ? plainNumber(Currency{v.raw / 10}) : t));
  }
  writeBox(RText02(slipform::kR2TotalGenka), amount(h.TotalGenka, 11, 0, kHasuuTotalGenka, false));
  writeBox(RText02(slipform::kR2TotalGenkaTeisei), amountOfText(h.TotalGenkaTeisei, kHasuuTotalGenkaTeisei));
  writeBox(RText02(slipform::kR2TotalBaika), amount(h.TotalBaika, 11, 0, kHasuuTotalBaika, false));
  writeBox(RText02(slipform::kR2TotalBaikaTeisei), amountOfText(h.TotalBaikaTeisei, kHasuuTotalBaikaTeisei));
  writeBox(RText02(slipform::kR2SlipType), std::to_string(h.Flag[2] + 1));
  writeBox(RText02(slipform::kR2SeikyuDate), date(h.SeikyuDate));

  for (int line = 0; line < slipform::kLines; ++line) showMeisaiLine(line);

  // The focused box now holds what it shows as its text at entry: leaving it after the slip
  // changed under it is no new customer number or product number of the clerk's.
  int area = 0, index = 0;
  if (boxOf(focusWidget(), area, index)) {
    if (area == kAreaHText01) Gbl_HeadFocusText[index] = HText01(index)->text();
    if (area == kAreaMText01) Gbl_FocusText[index / 20] = MText01(index)->text();
  }
  return true;
}

void SFrm_Main::showMeisaiLine(int line) {
  const Typ_DenpyoMeisai& m = Gbl_DenpyoMeisai[kDenpyoWorking][line];
  auto box = [&](int column) { return MText01(Gbl_MeisaiIndex[column][line]); };
  std::string productNo;
  if (m.SyouhinRecNo != 0) {
    Typ_Syouhin s;
    if (Fnc_ReadSyouhin(m.SyouhinRecNo, s)) productNo = fieldText(s.SyouhinNo);
  }
  writeBox(box(kColSyouhinNo), productNo);
  writeBox(box(kColHinmei), fieldText(m.Hinmei));
  writeBox(box(kColKikaku), fieldText(m.Kikaku));
  writeBox(box(kColSyouhinCodeUpper), fieldText(m.SyouhinCodeUpper));
  writeBox(box(kColSyouhinCodeLower), fieldText(m.SyouhinCodeLower));
  writeBox(box(kColIro), fieldText(m.Iro));
  writeBox(box(kColIrisu), tenths(m.Irisu));
  writeBox(box(kColSize), fieldText(m.Size));
  writeBox(box(kColCaseSu), tenths(m.CaseSu));
  writeBox(box(kColTani), fieldText(m.Tani));
  {
    // A corrected quantity that is no number shows as stored.
    const std::string t = fieldText(m.SuryoTeisei);
    Currency v;
    writeBox(box(kColSuryoTeisei), !t.empty() && slipNumber(t, v) ? plainNumber(Currency{v.raw / 10}) : t);
  }
  writeBox(box(kColSuryo), tenths(m.Suryo));
  writeBox(box(kColHikiai), fieldText(m.Hikiai));
  writeBox(box(kColKubun), fieldText(m.Kubun));
  writeBox(box(kColGenTanka), m.GenTanka.raw != 0 ? amount(hundredth(m.GenTanka), 11, 2, kHasuuGenTanka, true) : "0.00");
  writeBox(box(kColGenkaTeisei), amountOfText(m.GenkaKingakuTeisei, kHasuuGenkaTeisei));
  writeBox(box(kColGenka), m.GenkaKingaku.raw != 0 ? amount(m.GenkaKingaku, 11, 0, kHasuuGenka, false) : "0");
  writeBox(box(kColBaiTanka), m.BaiTanka.raw != 0 ? amount(m.BaiTanka, 7, 0, kHasuuBaiTanka, false) : "0");
  writeBox(box(kColBaikaTeisei), amountOfText(m.BaikaKingakuTeisei, kHasuuBaikaTeisei));
  writeBox(box(kColBaika), m.BaikaKingaku.raw != 0 ? amount(m.BaikaKingaku, 11, 0, kHasuuBaika, false) : "0");
}

// The slip at DHEAD record recNo into both sets and onto the screen. The slip is read into
// temporaries first: a read that fails leaves the working slip, the record number and the screen
// as they were, so a later save never stores half a slip over the stored one.
bool SFrm_Main::loadSlip(std::int32_t recNo) {
  Typ_DenpyoHead head;
  DenpyoLines lines;
  std::int16_t count = 0;
  if (recNo <= 0 || !Fnc_ReadDenpyo(recNo, head, lines, count)) return false;
  Fnc_ClearDenpyoBuffer();
  Gbl_DenpyoHead[kDenpyoStored] = head;
  Gbl_DenpyoHead[kDenpyoWorking] = Fnc_CopyDenpyoHead(head);
  for (int n = 0; n < Typ_DenpyoHead::kMaxLines; ++n) {
    if (head.MeisaiRecNo[n] == 0) continue;
    Gbl_DenpyoMeisai[kDenpyoStored][n] = lines[n];
    Gbl_DenpyoMeisai[kDenpyoWorking][n] = Fnc_CopyDenpyoMeisai(lines[n]);
  }
  Gbl_DenpyoRecodeNo = recNo;
  Fnc_SetDispReadData();
  return true;
}

bool SFrm_Main::Fnc_GetDenpyoNo(std::int32_t recNo, std::string& denpyoNo) {
  denpyoNo.clear();
  if (recNo <= 0) return true;
  Typ_DenpyoHead head;
  if (!records::readAt(SLOT_DHEAD, recNo, head)) return false;
  denpyoNo = denpyoNoShown(head.DenpyoNo, head.DenpyoNoText, Gbl_DenpyoNoKind);
  return true;
}

void SFrm_Main::Text1_KeyDown(int& keyCode) {
  if (heldBySave()) return;
  const int entry = Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                                      {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyRegister, kFKeySearch, kFKeyPrev,
                                       kFKeyNext, kFKeyClose});
  if (entry == kFKeyList) {
    Command1_Click();
  } else if (entry < 0 && keyCode == plat::vk::Down) {
    int enter = plat::vk::Return;
    Text1_KeyPress(enter);
    keyCode = 0;
  }
}

void SFrm_Main::Text1_KeyPress(int& keyAscii) {
  if (!Fnc_InputCodeCheck(3, static_cast<std::int16_t>(keyAscii))) {
    keyAscii = 0;
    return;
  }
  if (keyAscii != plat::vk::Return) return;
  keyAscii = 0;
  focusFirstBox();
}

// Leaving the own slip number box calls the slip of that number up, or shows a blank new slip for
// an empty box or a number of no live slip. Not when the focus only went to a message box or
// another window.
void SFrm_Main::Text1_LostFocus(form::FocusLeave why) {
  if (why == form::FocusLeave::OtherWindow || heldBySave()) return;
  if (skipText1Leave_) {
    skipText1Leave_ = false;
    return;
  }
  const std::string number = Fnc_CutAtNulAndTrim(Text1()->text().toStdString(), 1);
  if (!number.empty()) {
    // A slip that cannot be called up leaves the window as it is, its own number in the box
    // again: the number typed there over another slip would be taken for the slip on screen.
    const auto stay = [this] {
      writeBox(Text1(), ownNumberShown(Gbl_DenpyoHead[kDenpyoWorking], Gbl_DenpyoRecodeNo));
    };
    const auto found = findLiveDenpyo(number);
    if (!found) {  // the search failed
      stay();
      reportDamagedSearchKeys();
      return;
    }
    if (*found != 0 && loadSlip(*found)) return;
    if (*found != 0) return stay();  // found but unreadable
  }
  Fnc_ClearDenpyoBuffer();
  Gbl_DenpyoRecodeNo = 0;
  Fnc_SetDispReadData();
}

void SFrm_Main::Command1_Click() {
  if (heldBySave()) return;
  const std::int32_t recNo = chooseDenpyo(this);
  if (recNo == 0) return;
  if (loadSlip(recNo)) Text1()->setFocus(Qt::OtherFocusReason);
}

void SFrm_Main::Command2_Click(int index) {
  if (heldBySave()) return;
  std::int32_t recNo = 0;
  bool namesNoSlip = false;
  if (!nextPrevSlip(index == 0, recNo, namesNoSlip)) {
    if (namesNoSlip) tellDamagedSearchKeys();
    else reportDamagedSearchKeys();
    return;
  }
  if (recNo != 0) loadSlip(recNo);
}

// The next (or previous) live slip in own-number order from the slip on screen, through search
// table 0: its mirror gives the slip's position, the block directory the neighbouring positions.
// A new slip on screen starts from the first (or last) live slip. recNo 0: none in that direction.
// False with namesNoSlip when a live entry in the way names no slip (a zeroed entry: damage).
bool SFrm_Main::nextPrevSlip(bool next, std::int32_t& recNo, bool& namesNoSlip) {
  recNo = 0;
  namesNoSlip = false;
  if (Gbl_DenpyoRecodeNo == 0) {
    const auto r = firstLastDenpyo(next);
    if (!r) return false;
    recNo = *r;
    return true;
  }
  const idx::Table table = idx::slipTable(0, false);
  std::int64_t p = 0;
  std::int32_t b = 0;
  idx::Counters counters;
  if (!idx::positionOf(table, Gbl_DenpyoRecodeNo, p) || p == 0) return false;
  if (!idx::blockOfPosition(table, p, b) || !idx::readCounters(table, counters)) return false;
  idx::Block block;
  if (!idx::readBlock(table, b, block)) return false;
  // Each step moves one position; no walk is longer than the table's positions.
  const std::int64_t maxSteps = (static_cast<std::int64_t>(counters.blocks) + 1) * idx::kBlockCapacity;
  for (std::int64_t step = 0; step < maxSteps; ++step) {
    if (next ? p == block.endPos : p == block.startPos) {
      if (next ? b >= counters.blocks : b <= 1) return true;
      b += next ? 1 : -1;
      if (!idx::readBlock(table, b, block)) return false;
      p = next ? block.startPos : block.endPos;
    } else {
      p += next ? 1 : -1;
    }
    std::string bytes;
    if (!idx::readEntry(table, p, bytes)) return false;
    const auto entry = codec::decoded<Typ_DenpyoSearch>(bytes);
    if (entry.DelFlag == 0) {
      // Taken for the end of the order, it would stop paging there and hide every slip behind it.
      if (entry.RecNo < 1) {
        namesNoSlip = true;
        return false;
      }
      recNo = entry.RecNo;
      return true;
    }
  }
  return false;
}
