// The sales summary on slips saved through the slip store, in the finder's order, read back with
// openpyxl: the control breaks of the print mode with their totals, lines and decoration, the
// analysis mode's plain rows, the amount rules, the row limit and the reads that stop a run.
#include "export/lindquave/summary_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "export/sales_finder.h"
#include "tests/export/lindquave/summary_folder.h"
#include "tests/export/xlsx_readback.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using lindquavetest::SummaryFolder;

// What a cell shows: a date as yyyy/mm/dd, a number as its value, a text as it is, "" when empty.
QString shown(const QJsonObject& book, const std::string& address) {
  const QJsonObject c = exporttest::cellOf(book, address.c_str());
  const QJsonValue v = c["v"];
  if (v.isNull() || v.isUndefined()) return {};
  if (c["t"].toString() == "d") return v.toString().left(10).replace('-', '/');
  if (v.isDouble()) return QString::number(v.toDouble(), 'f', 0);
  return v.toString();
}

using Row = std::array<const char*, 4>;

class SummaryWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two shops of one company and a shop of another; the shops' invoice amount settings differ.
    SummaryFolder::customer(1, "丸山商事", "本店", 1);
    SummaryFolder::customer(2, "丸山商事", "支店", 0);
    SummaryFolder::customer(3, "青木物産", "駅前店", 2);
    SummaryFolder::slip(1, "20090227", 1000, 2000);                  // sale 2000
    SummaryFolder::slip(1, "20090227", 1000, 3000, "", "3500");      // corrected sale 3500
    SummaryFolder::slip(2, "20090227", 700, 9000, "abc", "");        // cost; the corrected text is no number
    SummaryFolder::slip(3, "20090227", 100, 400);                    // any setting but 0: sale
    SummaryFolder::slip(2, "20090228", 500, 8000, "600", "");        // corrected cost 600
    SummaryFolder::slip(1, "20090228", 300, 900);                    // sale 900
    boxes.shown.clear();
  }

  // The run as the window drives it; the saved file's path, empty when nothing was shown.
  std::string run(const std::string& company, bool printMode) {
    std::vector<UriageSlip> slips;
    std::int32_t count = 0;
    EXPECT_TRUE(Fnc_SearchUriageDenpyo(company, company, "2009/02/01", "2009/02/28", slips, count));
    xls::UriageWriter w;
    EXPECT_TRUE(w.Fnc_UriageXlsOpen("売上集計表20090301120000", printMode));
    for (std::int32_t k = 0; k < count; ++k)
      EXPECT_TRUE(w.Fnc_UriageXlsPutDenpyo(slips[std::size_t(k)], k == 0, k == count - 1)) << k;
    EXPECT_TRUE(w.Fnc_UriageXlsNextRow(true));
    if (printMode) { EXPECT_TRUE(w.Fnc_UriageXlsDecorate()); }
    EXPECT_TRUE(w.Fnc_UriageXlsFinish()) << w.core().failureReason();
    const std::string path = w.core().savedPath();
    w.Fnc_XlsClose(true);
    return path;
  }

  void expectRows(const QJsonObject& book, const std::vector<Row>& rows) {
    EXPECT_EQ(book["rows"].toInt(), int(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < 4; ++c) {
        const std::string address = std::string(1, char('A' + c)) + std::to_string(r + 2);
        EXPECT_EQ(shown(book, address), QString::fromUtf8(rows[r][std::size_t(c)])) << address;
      }
  }

  SummaryFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(SummaryWriter, PrintModeBreaksByCompanyDateAndShopWithTotalsLinesAndDecoration) {
  const std::string path = run("丸山商事", true);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(folder.opened, std::vector<std::string>{path});
  const QJsonObject book = exporttest::readBack(path);
  ASSERT_FALSE(book.isEmpty());
  EXPECT_EQ(book["sheets"].toArray()[0].toString(), "売上集計表20090301120000");
  expectRows(book, {{"丸山商事", "2009/02/27", "本店", "5500"},
                    {"", "", "支店", "700"},
                    {"", "", "合　計", "6200"},
                    {"", "2009/02/28", "本店", "900"},
                    {"", "", "支店", "600"},
                    {"", "", "合　計", "1500"},
                    {"", "合　計", "", "7700"},
                    {"総　合　計", "", "", "7700"}});

  struct HeadCase {
    const char* address;
    const char* heading;
    const char* format;
    const char* align;
  } heads[] = {{"A1", "社名", "@", nullptr},
               {"B1", "〆日", "yyyy/mm/dd", nullptr},
               {"C1", "店名", "@", nullptr},
               {"D1", "金額", "#,##0", "right"}};
  for (const auto& h : heads) {
    const QJsonObject c = exporttest::cellOf(book, h.address);
    EXPECT_EQ(c["v"].toString().toStdString(), h.heading);
    EXPECT_EQ(c["h"].toString().toStdString(), h.align ? h.align : "") << h.address;
    EXPECT_EQ(c["top"].toString(), "thin") << h.address;
    // The column's format holds in its data rows.
    EXPECT_EQ(exporttest::cellOf(book, (std::string(1, h.address[0]) + "5").c_str())["fmt"].toString().toStdString(),
              h.format)
        << h.address;
  }
  EXPECT_EQ(exporttest::cellOf(book, "B2")["t"].toString(), "d") << "a billing date is a date";
  EXPECT_EQ(exporttest::cellOf(book, "D2")["t"].toString(), "n");

  // The line above each row: thin under the headings, hairlines between shops, thin from the
  // first key written and above the totals, the grand total closed below.
  struct LineCase {
    int row;
    const char* tops[4];
  } lines[] = {{2, {"thin", "thin", "thin", "thin"}}, {3, {"", "", "hair", "hair"}},
               {4, {"", "", "thin", "thin"}},         {5, {"", "thin", "thin", "thin"}},
               {6, {"", "", "hair", "hair"}},         {7, {"", "", "thin", "thin"}},
               {8, {"", "thin", "thin", "thin"}},     {9, {"thin", "thin", "thin", "thin"}}};
  for (const auto& l : lines)
    for (int c = 0; c < 4; ++c) {
      const std::string address = std::string(1, char('A' + c)) + std::to_string(l.row);
      EXPECT_EQ(exporttest::cellOf(book, address.c_str())["top"].toString().toStdString(), l.tops[c]) << address;
    }
  for (const char* a : {"A9", "B9", "C9", "D9"}) EXPECT_EQ(exporttest::cellOf(book, a)["bottom"].toString(), "thin") << a;

  // Every cell of the sheet, empty ones included, in the print font, centred vertically; the
  // billing dates left-aligned; rows 18 points; row 1 the print title; no gridlines.
  for (const char* a : {"A1", "D1", "A3", "C5", "B6", "D9"}) {
    const QJsonObject c = exporttest::cellOf(book, a);
    EXPECT_EQ(c["font"].toString(), "ＭＳ 明朝") << a;
    EXPECT_EQ(c["size"].toDouble(), 11) << a;
    EXPECT_EQ(c["vert"].toString(), "center") << a;
  }
  for (const char* a : {"B2", "B5", "B8"}) EXPECT_EQ(exporttest::cellOf(book, a)["h"].toString(), "left") << a;
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(book["heights"].toObject()[QString::number(r)].toDouble(), 18) << r;
  EXPECT_EQ(book["titles"].toString(), "$1:$1");
  EXPECT_FALSE(book["gridlines"].toBool());
  EXPECT_TRUE(boxes.shown.empty());
  // Widths from the Shift-JIS bytes of the longest shown text plus one: dates as yyyy/mm/dd,
  // amounts with their thousands separator.
  const QJsonObject widths = book["widths"].toObject();
  EXPECT_NEAR(widths["A"].toDouble(), 10 + 1, 0.8);  // 総　合　計
  EXPECT_NEAR(widths["B"].toDouble(), 10 + 1, 0.8);  // 2009/02/27
  EXPECT_NEAR(widths["C"].toDouble(), 6 + 1, 0.8);   // 合　計
  EXPECT_NEAR(widths["D"].toDouble(), 5 + 1, 0.8);   // 7,700
}

TEST_F(SummaryWriter, BreaksFollowTheFinderOrderAndTheAnalysisModeRepeatsEveryKey) {
  // Every company: on the 27th 丸山 then 青木, on the 28th 丸山 again, so 丸山 gets two company
  // totals and its name written again on the second day.
  const QJsonObject print = exporttest::readBack(run("", true));
  expectRows(print, {{"丸山商事", "2009/02/27", "本店", "5500"},
                     {"", "", "支店", "700"},
                     {"", "", "合　計", "6200"},
                     {"", "合　計", "", "6200"},
                     {"青木物産", "2009/02/27", "駅前店", "400"},
                     {"", "", "合　計", "400"},
                     {"", "合　計", "", "400"},
                     {"丸山商事", "2009/02/28", "本店", "900"},
                     {"", "", "支店", "600"},
                     {"", "", "合　計", "1500"},
                     {"", "合　計", "", "1500"},
                     {"総　合　計", "", "", "8100"}});

  const QJsonObject analysis = exporttest::readBack(run("", false));
  expectRows(analysis, {{"丸山商事", "2009/02/27", "本店", "5500"},
                        {"丸山商事", "2009/02/27", "支店", "700"},
                        {"青木物産", "2009/02/27", "駅前店", "400"},
                        {"丸山商事", "2009/02/28", "本店", "900"},
                        {"丸山商事", "2009/02/28", "支店", "600"}});
  // No lines, no decoration, gridlines on.
  for (const char* a : {"A1", "C3", "D4", "A6"}) {
    const QJsonObject c = exporttest::cellOf(analysis, a);
    EXPECT_EQ(c["top"].toString(), "") << a;
    EXPECT_NE(c["font"].toString(), "ＭＳ 明朝") << a;
    EXPECT_NE(c["vert"].toString(), "center") << a;
  }
  EXPECT_TRUE(analysis["heights"].toObject().isEmpty());
  EXPECT_TRUE(analysis["gridlines"].toBool());
  EXPECT_EQ(analysis["titles"].toString(), "");
  // Both files of the same second were kept, the second under its own name.
  EXPECT_EQ(folder.files(), (std::vector<std::string>{"売上集計表20090301120000 (2).xlsx", "売上集計表20090301120000.xlsx"}));
}

TEST_F(SummaryWriter, OneSlipGivesItsShopRowAndTheThreeTotals) {
  SummaryFolder::customer(4, "単独商会", "本店", 1);
  SummaryFolder::slip(4, "20090310", 10, 20);
  std::vector<UriageSlip> slips;
  std::int32_t count = 0;
  ASSERT_TRUE(Fnc_SearchUriageDenpyo("単独商会", "単独商会", "2009/03/10", "2009/03/10", slips, count));
  ASSERT_EQ(count, 1);
  for (bool printMode : {true, false}) {
    xls::UriageWriter w;
    ASSERT_TRUE(w.Fnc_UriageXlsOpen("表", printMode));
    ASSERT_TRUE(w.Fnc_UriageXlsPutDenpyo(slips[0], true, true));
    ASSERT_TRUE(w.Fnc_UriageXlsNextRow(true));
    EXPECT_EQ(w.core().Gbl_XlsDoneCount, printMode ? 4 : 1);
    EXPECT_EQ(w.core().book()->rowCount(), printMode ? 5 : 2);
    w.Fnc_XlsClose(false);
  }
  EXPECT_TRUE(folder.files().empty());
}

TEST_F(SummaryWriter, TheRowForSheetRow65535StopsTheRunWithTheLimitMessage) {
  // Two shops of one day fed in turn: every slip after the first closes a shop row.
  SummaryFolder::customer(5, "行数商事", "甲店", 1);
  SummaryFolder::customer(6, "行数商事", "乙店", 1);
  const UriageSlip a = SummaryFolder::listed(SummaryFolder::slip(5, "20090401", 1, 1)),
                   b = SummaryFolder::listed(SummaryFolder::slip(6, "20090401", 1, 1));
  for (bool printMode : {false, true}) {
    SCOPED_TRACE(printMode);
    boxes.shown.clear();
    xls::UriageWriter w;
    ASSERT_TRUE(w.Fnc_UriageXlsOpen("上限", printMode));
    // Slip k closes row k + 1 (sheet row k + 1); the 65534th call closes the row for sheet row 65535.
    std::int32_t k = 0;
    for (; k <= 65534; ++k)
      if (!w.Fnc_UriageXlsPutDenpyo(k % 2 ? b : a, k == 0, false)) break;
    EXPECT_EQ(k, 65534);
    EXPECT_TRUE(w.rowLimitReached());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, xls::kMsgRowLimit);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_FALSE(w.Fnc_UriageXlsPutDenpyo(a, false, true)) << "the run is over";
    // The rows that fit reach the sheet; nothing lies past row 65534.
    ASSERT_TRUE(w.Fnc_UriageXlsNextRow(true));
    const plat::sheet::Workbook& book = *w.core().book();
    EXPECT_EQ(book.rowCount(), 65534);
    ASSERT_TRUE(book.cell(65533, 2));
    EXPECT_EQ(book.cell(65533, 2)->text, "甲店");  // sheet row 65534: the shop of slip 65532
    w.Fnc_XlsClose(false);
  }
}

