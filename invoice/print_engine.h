#pragma once
// The invoice print engine: texts and ruled lines at places of a character grid on the current
// printer (plat::printer()). The grid is four numbers in twips that the invoice run and the layout
// preview set before they print or draw: the row height, the column width, the left and the top
// margin. The engine holds no page logic; its callers end the print document after every page, so
// that each invoice page and each copy page is a print job of its own.
//
// Coordinates: a text at (column, row) stands at ((column - 1) x W + L, row x H + T); a ruled-line
// corner (X, Y) at ((X - 1) x W + L, (Y - 1) x H + T), and a line is drawn raised by its pen width
// taken as twips (y - width), as the stored layouts were designed against. Twips are measured from
// the printer page's origin.
//
// Every procedure returns false after a failure and leaves set what it had set before it.
#include <cstdint>
#include <optional>
#include <string>

#include "invoice/layout_store.h"

struct Typ_FontData {
  std::string Name;  // empty = keep the printer's font name
  std::int16_t Bold = 0;
  std::int16_t Italic = 0;
  float Size = 0;  // points; 0 or less = keep the printer's size
  std::int16_t Strikethrough = 0;
  std::int16_t Underline = 0;
};

extern float Gbl_CellHeight;
extern float Gbl_CellWidth;
extern float Gbl_LeftMargin;
extern float Gbl_TopMargin;

bool Fnc_GetGridMetrics(float& cellHeight, float& cellWidth, float& leftMargin, float& topMargin);
bool Fnc_SetGridCellFromFonts(const Typ_FontData& rowFont, const Typ_FontData& columnFont);
bool Fnc_SetGridCellHeight(float height);
bool Fnc_SetGridCellWidth(float width);
bool Fnc_SetGridMargins(float top, float left);
bool Fnc_SetPrinterFont(const Typ_FontData& font);
bool Fnc_SetItemFont(const Typ_SeikyuLayout& item);
bool Fnc_PrintGridString(float column, float row, const std::string& text, float fontSize);
bool Fnc_PrintStringAt(float x, float y, const std::string& text);
// Colour 0x00BBGGRR; without one the printer's fore colour (black).
bool Fnc_PrintGridLine(float x1, float y1, float x2, float y2, std::int16_t width, std::int16_t lineKind,
                       std::int16_t boxOrLine, std::optional<std::int32_t> color = std::nullopt);
bool Fnc_PrintLine(float x1, float y1, float x2, float y2, std::int16_t width, std::int16_t lineKind,
                   std::int16_t boxOrLine, std::optional<std::int32_t> color = std::nullopt);
bool Fnc_SelectPrinter(const std::string& deviceName);
// The printers here never follow a desktop default on their own; the switch is kept so that the
// callers' order of calls stands as it is.
bool Fnc_SetTrackDefault(bool follow);
bool Fnc_EndPrintDoc();

namespace invoice {
inline constexpr double kTwipsPerInch = 1440.0;
// The font of SPRINT record 1 or 2 as a description (name trimmed, bold, size; the rest off).
Typ_FontData fontOf(const Typ_SeikyuLayout& base);
}  // namespace invoice
