// The slip export of 65,534 lines, the most Hemsquay writes, as a clerk runs it: the slip writer
// started on the stored pattern (all 52 columns, one row per line), every slip of the range read
// and its lines put in blocks of six, the held rows written, the widths fitted, the print
// decoration when the clerk asks for it, the workbook saved into the documents folder (the
// desktop's opener answered by a hook) and closed. The range is searched before the timing, as the
// window does before it asks the clerk to go on.
//
// The anchor, in the same run: a bare libxlsxwriter program writing the very cells of that export
// (dumped from the writer's sheet once, before the rounds, and loaded before its timing) with the
// same column formats and widths, and under the decoration the same lines and heading fill from
// formats it makes once a column and row position, with the heading row repeated on every page.
// Both sides use the library's default mode (the whole sheet held until the save). With
// --keep_workbooks=DIR the first workbook of each side and workload is kept there, so that
// compare_workbooks.py beside this file can show that the two sides wrote the same cells and looks.
//
// Every round runs each side as the first export of a freshly started process (this program run
// again with --round), so that neither profits from a heap an earlier round left warm, the two one
// right after the other and in turns first; the ratio is taken round by round and printed with
// its spread (this machine is shared: its other users' load moves single timings by a third).
// Workloads: best (no decoration, slips of nine lines with short ASCII texts), realistic
// (decorated, slips of one to nine lines, five on average, with Japanese names and a corrected
// value now and then), worst (decorated, a slip a line, so that every line reads a header, every
// text field filled to its width with distinct full-width text and every corrected value set).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/foundation/records_slip.h"
#include "common/index/slip_range_search.h"
#include "export/hemsquay/slip_writer.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/gui/desktop.h"
#include "platform/sheet/workbook.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLines = 65534;
constexpr const char* kSheet = "伝票出力20261212101010";

struct Workload {
  const char* name;
  bool decorated;
};
constexpr Workload kWorkloads[] = {{"best: plain, nine-line slips, short texts", false},
                                   {"realistic: decorated, slips of 1-9 lines, Japanese names", true},
                                   {"worst: decorated, a slip a line, every field full", true}};

// ---- The data folders ---------------------------------------------------------------------------