TEST_F(SummaryWriter, ASlipThatCannotBeReadStopsTheRunWithoutAMessage) {
  std::vector<UriageSlip> slips;
  std::int32_t count = 0;
  ASSERT_TRUE(Fnc_SearchUriageDenpyo("", "", "2009/02/01", "2009/02/28", slips, count));
  xls::UriageWriter w;
  ASSERT_TRUE(w.Fnc_UriageXlsOpen("表", true));
  ASSERT_TRUE(w.Fnc_UriageXlsPutDenpyo(slips[0], true, false));
  ASSERT_EQ(::truncate(Gbl_DheadPath.c_str(), 0), 0);
  EXPECT_FALSE(w.Fnc_UriageXlsPutDenpyo(slips[1], false, false));
  EXPECT_FALSE(w.rowLimitReached());
  w.Fnc_XlsClose(false);
  EXPECT_TRUE(boxes.shown.empty());
}

// A header naming a customer the customer files do not hold (a damaged header, or keys that led
// the finder to it): read, the customer would be blank records, and the slip's amount would be
// summed under an empty company and shop name, in every total, as if it were a customer's sales.
TEST_F(SummaryWriter, ASlipWhoseCustomerLiesPastTheCustomerFilesStopsTheRun) {
  const std::int32_t rec = SummaryFolder::slip(1, "20090301", 100, 200);
  Typ_DenpyoHead head;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, head));
  head.TokuisakiRecNo = 50;
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));
  boxes.shown.clear();
  xls::UriageWriter w;
  ASSERT_TRUE(w.Fnc_UriageXlsOpen("表", true));
  EXPECT_FALSE(w.Fnc_UriageXlsPutDenpyo(SummaryFolder::listed(rec), true, true));
  EXPECT_EQ(w.core().book()->rowCount(), 1) << "no row put";
  w.Fnc_XlsClose(false);
  EXPECT_TRUE(boxes.shown.empty());
}

