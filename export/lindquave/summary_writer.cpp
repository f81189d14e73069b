#include "export/lindquave/summary_writer.h"

#include <cmath>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/index/billing_slip_finder.h"
#include "platform/core/msgbox.h"

namespace xls {

namespace {

using plat::sheet::Line;

constexpr int kColumns = 4;

std::string trimmed(const std::string& s) { return Fnc_CutAtNulAndTrim(s, 1); }

double amountOf(Currency c) { return static_cast<double>(c.raw) / Currency::kScale; }

// False when the sum would pass any amount (slip totals of a damaged slip file): it is left as it
// was rather than wrapped round to another amount.
bool add(Currency& sum, Currency v) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(sum.raw, v.raw, &r)) return false;
  sum.raw = r;
  return true;
}

// The slip's amount by the customer's invoice amount setting: 0 the cost totals, any other value
// the sale totals (the invoice's own rule). A corrected total that does not read as a number (an
// uncorrected slip leaves it blank) gives way to the total the slip was saved with.
Currency slipAmount(const Typ_DenpyoHead& head, const Typ_Tokuisaki2& customer) {
  const bool cost = customer.Flag[2] == 0;
  const std::string corrected = trimmed(cost ? head.TotalGenkaTeisei : head.TotalBaikaTeisei);
  double v = 0;
  if (corrected.empty() || !readsAsNumber(corrected, v) || !(std::fabs(v) < 9e14))
    return cost ? head.TotalGenka : head.TotalBaika;
  return Currency{static_cast<std::int64_t>(std::llround(v * Currency::kScale))};
}

std::string slashed(const std::string& yyyymmdd) {
  const std::string t = trimmed(yyyymmdd);
  if (t.size() != 8) return t;
  return t.substr(0, 4) + "/" + t.substr(4, 2) + "/" + t.substr(6, 2);
}

// A billing date goes into its date column as a date, as the sheet takes a date typed there; a
// damaged one stays the text it is.
XlsValue dateValue(const std::string& date) {
  double serial = 0;
  return dateSerial(date, serial) ? XlsValue::ofNumber(serial) : XlsValue::ofText(date);
}

}  // namespace

bool UriageWriter::Fnc_UriageXlsOpen(const std::string& sheetName, bool printMode) {
  lastWritten_ = {};
  current_ = {};
  grandTotal_ = {};
  rowLimit_ = false;
  customersHeld_.forget();
  printMode_ = printMode;
  return core_.start(sheetName, {{"社名", kFormatText}, {"〆日", kFormatDate}, {"店名", kFormatText},
                                 {"金額", kFormatGrouped}});
}

bool UriageWriter::Fnc_UriageXlsPutDenpyo(const UriageSlip& listed, bool isFirst, bool isLast) {
  if (!core_.active() || rowLimit_) return false;
  Typ_DenpyoHead head;
  if (!Fnc_ReadDenpyoHead(listed.recNo, head)) return false;
  // The header must be the one its billing-date entry promised: the customer's slip, of the day
  // searched (compared as the table compares them), not deleted. A damaged entry naming another
  // customer's slip or a slip of another day, or a slip deleted since the search (on another PC),
  // would be summed under the wrong company or date, or twice, or after its deletion, and the
  // workbook would pass for the sales of the range: the run stops as for a slip it cannot read.
  if (!headerBilledAs(head, listed.customerRecNo, listed.billingKey))
    return false;
  // A customer that cannot be read would put the slip under a blank name: the summary would be
  // wrong without a word, so the run stops instead. So does one the customer files do not hold (a
  // damaged header), which would read as blank records.
  Typ_Tokuisaki customer;
  Typ_Tokuisaki2 customer2;
  if (!customersHeld_(head.TokuisakiRecNo) ||
      !Fnc_ReadTokuisaki(head.TokuisakiRecNo, customer, customer2))
    return false;
  const Currency amount = slipAmount(head, customer2);

  Typ_UriageRow slip;
  slip.CompanyName = trimmed(customer.CompanyName);
  slip.ShopName = trimmed(customer.ShopName);
  slip.SeikyuDate = slashed(head.SeikyuDate);
  if (isFirst) current_ = slip;

  bool ok = true;
  auto put = [&ok](bool rowOk) { ok = ok && rowOk; };
  if (slip.CompanyName != current_.CompanyName) {
    put(Fnc_UriageXlsShopRow());
    current_.ShopName = slip.ShopName;
    put(Fnc_UriageXlsDateTotal());
    current_.SeikyuDate = slip.SeikyuDate;
    put(Fnc_UriageXlsCompanyTotal());
    current_.CompanyName = slip.CompanyName;
  } else if (slip.SeikyuDate != current_.SeikyuDate) {
    put(Fnc_UriageXlsShopRow());
    current_.ShopName = slip.ShopName;
    put(Fnc_UriageXlsDateTotal());
    current_.SeikyuDate = slip.SeikyuDate;
  } else if (slip.ShopName != current_.ShopName) {
    put(Fnc_UriageXlsShopRow());
    current_.ShopName = slip.ShopName;
  }
  // A sum past any amount stops the run as a slip it cannot take does: a total that wrapped round
  // would pass for the sales of the range.
  if (!add(current_.CompanyAmount, amount) || !add(current_.DateAmount, amount) ||
      !add(current_.ShopAmount, amount) || !add(grandTotal_, amount))
    return false;
  if (isLast) {
    put(Fnc_UriageXlsShopRow());
    put(Fnc_UriageXlsDateTotal());
    put(Fnc_UriageXlsCompanyTotal());
    put(Fnc_UriageXlsGrandTotal());
  }
  if (rowLimit_) {
    plat::msgBox(kMsgRowLimit, plat::MsgIcon::Critical);
    return false;
  }
  return ok;
}

