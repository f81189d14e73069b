#pragma once
// The printer as the programs see it: one current printer per process, chosen by its exact device
// name, on which texts, lines and boxes are placed at absolute positions of a page.
//
// Units and origin: every position and size is in inches (double), measured from the top-left
// corner of the printable area of the page, x to the right and y downwards. On the printing and PDF
// pages the printable area is the whole sheet: the origin is the paper's corner and no margin of
// the toolkit or the driver moves it, since pre-printed forms are aligned to the paper (a printer
// that cannot reach its border simply leaves that ink off). A text is placed by the top-left corner
// of its cell, not by its baseline. Font sizes are in points.
//
// Documents and pages: the first drawing after construction or after endDocument() begins a
// document. newPage() only closes the current page; the next page is started by the next drawing,
// so a page on which nothing is drawn is never emitted (no trailing or repeated blank pages).
// endDocument() sends what was drawn; with nothing drawn it sends nothing, and calling it again is
// harmless. abortDocument() discards the document in progress.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct PrintFont {
  std::string face = "ＭＳ 明朝";  // as the programs name it; mapped to an installed family
  double points = 10.0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const PrintFont&) const = default;
};

struct PrintColor {
  std::uint8_t r = 0, g = 0, b = 0;
  // The stored colour values are 0x00BBGGRR (red in the low byte).
  static constexpr PrintColor fromBgr(std::uint32_t v) {
    return {std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF), std::uint8_t((v >> 16) & 0xFF)};
  }
  bool operator==(const PrintColor&) const = default;
};

// The stored pen style numbers 0..6.
enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Invisible = 5, InsideSolid = 6 };

struct PrintPen {
  double width = 0.0;  // inches; 0 = the thinnest line the device draws
  PenStyle style = PenStyle::Solid;
  PrintColor color;    // black unless given
  bool operator==(const PrintPen&) const = default;
};

// One character of a row of a character grid: its UTF-8 text and the x of its cell (inches).
struct PlacedCharacter {
  double x = 0;
  std::string_view utf8;
};

class Page {
 public:
  virtual ~Page() = default;

  // Installed printers by device name (the print queue names), in the system's order.
  virtual std::vector<std::string> printerNames() const = 0;
  // The system's default printer; empty when there is none.
  virtual std::string defaultPrinterName() const = 0;
  // The device name of the current printer; empty when output does not go to a printer.
  virtual std::string printerName() const = 0;
  // Makes the printer whose device name equals `name` exactly (same case, no trimming) current,
  // with the queue's default paper, as a freshly chosen printer has. False, with the current
  // printer kept, when none has that name or a document is in progress on another printer.
  virtual bool selectPrinter(std::string_view name) = 0;

  // Requests a paper size; false when the size is not positive or the name unknown. Between
  // documents it applies to the next one; inside a document it applies from the next page.
  virtual bool requestPaperSize(double widthInches, double heightInches) = 0;
  // A named size such as "A4", "B5" (JIS), "Letter".
  virtual bool requestPaperSize(std::string_view name) = 0;
  // The whole sheet.
  virtual double paperWidth() const = 0;
  virtual double paperHeight() const = 0;
  // The printable area, which all positions are measured in.
  virtual double pageWidth() const = 0;
  virtual double pageHeight() const = 0;
  // Device dots per inch, for sizes the programs store in printer pixels (pen widths).
  virtual double dotsPerInch() const = 0;

  // False, with the font unchanged, when the face is empty or the size not above 0.
  virtual bool setFont(const PrintFont& font) = 0;
  virtual const PrintFont& font() const = 0;
  // The advance width and the line height of a text in the current font.
  virtual double textWidth(std::string_view utf8) const = 0;
  virtual double textHeight(std::string_view utf8) const = 0;

  // Draw calls return false when the document or its next page cannot be begun on the device.
  // Texts are drawn in black with a transparent background: what lies beneath stays visible
  // around the letters.
  virtual bool drawText(double x, double y, std::string_view utf8) = 0;
  // The characters of one row at their own x, all with their cell's top at y, in the current font:
  // what drawText does for each of them, in one call, so that a device can send a row as one run
  // of glyphs. The characters are drawn exactly at the given positions (no kerning or shaping
  // moves them).
  virtual bool drawCharacters(double y, std::span<const PlacedCharacter> characters);
  virtual bool drawLine(double x1, double y1, double x2, double y2, const PrintPen& pen) = 0;
  // The outline of the rectangle with opposite corners (x1, y1) and (x2, y2); an InsideSolid pen
  // keeps the outline inside those corners.
  virtual bool drawBox(double x1, double y1, double x2, double y2, const PrintPen& pen) = 0;
  virtual bool fillBox(double x1, double y1, double x2, double y2, PrintColor color) = 0;

  virtual bool newPage() = 0;
  // False when the output could not be delivered (file not written, job not accepted).
  virtual bool endDocument() = 0;
  virtual bool abortDocument() = 0;
  virtual bool documentOpen() const = 0;
};

// The printing page on the installed printers, starting on the default printer.
std::unique_ptr<Page> makePrinterPage();
// A page that writes each document as a PDF file at `path` (a later document replaces it).
std::unique_ptr<Page> makePdfPage(const std::string& path);

// The process-wide current printer, made by makePrinterPage() on first use.
Page& printer();
// Replaces the process-wide printer (tests install a RecordingPage); null makes a fresh printer
// page on next use.
void setPrinter(std::unique_ptr<Page> page);

}  // namespace plat
