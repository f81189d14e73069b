// A real print: a fixture slip goes by device name through the printer page (QPrinter, spooled to
// CUPS with lp) to a CUPS queue of the PDF printer, and the PDF that comes out is checked. The test
// starts the CUPS scheduler when it is not running and adds the queue itself; when either cannot be
// done it fails and says why. Every wait is bounded.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "common/slipprint/printdenpyo.h"
#include "platform/core/msgbox.h"
#include "platform/print/page.h"
#include "tests/common/slipprint/slip_fixture.h"
#include "tests/support/msgbox_recorder.h"

namespace {

const QString kQueue = "SuitePDF";

struct Ran {
  int code = -1;
  QString out;
};

Ran run(const QString& program, const QStringList& args, int timeoutMs = 30000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  Ran r;
  if (!p.waitForStarted(5000)) {
    r.out = program + " could not be started";
    return r;
  }
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    r.out = program + " did not finish in time";
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAll());
  return r;
}

QString tool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
  return path.isEmpty() ? name : path;
}

// Polls until `done` or the limit; true when done.
template <class F>
bool waitFor(F done, int limitMs, int stepMs = 200) {
  for (int waited = 0;; waited += stepMs) {
    if (done()) return true;
    if (waited >= limitMs) return false;
    QThread::msleep(static_cast<unsigned long>(stepMs));
  }
}

bool schedulerRunning() {
  const Ran r = run(tool("lpstat"), {"-r"}, 10000);
  return r.code == 0 && r.out.contains("scheduler is running");
}

// Empty when the scheduler runs (or was started); otherwise why not.
QString ensureScheduler() {
  if (schedulerRunning()) return {};
  QDir().mkpath("/run/cups");
  // cupsd forks into the background once it is set up; the daemon must not hold our pipes.
  QProcess cupsd;
  cupsd.setStandardOutputFile(QProcess::nullDevice());
  cupsd.setStandardErrorFile(QProcess::nullDevice());
  cupsd.start(tool("cupsd"), {});
  if (!cupsd.waitForFinished(20000) || cupsd.exitStatus() != QProcess::NormalExit || cupsd.exitCode() != 0)
    return "the CUPS scheduler is not running and cupsd could not be started (it needs root)";
  if (!waitFor(schedulerRunning, 20000)) return "cupsd was started but the scheduler does not answer";
  return {};
}

// Empty when the PDF queue exists and accepts jobs; otherwise why not.
QString ensureQueue() {
  QStringList driver;
  for (const QString& ppd : {QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                             QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd")}) {
    if (QFileInfo::exists(ppd)) {
      driver = {"-P", ppd};
      break;
    }
  }
  if (driver.isEmpty()) {
    const Ran models = run(tool("lpinfo"), {"-m"});
    for (const QString& line : models.out.split('\n')) {
      if (line.contains("CUPS-PDF", Qt::CaseInsensitive)) {
        driver = {"-m", line.section(' ', 0, 0)};
        break;
      }
    }
  }
  if (driver.isEmpty()) return "no driver of the CUPS PDF printer is installed (printer-driver-cups-pdf)";
  // The PDF printer takes PostScript; made by cairo, the PostScript keeps the characters' identity
  // so that the PDF it writes can be read back as text.
  const Ran r = run(tool("lpadmin"), QStringList{"-p", kQueue, "-E", "-v", "cups-pdf:/", "-o",
                                                  "pdftops-renderer-default=pdftocairo"} + driver);
  if (r.code != 0) return "lpadmin could not add the queue " + kQueue + ": " + r.out;
  return {};
}

// The folders the PDF printer writes to, from its configuration: Out (default the spool folder of
// the user) and AnonDirName, with ${HOME} and ${USER} of the job's user filled in.
QStringList outputFolders() {
  const passwd* pw = ::getpwuid(::getuid());
  const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
  const QString home = pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath();
  QString out = "/var/spool/cups-pdf/${USER}", anon = "/var/spool/cups-pdf/ANONYMOUS";
  QFile conf("/etc/cups/cups-pdf.conf");
  if (conf.open(QIODevice::ReadOnly)) {
    for (const QString& line : QString::fromLocal8Bit(conf.readAll()).split('\n')) {
      const QString t = line.trimmed();
      if (t.startsWith("Out ")) out = t.mid(4).trimmed();
      if (t.startsWith("AnonDirName ")) anon = t.mid(12).trimmed();
    }
  }
  QStringList folders;
  for (QString f : {out, anon, home + "/PDF"}) {
    f.replace("${HOME}", home).replace("${USER}", user);
    if (!folders.contains(f)) folders << f;
  }
  return folders;
}

// The newest PDF whose name carries the token, written since `since`.
QString findPdf(const QStringList& folders, const QString& token, const QDateTime& since) {
  QString best;
  QDateTime bestTime;
  for (const QString& folder : folders) {
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*.pdf"}, QDir::Files)) {
      if (!f.fileName().contains(token) || f.lastModified() < since) continue;
      if (best.isEmpty() || f.lastModified() > bestTime) best = f.absoluteFilePath(), bestTime = f.lastModified();
    }
  }
  return best;
}

