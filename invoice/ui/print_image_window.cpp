#include "invoice/ui/print_image_window.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "invoice/ui/window_keys.h"
#include "platform/gui/fonts.h"
#include "platform/print/page.h"

namespace {

using form::Control;
using form::Kind;

constexpr double kScreenTwipsPerPixel = form::kTwipsPerPixel;
constexpr std::uint32_t kPaperColour = 0xC0FFC0;  // light green: what the printer cannot reach
constexpr std::uint32_t kTextColour = 0xFF0000;   // blue

constexpr form::FormSpec kForm{.name = "SFrm_PrintImage",
                               .caption = "レイアウトイメージ",
                               .width = 14295,
                               .height = 7935,
                               .border = form::Border::FixedSingle,
                               .minButton = false,
                               .maxButton = false,
                               .showInTaskbar = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterOwner,
                               .font = {.face = "ＭＳ ゴシック", .size = 9.75}};

// Image1 lies inside Picture2, which clips it while scrolled() moves it. The bars join the
// viewport without a gap: 120 + 12075 = 12195 is the left of VScroll1 and 120 + 7545 = 7665 the
// top of HScroll1.
const std::array<Control, 6> kControls{{
    {.name = "Picture2", .kind = Kind::PictureBox, .rect = {120, 120, 12075, 7545}},
    {.name = "Image1", .kind = Kind::Image, .rect = {0, 0, 12075, 7545}, .container = "Picture2"},
    // No label stands by the bars: they are named by what they move, the page image.
    {.name = "VScroll1", .kind = Kind::VScrollBar, .rect = {12195, 120, 255, 7545}, .tabIndex = 2,
     .label = "イメージ 縦位置"},
    {.name = "HScroll1", .kind = Kind::HScrollBar, .rect = {120, 7665, 12075, 255}, .tabIndex = 3,
     .label = "イメージ 横位置"},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {12600, 6300, 1575, 555}, .text = "切替",
     .tip = "請求書と請求書控えを切り替えます。", .tabIndex = 1},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {12600, 6960, 1575, 555}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 0},
}};

// The lowest byte is red, so 0xFF0000 gives red 0, green 0, blue 255.
QColor colourOf(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The sample amount of a total or detail column with or without thousands separators.
QString sample(std::string_view value, bool commas, std::int16_t widthWith, std::int16_t widthWithout,
               std::int16_t decimals) {
  std::string out;
  // The width has to leave room for the separators: 999999999 takes 9 places and 999,999,999 takes
  // 11, while 999999.99 takes 9 and 999,999.99 takes 10.
  Fnc_FormatNumber(value, commas ? widthWith : widthWithout, decimals, commas, 0, "0", true, out);
  return QString::fromStdString(out);
}

}  // namespace

SFrm_PrintImage::SFrm_PrintImage(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  setStatusFollowsFocus(false);
  on("Command1").click = [this](int i) {
    if (i == 0) unload();
    else if (i == 1) switchCopy();
  };
  on("VScroll1").change = [this](int) { scrolled(); };
  on("HScroll1").change = [this](int) { scrolled(); };
}

void SFrm_PrintImage::open(QWidget* owner) {
  SFrm_PrintImage w(owner);
  w.showModal();
}

void SFrm_PrintImage::Form_Load() { loadPage(); }

