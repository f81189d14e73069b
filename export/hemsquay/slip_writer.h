#pragma once
// The rows of the slip export: one row per slip line (unit 0) or one per slip (unit 1), its columns
// chosen by the stored pattern of the unit (KANRI2 records 12/13 per line, 15/16 per slip) and the
// corrected values written in place of the values before correction or in columns of their own
// (KANRI2 record 8). KANRI2 and the slip files must be open.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "export/xls_writer.h"

namespace xls {

inline constexpr int kSlipLineColumns = 52;
inline constexpr int kSlipDenpyoColumns = 33;

// One slip export: the workbook with the settings read at its start.
struct SlipXlsExport {
  XlsWriter w;
  Typ_Kanri Gbl_XlsOut;  // KANRI2 record 8 as read at the start
  std::int32_t rowsPut = 0;
  // The slip being put, read into the same records slip after slip: their texts keep their room,
  // where records made afresh for each of up to 65,534 slips would make some 150 strings each.
  Typ_DenpyoHead head;
  DenpyoLines lines;
  // Whether DHEAD and DMEISAI hold the records the search and the headers name, their lengths
  // asked once for the run rather than once a slip.
  RunHolds headsHeld{Fnc_DheadHolds};
  RunHolds linesHeld{[](std::int32_t n) { return masterFileHolds(SLOT_DMEISAI, n, Typ_DenpyoMeisai::kSize); }};
};

// The heading and format of a column code of the unit; a code outside the unit's list gives an
// empty column. The own slip number's format follows the allocation kind in force.
XlsColumn slipColumn(int code, int unit);

// Start: the pattern's columns (pattern 0 or 1) for the unit. False when a settings record cannot
// be read or the pattern lists no column.
bool Fnc_DenpyoXlsOpen(SlipXlsExport& e, const std::string& sheetName, int pattern, int unit);
// The rows of one slip (DHEAD record recNo); total is the export's line count as the search found
// it, which tells the last row. False when the slip cannot be read (nothing is put) or a block
// write failed: the export has failed.
bool Fnc_DenpyoXlsPutDenpyo(SlipXlsExport& e, std::int32_t recNo, Currency total, int unit);
// After the last slip: the rows still held in the block written (a stored line count that differs
// from the slip's lines leaves some there) and the widths fitted to the contents.
bool finishSlipRows(SlipXlsExport& e);

}  // namespace xls
