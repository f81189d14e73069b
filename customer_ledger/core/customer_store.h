#pragma once
// Writing and finding customers: the save of the customer window's working records, the change of
// a customer's number, and the first, last, next and previous customer in number order.
//
// The save and the change run under the customer write lock (the record lock on KANRI record 2,
// taken through the management file's write handle) with the customer write bank open, and write
// through the ledger's journalled write (common/ledger/ledger_write.h): they land whole or
// not at all. Everything that can refuse them is settled under the lock before the first byte is
// written, and the search tables are checked where the work will touch them: a mirror that leads
// to a position no block holds or to another customer's entry, or a blank directory record inside
// the block count, is damage, and nothing is written.
#include <cstdint>
#include <string>

#include "common/foundation/records_ledger.h"
#include "common/foundation/write_ahead_log.h"
#include "common/ledger/ledger_numbers.h"
#include "common/ledger/number_dialogs.h"

namespace customer {

using ledger::SaveOutcome;

// The customer ledger's journal (TOKUI.JNL beside TOKUI.QVX, under the lock on KANRI record 2);
// the program puts back what a writer that ended mid-write left when it opens the files.
journal::DataSet journalDataSet();

// Stores the working records as customer recNo (0: a new customer, whose record number is the
// count in KANRI record 2 plus one). number: the trimmed customer number to store; the record's
// number field is replaced only when it differs from the stored one trimmed, so that unedited
// bytes stay. On Saved, recNo is the record written and the two records hold what was stored; on
// any other outcome nothing changed, the working records and recNo included.
SaveOutcome saveCustomer(std::int32_t& recNo, const std::string& number, Typ_Tokuisaki& tokui,
                         Typ_Tokuisaki2& tokui2);

// Gives customer recNo the number newNo: only TOKUI's number field and the customer's entry in
// table 0 change. oldNo is the number as the dialog read it; another program's change since then
// gives ChangedAlready, a number another customer has gives Duplicate (both checked again under the
// lock).
ledger::ChangeOutcome changeCustomerNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo);

// True when another customer than `self` (0 = any) has the number in table 0 (read bank).
bool numberTaken(const std::string& number, std::int32_t self, bool& taken);

// The record of the first (first != 0) or last customer in number order; 0 when there is none.
// False when a read failed.
bool Fnc_GetFirstLastTokuisaki(std::int16_t first, std::int32_t& recNo);

// The customer after (next) or before recNo in number order: found = its record, or 0 at either
// end and when recNo's entry lies in no block. False when a read failed.
bool nextPrevCustomer(std::int32_t recNo, bool next, std::int32_t& found);

// The dialogs' settings for customers (KANRI 10 and 11, 得意先, MaxLength 9).
extern const ledger::LedgerDialogs kCustomerDialogs;

}  // namespace customer
