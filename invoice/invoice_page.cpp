/*
 * Draws an invoice page item by item and remembers what it drew, so that the copy can be replayed
 * without formatting anything again. The caller sets the customer, the amounts and the issue date,
 * then calls open, printDetail for the slip lines, and close. Texts pass through printItem, which
 * applies the layout record of the item and adds the text to hikae_. Trouble is gathered along the
 * way in drawFailed_, cutNumbers and pageTotalLost_ instead of stopping the page.
 */
#include "invoice/invoice_page.h"

#include <cmath>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"
#include "platform/print/page.h"

// The total, the tax and the issue date are only read here and must be set before open. The page
// total is reset by open and summed by printDetail.
Currency Gbl_SeikyuTotal;
Currency Gbl_SeikyuTax;
Currency Gbl_PageTotal;
std::string Gbl_IssueDate;
std::int32_t Gbl_HikaeCount = 0;

namespace invoice {

namespace {

constexpr char kCopyMark[] = "(控え)";

std::string trimmed(const std::string& s) { return Fnc_CutAtNulAndTrim(s, 1); }

// The empty text stands for a value that could not be formatted; printItem counts it when the item
// is a number.
std::string formatted(std::string_view value, int width, int decimals, bool commas) {
  std::string out;
  if (!Fnc_FormatNumber(value, static_cast<std::int16_t>(width), static_cast<std::int16_t>(decimals), commas, 0, "0",
                        true, out))
    return {};
  return out;
}

// A stored amount text as a Currency value; false when it is not a number.
bool amountOf(const std::string& text, Currency& value) {
  double v = 0;
  if (!readsAsNumber(text, v)) return false;
  value = Currency{static_cast<std::int64_t>(std::llround(v * Currency::kScale))};
  return true;
}

}  // namespace

// Nine digits need 11 characters with separators (999,999,999), so both widths leave room for the
// same nine digits.
std::string formatAmount(Currency value, bool commas) {
  return formatted(plainNumber(value), commas ? 11 : 9, 0, commas);
}

std::string formatAmountText(const std::string& digits, bool commas) {
  return formatted(digits, commas ? 11 : 9, 0, commas);
}

// The cost price field holds hundredths: a field value of 12345 prints as 123.45. The selling
// price prints without decimals.
std::string formatUnitPrice(const Typ_DenpyoMeisai& line, bool costAmounts, bool commas) {
  const int width = commas ? 10 : 9;
  if (costAmounts) return formatted(plainNumber(Currency{line.GenTanka.raw / 100}), width, 2, commas);
  return formatted(plainNumber(line.BaiTanka), width, 0, commas);
}

// 120 gives "12" and 125 gives "12.5", padded on the left to seven characters. The fraction branch
// works on absolute values and adds the sign itself, because -5 / 10 is 0 and would lose the minus
// of "-0.5".
std::string formatQuantity(std::int64_t tenths) {
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    s = std::to_string(std::llabs(tenths) / 10) + "." + std::to_string(std::llabs(tenths) % 10);
    if (tenths < 0) s = "-" + s;
  }
  // Seven places on the form; a longer number would lose its leading digits.
  if (s.size() > 7) return {};
  return std::string(7 - s.size(), ' ') + s;
}

// The parts are cut at fixed offsets 0, 5 and 8, hence the demand for exactly ten characters.
// Other bytes of the pattern are copied one at a time.
std::string formatDatePattern(const std::string& date, const std::string& pattern) {
  if (date.size() != 10 || pattern.empty()) return {};
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 4, "YYYY") == 0) out += date.substr(0, 4), i += 4;
    else if (pattern.compare(i, 2, "MM") == 0) out += date.substr(5, 2), i += 2;
    else if (pattern.compare(i, 2, "DD") == 0) out += date.substr(8, 2), i += 2;
    else out += pattern[i++];
  }
  return out;
}

