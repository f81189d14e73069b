// The invoice run on a data folder built through the slip store, printed on the recording page with
// the standard layout: amounts and tax, document order, page numbers, detail formats, suppression,
// customer ranges, stopping, the messages and the failing customers.
#include "invoice/invoice_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "invoice/invoice_page.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/stopped_slip_rebuild.h"

using namespace invoicetest;
using invoice::RunOutcome;

// Another program holding the lock of one record of a file of recLen-byte records.
TEST_CHILD(invoiceHoldRecord) {
  const auto& args = testsupport::childArgs();
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("伝票ファイル", args.at(0), no, true, kAccessReadWrite, kLockShared,
                          static_cast<std::int16_t>(std::stoi(args.at(2))), err))
    return 1;
  if (!Fnc_RecordLock(no, std::stoi(args.at(1)), err)) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  Fnc_RecordUnlock(no, std::stoi(args.at(1)), err);
  return 0;
}

namespace {

// A window that asks to stop after a number of event rounds.
class Host : public invoice::RunHost {
 public:
  void pumpEvents() override {
    ++rounds;
    if (stopAfter >= 0 && rounds >= stopAfter) stop = true;
  }
  bool stopRequested() const override { return stop; }
  bool quitRequested() const override { return quit; }
  void setProgressMaximum(int m) override { maximum = m; }
  void setProgress(int v) override { progress.push_back(v); }
  void showCustomer(const std::string& name) override { names.push_back(name); }
  int rounds = 0, stopAfter = -1, maximum = -1;
  bool stop = false, quit = false;
  std::vector<int> progress;
  std::vector<std::string> names;
};

RunOutcome run(const std::string& from = "", const std::string& to = "", Host* host = nullptr,
               const std::string& billing = "2009/02/28") {
  Host own;
  return invoice::runInvoices({billing, "2009/03/05", from, to}, host ? *host : own);
}

// Lines with amounts 100, 200, ... so that each line can be told apart.
std::vector<Line> lines(int n, int first = 1) {
  std::vector<Line> out;
  for (int i = 0; i < n; ++i) {
    Line l;
    l.hinmei = "品" + std::to_string(first + i);
    l.baika = 100 * (first + i);
    l.genka = 10 * (first + i);
    out.push_back(l);
  }
  return out;
}

const plat::RecordedDocument& doc(InvoiceFolder& f, std::size_t i) { return f.page->documents.at(i); }
std::string trim(const std::optional<std::string>& s) { return s ? Fnc_CutAtNulAndTrim(*s, 1) : "<none>"; }

// Customers 00001 and 00002 with one slip each.
void twoCustomersWithASlipEach() {
  InvoiceFolder::add({.rec = 1, .no = "00001"});
  InvoiceFolder::add({.rec = 2, .no = "00002"});
  InvoiceFolder::save({.customer = 1});
  InvoiceFolder::save({.customer = 2});
}

// The run showed exactly this one message.
void expectOnlyBox(const testsupport::MessageBoxRecorder& boxes, const std::string& text,
                   std::optional<plat::MsgIcon> icon = std::nullopt) {
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, text);
  if (icon) { EXPECT_EQ(boxes.shown[0].icon, *icon); }
}

// Customers 甲 (00001), 乙 (00002) and 丙 (00003), records 1 to 3.
void threeCustomers() {
  InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲"});
  InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙"});
  InvoiceFolder::add({.rec = 3, .no = "00003", .name = "丙"});
}

// The run went on past 乙 (00002), printed 甲's and 丙's invoices and named 乙 at the end alone.
void expectOnlyTheSecondCustomerNamed(InvoiceFolder& f, const testsupport::MessageBoxRecorder& boxes,
                                      const RunOutcome& out) {
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00002"}));
  expectOnlyBox(boxes, "印刷できなかった得意先があります。\r\n00002", plat::MsgIcon::Critical);
  ASSERT_EQ(f.page->documents.size(), 2u);
  EXPECT_EQ(trim(textAt(doc(f, 0), 53)).rfind("甲", 0), 0u);
  EXPECT_EQ(trim(textAt(doc(f, 1), 53)).rfind("丙", 0), 0u);
}

}  // namespace

TEST(InvoiceTax, RoundingKindsOnTheMagnitude) {
  struct Case {
    std::int64_t amount;
    double rate;
    int kind;
    double want;
  } cases[] = {
      {1234, 5, 0, 61},     {1234, 5, 1, 62},     {1234, 5, 2, 62},    // 61.7
      {1222, 5, 0, 61},     {1222, 5, 1, 61},     {1222, 5, 2, 62},    // 61.1
      {1210, 5, 1, 61},     {1221, 5, 2, 62},                          // 60.5 half up; 61.05 just above 61
      {1200, 5, 0, 60},     {1200, 5, 1, 60},     {1200, 5, 2, 60},    // whole: no change
      {-1234, 5, 0, -61},   {-1234, 5, 1, -62},   {-1234, 5, 2, -62},  // sign kept
      {-1222, 5, 2, -62},   {1234, 8, 0, 98},     {1234, 5, 7, 61.7},  // other kind: four decimals
      {0, 5, 2, 0},         {1234, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const Currency got = invoice::taxOf(Currency::fromUnits(c.amount), c.rate, c.kind);
    EXPECT_EQ(got.raw, static_cast<std::int64_t>(c.want * 10000))
        << c.amount << " x " << c.rate << "% kind " << c.kind;
  }
}

TEST(InvoiceRun, AmountsByKindTaxAndRateOnPageOne) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::setCalc(5, 1, 0);
  struct Case {
    Customer customer;
    Slip slip;
    std::string total, tax, due;
  } cases[] = {
      // sale amounts, corrected total wins; 12000 x 5 % = 600
      {{.rec = 1, .no = "00001", .sale = 1}, {.customer = 1, .totalBaika = 11500, .baikaTeisei = "12000"},
       "12,000", "600", "12,600"},
      // cost amounts of the same kind of slip; own rate 8 %: 1234 x 8 % = 98.72 -> 99
      {{.rec = 2, .no = "00002", .sale = 0, .taxRate = 8}, {.customer = 2, .totalGenka = 1234, .totalBaika = 11500},
       "1,234", "99", "1,333"},
      // corrected cost total that is not a number: the saved total stands
      {{.rec = 3, .no = "00003", .sale = 0}, {.customer = 3, .totalGenka = 1000, .genkaTeisei = "12A"},
       "1,000", "50", "1,050"},
      // no tax on this customer's invoices
      {{.rec = 4, .no = "00004", .tax = 0}, {.customer = 4, .totalBaika = 1234}, "1,234", "0", "1,234"},
  };
  for (const Case& c : cases) {
    InvoiceFolder::add(c.customer);
    InvoiceFolder::save(c.slip);
  }
  EXPECT_EQ(run().end, RunOutcome::End::Finished);
  ASSERT_EQ(f.page->documents.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].customer.no);
    EXPECT_EQ(trim(textAt(doc(f, i), 104)), cases[i].total);
    EXPECT_EQ(trim(textAt(doc(f, i), 106)), cases[i].tax);
    EXPECT_EQ(trim(textAt(doc(f, i), 108)), cases[i].due);
  }
  // The standard layout puts separators on the amounts: 9 characters wide without, 11 with.
  InvoiceFolder::changeBase(SprintRec_BaseColumn, [](Typ_SeikyuLayout& r) { r.Flag[1] = 0; });
  f.page->documents.clear();
  run("00001", "00001");
  EXPECT_EQ(textAt(doc(f, 0), 104), std::optional<std::string>("    12000"));
  EXPECT_EQ(textAt(doc(f, 0), 108), std::optional<std::string>("     12,600"));
}

