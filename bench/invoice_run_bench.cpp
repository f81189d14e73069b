// Invoice pages per second through the whole run: customers listed from the customer table, each
// one's slips found by billing date, their headers read and summed, the slips read again with their
// lines, every page laid out from the standard layout and drawn through the printer page (QPrinter)
// into a PDF, each page a document of its own, 1,000 pages a run. Three workloads: the best for the
// run (one customer, 1,000 pages of 18 lines), the realistic (100 customers of ten pages) and the
// worst (1,000 customers of one slip with one line: all the finding and reading for one line a page).
//
// The anchor, in the same run: the same pages, as the recording page received them from the run,
// drawn through the same printer page into a PDF, document by document, with no finding, reading,
// summing or layout. The run's own work is what the run costs beyond it; the goal is under 20 %.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "bench/median_reporter.h"
#include "invoice/invoice_run.h"
#include "platform/core/msgbox.h"
#include "platform/print/page.h"
#include "platform/print/recording_page.h"
#include "tests/invoice/invoice_folder.h"

namespace {

constexpr int kPages = 1000;

struct Workload {
  const char* name;
  const char* prefix;  // customer numbers of the workload begin with it
  int customers, slipsPerCustomer, linesPerSlip;
};
// 18 detail lines a page: two slips of nine lines fill one.
constexpr Workload kWorkloads[] = {
    {"best", "A", 1, 2000, 9},
    {"realistic", "B", 100, 20, 9},
    {"worst", "C", 1000, 1, 1},
};

class Silent : public invoice::RunHost {};

struct Fixture {
  std::unique_ptr<invoicetest::InvoiceFolder> folder;
  std::map<int, std::vector<plat::RecordedDocument>> recorded;
  bool ok = false;

  Fixture() {
    plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
    folder = std::make_unique<invoicetest::InvoiceFolder>();
    invoicetest::InvoiceFolder::changeBase(SprintRec_BaseRow, [](Typ_SeikyuLayout& r) { r.Value[4] = 18; });
    std::int32_t rec = 0;
    for (int w = 0; w < 3; ++w) {
      const Workload& wl = kWorkloads[w];
      for (int c = 0; c < wl.customers; ++c) {
        char no[24];  // room for any int, so that the compiler sees no cut
        std::snprintf(no, sizeof no, "%s%04d", wl.prefix, c);
        invoicetest::InvoiceFolder::add({.rec = ++rec, .no = no, .name = std::string("得意先") + no});
        for (int s = 0; s < wl.slipsPerCustomer; ++s) {
          invoicetest::Slip slip{.customer = rec, .aite = std::to_string(s + 1)};
          slip.lines.clear();
          for (int l = 0; l < wl.linesPerSlip; ++l)
            slip.lines.push_back({.hinmei = "商品" + std::to_string(l + 1), .baika = 1000 + l});
          invoicetest::InvoiceFolder::save(slip);
        }
      }
      // The pages as the run draws them, once, for the anchor.
      plat::RecordingPage& page = plat::installRecordingPage(invoicetest::a4Sheet());
      Silent host;
      run(w, host);
      recorded[w] = page.documents;
    }
    ok = recorded[0].size() == kPages && recorded[1].size() == kPages && recorded[2].size() == kPages;
  }
  ~Fixture() { plat::setPrinter(nullptr); }

  static invoice::RunOutcome run(int w, invoice::RunHost& host) {
    const std::string from = kWorkloads[w].prefix, to = from + "9999";
    return invoice::runInvoices({"2009/02/28", "2009/03/05", from, to}, host);
  }
  std::string pdf() const { return folder->dir.file("invoice.pdf"); }
};
std::unique_ptr<Fixture>& fixtureSlot() {
  static std::unique_ptr<Fixture> f;
  return f;
}
Fixture& fixture() {
  if (!fixtureSlot()) fixtureSlot() = std::make_unique<Fixture>();
  return *fixtureSlot();
}

void BM_InvoiceRunToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const int w = static_cast<int>(state.range(0));
  if (!f.ok) {
    state.SkipWithError("could not set up the data folder");
    return;
  }
  Silent host;
  for (auto _ : state) {
    plat::setPrinter(plat::makePdfPage(f.pdf()));
    const invoice::RunOutcome out = Fixture::run(w, host);
    if (out.end != invoice::RunOutcome::End::Finished || out.documents != kPages) state.SkipWithError("the run failed");
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(double(state.iterations() * kPages), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

// The recorded pages drawn again through the printer page, call for call.
void BM_SamePagesDrawnToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const int w = static_cast<int>(state.range(0));
  if (!f.ok) {
    state.SkipWithError("could not set up the data folder");
    return;
  }
  const auto& docs = f.recorded[w];
  for (auto _ : state) {
    plat::setPrinter(plat::makePdfPage(f.pdf()));
    plat::Page& p = plat::printer();
    for (const plat::RecordedDocument& d : docs) {
      for (const plat::RecordedPageContent& page : d.pages)
        for (const plat::RecordedItem& it : page.order) {
          switch (it.kind) {
            case plat::RecordedItem::Kind::Text: {
              const plat::RecordedText& t = page.texts[it.index];
              p.setFont(t.font);
              p.drawText(t.x, t.y, t.text);
              break;
            }
            case plat::RecordedItem::Kind::Line: {
              const plat::RecordedLine& l = page.lines[it.index];
              p.drawLine(l.x1, l.y1, l.x2, l.y2, l.pen);
              break;
            }
            case plat::RecordedItem::Kind::Box: {
              const plat::RecordedBox& b = page.boxes[it.index];
              if (b.filled) p.fillBox(b.x1, b.y1, b.x2, b.y2, b.fill);
              else p.drawBox(b.x1, b.y1, b.x2, b.y2, b.pen);
              break;
            }
          }
        }
      if (!p.endDocument()) state.SkipWithError("the PDF was not written");
    }
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(double(state.iterations() * kPages), benchmark::Counter::kIsRate);
  plat::setPrinter(nullptr);
}

// Ours and the anchor side by side for each workload, three times each; the ratio is taken of the
// medians.
#define INVOICE_BENCH(fn, w)                                                                                \
  BENCHMARK(fn)->ArgName("workload")->Arg(w)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)    \
      ->Repetitions(3)->ReportAggregatesOnly(true)
INVOICE_BENCH(BM_InvoiceRunToPdf, 0);
INVOICE_BENCH(BM_SamePagesDrawnToPdf, 0);
INVOICE_BENCH(BM_InvoiceRunToPdf, 1);
INVOICE_BENCH(BM_SamePagesDrawnToPdf, 1);
INVOICE_BENCH(BM_InvoiceRunToPdf, 2);
INVOICE_BENCH(BM_SamePagesDrawnToPdf, 2);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper reporter("pages_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const std::string& prefix) { return reporter.median(prefix); };
  for (int w = 0; w < 3; ++w) {
    const std::string arg = "workload:" + std::to_string(w);
    const double ours = rate("BM_InvoiceRunToPdf/" + arg), anchor = rate("BM_SamePagesDrawnToPdf/" + arg);
    if (ours > 0 && anchor > 0)
      std::printf("%s: %.0f pages/s against %.0f drawing the same pages: the run's own work adds %.1f %% (goal < 20 %%)\n",
                  kWorkloads[w].name, ours, anchor, (anchor / ours - 1) * 100);
  }
  benchmark::Shutdown();
  fixtureSlot().reset();
  plat::setMessageBoxHook({});
  return 0;
}