// Slip totals of a damaged slip file that no sum can hold: the run stops as for a slip it cannot
// take, rather than write a shop row, total or grand total that wrapped round to another amount.
TEST_F(SummaryWriter, SumsPastAnyAmountStopTheRun) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() - 5;
  SummaryFolder::customer(7, "過大商事", "甲店", 1);
  SummaryFolder::customer(8, "過大商事", "乙店", 1);
  const struct {
    const char* what;
    std::vector<std::int64_t> raws;  // the sale totals of the slips, fed in this order
    std::vector<std::int32_t> shops;
  } cases[] = {
      {"one shop", {kHuge, kHuge}, {7, 7}},
      {"two shops: the date, company and grand totals", {kHuge, kHuge}, {7, 8}},
      {"below any amount", {-kHuge, -kHuge}, {7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UriageSlip> slips;
    for (std::size_t k = 0; k < c.raws.size(); ++k) {
      const std::int32_t rec = SummaryFolder::slip(c.shops[k], "20090501", 1, 1);
      Typ_DenpyoHead head;
      ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, head));
      head.TotalBaika.raw = c.raws[k];
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));
      slips.push_back(SummaryFolder::listed(rec));
    }
    boxes.shown.clear();
    xls::UriageWriter w;
    ASSERT_TRUE(w.Fnc_UriageXlsOpen("過大", true));
    EXPECT_TRUE(w.Fnc_UriageXlsPutDenpyo(slips[0], true, false));
    EXPECT_FALSE(w.Fnc_UriageXlsPutDenpyo(slips[1], false, true));
    EXPECT_FALSE(w.rowLimitReached());
    EXPECT_TRUE(boxes.shown.empty());
    w.Fnc_XlsClose(false);
  }
}