// n full-width characters: the digits of k in full-width figures, then kana cycling from k.
std::string wide(std::size_t n, int k) {
  static const char* const kKana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す"};
  static const char* const kFigures[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  std::string digits = std::to_string(k), s;
  for (std::size_t i = 0; i < n; ++i)
    s += i < digits.size() ? kFigures[digits[i] - '0'] : kKana[(static_cast<std::size_t>(k) + i) % 13];
  return s;
}

std::string digits(std::size_t n, long long v) {
  std::string s = std::to_string(v);
  return s.size() >= n ? s.substr(s.size() - n) : std::string(n - s.size(), '0') + s;
}

std::int32_t saveSlip(int w, int slip, int lines) {
  Fnc_ClearDenpyoBuffer("20000101");
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  h.TokuisakiRecNo = 1;
  h.Flag[2] = lines > 6 ? 1 : 0;  // a type 1 form holds six lines
  h.AiteDenpyoNo = std::to_string(100000 + slip);
  h.HacchuDate = h.NouhinDate = h.JitsuNouhinDate = "20261201";
  h.SeikyuDate = "20261231";
  static const char* const kCompanies[] = {"丸山商事", "青木物産", "みどり屋", "大橋食品"};
  static const char* const kShops[] = {"本店", "駅前店", "北口店", "南口店", "東店"};
  static const char* const kItems[] = {"りんごジュース１Ｌ", "特選緑茶ティーバッグ", "北海道牛乳", "米菓詰め合わせ",
                                       "ポテトチップスうすしお", "天然水２Ｌ", "ほうじ茶", "チョコレート"};
  if (w == 0) {
    h.CompanyName = "MARUYAMA";
    h.ShopCode = "000123";
  } else if (w == 1) {
    h.CompanyName = kCompanies[slip % 4];
    h.ShopName = kShops[slip % 5];
    h.ShopCode = digits(6, 100 + slip % 5);
    h.BunruiCode = "01";
    h.DenpyoKubun = "A";
    h.TorihikisakiCode = "777";
    h.Bin = "1";
    h.ColA = {codec::Text("01"), codec::Text(""), codec::Text("")};
    h.ColE = {codec::Text("定番"), codec::Text(""), codec::Text("")};
  } else {
    h.CompanyName = wide(10, slip);
    h.ShopName = wide(10, slip + 1);
    h.ShopCode = wide(6, slip);
    h.BunruiCode = wide(2, slip);
    h.DenpyoKubun = wide(1, slip);
    h.TorihikisakiCode = wide(3, slip);
    h.Bin = "１";
    for (auto* col : {&h.ColA, &h.ColB, &h.ColC, &h.ColI, &h.ColJ, &h.ColK})
      for (auto& t : *col) t = wide(2, slip);
    for (auto& t : h.ColD) t = wide(15, slip);
    for (auto* col : {&h.ColE, &h.ColG}) for (auto& t : *col) t = wide(8, slip);
    for (auto& t : h.ColF) t = wide(8, slip);
    for (auto& t : h.ColH) t = wide(6, slip);
    for (auto& t : h.ColL) t = wide(11, slip);
    h.TeiseiKubun = {1, 1};
    h.TotalQtyTeisei = "1230";
    h.TotalGenkaTeisei = "123456";
    h.TotalBaikaTeisei = "234567";
  }
  for (int k = 0; k < 9; ++k) Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = Fnc_ClearMeisaiWork();
  std::int64_t genka = 0, baika = 0;
  for (int k = 0; k < lines; ++k) {
    Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
    const int n = slip * 9 + k;
    m.Irisu = 120;
    m.CaseSu = 10 + n % 5 * 10;
    m.Suryo = m.Irisu * m.CaseSu / 10;
    m.GenTanka = Currency::fromUnits(10000 + n % 900 * 10);
    m.BaiTanka = Currency::fromUnits(200 + n % 7 * 10);
    m.GenkaKingaku = Currency::fromUnits(static_cast<std::int64_t>(m.Suryo) * (100 + n % 90) / 10);
    m.BaikaKingaku = Currency::fromUnits(static_cast<std::int64_t>(m.Suryo) * m.BaiTanka.raw / Currency::kScale / 10);
    if (w == 0) {
      m.Hinmei = "ITEM " + digits(5, n);
      m.SyouhinCodeUpper = "4901234" + digits(6, n);
      m.Tani = "CS";
    } else if (w == 1) {
      m.Hinmei = kItems[n % 8];
      m.Kikaku = n % 3 ? "１２入" : "";
      m.SyouhinCodeUpper = "4901234" + digits(6, n % 400);
      m.Tani = "個";
      if (n % 10 == 0) {
        m.SuryoTeisei = std::to_string(m.Suryo - 10);
        m.GenkaKingakuTeisei = std::to_string(m.GenkaKingaku.raw / Currency::kScale - 100);
      }
    } else {
      m.Hinmei = wide(12, n);
      m.Kikaku = wide(12, n + 1);
      m.SyouhinCodeUpper = wide(6, n);
      m.SyouhinCodeLower = wide(6, n + 2);
      m.Iro = wide(3, n);
      m.Size = wide(2, n);
      m.Tani = wide(1, n);
      m.Hikiai = wide(1, n);
      m.Kubun = wide(1, n + 1);
      m.SuryoTeisei = std::to_string(m.Suryo - 10);
      m.GenkaKingakuTeisei = std::to_string(m.GenkaKingaku.raw / Currency::kScale - 100);
      m.BaikaKingakuTeisei = std::to_string(m.BaikaKingaku.raw / Currency::kScale - 100);
    }
    genka += m.GenkaKingaku.raw;
    baika += m.BaikaKingaku.raw;
    h.TotalQty += m.Suryo;
    Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = m;
  }
  h.TotalGenka.raw = genka;
  h.TotalBaika.raw = baika;
  std::int32_t rec = 0;
  if (!Fnc_DenpyouWrite4(rec, nullptr, "20261212")) std::abort();
  return rec;
}

// The lines of each slip of a workload, adding up to the export's 65,534.
std::vector<int> slipLines(int w) {
  static const int kMix[] = {3, 5, 9, 1, 6, 4, 8, 2, 7};
  std::vector<int> out;
  for (int left = kLines, i = 0; left > 0; ++i) {
    const int n = std::min(left, w == 0 ? 9 : w == 2 ? 1 : kMix[i % 9]);
    out.push_back(n);
    left -= n;
  }
  return out;
}

// The slips of the range as the window finds them: every slip by order date.
bool searchAll(std::vector<std::int32_t>& recNos, Currency& total) {
  std::int32_t count = 0;
  if (!Fnc_SearchDenpyoRange(2, "20000101", "20991231", recNos, count, 2, total)) return false;
  recNos.resize(static_cast<std::size_t>(count));
  return total.raw == Currency::fromUnits(kLines).raw;
}

// ---- One round: the export through the writer, the same cells through the library alone, or the slips read ---

// A round's wall and CPU seconds (the process's, user and system) and its page faults.
struct Round {
  double wall = 0, cpu = 0, faults = 0;
};

Round now() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  Round r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  r.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  r.faults = static_cast<double>(u.ru_minflt + u.ru_majflt);
  return r;
}