// Amounts of a damaged slip file that no sum can hold. A customer whose slip totals add up past any
// amount gets no invoice, as one whose slips cannot be read; lines that do so leave the page total
// blank; either way the customer is named at the end, never an invoice whose sum wrapped round to a
// small number passed as printed.
TEST(InvoiceRun, SumsPastAnyAmountAreReported) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() - 5;
  const struct {
    const char* what;
    int slips;
    std::int64_t totalRaw, lineRaw;  // stored over the saved values when not 0
    std::size_t documents;           // with the second customer's one
  } cases[] = {
      {"slip totals", 2, kHuge, 0, 1},
      {"line amounts", 1, 0, kHuge, 2},
      {"total and its tax", 1, 9'000'000'000'000'000'000, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    InvoiceFolder::add({.rec = 1, .no = "00001"});
    InvoiceFolder::add({.rec = 2, .no = "00002"});
    for (int k = 0; k < c.slips; ++k) {
      const std::int32_t rec = InvoiceFolder::save({.customer = 1, .lines = {Line{}, Line{}}});
      Typ_DenpyoHead head;
      DenpyoLines lines;
      std::int16_t count = 0;
      ASSERT_TRUE(Fnc_ReadDenpyo(rec, head, lines, count));
      if (c.totalRaw) head.TotalBaika.raw = c.totalRaw;
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));
      for (int l = 0; l < count && c.lineRaw; ++l) {
        lines[static_cast<std::size_t>(l)].BaikaKingaku.raw = c.lineRaw;
        ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, head.MeisaiRecNo[static_cast<std::size_t>(l)],
                                     lines[static_cast<std::size_t>(l)]));
      }
    }
    InvoiceFolder::save({.customer = 2});
    boxes.shown.clear();
    const RunOutcome out = run();
    EXPECT_EQ(out.end, RunOutcome::End::Failed);
    EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00001"}));
    EXPECT_EQ(f.page->documents.size(), c.documents);
    if (f.page->documents.size() != c.documents) continue;
    EXPECT_EQ(trim(textAt(doc(f, c.documents - 1), 104)), "4,800");  // the second customer's invoice
    if (c.documents == 2) {
      EXPECT_EQ(trim(textAt(doc(f, 0), 201)), c.lineRaw ? "" : "9,600");
    }
    expectOnlyBox(boxes, "印刷できなかった得意先があります。\r\n00001", plat::MsgIcon::Critical);
  }
}

TEST(InvoiceRun, DocumentOrderPageNumbersCopiesAndLaterPages) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲商店", .copy = 1});
  InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙商店"});
  // 20 lines for the first customer over three slips (19 lines a page), one for the second.
  InvoiceFolder::save({.customer = 1, .aite = "A1", .lines = lines(9, 1)});
  InvoiceFolder::save({.customer = 1, .aite = "A2", .lines = lines(9, 10)});
  InvoiceFolder::save({.customer = 1, .aite = "A3", .lines = lines(2, 19)});
  InvoiceFolder::save({.customer = 2, .aite = "B1", .lines = lines(1, 1)});
  InvoiceFolder::save({.customer = 2, .aite = "B9", .billing = "20090227"});  // another billing date

  Host host;
  EXPECT_EQ(run("", "", &host).end, RunOutcome::End::Finished);
  EXPECT_EQ(host.names, (std::vector<std::string>{"甲商店", "乙商店"}));
  EXPECT_EQ(host.maximum, 1);
  ASSERT_EQ(f.page->documents.size(), 5u);  // page 1, copy, page 2, copy, then the next customer
  const char* titles[] = {"ご請求書", "ご請求書(控え)", "ご請求書", "ご請求書(控え)", "ご請求書"};
  const char* pageNos[] = {"1", "1", "2", "2", "1"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(doc(f, i).ended);
    ASSERT_EQ(doc(f, i).pages.size(), 1u);
    EXPECT_EQ(trim(textAt(doc(f, i), 0)), titles[i]);
    const std::string pageNo = trim(textAt(doc(f, i), 2));
    EXPECT_EQ(pageNo.substr(pageNo.size() - 1), pageNos[i]);
  }
  // Issue date, page number and customer block by their item texts.
  EXPECT_EQ(textAt(doc(f, 0), 1), std::optional<std::string>("2009 年 03 月 05 日"));
  EXPECT_EQ(textAt(doc(f, 2), 2), std::optional<std::string>("頁№   2"));
  EXPECT_EQ(textAt(doc(f, 0), 50), std::optional<std::string>("〒100-0001"));
  EXPECT_EQ(textAt(doc(f, 0), 51), std::optional<std::string>("東京都千代田区"));
  EXPECT_EQ(textAt(doc(f, 4), 53), std::optional<std::string>("乙商店 様"));
  // The copy repeats its page text for text, the title aside.
  for (std::size_t i : {0u, 2u}) {
    const auto& page = doc(f, i).pages[0].texts;
    const auto& copy = doc(f, i + 1).pages[0].texts;
    ASSERT_EQ(page.size(), copy.size());
    for (std::size_t k = 1; k < page.size(); ++k) {
      EXPECT_EQ(page[k].text, copy[k].text);
      EXPECT_DOUBLE_EQ(page[k].x, copy[k].x);
      EXPECT_DOUBLE_EQ(page[k].y, copy[k].y);
      EXPECT_EQ(page[k].font, copy[k].font);
    }
    EXPECT_EQ(doc(f, i).pages[0].lines.size() + doc(f, i).pages[0].boxes.size(),
              doc(f, i + 1).pages[0].lines.size() + doc(f, i + 1).pages[0].boxes.size());
  }
  // Amounts on page 1 only; page 2 shows the later-page text and its own total.
  EXPECT_TRUE(textAt(doc(f, 0), 104).has_value());
  EXPECT_FALSE(textAt(doc(f, 2), 104).has_value());
  EXPECT_FALSE(textAt(doc(f, 0), 17).has_value());
  EXPECT_TRUE(textAt(doc(f, 2), 17).has_value());
  EXPECT_TRUE(textAt(doc(f, 2), 100).has_value());  // the headings on every page
  EXPECT_EQ(trim(textAt(doc(f, 0), 104)), "21,000");  // 100 + ... + 2000
  EXPECT_EQ(trim(textAt(doc(f, 0), 201)), "19,000");  // lines 1..19
  EXPECT_EQ(trim(textAt(doc(f, 2), 201)), "2,000");   // line 20
  // The third slip's second line is the only line of page 2, at the first detail row.
  EXPECT_EQ(trim(textAt(doc(f, 2), 155)), "品20");
  EXPECT_EQ(trim(textAt(doc(f, 4), 104)), "100");
}

