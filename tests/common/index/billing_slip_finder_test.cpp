/*
 * Checks slip searches by customer and billing date, and customer lists by key range, against
 * small index tables built in the test. Each test first creates an IndexFolder, then fills a table
 * through the helpers, and only then searches. Record numbers serve as the expected results, so a
 * comparison covers both which entries are found and their order. The slip and customer searches
 * return a list with a separate count, which two wrappers turn into one vector.
 */
#include "common/index/billing_slip_finder.h"

#include <gtest/gtest.h>

#include "tests/common/index/index_fixture.h"

using indextest::IndexFolder;

namespace {

const idx::Table kBilling = idx::slipTable(4, true);

// A slip of the customer billed on the day (YYYYMMDD), inserted through the engine.
void addSlip(std::int32_t rec, std::int32_t customer, const std::string& day, bool deleted = false) {
  // The count is only ever raised, so slips may be added in any record order without a low number
  // shrinking it.
  if (IndexFolder::kanri(kBilling.dataSetRec).Value1[0] < rec) IndexFolder::setDataCount(kBilling, rec);
  Typ_DenpyoSearch e;
  char cust[16];
  // Zero-padding to ten digits makes text order equal numeric order: customer 7 becomes 0000000007
  // and sorts before 0000000010.
  std::snprintf(cust, sizeof cust, "%010d", customer);
  e.KeyText = cust;
  e.KeyPart2 = "00" + day;
  e.KeyPart3 = "00" + day;
  e.RecNo = rec;
  e.DelFlag = deleted ? 1 : 0;
  ASSERT_TRUE(idx::insert(kBilling, codec::encode(e))) << rec;
}

// Cuts the list to the reported count. A count larger than the list pads it with zeros, which
// match no record number here, since those start at 1.
std::vector<std::int32_t> slips(std::int32_t customer, const std::string& from, const std::string& to,
                                bool expectOk = true) {
  std::vector<std::int32_t> list;
  std::int32_t count = -1;
  EXPECT_EQ(Fnc_SearchSeikyuDenpyo(customer, from, list, count, to), expectOk);
  list.resize(static_cast<std::size_t>(std::max(count, 0)));
  return list;
}

// Every call through here must succeed; a mode that is to be refused has to call the search
// directly, as the range test does at its end.
std::vector<std::int32_t> customers(std::int16_t mode, const std::string& lower, const std::string& upper) {
  std::vector<std::int32_t> list;
  std::int32_t count = -1;
  EXPECT_TRUE(Fnc_ListTokuisakiRange(mode, lower, upper, list, count));
  list.resize(static_cast<std::size_t>(std::max(count, 0)));
  return list;
}

using V = std::vector<std::int32_t>;

}  // namespace

TEST(SlipFinder, BillingDatesAcrossMonthEndsAndDeletedSlips) {
  IndexFolder folder;
  // Inserted out of order; the table keeps them by customer and billing date.
  addSlip(1, 7, "20090202");
  addSlip(2, 7, "20090130");
  addSlip(3, 8, "20090131");
  addSlip(4, 7, "20090131");
  addSlip(5, 7, "20090129");
  addSlip(6, 7, "20090201");
  addSlip(7, 7, "20090203");
  addSlip(8, 6, "20090130");
  addSlip(9, 9, "20090215");
  addSlip(10, 9, "20090215", true);
  addSlip(11, 9, "20090215");
  addSlip(12, 10, "20090228");
  addSlip(13, 10, "20090230");  // damaged: no such day
  addSlip(14, 10, "20090301");
  indextest::expectSound(kBilling);

  struct Case {
    const char* name;
    std::int32_t customer;
    const char* from;
    const char* to;
    V want;
  };
  // Results come in date order, not record order: for customer 7, 30 January to 2 February gives
  // 2, 4, 6, 1, while slips 5 (29 January) and 7 (3 February) fall just outside. Slip 13, dated
  // 20090230, sorts between 12 and 14 and so lies inside the range asked for, yet must be missing.
  // The last case repeats the third after other searches have run in between.
  const Case cases[] = {
      {"four days over the month end, by date", 7, "2009/01/30", "2009/02/02", {2, 4, 6, 1}},
      {"typed with dashes", 7, "2009-01-30", "2009-01-31", {2, 4}},
      {"empty last date: the first alone", 7, "2009/01/31", "", {4}},
      {"short form of the date", 7, "20090203", "", {7}},
      {"deleted slip of three passed over", 9, "2009/02/15", "", {9, 11}},
      {"no slip that day, next customer follows", 6, "2009/01/31", "", {}},
      {"last date before the first", 7, "2009/02/02", "2009/01/30", {}},
      {"customer without slips", 5, "2009/01/30", "2009/02/28", {}},
      {"a billing date that is no day is left out", 10, "2009/02/27", "2009/03/01", {12, 14}},
      {"the same date asked again", 7, "2009/01/31", "", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slips(c.customer, c.from, c.to), c.want);
  }

  // Dates that are none give false and a count of 0; the caller's list is kept.
  for (auto [from, to] : {std::pair{"2009-13-01", ""}, {"", ""}, {"2009/02/30", ""}, {"2009/01/30", "2009/02/30"}}) {
    SCOPED_TRACE(std::string(from) + " " + to);
    // The 42 and the 5 are marks: they tell a list left alone from one emptied, and a count set to
    // 0 from one never written.
    std::vector<std::int32_t> list{42};
    std::int32_t count = 5;
    EXPECT_FALSE(Fnc_SearchSeikyuDenpyo(7, from, list, count, to));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, V{42});
  }
}

