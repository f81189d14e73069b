#pragma once
// One invoice page on the current printer, from the layout the loader read (Gbl_SeikyuLayout,
// Gbl_SeikyuText, the base settings and the ruled lines): the page opening (ruled lines, fixed
// texts, customer block, the amount block on page 1 or the later-page text, the page number), the
// detail lines with their formats and the suppression of a repeated date or slip number, the page
// close with its total, and the copy (控え) replayed from what the page printed.
//
// A number that would be cut at the paper's edge prints nothing (part of it would read as another
// number), and one too wide for its column or not a number at all prints as the empty text; the
// page counts either in cutNumbers so that the run can report the customer.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "invoice/layout_loader.h"

// The amounts of the customer being printed and the issue date of the run.
extern Currency Gbl_SeikyuTotal;  // 今回金額
extern Currency Gbl_SeikyuTax;    // 消費税額
extern Currency Gbl_PageTotal;    // 頁計 of the open page
extern std::string Gbl_IssueDate;  // "YYYY/MM/DD" or empty
extern std::int32_t Gbl_HikaeCount;

namespace invoice {

// The formats of the page. Each gives the text to print; a value that is not a number or does not
// fit its width gives the empty text.
std::string formatAmount(Currency value, bool commas);
std::string formatAmountText(const std::string& digits, bool commas);  // a corrected amount as stored
std::string formatUnitPrice(const Typ_DenpyoMeisai& line, bool costAmounts, bool commas);
std::string formatQuantity(std::int64_t tenths);  // seven characters, or empty when longer
// YYYY, MM and DD of the pattern replaced from a "YYYY/MM/DD" date; an empty date or pattern gives "".
std::string formatDatePattern(const std::string& date, const std::string& pattern);
// Every "@" one digit place, filled from the right; blanks where digits run out; an empty pattern
// gives the bare number. Digits that find no place stand before the first place.
std::string formatNumberPattern(std::int64_t n, const std::string& pattern);

// What the page printed, for its copy.
struct HikaeEntry {
  float x = 0, y = 0;  // grid units as printed, row offset included
  std::string text;
  Typ_SeikyuLayout font;  // the item's font name, size, bold and underline
};

class InvoicePage {
 public:
  // The layout as loaded for the run; the line date kind is Value1(2) of KANRI record 37.
  InvoicePage(const BaseSettings& base, const KeisenSet& lines, std::int32_t lineDateKind);

  void setCustomer(const Typ_Tokuisaki& customer, const Typ_Tokuisaki2& customer2);
  bool costAmounts() const { return customer2_.Flag[2] == 0; }
  bool wantsCopy() const { return customer2_.Flag[3] == 1; }

  // Page opening: the copy record emptied, ruled lines, fixed texts, customer block, amount block
  // (page 1) or later-page text, page number; last date and slip number forgotten; page total 0.
  void open(std::int32_t pageNo);
  // One slip line at the row offset; adds its amount to the page total.
  void printDetail(const Typ_DenpyoHead& head, const Typ_DenpyoMeisai& line, std::int32_t rowOffset);
  // Page total, end of the document, then the copy when the customer asks for one. False when a
  // document was not taken by the printer.
  bool close();

  bool Fnc_PrintKeisen();
  bool Fnc_PrintTitle();
  bool Fnc_PrintAddress();
  bool Fnc_PrintMiDashi(bool laterPage);
  bool Fnc_PrintPageNo(std::int32_t pageCount);
  bool Fnc_PrintHikae();
  bool Fnc_SaveHikaeData(float x, float y, const std::string& text, const Typ_SeikyuLayout& item);

  const std::vector<HikaeEntry>& hikae() const { return hikae_; }
  // Numbers left off the page: cut at its edge, too wide for their column, or no number.
  int cutNumbers = 0;

 private:
  // Prints the item's text at its place (row offset added) when its print switch is on, and keeps
  // it for the copy (copyText, when given, is what the copy shows instead).
  void printItem(int code, const std::string& text, std::int32_t rowOffset = 0, bool isNumber = false,
                 const std::string* copyText = nullptr);
  std::string itemText(int code) const;
  // False when the drawings of the page (or of its copy) reached no document of the printer.
  bool documentBegun() const;

  BaseSettings base_;
  KeisenSet lines_;
  std::int32_t lineDateKind_ = 0;
  Typ_Tokuisaki customer_;
  Typ_Tokuisaki2 customer2_;
  std::vector<HikaeEntry> hikae_;
  std::string lastDate_, lastSlipNo_;
  bool drawFailed_ = false;  // a drawing of the open page (or its copy) was not taken
  bool pageTotalLost_ = false;  // the page's amounts added up past any amount
};

}  // namespace invoice

// Loading of the ruled lines for the run (records 3 to 22, count within 0..160).
bool Fnc_ReadKeisenData(invoice::KeisenSet& set);