// A header whose line record numbers leave a gap (a line slot 0 before the last line): every line it
// names is printed and counted in the page total, as in the invoice amount, no blank line in their
// stead and none left off.
TEST(InvoiceRun, HeaderWithAGapInItsLineNumbersPrintsEveryLine) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({});
  const std::int32_t rec = InvoiceFolder::save({.lines = lines(3)});
  Typ_DenpyoHead head;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, head));
  head.MeisaiRecNo[3] = head.MeisaiRecNo[2];
  head.MeisaiRecNo[2] = head.MeisaiRecNo[1];
  head.MeisaiRecNo[1] = 0;
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));
  EXPECT_EQ(run().end, RunOutcome::End::Finished);
  ASSERT_EQ(f.page->documents.size(), 1u);
  const float rows = 2;  // rows per detail line of the standard layout
  for (int k = 0; k < 3; ++k) EXPECT_EQ(trim(textAt(doc(f, 0), 155, k * rows)), "品" + std::to_string(k + 1)) << k;
  EXPECT_FALSE(textAt(doc(f, 0), 155, 3 * rows).has_value());
  EXPECT_EQ(trim(textAt(doc(f, 0), 104)), "600");
  EXPECT_EQ(trim(textAt(doc(f, 0), 201)), "600");
}

TEST(InvoiceRun, DetailFormatsAndOverflow) {
  testsupport::MessageBoxRecorder boxes;
  struct Case {
    const char* name;
    bool commas;
    bool cost;
    Line line;
    int item;
    std::string want;  // as printed, blanks included
  } cases[] = {
      {"cost unit price with separators", true, true, {.genTanka = 12345}, 171, "    123.45"},
      {"cost unit price without", false, true, {.genTanka = 12345}, 171, "   123.45"},
      {"cost unit price, zero kept", false, true, {.genTanka = 12340}, 171, "   123.40"},
      {"sale unit price", true, false, {.baiTanka = 1234567}, 171, " 1,234,567"},
      // With no quantity: a line whose amount is too wide for its box is refused by the save.
      {"sale unit price too wide", false, false, {.suryo = 0, .baiTanka = 1234567890}, 171, ""},
      {"amount with separators", true, false, {.baika = 1234567}, 173, "  1,234,567"},
      {"amount without", false, false, {.baika = 1234567}, 173, "  1234567"},
      {"amount too wide", true, false, {.baika = 1000000000}, 173, ""},
      {"corrected amount", false, false, {.baika = 5, .baikaTeisei = "777"}, 173, "      777"},
      {"corrected amount not a number", false, false, {.baika = 5, .baikaTeisei = "7A"}, 173, ""},
      {"cost amount", false, true, {.genka = 42}, 173, "       42"},
      {"quantity in tenths", true, false, {.irisu = 125}, 162, "   12.5"},
      {"whole quantity", true, false, {.irisu = 120}, 162, "     12"},
      {"case count", true, false, {.caseSu = 35}, 165, "    3.5"},
      {"quantity of eight characters", true, false, {.irisu = 123456789}, 162, ""},
      {"corrected quantity", true, false, {.suryo = 240, .suryoTeisei = "55"}, 169, "    5.5"},
      {"corrected quantity not a number", true, false, {.suryoTeisei = "5X"}, 169, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceFolder f;
    InvoiceFolder::changeBase(SprintRec_BaseColumn, [&](Typ_SeikyuLayout& r) { r.Flag[4] = r.Flag[5] = c.commas; });
    InvoiceFolder::add({.sale = static_cast<std::uint8_t>(c.cost ? 0 : 1)});
    InvoiceFolder::save({.lines = {c.line}});
    const RunOutcome out = run();
    ASSERT_EQ(f.page->documents.size(), 1u);
    const auto got = textAt(doc(f, 0), c.item);
    if (c.want.empty()) {
      // Nothing that reads as a number stands there, and the invoice is not passed as printed.
      EXPECT_TRUE(!got || got->empty()) << *got;
      EXPECT_EQ(out.end, RunOutcome::End::Failed);
      EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00001"}));
    } else {
      EXPECT_EQ(out.end, RunOutcome::End::Finished);
      EXPECT_EQ(got, std::optional<std::string>(c.want));
    }
  }
}

// The invoice of a new folder, before the clerk entered the company (自社情報設定): the sender's
// block at the top right shows its labels with blanks after them, no made-up name or number that a
// customer could take for the sender's.
TEST(InvoiceRun, NewFolderNamesNoSenderBeforeTheClerkDoes) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;  // its layout written as the first start writes it
  InvoiceFolder::add({});
  InvoiceFolder::save({});
  ASSERT_EQ(run().end, RunOutcome::End::Finished);
  ASSERT_EQ(f.page->documents.size(), 1u);
  std::vector<std::string> block;
  for (const GridText& g : gridTexts(doc(f, 0)))
    if (g.column >= 60 && g.row >= 4 && g.row <= 10 && !trim(g.text).empty()) block.push_back(trim(g.text));
  EXPECT_EQ(block, (std::vector<std::string>{"〒", "TEL:", "FAX:"}));
  EXPECT_EQ(trim(textAt(doc(f, 0), 6)), "TEL:");
  // The customer's own block still shows the customer.
  EXPECT_EQ(textAt(doc(f, 0), 50), std::optional<std::string>("〒100-0001"));
}

