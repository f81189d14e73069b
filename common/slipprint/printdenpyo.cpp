#include "common/slipprint/printdenpyo.h"

#include <cmath>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/slipprint/dotprint.h"
#include "platform/core/msgbox.h"
#include "platform/core/sjis.h"
#include "platform/print/page.h"

Typ_Kanri Gbl_PrtJisya;
Typ_PrintText Gbl_PrtPrinter;
Typ_PrintFont Gbl_PrtFont;
Typ_PrintCoord Gbl_PrtCoord;
std::string Gbl_PrtDeviceName;
float Gbl_PrtCpi = 10.0f;
float Gbl_PrtLpi = 6.0f;

namespace {

// Set when a number of the slip being printed did not fit the page and was left off.
bool g_numberLeftOut = false;

std::string trimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string withoutNuls(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\0') out += c;
  return out;
}

std::size_t charCount(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// A text that shows a number: digits (half or full width) with only signs, points, commas and blanks
// beside them. Part of such a text prints as another number, so it is printed whole or not at all.
bool showsNumber(std::string_view utf8) {
  bool digit = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c >= '0' && c <= '9') digit = true;
      else if (c != '-' && c != '+' && c != '.' && c != ',' && c != ' ') return false;
      ++i;
      continue;
    }
    // Full-width digits U+FF10..FF19, signs U+FF0B/FF0C/FF0D/FF0E and the ideographic blank U+3000.
    if (i + 3 > utf8.size()) return false;
    const std::string_view ch = utf8.substr(i, 3);
    i += 3;
    if (ch == "\u3000" || ch == "\uFF0B" || ch == "\uFF0C" || ch == "\uFF0D" || ch == "\uFF0E") continue;
    if (ch[0] == '\xEF' && ch[1] == '\xBC' && static_cast<unsigned char>(ch[2]) >= 0x90 &&
        static_cast<unsigned char>(ch[2]) <= 0x99) {
      digit = true;
      continue;
    }
    return false;
  }
  return digit;
}

// Right-aligns within `width` Shift-JIS bytes, keeping the rightmost bytes of a longer text. A
// double-byte character that the cut would split is replaced by a blank, so the digits after it
// keep their columns and no half character reaches the printer.
std::string alignRight(const std::string& text, int width) {
  std::string aligned = plat::sjis::right(std::string(static_cast<std::size_t>(width), ' ') + text,
                                          static_cast<std::size_t>(width));
  const std::size_t bytes = plat::sjis::byteLength(aligned);
  if (bytes < static_cast<std::size_t>(width)) aligned.insert(0, static_cast<std::size_t>(width) - bytes, ' ');
  return aligned;
}

// Hundredths of a millimetre to whole millimetres, halves to the even number.
std::int64_t roundMm(std::int64_t hundredths) {
  std::int64_t q = hundredths / 100, r = hundredths % 100;
  if (r < 0) r += 100, --q;
  if (r > 50 || (r == 50 && (q & 1) != 0)) ++q;
  return q;
}

struct Origin {
  std::int64_t left = 0, top = 0;
};

Origin itemOrigin(int item) {
  std::int64_t dx = 0, dy = 0;
  if (item >= 0 && item < kPrintItems) {
    dx = std::int64_t{Gbl_PrtCoord.Offset[item]} - Typ_PrintCoord::kNoShift;
    dy = std::int64_t{Gbl_PrtCoord.Offset[item + kPrintItems]} - Typ_PrintCoord::kNoShift;
  }
  return {roundMm(std::int64_t{Gbl_PrtCoord.LeftMargin} + dx * 100),
          roundMm(std::int64_t{Gbl_PrtCoord.TopMargin} + dy * 100)};
}

}  // namespace

std::string printerMissingMessage(std::string_view name) {
  return "現在選択されているプリンタ " + std::string(name) +
         " の情報がこのPCに存在しません。\r\n印刷設定画面を開きプリンタを登録しなおしてください。";
}

std::optional<std::string> Fnc_OwnDenpyoNoText(const Typ_DenpyoHead& head) {
  const std::string text =
      Gbl_DenpyoNoKind != 0 ? Fnc_CutAtNulAndTrim(head.DenpyoNoText, 1) : plainNumber(head.DenpyoNo);
  double v = 0;
  if (!readsAsNumber(text, v) || !(std::fabs(v) < 9e18)) return std::nullopt;
  const long long n = std::llround(v);
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return (n < 0 ? "-" : "") + digits;
}

bool Fnc_LoadPrintInfo(std::int32_t slipType) {
  std::int32_t recPrinter = 0, recFont = 0, recCoord = 0;
  if (slipType == 0) {
    recPrinter = Kanri2Rec_Printer1, recFont = Kanri2Rec_Font1, recCoord = Kanri2Rec_Coord1;
  } else if (slipType == 1) {
    recPrinter = Kanri2Rec_Printer2, recFont = Kanri2Rec_Font2, recCoord = Kanri2Rec_Coord2;
  } else {
    return false;
  }
  Gbl_PrtCpi = 10.0f;
  Gbl_PrtLpi = 6.0f;

  Typ_Kanri jisya;
  Typ_PrintText printer;
  Typ_PrintFont font;
  Typ_PrintCoord coord;
  if (!Fnc_ReadKanri(KanriRec_Jisya, jisya, kFileKanri)) return false;
  if (!Fnc_ReadPrintText(recPrinter, printer, kFileKanri2)) return false;
  if (!Fnc_ReadPrintFont(recFont, font, kFileKanri2)) return false;
  if (!Fnc_ReadPrintCoord(recCoord, coord, kFileKanri2)) return false;

  const std::string stored = trimBlanks(printer.Text);
  Gbl_PrtDeviceName = printer.Text;
  for (const std::string& name : plat::printer().printerNames()) {
    if (trimBlanks(name) == stored) {
      Gbl_PrtDeviceName = name;
      break;
    }
  }
  Gbl_PrtJisya = jisya;
  Gbl_PrtPrinter = printer;
  Gbl_PrtFont = font;
  Gbl_PrtCoord = coord;
  return true;
}

