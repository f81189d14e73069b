// The nine line rows MText01(column + 20 x line): typing (the arithmetic is the slip core's), the
// product number with its padding and lookup, the amount boxes' formatting, the line keys, and
// inserting and deleting lines.
#include <QLineEdit>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "common/index/search.h"
#include "platform/gui/vkeys.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_calc.h"
#include "slip_entry/ui/form_tables.h"
#include "slip_entry/ui/input_rules.h"
#include "slip_entry/ui/main_window.h"
#include "slip_entry/ui/search_calls.h"

namespace {

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }
QString shown(const std::string& field) { return QString::fromStdString(Fnc_CutAtNulAndTrim(field, 3)); }
QString tenths(std::int32_t v) { return QString::fromStdString(plainNumber(Currency{std::int64_t{v} * 1000})); }

bool isAmountColumn(int column) { return column >= kColGenTanka && column <= kColBaika; }
bool isQuantityColumn(int column) {
  return column == kColIrisu || column == kColCaseSu || column == kColSuryoTeisei || column == kColSuryo;
}

// The quantity a line keeps in tenths, as its box shows it: the counts and the quantity are Longs,
// the corrected quantity a digit text (empty when there is none).
std::optional<Currency> keptQuantity(const Typ_DenpyoMeisai& m, int column) {
  switch (column) {
    case kColIrisu: return Currency{std::int64_t{m.Irisu} * 1000};
    case kColCaseSu: return Currency{std::int64_t{m.CaseSu} * 1000};
    case kColSuryo: return Currency{std::int64_t{m.Suryo} * 1000};
    default: break;
  }
  Currency v;
  if (!slipNumber(m.SuryoTeisei, v)) return std::nullopt;
  return Currency{v.raw / 10};
}

// How leaving an amount box formats it: width, decimals, rounding slot.
struct AmountFormat {
  int width, decimals, slot;
};
AmountFormat amountFormat(int column) {
  switch (column) {
    case kColGenTanka: return {11, 2, kHasuuGenTanka};
    case kColGenkaTeisei: return {11, 0, kHasuuGenkaTeisei};
    case kColGenka: return {11, 0, kHasuuGenka};
    case kColBaiTanka: return {7, 0, kHasuuBaiTanka};
    case kColBaikaTeisei: return {11, 0, kHasuuBaikaTeisei};
    default: return {11, 0, kHasuuBaika};
  }
}

}  // namespace

// The change handling of a line box: the slip core stores the value and works out the quantity,
// the amounts and the totals; the boxes it names then show its texts. They are written with the
// change handling off, since the follow-up changes have been worked out already.
void SFrm_Main::MText01_Change(int index) {
  if (Gbl_DispLockMText01 || Gbl_MeisaiChangeBusy || heldBySave()) return;
  const MeisaiShown result = Fnc_MeisaiChange(index, MText01(index)->text().toStdString());
  Gbl_MeisaiChangeBusy = true;
  for (const auto& [i, text] : result.meisai) {
    QLineEdit* box = MText01(i);
    const QString t = QString::fromStdString(text);
    if (box->text() == t) continue;
    const int caret = box->cursorPosition();
    box->setText(t);
    if (box->cursorPosition() == 0 && caret != 0) box->setCursorPosition(static_cast<int>(t.size()));
  }
  for (const auto& [i, text] : result.footer) RText02(i)->setText(QString::fromStdString(text));
  Gbl_MeisaiChangeBusy = false;
}

// A box written from here runs its change handling as typing does.
void SFrm_Main::writeMeisai(int index, const QString& text) { writeBox(MText01(index), text.toStdString()); }

bool SFrm_Main::Fnc_MeisaiGotFocus(int index) {
  Gbl_SyouhinSetDone = false;
  const int line = index / 20, column = index % 20;
  QString t = MText01(index)->text();
  if (isAmountColumn(column)) {
    Currency v;
    if (slipNumber(t.toStdString(), v)) t = QString::fromStdString(plainNumber(v));
    else t.remove(QLatin1Char(','));
  }
  Gbl_FocusText[line] = t;
  if (isAmountColumn(column)) writeMeisai(index, t);
  return true;
}

bool SFrm_Main::Fnc_ZeroFillSyouhinNo(int index) {
  if (Gbl_Winfo.Item[kWinfoSyouhinFill] != 1) return true;
  if (auto filled = zeroFillSyouhinNo(MText01(index)->text(), Gbl_Winfo.Item[kWinfoSyouhinDigits]))
    MText01(index)->setText(*filled);
  return true;
}

// The product of that number into the line; false when there is none (or it cannot be read).
// Damaged product keys are told of: the number may well exist.
bool SFrm_Main::lookUpProduct(int line, const std::string& number) {
  const auto found = findSyouhin(number);
  if (!found) reportDamagedSearchKeys();
  if (!found || *found == 0) return false;
  Gbl_Syouhin = Fnc_ClearSyouhin();
  if (!Fnc_ReadSyouhin(*found, Gbl_Syouhin)) return false;
  return Fnc_SetSyouhinToMeisai(line, *found);
}

