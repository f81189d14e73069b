// Slips per second through the whole print path: each slip read from the slip files, laid out on
// its form and drawn character by character through QPrinter into a PDF, 1,000 slips a document
// (half type 1 with four lines, half type 2 with nine), the document written at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/slipprint/dotprint.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/progdir.h"
#include "platform/print/page.h"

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

// A program folder with a data folder, KANRI2 settings for both types and two slips; the files are
// opened as a program opens them. Returns the two slips' record numbers.
std::vector<std::int32_t> setUp(const std::string& root) {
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

  Typ_PrintFont font;
  font.FontName = "ＭＳ 明朝";
  font.FontSize = 11;
  font.DenpyoNoPos = 1;
  Typ_PrintCoord coord;
  coord.Offset.fill(Typ_PrintCoord::kNoShift);
  for (std::int32_t rec : {Kanri2Rec_Font1, Kanri2Rec_Font2}) Fnc_WritePrintFont(rec, font, kFileKanri2);
  for (std::int32_t rec : {Kanri2Rec_Coord1, Kanri2Rec_Coord2}) Fnc_WritePrintCoord(rec, coord, kFileKanri2);

  std::vector<std::int32_t> slips;
  std::int32_t lineRec = 1;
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
    const std::int32_t rec = static_cast<std::int32_t>(slips.size()) + 1;
    records::writeAt(SLOT_DHEAD, rec, h);
    slips.push_back(rec);
  }
  return slips;
}

void BM_PrintSlipsToPdf(benchmark::State& state) {
  char tmpl[] = "/tmp/bench-slipprint-XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  const std::vector<std::int32_t> slips = setUp(root);
  if (slips.empty() || !Fnc_LoadPrintInfo(0)) {
    state.SkipWithError("could not set up the data folder");
    Fnc_CloseAllFiles();
    std::filesystem::remove_all(root);
    return;
  }
  const std::string pdf = root + "/slips.pdf";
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
  Fnc_CloseAllFiles();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PrintSlipsToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // fonts and print devices need the application object
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