Round since(const Round& start) {
  const Round end = now();
  return {end.wall - start.wall, end.cpu - start.cpu, end.faults - start.faults};
}

// The export as the window runs it after the search; false with the reason when it failed.
bool exportThroughWriter(int w, const std::vector<std::int32_t>& recNos, Currency total, std::string& reason,
                         xls::SlipXlsExport& e, bool save) {
  if (!xls::Fnc_DenpyoXlsOpen(e, kSheet, 0, 0)) return reason = "the export did not start", false;
  for (std::int32_t rec : recNos)
    if (!xls::Fnc_DenpyoXlsPutDenpyo(e, rec, total, 0)) return reason = "a slip failed", false;
  if (!xls::finishSlipRows(e)) return reason = "the held rows failed", false;
  if (kWorkloads[w].decorated && !e.w.Fnc_XlsDecorate()) return reason = "the decoration failed", false;
  if (save && !e.w.Fnc_XlsShow()) return reason = e.w.failureReason(), false;
  return true;
}

// What the anchor writes: the export's cells, column formats and widths, in one block of memory
// the way a bare program would hold them.
struct Cells {
  int rows = 0, cols = 0;
  bool decorated = false;
  std::vector<std::string> formats;  // xlsx number format a column
  std::vector<double> widths;        // negative: the default
  struct Cell {
    std::uint8_t kind = 0;  // 0 empty, 1 text, 2 number
    double number = 0;
    std::uint32_t text = 0;  // offset into the pool
  };
  std::vector<Cell> cells;  // row-major
  std::string pool;         // texts, each ended by a NUL
};

