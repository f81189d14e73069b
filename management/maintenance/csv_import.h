#pragma once
// Importing products or customers from a CSV file: the run of the import window and its report.
//
// The file is read in full before anything changes; a run changes the ledger (an initialisation
// empties it) only where the file holds a line it can store. The run then writes the ledger in one go under
// its lock: the ledger's rebuild mark is set (and on the disk) first, the lines are checked and
// their records appended to the master file in record order, the count written once they are on
// the disk, and every search table of the kind laid out from the whole master file and written
// once; the mark goes only after the last flush. A run stopped anywhere leaves the ledger as it
// was or marked for a key rebuild, never tables that hold part of the records. An import only adds
// records; whether a number is stored already is told from the master file itself, so an import
// into a marked ledger (one stopped before) stores no number twice. An import that adds to the
// ledger first makes sure its master files hold every counted record, as a key rebuild does.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/index/rebuild.h"
#include "management/maintenance/csv_records.h"

inline constexpr int kCsvProducts = 0, kCsvCustomers = 1;

// The largest CSV file an import reads: some two million lines of the widest customer record,
// far beyond any ledger of the suite. The file is read whole, and one picked by mistake (a disk
// image, a video) would take the machine's memory.
inline constexpr std::int64_t kMaxCsvBytes = std::int64_t{1} << 30;

// The characters a file is written in, as far as the import tells them apart: the Shift-JIS it
// reads (ASCII alone counts as such), or the UTF-8 and UTF-16 a spreadsheet also saves, whose
// bytes read as Shift-JIS are other characters altogether.
enum class CsvText { ShiftJis, Utf8, Utf16 };
// UTF-16: its byte-order mark, or NUL bytes on one side of every pair of the file's head (the high
// bytes of ASCII; a Shift-JIS file holds no NUL but by damage, never so regularly). UTF-8: its
// byte-order mark, or bytes that are all UTF-8 with a character of more than one byte among them
// (Shift-JIS double-byte text hardly ever is: its lead bytes 0x81-0x9F and most of its half-width
// kana are UTF-8's continuation bytes, which cannot stand first).
CsvText csvTextOf(std::string_view bytes);

// The lines of a file's bytes, cut on the bytes before anything is decoded, each line's end found
// where it lies: CR LF or LF; a CR alone ends a line only in a file with no line ended by a bare LF
// (a file of CR ends). In a file of LF ends a lone CR is a byte inside its line, which the line's
// checks refuse (CsvSkip::StrayCr). A last line without an end counts; an empty file has none. (Neither CR nor LF is ever part of a double-byte character: a lone lead byte at a line's
// end cannot join two lines.)
// A quoted field that runs on past a line's end (a cell holding a line break) cuts its record
// apart: the run passes over every line it runs through and names them (CsvSkip::OpenQuote).
std::vector<std::string_view> csvLines(std::string_view bytes);
// A line's text: its bytes decoded from Shift-JIS, NUL bytes dropped (a NUL inside a field would
// end the field's stored text there).
std::string csvLineText(std::string_view line);

struct CsvImportOptions {
  int kind = kCsvProducts;
  bool initialise = false;  // the kind's data deleted first
  bool automatic = false;   // automatic numbers
  bool skipFirst = false;   // the first line holds captions
  Typ_Kanri winfo;          // KANRI record 24 as the window read it
};

enum class CsvImport {
  Done,           // a line stored, every other one reported
  NothingStored,  // no line could be stored (each reported), or the file holds no line but blank ones (none
                  // reported): nothing changed, in either mode
  NoFile,         // no such file (or a folder): nothing changed
  InUse,          // a file of the kind is held by another program, or could not be deleted: nothing read
  Locked,         // another program kept the ledger's lock through the wait: nothing changed
  Damaged,        // without initialise, a master file holds fewer records than the management file counts,
                  // or the count is negative: nothing written, the ledger left marked as a key rebuild
                  // leaves it; only a restore mends it (the clerk is told kMsgKanriDamaged)
  TooLarge,       // the file is larger than kMaxCsvBytes: nothing read, nothing changed
  NotShiftJis,    // the file is in UTF-8 or UTF-16 (report.text): nothing changed
  Failed,
};

// What a run did.
struct CsvImportReport {
  CsvImport result = CsvImport::Failed;
  std::int32_t stored = 0;
  // The lines not stored (numbered from 1 as the file's lines, the caption line counted), in order.
  std::vector<std::pair<std::int32_t, CsvSkip>> notStored;
  // The run stopped after its first change: the ledger is left marked for a key rebuild (Damaged:
  // marked over the damage, which no rebuild mends).
  bool marked = false;
  // A journal found damaged on the way was set aside and its ledger marked: the clerk is told
  // (journal::kMsgDamaged), whatever the run's result.
  bool journalDamaged = false;
  // The characters the file was found written in (NotShiftJis: which of the others).
  CsvText text = CsvText::ShiftJis;
};

// The run. lineShown(n) runs before line n, and lineShown(0) before the search tables are made;
// progress shows the tables' progress, and its processEvents also runs once per line. Expects the
// data paths set and no data file open.
CsvImportReport Fnc_InportData(const std::string& path, const CsvImportOptions& options, RebuildProgress& progress,
                               const std::function<void(int line)>& lineShown = {});

// The lines not stored as the window tells them: the count, then for each reason the line numbers
// (runs of lines as from-to), at most `most` runs in all and the rest counted. Empty when every line
// was stored.
std::string csvNotStoredText(const CsvImportReport& report, int kind, std::size_t most = 20);