// A billing-date entry naming another customer's slip or a slip of another billing date (a damaged
// table), or a header marked deleted under an entry that is not (a damaged table, or a slip deleted
// on another PC during the run): read as it stood, the slip was summed under the wrong company or
// date, or twice, or after its deletion, and the workbook went out under 出力が終了しました。. The
// run stops at that slip as at one it cannot read, without a message of the writer's own.
TEST_F(SummaryWriter, ASlipItsBillingDateEntryDoesNotPromiseStopsTheRun) {
  // 丸山商事's summary: a slip that comes in its list only through the damaged entry (a slip listed
  // twice fails the search before the run).
  const std::int32_t damaged = SummaryFolder::slip(2, "20090226", 10, 20);
  const std::int32_t other = SummaryFolder::slip(3, "20090226", 30, 40);
  const std::int32_t outside = SummaryFolder::slip(2, "20090315", 70, 80);
  std::int64_t pos = 0;
  ASSERT_TRUE(idx::positionOf(idx::slipTable(4, false), damaged, pos));
  Typ_DenpyoSearch entry;
  ASSERT_TRUE(records::readAt(SLOT_DHEADS1 + 4, pos, entry));
  ASSERT_EQ(entry.RecNo, damaged);
  Typ_DenpyoHead head;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(damaged, head));
  const struct {
    const char* what;
    std::int32_t names;  // the slip the damaged entry names; 0: the header is marked deleted
  } cases[] = {{"another company's slip of the day", other},
               {"the customer's slip of a day after the range", outside},
               {"a header marked deleted", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Typ_DenpyoSearch e = entry;
    Typ_DenpyoHead h = head;
    if (c.names != 0) e.RecNo = c.names;
    else h.DelFlag = 1;
    ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, e));
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, damaged, h));
    std::vector<UriageSlip> slips;
    std::int32_t count = 0;
    ASSERT_TRUE(Fnc_SearchUriageDenpyo("丸山商事", "丸山商事", "2009/02/01", "2009/02/28", slips, count));
    boxes.shown.clear();
    xls::UriageWriter w;
    ASSERT_TRUE(w.Fnc_UriageXlsOpen("表", true));
    std::int32_t k = 0;
    while (k < count && w.Fnc_UriageXlsPutDenpyo(slips[std::size_t(k)], k == 0, k == count - 1)) ++k;
    EXPECT_LT(k, count) << "the run went through";
    EXPECT_EQ(k, 0) << "the damaged entry's day comes first";
    EXPECT_FALSE(w.rowLimitReached());
    EXPECT_TRUE(boxes.shown.empty());
    w.Fnc_XlsClose(false);
    ASSERT_TRUE(records::writeAt(SLOT_DHEADS1 + 4, pos, entry));
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, damaged, head));
  }
  EXPECT_TRUE(folder.files().empty());
}

}  // namespace
