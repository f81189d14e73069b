// A program's start while clerks save slips. Each start is a freshly started process that opens the
// data folder as the programs do before their window shows: the folder found through the program
// folder's INI, the management file checked, the management set opened (the slip journal looked at,
// the own number kind read) and then the sets of its kind of program - every set for the slip
// programs (entry, invoices, batch print, the slip and sales exports), the products for the product
// ledger and its export, the customers for the customer ledger and its export, with their ledger's
// journal looked at. 30 starts of each kind in turn, while 0 (best), 3 (realistic) or 11 (worst)
// other processes save new 9-line slips back to back, durably, through the slip entry program's
// save (a save refused while another holds the slip write lock is tried again 5 ms later, as a clerk
// answers the message and saves again).
//
// The anchor: SQLite in WAL mode, whose readers never wait for a writer - a freshly started process
// opening the database and reading its settings row, while as many processes insert a slip and its
// 9 lines back to back (BEGIN IMMEDIATE, synchronous=FULL).
//
// The time of a start is its own work as the started process times it, not the launch of the
// process (the same program image on both sides). Reported per kind and load: the median and the
// slowest of the 30 starts, the starts refused (must be 0), the saves the writers made per second;
// the program prints each median against SQLite's under the same load.
//
// BM_WindowStart: the slip entry program from its start to its window shown (the first paint of
// the window), on a folder of 100k slips, 100k customers and 100k products with full-width names,
// against a bare Qt program showing a window like the slip entry's (the anchor of the goal) and a
// bare one showing a single caption and box: each a freshly started process of this program (the
// same image, so the same libraries to load), run by turns, timed from before the parent starts
// the process to the first paint. The window folder is laid out at the first window start
// of a run (about half a minute); PROGRAM_START_WINDOW_FOLDER names a folder to keep it in from one run
// to the next. Only these: `bench_program_start --benchmark_filter=Window`.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/clerk_names.h"
#include "bench/nine_line_slip.h"
#include "common/foundation/write_ahead_log.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/gui/guarded_app.h"
#include "platform/gui/program_start.h"
#include "customer_ledger/core/customer_store.h"
#include "product_ledger/core/product_store.h"
#include "slip_entry/core/required.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_save.h"
#include "slip_entry/ui/main_window.h"
#include "tests/support/child.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStarts = 30;
constexpr int kStoredSlips = 300;
constexpr std::int64_t kSettleMs = 500;  // the writers under way before the first start

struct ProgramKind {
  const char* name;
  bool products, customers, slips;
};
constexpr ProgramKind kKinds[] = {{"slips", true, true, true},
                                  {"products", true, false, false},
                                  {"customers", false, true, false}};

// The run's folder: made by the benchmark program, named to the processes it starts.
constexpr const char* kRootEnv = "PROGRAM_START_BENCH_ROOT";
const fs::path& root() {
  static const fs::path r = [] {
    if (const char* e = std::getenv(kRootEnv); e && *e) return fs::path(e);
    return bench::benchRoot("start");
  }();
  return r;
}
fs::path progDir() { return root() / "prog"; }
fs::path anchorDb() { return root() / "anchor.db"; }
fs::path stopFile() { return root() / "stop"; }

long long microsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
}

// ---- our side ----

// A new slip of 9 lines in the working set, for customer c.
void fillSlip(int c, const std::string& aite) { bench::fillNineLineSlip(c, {"20240301", "20240304", "20240331"}, aite); }

// Opened as the slip entry program opens the folder, the screen's settings read.
bool openAsSlipEntry() {
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenDenpyoFiles()) return false;
  if (!records::readAt(SLOT_KANRI, KanriRec_Winfo, Gbl_Winfo)) return false;
  Gbl_KanriJisya = Typ_Kanri{};
  return true;
}