// With the pattern "頁№ @@@", 12 fills the places as " 12". For 1234 the places take 234 and the 1
// is inserted before them. A pattern without any "@" comes back unchanged, without the number.
std::string formatNumberPattern(std::int64_t n, const std::string& pattern) {
  std::string digits = std::to_string(n);
  if (pattern.empty()) return digits;
  std::string out = pattern;
  std::size_t first = std::string::npos;
  for (std::size_t i = out.size(); i-- > 0;) {
    if (out[i] != '@') continue;
    first = i;
    if (digits.empty()) {
      out[i] = ' ';
    } else {
      out[i] = digits.back();
      digits.pop_back();
    }
  }
  if (!digits.empty() && first != std::string::npos) out.insert(first, digits);
  return out;
}

InvoicePage::InvoicePage(const BaseSettings& base, const KeisenSet& lines, std::int32_t lineDateKind)
    : base_(base), lines_(lines), lineDateKind_(lineDateKind) {}

void InvoicePage::setCustomer(const Typ_Tokuisaki& customer, const Typ_Tokuisaki2& customer2) {
  customer_ = customer;
  customer2_ = customer2;
}

std::string InvoicePage::itemText(int code) const {
  const int slot = itemSlotOf(code);
  if (slot < 0) return {};
  return Fnc_CutAtNulAndTrim(Gbl_SeikyuText[static_cast<std::size_t>(slot)].Text, 3);
}

// An item with an unknown code or its print switch off is neither printed, counted nor kept for
// the copy.
void InvoicePage::printItem(int code, const std::string& text, std::int32_t rowOffset, bool isNumber,
                            const std::string* copyText) {
  const int slot = itemSlotOf(code);
  if (slot < 0) return;
  const Typ_SeikyuLayout& item = Gbl_SeikyuLayout[static_cast<std::size_t>(slot)];
  if (item.PrintOn == 0) return;
  // The font must be set before the edge test below, since textWidth and textHeight measure in the
  // current font.
  Fnc_SetItemFont(item);
  const float row = item.PosY + static_cast<float>(rowOffset);
  // A number without a text did not fit its column or was no number: the invoice shows a blank
  // where a figure belongs.
  if (isNumber && text.empty()) ++cutNumbers;
  if (isNumber && !text.empty()) {
    plat::Page& p = plat::printer();
    // Columns count from 1 and rows from 0. With cells 110 twips wide and no left margin, PosX 61
    // starts at 60 * 110 = 6600 twips, about 4.58 inches. The test holds only while
    // Fnc_PrintGridString places text the same way.
    const double x = ((double(item.PosX) - 1) * Gbl_CellWidth + Gbl_LeftMargin) / kTwipsPerInch;
    const double y = (double(row) * Gbl_CellHeight + Gbl_TopMargin) / kTwipsPerInch;
    // Absorbs floating-point rounding, so a number ending exactly at the paper's edge still
    // prints.
    constexpr double kSlack = 1e-6;
    if (!std::isfinite(x) || !std::isfinite(y) || x < -kSlack || y < -kSlack ||
        x + p.textWidth(text) > p.pageWidth() + kSlack || y + p.textHeight(text) > p.pageHeight() + kSlack) {
      // Returning here also keeps the number out of hikae_, so the copy shows the same blank as
      // the invoice.
      ++cutNumbers;
      return;
    }
  }
  if (!Fnc_PrintGridString(item.PosX, row, text, 0)) drawFailed_ = true;
  Fnc_SaveHikaeData(item.PosX, row, copyText ? *copyText : text, item);
}

// The row already includes the offset of the detail line. Only the four font fields of the item
// are kept; Fnc_SetItemFont gets this partial record when the copy is printed.
bool InvoicePage::Fnc_SaveHikaeData(float x, float y, const std::string& text, const Typ_SeikyuLayout& item) {
  HikaeEntry e;
  e.x = x;
  e.y = y;
  e.text = text;
  e.font.FontName = item.FontName;
  e.font.FontSize = item.FontSize;
  e.font.Bold = item.Bold;
  e.font.Underline = item.Underline;
  hikae_.push_back(std::move(e));
  Gbl_HikaeCount = static_cast<std::int32_t>(hikae_.size());
  return true;
}

