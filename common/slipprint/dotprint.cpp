#include "common/slipprint/dotprint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/sjis.h"
#include "platform/print/page.h"

std::int32_t Gbl_DotStartPage = 1;
std::int32_t Gbl_DotPageNo = 1;

namespace {

// Positions are computed in floating point; a cell that ends exactly on the edge of the printable
// area must still count as inside.
constexpr double kEdgeSlack = 1e-9;

constexpr int kTwipsPerInch = 1440;
// The font sizes the settings window can hold (its box takes five characters of digits and a
// point). Others come from a damaged record: 3.4e38 points breaks the printer's page description,
// 1e-40 points prints nothing legible.
constexpr float kMinFontPoints = 0.001f;
constexpr float kMaxFontPoints = 99999.0f;
constexpr int kPaperSteps = 22;
// The paper sizes the settings window can hold (three digits); a larger one comes from a damaged
// record, and a sheet of thousands of inches would go to the printer as it is.
constexpr std::int32_t kMaxPaperInches = 999;

bool pageSuppressed() { return Gbl_DotPageNo < Gbl_DotStartPage; }

// Set when the device refused a drawing; a text's false result alone cannot tell that from a text
// cut at the page's edge.
bool g_deviceFailed = false;

// Byte length of one UTF-8 character starting at s[i].
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Asks for one side of the paper twip by twip until the printable extent reaches the wanted inches.
template <class Request, class Printable>
bool stepPaper(std::int32_t inches, Request request, Printable printable) {
  if (inches > kMaxPaperInches) return false;
  const std::int64_t wanted = std::int64_t{inches} * kTwipsPerInch;
  for (std::int64_t twips = wanted; twips < wanted + kPaperSteps; ++twips) {
    if (!request(double(twips) / kTwipsPerInch)) return false;
    if (printable() + kEdgeSlack >= double(inches)) break;
  }
  return true;
}

}  // namespace

bool Fnc_SelectPrinter(std::string_view deviceName) {
  plat::Page& page = plat::printer();
  for (const std::string& name : page.printerNames())
    if (name == deviceName) return page.selectPrinter(name);
  return false;
}

bool Fnc_DotPrintInit(std::int32_t paperWidth, std::int32_t paperHeight, std::string_view deviceName,
                      std::string_view fontName, float fontSize, std::int32_t startPage, bool setPaperSize) {
  Gbl_DotStartPage = startPage;
  Gbl_DotPageNo = 1;
  if (!Fnc_SelectPrinter(deviceName)) return false;

  if (!std::isfinite(fontSize) || (fontSize > 0 && (fontSize < kMinFontPoints || fontSize > kMaxFontPoints)))
    return false;
  plat::Page& page = plat::printer();
  plat::PrintFont font = page.font();
  if (!fontName.empty()) font.face = std::string(fontName);
  if (fontSize > 0) font.points = fontSize;
  if (!page.setFont(font)) return false;

  if (!setPaperSize) return true;
  const bool height = stepPaper(
      paperHeight, [&](double h) { return page.requestPaperSize(page.paperWidth(), h); },
      [&] { return page.pageHeight(); });
  if (!height) return false;
  return stepPaper(
      paperWidth, [&](double w) { return page.requestPaperSize(w, page.paperHeight()); },
      [&] { return page.pageWidth(); });
}

namespace {

// The cells of a text on the grid, tested as Fnc_DotPrintText tests them.
struct GridText {
  bool rowFits = false;
  bool whole = false;  // every character's cell fits
  double y = 0;
  // The characters before the first that does not fit, blanks left out.
  std::vector<plat::PlacedCharacter>* ink = nullptr;
};

GridText layOut(int column, int row, std::string_view text, std::int64_t leftMm, std::int64_t topMm, float cpi,
                float lpi) {
  // One buffer for every call: a form has thousands of fields.
  static std::vector<plat::PlacedCharacter> ink;
  ink.clear();
  GridText g;
  g.ink = &ink;
  plat::Page& page = plat::printer();
  const double colWidth = 1.0 / cpi, rowHeight = 1.0 / lpi;
  g.y = double(topMm) * kDotInchPerMm + row / double(lpi);
  if (page.pageHeight() + kEdgeSlack < g.y + rowHeight || g.y < 0) return g;
  g.rowFits = true;

  const double left = double(leftMm) * kDotInchPerMm + column / double(cpi);
  const double width = page.pageWidth();
  int used = 0;  // grid columns taken so far
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string_view ch = text.substr(i, n);
    i += n;
    const double x = left + used * colWidth;
    // One column is tested also for a double-byte character, as the forms were laid out with it.
    if (width + kEdgeSlack < x + colWidth || x < 0) return g;
    // A blank takes its cell but leaves no ink; the device is spared the empty glyph.
    if (ch != " " && ch != "\u3000") ink.push_back({x, ch});
    used += n == 1 ? 1 : plat::sjis::byteLength(ch) == 1 ? 1 : 2;
  }
  g.whole = true;
  return g;
}

// Sends the characters that fit as one row; false when the row does not fit, when a character was
// left out or when the device failed.
bool printLaidOut(const GridText& g) {
  if (!g.rowFits) return false;
  if (!g.ink->empty() && !plat::printer().drawCharacters(g.y, *g.ink)) {
    g_deviceFailed = true;
    return false;
  }
  return g.whole;
}

}  // namespace

bool Fnc_DotPrintText(int column, int row, std::string_view text, std::int64_t leftMm, std::int64_t topMm, float cpi,
                      float lpi) {
  if (pageSuppressed()) return true;
  return printLaidOut(layOut(column, row, text, leftMm, topMm, cpi, lpi));
}

bool dotPrintTextWhole(int column, int row, std::string_view text, std::int64_t leftMm, std::int64_t topMm, float cpi,
                       float lpi) {
  if (pageSuppressed()) return true;
  const GridText g = layOut(column, row, text, leftMm, topMm, cpi, lpi);
  if (!g.rowFits || !g.whole) return false;
  return printLaidOut(g);
}

bool Fnc_DotPrintLine(float x1, float y1, float x2, float y2, int drawStyle, std::int64_t leftMm, std::int64_t topMm,
                      float cpi, float lpi) {
  if (pageSuppressed()) return true;
  if (drawStyle < 0 || drawStyle > static_cast<int>(plat::PenStyle::InsideSolid)) return false;
  plat::Page& page = plat::printer();
  const double width = page.pageWidth(), height = page.pageHeight();
  auto xAt = [&](float g) {
    return std::clamp(double(leftMm) * kDotInchPerMm + (g / double(cpi) - 0.01), 0.0, width);
  };
  auto yAt = [&](float g) { return std::clamp(double(topMm) * kDotInchPerMm + g / double(lpi), 0.0, height); };
  plat::PrintPen pen;
  pen.style = static_cast<plat::PenStyle>(drawStyle);
  if (page.drawLine(xAt(x1), yAt(y1), xAt(x2), yAt(y2), pen)) return true;
  g_deviceFailed = true;
  return false;
}

bool dotDeviceFailed() { return g_deviceFailed; }
void dotClearDeviceFailure() { g_deviceFailed = false; }

bool Fnc_DotNewPage() {
  if (!pageSuppressed() && !plat::printer().newPage()) return false;
  ++Gbl_DotPageNo;
  return true;
}

bool Fnc_DotEndDoc() { return plat::printer().endDocument(); }
