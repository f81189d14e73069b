// Slips per second through the whole print path: each slip read from the slip files, laid out on
// its form and drawn through the printer page (QPrinter) into a PDF, 1,000 slips a document, the
// document written at the end. Two workloads: the realistic one (half type 1 slips with four
// lines, half type 2 with nine) and the worst (type 1 and type 2 slips with every field at its
// widest, six and nine lines).
//
// The anchor, in the same run: a bare QPrinter program drawing the same pages (the same font, the
// same glyph at the same position, one glyph run per row, the same strike lines) into a PDF, with
// nothing to read or lay out. The ratio of our rate to the anchor's is printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <cstdio>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/slipprint/dotprint.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/progdir.h"
#include "platform/gui/fonts.h"
#include "platform/print/page.h"
#include "platform/print/recording_page.h"
#include "tests/common/slipprint/widest_slip.h"

namespace {

constexpr int kSlips = 1000;

void putRecord(const std::string& path, int recLen, std::int64_t n, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) f.open(path, std::ios::out | std::ios::binary);
  f.seekp((n - 1) * recLen);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Typ_DenpyoMeisai line(int i) {
  Typ_DenpyoMeisai m;
  m.Hinmei = "商品名テスト" + std::to_string(i);
  m.Kikaku = "500g";
  m.SyouhinCodeUpper = "4901234567890";
  m.SyouhinCodeLower = "000123";
  m.Iro = "赤";
  m.Size = "L";
  m.Irisu = 125;
  m.CaseSu = 20;
  m.Tani = "個";
  m.Suryo = 120 + i * 10;
  m.SuryoTeisei = i == 1 ? "100" : "";
  m.GenTanka = Currency::fromUnits(12340);
  m.GenkaKingaku = Currency::fromUnits(1480);
  m.BaiTanka = Currency::fromUnits(198);
  m.BaikaKingaku = Currency::fromUnits(2376);
  return m;
}

struct Workloads {
  std::vector<std::int32_t> realistic, widest;
};

// A program folder with a data folder, KANRI2 settings for both types and the slips of both
// workloads; the files are opened as a program opens them.
Workloads setUp(const std::string& root) {
  const std::string prog = root + "/prog", data = root + "/data";
  ::mkdir(prog.c_str(), 0777);
  ::mkdir(data.c_str(), 0777);
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  std::ofstream(prog + "/DazuriZ3.INI") << "[FILE]\r\nFOLDER=" << data << "\r\n";
  Typ_Kanri winfo;
  winfo.Item[kWinfoVersionItem] = kDataVersion;
  putRecord(data + "/KANRI.QVX", 256, KanriRec_Winfo, codec::encode(winfo));
  Typ_Kanri jisya;
  jisya.Name = {"自社商事", "東京都中央区", "03-1234-5678"};
  putRecord(data + "/KANRI.QVX", 256, KanriRec_Jisya, codec::encode(jisya));
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenDenpyoFiles()) return {};
  Workloads w;

  Typ_PrintFont font;
  font.FontName = "ＭＳ 明朝";
  font.FontSize = 11;
  font.DenpyoNoPos = 1;
  Typ_PrintCoord coord;
  coord.Offset.fill(Typ_PrintCoord::kNoShift);
  for (std::int32_t rec : {Kanri2Rec_Font1, Kanri2Rec_Font2}) Fnc_WritePrintFont(rec, font, kFileKanri2);
  for (std::int32_t rec : {Kanri2Rec_Coord1, Kanri2Rec_Coord2}) Fnc_WritePrintCoord(rec, coord, kFileKanri2);