// The data folder with the management file as the management program leaves it and some slips.
void layOutFolder() {
  const fs::path data = root() / "data";
  fs::create_directories(progDir());
  fs::create_directories(data);
  ::setenv(plat::kProgramDirEnv, progDir().c_str(), 1);
  Gbl_DenpyoNoKind = 0;
  if (!Fnc_KanriWrite({"ベンチ商事", "", ""}, data.string())) std::abort();
  // Laid out without the disk's flushes: only the starts and the writers' saves are measured.
  plat::NoFlushFileSystem noFlush;
  plat::setFileSystem(&noFlush);
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  if (!openAsSlipEntry() || !Fnc_OpenSyouhinFiles() || !Fnc_OpenTokuisakiFiles()) std::abort();
  for (int i = 0; i < kStoredSlips; ++i) {
    fillSlip(i % 60 + 1, std::to_string(100000 + i));
    std::int32_t rec = 0;
    if (!Fnc_DenpyouWrite4(rec, nullptr, "20240315")) std::abort();
  }
  Fnc_CloseAllFiles();
  plat::setFileSystem(nullptr);
  plat::setMessageBoxHook({});
  bench::flushFileSystem(data);
}

// A clerk saving new slips back to back until the stop file appears.
int writeSlips(const std::string& seed) {
  ::setenv(plat::kProgramDirEnv, progDir().c_str(), 1);
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  if (!openAsSlipEntry()) return 2;
  testsupport::childSay("open");
  long saved = 0;
  for (int i = 0; !fs::exists(stopFile()); ++i) {
    fillSlip(i % 60 + 1, seed + "-" + std::to_string(i));
    std::int32_t rec = 0;
    if (Fnc_DenpyouWrite4(rec, nullptr, "20240315"))
      ++saved;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  testsupport::childSay("saved " + std::to_string(saved));
  return 0;
}

// One start of a kind of program; says "started <us>" or "refused <message>".
int startProgram(int kind) {
  ::setenv(plat::kProgramDirEnv, progDir().c_str(), 1);
  std::string shown;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    shown += c.text;
    return plat::MsgResult::Ok;
  });
  const ProgramKind& k = kKinds[kind];
  const auto t0 = Clock::now();
  bool ok = Fnc_SetDataPaths(false) && openStartupFileSets(k.products, k.customers, k.slips);
  if (ok && !k.slips)
    ok = journal::recoverOnOpen(idx::ledgerJournal(k.products ? idx::Ledger::Products : idx::Ledger::Customers)) !=
         journal::Status::Failed;
  const long long us = microsSince(t0);
  testsupport::childSay(ok && shown.empty() ? "started " + std::to_string(us) : "refused " + shown);
  return 0;
}

// ---- the anchor ----

void sqliteOk(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", db ? sqlite3_errmsg(db) : "?");
    std::abort();
  }
}

void layOutAnchor() {
  sqlite3* db = nullptr;
  sqliteOk(sqlite3_open(anchorDb().c_str(), &db), db);
  sqliteOk(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                        "CREATE TABLE settings(id INTEGER PRIMARY KEY, company TEXT, kind INTEGER);"
                        "INSERT INTO settings VALUES(1, 'ベンチ商事', 0);"
                        "CREATE TABLE slip(id INTEGER PRIMARY KEY, customer INTEGER, company TEXT, aite TEXT,"
                        " ordered TEXT, delivered TEXT, billed TEXT);"
                        "CREATE TABLE line(slip INTEGER, no INTEGER, name TEXT, irisu INTEGER, cases INTEGER,"
                        " qty INTEGER, price INTEGER, amount INTEGER);"
                        "CREATE INDEX slip_aite ON slip(aite); CREATE INDEX slip_ordered ON slip(ordered);"
                        "CREATE INDEX slip_delivered ON slip(delivered);"
                        "CREATE INDEX slip_billed ON slip(customer, billed);"
                        "CREATE INDEX line_slip ON line(slip);",
                        nullptr, nullptr, nullptr),
           db);
  sqlite3_close(db);
}

