#include "invoice/invoice_run.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/index/search.h"
#include "invoice/invoice_page.h"
#include "common/index/billing_slip_finder.h"
#include "platform/core/msgbox.h"
#include "platform/print/page.h"

namespace invoice {

namespace {

constexpr std::size_t kListedCustomers = 10;

std::string trimmed(const std::string& s) { return Fnc_CutAtNulAndTrim(s, 1); }

// Whether no record number comes twice in the list. Every customer has one entry in the
// customer-number table and every slip one in the billing-date table, so a sound list never
// repeats one; a damaged table that does would have an invoice printed, or a slip billed, twice.
bool listedOnce(const std::vector<std::int32_t>& list) {
  std::unordered_set<std::int32_t> seen;
  for (std::int32_t rec : list)
    if (!seen.insert(rec).second) return false;
  return true;
}

std::string normalisedDate(const std::string& typed) {
  std::string out;
  if (!Fnc_CreateDateTime(trimmed(typed), out, 1)) return {};
  return out;
}

// A slip's amount for the invoice: the corrected total when it holds a number, else the total. A
// corrected total that is not a number is a damaged field: the total the slip was saved with
// stands, so the customer is not underbilled.
Currency slipAmount(const Typ_DenpyoHead& head, bool cost) {
  const std::string corrected = trimmed(cost ? head.TotalGenkaTeisei : head.TotalBaikaTeisei);
  const Currency total = cost ? head.TotalGenka : head.TotalBaika;
  double v = 0;
  if (corrected.empty() || !readsAsNumber(corrected, v) || !(std::fabs(v) < 9e14)) return total;
  return Currency{static_cast<std::int64_t>(std::llround(v * Currency::kScale))};
}

// The printer and paper of this PC's invoice printer record; the grid from the base records. False
// when the printer's records could not be read.
bool setUpPrinter(const BaseSettings& base) {
  Typ_SeikyuLayout paper;
  Typ_PrintText name;
  bool read = Fnc_ReadSeikyuLayout(SprintRec_Printer, paper);
  read = Fnc_ReadSeikyuText(Sprint2Rec_PrinterName, name) && read;
  Fnc_SetTrackDefault(false);
  const std::string device = trimmed(name.Text);
  if (!device.empty()) Fnc_SelectPrinter(device);
  // A size of 0 or less is no paper a printer can take: the printer's own paper is used.
  if (paper.Flag[0] == 1) {
    const double w = std::round(double(paper.Value[0]) * kTwipsPerInch);
    const double h = std::round(double(paper.Value[1]) * kTwipsPerInch);
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)
      plat::printer().requestPaperSize(w / kTwipsPerInch, h / kTwipsPerInch);
  }
  // The origin is the paper's corner: no border is added to the stored margins.
  setUpGrid(base, 0, 0);
  return read;
}

class Run {
 public:
  Run(const RunRequest& request, RunHost& host) : request_(request), host_(host) {}

  RunOutcome go();

 private:
  bool checkStop() {
    host_.pumpEvents();
    if (host_.quitRequested()) quit_ = true;
    return quit_ || host_.stopRequested();
  }
  // False when the run must end here (quit, or a document the printer did not take).
  bool printCustomer(std::int32_t customerRec, int index);
  // Whether the files hold the slip's header and name at least one line (a slip the billing-date
  // table names past the end of DHEAD would add nothing and print no line; the slip save refuses a
  // slip without lines, so a header naming none is damaged: its total would count with nothing to
  // show for it, and as a customer's only slip it opened no page, so the amount went out on no
  // invoice without a word), each line within DMEISAI (past it, a line would print blank under an
  // amount that counts it).
  bool slipHeld(std::int32_t rec, const Typ_DenpyoHead& head) {
    const std::int32_t last = Fnc_LastNamedLine(head);
    return headsHeld_(rec) && last > 0 && linesHeld_(last);
  }
  bool closePage(InvoicePage& page) {
    const bool ok = page.close();
    outcome_.documents += page.wantsCopy() ? 2 : 1;
    return ok;
  }
  void fail(const Typ_Tokuisaki& customer) {
    const std::string no = trimmed(customer.TokuisakiNo);
    if (std::find(outcome_.failedCustomers.begin(), outcome_.failedCustomers.end(), no) ==
        outcome_.failedCustomers.end())
      outcome_.failedCustomers.push_back(no);
  }

