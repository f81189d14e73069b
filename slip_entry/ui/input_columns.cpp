// Columns A to E above the header (RText01) and F to L with the totals, the slip type and the
// billing date below the lines (RText02): what leaving each box stores in the working header.
#include <QLineEdit>
#include <cstdlib>
#include <limits>

#include "common/foundation/fileio.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_calc.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/input_rules.h"
#include "slip_entry/ui/main_window.h"

namespace {

using namespace slipform;

std::string rtrim(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 3); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// The element of a lettered column that box `index` stores into.
std::string* columnSlot(Typ_DenpyoHead& h, int area, int index) {
  const BoxGroup* g = area == kAreaRText01 ? groupOf(kRText01, index) : groupOf(kRText02, index);
  const int k = index - g->first;
  if (area == kAreaRText01) {
    switch (g->item) {
      case 0: return &h.ColA[k];
      case 1: return &h.ColB[k];
      case 2: return &h.ColC[k];
      case 3: return &h.ColD[k];
      case 6: return &h.ColE[k];
    }
    return nullptr;
  }
  switch (g->item) {
    case 75: return &h.ColF[k];
    case 76: return &h.ColG[k];
    case 77: return &h.ColH[k];
    case 78: return &h.ColI[k];
    case 79: return &h.ColJ[k];
    case 80: return &h.ColK[k];
    case 81: return &h.ColL[k];
  }
  return nullptr;
}

// A Currency value rounded to a whole number, halves to the even neighbour.
std::int64_t roundHalfEven(std::int64_t raw, std::int64_t scale) {
  std::int64_t q = raw / scale, r = raw % scale;
  if (r < 0) r = -r;
  const bool up = 2 * r > scale || (2 * r == scale && q % 2 != 0);
  return up ? q + (raw < 0 ? -1 : 1) : q;
}

}  // namespace

bool SFrm_Main::Fnc_RText01LostFocus(int index) {
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  QLineEdit* box = RText01(index);
  if (index == kR1TeiseiAri || index == kR1TeiseiNashi) {
    // Only 0 or 1 is a mark; anything else shows the mark as it was.
    std::uint8_t& mark = h.TeiseiKubun[index - kR1TeiseiAri];
    Currency v;
    const std::int64_t whole = slipNumber(rtrim(box->text()), v) ? roundHalfEven(v.raw, Currency::kScale) : -1;
    if (whole == 0 || whole == 1) mark = static_cast<std::uint8_t>(whole);
    else box->setText(QString::number(mark));
  } else if (index == kR1JitsuNouhinDate) {
    const BoxDate d = boxDate(box->text().toStdString());
    box->setText(q(d.shown));
    h.JitsuNouhinDate = d.stored;
  } else if (std::string* slot = columnSlot(h, kAreaRText01, index)) {
    storeTyped(*slot, rtrim(box->text()));
  }
  return true;
}

bool SFrm_Main::Fnc_RText02LostFocus(int index) {
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  QLineEdit* box = RText02(index);
  const std::string t = rtrim(box->text());
  Currency v;
  const bool numeric = slipNumber(t, v);
  switch (index) {
    case kR2TotalQty:
      // Tenths, halves to even; a total too big for its field counts as no number.
      if (numeric && std::abs(v.raw / 1000) < std::numeric_limits<std::int32_t>::max()) {
        h.TotalQty = static_cast<std::int32_t>(roundHalfEven(v.raw, 1000));
        box->setText(q(plainNumber(v)));
      } else {
        h.TotalQty = 0;
        box->setText(QStringLiteral("0"));
      }
      break;
    case kR2TotalQtyTeisei: {
      // The value x 10 as digits; a value that does not fit the 7-character field is none.
      const std::string digits = numeric ? plainNumber(Currency{v.raw * 10}) : std::string();
      if (numeric && digits.size() <= 7) {
        h.TotalQtyTeisei = digits;  // "0" for a value of 0, which the box then shows as such
        if (v.raw == 0) box->setText(QStringLiteral("0"));
      } else {
        h.TotalQtyTeisei.clear();
        box->clear();
      }
      break;
    }
    case kR2TotalGenka:
    case kR2TotalBaika: {
      Currency& total = index == kR2TotalGenka ? h.TotalGenka : h.TotalBaika;
      // A sum of 1,000,000,000 or more does not fit the box, which shows empty while the slip
      // keeps the sum: a box the clerk only passed through is no total of 0.
      if (t.empty() && !box->isModified()) break;
      total = numeric ? v : Currency{};
      box->setText(q(plainNumber(total)));
      break;
    }
    case kR2TotalGenkaTeisei:
    case kR2TotalBaikaTeisei: {
      // As typed when it fits the 9-character field, else without separators; a number that
      // fits neither way is none (never cut to a wrong value).
      std::string& total = index == kR2TotalGenkaTeisei ? h.TotalGenkaTeisei : h.TotalBaikaTeisei;
      const std::string plain = numeric ? plainNumber(v) : std::string();
      total = !numeric ? std::string() : t.size() <= 9 ? t : plain.size() <= 9 ? plain : std::string();
      box->setText(q(Fnc_CutAtNulAndTrim(total, 3)));
      break;
    }
    case kR2SlipType:
      if (numeric) h.Flag[2] = v == Currency::fromUnits(1) ? 0 : 1;
      box->setText(QString::number(h.Flag[2] + 1));
      break;
    case kR2SeikyuDate: {
      // Billing dates start at 2000/01/01, the first day the billing-date counts know.
      BoxDate d = boxDate(t);
      if (!d.stored.empty() && d.stored < "20000101") d = {};
      box->setText(q(d.shown));
      h.SeikyuDate = d.stored;
      break;
    }
    default:
      if (std::string* slot = columnSlot(h, kAreaRText02, index)) {
        storeTyped(*slot, t);
        box->setText(q(Fnc_CutAtNulAndTrim(t, 1)));
      }
      break;
  }
  return true;
}