TEST(InvoiceRun, DateAndSlipNumberOncePerPageAndLineDateKind) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::changeBase(SprintRec_BaseRow, [](Typ_SeikyuLayout& r) { r.Value[4] = 3; });  // 3 lines a page
  InvoiceFolder::add({});
  InvoiceFolder::save({.aite = "S1", .order = "20090130", .lines = lines(2)});
  InvoiceFolder::save({.aite = "S2", .order = "20090130", .lines = lines(2)});
  InvoiceFolder::save({.aite = "S3", .order = "20090201", .lines = lines(1)});
  run();
  ASSERT_EQ(f.page->documents.size(), 2u);
  const float rows = 2;  // rows per detail line of the standard layout
  struct Expect {
    std::size_t doc;
    int line;
    const char* date;
    const char* slip;
  } expects[] = {
      {0, 0, "01/30", "S1"}, {0, 1, nullptr, nullptr}, {0, 2, nullptr, "S2"},
      // S2 continues on page 2: date and number again; S3 has another date.
      {1, 0, "01/30", "S2"}, {1, 1, "02/01", "S3"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(std::to_string(e.doc) + "/" + std::to_string(e.line));
    const auto date = textAt(doc(f, e.doc), 151, e.line * rows);
    const auto slip = textAt(doc(f, e.doc), 153, e.line * rows);
    EXPECT_EQ(date, e.date ? std::optional<std::string>(e.date) : std::nullopt);
    EXPECT_EQ(slip, e.slip ? std::optional<std::string>(e.slip) : std::nullopt);
  }
  // Line date kinds: 1 delivery date, 2 actual delivery date, others the order date.
  for (auto [kind, want] : std::vector<std::pair<int, const char*>>{{1, "02/02"}, {2, "02/03"}, {7, "01/30"}}) {
    InvoiceFolder::setCalc(5, 0, kind);
    f.page->documents.clear();
    run();
    EXPECT_EQ(textAt(doc(f, 0), 151), std::optional<std::string>(want)) << kind;
  }
}

TEST(InvoiceRun, CustomerRangesComparedAsText) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  const char* numbers[] = {"1", "10", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    InvoiceFolder::add({.rec = i + 1, .no = numbers[i], .name = std::string("得意先") + numbers[i]});
    InvoiceFolder::save({.customer = i + 1});
  }
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> names;
  } cases[] = {
      {"", "", {"得意先1", "得意先10", "得意先2", "得意先3"}},
      {"1", "2", {"得意先1", "得意先10", "得意先2"}},
      {"", "10", {"得意先1", "得意先10"}},
      {"2", "", {}},  // an empty upper bound admits nothing
      {" 3 ", "9", {"得意先3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to);
    Host host;
    boxes.shown.clear();
    EXPECT_EQ(run(c.from, c.to, &host).end, RunOutcome::End::Finished);
    EXPECT_EQ(host.names, c.names);
    expectOnlyBox(boxes, "印刷が終了しました。", plat::MsgIcon::Information);
  }
}

TEST(InvoiceRun, StopDuringACustomerClosesTheOpenPageWithItsTotalAndCopy) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({.rec = 1, .no = "00001", .copy = 1});
  InvoiceFolder::add({.rec = 2, .no = "00002"});
  InvoiceFolder::save({.customer = 1, .lines = lines(3, 1)});
  InvoiceFolder::save({.customer = 1, .lines = lines(3, 4)});
  InvoiceFolder::save({.customer = 2});
  // Rounds: customer, name, two slips summed, first slip, its three lines, second slip, its first
  // line, its second line: the stop comes before the second slip's second line.
  Host host;
  host.stopAfter = 11;
  boxes.shown.clear();
  EXPECT_EQ(run("", "", &host).end, RunOutcome::End::Stopped);
  ASSERT_EQ(f.page->documents.size(), 2u);  // the page and its copy; customer 2 never started
  EXPECT_EQ(trim(textAt(doc(f, 0), 201)), "1,000");  // 100 + 200 + 300 + 400
  EXPECT_EQ(trim(textAt(doc(f, 1), 201)), "1,000");
  EXPECT_EQ(trim(textAt(doc(f, 0), 155, 6)), "品4");
  EXPECT_FALSE(textAt(doc(f, 0), 155, 8).has_value());
  expectOnlyBox(boxes, "印刷を中断しました。", plat::MsgIcon::Information);
}

TEST(InvoiceRun, QuitAbandonsTheOpenDocumentWithoutAMessage) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({});
  InvoiceFolder::save({.lines = lines(3)});
  struct QuitHost : Host {
    void pumpEvents() override {
      Host::pumpEvents();
      if (rounds == 6) quit = true;
    }
  } host;
  boxes.shown.clear();
  EXPECT_EQ(run("", "", &host).end, RunOutcome::End::Quit);
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(f.page->documents.size(), 1u);
  EXPECT_FALSE(doc(f, 0).ended);
  EXPECT_TRUE(doc(f, 0).aborted);
}

TEST(InvoiceRun, MessagesVerbatim) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({});
  InvoiceFolder::save({});
  for (const char* bad : {"", "2009/02/30", "あいう"}) {
    boxes.shown.clear();
    EXPECT_EQ(run("", "", nullptr, bad).end, RunOutcome::End::BadDate);
    expectOnlyBox(boxes, "請求日が不正です。", plat::MsgIcon::None);
  }
  EXPECT_TRUE(f.page->documents.empty());
  // A short form of the date is taken as the same day.
  EXPECT_EQ(run("", "", nullptr, "20090228").end, RunOutcome::End::Finished);
  EXPECT_EQ(f.page->documents.size(), 1u);

  std::vector<std::string> numbers;
  for (int i = 1; i <= 12; ++i) numbers.push_back(std::to_string(i));
  EXPECT_EQ(invoice::failedCustomersMessage({"7"}), "印刷できなかった得意先があります。\r\n7");
  EXPECT_EQ(invoice::failedCustomersMessage(numbers),
            "印刷できなかった得意先があります。\r\n1 2 3 4 5 6 7 8 9 10 ほか 2 件");
}

