// Slips per second through the batch print run: the range found in the order-date table, the
// slips counted by type, each type's pass reading every header again, each slip printed through
// the printer page (QPrinter) into a PDF and marked printed under the slip lock. Workloads: the
// best (1,000 type 1 slips of one line: one pass), the realistic (1,000 slips of three lines, the
// two types alternating: two passes, two documents) and the worst (the same range with type 2
// only: every header read for half the slips printed).
//
// The anchor, in the same run: the same slips printed directly with the print engine, type by
// type, into the same PDF page, with no search, counting or marking. The goal: the run's own work
// adds under 20 %.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "batch_print/batch_run.h"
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
  int types;  // 0 all, 2 type 2 only
};
constexpr Workload kWorkloads[] = {{"best", "20240101", 0}, {"realistic", "20240201", 0}, {"worst", "20240201", 2}};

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
Fixture& fixture() {
  static std::unique_ptr<Fixture> f = std::make_unique<Fixture>();
  return *f;
}

BatchDisplay answeringOk() {
  BatchDisplay d;
  d.confirm = [](const std::string&, const std::string&) { return 1; };
  return d;
}

void BM_BatchRunToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const Workload& w = kWorkloads[state.range(0)];
  if (!f.ok) return state.SkipWithError("could not set up the data folder");
  std::size_t printed = 0;
  for (auto _ : state) {
    plat::setPrinter(std::make_unique<NamedPdfPage>(f.pdf()));
    // Reissue: the marks of the first round stay set, so every round prints the same slips.
    bool failed = false;
    plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
      failed = c.text != "印刷が終了しました。";
      return plat::MsgResult::Ok;
    });
    Fnc_RunBatchPrint({2, w.day, w.day, 2, w.types}, answeringOk());
    if (failed) return state.SkipWithError("the run did not finish");
    printed = 0;
    const int day = w.day[5] == '2' ? 1 : 0;
    for (int t : {0, 1})
      if (w.types == 0 || w.types == t + 1) printed += f.slips[day][t].size();
  }
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * printed), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

// The same slips printed directly with the engine, type by type, one document a type.
void BM_SameSlipsPrintedDirectly(benchmark::State& state) {
  Fixture& f = fixture();
  const Workload& w = kWorkloads[state.range(0)];
  if (!f.ok) return state.SkipWithError("could not set up the data folder");
  const int day = w.day[5] == '2' ? 1 : 0;
  std::size_t printed = 0;
  for (auto _ : state) {
    plat::setPrinter(std::make_unique<NamedPdfPage>(f.pdf()));
    printed = 0;
    for (int t : {0, 1}) {
      const auto& recs = f.slips[day][t];
      if (recs.empty() || !(w.types == 0 || w.types == t + 1)) continue;
      if (!Fnc_LoadPrintInfo(t) || !Fnc_PrinterReady()) return state.SkipWithError("the printer was not ready");
      for (std::int32_t rec : recs)
        if (!Fnc_PrintDenpyo(rec)) return state.SkipWithError("a slip failed");
      if (!Fnc_PrintEnd()) return state.SkipWithError("the PDF was not written");
      printed += recs.size();
    }
  }
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * printed), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

}  // namespace

BENCHMARK(BM_BatchRunToPdf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SameSlipsPrintedDirectly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