// The anchor's clerk: a slip and its 9 lines per transaction, back to back.
int writeAnchorSlips(const std::string& seed) {
  sqlite3* db = nullptr;
  sqliteOk(sqlite3_open(anchorDb().c_str(), &db), db);
  sqlite3_busy_timeout(db, 10000);
  sqliteOk(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *slip = nullptr, *line = nullptr;
  sqliteOk(sqlite3_prepare_v2(db,
                              "INSERT INTO slip(customer, company, aite, ordered, delivered, billed)"
                              " VALUES(?, '株式会社ベンチ', ?, '20240301', '20240304', '20240331')",
                              -1, &slip, nullptr),
           db);
  sqliteOk(sqlite3_prepare_v2(db, "INSERT INTO line VALUES(?, ?, ?, 120, 20, 240, 20000, 480000)", -1, &line, nullptr),
           db);
  testsupport::childSay("open");
  long saved = 0;
  for (int i = 0; !fs::exists(stopFile()); ++i) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
    const std::string aite = seed + "-" + std::to_string(i);
    sqlite3_bind_int(slip, 1, i % 60 + 1);
    sqlite3_bind_text(slip, 2, aite.c_str(), -1, SQLITE_TRANSIENT);
    sqliteOk(sqlite3_step(slip), db);
    sqlite3_reset(slip);
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    for (int k = 0; k < 9; ++k) {
      const std::string name = "ボールペン黒" + std::to_string(k);
      sqlite3_bind_int64(line, 1, id);
      sqlite3_bind_int(line, 2, k + 1);
      sqlite3_bind_text(line, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqliteOk(sqlite3_step(line), db);
      sqlite3_reset(line);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) ++saved;
    else sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(slip);
  sqlite3_finalize(line);
  sqlite3_close(db);
  testsupport::childSay("saved " + std::to_string(saved));
  return 0;
}

// The anchor's start: the database opened and its settings row read.
int startAnchor() {
  const auto t0 = Clock::now();
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(anchorDb().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "SELECT company, kind FROM settings WHERE id = 1", -1, &st, nullptr) == SQLITE_OK &&
       sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  sqlite3_close(db);
  const long long us = microsSince(t0);
  testsupport::childSay(ok ? "started " + std::to_string(us) : "refused");
  return 0;
}

// ---- the window start ----

constexpr int kWindowRecords = 100'000;
constexpr int kWindowStarts = 20;
constexpr const char* kWindowFolderEnv = "PROGRAM_START_WINDOW_FOLDER";

fs::path windowRoot() {
  if (const char* e = std::getenv(kWindowFolderEnv); e && *e) return fs::path(e);
  return root() / "window";
}
fs::path windowProgDir() { return windowRoot() / "prog"; }

[[noreturn]] void layOutFailed(int step) {
  std::fprintf(stderr, "window folder: step %d failed\n", step);
  std::abort();
}

// 100k products, customers and slips, saved the way the ledgers and the slip entry save them
// (without the disk's flushes: only the starts are measured). The names are full-width, as a
// clerk types them.
void layOutWindowFolder() {
  const fs::path data = windowRoot() / "data", done = windowRoot() / "laid-out";
  if (fs::exists(done)) return;
  fs::remove_all(windowRoot());
  fs::create_directories(windowProgDir());
  fs::create_directories(data);
  ::setenv(plat::kProgramDirEnv, windowProgDir().c_str(), 1);
  Fnc_CloseAllFiles();
  clearDataPaths();
  Gbl_DenpyoNoKind = 0;
  plat::setMessageBoxHook([](const plat::MessageBoxCall&) { return plat::MsgResult::Ok; });
  if (!Fnc_KanriWrite({"ベンチ商事", "", ""}, data.string())) layOutFailed(1);
  plat::NoFlushFileSystem noFlush;
  plat::setFileSystem(&noFlush);
  // Each set opened alone, as its own program opens it.
  bench::ClerkNames names(5);
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenTokuisakiFiles()) layOutFailed(2);
  for (int i = 1; i <= kWindowRecords; ++i) {
    std::int32_t rec = 0;
    Typ_Tokuisaki c = Fnc_ClearTokuisaki();
    Typ_Tokuisaki2 c2 = Fnc_ClearTokuisaki2();
    c.CompanyName = names.company();
    c.ShopName = names.shop();
    if (customer::saveCustomer(rec, std::to_string(i), c, c2) != customer::SaveOutcome::Saved) layOutFailed(3);
  }
  Fnc_CloseAllFiles();
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) layOutFailed(4);
  for (int i = 1; i <= kWindowRecords; ++i) {
    std::int32_t rec = 0;
    Typ_Syouhin g = Fnc_ClearSyouhin();
    g.Hinmei = names.product();
    g.Tani = "個";
    if (product::saveProduct(rec, std::to_string(i), g) != product::SaveOutcome::Saved) layOutFailed(5);
  }
  Fnc_CloseAllFiles();
  if (!openAsSlipEntry()) layOutFailed(6);
  for (int i = 0; i < kWindowRecords; ++i) {
    fillSlip(i * 7919 % kWindowRecords + 1, std::to_string(200000 + i));
    std::int32_t rec = 0;
    if (!Fnc_DenpyouWrite4(rec, nullptr, "20240315")) layOutFailed(7);
  }
  Fnc_CloseAllFiles();
  plat::setFileSystem(nullptr);
  plat::setMessageBoxHook({});
  bench::flushFileSystem(data);
  std::fclose(std::fopen(done.c_str(), "wb"));
}