TEST(InvoiceRun, FailedCustomerListPrintsNothing) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({});
  InvoiceFolder::save({});
  // The customer number table cannot be read.
  const std::int16_t kept = Gbl_FileNo[SLOT_TOKUIS1];
  Gbl_FileNo[SLOT_TOKUIS1] = 0;
  boxes.shown.clear();
  const RunOutcome out = run();
  Gbl_FileNo[SLOT_TOKUIS1] = kept;
  EXPECT_EQ(out.end, RunOutcome::End::ListFailed);
  EXPECT_TRUE(f.page->documents.empty());
  expectOnlyBox(boxes, "得意先の検索に失敗しました。", plat::MsgIcon::Critical);
}

// A customer-number table listing a customer twice (a damaged table: every customer has one
// entry) printed that customer's invoice twice under "印刷が終了しました。". The list fails as one
// that cannot be read does, before anything is printed.
TEST(InvoiceRun, CustomerListedTwiceFailsTheListAndPrintsNothing) {
  for (const bool range : {false, true}) {
    SCOPED_TRACE(range ? "a range of customer numbers" : "every customer");
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲"});
    InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙"});
    InvoiceFolder::add({.rec = 3, .no = "00003", .name = "丙"});
    InvoiceFolder::add({.rec = 4, .no = "00004", .name = "丁"});
    for (std::int32_t customer : {1, 2, 3}) InvoiceFolder::save({.customer = customer});
    // The entry of customer 4 names customer 2.
    const idx::Table numbers = idx::customerTable(0, false);
    std::int64_t pos = 0;
    ASSERT_TRUE(idx::positionOf(numbers, 4, pos));
    Typ_TokuisakiSearch e;
    ASSERT_TRUE(records::readAt(numbers.tableSlot, pos, e));
    e.RecNo = 2;
    ASSERT_TRUE(records::writeAt(numbers.tableSlot, pos, e));
    boxes.shown.clear();
    const RunOutcome out = range ? run("00001", "00009") : run();
    EXPECT_EQ(out.end, RunOutcome::End::ListFailed);
    EXPECT_TRUE(f.page->documents.empty());
    expectOnlyBox(boxes, "得意先の検索に失敗しました。", plat::MsgIcon::Critical);
  }
}

TEST(InvoiceRun, CustomerWithAnUnreadableSlipGetsNoPageAndIsReported) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲"});
  InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙"});
  InvoiceFolder::add({.rec = 3, .no = "00003", .name = "丙"});
  InvoiceFolder::save({.customer = 1});
  const std::int32_t locked = InvoiceFolder::save({.customer = 2});
  InvoiceFolder::save({.customer = 2});
  InvoiceFolder::save({.customer = 3});
  auto child = testsupport::startChild(
      "invoiceHoldRecord", {f.data + "/DHEAD.QVX", std::to_string(locked), std::to_string(Typ_DenpyoHead::kSize)});
  ASSERT_TRUE(child.waitForLine("locked"));
  Host host;
  boxes.shown.clear();
  const RunOutcome out = run("", "", &host);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00002"}));
  EXPECT_EQ(host.names, (std::vector<std::string>{"甲", "乙", "丙"}));
  ASSERT_EQ(f.page->documents.size(), 2u);
  EXPECT_EQ(trim(textAt(doc(f, 0), 53)).rfind("甲", 0), 0u);
  EXPECT_EQ(trim(textAt(doc(f, 1), 53)).rfind("丙", 0), 0u);
  expectOnlyBox(boxes, "印刷できなかった得意先があります。\r\n00002", plat::MsgIcon::Critical);
}

// A customer record another program holds past the retries: the run ends there, as it must not
// print that customer with a blank name and amounts, and the clerk learns that the customers from
// there on were not printed instead of finding the window idle without a word.
TEST(InvoiceRun, UnreadableCustomerEndsTheRunAndSaysSo) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲"});
  InvoiceFolder::add({.rec = 2, .no = "00002", .name = "乙"});
  InvoiceFolder::add({.rec = 3, .no = "00003", .name = "丙"});
  for (int c = 1; c <= 3; ++c) InvoiceFolder::save({.customer = c});
  auto child = testsupport::startChild("invoiceHoldRecord", {f.data + "/TOKUI.QVX", "2", "256"});
  ASSERT_TRUE(child.waitForLine("locked"));
  Host host;
  boxes.shown.clear();
  const RunOutcome out = run("", "", &host);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_EQ(host.names, (std::vector<std::string>{"甲"}));
  ASSERT_EQ(f.page->documents.size(), 1u);
  expectOnlyBox(boxes, "得意先の読込みに失敗しました。\r\n以降の得意先は印刷されていません。", plat::MsgIcon::Critical);
}

// The tax rate and rounding that another program holds past the retries: every invoice would go
// out without its tax and with too small an amount due, so nothing is printed and the clerk is told,
// never "印刷が終了しました。".
TEST(InvoiceRun, UnreadableCalculationSettingsPrintNothingAndSaySo) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::setCalc(10, 1, 0);
  twoCustomersWithASlipEach();
  auto child = testsupport::startChild(
      "invoiceHoldRecord", {f.data + "/KANRI.QVX", std::to_string(KanriRec_SeikyuCalc), "256"});
  ASSERT_TRUE(child.waitForLine("locked"));
  boxes.shown.clear();
  const RunOutcome out = run();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_TRUE(f.page->documents.empty());
  expectOnlyBox(boxes, "請求書計算設定の読込みに失敗しました。\r\n印刷は行われていません。", plat::MsgIcon::Critical);
  // Free again, the same run prints the tax.
  EXPECT_EQ(run().end, RunOutcome::End::Finished);
  ASSERT_EQ(f.page->documents.size(), 2u);
  EXPECT_EQ(trim(textAt(doc(f, 0), 106)), "480");
}

