/*
 * Binds the shared ledger routines to customers. kCustomers carries the slot, count record, number
 * field and entry builder that saving and renumbering work from, while browsing reads search table
 * 0 directly. kCustomerDialogs hands the number dialogs plain functions, so a renumbering made
 * there goes through changeCustomerNo as well.
 */
#include "customer_ledger/core/customer_store.h"

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/core/customer_index.h"
#include "common/ledger/ledger_numbers.h"

namespace customer {
namespace {

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
std::string encodedEntry(int t, const Typ_Tokuisaki& tokui, std::int32_t recNo) {
  return codec::encode(searchEntry(t, tokui, recNo));
}

const ledger::NumberedLedger<Typ_Tokuisaki> kCustomers{
    .book = ledger::Book::Customers,
    .masterSlot = SLOT_TOKUI,
    .countRecord = KanriRec_Tokuisaki,
    .journal = journalDataSet,
    .number = &Typ_Tokuisaki::TokuisakiNo,
    .search = Fnc_SearchTokuisaki,
    .tables = kTokuisakiTables,
    .entry = encodedEntry,
};

}  // namespace

// kCustomers stores this function rather than its result, so Gbl_TokuiPath is read at each call
// and not during static initialisation.
journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_TokuiPath, "TOKUI.JNL", KanriRec_Tokuisaki); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  return ledger::numberTakenIn(Fnc_SearchTokuisaki, number, self, taken);
}

SaveOutcome saveCustomer(std::int32_t& recNo, const std::string& number, Typ_Tokuisaki& tokui,
                         Typ_Tokuisaki2& tokui2) {
  // TOKUI2 follows TOKUI under the same record number.
  return ledger::saveRecord(kCustomers, recNo, number, tokui, [&](std::int32_t r, ledger::WritePlan& plan) {
    // Uses the r passed in, not recNo, which is still 0 for a new customer; TOKUI2 joins the same
    // plan, so both records are committed together.
    plan.records.push_back({SLOT_TOKUI2, r, codec::encode(tokui2)});
  });
}

ledger::ChangeOutcome changeCustomerNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo) {
  return ledger::changeNumber(kCustomers, recNo, oldNo, newNo);
}

bool Fnc_GetFirstLastTokuisaki(std::int16_t first, std::int32_t& recNo) {
  return ledger::firstLastRecord(idx::customerTable(0, false), first != 0, recNo);
}

bool nextPrevCustomer(std::int32_t recNo, bool next, std::int32_t& found) {
  return ledger::nextPrevRecord(idx::customerTable(0, false), recNo, next, found);
}

namespace {

// Self is 0, so no record is exempt: the number a customer already holds also counts as taken.
bool customerNumberTaken(const std::string& number, bool& found) { return numberTaken(number, 0, found); }

bool readCustomerNumber(std::int32_t recNo, std::string& number) {
  Typ_Tokuisaki t;
  if (!records::readAt(SLOT_TOKUI, recNo, t)) return false;
  // Trimmed because the renumbering compares the old number with the trimmed stored field; padding
  // left on would look like another program's change.
  number = cut(t.TokuisakiNo);
  return true;
}

}  // namespace

const ledger::LedgerDialogs kCustomerDialogs{
    .noun = "得意先",
    .imeRecord = KanriRec_IMETokuisaki,
    .kindRecord = KanriRec_StringKindTokuisaki,
    .maxLength = 9,
    .numberTaken = customerNumberTaken,
    .readNumber = readCustomerNumber,
    .changeNumber = changeCustomerNo,
};

}  // namespace customer