std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Says the time since startNs (the parent's clock before it started this process) once a window
// has been painted (its boxes are painted in the same pass as the window, so the event loop's next
// turn comes after them), and ends the event loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::int64_t startNs) : startNs_(startNs) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!said_ && e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
      said_ = true;
      QTimer::singleShot(0, [this] {
        testsupport::childSay("started " + std::to_string((monotonicNs() - startNs_) / 1000));
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  std::int64_t startNs_;
  bool said_ = false;
};

// A bare Qt program showing what the slip entry's window shows, built by hand: a main window of its
// size (985 x 712) with its menu bar (three menus, their eleven entries) and a status bar, and in 14
// frames its 18 buttons, 66 captions and 234 boxes (the header's boxes holding text, the nine
// lines' upper boxes empty and their lower ones a nought, as an empty slip shows them). What Qt must do for such a window (load the
// fonts, build and polish 300 widgets, lay out and paint their text) is the floor of any program
// showing it.
void buildFairWindow(QMainWindow& w) {
  w.resize(985, 712);
  const char* menus[][5] = {{"ファイル(&F)", "登録(&W)", "印刷(&P)", "新規(&N)", "削除(&D)"},
                            {"ツール(&T)", "1型 印刷設定(&O)...", "2型 印刷設定(&P)...", "自社伝票№変更(&C)...", nullptr},
                            {"ヘルプ(&H)", "ヘルプ(&H)", "バージョン情報(&V)...", nullptr, nullptr}};
  for (const auto& m : menus) {
    QMenu* menu = w.menuBar()->addMenu(QString::fromUtf8(m[0]));
    for (int i = 1; i < 5 && m[i]; ++i) menu->addAction(QString::fromUtf8(m[i]));
  }
  w.menuBar()->actions().front()->menu()->addSeparator();
  w.menuBar()->actions().front()->menu()->addAction(QStringLiteral("閉じる(&X)"));
  w.statusBar()->showMessage(QStringLiteral("伝票№を入力します。"));
  auto* canvas = new QWidget(&w);
  w.setCentralWidget(canvas);
  int top = 0;
  auto frame = [&](int height) {
    auto* f = new QFrame(canvas);
    f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    f->setGeometry(0, top, 985, height);
    top += height;
    return f;
  };
  auto label = [](QWidget* f, const QString& text, int x, int y, int width) {
    (new QLabel(text, f))->setGeometry(x, y, width, 20);
  };
  auto box = [](QWidget* f, const QString& text, int x, int y, int width) {
    (new QLineEdit(text, f))->setGeometry(x, y, width, 21);
  };
  // The button bar.
  QFrame* bar = frame(30);
  const QString buttons[] = {QStringLiteral("登録[F7]"), QStringLiteral("印刷[F4]"), QStringLiteral("新規[F5]"),
                             QStringLiteral("削除[F3]"), QStringLiteral("閉じる[ESC]"), QStringLiteral("一覧[F2]")};
  for (int i = 0; i < 18; ++i) (new QPushButton(buttons[i % 6], bar))->setGeometry(4 + i * 54, 3, 52, 24);
  // The header: twelve captions with their boxes.
  QFrame* header = frame(80);
  const QString headerCaptions[] = {QStringLiteral("伝票日付:"), QStringLiteral("得意先№:"),
                                    QStringLiteral("得意先名:"), QStringLiteral("担当者:")};
  const QString headerTexts[] = {QStringLiteral("2024/03/15"), QStringLiteral("100234"),
                                 QStringLiteral("株式会社丸山商事"), QStringLiteral("山田　太郎")};
  for (int i = 0; i < 12; ++i) {
    const int x = 4 + (i % 4) * 245, y = 4 + (i / 4) * 25;
    label(header, headerCaptions[i % 4], x, y, 90);
    box(header, headerTexts[i % 4], x + 92, y, 148);
  }
  // The lines' column titles.
  QFrame* titles = frame(24);
  const QString titleCaptions[] = {QStringLiteral("商品コード"), QStringLiteral("商品名"), QStringLiteral("数量"),
                                   QStringLiteral("単位"), QStringLiteral("単価"), QStringLiteral("金額")};
  for (int i = 0; i < 18; ++i) label(titles, titleCaptions[i % 6], 4 + i * 54, 2, 52);
  // The nine lines: a line number, two captions and 24 boxes each.
  for (int line = 1; line <= 9; ++line) {
    QFrame* f = frame(50);
    label(f, QString::number(line), 2, 4, 16);
    label(f, QStringLiteral("摘要"), 2, 27, 30);
    label(f, QStringLiteral("～"), 480, 27, 16);
    for (int i = 0; i < 24; ++i) box(f, i < 12 ? QString() : QStringLiteral("0"), 34 + (i % 12) * 78, 2 + (i / 12) * 24, 76);
  }
  // The totals and their captions, and the notes.
  QFrame* totals = frame(50);
  const QString totalCaptions[] = {QStringLiteral("税抜合計:"), QStringLiteral("消費税:"), QStringLiteral("税込合計:")};
  for (int i = 0; i < 6; ++i) {
    label(totals, totalCaptions[i % 3], 4 + i * 160, 4, 70);
    box(totals, QString(), 76 + i * 160, 4, 80);
  }
  QFrame* notes = frame(30);
  for (int i = 0; i < 3; ++i) label(notes, QStringLiteral("※ 入力後 登録[F7] で保存します。"), 4 + i * 320, 4, 300);
}

// The slip entry program as its main starts it, or a bare Qt program showing a window: the fair one
// above, or the least one, a plain window with a caption and a box of Japanese text (so that it
// loads its fonts as any window with text does).
enum class Side { Ours, Fair, Least };

int showWindow(int argc, char** argv, Side side, std::int64_t startNs) {
  ::setenv(plat::kProgramDirEnv, windowProgDir().c_str(), 1);
  plat::setMessageBoxHook([](const plat::MessageBoxCall& c) {
    testsupport::childSay("refused " + c.text);
    return plat::MsgResult::Ok;
  });
  FirstPaint firstPaint(startNs);
  plat::prepareProgramEnvironment();
  if (side == Side::Least) {
    QApplication app(argc, argv);
    app.installEventFilter(&firstPaint);
    QWidget w;
    w.resize(800, 600);
    QLabel label(QStringLiteral("得意先"), &w);
    QLineEdit box(QStringLiteral("株式会社丸山商事"), &w);
    box.move(80, 0);
    w.show();
    return app.exec();
  }
  if (side == Side::Fair) {
    QApplication app(argc, argv);
    app.installEventFilter(&firstPaint);
    QMainWindow w;
    buildFairWindow(w);
    w.show();
    return app.exec();
  }
  plat::GuardedApplication app(argc, argv);
  plat::startProgram("Tarnwick", "bench");
  app.installEventFilter(&firstPaint);
  SFrm_Main w;
  if (!w.showForm()) return 1;
  return app.exec();
}

// ---- the benchmarks ----

// The writers of one benchmark, started and under way until stopped; their saves per second.
class Writers {
 public:
  Writers(int n, bool anchor) {
    fs::remove(stopFile());
    for (int w = 0; w < n; ++w)
      children_.push_back(testsupport::startProgram(plat::executablePath(),
                                                    {anchor ? "--anchor-writer" : "--writer", std::to_string(w)}));
    for (auto& c : children_)
      if (!c.waitForLine("open", 60000)) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    t0_ = Clock::now();
  }
  double stop() {
    const double seconds = static_cast<double>(microsSince(t0_)) / 1e6;
    std::FILE* f = std::fopen(stopFile().c_str(), "wb");
    if (!f) std::abort();
    std::fclose(f);
    long saved = 0;
    for (auto& c : children_) {
      if (c.wait(120000) != 0) std::abort();
      for (const std::string& line : c.remainingLines())
        if (line.rfind("saved ", 0) == 0) saved += std::stol(line.substr(6));
    }
    fs::remove(stopFile());
    return children_.empty() ? 0.0 : static_cast<double>(saved) / seconds;
  }

 private:
  std::vector<testsupport::Child> children_;
  Clock::time_point t0_;
};

// Median start (ms) by benchmark, for the ratios.
std::map<std::string, double>& medians() {
  static std::map<std::string, double> m;
  return m;
}

void runStarts(benchmark::State& state, const std::vector<std::string>& args, int writers, bool anchor,
               const std::string& key) {
  Writers w(writers, anchor);
  std::vector<double> ms;
  int refused = 0;
  for (auto _ : state) {
    testsupport::Child c = testsupport::startProgram(plat::executablePath(), args);
    c.wait(120000);
    const std::vector<std::string> said = c.remainingLines();
    if (said.empty() || said.back().rfind("started ", 0) != 0) {
      ++refused;
      state.SetIterationTime(0);
      continue;
    }
    const double t = std::stod(said.back().substr(8)) / 1000.0;
    ms.push_back(t);
    state.SetIterationTime(t / 1000.0);
  }
  const double savesPerSecond = w.stop();
  std::sort(ms.begin(), ms.end());
  const double median = ms.empty() ? 0.0 : ms[ms.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["slowest_ms"] = ms.empty() ? 0.0 : ms.back();
  state.counters["refused"] = refused;
  state.counters["saves_per_s"] = savesPerSecond;
  medians()[key] = median;
  if (refused > 0) state.SkipWithError("a start was refused");
}

std::string keyOf(const char* side, int kind, int writers) {
  return std::string(side) + "/" + (kind < 0 ? "anchor" : kKinds[kind].name) + "/" + std::to_string(writers);
}

void BM_ProgramStart(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0)), writers = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kKinds[kind].name) + ", " + std::to_string(writers) + " clerks saving");
  runStarts(state, {"--start", std::to_string(kind)}, writers, false, keyOf("ours", kind, writers));
}

