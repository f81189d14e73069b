// The largest sales summary, 65,533 rows up to the sheet's row limit, through the summary writer:
// each slip's header and customer read, the control breaks, the rows in blocks of six, a line per
// row in the print mode, the decoration, the widths and the save. Workloads: best (analysis mode,
// two shops in turn: a plain row a slip), realistic (print mode, five shops of one company and one
// of another over two billing dates: shop rows with date and company totals), worst (print mode,
// two companies in turn: every slip closes a shop, a date and a company, three lined rows).
//
// The anchor, in the same run: libxlsxwriter writing 65,533 rows of the same four columns with one
// format a column holding the font, the alignment and a line above, every row 18 points high, in a
// bare loop. What the summary costs beyond it is the reading of the slips and customers (a header
// and two customer records decoded a slip) and the rules; the sheet's lines and decoration must
// stay linear in the rows, which the worst case (three lined rows a slip) shows.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/median_reporter.h"
#include "export/lindquave/summary_writer.h"
#include "platform/core/msgbox.h"
#include "platform/gui/desktop.h"
#include "platform/sheet/workbook.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRows = xls::kUriageLastSheetRow - 1;

struct Workload {
  const char* name;
  bool printMode;
};
constexpr Workload kWorkloads[] = {{"best: analysis rows", false},
                                   {"realistic: shops with date and company totals", true},
                                   {"worst: a company break every slip", true}};

struct Fixture {
  std::unique_ptr<invoicetest::InvoiceFolder> folder;
  testsupport::TempDir docs;
  std::vector<std::vector<UriageSlip>> feeds{3};

  Fixture() {
    plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
    plat::setDesktopHook([](const plat::DesktopCall&) { return true; });
    plat::sheet::setDocumentsFolder(docs.path());
    folder = std::make_unique<invoicetest::InvoiceFolder>();
    const char* shops[] = {"本店", "駅前店", "北口店", "南口店", "東店", "本店"};
    for (std::int32_t rec = 1; rec <= 6; ++rec) {
      invoicetest::Customer c;
      c.rec = rec;
      c.no = std::to_string(10000 + rec);
      c.name = rec < 6 ? "丸山商事" : "青木物産";
      invoicetest::InvoiceFolder::add(c);
      Typ_Tokuisaki t;
      records::readAt(SLOT_TOKUI, rec, t);
      t.CompanyName = c.name;
      t.ShopName = shops[rec - 1];
      records::writeAt(SLOT_TOKUI, rec, t);
    }
    UriageSlip slip[2][7] = {};
    for (int d = 0; d < 2; ++d)
      for (std::int32_t rec = 1; rec <= 6; ++rec) {
        invoicetest::Slip s;
        s.customer = rec;
        s.billing = d == 0 ? "20261201" : "20261202";
        slip[d][rec] = {invoicetest::InvoiceFolder::save(s), rec, "00" + s.billing};
      }
    // Every feed is longer than the sheet holds: the run always ends at the row limit.
    for (int k = 0; k < 70000; ++k) {
      feeds[0].push_back(slip[0][1 + k % 2]);
      feeds[1].push_back(slip[(k / 6) % 2][1 + k % 6]);
      feeds[2].push_back(slip[0][k % 2 ? 6 : 1]);
    }
  }
  ~Fixture() {
    folder.reset();
    plat::sheet::setDocumentsFolder({});
    plat::setDesktopHook({});
    plat::setMessageBoxHook({});
  }
  void clearDocs() const {
    for (const auto& e : std::filesystem::directory_iterator(docs.path())) std::filesystem::remove(e.path());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SummaryThroughWriter(benchmark::State& state) {
  const int w = int(state.range(0));
  Fixture& f = fixture();
  const auto& feed = f.feeds[std::size_t(w)];
  for (auto _ : state) {
    xls::UriageWriter x;
    x.Fnc_UriageXlsOpen("売上集計表", kWorkloads[w].printMode);
    for (std::size_t k = 0; k < feed.size(); ++k)
      if (!x.Fnc_UriageXlsPutDenpyo(feed[k], k == 0, false)) break;
    x.Fnc_UriageXlsNextRow(true);
    if (kWorkloads[w].printMode) x.Fnc_UriageXlsDecorate();
    if (x.core().Gbl_XlsDoneCount < kRows) state.SkipWithError("the summary did not reach the row limit");
    if (!x.Fnc_UriageXlsFinish()) state.SkipWithError(x.core().failureReason().c_str());
    x.Fnc_XlsClose(true);
    state.PauseTiming();
    f.clearDocs();
    state.ResumeTiming();
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(state.iterations() * kRows), benchmark::Counter::kIsRate);
}

void BM_SameRowsThroughLibxlsxwriter(benchmark::State& state) {
  const int w = int(state.range(0));
  const bool print = kWorkloads[w].printMode;
  Fixture& f = fixture();
  for (auto _ : state) {
    lxw_workbook* wb = workbook_new((f.docs.path() + "/bare.xlsx").c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "売上集計表");
    const char* formats[] = {"@", "yyyy/mm/dd", "@", "#,##0"};
    std::vector<lxw_format*> look;
    for (int c = 0; c < 4; ++c) {
      lxw_format* fm = workbook_add_format(wb);
      format_set_num_format(fm, formats[c]);
      if (print) {
        format_set_font_name(fm, "ＭＳ 明朝");
        format_set_font_size(fm, 11);
        format_set_align(fm, LXW_ALIGN_VERTICAL_CENTER);
        format_set_top(fm, LXW_BORDER_THIN);
      }
      look.push_back(fm);
      worksheet_set_column(ws, c, c, 12, fm);
      worksheet_write_string(ws, 0, c, "見出し", look[std::size_t(c)]);
    }
    if (print) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    for (int r = 1; r <= kRows; ++r) {
      if (print) worksheet_set_row(ws, lxw_row_t(r), 18, nullptr);
      worksheet_write_string(ws, lxw_row_t(r), 0, "丸山商事", look[0]);
      worksheet_write_number(ws, lxw_row_t(r), 1, 46357, look[1]);
      worksheet_write_string(ws, lxw_row_t(r), 2, "駅前店", look[2]);
      worksheet_write_number(ws, lxw_row_t(r), 3, 4800, look[3]);
    }
    workbook_close(wb);
    state.PauseTiming();
    f.clearDocs();
    state.ResumeTiming();
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(state.iterations() * kRows), benchmark::Counter::kIsRate);
}

#define SUMMARY_BENCH(fn, w) \
  BENCHMARK(fn)->ArgName("workload")->Arg(w)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
SUMMARY_BENCH(BM_SummaryThroughWriter, 0);
SUMMARY_BENCH(BM_SameRowsThroughLibxlsxwriter, 0);
SUMMARY_BENCH(BM_SummaryThroughWriter, 1);
SUMMARY_BENCH(BM_SameRowsThroughLibxlsxwriter, 1);
SUMMARY_BENCH(BM_SummaryThroughWriter, 2);
SUMMARY_BENCH(BM_SameRowsThroughLibxlsxwriter, 2);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper reporter("rows_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int w = 0; w < 3; ++w) {
    const std::string arg = "workload:" + std::to_string(w);
    const double ours = reporter.median("BM_SummaryThroughWriter/" + arg),
                 bare = reporter.median("BM_SameRowsThroughLibxlsxwriter/" + arg);
    if (ours > 0 && bare > 0)
      std::printf("%s: %.0f rows/s against %.0f through libxlsxwriter alone: %.2f times the time\n",
                  kWorkloads[w].name, ours, bare, bare / ours);
  }
  benchmark::Shutdown();
  return 0;
}