bool InvoicePage::Fnc_PrintKeisen() {
  bool ok = true;
  for (int j = 0; j < lines_.count; ++j) {
    const KeisenLine l = keisenLine(lines_.records, j);
    // The call stands before "&& ok" so that the remaining lines are still drawn after one fails.
    ok = Fnc_PrintGridLine(l.x1, l.y1, l.x2, l.y2, l.width, l.lineKind, l.boxOrLine, l.color) && ok;
  }
  if (!ok) drawFailed_ = true;
  return ok;
}

bool InvoicePage::Fnc_PrintTitle() {
  const std::string title = itemText(0);
  // The invoice shows the plain title, while the entry kept for the copy carries the mark.
  const std::string copyTitle = title + kCopyMark;
  printItem(0, title, 0, false, &copyTitle);
  const std::string pattern = itemText(1);
  printItem(1, formatDatePattern(Gbl_IssueDate, pattern));
  // Item 17 is left to Fnc_PrintMiDashi, which prints it on later pages only. The amounts 104, 106
  // and 108 missing from the next list are printed there too, on page 1.
  for (int code = 3; code <= 16; ++code) printItem(code, itemText(code));
  for (int code : {100, 101, 102, 103, 105, 107}) printItem(code, itemText(code));
  for (int code : {150, 152, 154, 157, 160, 163, 166, 168, 170, 172}) printItem(code, itemText(code));
  printItem(200, itemText(200));
  return true;
}

bool InvoicePage::Fnc_PrintAddress() {
  auto right = [](const std::string& s) { return Fnc_CutAtNulAndTrim(s, 3); };
  printItem(50, itemText(50) + right(customer2_.PostCode));
  printItem(51, right(customer2_.Address[0]));
  printItem(52, right(customer2_.Address[1]));
  printItem(53, right(customer2_.SeikyuName) + itemText(53));
  return true;
}

bool InvoicePage::Fnc_PrintMiDashi(bool laterPage) {
  if (laterPage) {
    printItem(17, itemText(17));
    return true;
  }
  Currency due;
  // A sum past any amount (a damaged slip file) has no text: the item stays blank and is counted.
  const bool dueHeld = !__builtin_add_overflow(Gbl_SeikyuTotal.raw, Gbl_SeikyuTax.raw, &due.raw);
  // The entries of commas used on the page are 1 total, 2 tax, 3 amount due, 4 unit price, 5 line
  // amount and 6 page total.
  printItem(104, formatAmount(Gbl_SeikyuTotal, base_.commas[1] == 1), 0, true);
  printItem(106, formatAmount(Gbl_SeikyuTax, base_.commas[2] == 1), 0, true);
  printItem(108, dueHeld ? formatAmount(due, base_.commas[3] == 1) : std::string(), 0, true);
  return true;
}

// The argument is the number of this page, as open passes it, not a count of pages.
bool InvoicePage::Fnc_PrintPageNo(std::int32_t pageCount) {
  printItem(2, formatNumberPattern(pageCount, itemText(2)));
  return true;
}

// The copy record and drawFailed_ are reset before the first drawing, because the calls that
// follow fill them. cutNumbers is not reset and runs on over the pages of this object.
void InvoicePage::open(std::int32_t pageNo) {
  hikae_.clear();
  Gbl_HikaeCount = 0;
  drawFailed_ = false;
  Fnc_PrintKeisen();
  Fnc_PrintTitle();
  Fnc_PrintAddress();
  Fnc_PrintMiDashi(pageNo > 1);
  Fnc_PrintPageNo(pageNo);
  lastDate_.clear();
  lastSlipNo_.clear();
  Gbl_PageTotal = Currency{};
  pageTotalLost_ = false;
}