// A layout the run cannot read whole, or that is damaged, would print every invoice without the
// items it lost (the amounts, the customer's name) or on the default printer, and the run would say
// "印刷が終了しました。": nothing is printed and the clerk is told, as at start-up.
TEST(InvoiceRun, UnreadableOrDamagedLayoutPrintsNothingAndSaysSo) {
  const std::string damaged = "レイアウトファイルが壊れています。\r\nレイアウト設定を確認して下さい。";
  const struct {
    const char* what;
    const char* file;  // under Data2
    std::int32_t lockedRecord;  // held by another program past the retries; 0 for none
    std::function<void(const std::string& path)> damage;
  } cases[] = {
      {"the record of the invoice amount held", "SPRINT.QVX", SprintRec_Item + 104, {}},
      {"the ruled lines' first record held", "SPRINT.QVX", SprintRec_Keisen, {}},
      {"the printer's name held", "SPRINT2.QVX", Sprint2Rec_PrinterName, {}},
      {"SPRINT cut short at a block's end", "SPRINT.QVX", 0,
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 4096), 0); }},
      // No layout at all, as a start that could not write the standard one leaves it: every item
      // reads blank, so each invoice would go out as an empty sheet.
      {"SPRINT empty", "SPRINT.QVX", 0, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
      // PosX of the customer's name (item 53, record 103), at byte 70 of the record.
      {"the customer's name placed at no number", "SPRINT.QVX", 0,
       [](const std::string& p) {
         std::string all = testsupport::readFileBytes(p);
         const float nan = std::numeric_limits<float>::quiet_NaN();
         all.replace(102 * 256 + 70, 4, std::string(reinterpret_cast<const char*>(&nan), 4));
         testsupport::writeFileBytes(p, all);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    twoCustomersWithASlipEach();
    const std::string path = f.prog + "/Data2/" + c.file;
    std::optional<testsupport::Child> holder;
    if (c.lockedRecord) {
      holder.emplace(testsupport::startChild("invoiceHoldRecord", {path, std::to_string(c.lockedRecord), "256"}));
      ASSERT_TRUE(holder->waitForLine("locked"));
    }
    if (c.damage) c.damage(path);
    boxes.shown.clear();
    const RunOutcome out = run();
    if (holder) {
      holder->say("go");
      EXPECT_EQ(holder->wait(), 0);
    }
    EXPECT_EQ(out.end, RunOutcome::End::Failed);
    EXPECT_TRUE(f.page->documents.empty());
    expectOnlyBox(boxes, damaged, plat::MsgIcon::Critical);
    // Free again, a held layout prints.
    if (holder) {
      boxes.shown.clear();
      EXPECT_EQ(run().end, RunOutcome::End::Finished);
      EXPECT_EQ(f.page->documents.size(), 2u);
    }
  }
}

TEST(InvoiceRun, PaperFromPrinterRecordAndNumbersCutAtTheEdge) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  InvoiceFolder::add({});
  InvoiceFolder::save({});
  Typ_PrintText name;
  name.Text = "Invoice-Printer";
  ASSERT_TRUE(Fnc_WriteSeikyuText(Sprint2Rec_PrinterName, name));
  struct Case {
    std::uint8_t flag;
    float w, h;
    double wantW, wantH;
  } cases[] = {
      {1, 8.5f, 14.0f, 8.5, 14.0},     // the stored size
      {0, 8.5f, 14.0f, 8.27, 11.69},   // switch off: the printer's paper
      {1, 0.0f, 14.0f, 8.27, 11.69},   // no size a printer can take: the printer's paper
      {1, 8.5f, -2.0f, 8.27, 11.69},
  };
  for (const Case& c : cases) {
    Typ_SeikyuLayout paper;
    paper.Flag[0] = c.flag;
    paper.Value[0] = c.w;
    paper.Value[1] = c.h;
    ASSERT_TRUE(Fnc_WriteSeikyuLayout(SprintRec_Printer, paper));
    f.page->documents.clear();
    EXPECT_EQ(run().end, RunOutcome::End::Finished);
    ASSERT_EQ(f.page->documents.size(), 1u);
    EXPECT_EQ(doc(f, 0).printer, "Invoice-Printer");
    EXPECT_NEAR(doc(f, 0).paperWidth, c.wantW, 1e-3);
    EXPECT_NEAR(doc(f, 0).paperHeight, c.wantH, 1e-3);
  }
  // The page total placed where it would run over the paper's right edge prints nothing, and the
  // run reports the customer instead of finishing quietly.
  InvoiceFolder::changeItem(201, [](Typ_SeikyuLayout& r) { r.PosX = 110; });
  f.page->documents.clear();
  boxes.shown.clear();
  const RunOutcome out = run();
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00001"}));
  EXPECT_FALSE(textAt(doc(f, 0), 201).has_value());
}

namespace {

// A printer on which no document can be begun (no print queue installed, no spool file to be had):
// it measures like the A4 sheet, every drawing fails, and its end of document has nothing to send.
class NoDocumentPage final : public plat::Page {
 public:
  NoDocumentPage() : sheet_(a4Sheet()) {}
  std::vector<std::string> printerNames() const override { return sheet_.printerNames(); }
  std::string defaultPrinterName() const override { return sheet_.defaultPrinterName(); }
  std::string printerName() const override { return sheet_.printerName(); }
  bool selectPrinter(std::string_view name) override { return sheet_.selectPrinter(name); }
  bool requestPaperSize(double w, double h) override { return sheet_.requestPaperSize(w, h); }
  bool requestPaperSize(std::string_view name) override { return sheet_.requestPaperSize(name); }
  double paperWidth() const override { return sheet_.paperWidth(); }
  double paperHeight() const override { return sheet_.paperHeight(); }
  double pageWidth() const override { return sheet_.pageWidth(); }
  double pageHeight() const override { return sheet_.pageHeight(); }
  double dotsPerInch() const override { return sheet_.dotsPerInch(); }
  bool setFont(const plat::PrintFont& font) override { return sheet_.setFont(font); }
  const plat::PrintFont& font() const override { return sheet_.font(); }
  double textWidth(std::string_view t) const override { return sheet_.textWidth(t); }
  double textHeight(std::string_view t) const override { return sheet_.textHeight(t); }
  bool drawText(double, double, std::string_view) override { return false; }
  bool drawLine(double, double, double, double, const plat::PrintPen&) override { return false; }
  bool drawBox(double, double, double, double, const plat::PrintPen&) override { return false; }
  bool fillBox(double, double, double, double, plat::PrintColor) override { return false; }
  bool newPage() override { return true; }
  bool endDocument() override { return true; }
  bool abortDocument() override { return true; }
  bool documentOpen() const override { return false; }

 private:
  plat::RecordingPage sheet_;
};

}  // namespace