// The product in the module buffer becomes line `line`'s: its number, names, codes, 入数, unit
// cost and price. Each box write runs the arithmetic, so the quantity and amounts follow.
// The product is read for its number before the line is touched: a product that cannot be read
// leaves the line as it was rather than linked to a record its box does not name.
bool SFrm_Main::Fnc_SetSyouhinToMeisai(int line, std::int32_t recNo) {
  if (line < 0 || line >= slipform::kLines) return false;
  QString number;
  if (recNo != 0) {
    Typ_Syouhin s;
    if (!Fnc_ReadSyouhin(recNo, s)) return false;
    number = QString::fromStdString(Fnc_CutAtNulAndTrim(s.SyouhinNo, 1));
  }
  Gbl_DenpyoMeisai[kDenpyoWorking][line].SyouhinRecNo = recNo;
  auto box = [&](int column) { return static_cast<int>(Gbl_MeisaiIndex[column][line]); };
  writeMeisai(box(kColSyouhinNo), number);
  const Typ_Syouhin& p = Gbl_Syouhin;
  Typ_DenpyoMeisai& m = Gbl_DenpyoMeisai[kDenpyoWorking][line];
  m.Hinmei = p.Hinmei;
  writeMeisai(box(kColHinmei), shown(p.Hinmei));
  m.Kikaku = p.Kikaku;
  writeMeisai(box(kColKikaku), shown(p.Kikaku));
  m.SyouhinCodeUpper = p.SyouhinCode1;
  writeMeisai(box(kColSyouhinCodeUpper), shown(p.SyouhinCode1));
  m.SyouhinCodeLower = p.SyouhinCode2;
  writeMeisai(box(kColSyouhinCodeLower), shown(p.SyouhinCode2));
  m.Iro = p.Iro;
  writeMeisai(box(kColIro), shown(p.Iro));
  // The numbers reach the line through their boxes' change handling only: a value too wide for
  // its box is not shown, and the line must not keep a value that its box does not show.
  writeMeisai(box(kColIrisu), tenths(p.Irisu));
  m.Size = p.Size;
  writeMeisai(box(kColSize), shown(p.Size));
  m.Tani = p.Tani;
  writeMeisai(box(kColTani), shown(p.Tani));
  writeMeisai(box(kColGenTanka), QString::fromStdString(hundredth(p.GenTanka)));
  writeMeisai(box(kColBaiTanka), QString::fromStdString(plainNumber(p.BaiTanka)));
  return true;
}

