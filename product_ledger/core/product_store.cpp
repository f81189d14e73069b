#include "product_ledger/core/product_store.h"

#include <climits>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "customer_ledger/shared/ledger_numbers.h"
#include "product_ledger/core/product_index.h"

namespace product {
namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kGoodsWrite = SLOT_GOODS + SLOT_WRITE;

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
std::string encodedEntry(int t, const Typ_Syouhin& goods, std::int32_t recNo) {
  return codec::encode(searchEntry(t, goods, recNo));
}

const ledger::NumberedLedger<Typ_Syouhin> kProducts{
    .book = ledger::Book::Products,
    .masterSlot = SLOT_GOODS,
    .countRecord = KanriRec_Syouhin,
    .openWriteFiles = Fnc_OpenSyouhinWriteFiles,
    .closeWriteFiles = Fnc_CloseSyouhinWriteFiles,
    .journal = journalDataSet,
    .number = &Typ_Syouhin::SyouhinNo,
    .search = Fnc_SearchSyouhin,
    .entry = encodedEntry,
};

}  // namespace

journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_GoodsPath, "GOODS.JNL", KanriRec_Syouhin); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  return ledger::numberTakenIn(Fnc_SearchSyouhin, number, self, taken);
}

SaveOutcome saveProduct(std::int32_t& recNo, const std::string& number, Typ_Syouhin& goods) {
  ledger::LedgerWrite write = ledger::writeOf(kProducts);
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
    if (!ledger::planEntry(plan, ledger::Book::Products, table, encodedEntry(table, g, r), r, stored))
      return SaveOutcome::Failed;
  if (!write.commit(plan)) return SaveOutcome::Failed;
  recNo = r;
  goods = g;
  return SaveOutcome::Saved;
}

ledger::ChangeOutcome changeProductNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo) {
  // Tables 1 to 3 are not touched: their keys and entries do not hold the number.
  return ledger::changeNumber(kProducts, recNo, oldNo, newNo);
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
