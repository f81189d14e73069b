/*
 * Turns character-grid positions into twips using the four grid globals, and twips into inches at
 * the last step, since the page object is drawn on in inches. The grid calls end in
 * Fnc_PrintStringAt and Fnc_PrintLine, which refuse a coordinate that is not finite before
 * drawing. Grid and printer font are state shared between calls, so cell sizes, margins and font
 * must be set before the text or line that relies on them.
 */
#include "invoice/print_engine.h"

#include <cmath>

#include "common/foundation/fileio.h"
#include "platform/print/page.h"

float Gbl_CellHeight = 0;
float Gbl_CellWidth = 0;
float Gbl_LeftMargin = 0;
float Gbl_TopMargin = 0;

namespace {

using invoice::kTwipsPerInch;

bool gTrackDefault = false;

double inches(double twips) { return twips / kTwipsPerInch; }

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The font properties the printer takes one by one: a blank name or a size not above 0 leaves
// the printer's own.
bool applyFont(const std::string& name, bool bold, bool italic, float size, bool strike, bool underline) {
  plat::Page& p = plat::printer();
  // Starting from the current font carries over a name or size left blank. The four style flags
  // are overwritten, so bold from an earlier item does not leak into the next.
  plat::PrintFont f = p.font();
  const std::string face = Fnc_CutAtNulAndTrim(name, 1);
  if (!face.empty()) f.face = face;
  f.bold = bold;
  f.italic = italic;
  // A NaN size fails this comparison and keeps the printer's size; infinity passes it and is
  // refused before the font is touched.
  if (size > 0) {
    if (!std::isfinite(size)) return false;
    f.points = size;
  }
  f.strikeout = strike;
  f.underline = underline;
  return p.setFont(f);
}

}  // namespace

namespace invoice {
Typ_FontData fontOf(const Typ_SeikyuLayout& base) {
  Typ_FontData f;
  f.Name = Fnc_CutAtNulAndTrim(base.FontName, 1);
  f.Bold = base.Bold;
  f.Size = base.FontSize;
  return f;
}
}  // namespace invoice

bool Fnc_GetGridMetrics(float& cellHeight, float& cellWidth, float& leftMargin, float& topMargin) {
  cellHeight = Gbl_CellHeight;
  cellWidth = Gbl_CellWidth;
  leftMargin = Gbl_LeftMargin;
  topMargin = Gbl_TopMargin;
  return true;
}

bool Fnc_SetPrinterFont(const Typ_FontData& f) {
  return applyFont(f.Name, f.Bold != 0, f.Italic != 0, f.Size, f.Strikethrough != 0, f.Underline != 0);
}

bool Fnc_SetItemFont(const Typ_SeikyuLayout& item) {
  return applyFont(item.FontName, item.Bold != 0, false, item.FontSize, false, item.Underline != 0);
}

// Measures an "A" in each font: 0.125 inch high in the row font gives a row height of 180 twips.
// The column font stays selected afterwards, so a text in another font needs its own font call
// first.
bool Fnc_SetGridCellFromFonts(const Typ_FontData& rowFont, const Typ_FontData& columnFont) {
  plat::Page& p = plat::printer();
  if (!Fnc_SetPrinterFont(rowFont)) return false;
  Gbl_CellHeight = static_cast<float>(p.textHeight("A") * kTwipsPerInch);
  if (!Fnc_SetPrinterFont(columnFont)) return false;
  Gbl_CellWidth = static_cast<float>(p.textWidth("A") * kTwipsPerInch);
  return true;
}

bool Fnc_SetGridCellHeight(float height) {
  Gbl_CellHeight = height;
  return true;
}

bool Fnc_SetGridCellWidth(float width) {
  Gbl_CellWidth = width;
  return true;
}

// Takes top before left, while Fnc_GetGridMetrics hands back left before top; both are floats, so
// a swap compiles silently.
bool Fnc_SetGridMargins(float top, float left) {
  Gbl_TopMargin = top;
  Gbl_LeftMargin = left;
  return true;
}

bool Fnc_PrintStringAt(float x, float y, const std::string& text) {
  if (!finite({x, y})) return false;
  return plat::printer().drawText(inches(x), inches(y), text);
}

bool Fnc_PrintGridString(float column, float row, const std::string& text, float fontSize) {
  // Columns count from 1 but rows from 0. With W 120, H 240, L 300 and T 200, column 3, row 2
  // stands at x 540, y 680.
  const double x = (double(column) - 1) * Gbl_CellWidth + Gbl_LeftMargin;
  const double y = double(row) * Gbl_CellHeight + Gbl_TopMargin;
  plat::Page& p = plat::printer();
  const plat::PrintFont before = p.font();
  if (fontSize != 0) {
    plat::PrintFont f = before;
    f.points = fontSize;
    if (!p.setFont(f)) return false;
  }
  bool ok = Fnc_PrintStringAt(static_cast<float>(x), static_cast<float>(y), text);
  // The caller's font is put back even when drawing failed; the result reports the drawing alone.
  if (fontSize != 0) p.setFont(before);
  return ok;
}

bool Fnc_PrintLine(float x1, float y1, float x2, float y2, std::int16_t width, std::int16_t lineKind,
                   std::int16_t boxOrLine, std::optional<std::int32_t> color) {
  // A pen style the printer does not know is refused like an invalid property value.
  if (lineKind < 0 || lineKind > 6) return false;
  // An unknown shape draws nothing yet counts as success, so the run goes on.
  if (boxOrLine < 0 || boxOrLine > 2) return true;
  const double top = double(y1) - width, bottom = double(y2) - width;
  if (!finite({x1, x2, top, bottom})) return false;
  plat::Page& p = plat::printer();
  plat::PrintPen pen;
  // Here the width counts printer dots, though the raise above took the same number as twips: 3 at
  // 600 dpi is 0.005 inch. A negative width becomes 0.
  pen.width = std::max<double>(width, 0) / p.dotsPerInch();
  pen.style = static_cast<plat::PenStyle>(lineKind);
  pen.color = plat::PrintColor::fromBgr(static_cast<std::uint32_t>(color.value_or(0)));
  switch (boxOrLine) {
    case 0: return p.drawBox(inches(x1), inches(top), inches(x2), inches(bottom), pen);
    case 1: return p.drawLine(inches(x1), inches(top), inches(x2), inches(bottom), pen);
    default: return p.fillBox(inches(x1), inches(top), inches(x2), inches(bottom), pen.color);
  }
}

bool Fnc_PrintGridLine(float x1, float y1, float x2, float y2, std::int16_t width, std::int16_t lineKind,
                       std::int16_t boxOrLine, std::optional<std::int32_t> color) {
  auto gx = [](float x) { return static_cast<float>((double(x) - 1) * Gbl_CellWidth + Gbl_LeftMargin); };
  // Rows count from 1 here, unlike in Fnc_PrintGridString: line row 3 meets the top of text row 2,
  // before the raise by the pen width.
  auto gy = [](float y) { return static_cast<float>((double(y) - 1) * Gbl_CellHeight + Gbl_TopMargin); };
  return Fnc_PrintLine(gx(x1), gy(y1), gx(x2), gy(y2), width, lineKind, boxOrLine, color);
}

bool Fnc_SelectPrinter(const std::string& deviceName) { return plat::printer().selectPrinter(deviceName); }

bool Fnc_SetTrackDefault(bool follow) {
  if (gTrackDefault != follow) gTrackDefault = follow;
  return true;
}

bool Fnc_EndPrintDoc() { return plat::printer().endDocument(); }