  const RunRequest& request_;
  RunHost& host_;
  RunOutcome outcome_;
  BaseSettings base_;
  KeisenSet lines_;
  Typ_Kanri calc_;
  bool quit_ = false;
  bool failure_ = false;  // the run ended on a read failure
  bool customerUnread_ = false;  // it ended at a customer that could not be read
  bool printerFailed_ = false;
  std::string billing_;
  std::string billingKey_;  // the billing date as the table's key holds it
  RunHolds customersHeld_{[](std::int32_t n) { return ledgerHoldsRecord(KanriRec_Tokuisaki, n); }};
  RunHolds headsHeld_{Fnc_DheadHolds};
  RunHolds linesHeld_{[](std::int32_t n) { return masterFileHolds(SLOT_DMEISAI, n, Typ_DenpyoMeisai::kSize); }};
};

RunOutcome Run::go() {
  host_.setProgress(0);
  const bool calcRead = Fnc_ReadKanri(KanriRec_SeikyuCalc, calc_);
  bool layoutRead = Fnc_ReadKeisenData(lines_);
  layoutRead = Fnc_ReadStdFontData(base_) && layoutRead;
  layoutRead = Fnc_ReadFontData() && layoutRead;
  layoutRead = setUpPrinter(base_) && layoutRead;

  const std::string from = trimmed(request_.customerFrom), to = trimmed(request_.customerTo);
  const std::int16_t kind = from.empty() && to.empty() ? -1 : 0;
  std::vector<std::int32_t> customers;
  std::int32_t count = 0;
  bool listed = Fnc_ListTokuisakiRange(kind, from, to, customers, count);
  // A customer listed twice (a damaged table) fails the list.
  if (listed) {
    customers.resize(static_cast<std::size_t>(std::max(count, 0)));
    listed = listedOnce(customers);
  }

  const std::string billing = normalisedDate(request_.billingDate);
  Gbl_IssueDate = normalisedDate(request_.issueDate);
  if (billing.empty()) {
    plat::msgBox(kMsgBadBillingDate);
    outcome_.end = RunOutcome::End::BadDate;
    return outcome_;
  }
  // Without the tax rate and rounding every invoice would go out with no tax and too small an
  // amount due.
  if (!calcRead) {
    plat::msgBox(kMsgCalcUnreadable, plat::MsgIcon::Critical);
    outcome_.end = RunOutcome::End::Failed;
    return outcome_;
  }
  // A layout record read blank, or a layout damaged since the start said so, would print every
  // invoice without the items it lost (or on the default printer) and call the run finished.
  if (!layoutRead || !layoutFilesSound()) {
    plat::msgBox(kMsgLayoutDamaged, plat::MsgIcon::Critical);
    outcome_.end = RunOutcome::End::Failed;
    return outcome_;
  }
  // A partial list would print some customers and call the run finished.
  if (!listed) {
    if (!reportDamagedSearchKeys()) plat::msgBox(kMsgCustomerListFailed, plat::MsgIcon::Critical);
    outcome_.end = RunOutcome::End::ListFailed;
    return outcome_;
  }
  customers.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (!customers.empty()) host_.setProgressMaximum(customers.size() == 1 ? 1 : static_cast<int>(customers.size()) - 1);

  billing_ = billing;
  billingKey_ = billingDateKey(billing);
  std::size_t unstarted = 0;  // customers of the list after the one the run ended at
  for (std::size_t i = 0; i < customers.size(); ++i) {
    host_.setProgress(static_cast<int>(i));
    if (checkStop()) break;
    if (!printCustomer(customers[i], static_cast<int>(i)) || failure_) {
      unstarted = customers.size() - i - 1;
      break;
    }
  }

  if (quit_) {
    plat::printer().abortDocument();
    outcome_.end = RunOutcome::End::Quit;
    return outcome_;
  }
  if (customerUnread_) {
    // The customers from there on were never started: the clerk must not take the run for done.
    std::string text = kMsgCustomerUnreadable;
    if (!outcome_.failedCustomers.empty()) text += "\r\n" + failedCustomersMessage(outcome_.failedCustomers);
    plat::msgBox(text, plat::MsgIcon::Critical);
    outcome_.end = RunOutcome::End::Failed;
  } else if (!outcome_.failedCustomers.empty()) {
    // A run that ended at a failing customer never started those after it: named alone, the
    // failing ones would pass the rest for printed.
    std::string text = failedCustomersMessage(outcome_.failedCustomers);
    if (unstarted > 0) text += std::string("\r\n") + kMsgRestNotPrinted;
    plat::msgBox(text, plat::MsgIcon::Critical);
    outcome_.end = RunOutcome::End::Failed;
  } else if (failure_ || printerFailed_) {
    outcome_.end = RunOutcome::End::Failed;
  } else if (host_.stopRequested()) {
    plat::msgBox(kMsgStopped, plat::MsgIcon::Information);
    outcome_.end = RunOutcome::End::Stopped;
  } else {
    plat::msgBox(kMsgFinished, plat::MsgIcon::Information);
    outcome_.end = RunOutcome::End::Finished;
  }
  return outcome_;
}

bool Run::printCustomer(std::int32_t customerRec, int) {
  Typ_Tokuisaki customer;
  Typ_Tokuisaki2 customer2;
  // A customer the customer files do not hold whole (a damaged entry, records lost from either
  // file) reads as blank records: its slips would go out on an invoice without name or address, in
  // cost amounts and without tax. It ends the run as a customer that cannot be read.
  if (!customersHeld_(customerRec) || !Fnc_ReadTokuisaki(customerRec, customer, customer2)) {
    failure_ = true;
    customerUnread_ = true;
    return false;
  }
  host_.showCustomer(trimmed(customer2.SeikyuName));
  host_.pumpEvents();
  std::vector<std::int32_t> slips;
  std::int32_t count = 0;
  // The run ends here, as with an unreadable customer, but the clerk learns which customer stopped it.
  if (!Fnc_SearchSeikyuDenpyo(customerRec, billing_, slips, count, "")) {
    // Damaged slip tables fail every customer alike: one message ends the run.
    if (!reportDamagedSearchKeys()) fail(customer);
    failure_ = true;
    return false;
  }
  if (count <= 0) return true;
  slips.resize(static_cast<std::size_t>(count));
  // A slip listed twice (an entry naming another slip of the customer and day) gets the customer
  // no invoice, as a slip that cannot be read does.
  if (!listedOnce(slips)) {
    fail(customer);
    return true;
  }

  // The amount pass comes first: page 1 shows the total. A customer whose slips cannot all be read
  // gets no invoice rather than one with too small an amount.
  const bool cost = customer2.Flag[2] == 0;
  Currency total;
  for (std::int32_t rec : slips) {
    if (checkStop()) break;
    Typ_DenpyoHead head;
    if (!Fnc_ReadDenpyoHead(rec, head) || !slipHeld(rec, head) || !headerBilledAs(head, customerRec, billingKey_)) {
      fail(customer);
      return true;
    }
    // Totals that add up past any amount come of a damaged slip file: no invoice, as for a slip
    // that cannot be read, rather than one whose total wrapped round.
    if (__builtin_add_overflow(total.raw, slipAmount(head, cost).raw, &total.raw)) {
      fail(customer);
      return true;
    }
  }
  if (quit_) return false;
  Gbl_SeikyuTotal = total;
  Gbl_SeikyuTax = Currency{};
  if (customer2.Flag[1] == 1) {
    const double rate = customer2.TaxRate.raw != 0 ? double(customer2.TaxRate.raw) / Currency::kScale
                                                   : double(calc_.Value1[0]);
    Gbl_SeikyuTax = taxOf(total, rate, calc_.Value1[1]);
  }

  InvoicePage page(base_, lines_, calc_.Value1[2]);
  page.setCustomer(customer, customer2);
  std::int32_t linesOnPage = 0, rowOffset = 0, pages = 0;
  bool pageOpen = false, stop = false;
  for (std::int32_t rec : slips) {
    if (stop || checkStop()) break;
    Typ_DenpyoHead head;
    DenpyoLines lines;
    std::int16_t lineCount = 0;
    if (!Fnc_ReadLiveDenpyo(rec, head, lines, lineCount, &linesHeld_) || !slipHeld(rec, head) ||
        !headerBilledAs(head, customerRec, billingKey_)) {
      fail(customer);
      break;
    }
    // The lines the header names, in their order: a slot of 0 before the last line must neither
    // print a blank line nor push the last one off the invoice.
    for (const Typ_DenpyoMeisai* line : NamedLines(head, lines)) {
      if (checkStop()) {
        stop = true;
        break;
      }
      if (linesOnPage == 0) {
        page.open(pages + 1);
        ++pages;
        pageOpen = true;
      }
      page.printDetail(head, *line, rowOffset);
      if (linesOnPage + 1 < Gbl_MeisaiKensu) {
        ++linesOnPage;
        rowOffset += Gbl_MeisaiGyousu;
      } else {
        pageOpen = false;
        linesOnPage = 0;
        rowOffset = 0;
        if (!closePage(page)) {
          printerFailed_ = true;
          fail(customer);
          return false;
        }
      }
    }
  }
  if (quit_) return false;
  if (pageOpen && !closePage(page)) {
    printerFailed_ = true;
    fail(customer);
    return false;
  }
  if (page.cutNumbers > 0) fail(customer);
  return true;
}

}  // namespace

