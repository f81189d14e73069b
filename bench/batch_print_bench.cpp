// Slips per second through the batch print run: the range found in the order-date table, the
// slips counted by type, each type's pass reading every header again, each slip printed through
// the printer page (QPrinter) into a PDF and marked printed under the slip lock, a pass's marks in
// one crash-safe write (journal and data flushed). Workloads: the best (1,000 type 1 slips of one
// line: one pass), the realistic (1,000 slips of three lines, the two types alternating: two
// passes, two documents), the worst for the search (the same range with type 2 only: every header
// read for half the slips printed) and the worst for the marks (the realistic range with both types
// set to a document a slip: 1,000 PDF documents, the marks written a group a second).
//
// The anchor, in the same run: the same slips printed directly with the print engine, type by
// type, into the same PDF page (the printer prepared as the run prepares it), with no search,
// counting or marking. Every round is a new issue: the marks of the round before are cleared
// outside the timing. Wall time (the flushes are waited for), five repetitions of each, ours and
// the anchor's interleaved in a random order (so that the other users of a shared machine weigh on
// both alike), the ratio taken of the medians; the goal: the run's own work adds under 20 %. The
// CPU time is the process's, the threads that flush the files included.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "batch_print/batch_run.h"
#include "bench/median_reporter.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/msgbox.h"
#include "platform/print/page.h"
#include "tests/batch_print/batch_folder.h"

namespace {

constexpr int kSlips = 1000;
const std::string kPdfPrinter = "PDF";

// The PDF page under a printer name, so that the run's printer check finds the stored printer.
class NamedPdfPage : public plat::Page {
 public:
  // The form's paper, as a slip printer's queue is set up: 11 x 5 inches.
  explicit NamedPdfPage(const std::string& path) : pdf_(plat::makePdfPage(path)) { pdf_->requestPaperSize(11, 5); }
  std::vector<std::string> printerNames() const override { return {kPdfPrinter}; }
  std::string defaultPrinterName() const override { return kPdfPrinter; }
  std::string printerName() const override { return kPdfPrinter; }
  bool selectPrinter(std::string_view name) override { return name == kPdfPrinter; }
  bool requestPaperSize(double w, double h) override { return pdf_->requestPaperSize(w, h); }
  bool requestPaperSize(std::string_view name) override { return pdf_->requestPaperSize(name); }
  double paperWidth() const override { return pdf_->paperWidth(); }
  double paperHeight() const override { return pdf_->paperHeight(); }
  double pageWidth() const override { return pdf_->pageWidth(); }
  double pageHeight() const override { return pdf_->pageHeight(); }
  double dotsPerInch() const override { return pdf_->dotsPerInch(); }
  bool setFont(const plat::PrintFont& f) override { return pdf_->setFont(f); }
  const plat::PrintFont& font() const override { return pdf_->font(); }
  double textWidth(std::string_view s) const override { return pdf_->textWidth(s); }
  double textHeight(std::string_view s) const override { return pdf_->textHeight(s); }
  bool drawText(double x, double y, std::string_view s) override { return pdf_->drawText(x, y, s); }
  bool drawCharacters(double y, std::span<const plat::PlacedCharacter> c) override {
    return pdf_->drawCharacters(y, c);
  }
  bool drawLine(double x1, double y1, double x2, double y2, const plat::PrintPen& p) override {
    return pdf_->drawLine(x1, y1, x2, y2, p);
  }
  bool drawBox(double x1, double y1, double x2, double y2, const plat::PrintPen& p) override {
    return pdf_->drawBox(x1, y1, x2, y2, p);
  }
  bool fillBox(double x1, double y1, double x2, double y2, plat::PrintColor c) override {
    return pdf_->fillBox(x1, y1, x2, y2, c);
  }
  bool newPage() override { return pdf_->newPage(); }
  bool endDocument() override { return pdf_->endDocument(); }
  bool abortDocument() override { return pdf_->abortDocument(); }
  bool documentOpen() const override { return pdf_->documentOpen(); }