bool SFrm_PrintImage::loadPage() {
  Fnc_ReadStdFontData(base_);
  Fnc_ReadFontData();
  Fnc_SetTrackDefault(false);

  Typ_SeikyuLayout paper;
  Typ_PrintText printerName;
  Fnc_ReadSeikyuLayout(SprintRec_Printer, paper);
  Fnc_ReadSeikyuText(Sprint2Rec_PrinterName, printerName);
  const std::string name = Fnc_CutAtNulAndTrim(printerName.Text, 1);
  // The printer has to be chosen before the paper request and the measuring below, which work on
  // the current one. An empty name leaves it as it is.
  if (!name.empty()) Fnc_SelectPrinter(name);

  plat::Page& p = plat::printer();
  // A stored paper size of 0 or less means the printer's own paper, as in the invoice run.
  if (paper.Flag[0] == 1 && paper.Value[0] > 0 && paper.Value[1] > 0 && finite({paper.Value[0], paper.Value[1]})) {
    // Inches are rounded to whole twips and turned back: 8.27 * 1440 = 11908.8 becomes 11909,
    // which asks for about 8.2701 inches.
    const double h = std::round(double(paper.Value[1]) * invoice::kTwipsPerInch);
    const double w = std::round(double(paper.Value[0]) * invoice::kTwipsPerInch);
    p.requestPaperSize(w / invoice::kTwipsPerInch, h / invoice::kTwipsPerInch);
  }

  Fnc_SetGridCellFromFonts(base_.rowFont, base_.columnFont);
  // A fixed size other than 0 replaces the one taken from the fonts, so it is set after that step
  // and before Fnc_GetGridMetrics reads the cell back.
  if (base_.fixedRowHeight != 0) Fnc_SetGridCellHeight(base_.fixedRowHeight);
  if (base_.fixedColumnWidth != 0) Fnc_SetGridCellWidth(base_.fixedColumnWidth);

  paperW_ = p.paperWidth() * invoice::kTwipsPerInch;
  paperH_ = p.paperHeight() * invoice::kTwipsPerInch;
  printableW_ = p.pageWidth() * invoice::kTwipsPerInch;
  printableH_ = p.pageHeight() * invoice::kTwipsPerInch;
  float unusedLeft = 0, unusedTop = 0;
  Fnc_GetGridMetrics(rowHeight_, columnWidth_, unusedLeft, unusedTop);
  // Takes the unprintable edge as equally wide on both sides: paper 11909 wide with 11429
  // printable gives 240 on the left.
  borderLeft_ = (paperW_ - printableW_) / 2;
  borderTop_ = (paperH_ - printableH_) / 2;
  topOffset_ = base_.topMargin + borderTop_;
  leftOffset_ = base_.leftMargin + borderLeft_;
  Fnc_SetGridMargins(static_cast<float>(topOffset_), static_cast<float>(leftOffset_));

  // Screen twips per pixel over printer twips per pixel; a printer without a resolution draws
  // pens one pixel wide rather than dividing by zero.
  const double dpi = p.dotsPerInch();
  // Printer pixels per screen pixel: at 600 dpi a printer pixel is 1440 / 600 = 2.4 twips, and 15
  // / 2.4 = 6.25.
  penRatio_ = dpi > 0 && std::isfinite(dpi) ? kScreenTwipsPerPixel / (invoice::kTwipsPerInch / dpi) : 0;

  clearPage();
  // The lines are painted before the texts, so a filled box does not cover the data.
  Fnc_PatintKeisen();
  invoice_ = true;
  Fnc_PicPrintData();
  showPicture();

  // Scroll ranges in twips over the whole int range: a page far larger than the viewport still
  // loads.
  auto* v = ctl<QScrollBar>(u"VScroll1");
  auto* h = ctl<QScrollBar>(u"HScroll1");
  const QWidget* view = find(u"Picture2");
  // The range is the part that does not fit: a page 1122 pixels high in a view of 503 gives (1122
  // - 503) * 15 = 9285. A page that fits gives 0 or less, and its bar is disabled.
  const double vMax = page_.height() * kScreenTwipsPerPixel - view->height() * kScreenTwipsPerPixel;
  const double hMax = page_.width() * kScreenTwipsPerPixel - view->width() * kScreenTwipsPerPixel;
  for (auto [bar, max] : {std::pair{v, vMax}, {h, hMax}}) {
    bar->setMinimum(0);
    bar->setPageStep(100);
    bar->setMaximum(max > 0 ? static_cast<int>(std::min<double>(max, std::numeric_limits<int>::max())) : 0);
    bar->setEnabled(max > 0);
  }
  return Fnc_SetFKeyDisp();
}

