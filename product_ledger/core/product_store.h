#pragma once
// Writing and finding products: the save of the product window's working record, the change of a
// product's number, and the first, last, next and previous product in number order.
//
// The save and the change run under the product write lock (the record lock on KANRI record 3,
// taken through the management file's write handle) with the product write bank open, and write
// through the ledger's journalled write (common/ledger/ledger_write.h): they land whole or
// not at all. Everything that can refuse them is settled under the lock before the first byte is
// written, and the search tables are checked where the work will touch them: a mirror that leads
// to a position no block holds or to another product's entry, or a blank directory record inside
// the block count, is damage, and nothing is written.
#include <cstdint>
#include <string>

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/records_ledger.h"
#include "common/ledger/ledger_numbers.h"
#include "common/ledger/number_dialogs.h"

namespace product {

using ledger::SaveOutcome;

// The product ledger's journal (GOODS.JNL beside GOODS.QVX, under the lock on KANRI record 3); the
// program puts back what a writer that ended mid-write left when it opens the files.
journal::DataSet journalDataSet();

// Stores the working record as product recNo (0: a new product, whose record number is the count
// in KANRI record 3 plus one). number: the trimmed product number to store; the record's number
// field is replaced only when it differs from the stored one trimmed, so that unedited bytes stay.
// The record's other bytes (the first 8 and the 25 at offset 79 included) are written as `goods`
// holds them. On Saved, recNo is the record written and goods holds what was stored; on any other
// outcome nothing changed, goods and recNo included.
SaveOutcome saveProduct(std::int32_t& recNo, const std::string& number, Typ_Syouhin& goods);

// Gives product recNo the number newNo: only GOODS's number field and the product's entry in
// table 0 change. oldNo is the number as the dialog read it; another program's change since then
// gives ChangedAlready, a number another product has gives Duplicate (both checked again under the
// lock).
ledger::ChangeOutcome changeProductNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo);

// True when another product than `self` (0 = any) has the number in table 0 (read bank).
bool numberTaken(const std::string& number, std::int32_t self, bool& taken);

// The record of the first (first != 0) or last product in number order; 0 when there is none.
// False when a read failed.
bool Fnc_GetFirstLastSyouhin(std::int16_t first, std::int32_t& recNo);

// The product after (next) or before recNo in number order: found = its record, or 0 at either end
// and when recNo's entry lies in no block. False when a read failed.
bool nextPrevProduct(std::int32_t recNo, bool next, std::int32_t& found);

// The dialogs' settings for products (KANRI 8 and 9, 商品, MaxLength 8).
extern const ledger::LedgerDialogs kProductDialogs;

}  // namespace product
