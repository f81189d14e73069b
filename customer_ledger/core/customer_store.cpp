#include "customer_ledger/core/customer_store.h"

#include <climits>
#include <optional>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/core/customer_index.h"
#include "customer_ledger/shared/ledger_write.h"

namespace customer {
namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kTokuiWrite = SLOT_TOKUI + SLOT_WRITE;
constexpr int kTokui2Write = SLOT_TOKUI2 + SLOT_WRITE;

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
ledger::LedgerWrite customerWrite() {
  return ledger::LedgerWrite(ledger::Book::Customers, Fnc_OpenTokuisakiWriteFiles, Fnc_CloseTokuisakiWriteFiles,
                             journalDataSet());
}

// Adds the entry of table t for the customer to the plan, after checking the table where the
// engine will work on it. False on damage or a failed read.
bool planEntry(ledger::WritePlan& plan, int t, const Typ_Tokuisaki& tokui, std::int32_t recNo, bool stored) {
  const idx::Table table = ledger::tableOf(ledger::Book::Customers, t);
  ledger::WritePlan::Entry e;
  e.t = t;
  e.entry = codec::encode(searchEntry(t, tokui, recNo));
  if (stored) {
    StoredEntry old;
    if (!storedEntry(table, recNo, old) || old.state == Stored::Damaged) return false;
    // An unchanged key is rewritten where it stands and touches no directory record.
    if (old.state == Stored::Live &&
        idx::compareKeys(table, idx::entryKey(table, old.bytes), idx::entryKey(table, e.entry)) == 0) {
      plan.entries.push_back(std::move(e));
      return true;
    }
  }
  if (directoryDamagedNear(table, idx::entryKey(table, e.entry))) return false;
  plan.entries.push_back(std::move(e));
  return true;
}

}  // namespace

journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_TokuiPath, "TOKUI.JNL", KanriRec_Tokuisaki); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  LedgerHits hits;
  std::int32_t count = 0;
  taken = false;
  // The entries from the number onward, equal ones first: a few, in case duplicates were stored
  // before the save refused them.
  if (!Fnc_SearchTokuisaki(0, 16, static_cast<std::int32_t>(idx::MatchMode::From), number, hits, count))
    return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (cut(hits.keyTexts[static_cast<std::size_t>(i)]) == number && hits.recNos[static_cast<std::size_t>(i)] != self)
      taken = true;
  return true;
}

SaveOutcome saveCustomer(std::int32_t& recNo, const std::string& number, Typ_Tokuisaki& tokui,
                         Typ_Tokuisaki2& tokui2) {
  ledger::LedgerWrite write = customerWrite();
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
    if (!planEntry(plan, table, t, r, stored)) return SaveOutcome::Failed;
  if (!write.commit(plan)) return SaveOutcome::Failed;
  recNo = r;
  tokui = t;
  return SaveOutcome::Saved;
}

ledger::ChangeOutcome changeCustomerNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo) {
  using ledger::ChangeOutcome;
  if (recNo < 1 || newNo.empty()) return ChangeOutcome::Failed;
  // Both checks are made before the lock, as the clerk expects an answer at once, and again under
  // it, so that no other program's write comes between them and the change.
  const auto check = [&](int tokuiSlot, Typ_Tokuisaki& r, RetryRule& rule) -> std::optional<ChangeOutcome> {
    bool taken = false;
    if (!numberTaken(newNo, 0, taken)) return ChangeOutcome::Failed;
    if (taken) return ChangeOutcome::Duplicate;
    if (records::readAt(tokuiSlot, recNo, r, rule) != 0) return ChangeOutcome::Failed;
    if (cut(r.TokuisakiNo) != oldNo) return ChangeOutcome::ChangedAlready;
    return std::nullopt;
  };
  RetryRule rule;
  Typ_Tokuisaki r;
  if (auto refused = check(SLOT_TOKUI, r, rule)) return *refused;

  ledger::LedgerWrite write = customerWrite();
  switch (write.take()) {
    case ledger::Taken::Ok: break;
    case ledger::Taken::JournalDamaged: return ChangeOutcome::JournalDamaged;
    case ledger::Taken::Failed: return ChangeOutcome::Failed;
  }
  Typ_Kanri count;
  if (records::readAt(kKanriWrite, KanriRec_Tokuisaki, count, rule) != 0 || recNo > count.Value1[0])
    return ChangeOutcome::Failed;
  if (auto refused = check(kTokuiWrite, r, rule)) return *refused;

  // Only the number changes: another program's edits of the other fields stay.
  r.TokuisakiNo = newNo;
  ledger::WritePlan plan;
  plan.records.push_back({kTokuiWrite, recNo, codec::encode(r)});
  if (!planEntry(plan, 0, r, recNo, true)) return ChangeOutcome::Failed;
  return write.commit(plan) ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

bool Fnc_GetFirstLastTokuisaki(std::int16_t first, std::int32_t& recNo) {
  recNo = 0;
  const idx::Table table = idx::customerTable(0, false);
  idx::Counters c;
  if (!idx::readCounters(table, c)) return false;
  if (c.blocks == 0) return true;
  idx::Block block;
  if (!idx::readBlock(table, first != 0 ? 1 : c.blocks, block)) return false;
  const std::int64_t pos = first != 0 ? block.startPos : block.endPos;
  if (pos == 0) return true;
  std::string entry;
  if (!idx::readEntry(table, pos, entry)) return false;
  recNo = idx::entryRecNo(table, entry);
  return true;
}

bool nextPrevCustomer(std::int32_t recNo, bool next, std::int32_t& found) {
  found = 0;
  const idx::Table table = idx::customerTable(0, false);
  std::int64_t pos = 0;
  std::int32_t b = 0;
  if (!idx::positionOf(table, recNo, pos)) return false;
  if (pos < 1) return true;
  if (!Fnc_TokuisakiSearchFindBlockByPos(0, pos, b, 0)) return idx::lastFault() == idx::Fault::NotFound;
  idx::Counters c;
  idx::Block block;
  if (!idx::readCounters(table, c) || !idx::readBlock(table, b, block)) return false;
  if (next && pos == block.endPos) {
    if (b >= c.blocks) return true;
    if (!idx::readBlock(table, b + 1, block)) return false;
    pos = block.startPos;
  } else if (!next && pos == block.startPos) {
    if (b <= 1) return true;
    if (!idx::readBlock(table, b - 1, block)) return false;
    pos = block.endPos;
  } else {
    pos += next ? 1 : -1;
  }
  std::string entry;
  if (pos < 1 || !idx::readEntry(table, pos, entry)) return false;
  found = idx::entryRecNo(table, entry);
  return true;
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