void SFrm_PrintImage::clearPage() {
  // At least one pixel each way, because a QImage of size 0 is null and cannot be painted on.
  const int w = std::max(1, static_cast<int>(std::lround(paperW_ / kScreenTwipsPerPixel)));
  const int h = std::max(1, static_cast<int>(std::lround(paperH_ / kScreenTwipsPerPixel)));
  page_ = QImage(w, h, QImage::Format_RGB32);
  page_.setDotsPerMeterX(3780);  // 96 dots per inch: 15 twips a pixel
  page_.setDotsPerMeterY(3780);
  page_.fill(colourOf(kPaperColour));
  drawn_.clear();
  QPainter painter(&page_);
  painter.fillRect(QRectF(borderLeft_ / kScreenTwipsPerPixel, borderTop_ / kScreenTwipsPerPixel,
                          printableW_ / kScreenTwipsPerPixel, printableH_ / kScreenTwipsPerPixel),
                   form::toQColor(form::kWindowBackground));
}

void SFrm_PrintImage::showPicture() {
  auto* image = ctl<QLabel>(u"Image1");
  // The label gets the picture as it is now; later painting on page_ stays unseen until the next
  // call.
  image->setPixmap(QPixmap::fromImage(page_));
  image->resize(page_.size());
}

bool SFrm_PrintImage::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

// Grid positions count from 1. With columns 120 wide, rows 240 high and both offsets 500, x = 3
// gives 2 * 120 + 500 = 740, and y = 3 gives 2 * 240 + 500 = 980 for a line but 3 * 240 + 500 =
// 1220 for a text.
QPointF SFrm_PrintImage::onPage(float x, float y, bool textRow) const {
  // Texts stand at row x height, lines at (row - 1) x height, as the print engine places them.
  const double px = (double(x) - 1) * columnWidth_ + leftOffset_;
  const double py = (textRow ? double(y) : double(y) - 1) * rowHeight_ + topOffset_;
  return {px, py};
}

bool SFrm_PrintImage::Fnc_PatintKeisen() {
  invoice::KeisenSet set;
  invoice::readKeisenSet(set);
  for (int n = 0; n < set.count; ++n) {
    const invoice::KeisenLine l = invoice::keisenLine(set.records, n);
    // The result is not looked at: a line whose position is not finite is left out, and the next
    // one is still drawn.
    Fnc_PicLineApointColor(l.x1, l.y1, l.x2, l.y2, l.width, l.lineKind, l.boxOrLine, l.color);
  }
  return true;
}

bool SFrm_PrintImage::Fnc_PicLineApointColor(float x1, float y1, float x2, float y2, std::int16_t width,
                                             std::int16_t, std::int16_t boxOrLine, std::int32_t color) {
  const QPointF a = onPage(x1, y1, false), b = onPage(x2, y2, false);
  if (!finite({a.x(), a.y(), b.x(), b.y()})) return false;
  // The printer's pen pixels as screen pixels, plus one; the style is not shown here.
  const double pen = penRatio_ > 0 ? std::nearbyint(double(width) / penRatio_ + 1) : 1;
  const int penPixels = static_cast<int>(std::clamp(pen, 0.0, 1000.0));
  const std::uint32_t bgr = static_cast<std::uint32_t>(color);
  Drawn d;
  d.x1 = a.x();
  d.y1 = a.y();
  d.x2 = b.x();
  d.y2 = b.y();
  d.penPixels = penPixels;
  d.color = bgr;
  QPainter painter(&page_);
  QPen qpen(colourOf(bgr));
  // Width 0 would select Qt's cosmetic pen, hence at least 1; drawn_ keeps the value from before
  // this step.
  qpen.setWidth(std::max(penPixels, 1));
  qpen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(qpen);
  const QPointF pa = a / kScreenTwipsPerPixel, pb = b / kScreenTwipsPerPixel;
  switch (boxOrLine) {
    case 0:
      d.kind = Drawn::Kind::Box;
      // The two corners may come in either order; normalized() turns a negative width or height
      // round.
      painter.drawRect(QRectF(pa, pb).normalized());
      break;
    case 1:
      d.kind = Drawn::Kind::Line;
      painter.drawLine(pa, pb);
      break;
    case 2:
      d.kind = Drawn::Kind::Fill;
      painter.fillRect(QRectF(pa, pb).normalized(), colourOf(bgr));
      painter.drawRect(QRectF(pa, pb).normalized());
      break;
    // Any other kind is neither painted nor noted in drawn_, yet counts as success.
    default: return true;
  }
  drawn_.push_back(d);
  return true;
}