// A page the printer does not take, whether it refuses the document at its end or no document can
// be begun at all: the run ends there and names the customer, never "印刷が終了しました。". The
// customers after it were never started: the clerk is told so, or would take them for printed.
TEST(InvoiceRun, PageThePrinterRefusesEndsTheRunAndIsReported) {
  const struct {
    const char* what;
    std::function<void()> install;
  } printers[] = {
      {"refused at its end",
       [] {
         plat::RecordingPage::Setup refusing = a4Sheet();
         refusing.refuseDocuments = true;
         plat::installRecordingPage(refusing);
       }},
      {"never begun", [] { plat::setPrinter(std::make_unique<NoDocumentPage>()); }},
  };
  const struct {
    const char* what;
    bool firstHasSlips;
    std::string failed;
    std::size_t started;
    std::string message;
  } customers[] = {
      {"at the first of two", true, "00001", 1,
       "印刷できなかった得意先があります。\r\n00001\r\n以降の得意先は印刷されていません。"},
      {"at the last", false, "00002", 2, "印刷できなかった得意先があります。\r\n00002"},
  };
  for (const auto& p : printers) {
    for (const auto& c : customers) {
      SCOPED_TRACE(std::string(p.what) + ", " + c.what);
      testsupport::MessageBoxRecorder boxes;
      InvoiceFolder f;
      InvoiceFolder::add({.rec = 1, .no = "00001"});
      InvoiceFolder::add({.rec = 2, .no = "00002"});
      if (c.firstHasSlips) InvoiceFolder::save({.customer = 1});
      InvoiceFolder::save({.customer = 2});
      p.install();
      Host host;
      boxes.shown.clear();
      const RunOutcome out = run("", "", &host);
      EXPECT_EQ(out.end, RunOutcome::End::Failed);
      EXPECT_EQ(out.failedCustomers, std::vector<std::string>{c.failed});
      EXPECT_EQ(host.names.size(), c.started);
      expectOnlyBox(boxes, c.message);
    }
  }
}

TEST(InvoiceRun, SlipSearchThatFailsEndsTheRunNamingTheCustomer) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  twoCustomersWithASlipEach();
  // The company-and-billing-date table cannot be read.
  const std::int16_t kept = Gbl_FileNo[SLOT_DHEADS1 + 4];
  Gbl_FileNo[SLOT_DHEADS1 + 4] = 0;
  boxes.shown.clear();
  const RunOutcome out = run();
  Gbl_FileNo[SLOT_DHEADS1 + 4] = kept;
  EXPECT_EQ(out.end, RunOutcome::End::Failed);
  EXPECT_EQ(out.failedCustomers, (std::vector<std::string>{"00001"}));
  EXPECT_TRUE(f.page->documents.empty());
  expectOnlyBox(boxes, "印刷できなかった得意先があります。\r\n00001\r\n以降の得意先は印刷されていません。");
}

// A ledger that a crashed rebuild left marked (the mark alone, or the real slip key rebuild stopped
// at the billing-date check file, its tables emptied): the run says the search keys are damaged,
// once, instead of reporting a failed list, naming every customer or finding no slips, and prints
// nothing. Mended (the mark taken away, or the rebuild run to its end), both invoices print.
TEST(InvoiceRun, MarkedLedgerSaysTheKeysAreDamagedAndPrintsNothing) {
  const struct {
    const char* what;
    idx::Ledger ledger;
    bool rebuildStopped;
    RunOutcome::End end;
  } cases[] = {
      {"customers", idx::Ledger::Customers, false, RunOutcome::End::ListFailed},
      {"slips", idx::Ledger::Slips, false, RunOutcome::End::Failed},
      {"slips, key rebuild stopped", idx::Ledger::Slips, true, RunOutcome::End::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    twoCustomersWithASlipEach();
    if (c.rebuildStopped) testsupport::leaveSlipKeyRebuildStopped();
    else testsupport::leaveRebuildMark(c.ledger);
    boxes.shown.clear();
    const RunOutcome out = run();
    EXPECT_EQ(out.end, c.end);
    EXPECT_TRUE(out.failedCustomers.empty());
    EXPECT_TRUE(f.page->documents.empty());
    expectOnlyBox(boxes, testsupport::kKeysDamaged, plat::MsgIcon::Critical);
    if (c.rebuildStopped) testsupport::runSlipKeyRebuild();
    else ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(c.ledger)));
    EXPECT_EQ(run().end, RunOutcome::End::Finished);
    EXPECT_EQ(f.page->documents.size(), 2u);
  }
}

// A slip record past the end of its file reads as a blank one: a slip the billing-date table names
// past the end of the header file would add nothing to the invoice amount and print no line, and a
// line its header names past the end of the line file would print blank under an amount that
// counts it. The customer gets no invoice and is named at the end, as for a slip that cannot be
// read; the customers before and after are printed.
TEST(InvoiceRun, SlipPastTheEndOfItsFilesGetsTheCustomerNoInvoice) {
  const struct {
    const char* what;
    std::function<void(std::int32_t)> damage;
  } cases[] = {
      {"a line past the line file",
       [](std::int32_t rec) {
         Typ_DenpyoHead head;
         ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, head));
         head.MeisaiRecNo[1] = 500;
         ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));
       }},
      {"a slip past the header file",
       [](std::int32_t rec) {
         std::int64_t pos = 0;
         ASSERT_TRUE(idx::positionOf(idx::slipTable(4, false), rec, pos));
         Typ_DenpyoSearch e;
         ASSERT_TRUE(records::readAt(SLOT_DHEADS1 + 4, pos, e));
         ASSERT_EQ(e.RecNo, rec);
         e.RecNo = 60000;
         ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, e));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    threeCustomers();
    InvoiceFolder::save({.customer = 1});
    InvoiceFolder::save({.customer = 2});
    c.damage(InvoiceFolder::save({.customer = 2, .lines = lines(2)}));
    InvoiceFolder::save({.customer = 3});
    boxes.shown.clear();
    const RunOutcome out = run();
    expectOnlyTheSecondCustomerNamed(f, boxes, out);
  }
}

