// The page on real devices: QPrinter with a QPainter, CUPS queues through QPrinterInfo, or a PDF
// file. Every output has the same geometry: full-page mode with no margins, so the painter's origin
// is the paper's top-left corner and the printable area is the whole sheet. Positions arrive in
// inches from that corner; the painter works in device dots.
//
// Speed: a printed form is thousands of single characters. Each font is resolved once (the family,
// the raw font, its metrics and a glyph table) and kept for the page's life, and the characters of
// one row in one font are collected and drawn as one glyph run with explicit positions, which the
// PDF holds as one text object.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cmath>
#include <list>
#include <unordered_map>

#include "platform/core/msgbox.h"
#include "platform/print/page.h"
#include "platform/gui/fonts.h"
#include "platform/print/paper_sizes.h"

namespace plat {
namespace {

// The programs name the fonts of the office PCs they were written for; these are the installed
// families that keep the same metrics.
QString familyFor(const std::string& face) { return mapFontFamily(QString::fromStdString(face)); }

QFont toQFont(const PrintFont& f) {
  QFont q(familyFor(f.face));
  q.setPointSizeF(f.points);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  q.setStrikeOut(f.strikeout);
  // Same glyph advances on every device, so measured widths match the printout.
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

QColor toQColor(PrintColor c) { return QColor(c.r, c.g, c.b); }

// Dash patterns as screen lengths (1/96 inch), the look the stored styles had on paper.
QList<qreal> dashPattern(PenStyle s) {
  switch (s) {
    case PenStyle::Dash: return {18, 6};
    case PenStyle::Dot: return {3, 3};
    case PenStyle::DashDot: return {9, 6, 3, 6};
    case PenStyle::DashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

class PrinterPage final : public Page {
 public:
  explicit PrinterPage(const std::string& pdfPath) : printer_(QPrinter::HighResolution), dpi_(printer_.resolution()) {
    if (!pdfPath.empty()) {
      pdfPath_ = QString::fromStdString(pdfPath);
      printer_.setOutputFormat(QPrinter::PdfFormat);
      printer_.setOutputFileName(pdfPath_);
    } else if (onPrinter()) {
      useQueueDefaultPaper();
    }
    fromPaperCorner();
    setFont(PrintFont{});
  }

  ~PrinterPage() override { abortDocument(); }

  std::vector<std::string> printerNames() const override {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
  }

  std::string defaultPrinterName() const override { return QPrinterInfo::defaultPrinterName().toStdString(); }

  std::string printerName() const override { return onPrinter() ? printer_.printerName().toStdString() : ""; }

  bool selectPrinter(std::string_view name) override {
    const QString q = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (!QPrinterInfo::availablePrinterNames().contains(q)) return false;
    const bool same = onPrinter() && printer_.printerName() == q;
    // A device cannot be changed under an open document, nor its paper in the middle of it.
    if (painter_.isActive()) return same;
    if (!same) {
      printer_.setOutputFileName(QString());
      printer_.setPrinterName(q);
      if (printer_.outputFormat() != QPrinter::NativeFormat || printer_.printerName() != q) return false;
      pdfPath_.clear();
    }
    // Qt carries the last paper over to a newly chosen queue; a chosen printer starts from the
    // paper its queue is set up with.
    useQueueDefaultPaper();
    fromPaperCorner();
    deviceChanged();
    return true;
  }

  bool requestPaperSize(double w, double h) override {
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    return applyPaper(QPageSize(QSizeF(w, h), QPageSize::Inch));
  }

  bool requestPaperSize(std::string_view name) override {
    auto size = paper::named(name);
    return size && requestPaperSize(size->width, size->height);
  }

  // The whole sheet is the printable area (full-page mode, no margins).
  double paperWidth() const override { return paper_.width(); }
  double paperHeight() const override { return paper_.height(); }
  double pageWidth() const override { return paper_.width(); }
  double pageHeight() const override { return paper_.height(); }
  double dotsPerInch() const override { return printer_.resolution(); }

  bool setFont(const PrintFont& f) override {
    if (f.face.empty() || !(f.points > 0) || !std::isfinite(f.points)) return false;
    font_ = f;
    current_ = nullptr;  // resolved on first use
    return true;
  }
  const PrintFont& font() const override { return font_; }

  double textWidth(std::string_view t) const override {
    return resolved().metrics.horizontalAdvance(QString::fromUtf8(t.data(), qsizetype(t.size()))) / dpi();
  }
  double textHeight(std::string_view) const override { return resolved().metrics.height() / dpi(); }

  bool drawText(double x, double y, std::string_view t) override {
    if (!readyToDraw()) return false;
    flushRun();
    drawOneText(resolved(), x, y, QString::fromUtf8(t.data(), qsizetype(t.size())));
    return true;
  }

  bool drawCharacters(double y, std::span<const PlacedCharacter> characters) override {
    if (characters.empty()) return true;
    if (!readyToDraw()) return false;
    Resolved& f = resolved();
    const double baseline = y * dpi() + f.ascent;
    if (run_.font != &f || run_.baseline != baseline) flushRun();
    run_.font = &f;
    run_.baseline = baseline;
    for (const PlacedCharacter& c : characters) {
      const quint32 glyph = glyphOf(f, c.utf8);
      if (glyph == 0) {
        // Not in the form's font: the toolkit's fallback font draws it, at the same cell.
        flushRun();
        drawOneText(f, c.x, y, QString::fromUtf8(c.utf8.data(), qsizetype(c.utf8.size())));
        run_.font = &f;
        run_.baseline = baseline;
        continue;
      }
      run_.glyphs.push_back(glyph);
      run_.positions.push_back(QPointF(c.x * dpi(), baseline));
    }
    return true;
  }

  bool drawLine(double x1, double y1, double x2, double y2, const PrintPen& pen) override {
    if (!readyToDraw()) return false;
    if (pen.style == PenStyle::Invisible) return true;
    flushRun();
    textPenSet_ = false;
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(toQPen(pen));
    painter_.drawLine(QPointF(x1 * dpi(), y1 * dpi()), QPointF(x2 * dpi(), y2 * dpi()));
    return true;
  }

  bool drawBox(double x1, double y1, double x2, double y2, const PrintPen& pen) override {
    if (!readyToDraw()) return false;
    if (pen.style == PenStyle::Invisible) return true;
    QRectF r = QRectF(QPointF(x1 * dpi(), y1 * dpi()), QPointF(x2 * dpi(), y2 * dpi())).normalized();
    if (pen.style == PenStyle::InsideSolid) {
      const double half = penDots(pen) / 2;
      r.adjust(half, half, -half, -half);
    }
    flushRun();
    textPenSet_ = false;
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(toQPen(pen));
    painter_.drawRect(r);
    return true;
  }

  bool fillBox(double x1, double y1, double x2, double y2, PrintColor color) override {
    if (!readyToDraw()) return false;
    flushRun();
    painter_.fillRect(QRectF(QPointF(x1 * dpi(), y1 * dpi()), QPointF(x2 * dpi(), y2 * dpi())).normalized(),
                      toQColor(color));
    return true;
  }

  bool newPage() override {
    flushRun();
    if (painter_.isActive() && pageHasOutput_) {
      newPagePending_ = true;
      pageHasOutput_ = false;
    }
    return true;
  }

  bool endDocument() override {
    if (!painter_.isActive()) return true;
    flushRun();
    bool ok = painter_.end();
    if (!spoolPath_.isEmpty()) {
      ok = ok && wholePdf(spoolPath_) && submitSpool();
      dropSpool();
    } else if (!pdfPath_.isEmpty() && !(ok && wholePdf(pdfPath_))) {
      // A cut file under the name would pass for the document.
      QFile::remove(pdfPath_);
      ok = false;
    }
    return ok;
  }

  bool abortDocument() override {
    run_.clear();
    if (!painter_.isActive()) return true;
    painter_.end();
    if (!spoolPath_.isEmpty())
      dropSpool();
    else if (!pdfPath_.isEmpty())
      QFile::remove(pdfPath_);
    return true;
  }

  bool documentOpen() const override { return painter_.isActive(); }

 private:
  bool onPrinter() const { return pdfPath_.isEmpty() && printer_.outputFormat() == QPrinter::NativeFormat; }
  double dpi() const { return dpi_; }

  // A font as the device draws it, made once: the family the stored face maps to, its raw form at
  // the device's resolution, the metrics and the glyphs looked up so far.
  struct Resolved {
    PrintFont key;
    QFont font;
    QRawFont raw;
    QFontMetricsF metrics;
    double ascent = 0;  // device dots from the cell's top to the baseline
    std::unordered_map<char32_t, quint32> glyphs;
  };

  Resolved& resolved() const {
    if (current_) return *current_;
    for (Resolved& r : fonts_)
      if (r.key == font_) return *(current_ = &r);
    QFont q = toQFont(font_);
    QFontMetricsF m(q, const_cast<QPrinter*>(&printer_));
    QRawFont raw = QRawFont::fromFont(q);
    raw.setPixelSize(font_.points * dpi() / 72.0);
    fonts_.push_back(Resolved{font_, q, raw, m, m.ascent(), {}});
    return *(current_ = &fonts_.back());
  }

  // The code point of one UTF-8 character; 0 for a malformed one.
  static char32_t codePoint(std::string_view utf8) {
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(utf8[i])); };
    switch (utf8.size()) {
      case 1: return b(0) < 0x80 ? b(0) : 0;
      case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
      case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      default: return 0;
    }
  }

  // The glyph of one character in the raw font; 0 when the font has none.
  static quint32 glyphOf(Resolved& f, std::string_view utf8) {
    const char32_t cp = codePoint(utf8);
    if (cp == 0) return 0;
    auto it = f.glyphs.find(cp);
    if (it != f.glyphs.end()) return it->second;
    quint32 glyph = 0;
    if (f.raw.isValid()) {
      const QList<quint32> g = f.raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
      if (g.size() == 1) glyph = g[0];
    }
    f.glyphs.emplace(cp, glyph);
    return glyph;
  }

  void setTextPen() {
    if (textPenSet_) return;
    painter_.setPen(QPen(Qt::black));
    textPenSet_ = true;
  }

  void drawOneText(Resolved& f, double x, double y, const QString& text) {
    setTextPen();
    painter_.setFont(f.font);
    // The programs give the cell's top-left corner; the painter wants the baseline.
    painter_.drawText(QPointF(x * dpi(), y * dpi() + f.ascent), text);
  }

  // The characters collected for one row in one font.
  struct Run {
    Resolved* font = nullptr;
    double baseline = 0;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    void clear() {
      font = nullptr;
      glyphs.clear();
      positions.clear();
    }
  };

  void flushRun() {
    if (!run_.glyphs.isEmpty() && painter_.isActive()) {
      QGlyphRun glyphs;
      glyphs.setRawFont(run_.font->raw);
      glyphs.setGlyphIndexes(run_.glyphs);
      glyphs.setPositions(run_.positions);
      setTextPen();
      painter_.drawGlyphRun(QPointF(0, 0), glyphs);
    }
    run_.clear();
  }

  // Fonts are resolved at the device's resolution, which another queue may not share.
  void deviceChanged() {
    const double d = printer_.resolution();
    if (d == dpi_) return;
    dpi_ = d;
    fonts_.clear();
    current_ = nullptr;
  }

  // The paper the queue is set up with, or none when the system does not tell.
  void useQueueDefaultPaper() {
    const QPageSize paper = QPrinterInfo::printerInfo(printer_.printerName()).defaultPageSize();
    if (paper.isValid()) printer_.setPageSize(paper);
  }

  // The origin on the paper's corner, whatever margins Qt or the driver would give the page.
  void fromPaperCorner() {
    printer_.setFullPage(true);
    printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    // Kept here: the grid tests every field against the page's size, and Qt builds the page
    // layout anew for each question.
    paper_ = printer_.pageLayout().paintRect(QPageLayout::Inch).size();
  }

  // The media option for the queue: the queue's own name for the paper when Qt found one, else the
  // size itself in points.
  QString mediaOption() const {
    const QPageSize paper = printer_.pageLayout().pageSize();
    if (!paper.key().startsWith(QLatin1String("Custom."))) return paper.key();
    const QSizeF pt = paper.size(QPageSize::Point);
    return QStringLiteral("Custom.%1x%2").arg(pt.width(), 0, 'f', 2).arg(pt.height(), 0, 'f', 2);
  }
  double penDots(const PrintPen& p) const { return std::max(p.width * dpi(), 0.0); }

  QPen toQPen(const PrintPen& p) const {
    const double w = penDots(p);
    QPen pen(toQColor(p.color));
    pen.setWidthF(w < 1 ? 0 : w);  // 0 = one device dot
    pen.setJoinStyle(Qt::MiterJoin);
    QList<qreal> pattern = dashPattern(p.style);
    if (pattern.isEmpty()) {
      pen.setCapStyle(Qt::SquareCap);
    } else {
      // Qt counts pattern entries in pen widths; keep the dashes their paper length at any width.
      const double unit = std::max(w, 1.0);
      for (auto& v : pattern) v = v * dpi() / 96.0 / unit;
      pen.setCapStyle(Qt::FlatCap);
      pen.setDashPattern(pattern);
    }
    return pen;
  }

  bool applyPaper(const QPageSize& size) {
    if (!printer_.setPageSize(size)) return false;
    fromPaperCorner();
    return true;
  }

  // Begins the document on the first drawing and the next page on the first drawing after
  // newPage(), so that pages without output never reach the device.
  bool readyToDraw() {
    if (!painter_.isActive()) {
      if (!beginDocument()) return false;
    } else if (newPagePending_) {
      if (!printer_.newPage()) return false;
      newPagePending_ = false;
    }
    pageHasOutput_ = true;
    return true;
  }

  bool beginDocument() {
    if (pdfPath_.isEmpty() && !onPrinter()) return false;  // no printer installed, no file named
    deviceChanged();
    if (onPrinter()) {
      // A job goes through a spool file of our own, so that an aborted document never reaches
      // the queue (the print engine cannot take back a job it has handed over).
      QTemporaryFile tmp(QDir::tempPath() + "/turnaround-print-XXXXXX.spool");
      tmp.setAutoRemove(false);
      if (!tmp.open()) return false;
      spoolPath_ = tmp.fileName();
      tmp.close();
      printer_.setOutputFileName(spoolPath_);
    }
    if (!appTitle().empty()) printer_.setDocName(QString::fromStdString(appTitle()));
    if (!painter_.begin(&printer_)) {
      if (!spoolPath_.isEmpty()) dropSpool();
      return false;
    }
    painter_.setBackgroundMode(Qt::TransparentMode);
    textPenSet_ = false;
    pageHasOutput_ = false;
    newPagePending_ = false;
    return true;
  }

  // The toolkit reports a document ended even when its file could not be written (a full disk):
  // the file is whole when it ends in the trailer the writer puts last and the trailer's offset of
  // the cross-reference table finds that table, which no lost piece of the file before it leaves.
  static bool wholePdf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    constexpr qint64 kTail = 64;
    if (size < kTail || !f.seek(size - kTail)) return false;
    static const QRegularExpression trailer(QStringLiteral("startxref\\s+(\\d{1,12})\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch m = trailer.match(QString::fromLatin1(f.read(kTail)));
    if (!m.hasMatch()) return false;
    const qint64 xref = m.captured(1).toLongLong();
    return xref < size && f.seek(xref) && f.read(4) == "xref";
  }

  bool submitSpool() {
    QStringList args{"-d", printer_.printerName(), "-o", "media=" + mediaOption()};
    if (!printer_.docName().isEmpty()) args << "-t" << printer_.docName();
    args << spoolPath_;
    QProcess lp;
    lp.start("lp", args);
    return lp.waitForFinished(60000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
  }

  void dropSpool() {
    QFile::remove(spoolPath_);
    spoolPath_.clear();
    printer_.setOutputFileName(QString());
  }

  QPrinter printer_;
  double dpi_;  // the device's, kept here: asking the engine for it costs a lookup a character
  QSizeF paper_;
  QPainter painter_;
  QString pdfPath_;
  QString spoolPath_;
  PrintFont font_;
  mutable std::list<Resolved> fonts_;  // stable addresses for current_ and run_
  mutable Resolved* current_ = nullptr;
  Run run_;
  bool textPenSet_ = false;
  bool pageHasOutput_ = false;
  bool newPagePending_ = false;
};

}  // namespace

std::unique_ptr<Page> makePrinterPage() { return std::make_unique<PrinterPage>(std::string()); }
std::unique_ptr<Page> makePdfPage(const std::string& path) { return std::make_unique<PrinterPage>(path); }

}  // namespace plat
