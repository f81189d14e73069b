#pragma once
// Importing products or customers from a CSV file: the run of the import window and the two record
// writers. The file is read in full before anything is deleted; the records are written one by one
// through the ledger's journalled write (record, count and number entry together or not at all);
// the kind's search tables are then rebuilt under the ledger's lock held from emptying them to the
// last record. An import only adds records.
#include <functional>
#include <string>

#include "common/index/rebuild.h"
#include "management/maintenance/csv_records.h"

inline constexpr int kCsvProducts = 0, kCsvCustomers = 1;

// Writes the product (customer) as a new record with its number entry. A number already stored is
// passed over, or with automatic numbering replaced by the next free automatic number (none above
// 99999999). False when nothing was written. The read sets must be open (the number search).
bool Fnc_SyouhinWrite(Typ_Syouhin product, CsvNumbering& numbering);
bool Fnc_CustomerWrite(CsvCustomer customer, CsvNumbering& numbering);

// The lines of a file's bytes (Shift-JIS decoded): ended by CR LF or CR, or by LF in a file that
// holds no CR at all. A last line without an end counts; an empty file has none.
std::vector<std::string> csvLines(const std::string& bytes);

struct CsvImportOptions {
  int kind = kCsvProducts;
  bool initialise = false;  // the kind's data deleted first
  bool automatic = false;   // automatic numbers
  bool skipFirst = false;   // the first line holds captions
  Typ_Kanri winfo;          // KANRI record 24 as the window read it
};

enum class CsvImport {
  Done,
  NoFile,  // no such file (or a folder): nothing changed
  InUse,   // a file of the kind is held by another program, or could not be deleted: nothing read
  Failed,
};

// The run. lineShown(n) runs before line n, and lineShown(0) before the rebuild; the rebuild shows its progress on `progress`, whose
// processEvents also runs once per line. Expects the data paths set and no data file open.
CsvImport Fnc_InportData(const std::string& path, const CsvImportOptions& options, RebuildProgress& progress,
                         const std::function<void(int line)>& lineShown = {});
