#pragma once
// The invoice run: for one billing date, every customer of a customer-number range that has slips
// billed that day gets an invoice of one or more pages (each page, and its copy when the customer
// asks for copies, a print document of its own). Page 1 carries the invoice amount (sum of the slip
// totals, corrected totals where present), the tax and the amount due; later pages the later-page
// text; every page its detail lines and page total.
//
// The run reads only: the layout and printer records of this PC, KANRI record 37 (tax rate, tax
// rounding, line date kind), customers and slips; it writes nothing. It shows its own messages
// (plat::msgBox) and hands the window its progress through a RunHost, whose pumpEvents() it calls
// before every customer, every slip of both passes and every line, then looks at the stop request.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/codec.h"

namespace invoice {

inline constexpr char kMsgBadBillingDate[] = "請求日が不正です。";
inline constexpr char kMsgCustomerListFailed[] = "得意先の検索に失敗しました。";
inline constexpr char kMsgFinished[] = "印刷が終了しました。";
inline constexpr char kMsgStopped[] = "印刷を中断しました。";
inline constexpr char kMsgSomeFailed[] = "印刷できなかった得意先があります。";
inline constexpr char kMsgCalcUnreadable[] = "請求書計算設定の読込みに失敗しました。\r\n印刷は行われていません。";
inline constexpr char kMsgCustomerUnreadable[] = "得意先の読込みに失敗しました。\r\n以降の得意先は印刷されていません。";
inline constexpr char kMsgRestNotPrinted[] = "以降の得意先は印刷されていません。";

// The window's side of a run.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // Lets the window handle what is pending (keys, clicks, repaint).
  virtual void pumpEvents() {}
  // The clerk asked to stop (中断): the run closes its open page and ends with its message.
  virtual bool stopRequested() const { return false; }
  // The program is ending: the run leaves at once, abandoning the document in progress.
  virtual bool quitRequested() const { return false; }
  virtual void setProgressMaximum(int) {}
  virtual void setProgress(int) {}
  virtual void showCustomer(const std::string&) {}
};

struct RunRequest {
  std::string billingDate, issueDate, customerFrom, customerTo;  // as typed in the four boxes
};

// How a run ended.
struct RunOutcome {
  enum class End { BadDate, ListFailed, Finished, Stopped, Failed, Quit } end = End::Finished;
  int documents = 0;                        // print documents sent (pages and copies)
  std::vector<std::string> failedCustomers;  // customer numbers reported at the end
};

// Tax of an invoice amount: the raw tax (amount x rate / 100, kept to four decimals) rounded by the
// stored kind: 0 cuts the decimals, 1 rounds half up, 2 rounds up, each on the magnitude with the
// sign kept; any other kind keeps the four decimals.
Currency taxOf(Currency amount, double ratePercent, std::int32_t roundingKind);

// The closing text of the failing customers: the message, then the numbers (ten at most, then
// "ほか n 件"). A run that ended at a failing customer with customers still to come adds
// kMsgRestNotPrinted on a line of its own.
std::string failedCustomersMessage(const std::vector<std::string>& numbers);

// The whole run, messages included.
RunOutcome runInvoices(const RunRequest& request, RunHost& host);

}  // namespace invoice