bool printerInstalled() {
  for (const std::string& name : plat::printer().printerNames())
    if (name == Gbl_PrtDeviceName) return true;
  return false;
}

void reportPrinterNotInstalled() {
  const std::string shown = trimBlanks(withoutNuls(Gbl_PrtDeviceName));
  plat::msgBox(shown.empty() ? std::string(kMsgNoPrinterChosen) : printerMissingMessage(shown),
               plat::MsgIcon::Exclamation, plat::MsgButtons::Ok);
}

bool Fnc_PrinterReady() {
  if (!printerInstalled()) {
    reportPrinterNotInstalled();
    return false;
  }
  const std::string fontName = trimBlanks(withoutNuls(Gbl_PrtFont.FontName));
  if (Fnc_DotPrintInit(Gbl_PrtFont.PaperWidth, Gbl_PrtFont.PaperHeight, Gbl_PrtDeviceName, fontName,
                       Gbl_PrtFont.FontSize, 1, Gbl_PrtFont.PaperSizeAssign != 0))
    return true;
  // A printer that refuses the stored settings (a paper size of 0 inches, a damaged font size)
  // prints nothing; the callers stop there, and without a word the clerk would take the slip for
  // printed.
  plat::msgBox(kMsgPrintFailed, plat::MsgIcon::Critical);
  return false;
}

bool Fnc_PrintDenpyo(std::int32_t recNo) {
  Typ_DenpyoHead head;
  DenpyoLines lines;
  std::int16_t lineCount = 0;
  // A damaged header (a line past the end of the line file, or one marked deleted) would go out
  // with that line under totals that count it, and be marked printed: such a slip does not print.
  if (!Fnc_ReadLiveDenpyo(recNo, head, lines, lineCount)) return false;
  g_numberLeftOut = false;
  dotClearDeviceFailure();
  bool laidOut = false;
  switch (head.Flag[2]) {
    case 0: laidOut = Fnc_PrintDenpyoType1(head, lines, lineCount); break;
    case 1: laidOut = Fnc_PrintDenpyoType2(head, lines, lineCount); break;
    default: return false;  // no form of that type: nothing printed, and not to be marked printed
  }
  if (!laidOut) return false;
  const bool ended = Gbl_PrtFont.InitPerSlip != 0 ? Fnc_DotEndDoc() : Fnc_DotNewPage();
  // The sheet goes out with what fits, but a slip that lacks a number did not print whole: its
  // caller treats it as a failed print and does not mark it printed. Nor is a slip printed whose
  // drawings the printer refused: its document never began, and ending it sends nothing.
  return ended && !g_numberLeftOut && !dotDeviceFailed();
}

bool Fnc_PrintEnd() { return Fnc_DotEndDoc(); }

bool Fnc_PrintItem(std::string_view value, int column, int row, int item, int strike, std::string_view corrected,
                   int width, int zeros, bool blankZero) {
  std::string x = Fnc_CutAtNulAndTrim(value, 1);
  // A number longer than its field would lose its leading digits or its sign to the cut and print
  // as another number (a total of 1,500,000,000 as 500000000): it is left off like a number past
  // the paper's edge.
  const bool numberTooWide =
      width > 0 && plat::sjis::byteLength(x) > static_cast<std::size_t>(width) && showsNumber(x);
  if (width > 0) x = alignRight(x, width);
  for (int i = 0; i < zeros && !x.empty() && x.back() == '0'; ++i) x.pop_back();
  if (double v = 0; blankZero && readsAsNumber(x, v) && v == 0) x.clear();

  const Origin origin = itemOrigin(item);
  const std::string shown = trimBlanks(x);
  if (!shown.empty()) {
    if (numberTooWide)
      g_numberLeftOut = true;
    else if (!showsNumber(shown))
      Fnc_DotPrintText(column, row, x, origin.left, origin.top, Gbl_PrtCpi, Gbl_PrtLpi);  // a text may be cut
    else if (!dotPrintTextWhole(column, row, x, origin.left, origin.top, Gbl_PrtCpi, Gbl_PrtLpi))
      g_numberLeftOut = true;
  }

  if (strike == 1 && !Fnc_CutAtNulAndTrim(corrected, 1).empty()) {
    const float from = float(column) + float(charCount(x) - charCount(shown));
    const float to = float(column) + float(charCount(x));
    const float y = float(row) + 0.5f;
    Fnc_DotPrintLine(from, y, to, y, 0, origin.left, origin.top, Gbl_PrtCpi, Gbl_PrtLpi);
  }
  return true;
}