  std::int32_t lineRec = 1, headRec = 0;
  for (std::uint8_t type : {0, 1}) {
    Typ_DenpyoHead h;
    h.Flag[2] = type;
    h.DenpyoNo = Currency::fromUnits(1234 + type);
    h.CompanyName = "ＡＢＣストア";
    h.ShopName = "本店";
    h.ShopCode = "1234";
    h.AiteDenpyoNo = "12345";
    h.TorihikisakiCode = "678";
    h.NouhinDate = "20240310";
    h.HacchuDate = "20240301";
    h.ColA = {"12", "34", "56"};
    h.ColL = {"L0", "L1", "L2", "L3", "L4"};
    h.TotalQty = 1500;
    h.TotalGenka = Currency::fromUnits(13320);
    h.TotalGenkaTeisei = "13000";
    h.TotalBaika = Currency::fromUnits(21384);
    const int lines = type == 0 ? 4 : 9;
    for (int i = 0; i < lines; ++i) {
      records::writeAt(SLOT_DMEISAI, lineRec, line(i));
      h.MeisaiRecNo[static_cast<std::size_t>(i)] = lineRec++;
    }
    records::writeAt(SLOT_DHEAD, ++headRec, h);
    w.realistic.push_back(headRec);
  }
  for (std::uint8_t type : {0, 1}) {
    Typ_DenpyoHead h = slipfix::widestHead(type);
    const auto lines = slipfix::widestLines(type == 0 ? 6 : 9);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      records::writeAt(SLOT_DMEISAI, lineRec, lines[i]);
      h.MeisaiRecNo[i] = lineRec++;
    }
    records::writeAt(SLOT_DHEAD, ++headRec, h);
    w.widest.push_back(headRec);
  }
  return w;
}

// The scratch folder with its slips, made once for every benchmark of the run.
struct Fixture {
  std::string root;
  Workloads slips;
  bool ok = false;
  Fixture() {
    char tmpl[] = "/tmp/bench-slipprint-XXXXXX";
    root = ::mkdtemp(tmpl);
    slips = setUp(root);
    ok = !slips.realistic.empty() && Fnc_LoadPrintInfo(0);
  }
  ~Fixture() {
    plat::setPrinter(nullptr);
    Fnc_CloseAllFiles();
    std::filesystem::remove_all(root);
  }
  const std::vector<std::int32_t>& workload(int which) const { return which == 0 ? slips.realistic : slips.widest; }
};
std::unique_ptr<Fixture>& fixtureSlot() {
  static std::unique_ptr<Fixture> f;
  return f;
}
Fixture& fixture() {
  if (!fixtureSlot()) fixtureSlot() = std::make_unique<Fixture>();
  return *fixtureSlot();
}

void BM_PrintSlipsToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const auto& slips = f.workload(int(state.range(0)));
  if (!f.ok) {
    state.SkipWithError("could not set up the data folder");
    return;
  }
  const std::string pdf = f.root + "/slips.pdf";
  for (auto _ : state) {
    plat::setPrinter(plat::makePdfPage(pdf));
    plat::Page& page = plat::printer();
    // What Fnc_PrinterReady does once the printer is selected; a PDF file is no installed printer.
    Gbl_DotStartPage = Gbl_DotPageNo = 1;
    page.setFont({"ＭＳ 明朝", 11});
    page.requestPaperSize(11, 5);
    for (int i = 0; i < kSlips; ++i)
      if (!Fnc_PrintDenpyo(slips[static_cast<std::size_t>(i) % slips.size()])) state.SkipWithError("a slip failed");
    if (!Fnc_PrintEnd()) state.SkipWithError("the PDF was not written");
  }
  state.SetItemsProcessed(state.iterations() * kSlips);
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * kSlips), benchmark::Counter::kIsRate);
  state.counters["pdf_bytes"] = double(std::filesystem::file_size(pdf));
  plat::setPrinter(nullptr);
}

// One slip's page as the anchor draws it: glyph runs by row and the strike lines, in device dots.
struct AnchorPage {
  std::vector<QGlyphRun> runs;
  std::vector<QLineF> lines;
};