 private:
  std::unique_ptr<plat::Page> pdf_;
};

struct Workload {
  const char* name;
  const char* day;
  int types;     // 0 all, 2 type 2 only
  bool perSlip;  // both types a document a slip
};
constexpr Workload kWorkloads[] = {{"best", "20240101", 0, false},
                                   {"realistic", "20240201", 0, false},
                                   {"worst for the search: type 2 only", "20240201", 2, false},
                                   {"worst for the marks: a document a slip", "20240201", 0, true}};

struct Fixture {
  std::unique_ptr<batchtest::BatchFolder> folder;
  std::vector<std::int32_t> slips[2][2];  // [day 0/1][type]
  bool ok = false;

  Fixture() {
    plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
    folder = std::make_unique<batchtest::BatchFolder>();
    batchtest::BatchFolder::setPrinter(0, kPdfPrinter);
    batchtest::BatchFolder::setPrinter(1, kPdfPrinter);
    for (int i = 0; i < kSlips; ++i)
      slips[0][0].push_back(batchtest::BatchFolder::save({0, "20240101", "A" + std::to_string(i), 1}));
    for (int i = 0; i < kSlips; ++i)
      slips[1][i % 2].push_back(batchtest::BatchFolder::save({i % 2, "20240201", "B" + std::to_string(i), 3}));
    ok = slips[0][0].size() == kSlips && slips[1][0].size() + slips[1][1].size() == kSlips;
  }
  ~Fixture() { plat::setPrinter(nullptr); }
  std::string pdf() const { return folder->dir.file("batch.pdf"); }
};
std::unique_ptr<Fixture>& fixtureSlot() {
  static std::unique_ptr<Fixture> f;
  return f;
}
Fixture& fixture() {
  if (!fixtureSlot()) fixtureSlot() = std::make_unique<Fixture>();
  return *fixtureSlot();
}

BatchDisplay answeringOk() {
  BatchDisplay d;
  d.confirm = [](const std::string&, const std::string&) { return 1; };
  return d;
}

// The slips the workload prints, and its print settings.
std::vector<std::int32_t> slipsOf(const Fixture& f, const Workload& w, int type) {
  const int day = w.day[5] == '2' ? 1 : 0;
  return w.types == 0 || w.types == type + 1 ? f.slips[day][type] : std::vector<std::int32_t>{};
}
void useSettingsOf(const Workload& w) {
  batchtest::BatchFolder::setInitPerSlip(0, w.perSlip);
  batchtest::BatchFolder::setInitPerSlip(1, w.perSlip);
}

// Clears the printed marks of the slips (header and entries) straight in the files, so that the
// next round is a new issue again.
void clearMarks(const std::vector<std::int32_t>& recs) {
  RetryRule rule;
  for (std::int32_t rec : recs) {
    Typ_DenpyoHead h;
    if (records::readAt(SLOT_DHEAD, rec, h, rule) == 0) {
      h.Flag[0] = 0;
      records::writeAt(SLOT_DHEAD, rec, h, rule);
    }
    for (int t = 0; t < 5; ++t) {
      const idx::Table table = idx::slipTable(t, false);
      std::int64_t pos = 0;
      std::string e;
      if (!idx::positionOf(table, rec, pos) || pos <= 0 || !idx::readEntry(table, pos, e)) continue;
      Typ_DenpyoSearch entry;
      codec::decode(e, entry);
      entry.Flag[0] = 0;
      const std::string bytes = codec::encode(entry);
      rule.put(Gbl_FileNo[SLOT_DHEADS1 + t], pos, bytes.data(), bytes.size());
    }
  }
}

void BM_BatchRunToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const Workload& w = kWorkloads[state.range(0)];
  if (!f.ok) return state.SkipWithError("could not set up the data folder");
  useSettingsOf(w);
  std::vector<std::int32_t> printed = slipsOf(f, w, 0);
  for (std::int32_t rec : slipsOf(f, w, 1)) printed.push_back(rec);
  for (auto _ : state) {
    state.PauseTiming();
    clearMarks(printed);
    plat::setPrinter(std::make_unique<NamedPdfPage>(f.pdf()));
    bool failed = false;
    plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
      failed = c.text != "印刷が終了しました。";
      return plat::MsgResult::Ok;
    });
    state.ResumeTiming();
    Fnc_RunBatchPrint({2, w.day, w.day, 0, w.types}, answeringOk());
    if (failed) return state.SkipWithError("the run did not finish");
  }
  for (std::int32_t rec : printed)
    if (batchtest::BatchFolder::marks(rec) != "111111") return state.SkipWithError("a slip was not marked");
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * printed.size()), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

