#pragma once
// The sales summary (売上集計表): the slips the sales finder lists, in its order, summed into one row
// per run of slips with the same company name, billing date and shop name. In the print mode total
// rows follow each billing date and company and the whole, lines separate the groups and the sheet
// is decorated for printing; the analysis mode writes only the shop rows, every key on every row.
// The slip, customer and management files must be open.
#include <cstdint>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/filesets.h"
#include "export/sales_finder.h"
#include "export/xls_writer.h"

namespace xls {

struct Typ_UriageRow {
  std::string CompanyName;
  std::string SeikyuDate;  // "YYYY/MM/DD"
  std::string ShopName;
  Currency CompanyAmount;
  Currency DateAmount;
  Currency ShopAmount;
};

// The last sheet row a summary may fill; the row after it stops the run.
inline constexpr std::int32_t kUriageLastSheetRow = 65534;

inline constexpr char kMsgRowLimit[] =
    "Microsoft Excel の許容する行数をオーバーしました。\r\nこれ以上出力することはできません。";

class UriageWriter {
 public:
  // A new sheet with the four headings and the columns' formats.
  bool Fnc_UriageXlsOpen(const std::string& sheetName, bool printMode);
  // One slip as the finder listed it; isFirst and isLast flag the run's first and last slip. False
  // stops the run: the header or its customer could not be read, the header is not the slip its
  // billing-date entry promised, a block write failed, or the sheet is full (then the row-limit
  // message has been shown and rowLimitReached() says so).
  bool Fnc_UriageXlsPutDenpyo(const UriageSlip& listed, bool isFirst, bool isLast);

  bool Fnc_UriageXlsShopRow();
  bool Fnc_UriageXlsDateTotal();
  bool Fnc_UriageXlsCompanyTotal();
  bool Fnc_UriageXlsGrandTotal();
  // force false: the row just put passed on (a block of six written when full); force true: the
  // rows still held written.
  bool Fnc_UriageXlsNextRow(bool force);
  // The print decoration: font, heading lines, alignment, row heights, print titles.
  bool Fnc_UriageXlsDecorate();
  // Widths fitted, the gridlines off in the print mode, the workbook saved and opened.
  bool Fnc_UriageXlsFinish();
  // Ends the run: keep false discards the workbook.
  void Fnc_XlsClose(bool keep) { core_.Fnc_XlsClose(keep); }

  bool rowLimitReached() const { return rowLimit_; }
  bool printMode() const { return printMode_; }
  XlsWriter& core() { return core_; }

 private:
  // A row of the current run placed: the count raised and the block rule applied.
  bool placeRow();
  // A total row: the caption in its column, the sum in D, the line above from the caption's
  // column; reset empties the sum after the row.
  bool totalRow(int column, const char* caption, Currency& sum, bool reset);
  // The line above the row just placed, from column first (1 = A) to D.
  void lineAbove(int firstColumn, plat::sheet::Line line);

  XlsWriter core_;
  bool printMode_ = true;
  Typ_UriageRow current_;
  Typ_UriageRow lastWritten_;
  Currency grandTotal_;
  bool rowLimit_ = false;
  // Whether the customer files hold the customers the slips name, their lengths asked once a run.
  RunHolds customersHeld_{[](std::int32_t n) { return ledgerHoldsRecord(KanriRec_Tokuisaki, n); }};
};

}  // namespace xls
