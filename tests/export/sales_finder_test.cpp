// The sales summary's slip finder on slips saved through the slip store: the order by billing day,
// company name and slip, the one-day and whole ranges, names matched whole, deleted days, and the
// inputs that fail the search rather than find nothing.
#include "export/sales_finder.h"

#include <gtest/gtest.h>

#include <functional>

#include "slip_entry/core/slip_delete.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using invoicetest::InvoiceFolder;

class SalesFinder : public testing::Test {
 protected:
  void SetUp() override {
    // Two shops of one company and a customer of another; the company-name table orders them.
    addCustomer(1, "00001", "丸山商事");
    addCustomer(2, "00002", "青木物産");
    addCustomer(3, "00003", "丸山商事");
  }
  void addCustomer(std::int32_t rec, const char* no, const char* company) {
    invoicetest::Customer c;
    c.rec = rec;
    c.no = no;
    InvoiceFolder::add(c);
    Typ_Tokuisaki t;
    ASSERT_TRUE(records::readAt(SLOT_TOKUI, rec, t));
    t.CompanyName = company;
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI, rec, t));
    Typ_TokuisakiSearch e;
    e.KeyText = company;
    e.RecNo = rec;
    ASSERT_TRUE(idx::insert(idx::customerTable(1, false), codec::encode(e)));
  }
  std::int32_t slip(std::int32_t customer, const char* billing) {
    invoicetest::Slip s;
    s.customer = customer;
    s.billing = billing;
    return InvoiceFolder::save(s);
  }
  static std::vector<std::int32_t> found(const std::string& name, const std::string& from, const std::string& to) {
    std::vector<UriageSlip> slips;
    std::int32_t count = -1;
    EXPECT_TRUE(Fnc_SearchUriageDenpyo(name, name, from, to, slips, count)) << name << from << to;
    EXPECT_EQ(count, std::int32_t(slips.size()));
    std::vector<std::int32_t> recs;
    for (const UriageSlip& s : slips) recs.push_back(s.recNo);
    return recs;
  }
  InvoiceFolder folder;
};

TEST_F(SalesFinder, SlipsByDayThenCompanyNameThenSlip) {
  const std::int32_t a = slip(1, "20090228"), b = slip(2, "20090228"), c = slip(3, "20090228"),
                     d = slip(1, "20090301"), e = slip(2, "20090227"), f = slip(1, "20000101");
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    std::vector<std::int32_t> recs;
  } cases[] = {
      // 丸山 sorts before 青木 by their Shift-JIS codes; the two 丸山 shops come in table order.
      {"", "2009/02/27", "2009/03/01", {e, a, c, b, d}},
      {"", "2009/02/28", "2009/02/28", {a, c, b}},  // one day
      {"丸山商事", "2009/02/01", "2009/03/31", {a, c, d}},
      {" 丸山商事 ", "2009/02/01", "2009/03/31", {a, c, d}},  // trimmed
      {"丸山", "2009/02/01", "2009/03/31", {}},           // a part of the name finds nothing
      {"", "2000/01/01", "2000/01/01", {f}},               // day 0
      {"", "2101/04/20", "2101/12/31", {}},                // past the end of the check file
  };
  for (const auto& k : cases) EXPECT_EQ(found(k.name, k.from, k.to), k.recs) << k.name << " " << k.from;
}

TEST_F(SalesFinder, ADayWhoseSlipsAreDeletedAddsNothing) {
  testsupport::MessageBoxRecorder boxes;
  std::int32_t gone = slip(1, "20090310");
  const std::int32_t kept = slip(2, "20090311");
  ASSERT_TRUE(Fnc_DenpyouDelete(gone));
  // The check file still counts the deleted slip's day; the search finds nothing there.
  EXPECT_EQ(found("", "2009/03/10", "2009/03/11"), std::vector<std::int32_t>{kept});
}

TEST_F(SalesFinder, BadRangesFailRatherThanFindNothing) {
  slip(1, "20090228");
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {{"1999/12/31", "2009/03/01"}, {"2009/03/01", "2009/02/28"}, {"", "2009/03/01"}, {"2009/13/01", "2009/12/31"}};
  for (const auto& k : cases) {
    std::vector<UriageSlip> recs{{7, 1, "0020090228"}};
    std::int32_t count = 5;
    EXPECT_FALSE(Fnc_SearchUriageDenpyo("", "", k.from, k.to, recs, count)) << k.from << " " << k.to;
    EXPECT_EQ(count, 0);
  }
}

TEST_F(SalesFinder, FirstCustomerRecordOrABlankOne) {
  Typ_Tokuisaki t;
  ASSERT_TRUE(Fnc_ReadTokuisaki1(2, t));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(t.CompanyName, 1), "青木物産");
  t.CompanyName = "x";
  EXPECT_FALSE(Fnc_ReadTokuisaki1(0, t));
  EXPECT_EQ(codec::encode(t), codec::encode(Fnc_ClearTokuisaki()));
}

// A billing-date entry naming another slip of its customer and day, or a slip of another day of the
// range, or a company-name table listing a customer twice (damaged tables): the slip came twice in
// the list, and the summary summed it twice, under its own company, day and shop where nothing
// tells it from two slips. The search fails rather than hand back such a list.
TEST_F(SalesFinder, ASlipListedTwiceFailsTheSearch) {
  const std::int32_t a = slip(1, "20090228"), b = slip(1, "20090228"), later = slip(2, "20090301");
  slip(2, "20090228");
  ASSERT_EQ(found("", "2009/02/28", "2009/03/01").size(), 4u);
  std::int64_t pos = 0;
  ASSERT_TRUE(idx::positionOf(idx::slipTable(4, false), a, pos));
  Typ_DenpyoSearch entry;
  ASSERT_TRUE(records::readAt(SLOT_DHEADS1 + 4, pos, entry));
  ASSERT_EQ(entry.RecNo, a);
  std::int64_t customerPos = 0;
  Typ_TokuisakiSearch customerEntry;
  const struct {
    const char* what;
    std::function<void()> damage, mend;
  } cases[] = {
      {"an entry naming another slip of its customer and day",
       [&] {
         Typ_DenpyoSearch e = entry;
         e.RecNo = b;
         ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, e));
       },
       [&] { ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, entry)); }},
      {"an entry naming another customer's slip of a later day of the range",
       [&] {
         Typ_DenpyoSearch e = entry;
         e.RecNo = later;
         ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, e));
       },
       [&] { ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, entry)); }},
      // The entry of 丸山商事's other shop (customer 3, no slips that day) names customer 1.
      {"a customer listed twice",
       [&] {
         ASSERT_TRUE(idx::positionOf(idx::customerTable(1, false), 3, customerPos));
         ASSERT_TRUE(records::readAt(SLOT_TOKUIS1 + 1, customerPos, customerEntry));
         Typ_TokuisakiSearch e = customerEntry;
         e.RecNo = 1;
         ASSERT_TRUE(records::writeAt(SLOT_TOKUIS1 + 1, customerPos, e));
       },
       [&] { ASSERT_TRUE(records::writeAt(SLOT_TOKUIS1 + 1, customerPos, customerEntry)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    std::vector<UriageSlip> slips;
    std::int32_t count = 5;
    EXPECT_FALSE(Fnc_SearchUriageDenpyo("", "", "2009/02/28", "2009/03/01", slips, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(slips.empty());
    if (c.mend) c.mend();
  }
}

}  // namespace
