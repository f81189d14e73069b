#pragma once
// A ledger record's number, for both ledgers: whether another record has it in table 0, the
// ledger's write, the save of a record, and the change of a stored record's number (the renumber
// dialog's work).
//
// The save stores a new record (record number = the count in the ledger's KANRI record plus one) or
// a stored one, with its entries in every table. Under the lock, a ledger whose master files hold
// fewer records than the count (or whose count is negative) is refused as damaged before anything
// else: a master file is never grown with blank records over records it has lost. Then a new
// record, or a stored one whose number changed, is refused when another record has the number in
// table 0; a record stored under a duplicate number before that rule can still be saved. The
// number field is replaced only when it differs from the stored one trimmed, so that unedited
// bytes stay.
//
// The change touches only the master record that holds the number (TOKUI, GOODS) and the record's
// entry in table 0. Both refusals (another record has the number; another program changed this
// record's number since the dialog read it) are checked before the lock, so that the clerk hears at
// once, and again under it, so that no other program's write comes between them and the change.
// Only the number field is replaced, in the record as read under the lock: another program's edits
// of the other fields stay.
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "common/ledger/ledger_tables.h"
#include "common/ledger/ledger_write.h"
#include "common/ledger/number_dialogs.h"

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
  journal::DataSet (*journal)();
  codec::Text Rec::*number;  // the number field
  LedgerSearch search;
  int tables;                // its search tables, 0 the number's
  std::string (*entry)(int t, const Rec& rec, std::int32_t recNo);  // the record's entry of table t
};

enum class SaveOutcome {
  Saved,
  Duplicate,       // a new record, or a changed number, that another record already has in table 0
  Failed,          // the lock, a read or write, or damage in the tables: nothing written
  JournalDamaged,  // a journal left behind failed its check and was set aside: refused once
  Damaged,         // a master file holds fewer records than the count, or the count is negative:
                   // nothing written (kMsgKanriDamaged; only a restore mends it)
  KeysDamaged,     // a search table of the stored record contradicts itself (planEntry): nothing
                   // written; the clerk is sent to the key rebuild, after which the save goes through
};

inline std::optional<SaveOutcome> refusalOf(Taken taken) {
  switch (taken) {
    case Taken::Ok: return std::nullopt;
    case Taken::JournalDamaged: return SaveOutcome::JournalDamaged;
    case Taken::Failed: break;
  }
  return SaveOutcome::Failed;
}

// True when every master file of the ledger holds the records `count` (its KANRI record as read)
// names, as its writes see them under the lock. LedgerWrite::commit writes a master record only
// behind records the file holds: a file that has lost some (a copy cut short, a disk that lost its
// blocks) is never filled with blank records in their place, which would make it look whole to
// the key rebuild and the import.
template <class Rec>
bool mastersHold(const NumberedLedger<Rec>& l, const LedgerWrite& write, const Typ_Kanri& count) {
  return countedMastersHold(l.countRecord, count, write.slotOf(0));
}

// One write of the ledger (its lock and journal), through the read bank the program keeps open.
template <class Rec>
LedgerWrite writeOf(const NumberedLedger<Rec>& l) {
  return LedgerWrite(l.book, l.journal());
}

// Stores `rec` as record recNo (0: a new record) under `number` (trimmed), then what `more` adds to
// the plan for record r (a second master record, by its read-bank slot). On Saved, recNo is the record written and rec
// holds what was stored; on any other outcome nothing changed, rec and recNo included.
template <class Rec>
SaveOutcome saveRecord(const NumberedLedger<Rec>& l, std::int32_t& recNo, const std::string& number, Rec& rec,
                       const std::function<void(std::int32_t r, WritePlan& plan)>& more = {}) {
  LedgerWrite write = writeOf(l);
  if (auto refused = refusalOf(write.take())) return *refused;
  RetryRule rule;
  Typ_Kanri count;
  if (records::readAt(write.slotOf(SLOT_KANRI), l.countRecord, count, rule) != 0) return SaveOutcome::Failed;
  if (!mastersHold(l, write, count)) return SaveOutcome::Damaged;

  const bool stored = recNo != 0;
  std::int32_t r = recNo;
  Rec g = rec;
  bool numberChanged = true;
  if (stored) {
    Rec old;
    if (r < 1 || r > count.Value1[0] || records::readAt(write.slotOf(l.masterSlot), r, old, rule) != 0)
      return SaveOutcome::Failed;
    numberChanged = Fnc_CutAtNulAndTrim(old.*l.number, 1) != number;
  } else {
    if (count.Value1[0] >= INT32_MAX) return SaveOutcome::Failed;
    r = ++count.Value1[0];
  }
  if (numberChanged || Fnc_CutAtNulAndTrim(g.*l.number, 1) != number) g.*l.number = number;
  if (numberChanged) {
    bool taken = false;
    if (!numberTakenIn(l.search, number, stored ? r : 0, taken)) return SaveOutcome::Failed;
    if (taken) return SaveOutcome::Duplicate;
  }

  WritePlan plan;
  if (!stored) plan.records.push_back({write.slotOf(SLOT_KANRI), l.countRecord, codec::encode(count)});
  plan.records.push_back({write.slotOf(l.masterSlot), r, codec::encode(g)});
  if (more) more(r, plan);
  // The tables are checked against the files as they stand; the engine works after the records
  // are staged, when the count already names a new record.
  for (int t = 0; t < l.tables; ++t)
    switch (planEntry(plan, l.book, t, l.entry(t, g, r), r, stored)) {
      case Planned::Ok: break;
      case Planned::KeysDamaged: return SaveOutcome::KeysDamaged;
      case Planned::Failed: return SaveOutcome::Failed;
    }
  if (!write.commit(plan)) return SaveOutcome::Failed;
  recNo = r;
  rec = g;
  return SaveOutcome::Saved;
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
  if (auto refused = refusalOf(write.take()))
    return *refused == SaveOutcome::JournalDamaged ? ChangeOutcome::JournalDamaged : ChangeOutcome::Failed;
  Typ_Kanri count;
  if (records::readAt(write.slotOf(SLOT_KANRI), l.countRecord, count, rule) != 0) return ChangeOutcome::Failed;
  if (!mastersHold(l, write, count)) return ChangeOutcome::Damaged;
  if (recNo > count.Value1[0]) return ChangeOutcome::Failed;
  if (auto refused = check(write.slotOf(l.masterSlot), r, rule)) return *refused;

  r.*l.number = newNo;
  WritePlan plan;
  plan.records.push_back({write.slotOf(l.masterSlot), recNo, codec::encode(r)});
  if (planEntry(plan, l.book, 0, l.entry(0, r, recNo), recNo, true) != Planned::Ok) return ChangeOutcome::Failed;
  return write.commit(plan) ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

}  // namespace ledger
