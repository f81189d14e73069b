// 65,534 rows of 52 columns, the most an export writes, through the workbook writer core (block
// of six, cell model, widths, save) against libxlsxwriter writing the same cells with the same
// column formats in a bare loop. Workloads: best (all numbers), realistic (a slip line: texts,
// dates, quantities and amounts), worst (every cell a 25-character Japanese text).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "export/xls_writer.h"
#include "platform/gui/desktop.h"

namespace {

constexpr int kRows = 65534;
constexpr int kCols = 52;

struct Workload {
  const char* name;
};
const Workload kWorkloads[] = {{"best: numbers"}, {"realistic: slip lines"}, {"worst: long Japanese texts"}};

std::string folder() {
  static std::string f = [] {
    char tmpl[] = "/tmp/export-bench-XXXXXX";
    return std::string(::mkdtemp(tmpl));
  }();
  return f;
}

// Column c of workload w: its local format and the value of row r.
const char* formatOf(int w, int c) {
  if (w == 0) return c % 2 ? xls::kFormatYen : xls::kFormatWhole;
  if (w == 2) return xls::kFormatText;
  return c < 27 ? xls::kFormatText : (c % 3 == 0 ? xls::kFormatYen : xls::kFormatWhole);
}
xls::XlsValue valueOf(int w, int r, int c) {
  if (w == 0 || (w == 1 && c >= 27)) return c % 2 ? xls::XlsValue::ofCurrency(r * 1.25 + c) : xls::XlsValue::ofNumber(r + c);
  if (w == 2) return xls::XlsValue::ofText("特選りんごジュース果汁百パーセント無添加詰め合わせ" + std::to_string(r % 10));
  static const char* texts[] = {"見本商事", "本店", "00001234", "2026/12/12", "りんご", "L", "ケース"};
  return xls::XlsValue::ofText(texts[(r + c) % 7]);
}

void clearFolder() {
  for (const auto& e : std::filesystem::directory_iterator(folder())) std::filesystem::remove(e.path());
}

void BM_ExportThroughWriterCore(benchmark::State& state) {
  const int w = int(state.range(0));
  plat::sheet::setDocumentsFolder(folder());
  plat::setDesktopHook([](const plat::DesktopCall&) { return true; });
  std::vector<xls::XlsColumn> cols;
  for (int c = 0; c < kCols; ++c) cols.push_back({"列" + std::to_string(c + 1), formatOf(w, c)});
  for (auto _ : state) {
    xls::XlsWriter x;
    x.start("出力", cols);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) x.put(c, valueOf(w, r, c));
      x.rowComplete(r == kRows - 1);
    }
    x.fitColumns();
    if (!x.Fnc_XlsShow()) state.SkipWithError(x.failureReason().c_str());
    x.Fnc_XlsClose(true);
    state.PauseTiming();
    clearFolder();
    state.ResumeTiming();
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(state.iterations() * kRows), benchmark::Counter::kIsRate);
  plat::setDesktopHook({});
}

void BM_SameCellsThroughLibxlsxwriter(benchmark::State& state) {
  const int w = int(state.range(0));
  for (auto _ : state) {
    lxw_workbook* wb = workbook_new((folder() + "/bare.xlsx").c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "出力");
    std::vector<lxw_format*> formats;
    for (int c = 0; c < kCols; ++c) {
      lxw_format* f = workbook_add_format(wb);
      format_set_num_format(f, xls::xlsxNumberFormat(formatOf(w, c)).c_str());
      formats.push_back(f);
      worksheet_set_column(ws, c, c, LXW_DEF_COL_WIDTH, f);
      worksheet_write_string(ws, 0, c, ("列" + std::to_string(c + 1)).c_str(), nullptr);
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        xls::XlsValue v = valueOf(w, r, c);
        if (v.kind == xls::XlsValue::Kind::Text) worksheet_write_string(ws, r + 1, c, v.text.c_str(), formats[c]);
        else worksheet_write_number(ws, r + 1, c, v.number, formats[c]);
      }
    workbook_close(wb);
    state.PauseTiming();
    clearFolder();
    state.ResumeTiming();
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(state.iterations() * kRows), benchmark::Counter::kIsRate);
}

#define EXPORT_BENCH(fn, w) \
  BENCHMARK(fn)->ArgName("workload")->Arg(w)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
EXPORT_BENCH(BM_ExportThroughWriterCore, 0);
EXPORT_BENCH(BM_SameCellsThroughLibxlsxwriter, 0);
EXPORT_BENCH(BM_ExportThroughWriterCore, 1);
EXPORT_BENCH(BM_SameCellsThroughLibxlsxwriter, 1);
EXPORT_BENCH(BM_ExportThroughWriterCore, 2);
EXPORT_BENCH(BM_SameCellsThroughLibxlsxwriter, 2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper reporter("rows_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int w = 0; w < 3; ++w) {
    const std::string arg = "workload:" + std::to_string(w);
    const double ours = reporter.median("BM_ExportThroughWriterCore/" + arg),
                 bare = reporter.median("BM_SameCellsThroughLibxlsxwriter/" + arg);
    if (ours > 0 && bare > 0)
      std::printf("%s: %.0f rows/s against %.0f through libxlsxwriter alone: %.2f times the time (goal <= 1.3)\n",
                  kWorkloads[w].name, ours, bare, bare / ours);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}