bool UriageWriter::placeRow() {
  ++core_.Gbl_XlsDoneCount;
  return Fnc_UriageXlsNextRow(false);
}

void UriageWriter::lineAbove(int firstColumn, Line line) {
  // Sheet row Gbl_XlsDoneCount + 1 is the row just placed (index Gbl_XlsDoneCount from 0).
  const int row = core_.Gbl_XlsDoneCount;
  core_.book()->insideHorizontal({row - 1, firstColumn - 1, row, kColumns - 1}, line);
}

bool UriageWriter::Fnc_UriageXlsShopRow() {
  if (!core_.active() || rowLimit_) return false;
  int level = 0;
  const bool companyWritten = !printMode_ || current_.CompanyName != lastWritten_.CompanyName;
  if (companyWritten) {
    core_.put(0, XlsValue::ofText(current_.CompanyName));
    level = 1;
  }
  if (!printMode_ || companyWritten || current_.SeikyuDate != lastWritten_.SeikyuDate) {
    core_.put(1, dateValue(current_.SeikyuDate));
    if (level == 0) level = 2;
  }
  core_.put(2, XlsValue::ofText(current_.ShopName));
  if (level == 0) level = 3;
  core_.put(3, XlsValue::ofCurrency(amountOf(current_.ShopAmount)));
  const bool ok = placeRow();
  current_.ShopAmount = {};
  lastWritten_.CompanyName = current_.CompanyName;
  lastWritten_.SeikyuDate = current_.SeikyuDate;
  if (printMode_ && !rowLimit_) lineAbove(level, level == 3 ? Line::Hair : Line::Thin);
  return ok;
}

bool UriageWriter::totalRow(int column, const char* caption, Currency& sum, bool reset) {
  if (!printMode_) return true;
  if (!core_.active() || rowLimit_) return false;
  core_.put(column, XlsValue::ofText(caption));
  core_.put(3, XlsValue::ofCurrency(amountOf(sum)));
  const bool ok = placeRow();
  if (reset) sum = {};
  // The line above starts at the caption's column (the grand total's at A, closed below as well).
  if (!rowLimit_) lineAbove(column == 0 ? 1 : column + 1, Line::Thin);
  return ok;
}

bool UriageWriter::Fnc_UriageXlsDateTotal() { return totalRow(2, "合　計", current_.DateAmount, true); }

bool UriageWriter::Fnc_UriageXlsCompanyTotal() { return totalRow(1, "合　計", current_.CompanyAmount, true); }

bool UriageWriter::Fnc_UriageXlsGrandTotal() {
  const bool ok = totalRow(0, "総　合　計", grandTotal_, false);
  if (printMode_ && core_.active() && !rowLimit_) {
    const int row = core_.Gbl_XlsDoneCount;
    core_.book()->edge({row, 0, row, kColumns - 1}, plat::sheet::Edge::Bottom, Line::Thin);
  }
  return ok;
}

bool UriageWriter::Fnc_UriageXlsNextRow(bool force) {
  if (!core_.active()) return false;
  if (force) return core_.writeHeldRows();
  if (core_.Gbl_XlsNextRow + core_.Gbl_XlsBufferRow > kUriageLastSheetRow) {
    // The row stays in the block unwritten; the rows before it are written by the forced call.
    rowLimit_ = true;
    for (int c = 0; c < kColumns; ++c) core_.put(c, XlsValue::empty());
    return false;
  }
  return core_.rowComplete(false);
}

bool UriageWriter::Fnc_UriageXlsDecorate() {
  plat::sheet::Workbook* book = core_.book();
  if (!book || book->rowCount() == 0) return false;
  using plat::sheet::Range;
  const int m = book->rowCount(), n = book->columnCount();
  book->setSheetFont("ＭＳ 明朝", 11);
  book->edge({0, 0, 0, n - 1}, plat::sheet::Edge::Top, Line::Thin);
  book->insideHorizontal({0, 0, 1, n - 1}, Line::Thin);
  book->alignHorizontal({0, n - 1, 0, n - 1}, plat::sheet::HAlign::Right);
  if (m > 1) book->alignHorizontal({1, 1, m - 1, 1}, plat::sheet::HAlign::Left);
  for (int r = 0; r < m; ++r) book->setRowHeight(r, 18);
  book->alignVertical({0, 0, m - 1, n - 1}, plat::sheet::VAlign::Center);
  book->setPrintTitleRows(0, 0);
  return true;
}

bool UriageWriter::Fnc_UriageXlsFinish() {
  plat::sheet::Workbook* book = core_.book();
  if (!book || !core_.fitColumns()) return false;
  if (printMode_) book->setGridlinesShown(false);
  return core_.Fnc_XlsShow();
}

}  // namespace xls