Currency taxOf(Currency amount, double ratePercent, std::int32_t roundingKind) {
  const double raw = double(amount.raw) / Currency::kScale * ratePercent / 100.0;
  if (!std::isfinite(raw) || std::fabs(raw) > 9e14) return Currency{};
  const std::int64_t four = static_cast<std::int64_t>(std::nearbyint(raw * Currency::kScale));
  const std::int64_t mag = four < 0 ? -four : four;
  std::int64_t rounded = mag;
  switch (roundingKind) {
    case 0: rounded = mag / Currency::kScale * Currency::kScale; break;
    case 1: rounded = (mag + Currency::kScale / 2) / Currency::kScale * Currency::kScale; break;
    case 2: rounded = (mag + Currency::kScale - 1) / Currency::kScale * Currency::kScale; break;
    default: break;
  }
  return Currency{four < 0 ? -rounded : rounded};
}

std::string failedCustomersMessage(const std::vector<std::string>& numbers) {
  std::string text = std::string(kMsgSomeFailed) + "\r\n";
  for (std::size_t i = 0; i < numbers.size() && i < kListedCustomers; ++i) text += (i ? " " : "") + numbers[i];
  if (numbers.size() > kListedCustomers) text += " ほか " + std::to_string(numbers.size() - kListedCustomers) + " 件";
  return text;
}

RunOutcome runInvoices(const RunRequest& request, RunHost& host) {
  Run run(request, host);
  return run.go();
}

}  // namespace invoice
