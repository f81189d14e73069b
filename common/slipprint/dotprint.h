#pragma once
// The character grid the turnaround forms are printed on. A form is a grid of cells, columns of
// 1/cpi inch and rows of 1/lpi inch, whose cell (0, 0) lies a given number of millimetres right of
// and below the top-left corner of the printable area. Every character is placed on its own in its
// own cell (a double-byte character takes two), so what lands on the form does not depend on the
// font's widths or line height.
//
// Millimetres become inches as (mm / 10) x (567 / 1440): the forms were measured with 567 twips to
// the centimetre, so a millimetre counts as 0.039375 inch (not 1 / 25.4), and every stored margin
// and offset was set up against that scale.
//
// All routines work on the process-wide printer (platform/print/page.h) and show no message.
// Order of use: Fnc_DotPrintInit once per document, texts and lines, Fnc_DotNewPage between pages,
// Fnc_DotEndDoc at the end. Pages numbered below the start page are counted but not sent.
#include <cstdint>
#include <string_view>

inline constexpr double kDotInchPerMm = (1.0 / 10.0) * (567.0 / 1440.0);

// First page whose output reaches the printer, and the current page number (1 after init).
extern std::int32_t Gbl_DotStartPage;
extern std::int32_t Gbl_DotPageNo;

// Makes the installed printer whose device name equals deviceName exactly (case and blanks count)
// the current printer; false, with the current printer kept, when none does.
bool Fnc_SelectPrinter(std::string_view deviceName);

// Resets the page counter, selects the printer, sets the font and, when setPaperSize is true, asks
// for a paper of paperWidth x paperHeight inches. The paper is asked for twip by twip upwards from
// the exact size, at most 22 times per side, until the printer reports a printable area at least
// that large: drivers round a requested size down to their own units. False when the printer is
// not installed (counter already reset) or a paper size is refused (as is one above the 999 inches
// the settings window holds); what was set before stays.
// An empty font name or a size of 0 or below keeps the printer's current face or size; a size that
// is no number or lies beyond what the settings window holds (0.001 to 99999 points) is refused.
bool Fnc_DotPrintInit(std::int32_t paperWidth, std::int32_t paperHeight, std::string_view deviceName,
                      std::string_view fontName, float fontSize, std::int32_t startPage, bool setPaperSize);

// Prints text from cell (column, row) to the right, one character per cell (two for a double-byte
// character); the characters go to the device in one call with their cells' positions. False when
// the row does not lie wholly inside the printable height (nothing printed) or when a character's
// cell does not fit the printable width (the characters before it stay printed, the rest is
// dropped). An empty text only runs the row test.
bool Fnc_DotPrintText(int column, int row, std::string_view text, std::int64_t leftMm, std::int64_t topMm, float cpi,
                      float lpi);

// Prints text as Fnc_DotPrintText does when every character's cell fits the printable page, and
// nothing at all otherwise (then false). For numbers: a number cut at the paper's edge would print
// as another number ("4,752" as "47").
bool dotPrintTextWhole(int column, int row, std::string_view text, std::int64_t leftMm, std::int64_t topMm, float cpi,
                       float lpi);

// A thin solid (style 0) or patterned line between two grid points (fractions allowed). The x ends
// are pulled 0.01 inch left so that a strike line starts on the digit's ink, not the cell's edge.
// Ends outside the printable area are clamped onto its edge; false only for an unknown style or a
// printer failure.
bool Fnc_DotPrintLine(float x1, float y1, float x2, float y2, int drawStyle, std::int64_t leftMm, std::int64_t topMm,
                      float cpi, float lpi);

// Whether the printer refused a text or a line (its document or page could not be begun) since
// the last dotClearDeviceFailure(): then nothing of it reached paper, whatever the page edges.
bool dotDeviceFailed();
void dotClearDeviceFailure();

// Closes the current page (the next output begins the next one) and counts it.
bool Fnc_DotNewPage();

// Sends the document; false when the printer did not accept it. Harmless without a document.
bool Fnc_DotEndDoc();
