#include "customer_ledger/core/customer_store.h"

#include <climits>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/core/customer_index.h"
#include "customer_ledger/shared/ledger_numbers.h"

namespace customer {
namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kTokuiWrite = SLOT_TOKUI + SLOT_WRITE;
constexpr int kTokui2Write = SLOT_TOKUI2 + SLOT_WRITE;

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
std::string encodedEntry(int t, const Typ_Tokuisaki& tokui, std::int32_t recNo) {
  return codec::encode(searchEntry(t, tokui, recNo));
}

const ledger::NumberedLedger<Typ_Tokuisaki> kCustomers{
    .book = ledger::Book::Customers,
    .masterSlot = SLOT_TOKUI,
    .countRecord = KanriRec_Tokuisaki,
    .openWriteFiles = Fnc_OpenTokuisakiWriteFiles,
    .closeWriteFiles = Fnc_CloseTokuisakiWriteFiles,
    .journal = journalDataSet,
    .number = &Typ_Tokuisaki::TokuisakiNo,
    .search = Fnc_SearchTokuisaki,
    .entry = encodedEntry,
};

}  // namespace

journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_TokuiPath, "TOKUI.JNL", KanriRec_Tokuisaki); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  return ledger::numberTakenIn(Fnc_SearchTokuisaki, number, self, taken);
}

SaveOutcome saveCustomer(std::int32_t& recNo, const std::string& number, Typ_Tokuisaki& tokui,
                         Typ_Tokuisaki2& tokui2) {
  ledger::LedgerWrite write = ledger::writeOf(kCustomers);
  switch (write.take()) {
    case ledger::Taken::Ok: break;
    case ledger::Taken::JournalDamaged: return SaveOutcome::JournalDamaged;
    case ledger::Taken::Failed: return SaveOutcome::Failed;
  }
  RetryRule rule;
  Typ_Kanri count;
  if (records::readAt(kKanriWrite, KanriRec_Tokuisaki, count, rule) != 0) return SaveOutcome::Failed;

  const bool stored = recNo != 0;
  std::int32_t r = recNo;
  Typ_Tokuisaki t = tokui;
  bool numberChanged = true;
  if (stored) {
    Typ_Tokuisaki old;
    if (r < 1 || r > count.Value1[0] || records::readAt(kTokuiWrite, r, old, rule) != 0) return SaveOutcome::Failed;
    numberChanged = cut(old.TokuisakiNo) != number;
  } else {
    if (count.Value1[0] >= INT32_MAX) return SaveOutcome::Failed;
    r = ++count.Value1[0];
  }
  if (numberChanged || cut(t.TokuisakiNo) != number) t.TokuisakiNo = number;
  // A new customer, or a number changed in box 0, must not take another customer's number; a
  // duplicate stored before this rule can still be edited.
  if (numberChanged) {
    bool taken = false;
    if (!numberTaken(number, stored ? r : 0, taken)) return SaveOutcome::Failed;
    if (taken) return SaveOutcome::Duplicate;
  }

  ledger::WritePlan plan;
  if (!stored) plan.records.push_back({kKanriWrite, KanriRec_Tokuisaki, codec::encode(count)});
  plan.records.push_back({kTokuiWrite, r, codec::encode(t)});
  plan.records.push_back({kTokui2Write, r, codec::encode(tokui2)});
  // The tables are checked against the files as they stand; the engine works after the records
  // are staged, when the count already names a new record.
  for (int table = 0; table < kTokuisakiTables; ++table)
    if (!ledger::planEntry(plan, ledger::Book::Customers, table, encodedEntry(table, t, r), r, stored))
      return SaveOutcome::Failed;
  if (!write.commit(plan)) return SaveOutcome::Failed;
  recNo = r;
  tokui = t;
  return SaveOutcome::Saved;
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

bool customerNumberTaken(const std::string& number, bool& found) { return numberTaken(number, 0, found); }

bool readCustomerNumber(std::int32_t recNo, std::string& number) {
  Typ_Tokuisaki t;
  if (!records::readAt(SLOT_TOKUI, recNo, t)) return false;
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
