#pragma once
// The slip print driver: prints one saved slip on the pre-printed turnaround type 1 or type 2 form
// with the per-PC print settings of that slip type (KANRI2), through the character grid
// (dotprint.h). The slip entry program prints the slip on screen with it, one slip a document; the
// batch printing program runs it for every slip of a range, type by type.
//
// Callers, in this order:
//   1. Fnc_LoadPrintInfo(slip type)                     once per slip type
//   2. Fnc_PrinterReady()                                before the first slip of a document; when
//                                                        Gbl_PrtFont.InitPerSlip != 0 before every
//                                                        slip (each slip then ends its document)
//   3. Fnc_PrintDenpyo(header record), and only after a true result the printed mark
//      (Fnc_SetDenpyoPrinted)
//   4. Fnc_PrintEnd()                                    after the last slip of the document
// KANRI (SLOT_KANRI), KANRI2 (SLOT_KANRI2) and the slip files (SLOT_DHEAD, SLOT_DMEISAI) must be open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/foundation/numfmt.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"

// What Fnc_LoadPrintInfo loaded, kept until the next load.
extern Typ_Kanri Gbl_PrtJisya;         // KANRI record 1: Name(0..2) are the own-company lines
extern Typ_PrintText Gbl_PrtPrinter;   // KANRI2 record 2 / 5: the printer's device name
extern Typ_PrintFont Gbl_PrtFont;      // KANRI2 record 3 / 6
extern Typ_PrintCoord Gbl_PrtCoord;    // KANRI2 record 4 / 7
// The device name looked for at print time: the installed printer matching the stored name, or the
// stored 256-character text as it is when none matches.
extern std::string Gbl_PrtDeviceName;
extern float Gbl_PrtCpi;  // 10 grid columns to the inch
extern float Gbl_PrtLpi;  // 6 grid rows to the inch

// Print item numbers (selecting a field's two offsets in Gbl_PrtCoord); -1 = margins only.
inline constexpr int kPrintItemNone = -1;
inline constexpr int kPrintItems = 51;

// The messages of Fnc_PrinterReady.
inline constexpr const char* kMsgNoPrinterChosen =
    "印刷に使用するプリンタが選択されていません。\r\n印刷設定画面を開きプリンタを登録してください。";
std::string printerMissingMessage(std::string_view name);
// The suite's message of a print that failed or did not print whole (critical icon).
inline constexpr const char* kMsgPrintFailed =
    "印刷時に問題が発生しました。印刷状態を確認してください。\r\n印刷は中断されます。";

// slipType 0 (type 1 forms) reads KANRI2 records 2, 3 and 4, slipType 1 (type 2) records 5, 6 and
// 7, both after KANRI record 1. False at the first failed read (or another slip type), the module
// state then unchanged. A stored printer name matches an installed printer when both are equal
// after trimming blanks (letter case counts).
bool Fnc_LoadPrintInfo(std::int32_t slipType);

// Selects and prepares the printer for a document: font, and paper when PaperSizeAssign is set.
// A printer not installed on this PC, or none chosen, shows its exclamation message and gives false;
// a printer that refuses the settings (a paper size it cannot take, a damaged font size) shows
// kMsgPrintFailed and gives false.
bool Fnc_PrinterReady();
// Whether the loaded printer is installed on this PC, asked without a message: a caller with
// something to do before Fnc_PrinterReady shows its message (the batch run writes the marks of the
// slips printed so far, or asks for no paper for a printer it cannot use) looks first.
bool printerInstalled();
// Fnc_PrinterReady's message for a printer not installed or none chosen.
void reportPrinterNotInstalled();

// Reads the slip (header record recNo of DHEAD and its lines) and prints it on the form of its type
// (header Flag(2): 0 type 1, 1 type 2), then ends its document (InitPerSlip) or its page. False
// when the slip cannot be read or names a line past the end of DMEISAI (nothing printed), when its
// type is neither 0 nor 1 (nothing printed), when the layout fails (what was sent stays, the page
// is not ended), when a number did not fit its field or the page (the page is still ended with the
// fields that fit: the slip did not print whole), when the printer refused its drawings (no
// document could be begun) or when the ended document was not accepted by the printer; the caller
// marks the slip printed only after true, and otherwise shows kMsgPrintFailed.
bool Fnc_PrintDenpyo(std::int32_t recNo);

// Ends the print document. False when the printer did not accept it.
bool Fnc_PrintEnd();

// Prints one field at grid cell (column, row) of item `item`'s origin:
//  - the value is cut at its first NUL and trimmed of blanks;
//  - width > 0 right-aligns it within that many Shift-JIS bytes; a longer text loses its leftmost
//    bytes, and a double-byte character cut in half becomes a blank;
//  - up to `zeros` trailing "0" characters are dropped (a zero decimal place is left blank while the
//    other digits keep their columns);
//  - blankZero leaves a value that reads as the number 0 blank;
//  - strike == 1 with a non-blank corrected value draws a line through the printed characters at
//    half the row's height;
//  - a value that shows a number is printed whole or not at all: when it is longer than its
//    width or one of its cells lies off the page, nothing of it prints and the slip counts as not
//    printed whole. Other texts are cut at the first character that does not fit.
// The origin is LeftMargin / TopMargin (1/100 mm) plus the item's offsets (mm + 127), rounded to
// whole millimetres, halves to even. A field that does not fit the page is skipped; true.
bool Fnc_PrintItem(std::string_view value, int column, int row, int item, int strike, std::string_view corrected,
                   int width, int zeros, bool blankZero);

// The layouts of the two forms (layouts.cpp): the header, the lines the header names in their order
// (at most lineCount of them, the number Fnc_ReadDenpyo read) and the bottom block. False when a
// value could not be built (the own slip number that does not read as a number); the fields before
// it stay sent.
bool Fnc_PrintDenpyoType1(const Typ_DenpyoHead& head, const DenpyoLines& lines, int lineCount);
bool Fnc_PrintDenpyoType2(const Typ_DenpyoHead& head, const DenpyoLines& lines, int lineCount);

// The own slip number as printed: DenpyoNoText when the allocation kind (Gbl_DenpyoNoKind) is not
// 0, else DenpyoNo, read as a number and written with at least eight digits ("00000567"). The
// forms show its first four characters on one row and the rest on the next. nullopt when the text
// does not read as a number.
std::optional<std::string> Fnc_OwnDenpyoNoText(const Typ_DenpyoHead& head);