// Records 1 to 50 belong to customer 1, 51 to 500 to customer 2 and 501 to 530 to customer 3, all
// on one day, so only the customer separates the runs.
TEST(SlipFinder, EqualKeysOverThreeBlocksFromTheirFirstEntry) {
  IndexFolder folder;
  std::int32_t rec = 0;
  for (int i = 0; i < 50; ++i) addSlip(++rec, 1, "20090110");
  for (int i = 0; i < 450; ++i) addSlip(++rec, 2, "20090110");
  for (int i = 0; i < 30; ++i) addSlip(++rec, 3, "20090110");
  indextest::expectSound(kBilling);
  // Customer 2's slips in table order, and the blocks their run spans.
  V want;
  // The expected order is read from the table itself, so the test does not depend on where the
  // insert places equal keys.
  int spanned = 0;
  for (const auto& b : indextest::blocks(kBilling)) {
    bool here = false;
    for (auto p = b.start; p <= b.end; ++p) {
      const std::int32_t r = indextest::recAt(kBilling, p);
      if (r > 50 && r <= 500) want.push_back(r), here = true;
    }
    spanned += here;
  }
  // With three blocks or more, at least one in the middle holds nothing but customer 2, so the
  // run's first entry lies in an earlier block than some of its equal keys.
  ASSERT_GE(spanned, 3);
  ASSERT_EQ(want.size(), 450u);
  const V got = slips(2, "2009/01/10", "");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "hit " << i;
  EXPECT_EQ(slips(3, "2009/01/10", "").size(), 30u);
  EXPECT_EQ(slips(1, "2009/01/10", "2009/01/11").size(), 50u);
}

TEST(CustomerRange, TextOrderRangesAndWholeTables) {
  IndexFolder folder;
  const idx::Table number = idx::customerTable(0, true), company = idx::customerTable(1, true);
  const std::vector<std::string> numbers{"100", "1000", "200", "30", "150", "2000", "099"};
  for (std::size_t i = 0; i < numbers.size(); ++i) indextest::add(number, static_cast<std::int32_t>(i) + 1, numbers[i]);
  const std::vector<std::string> names{"山田商店", "あおば", "イトウ", "ABC", "あおば"};
  for (std::size_t i = 0; i < names.size(); ++i) indextest::add(company, static_cast<std::int32_t>(i) + 1, names[i]);

  struct Case {
    const char* name;
    std::int16_t mode;
    const char* lower;
    const char* upper;
    V want;
  };
  // Text order of the numbers is 099, 100, 1000, 150, 200, 2000, 30, so the range 100 to 200 takes
  // in 1000 but neither 2000 nor 30. An empty upper key finds nothing here, unlike the empty last
  // date of the slip search. In the name range, イトウ sorts after the upper key ア and stays out.
  const Case cases[] = {
      {"numbers compared as text: 1000 in, 30 out", 0, "100", "200", {1, 2, 5, 3}},
      {"a lower key with an empty upper key", 0, "100", "", {}},
      {"lower key above every key", 0, "9", "99", {}},
      {"both keys equal", 0, "30", "30", {4}},
      {"whole customer-number table, keys ignored", -1, "zzz", "", {7, 1, 2, 5, 3, 6, 4}},
      {"company names in code order, equal names in table order", 1, "あ", "ア", {2, 5}},
      {"whole company-name table", -2, "", "", {4, 2, 5, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(customers(c.mode, c.lower, c.upper), c.want);
  }
  std::vector<std::int32_t> list;
  std::int32_t count = 0;
  EXPECT_FALSE(Fnc_ListTokuisakiRange(3, "", "", list, count));
}

TEST(CustomerRange, EmptyBlocksPassedOverInBothWalks) {
  IndexFolder folder;
  const idx::Table number = idx::customerTable(0, true);
  // Six entries in three blocks of two; the expected list below shows them numbered 1 to 6 in this
  // order.
  indextest::layOut(number, {{"01", "02"}, {"03", "04"}, {"05", "06"}});
  // The middle block's directory record is blank.
  Typ_SearchInfo blank;
  const std::string raw = codec::encode(blank);
  RetryRule r;
  // Only the directory record is overwritten, after the entries 03 and 04 were laid out, so the
  // walk must go by the directory to leave out 3 and 4 and still reach the third block.
  ASSERT_EQ(r.put(Gbl_FileNo[number.dirSlot], 2, raw.data(), raw.size()), 0);
  EXPECT_EQ(customers(-1, "", ""), (V{1, 2, 5, 6}));
}