template <class T>
void put(std::ofstream& out, const T& v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
void get(std::ifstream& in, T& v) {
  in.read(reinterpret_cast<char*>(&v), sizeof v);
}

void dumpCells(const xls::SlipXlsExport& e, bool decorated, const std::string& path) {
  const plat::sheet::Workbook& b = *e.w.book();
  std::ofstream out(path, std::ios::binary);
  const int rows = b.rowCount(), cols = b.columnCount();
  put(out, rows);
  put(out, cols);
  put(out, decorated);
  for (int c = 0; c < cols; ++c) {
    const std::string f = xls::xlsxNumberFormat(xls::slipColumn(e.w.Gbl_XlsItem[static_cast<std::size_t>(c)], 0).format);
    put(out, static_cast<std::uint32_t>(f.size()));
    out.write(f.data(), static_cast<std::streamsize>(f.size()));
    put(out, b.columnWidth(c));
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const auto cell = b.cell(r, c);
      const std::uint8_t kind = !cell || cell->kind == plat::sheet::Cell::Kind::Empty ? 0
                                : cell->kind == plat::sheet::Cell::Kind::Text         ? 1
                                                                                      : 2;
      put(out, kind);
      if (kind == 2) put(out, cell->number);
      if (kind == 1) {
        put(out, static_cast<std::uint32_t>(cell->text.size()));
        out.write(cell->text.data(), static_cast<std::streamsize>(cell->text.size()));
      }
    }
}

Cells loadCells(const std::string& path) {
  Cells k;
  std::ifstream in(path, std::ios::binary);
  get(in, k.rows);
  get(in, k.cols);
  get(in, k.decorated);
  for (int c = 0; c < k.cols; ++c) {
    std::uint32_t n = 0;
    get(in, n);
    std::string f(n, '\0');
    in.read(f.data(), n);
    double width = 0;
    get(in, width);
    k.formats.push_back(f);
    k.widths.push_back(width);
  }
  k.cells.resize(static_cast<std::size_t>(k.rows) * static_cast<std::size_t>(k.cols));
  for (Cells::Cell& cell : k.cells) {
    get(in, cell.kind);
    if (cell.kind == 2) get(in, cell.number);
    if (cell.kind == 1) {
      std::uint32_t n = 0;
      get(in, n);
      cell.text = static_cast<std::uint32_t>(k.pool.size());
      k.pool.resize(k.pool.size() + n + 1);
      in.read(k.pool.data() + cell.text, n);
    }
  }
  if (!in) std::abort();
  return k;
}

// The bare program: each distinct look made a format once (the library looks an unused duplicate
// of a format up again at every cell that names it, so a program that made one per column and row
// position would pay for that), the cells written in a loop, the file closed.
bool writeBare(const Cells& k, const std::string& path) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, kSheet);
  std::map<std::tuple<std::string, int, int, int, int, bool>, lxw_format*> made;
  auto formatOf = [&](const std::string& nf, int top, int bottom, int left, int right, bool fill) -> lxw_format* {
    if (nf.empty() && top + bottom + left + right == 0 && !fill) return nullptr;
    lxw_format*& f = made[{nf, top, bottom, left, right, fill}];
    if (f) return f;
    f = workbook_add_format(wb);
    if (!nf.empty()) format_set_num_format(f, nf.c_str());
    if (top) format_set_top(f, std::uint8_t(top));
    if (bottom) format_set_bottom(f, std::uint8_t(bottom));
    if (left) format_set_left(f, std::uint8_t(left));
    if (right) format_set_right(f, std::uint8_t(right));
    if (fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, 0xAEAEAE);
    }
    return f;
  };
  enum { kHeading, kFirst, kInner, kLast, kPositions };
  std::vector<lxw_format*> look(static_cast<std::size_t>(k.cols) * kPositions, nullptr);
  for (int c = 0; c < k.cols; ++c) {
    const std::string& nf = k.formats[static_cast<std::size_t>(c)];
    const double width = k.widths[static_cast<std::size_t>(c)];
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width < 0 ? LXW_DEF_COL_WIDTH : width, formatOf(nf, 0, 0, 0, 0, false));
  }
  for (int p = 0; p < kPositions; ++p)
    for (int c = 0; c < k.cols; ++c) {
      const std::string& nf = k.formats[static_cast<std::size_t>(c)];
      lxw_format*& f = look[std::size_t(c) * kPositions + std::size_t(p)];
      if (!k.decorated) {
        f = formatOf(nf, 0, 0, 0, 0, false);
        continue;
      }
      const bool top = p == kHeading || p == kFirst, bottom = p == kHeading || p == kLast || (p == kFirst && k.rows == 2);
      f = formatOf(nf, top ? LXW_BORDER_THIN : LXW_BORDER_HAIR, bottom ? LXW_BORDER_THIN : LXW_BORDER_HAIR,
                   c == 0 ? LXW_BORDER_THIN : LXW_BORDER_HAIR, c == k.cols - 1 ? LXW_BORDER_THIN : LXW_BORDER_HAIR,
                   p == kHeading);
    }
  lxw_error err = LXW_NO_ERROR;
  const Cells::Cell* cell = k.cells.data();
  for (int r = 0; r < k.rows; ++r) {
    const std::size_t p = r == 0 ? kHeading : r == 1 ? kFirst : r == k.rows - 1 ? kLast : kInner;
    for (int c = 0; c < k.cols; ++c, ++cell) {
      lxw_format* f = look[std::size_t(c) * kPositions + p];
      if (cell->kind == 1) err = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), k.pool.data() + cell->text, f);
      else if (cell->kind == 2) err = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell->number, f);
      else if (f && k.decorated) err = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
      if (err != LXW_NO_ERROR) break;
    }
  }
  if (k.decorated && err == LXW_NO_ERROR) err = worksheet_repeat_rows(ws, 0, 0);
  const lxw_error closed = workbook_close(wb);
  return err == LXW_NO_ERROR && closed == LXW_NO_ERROR;
}

