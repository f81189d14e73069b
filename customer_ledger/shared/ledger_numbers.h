#pragma once
// A ledger record's number, for both ledgers: whether another record has it in table 0, the
// ledger's write, and the change of a stored record's number (the renumber dialog's work).
//
// The change touches only the master record that holds the number (TOKUI, GOODS) and the record's
// entry in table 0. Both refusals (another record has the number; another program changed this
// record's number since the dialog read it) are checked before the lock, so that the clerk hears at
// once, and again under it, so that no other program's write comes between them and the change.
// Only the number field is replaced, in the record as read under the lock: another program's edits
// of the other fields stay.
#include <cstdint>
#include <optional>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/shared/ledger_tables.h"
#include "customer_ledger/shared/ledger_write.h"
#include "customer_ledger/shared/number_dialogs.h"

namespace ledger {

// A ledger's search (Fnc_SearchTokuisaki, Fnc_SearchSyouhin).
using LedgerSearch = bool (*)(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                              LedgerHits& hits, std::int32_t& count);

// True when another record than `self` (0 = any) has the number in table 0 (read bank).
bool numberTakenIn(LedgerSearch search, const std::string& number, std::int32_t self, bool& taken);

// How a ledger keeps its numbered master record.
template <class Rec>
struct NumberedLedger {
  Book book;
  int masterSlot;            // read-bank slot of the master file that holds the number
  std::int32_t countRecord;  // KANRI record that counts the ledger and is its write lock
  bool (*openWriteFiles)();
  bool (*closeWriteFiles)();
  journal::DataSet (*journal)();
  std::string Rec::*number;  // the number field
  LedgerSearch search;
  std::string (*entry)(int t, const Rec& rec, std::int32_t recNo);  // the record's entry of table t
};

// One write of the ledger (its lock, write bank and journal).
template <class Rec>
LedgerWrite writeOf(const NumberedLedger<Rec>& l) {
  return LedgerWrite(l.book, l.openWriteFiles, l.closeWriteFiles, l.journal());
}

// Gives record recNo the number newNo; oldNo is the number as the dialog read it.
template <class Rec>
ChangeOutcome changeNumber(const NumberedLedger<Rec>& l, std::int32_t recNo, const std::string& oldNo,
                           const std::string& newNo) {
  if (recNo < 1 || newNo.empty()) return ChangeOutcome::Failed;
  const auto check = [&](int slot, Rec& r, RetryRule& rule) -> std::optional<ChangeOutcome> {
    bool taken = false;
    if (!numberTakenIn(l.search, newNo, 0, taken)) return ChangeOutcome::Failed;
    if (taken) return ChangeOutcome::Duplicate;
    if (records::readAt(slot, recNo, r, rule) != 0) return ChangeOutcome::Failed;
    if (Fnc_CutAtNulAndTrim(r.*l.number, 1) != oldNo) return ChangeOutcome::ChangedAlready;
    return std::nullopt;
  };
  RetryRule rule;
  Rec r;
  if (auto refused = check(l.masterSlot, r, rule)) return *refused;

  LedgerWrite write = writeOf(l);
  switch (write.take()) {
    case Taken::Ok: break;
    case Taken::JournalDamaged: return ChangeOutcome::JournalDamaged;
    case Taken::Failed: return ChangeOutcome::Failed;
  }
  Typ_Kanri count;
  if (records::readAt(SLOT_KANRI + SLOT_WRITE, l.countRecord, count, rule) != 0 || recNo > count.Value1[0])
    return ChangeOutcome::Failed;
  if (auto refused = check(l.masterSlot + SLOT_WRITE, r, rule)) return *refused;

  r.*l.number = newNo;
  WritePlan plan;
  plan.records.push_back({l.masterSlot + SLOT_WRITE, recNo, codec::encode(r)});
  if (!planEntry(plan, l.book, 0, l.entry(0, r, recNo), recNo, true)) return ChangeOutcome::Failed;
  return write.commit(plan) ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

}  // namespace ledger