void InvoicePage::printDetail(const Typ_DenpyoHead& head, const Typ_DenpyoMeisai& line, std::int32_t rowOffset) {
  const std::string& rawDate =
      lineDateKind_ == 1 ? head.NouhinDate : lineDateKind_ == 2 ? head.JitsuNouhinDate : head.HacchuDate;
  std::string date;
  if (!Fnc_CreateDateTime(trimmed(rawDate), date, 1)) date.clear();
  const std::string pattern = itemText(151);
  if (!pattern.empty()) date = formatDatePattern(date, pattern);
  // The formatted texts are compared, so with the pattern "MM/DD" two dates that differ only in
  // the year count as a repeat. The slip number is suppressed independently of the date.
  if (date != lastDate_) {
    printItem(151, date, rowOffset);
    lastDate_ = date;
  }
  const std::string slipNo = trimmed(head.AiteDenpyoNo);
  if (slipNo != lastSlipNo_) {
    printItem(153, slipNo, rowOffset);
    lastSlipNo_ = slipNo;
  }
  printItem(155, trimmed(line.Hinmei), rowOffset);
  printItem(156, trimmed(line.Kikaku), rowOffset);
  printItem(158, trimmed(line.SyouhinCodeUpper), rowOffset);
  printItem(159, trimmed(line.SyouhinCodeLower), rowOffset);
  printItem(161, trimmed(line.Iro), rowOffset);
  printItem(162, formatQuantity(line.Irisu), rowOffset, true);
  printItem(164, trimmed(line.Size), rowOffset);
  printItem(165, formatQuantity(line.CaseSu), rowOffset, true);
  printItem(167, trimmed(line.Tani), rowOffset);
  // A corrected quantity that is not a number prints as the other unprintable values do.
  std::string quantity;
  const std::string corrected = trimmed(line.SuryoTeisei);
  double v = 0;
  if (corrected.empty()) quantity = formatQuantity(line.Suryo);
  else if (readsAsNumber(corrected, v) && std::fabs(v) < 1e15) quantity = formatQuantity(std::llround(v));
  printItem(169, quantity, rowOffset, true);
  const bool cost = costAmounts();
  printItem(171, formatUnitPrice(line, cost, base_.commas[4] == 1), rowOffset, true);

  const std::string correctedAmount = trimmed(cost ? line.GenkaKingakuTeisei : line.BaikaKingakuTeisei);
  const Currency amount = cost ? line.GenkaKingaku : line.BaikaKingaku;
  const bool commas = base_.commas[5] == 1;
  printItem(173, correctedAmount.empty() ? formatAmount(amount, commas) : formatAmountText(correctedAmount, commas),
            rowOffset, true);
  // The page total counts every line, printed amount or not; a corrected text that is not a number
  // adds nothing.
  Currency add;
  if (correctedAmount.empty()) add = amount;
  else if (!amountOf(correctedAmount, add)) add = Currency{};
  // On overflow the builtin still stores the wrapped sum, so the flag, which stays set until the
  // next open, is what tells close to print no total.
  if (pageTotalLost_ || __builtin_add_overflow(Gbl_PageTotal.raw, add.raw, &Gbl_PageTotal.raw)) pageTotalLost_ = true;
}

bool InvoicePage::close() {
  printItem(201, pageTotalLost_ ? std::string() : formatAmount(Gbl_PageTotal, base_.commas[6] == 1), 0, true);
  // Asked before Fnc_EndPrintDoc, since the answer depends on the document still being open. The
  // end is then called whatever the answer, and a failed invoice does not keep the copy from being
  // printed.
  bool ok = documentBegun();
  ok = Fnc_EndPrintDoc() && ok;
  if (wantsCopy()) ok = Fnc_PrintHikae() && ok;
  return ok;
}

// Entries are drawn directly and not through printItem, which would append to hikae_ during the
// loop. The ruled lines are not among the entries and are drawn anew. Clearing drawFailed_ lets
// the copy be judged on its own drawings.
bool InvoicePage::Fnc_PrintHikae() {
  drawFailed_ = false;
  Fnc_PrintKeisen();
  for (const HikaeEntry& e : hikae_) {
    Fnc_SetItemFont(e.font);
    if (!Fnc_PrintGridString(e.x, e.y, e.text, 0)) drawFailed_ = true;
  }
  const bool begun = documentBegun();
  return Fnc_EndPrintDoc() && begun;
}

bool InvoicePage::documentBegun() const {
  // The printer begins a document with the first drawing it takes. Drawings that failed with no
  // document standing open mean none could be begun (no print queue, no spool file to be had):
  // the end of the document then has nothing to send and reports nothing amiss, and the page would
  // pass for printed.
  return !drawFailed_ || plat::printer().documentOpen();
}

}  // namespace invoice

bool Fnc_ReadKeisenData(invoice::KeisenSet& set) { return invoice::readKeisenSet(set); }
