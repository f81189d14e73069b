/*
 * Ties products to the shared ledger routines. kProducts describes the product ledger once, and
 * both the save and the number change hand it on, so they work with the same lock slot, journal
 * and search tables. Browsing takes its order from table 0, the product numbers, through the read
 * bank. The number dialogs come back to these functions through kProductDialogs.
 */
#include "product_ledger/core/product_store.h"

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/search.h"
#include "common/ledger/ledger_numbers.h"
#include "product_ledger/core/product_index.h"

namespace product {
namespace {

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
// The entry leaves here already encoded, so kProducts hands the ledger plain bytes for table t
// instead of a product type.
std::string encodedEntry(int t, const Typ_Syouhin& goods, std::int32_t recNo) {
  return codec::encode(searchEntry(t, goods, recNo));
}

const ledger::NumberedLedger<Typ_Syouhin> kProducts{
    .book = ledger::Book::Products,
    .masterSlot = SLOT_GOODS,
    .countRecord = KanriRec_Syouhin,
    .journal = journalDataSet,
    .number = &Typ_Syouhin::SyouhinNo,
    .search = Fnc_SearchSyouhin,
    .tables = kSyouhinTables,
    .entry = encodedEntry,
};

}  // namespace

journal::DataSet journalDataSet() { return ledger::dataSet(Gbl_GoodsPath, "GOODS.JNL", KanriRec_Syouhin); }

bool numberTaken(const std::string& number, std::int32_t self, bool& taken) {
  return ledger::numberTakenIn(Fnc_SearchSyouhin, number, self, taken);
}

SaveOutcome saveProduct(std::int32_t& recNo, const std::string& number, Typ_Syouhin& goods) {
  return ledger::saveRecord(kProducts, recNo, number, goods);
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

// A self of 0 exempts no product, so the number of the product being edited counts as taken too.
bool productNumberTaken(const std::string& number, bool& found) { return numberTaken(number, 0, found); }

bool readProductNumber(std::int32_t recNo, std::string& number) {
  Typ_Syouhin g;
  // A failed read returns before number is assigned, so the caller keeps its old text.
  if (!Fnc_ReadSyouhin(recNo, g)) return false;
  number = cut(g.SyouhinNo);
  return true;
}

}  // namespace

// The maxLength of 8 equals the byte cap of box 0 in productform::kBoxes, so a change to one needs
// the other.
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