// The child's side of a round: prints "<wall seconds> <cpu seconds>" or fails. Both sides start
// as the program does (its application object made, so its libraries are loaded), and differ only
// in what they time.
int runRound(int argc, char** argv, const std::string& side, int w, const std::string& prog, const std::string& docs,
             const std::string& dump) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application's runtime folder within the round's own, not one of its own making in /tmp.
  if (!std::getenv("XDG_RUNTIME_DIR")) ::setenv("XDG_RUNTIME_DIR", docs.c_str(), 1);
  QApplication app(argc, argv);
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  plat::sheet::setDocumentsFolder(docs);
  plat::setDesktopHook([](const plat::DesktopCall&) { return true; });
  Round r;
  // The slips of the export, found as the window finds them before either side that reads them.
  std::vector<std::int32_t> recNos;
  Currency total{};
  if (side != "bare") {
    batchtest::BatchFolder::openFiles();
    if (!searchAll(recNos, total)) return std::fprintf(stderr, "the search did not find the slips\n"), 1;
  }
  if (side == "writer") {
    const Round start = now();
    std::string reason;
    {
      xls::SlipXlsExport e;
      if (!exportThroughWriter(w, recNos, total, reason, e, true)) return std::fprintf(stderr, "%s\n", reason.c_str()), 1;
      e.w.Fnc_XlsClose(true);
    }
    r = since(start);
  } else if (side == "read") {
    // The floor of what the export does beside the library: each slip's header and lines read from
    // the data files as the writer reads them, nothing else.
    Typ_DenpyoHead head;
    DenpyoLines lines;
    std::int16_t count = 0;
    const Round start = now();
    for (std::int32_t rec : recNos)
      if (!Fnc_ReadDenpyo(rec, head, lines, count)) return std::fprintf(stderr, "slip %d unreadable\n", rec), 1;
    r = since(start);
  } else {
    const Cells k = loadCells(dump);
    const Round start = now();
    if (!writeBare(k, docs + "/bare.xlsx")) return std::fprintf(stderr, "the library failed\n"), 1;
    r = since(start);
  }
  std::printf("%.9f %.9f %.0f\n", r.wall, r.cpu, r.faults);
  return 0;
}

// ---- The parent: the folders laid out once, each round a child process -----------------------

struct Fixture {
  std::unique_ptr<batchtest::BatchFolder> folder;
  testsupport::TempDir docs;
  std::string dump;
};

// Emptied before the program ends, while the printer the folders installed still exists.
std::map<int, std::unique_ptr<Fixture>>& fixtures() {
  static std::map<int, std::unique_ptr<Fixture>> made;
  return made;
}

Fixture& fixture(int w) {
  auto& f = fixtures()[w];
  if (f) return *f;
  f = std::make_unique<Fixture>();
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  {
    // Laid out without the disk's flushes, which would make the worst folder's 65,534 saves take
    // most of an hour; the whole file system is flushed once after.
    plat::NoFlushFileSystem noFlush;
    plat::ScopedFileSystem scoped(noFlush);
    f->folder = std::make_unique<batchtest::BatchFolder>();
    const std::vector<int> lines = slipLines(w);
    for (std::size_t s = 0; s < lines.size(); ++s) saveSlip(w, static_cast<int>(s), lines[s]);
  }
  const int dir = ::open(f->folder->data.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || ::syncfs(dir) != 0) std::abort();
  ::close(dir);
  // The anchor's cells, from an export through the writer that is not saved.
  std::vector<std::int32_t> recNos;
  Currency total{};
  if (!searchAll(recNos, total)) std::abort();
  std::string reason;
  xls::SlipXlsExport e;
  if (!exportThroughWriter(w, recNos, total, reason, e, false)) std::abort();
  f->dump = f->docs.file("cells.bin");
  dumpCells(e, kWorkloads[w].decorated, f->dump);
  e.w.Fnc_XlsClose(false);
  // The rounds open the files themselves, as a freshly started program does.
  batchtest::BatchFolder::closeFiles();
  return *f;
}

// --keep_workbooks=DIR: where the first workbook of each side and workload is kept.
std::string& keptFolder() {
  static std::string folder;
  return folder;
}