// The same slips printed directly with the engine, type by type: one document a type, or one a
// slip with the printer prepared before each, as the run does.
void BM_SameSlipsPrintedDirectly(benchmark::State& state) {
  Fixture& f = fixture();
  const Workload& w = kWorkloads[state.range(0)];
  if (!f.ok) return state.SkipWithError("could not set up the data folder");
  useSettingsOf(w);
  std::size_t printed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plat::setPrinter(std::make_unique<NamedPdfPage>(f.pdf()));
    state.ResumeTiming();
    printed = 0;
    for (int t : {0, 1}) {
      const auto recs = slipsOf(f, w, t);
      if (recs.empty()) continue;
      if (!Fnc_LoadPrintInfo(t)) return state.SkipWithError("the print settings could not be read");
      bool first = true;
      for (std::int32_t rec : recs) {
        if ((first || w.perSlip) && !Fnc_PrinterReady()) return state.SkipWithError("the printer was not ready");
        first = false;
        if (!Fnc_PrintDenpyo(rec)) return state.SkipWithError("a slip failed");
      }
      if (!w.perSlip && !Fnc_PrintEnd()) return state.SkipWithError("the PDF was not written");
      printed += recs.size();
    }
  }
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * printed), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

// Ours and the anchor side by side for each workload, five times each.
#define BATCH_BENCH(fn, w)                                                                               \
  BENCHMARK(fn)->ArgName("workload")->Arg(w)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1) \
      ->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true)
BATCH_BENCH(BM_BatchRunToPdf, 0);
BATCH_BENCH(BM_SameSlipsPrintedDirectly, 0);
BATCH_BENCH(BM_BatchRunToPdf, 1);
BATCH_BENCH(BM_SameSlipsPrintedDirectly, 1);
BATCH_BENCH(BM_BatchRunToPdf, 2);
BATCH_BENCH(BM_SameSlipsPrintedDirectly, 2);
BATCH_BENCH(BM_BatchRunToPdf, 3);
BATCH_BENCH(BM_SameSlipsPrintedDirectly, 3);

// The medians of the slips a second, and of the CPU time a round.
class CpuMedians : public bench::MedianKeeper {
 public:
  CpuMedians() : MedianKeeper("slips_per_second") {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        cpuMs_[r.benchmark_name()] = r.GetAdjustedCPUTime();  // in the benchmark's unit: ms
    MedianKeeper::ReportRuns(runs);
  }
  double cpuMs(const std::string& prefix) const {
    for (const auto& [name, v] : cpuMs_)
      if (name.rfind(prefix, 0) == 0) return v;
    return 0.0;
  }

 private:
  std::map<std::string, double> cpuMs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Repetitions interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin() + 1, args.end(),
                   [](const char* a) { return std::strstr(a, "random_interleaving") != nullptr; }))
    args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  CpuMedians reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int w = 0; w < 4; ++w) {
    const std::string arg = "workload:" + std::to_string(w);
    const std::string ourName = "BM_BatchRunToPdf/" + arg, anchorName = "BM_SameSlipsPrintedDirectly/" + arg;
    const double ours = reporter.median(ourName), anchor = reporter.median(anchorName);
    const double ourCpu = reporter.cpuMs(ourName), anchorCpu = reporter.cpuMs(anchorName);
    if (ours > 0 && anchor > 0)
      std::printf("%s: %.0f slips/s against %.0f printed directly: the run's own work adds %.1f %% (goal < 20 %%); "
                  "CPU %.1f against %.1f ms a round: %.1f %%\n",
                  kWorkloads[w].name, ours, anchor, (anchor / ours - 1) * 100, ourCpu, anchorCpu,
                  anchorCpu > 0 ? (ourCpu / anchorCpu - 1) * 100 : 0.0);
  }
  benchmark::Shutdown();
  fixtureSlot().reset();
  plat::setMessageBoxHook({});
  return 0;
}