// The pages of the workload's slips, taken from what the print path sends to a recording page:
// the same characters at the same positions, turned into glyphs of the same font once, here.
std::vector<AnchorPage> anchorPages(const std::vector<std::int32_t>& slips, double dpi) {
  plat::RecordingPage& rec = plat::installRecordingPage({.paperWidth = 11, .paperHeight = 5});
  Gbl_DotStartPage = Gbl_DotPageNo = 1;
  rec.setFont({"ＭＳ 明朝", 11});
  for (std::int32_t s : slips) Fnc_PrintDenpyo(s);
  rec.endDocument();
  QFont font(plat::mapFontFamily("ＭＳ 明朝"));
  font.setPointSizeF(11);
  font.setHintingPreference(QFont::PreferNoHinting);
  QPrinter probe(QPrinter::HighResolution);
  probe.setOutputFormat(QPrinter::PdfFormat);
  const double ascent = QFontMetricsF(font, &probe).ascent();
  QRawFont raw = QRawFont::fromFont(font);
  raw.setPixelSize(11 * dpi / 72);
  std::vector<AnchorPage> pages;
  for (const auto& p : rec.documents.at(0).pages) {
    AnchorPage a;
    std::map<double, std::pair<QList<quint32>, QList<QPointF>>> rows;
    for (const auto& t : p.texts) {
      auto& row = rows[t.y];
      row.first += raw.glyphIndexesForString(QString::fromStdString(t.text));
      row.second.push_back(QPointF(t.x * dpi, t.y * dpi + ascent));
    }
    for (auto& [y, row] : rows) {
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(row.first);
      run.setPositions(row.second);
      a.runs.push_back(run);
    }
    for (const auto& l : p.lines) a.lines.push_back(QLineF(l.x1 * dpi, l.y1 * dpi, l.x2 * dpi, l.y2 * dpi));
    pages.push_back(std::move(a));
  }
  plat::setPrinter(nullptr);
  return pages;
}

void BM_BareQPrinterSamePages(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("could not set up the data folder");
    return;
  }
  const std::vector<AnchorPage> pages = anchorPages(f.workload(int(state.range(0))), 1200);
  const QString pdf = QString::fromStdString(f.root + "/anchor.pdf");
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(11, 5), QPageSize::Inch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    QPainter painter(&printer);
    QPen pen(Qt::black);
    pen.setWidthF(0);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    for (int i = 0; i < kSlips; ++i) {
      if (i > 0) printer.newPage();
      const AnchorPage& p = pages[static_cast<std::size_t>(i) % pages.size()];
      for (const QGlyphRun& run : p.runs) painter.drawGlyphRun(QPointF(0, 0), run);
      for (const QLineF& l : p.lines) painter.drawLine(l);
    }
    if (!painter.end()) state.SkipWithError("the PDF was not written");
  }
  state.SetItemsProcessed(state.iterations() * kSlips);
  state.counters["slips_per_second"] =
      benchmark::Counter(double(state.iterations() * kSlips), benchmark::Counter::kIsRate);
  state.counters["pdf_bytes"] = double(std::filesystem::file_size(pdf.toStdString()));
}
// Ours and the anchor side by side for each workload, three times each, so that the load of the
// machine at one moment does not decide the ratio; the ratio is taken of the medians.
#define SLIP_PRINT_BENCH(fn, widest)                                                                 \
  BENCHMARK(fn)->ArgName("widest")->Arg(widest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2) \
      ->Repetitions(3)->ReportAggregatesOnly(true)
SLIP_PRINT_BENCH(BM_PrintSlipsToPdf, 0);
SLIP_PRINT_BENCH(BM_BareQPrinterSamePages, 0);
SLIP_PRINT_BENCH(BM_PrintSlipsToPdf, 1);
SLIP_PRINT_BENCH(BM_BareQPrinterSamePages, 1);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // fonts and print devices need the application object
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::MedianKeeper reporter("slips_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const std::string& prefix) { return reporter.median(prefix); };
  for (const char* arg : {"widest:0", "widest:1"}) {
    const double ours = rate(std::string("BM_PrintSlipsToPdf/") + arg);
    const double anchor = rate(std::string("BM_BareQPrinterSamePages/") + arg);
    if (ours > 0 && anchor > 0)
      std::printf("%s slips: %.0f slips/s against the bare QPrinter program's %.0f: ratio %.2f (goal 0.50)\n",
                  std::string(arg) == "widest:0" ? "realistic" : "widest", ours, anchor, ours / anchor);
  }
  benchmark::Shutdown();
  fixtureSlot().reset();  // its printer page goes before the application object
  return 0;
}