Round spawnRound(const char* side, int w) {
  Fixture& f = fixture(w);
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const std::string ws = std::to_string(w);
    ::execl("/proc/self/exe", "bench_export_workbook", "--round", side, ws.c_str(), f.folder->prog.c_str(),
            f.docs.path().c_str(), f.dump.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Round r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lf", &r.wall, &r.cpu, &r.faults) != 3)
    r.wall = -1;
  for (const auto& e : std::filesystem::directory_iterator(f.docs.path())) {
    if (e.path() == f.dump) continue;
    // The first workbook of each side kept when asked, to compare what the two sides wrote.
    if (!keptFolder().empty() && r.wall >= 0 && e.path().extension() == ".xlsx") {
      const std::string kept = keptFolder() + "/" + std::to_string(w) + "-" + side + ".xlsx";
      if (!std::filesystem::exists(kept)) std::filesystem::copy_file(e.path(), kept);
    }
    std::filesystem::remove(e.path());
  }
  return r;
}

struct Pair {
  Round ours, bare, read;
};
std::map<int, std::vector<Pair>>& pairs() {
  static std::map<int, std::vector<Pair>> p;
  return p;
}

// One round of a workload: the export through the writer and the same cells through the library
// alone, each in a freshly started process, one right after the other, the writer first in every
// other round: the load of the machine's other users weighs on both sides of a round alike. Then the
// floor: the slips read alone, in a process of its own.
void BM_SlipExport(benchmark::State& state) {
  const int w = int(state.range(0));
  fixture(w);
  for (auto _ : state) {
    std::vector<Pair>& done = pairs()[w];
    Pair p;
    if (done.size() % 2 == 0) {
      p.ours = spawnRound("writer", w);
      p.bare = spawnRound("bare", w);
    } else {
      p.bare = spawnRound("bare", w);
      p.ours = spawnRound("writer", w);
    }
    p.read = spawnRound("read", w);
    if (p.ours.wall < 0 || p.bare.wall < 0 || p.read.wall < 0) return state.SkipWithError("a round failed");
    done.push_back(p);
    state.SetIterationTime(p.ours.wall);
    state.counters["anchor_ms"] = p.bare.wall * 1e3;
    state.counters["time_ratio"] = p.ours.wall / p.bare.wall;
    state.counters["cpu_ratio"] = p.ours.cpu / p.bare.cpu;
  }
}
BENCHMARK(BM_SlipExport)->ArgName("workload")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->ReportAggregatesOnly(true);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "median (least-most)" of what each round gave.
std::string spread(const std::vector<Pair>& rounds, double (*of)(const Pair&), const char* format) {
  std::vector<double> v;
  for (const Pair& p : rounds) v.push_back(of(p));
  const auto [least, most] = std::minmax_element(v.begin(), v.end());
  char buf[128];
  std::snprintf(buf, sizeof buf, format, median(v), *least, *most);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--round") == 0)
    return runRound(argc, argv, argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  // Seven rounds a workload, the workloads' rounds interleaved, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  constexpr std::string_view kKeep = "--keep_workbooks=";
  for (auto a = args.begin() + 1; a != args.end(); ++a)
    if (std::string_view(*a).starts_with(kKeep)) {
      keptFolder() = std::string(*a + kKeep.size());
      args.erase(a);
      break;
    }
  char interleave[] = "--benchmark_enable_random_interleaving=true", repeat[] = "--benchmark_repetitions=7";
  for (char* option : {interleave, repeat}) {
    const std::string name(option, std::strchr(option, '='));
    if (std::none_of(args.begin() + 1, args.end(), [&](const char* a) { return name == std::string(a).substr(0, name.size()); }))
      args.insert(args.begin() + 1, option);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [w, rounds] : pairs()) {
    if (rounds.empty()) continue;
    std::printf("%s, %zu rounds, median (least-most):\n  writer %s, libxlsxwriter alone %s\n"
                "  time ratio %s (goal <= 1.3), CPU ratio %s\n  page faults: writer %s, alone %s\n",
                kWorkloads[w].name, rounds.size(),
                spread(rounds, [](const Pair& p) { return p.ours.wall * 1e3; }, "%.0f ms (%.0f-%.0f)").c_str(),
                spread(rounds, [](const Pair& p) { return p.bare.wall * 1e3; }, "%.0f ms (%.0f-%.0f)").c_str(),
                spread(rounds, [](const Pair& p) { return p.ours.wall / p.bare.wall; }, "%.2f (%.2f-%.2f)").c_str(),
                spread(rounds, [](const Pair& p) { return p.ours.cpu / p.bare.cpu; }, "%.2f (%.2f-%.2f)").c_str(),
                spread(rounds, [](const Pair& p) { return p.ours.faults; }, "%.0f (%.0f-%.0f)").c_str(),
                spread(rounds, [](const Pair& p) { return p.bare.faults; }, "%.0f (%.0f-%.0f)").c_str());
    std::printf("  floor: the slips read alone %s; the writer less that reading ÷ the library alone %s\n",
                spread(rounds, [](const Pair& p) { return p.read.wall * 1e3; }, "%.0f ms (%.0f-%.0f)").c_str(),
                spread(rounds, [](const Pair& p) { return (p.ours.wall - p.read.wall) / p.bare.wall; }, "%.2f (%.2f-%.2f)")
                    .c_str());
  }
  benchmark::Shutdown();
  fixtures().clear();
  plat::setMessageBoxHook({});
  return 0;
}