// A customer-number entry naming a customer the customer files do not hold whole (a damaged entry,
// an invoice record lost from the second file): read, the customer would be blank, and its slips
// would go out on an invoice without name or address, in cost amounts and without tax. The run ends
// there as at a customer that cannot be read, and says so.
TEST(InvoiceRun, CustomerPastTheEndOfTheCustomerFilesEndsTheRunAndSaysSo) {
  const struct {
    const char* what;
    bool firstFileHolds;  // the customer's first record is there, its invoice record is not
  } cases[] = {{"past both files", false}, {"past the invoice records", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    InvoiceFolder::add({.rec = 1, .no = "00001", .name = "甲"});
    InvoiceFolder::add({.rec = 2, .no = "00003", .name = "丙"});
    // The entry goes in for record 3 (the count raised for it and set back), then names the lost one.
    const std::int32_t lost = c.firstFileHolds ? 3 : 50;
    if (c.firstFileHolds) {
      Typ_Tokuisaki t;
      t.TokuisakiNo = "00002";
      t.CompanyName = "乙";
      ASSERT_TRUE(records::writeAt(SLOT_TOKUI, lost, t));
    }
    Typ_Kanri count = InvoiceFolder::kanri(KanriRec_Tokuisaki);
    const Typ_Kanri kept = count;
    count.Value1[0] = 3;
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Tokuisaki, count));
    Typ_TokuisakiSearch e;
    e.KeyText = "00002";
    e.RecNo = 3;
    e.CompanyName = "乙";
    const idx::Table numbers = idx::customerTable(0, false);
    ASSERT_TRUE(idx::insert(numbers, codec::encode(e)));
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Tokuisaki, kept));
    std::int64_t pos = 0;
    ASSERT_TRUE(idx::positionOf(numbers, 3, pos));
    ASSERT_TRUE(records::readAt(numbers.tableSlot, pos, e));
    e.RecNo = lost;
    ASSERT_TRUE(records::writeAt(numbers.tableSlot, pos, e));
    for (std::int32_t customer : {1, lost, 2}) InvoiceFolder::save({.customer = customer});
    Host host;
    boxes.shown.clear();
    const RunOutcome out = run("", "", &host);
    EXPECT_EQ(out.end, RunOutcome::End::Failed);
    EXPECT_EQ(host.names, (std::vector<std::string>{"甲"}));
    EXPECT_EQ(f.page->documents.size(), 1u);
    expectOnlyBox(boxes, "得意先の読込みに失敗しました。\r\n以降の得意先は印刷されていません。", plat::MsgIcon::Critical);
  }
}

// A billing-date entry whose record number names another customer's slip, or a slip of another
// billing date, or a header marked deleted under an entry that is not (a damaged table, or a slip
// deleted on another PC during the run): read as it stood, that slip went out on this customer's
// invoice, counted in its amount, under "印刷が終了しました。". One naming another slip of the
// customer and day put that slip on the invoice twice and counted it twice. The customer gets no invoice and is
// named at the end, as for a slip that cannot be read; the others are printed with their own slips.
TEST(InvoiceRun, EntryNamingASlipOfAnotherCustomerOrDateGetsTheCustomerNoInvoice) {
  enum class Names { OtherCustomer, OtherDate, DeletedHeader, SameCustomerAndDay };
  const struct {
    const char* what;
    Names names;
  } cases[] = {{"another customer's slip", Names::OtherCustomer},
               {"a slip of another billing date", Names::OtherDate},
               {"a slip whose header is marked deleted", Names::DeletedHeader},
               {"another slip of the customer and day", Names::SameCustomerAndDay}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    threeCustomers();
    InvoiceFolder::save({.customer = 1});
    const std::int32_t damaged = InvoiceFolder::save({.customer = 2, .lines = lines(2)});
    const std::int32_t third = InvoiceFolder::save({.customer = 3, .lines = lines(1, 7)});
    const std::int32_t later = InvoiceFolder::save({.customer = 2, .billing = "20090331", .lines = lines(1, 9)});
    const std::int32_t sibling =
        c.names == Names::SameCustomerAndDay ? InvoiceFolder::save({.customer = 2, .lines = lines(1, 5)}) : 0;
    if (c.names == Names::DeletedHeader) {
      Typ_DenpyoHead head;
      ASSERT_TRUE(Fnc_ReadDenpyoHead(damaged, head));
      head.DelFlag = 1;
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, damaged, head));
    } else {
      std::int64_t pos = 0;
      ASSERT_TRUE(idx::positionOf(idx::slipTable(4, false), damaged, pos));
      Typ_DenpyoSearch e;
      ASSERT_TRUE(records::readAt(SLOT_DHEADS1 + 4, pos, e));
      ASSERT_EQ(e.RecNo, damaged);
      e.RecNo = c.names == Names::OtherCustomer ? third : c.names == Names::OtherDate ? later : sibling;
      ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, e));
    }
    boxes.shown.clear();
    const RunOutcome out = run();
    expectOnlyTheSecondCustomerNamed(f, boxes, out);
  }
}

// A header that names no line (a damaged header: the slip save refuses a slip without lines) still
// carries its total. The customer's only slip, it gave the customer no page at all, so an amount
// billed on the date went out on no invoice under "印刷が終了しました。"; beside another slip, it
// counted in the amount with no line to show for it. The customer gets no invoice and is named.
TEST(InvoiceRun, HeaderNamingNoLineGetsTheCustomerNoInvoice) {
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "the customer's only slip" : "beside another slip");
    testsupport::MessageBoxRecorder boxes;
    InvoiceFolder f;
    threeCustomers();
    InvoiceFolder::save({.customer = 1});
    if (!alone) InvoiceFolder::save({.customer = 2});
    const std::int32_t damaged = InvoiceFolder::save({.customer = 2, .lines = lines(2)});
    InvoiceFolder::save({.customer = 3});
    Typ_DenpyoHead head;
    ASSERT_TRUE(Fnc_ReadDenpyoHead(damaged, head));
    head.MeisaiRecNo = {};
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, damaged, head));
    boxes.shown.clear();
    const RunOutcome out = run();
    expectOnlyTheSecondCustomerNamed(f, boxes, out);
  }
}

// A header naming a line record marked deleted (a damaged header: a save marks the lines it drops
// and never names them again) billed the dropped line on the invoice under "印刷が終了しました。".
// The customer gets no invoice and is named.
TEST(InvoiceRun, HeaderNamingADeletedLineGetsTheCustomerNoInvoice) {
  testsupport::MessageBoxRecorder boxes;
  InvoiceFolder f;
  threeCustomers();
  InvoiceFolder::save({.customer = 1});
  const std::int32_t damaged = InvoiceFolder::save({.customer = 2, .lines = lines(2)});
  InvoiceFolder::save({.customer = 3});
  Typ_DenpyoHead head;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(damaged, head));
  Typ_DenpyoMeisai line;
  ASSERT_TRUE(records::readAt(SLOT_DMEISAI, head.MeisaiRecNo[1], line));
  line.DelFlag = 1;
  ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, head.MeisaiRecNo[1], line));
  boxes.shown.clear();
  const RunOutcome out = run();
  expectOnlyTheSecondCustomerNamed(f, boxes, out);
}