void BM_SqliteStart(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(writers) + " clerks saving");
  runStarts(state, {"--anchor-start"}, writers, true, keyOf("sqlite", -1, writers));
}

// Starts of the slip entry program and of the two bare Qt programs by turns, so that the machine's
// load weighs on all alike; the time reported is the slip entry's.
void BM_WindowStart(benchmark::State& state) {
  state.SetLabel("slip entry, 100k slips, customers and products, against bare Qt windows");
  layOutWindowFolder();
  // A runtime folder of the run's own, so that no start leaves Qt's default one in /tmp.
  const fs::path runtime = root() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()};
  const char* roles[] = {"--window", "--fair-window", "--least-window"};
  std::vector<double> ms[3];  // ours, the fair bare window, the least bare window
  auto start = [&](int side) {
    const std::int64_t t0 = monotonicNs();
    testsupport::Child c = testsupport::startProgram(plat::executablePath(), {roles[side], std::to_string(t0)}, env);
    c.wait(120000);
    const std::vector<std::string> said = c.remainingLines();
    if (said.empty() || said.back().rfind("started ", 0) != 0) return false;
    ms[side].push_back(std::stod(said.back().substr(8)) / 1000.0);
    return true;
  };
  int refused = 0;
  // Each start against the fair window's start right after it, so that a spell of load on the
  // machine weighs on both sides of a ratio.
  std::vector<double> paired;
  for (auto _ : state) {
    const bool ok = start(0) && start(1) && start(2);
    if (!ok) ++refused;
    if (ok) paired.push_back(ms[0].back() / ms[1].back());
    state.SetIterationTime(ok ? ms[0].back() / 1000.0 : 0);
  }
  std::sort(paired.begin(), paired.end());
  const double pairedMedian = paired.empty() ? 0.0 : paired[paired.size() / 2];
  state.counters["paired_ratio_median"] = pairedMedian;
  medians()["window/paired"] = pairedMedian;
  const char* keys[] = {"", "fair_", "least_"};
  for (int side : {0, 1, 2}) {
    std::sort(ms[side].begin(), ms[side].end());
    const double median = ms[side].empty() ? 0.0 : ms[side][ms[side].size() / 2];
    state.counters[std::string(keys[side]) + "median_ms"] = median;
    state.counters[std::string(keys[side]) + "fastest_ms"] = ms[side].empty() ? 0.0 : ms[side].front();
    state.counters[std::string(keys[side]) + "slowest_ms"] = ms[side].empty() ? 0.0 : ms[side].back();
    medians()[std::string("window/") + roles[side]] = median;
  }
  if (refused > 0) state.SkipWithError("a start was refused");
}

