#include "export/sales_finder.h"

#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/billing_slip_finder.h"

namespace {

// "YYYY/MM/DD" of a check-file record (record 1 is 2000/01/01).
std::string dateOfScheckRec(std::int32_t rec) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2000} / January / 1} + days{rec - 1}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

}  // namespace

bool Fnc_SearchUriageDenpyo(const std::string& nameFrom, const std::string& nameTo, const std::string& dateFrom,
                            const std::string& dateTo, std::vector<UriageSlip>& out, std::int32_t& count) {
  count = 0;
  out.clear();
  std::string from, to;
  if (!Fnc_CreateDateTime(dateFrom, from, 1) || !Fnc_CreateDateTime(dateTo, to, 1)) return false;
  const std::int32_t first = ScheckRec_Day(from), last = ScheckRec_Day(to);
  if (first < 1 || last < first) return false;

  std::vector<std::int32_t> days;
  if (!billedDays(first, last, days)) return false;
  if (days.empty()) return true;

  const std::string low = Fnc_CutAtNulAndTrim(nameFrom, 1), high = Fnc_CutAtNulAndTrim(nameTo, 1);
  std::vector<std::int32_t> customers;
  std::int32_t customerCount = 0;
  const bool all = low.empty() && high.empty();
  if (!Fnc_ListTokuisakiRange(all ? -2 : 1, low, high, customers, customerCount)) return false;

  // Every slip has one entry in the billing-date table and every customer one in the company-name
  // table, so no slip comes twice in a sound list. One that does (an entry naming another slip of
  // its customer and day, a customer listed twice) would be summed twice under its own company, day
  // and shop, where the writer cannot tell it from two slips: the search fails instead.
  std::unordered_set<std::int32_t> listed;
  for (std::int32_t day : days) {
    const std::string date = dateOfScheckRec(day);
    const std::string key = billingDateKey(date);
    for (std::int32_t k = 0; k < customerCount; ++k) {
      const std::int32_t customer = customers[std::size_t(k)];
      std::vector<std::int32_t> slips;
      std::int32_t found = 0;
      bool sound = Fnc_SearchSeikyuDenpyo(customer, date, slips, found, "");
      for (std::int32_t i = 0; sound && i < found; ++i) sound = listed.insert(slips[std::size_t(i)]).second;
      if (!sound) {
        count = 0;
        out.clear();
        return false;
      }
      for (std::int32_t i = 0; i < found; ++i) out.push_back({slips[std::size_t(i)], customer, key});
      count += found;
    }
  }
  return true;
}

bool Fnc_ReadTokuisaki1(std::int32_t recNo, Typ_Tokuisaki& rec) {
  rec = Fnc_ClearTokuisaki();
  Typ_Tokuisaki t;
  if (!records::readAt(SLOT_TOKUI, recNo, t)) return false;
  rec = t;
  return true;
}