bool SFrm_PrintImage::Fnc_SetPicFont(const Typ_SeikyuLayout& item) {
  const std::string name = Fnc_CutAtNulAndTrim(item.FontName, 1);
  // An empty name, like a size that is not above 0, leaves the value set by an earlier item in
  // force, so the order of the slots matters. Bold and underline are taken from the item each
  // time.
  if (!name.empty()) face_ = QString::fromStdString(name);
  bold_ = item.Bold != 0;
  if (item.FontSize > 0 && std::isfinite(item.FontSize)) points_ = item.FontSize;
  underline_ = item.Underline != 0;
  return true;
}

bool SFrm_PrintImage::Fnc_PicString(float x, float y, const QString& text, float fontSize) {
  QPointF at = onPage(x, y, true);
  if (!finite({at.x(), at.y()})) return false;
  const double saved = points_;
  // 0 keeps the size from Fnc_SetPicFont; another value counts for this text only and is undone at
  // the end.
  if (fontSize != 0) points_ = fontSize;
  // The printer measures each character, so that the picture advances as the printout does.
  plat::Page& p = plat::printer();
  plat::PrintFont pf = p.font();
  if (!face_.isEmpty()) pf.face = face_.toStdString();
  pf.points = points_;
  pf.bold = bold_;
  pf.underline = underline_;
  p.setFont(pf);

  Drawn d;
  d.kind = Drawn::Kind::Text;
  d.x1 = at.x();
  d.y1 = at.y();
  d.text = text;
  d.color = kTextColour;
  d.face = face_;
  d.points = points_;
  d.bold = bold_;
  d.underline = underline_;
  // Noted before the loop below moves the position along the text, so the entry keeps the starting
  // point.
  drawn_.push_back(d);

  QFont font = plat::makeFont(face_, points_, bold_, false, underline_);
  QPainter painter(&page_);
  painter.setFont(font);
  painter.setPen(colourOf(kTextColour));
  // drawText takes the baseline, while the position is the top of the text, so the ascent is
  // added. It is measured for page_, whose resolution may differ from the screen's.
  const double ascent = QFontMetricsF(font, &page_).ascent();
  for (char32_t c : text.toUcs4()) {
    const QString ch = QString::fromUcs4(&c, 1);
    painter.drawText(QPointF(at.x() / kScreenTwipsPerPixel, at.y() / kScreenTwipsPerPixel + ascent), ch);
    at.rx() += p.textWidth(ch.toStdString()) * invoice::kTwipsPerInch;
  }
  if (fontSize != 0) points_ = saved;
  return true;
}

