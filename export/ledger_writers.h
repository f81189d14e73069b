#pragma once
// The rows of the customer and product ledger exports: one row per customer or product, its
// columns chosen by a stored pattern (1 customer: KANRI2 records 9 and 11; product: 10 and 14).
// Customer texts are cut at their first NUL and trimmed; product texts are written whole, as the
// fixed-width field holds them. The ledger files must be open.
#include <cstdint>
#include <string>

#include "export/xls_writer.h"

namespace xls {

// The heading and format of a column code; a code outside the table gives an empty column.
XlsColumn customerColumn(int code);
XlsColumn productColumn(int code);

// Start of an export: the pattern's columns (0 pattern 1, 1 pattern 2). False when the pattern
// cannot be read or lists no column.
bool Fnc_TokuisakiXlsOpen(XlsWriter& w, const std::string& sheetName, int pattern);
bool Fnc_SyohinXlsOpen(XlsWriter& w, const std::string& sheetName, int pattern);
// One customer or product as the next row; last: the export's last. False when the record cannot
// be read or a block write failed: the export has failed.
bool Fnc_TokuisakiXlsPutRow(XlsWriter& w, std::int32_t recNo, bool last);
bool Fnc_SyohinXlsPutRow(XlsWriter& w, std::int32_t recNo, bool last);
// The widths fitted to the contents, then the workbook saved and opened for the clerk.
bool Fnc_XlsFitAndShow(XlsWriter& w);

}  // namespace xls