constexpr int kLoads[] = {0, 3, 11};

void ourCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "writers"});
  for (int writers : kLoads)
    for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind) b->Args({kind, writers});
  b->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void anchorCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"writers"});
  for (int writers : kLoads) b->Arg(writers);
  b->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ProgramStart)->Apply(ourCases);
BENCHMARK(BM_SqliteStart)->Apply(anchorCases);
BENCHMARK(BM_WindowStart)->Iterations(kWindowStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The processes the benchmarks start: the bench program again, with what to be.
  if (argc >= 2) {
    const std::string role = argv[1];
    const std::string arg = argc >= 3 ? argv[2] : "";
    if (role == "--writer") return writeSlips(arg);
    if (role == "--start") return startProgram(std::stoi(arg));
    if (role == "--anchor-writer") return writeAnchorSlips(arg);
    if (role == "--anchor-start") return startAnchor();
    if (role == "--window") return showWindow(argc, argv, Side::Ours, std::stoll(arg));
    if (role == "--fair-window") return showWindow(argc, argv, Side::Fair, std::stoll(arg));
    if (role == "--least-window") return showWindow(argc, argv, Side::Least, std::stoll(arg));
  }
  ::setenv(kRootEnv, root().c_str(), 1);
  layOutFolder();
  layOutAnchor();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (int writers : kLoads) {
    const double anchor = medians()[keyOf("sqlite", -1, writers)];
    for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind) {
      const double ours = medians()[keyOf("ours", kind, writers)];
      if (ours > 0 && anchor > 0)
        std::printf("%-9s start, %2d clerks saving: median %.2f ms against SQLite's %.2f ms: ratio %.1f\n",
                    kKinds[kind].name, writers, ours, anchor, ours / anchor);
    }
  }
  if (const double ours = medians()["window/--window"], fair = medians()["window/--fair-window"],
      least = medians()["window/--least-window"];
      ours > 0 && fair > 0 && least > 0)
    std::printf("slip entry start to its window shown: median %.1f ms against a bare Qt program showing the same "
                "window's %.1f ms: ratio %.2f, start by start %.2f (goal <= 1.3); against a bare window with one "
                "caption and box, %.1f ms: %.2f\n",
                ours, fair, ours / fair, medians()["window/paired"], least, ours / least);
  benchmark::Shutdown();
  return 0;
}