bool SFrm_PrintImage::Fnc_PicPrintData() {
  const auto text = [](int slot) {
    return QString::fromStdString(Fnc_CutAtNulAndTrim(Gbl_SeikyuText[static_cast<std::size_t>(slot)].Text, 3));
  };
  const auto commas = [this](int flag) { return base_.commas[static_cast<std::size_t>(flag)] == 1; };
  // The case numbers below are slots, not the item numbers of the records.
  for (int slot = 0; slot < kSeikyuItemSlots; ++slot) {
    const Typ_SeikyuLayout& item = Gbl_SeikyuLayout[static_cast<std::size_t>(slot)];
    if (item.PrintOn == 0) continue;
    QString content;
    bool repeated = false;
    switch (slot) {
      case 0: content = invoice_ ? text(0) : text(0) + "(控え)"; break;
      case 17:
        // Goes straight to the next slot, so nothing is drawn. This text stands on the copy only,
        // and the amounts of slots 27, 29 and 31 on the invoice only.
        if (invoice_) continue;
        content = text(17);
        break;
      case 18: content = text(18) + "999-9999"; break;
      case 19: content = "********************* 住  所  1 ******************"; break;
      case 20: content = "********************* 住  所  2 ******************"; break;
      case 21: content = "● -------------  請 求 書 名 称  ------------- ●" + text(21); break;
      case 27:
      case 29:
      case 31:
        if (!invoice_) continue;
        content = sample("999999999", commas(slot == 27 ? 1 : slot == 29 ? 2 : 3), 11, 9, 0);
        break;
      case 34: content = text(34), repeated = true; break;
      case 36: content = "99999999999", repeated = true; break;
      case 38: content = "* ------  品名  ------- *", repeated = true; break;
      case 39: content = "* ------  規格  ------- *", repeated = true; break;
      case 41: content = "* 商品コード1*", repeated = true; break;
      case 42: content = "* 商品コード2*", repeated = true; break;
      case 44: content = "Color**", repeated = true; break;
      case 45: content = "9999999", repeated = true; break;
      case 47: content = "SIZE*", repeated = true; break;
      case 48: content = "99999", repeated = true; break;
      case 50: content = "個", repeated = true; break;
      case 52: content = "999999.9", repeated = true; break;
      case 54: content = sample("999999.99", commas(4), 10, 9, 2), repeated = true; break;
      case 56: content = sample("999999999", commas(5), 11, 9, 0), repeated = true; break;
      case 59: content = sample("999999999", commas(6), 11, 9, 0); break;
      case 22:
      case 32:
      case 57:
      case 60: continue;  // read with the others, never drawn
      default: content = text(slot); break;
    }
    Fnc_SetPicFont(item);
    if (!repeated) {
      Fnc_PicString(item.PosX, item.PosY, content, 0);
      continue;
    }
    // Detail columns repeat down the page: PosY 20 with Gbl_MeisaiGyousu 2 gives rows 20, 22, 24
    // and so on, Gbl_MeisaiKensu times; a count of 0 draws none.
    for (std::int32_t k = 0; k < Gbl_MeisaiKensu; ++k)
      Fnc_PicString(item.PosX, item.PosY + static_cast<float>(k * Gbl_MeisaiGyousu), content, 0);
  }
  return true;
}

void SFrm_PrintImage::switchCopy() {
  invoice_ = !invoice_;
  // The page keeps its size, so the ranges still hold and only the position goes back to the top
  // left.
  for (auto* bar : {ctl<QScrollBar>(u"VScroll1"), ctl<QScrollBar>(u"HScroll1")})
    if (bar->isEnabled()) bar->setValue(0);
  clearPage();
  Fnc_PatintKeisen();
  Fnc_PicPrintData();
  showPicture();
}

void SFrm_PrintImage::scrolled() {
  auto* image = ctl<QLabel>(u"Image1");
  // The bars count twips and the image moves in pixels: 9285 / 15 = 619, so the image goes to -619
  // and its lower end comes into view.
  const int x = -static_cast<int>(std::lround(ctl<QScrollBar>(u"HScroll1")->value() / kScreenTwipsPerPixel));
  const int y = -static_cast<int>(std::lround(ctl<QScrollBar>(u"VScroll1")->value() / kScreenTwipsPerPixel));
  image->move(x, y);
  showPicture();
}

void SFrm_PrintImage::Form_Resize() {
  // The image takes the window's inner size; the viewport clips it, and the next scroll gives it
  // the picture's size again.
  if (auto* image = find(u"Image1")) image->resize(width(), height());
}

void SFrm_PrintImage::Form_KeyDown(int& keyCode, int shift) {
  if (!isLoaded()) return;
  // Only the close key acts here (no save key), and 切替 has no access key.
  invoice::layoutWindowKey(this, keyCode, shift, {}, [this] { unload(); });
}
