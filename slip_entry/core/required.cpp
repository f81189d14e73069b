/*
 * Finds the first required item that the working slip leaves empty, going through header, lines
 * and footer in turn and stopping at the first gap. Which items are required comes from
 * Gbl_KanriJisya, so that record has to be read before the check can report anything. Two switches
 * tie item numbers to slip fields and decide what counts as filled, one for header and footer
 * items, one for line items. The check changes neither the record nor the slip.
 */
#include "slip_entry/core/required.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/foundation/slots.h"
#include "slip_entry/core/slip_buffers.h"

Typ_Kanri Gbl_KanriJisya;

int readKanriJisya(RetryRule& rule) { return records::readAt(SLOT_KANRI, KanriRec_Jisya, Gbl_KanriJisya, rule); }

// Starts a fresh retry budget for this one read, where readKanriJisya draws on a budget its caller
// can share between several reads.
bool Fnc_ReadKanriJisya() {
  RetryRule rule;
  return readKanriJisya(rule) == 0;
}

namespace {

bool text(const std::string& field) { return !Fnc_CutAtNulAndTrim(field, 1).empty(); }
// One filled entry is enough for the whole group to count as filled.
template <std::size_t N>
bool anyText(const std::array<codec::Text, N>& fields) {
  return std::ranges::any_of(fields, [](const std::string& f) { return text(f); });
}

// Whether header item i (0-16, 36-50) is filled.
bool headFilled(int item, const Typ_DenpyoHead& h) {
  switch (item) {
    case 0: return anyText(h.ColA);
    case 1: return anyText(h.ColB);
    case 2: return anyText(h.ColC);
    case 3: return anyText(h.ColD);
    case 4: return h.TeiseiKubun[1] <= 1;
    case 5: return text(h.JitsuNouhinDate);
    case 6: return anyText(h.ColE);
    case 7: return text(h.CompanyName);
    case 8: return text(h.ShopName);
    case 9: return text(h.ShopCode);
    case 10: return text(h.BunruiCode);
    case 11: return text(h.DenpyoKubun);
    case 12: return text(h.AiteDenpyoNo) || Gbl_Winfo.Item[kWinfoAutoAiteDenpyoNo] == 1;
    case 13: return text(h.TorihikisakiCode);
    case 14: return text(h.HacchuDate);
    case 15: return text(h.NouhinDate);
    case 16: return text(h.Bin);
    case 36: return anyText(h.ColF);
    case 37: return anyText(h.ColG);
    case 38: return anyText(h.ColH);
    case 39: return anyText(h.ColI);
    case 40: return anyText(h.ColJ);
    case 41: return anyText(h.ColK);
    case 42: return anyText(h.ColL);
    case 43: return h.TotalQty != 0;
    case 44: return text(h.TotalQtyTeisei);
    case 45: return h.TotalGenka.raw != 0;
    case 46: return text(h.TotalGenkaTeisei);
    case 47: return h.TotalBaika.raw != 0;
    case 48: return text(h.TotalBaikaTeisei);
    case 49: return h.Flag[2] <= 1;
    case 50: return text(h.SeikyuDate);
  }
  // An item number without a case counts as filled, so it is never reported.
  return true;
}

// Whether line item i (17-35) is filled.
bool lineFilled(int item, const Typ_DenpyoMeisai& m) {
  switch (item) {
    case 17: return text(m.Hinmei);
    case 18: return text(m.Kikaku);
    case 19: return text(m.SyouhinCodeUpper);
    case 20: return text(m.SyouhinCodeLower);
    case 21: return text(m.Iro);
    case 22: return m.Irisu != 0;
    case 23: return text(m.Size);
    case 24: return m.CaseSu != 0;
    case 25: return text(m.Tani);
    case 26: return text(m.SuryoTeisei);
    // Suryo holds tenths cut toward zero: a typed 0.05 is stored as 0 and counts as empty, 0.1 is
    // stored as 1 and counts as filled. A negative quantity is filled too.
    case 27: return m.Suryo != 0;
    case 28: return text(m.Hikiai);
    case 29: return text(m.Kubun);
    case 30: return m.GenTanka.raw != 0;
    case 31: return text(m.GenkaKingakuTeisei);
    case 32: return m.GenkaKingaku.raw != 0;
    case 33: return m.BaiTanka.raw != 0;
    case 34: return text(m.BaikaKingakuTeisei);
    case 35: return m.BaikaKingaku.raw != 0;
  }
  return true;
}

// kItemNoInput must not match here: its boxes are disabled, so the clerk could not fill the item.
bool required(int item) { return Gbl_KanriJisya.Item[item] == kItemRequired; }

int firstEmptyHeadItem(int from, int to, const Typ_DenpyoHead& h) {
  for (int item = from; item <= to; ++item)
    if (required(item) && !headFilled(item, h)) return item;
  return -1;
}

}  // namespace

NecessaryCheck Fnc_InputNecessaryCheck() {
  const Typ_DenpyoHead& head = Gbl_DenpyoHead[kDenpyoWorking];
  NecessaryCheck result;
  if (int item = firstEmptyHeadItem(0, 16, head); item >= 0) {
    result.NecessaryCheckNo = static_cast<std::int16_t>(item);
    return result;
  }
  const DenpyoLines& lines = Gbl_DenpyoMeisai[kDenpyoWorking];
  for (int k = 0; k < Typ_DenpyoHead::kMaxLines; ++k) {
    // Without this skip, an unused row would be reported for the first required line item.
    if (!Fnc_CheckMeisaiInput(lines[k])) continue;
    for (int item = kItemLineFirst; item <= kItemLineLast; ++item) {
      // Example: items 17 and 27 are required, row 0 is blank and row 1 has only Hinmei. Row 0 is
      // skipped, item 17 passes on row 1, and item 27 fails there, giving NecessaryCheckNo 27 and
      // GyouNo 1.
      if (required(item) && !lineFilled(item, lines[k])) {
        result.NecessaryCheckNo = static_cast<std::int16_t>(item);
        result.GyouNo = static_cast<std::int16_t>(k);
        return result;
      }
    }
  }
  if (int item = firstEmptyHeadItem(36, 50, head); item >= 0) result.NecessaryCheckNo = static_cast<std::int16_t>(item);
  return result;
}
