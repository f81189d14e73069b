#include "product_ledger/core/product_store.h"

#include <climits>
#include <optional>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/shared/ledger_tables.h"
#include "customer_ledger/shared/ledger_write.h"
#include "product_ledger/core/product_index.h"

namespace product {
namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kGoodsWrite = SLOT_GOODS + SLOT_WRITE;

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
ledger::LedgerWrite productWrite() {
  return ledger::LedgerWrite(ledger::Book::Products, Fnc_OpenSyouhinWriteFiles, Fnc_CloseSyouhinWriteFiles,
                             journalDataSet());
}

bool planEntry(ledger::WritePlan& plan, int t, const Typ_Syouhin& goods, std::int32_t recNo, bool stored) {
  return ledger::planEntry(plan, ledger::Book::Products, t, codec::encode(searchEntry(t, goods, recNo)), recNo, stored);
}

}  // namespace

journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_GoodsPath, "GOODS.JNL", KanriRec_Syouhin); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  LedgerHits hits;
  std::int32_t count = 0;
  taken = false;
  // The entries from the number onward, equal ones first: a few, in case duplicates were stored
  // before the save refused them.
  if (!Fnc_SearchSyouhin(0, 16, static_cast<std::int32_t>(idx::MatchMode::From), number, hits, count)) return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (cut(hits.keyTexts[static_cast<std::size_t>(i)]) == number && hits.recNos[static_cast<std::size_t>(i)] != self)
      taken = true;
  return true;
}

SaveOutcome saveProduct(std::int32_t& recNo, const std::string& number, Typ_Syouhin& goods) {
  ledger::LedgerWrite write = productWrite();
  switch (write.take()) {
    case ledger::Taken::Ok: break;
    case ledger::Taken::JournalDamaged: return SaveOutcome::JournalDamaged;
    case ledger::Taken::Failed: return SaveOutcome::Failed;
  }
  RetryRule rule;
  Typ_Kanri count;
  if (records::readAt(kKanriWrite, KanriRec_Syouhin, count, rule) != 0) return SaveOutcome::Failed;

  const bool stored = recNo != 0;
  std::int32_t r = recNo;
  Typ_Syouhin g = goods;
  bool numberChanged = true;
  if (stored) {
    Typ_Syouhin old;
    if (r < 1 || r > count.Value1[0] || records::readAt(kGoodsWrite, r, old, rule) != 0) return SaveOutcome::Failed;
    numberChanged = cut(old.SyouhinNo) != number;
  } else {
    if (count.Value1[0] >= INT32_MAX) return SaveOutcome::Failed;
    r = ++count.Value1[0];
  }
  if (numberChanged || cut(g.SyouhinNo) != number) g.SyouhinNo = number;
  // A new product, or a number changed in box 0, must not take another product's number; a
  // duplicate stored before this rule can still be edited.
  if (numberChanged) {
    bool taken = false;
    if (!numberTaken(number, stored ? r : 0, taken)) return SaveOutcome::Failed;
    if (taken) return SaveOutcome::Duplicate;
  }

  ledger::WritePlan plan;
  if (!stored) plan.records.push_back({kKanriWrite, KanriRec_Syouhin, codec::encode(count)});
  plan.records.push_back({kGoodsWrite, r, codec::encode(g)});
  // The tables are checked against the files as they stand; the engine works after the records
  // are staged, when the count already names a new record.
  for (int table = 0; table < kSyouhinTables; ++table)
    if (!planEntry(plan, table, g, r, stored)) return SaveOutcome::Failed;
  if (!write.commit(plan)) return SaveOutcome::Failed;
  recNo = r;
  goods = g;
  return SaveOutcome::Saved;
}

ledger::ChangeOutcome changeProductNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo) {
  using ledger::ChangeOutcome;
  if (recNo < 1 || newNo.empty()) return ChangeOutcome::Failed;
  // Both checks are made before the lock, as the clerk expects an answer at once, and again under
  // it, so that no other program's write comes between them and the change.
  const auto check = [&](int goodsSlot, Typ_Syouhin& g, RetryRule& rule) -> std::optional<ChangeOutcome> {
    bool taken = false;
    if (!numberTaken(newNo, 0, taken)) return ChangeOutcome::Failed;
    if (taken) return ChangeOutcome::Duplicate;
    if (records::readAt(goodsSlot, recNo, g, rule) != 0) return ChangeOutcome::Failed;
    if (cut(g.SyouhinNo) != oldNo) return ChangeOutcome::ChangedAlready;
    return std::nullopt;
  };
  RetryRule rule;
  Typ_Syouhin g;
  if (auto refused = check(SLOT_GOODS, g, rule)) return *refused;

  ledger::LedgerWrite write = productWrite();
  switch (write.take()) {
    case ledger::Taken::Ok: break;
    case ledger::Taken::JournalDamaged: return ChangeOutcome::JournalDamaged;
    case ledger::Taken::Failed: return ChangeOutcome::Failed;
  }
  Typ_Kanri count;
  if (records::readAt(kKanriWrite, KanriRec_Syouhin, count, rule) != 0 || recNo > count.Value1[0])
    return ChangeOutcome::Failed;
  if (auto refused = check(kGoodsWrite, g, rule)) return *refused;

  // Only the number changes: another program's edits of the other fields stay, and tables 1 to 3
  // are not touched (their keys and entries do not hold the number).
  g.SyouhinNo = newNo;
  ledger::WritePlan plan;
  plan.records.push_back({kGoodsWrite, recNo, codec::encode(g)});
  if (!planEntry(plan, 0, g, recNo, true)) return ChangeOutcome::Failed;
  return write.commit(plan) ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

bool Fnc_GetFirstLastSyouhin(std::int16_t first, std::int32_t& recNo) {
  return ledger::firstLastRecord(idx::productTable(0, false), first != 0, recNo);
}

bool nextPrevProduct(std::int32_t recNo, bool next, std::int32_t& found) {
  return ledger::nextPrevRecord(idx::productTable(0, false), recNo, next, found);
}

namespace {

bool productNumberTaken(const std::string& number, bool& found) { return numberTaken(number, 0, found); }

bool readProductNumber(std::int32_t recNo, std::string& number) {
  Typ_Syouhin g;
  if (!Fnc_ReadSyouhin(recNo, g)) return false;
  number = cut(g.SyouhinNo);
  return true;
}

}  // namespace

const ledger::LedgerDialogs kProductDialogs{
    .noun = "商品",
    .imeRecord = KanriRec_IMESyouhin,
    .kindRecord = KanriRec_StringKindSyouhin,
    .maxLength = 8,
    .numberTaken = productNumberTaken,
    .readNumber = readProductNumber,
    .changeNumber = changeProductNo,
};

}  // namespace product