struct Word {
  QString text;
  double x, y;  // top-left, points from the sheet's corner
};

std::vector<Word> words(const QString& pdf) {
  std::vector<Word> list;
  static const QRegularExpression re(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
  const Ran r = run("pdftotext", {"-bbox", pdf, "-"});
  for (auto it = re.globalMatch(r.out); it.hasNext();) {
    const auto m = it.next();
    list.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
  }
  return list;
}

const Word* wordOf(const std::vector<Word>& list, const QString& text) {
  for (const Word& w : list)
    if (w.text == text) return &w;
  return nullptr;
}

TEST(SlipPrintCups, FixtureSlipReachesThePdfPrinterByDeviceName) {
  const QString noScheduler = ensureScheduler();
  ASSERT_TRUE(noScheduler.isEmpty()) << noScheduler.toStdString();
  const QString noQueue = ensureQueue();
  ASSERT_TRUE(noQueue.isEmpty()) << noQueue.toStdString();

  slipfix::Folder folder;
  slipfix::Settings s;
  s.printer = kQueue.toStdString();
  s.font.PaperSizeAssign = 1;  // 11 x 5 inch, the type 1 form
  s.font.Align[0] = 1;
  folder.put(0, s);
  Typ_DenpyoHead h;
  h.JitsuNouhinDate = "20240315";  // row 2, column 85
  h.AiteDenpyoNo = "12345";        // row 6, right-aligned in columns 49-59
  h.CompanyName = "ABCSTORE";      // row 4, column 7
  h.TotalGenka = Currency::fromUnits(5000);  // row 23, right-aligned in columns 85-93
  const std::int32_t rec = folder.putSlip(h, {});

  plat::setPrinter(plat::makePrinterPage());
  const QString token = QString("SlipCups%1x%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
  plat::setAppTitle(token.toStdString());
  const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
  testsupport::MessageBoxRecorder boxes;
  ASSERT_TRUE(waitFor([] {
    const auto names = plat::printer().printerNames();
    return std::find(names.begin(), names.end(), kQueue.toStdString()) != names.end();
  }, 10000)) << "the queue does not show among the printers";

  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  ASSERT_TRUE(Fnc_PrinterReady());
  EXPECT_EQ(plat::printer().printerName(), kQueue.toStdString());
  ASSERT_TRUE(Fnc_PrintDenpyo(rec));
  ASSERT_TRUE(Fnc_PrintEnd());
  EXPECT_TRUE(boxes.shown.empty());
  plat::setPrinter(nullptr);
  plat::setAppTitle("");

  const QStringList folders = outputFolders();
  QString pdf;
  // The PDF printer writes the file in place: it is there once it reads as a whole PDF.
  const bool arrived = waitFor([&] {
    pdf = findPdf(folders, token, since);
    return !pdf.isEmpty() && run("pdfinfo", {pdf}, 10000).code == 0;
  }, 60000, 250);
  ASSERT_TRUE(arrived) << "no PDF of the job in " << folders.join(", ").toStdString();

  // The sheet as shown: the PDF printer may store it upright with a rotation of 90 degrees.
  const Ran info = run("pdfinfo", {pdf});
  const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info.out);
  const auto rot = QRegularExpression(R"(Page rot:\s+(\d+))").match(info.out);
  ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
  double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
  if (rot.hasMatch() && rot.captured(1).toInt() % 180 == 90) std::swap(width, height);
  EXPECT_NEAR(width, 11 * 72, 2.0);
  EXPECT_NEAR(height, 5 * 72, 2.0);

  // Positions relative to the date, whose cell is (row 2, column 85): columns of 7.2 pt, rows of
  // 12 pt. The printable area's corner cancels out; the date's own place is checked against it.
  const auto list = words(pdf);
  const Word* date = wordOf(list, "240315");
  ASSERT_NE(date, nullptr) << "the date is not in the PDF";
  struct Want {
    const char* text;
    int row, col;
  };
  for (const Want& w : {Want{"12345", 6, 55}, Want{"ABCSTORE", 4, 7}, Want{"5000", 23, 90}}) {
    const Word* found = wordOf(list, w.text);
    ASSERT_NE(found, nullptr) << w.text;
    EXPECT_NEAR(found->x - date->x, (w.col - 85) * 7.2, 1.5) << w.text;
    EXPECT_NEAR(found->y - date->y, (w.row - 2) * 12.0, 1.5) << w.text;
  }
  EXPECT_GT(date->x, 85 * 7.2 - 1.5);  // at least where it would be with no unprintable border
  EXPECT_LT(date->x, 85 * 7.2 + 0.5 * 72);
  QFile::remove(pdf);
}

}  // namespace