bool SFrm_Main::Fnc_MeisaiKeyDown(int index, int& keyCode) {
  if (heldBySave()) return true;
  const int line = index / 20, column = index % 20;
  bool dropped = false;
  if (keyCode == plat::vk::Up) {
    if (column != kColSyouhinNo) {
      const int b = Fnc_GetPrevMeisaiFocus(index);
      focusBox(MText01(b >= 0 ? b : 0));
    } else if (line > 0) {
      focusBox(MText01(Gbl_MeisaiIndex[0][line - 1]));
    } else if (int h = Fnc_GetPrevHText01Focus(slipform::kHText01Count); h >= 0) {
      focusBox(HText01(h));
    } else if (int r = Fnc_GetPrevRText01Focus(slipform::kRText01Count); r >= 0) {
      focusBox(RText01(r));
    } else {
      focusBox(Text1());
    }
    keyCode = 0;
  } else if (keyCode == plat::vk::Down) {
    if (column != kColSyouhinNo) Fnc_MeisaiKeyEnter(index, plat::vk::Return, dropped);
    else if (line < slipform::kLines - 1) focusBox(MText01(Gbl_MeisaiIndex[0][line + 1]));
    else if (int r = Fnc_GetNextRText02Focus(-1); r >= 0) focusBox(RText02(r));
    keyCode = 0;
  } else if (column == kColSyouhinNo && keyCode > 0 && keyCode == Gbl_FKey.KeyCode[kFKeyList]) {
    keyCode = 0;
    const std::int32_t recNo = chooseSyouhin(this);
    if (recNo == 0) return true;
    Gbl_Syouhin = Fnc_ClearSyouhin();
    if (!Fnc_ReadSyouhin(recNo, Gbl_Syouhin) || !Fnc_SetSyouhinToMeisai(line, recNo)) return false;
    Gbl_SyouhinSetDone = true;
    if (int b = Fnc_NextFocusMText01(index, false); b >= 0) MText01(b)->setFocus(Qt::OtherFocusReason);
    else if (int r = Fnc_GetNextRText02Focus(-1); r >= 0) RText02(r)->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

bool SFrm_Main::Fnc_MeisaiKeyEnter(int index, int keyAscii, bool& saveRequest) {
  saveRequest = false;
  if (keyAscii != plat::vk::Return) return true;
  const int line = index / 20, column = index % 20;
  Typ_DenpyoMeisai& m = Gbl_DenpyoMeisai[kDenpyoWorking][line];
  bool emptyFirst = false;
  if (column == kColSyouhinNo) {
    Fnc_ZeroFillSyouhinNo(index);
    const std::string t = trimmed(MText01(index)->text());
    if (t.empty()) {
      m.SyouhinRecNo = 0;  // unlinked; the rest of the line stays
      emptyFirst = true;
    } else if (t != trimmed(Gbl_FocusText[line])) {
      if (!lookUpProduct(line, t)) return true;  // not found: the focus stays
      Gbl_SyouhinSetDone = true;
    } else if (m.SyouhinRecNo == 0) {
      return true;
    }
  } else {
    const std::string t = trimmed(MText01(index)->text());
    Currency v;
    switch (column) {
      case kColHinmei: storeTyped(m.Hinmei, t); break;
      case kColKikaku: storeTyped(m.Kikaku, t); break;
      case kColSyouhinCodeUpper: storeTyped(m.SyouhinCodeUpper, t); break;
      case kColSyouhinCodeLower: storeTyped(m.SyouhinCodeLower, t); break;
      case kColIro: storeTyped(m.Iro, t); break;
      case kColSize: storeTyped(m.Size, t); break;
      case kColIrisu:
      case kColCaseSu:
        // The change handling has stored the same count already; a count too big for its field
        // is left as it was.
        if (slipNumber(t, v) && std::abs(v.raw / 1000) <= std::numeric_limits<std::int32_t>::max())
          (column == kColIrisu ? m.Irisu : m.CaseSu) = static_cast<std::int32_t>(v.raw / 1000);
        break;
      default: break;
    }
  }
  if (int b = Fnc_NextFocusMText01(index, emptyFirst); b >= 0) MText01(b)->setFocus(Qt::OtherFocusReason);
  else if (int r = Fnc_GetNextRText02Focus(-1); r >= 0) RText02(r)->setFocus(Qt::OtherFocusReason);
  else saveRequest = Gbl_Winfo.Item[kWinfoSaveAfterLast] == 1;
  return true;
}

bool SFrm_Main::Fnc_MeisaiLostFocus(int index) {
  if (Gbl_SyouhinSetDone) {  // Enter or the list has just linked the product: no second search
    Gbl_SyouhinSetDone = false;
    return true;
  }
  const int line = index / 20, column = index % 20;
  const std::string t = trimmed(MText01(index)->text());
  if (column == kColSyouhinNo) {
    if (!t.empty() && t != trimmed(Gbl_FocusText[line])) lookUpProduct(line, t);  // no padding here
  } else if (isAmountColumn(column)) {
    const AmountFormat f = amountFormat(column);
    std::string out;
    if (!Fnc_FormatNumber(std::string_view(t), static_cast<std::int16_t>(f.width), static_cast<std::int16_t>(f.decimals),
                          true, Gbl_HasuuSyori[f.slot], "0", f.decimals > 0, out))
      out.clear();
    writeMeisai(index, QString::fromStdString(Fnc_CutAtNulAndTrim(out, 1)));
  } else if (isQuantityColumn(column)) {
    // The line keeps tenths: a typed 12.34 is 12.3 in the line and in the amounts worked out of
    // it, and the box says so rather than show digits nobody keeps. Only the box is written; the
    // line and its amounts hold that value already.
    Currency typed;
    const auto kept = keptQuantity(Gbl_DenpyoMeisai[kDenpyoWorking][line], column);
    if (slipNumber(t, typed) && kept && *kept != typed) {
      Gbl_MeisaiChangeBusy = true;
      MText01(index)->setText(QString::fromStdString(plainNumber(*kept)));
      Gbl_MeisaiChangeBusy = false;
    }
  }
  return true;
}

// Lines below move up one place over the deleted line; the last line becomes blank.
bool SFrm_Main::Fnc_MeisaiDelete(int line) {
  DenpyoLines& lines = Gbl_DenpyoMeisai[kDenpyoWorking];
  for (int i = line + 1; i < slipform::kLines; ++i) lines[i - 1] = lines[i];
  lines[slipform::kLines - 1] = Fnc_ClearDenpyoMeisai();
  Fnc_SumDenpyoTotals();
  return Fnc_SetDispReadData();
}

// Lines from `line` move down one place (whatever line 9 held is gone); the line becomes blank.
bool SFrm_Main::Fnc_MeisaiInsert(int line) {
  DenpyoLines& lines = Gbl_DenpyoMeisai[kDenpyoWorking];
  for (int i = slipform::kLines - 2; i >= line; --i) lines[i + 1] = lines[i];
  lines[line] = Fnc_ClearDenpyoMeisai();
  Fnc_SumDenpyoTotals();
  return Fnc_SetDispReadData();
}
