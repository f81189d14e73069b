#include "management/maintenance/csv_import.h"

#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/index_records.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "common/ledger/ledger_write.h"
#include "common/foundation/kanri_file.h"
#include "management/maintenance/data_init.h"
#include "platform/core/filesystem.h"
#include "platform/core/sjis.h"

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr std::int32_t kLastAutoNumber = 99'999'999;

// True when a stored record of the ledger has exactly this number (texts: 1 and 0001 differ).
bool numberTaken(int kind, const std::string& number, bool& taken) {
  LedgerHits hits;
  std::int32_t count = 0;
  const auto from = static_cast<std::int32_t>(idx::MatchMode::From);
  const bool ok = kind == kCsvProducts ? Fnc_SearchSyouhin(0, 16, from, number, hits, count)
                                       : Fnc_SearchTokuisaki(0, 16, from, number, hits, count);
  taken = false;
  for (std::int32_t i = 0; ok && i < count; ++i)
    if (Fnc_CutAtNulAndTrim(hits.keyTexts[static_cast<std::size_t>(i)], 1) == number) taken = true;
  return ok;
}

// The record's number, made free: false when it is taken (and no automatic number is left).
bool freeNumber(int kind, codec::Text& field, CsvNumbering& n) {
  for (;;) {
    const std::string number = Fnc_CutAtNulAndTrim(field, 1);
    field = number;
    bool taken = false;
    if (!numberTaken(kind, number, taken)) return false;
    if (!taken) return true;
    if (!n.automatic || n.counter >= kLastAutoNumber) return false;
    ++n.counter;
    field = csvAutoNumber(n, kind == kCsvProducts);
  }
}

// One new record of a ledger: count, master record(s) and number entry, journalled together.
bool writeNew(ledger::Book book, std::int32_t countRec, const std::vector<std::pair<int, std::string>>& masters,
              const std::function<std::string(std::int32_t recNo)>& numberEntry) {
  const bool products = book == ledger::Book::Products;
  ledger::LedgerWrite write(book, products ? Fnc_OpenSyouhinWriteFiles : Fnc_OpenTokuisakiWriteFiles,
                            products ? Fnc_CloseSyouhinWriteFiles : Fnc_CloseTokuisakiWriteFiles,
                            journalOf(products ? kInitProducts : kInitCustomers));
  if (write.take() != ledger::Taken::Ok) return false;
  RetryRule rule;
  Typ_Kanri count;
  if (records::readAt(kKanriWrite, countRec, count, rule) != 0 || count.Value1[0] >= INT32_MAX) return false;
  const std::int32_t r = ++count.Value1[0];
  ledger::WritePlan plan;
  plan.records.push_back({kKanriWrite, countRec, codec::encode(count)});
  for (const auto& [slot, bytes] : masters) plan.records.push_back({slot, r, bytes});
  plan.entries.push_back({0, numberEntry(r)});
  return write.commit(plan);
}

std::vector<std::string> tableFiles(int kind, int firstTable) {
  std::vector<std::string> out;
  auto add = [&](const auto& paths) {
    for (std::size_t t = static_cast<std::size_t>(firstTable); t < paths.size(); ++t) out.push_back(paths[t]);
  };
  if (kind == kCsvProducts) add(Gbl_GoodsTablePath), add(Gbl_GoodsMirrorPath), add(Gbl_GoodsRecordPath);
  else add(Gbl_TokuiTablePath), add(Gbl_TokuiMirrorPath), add(Gbl_TokuiRecordPath);
  return out;
}

// Before the lines: with initialise, the kind's data and tables (counters from the ledger's own);
// otherwise the tables other than the number table, which the lines keep using.
DataInit emptyBeforeLines(int kind, bool initialise) {
  const bool products = kind == kCsvProducts;
  const std::int32_t countRec = products ? KanriRec_Syouhin : KanriRec_Tokuisaki;
  const std::int32_t firstTableRec = products ? KanriRec_SyouhinTable : KanriRec_TokuisakiTable;
  const int tables = products ? 4 : 3;
  std::vector<std::string> files;
  if (initialise) {
    if (products) files = {Gbl_GoodsPath};
    else files = {Gbl_TokuiPath, Gbl_Tokui2Path};
  }
  const std::vector<std::string> t = tableFiles(kind, initialise ? 0 : 1);
  files.insert(files.end(), t.begin(), t.end());
  if (initialise) files.push_back(journalOf(products ? kInitProducts : kInitCustomers).journalPath);
  return emptyDataFiles(countRec, journalOf(products ? kInitProducts : kInitCustomers), files, [&] {
    std::vector<std::int32_t> recs;
    if (initialise) recs.push_back(countRec);
    for (int i = initialise ? 0 : 1; i < tables; ++i) recs.push_back(firstTableRec + i);
    for (std::int32_t r : recs) {
      Typ_Kanri k;
      if (!Fnc_ReadKanri(r, k)) return false;
      k.Value1.fill(0);
      if (!records::writeAt(SLOT_KANRI, r, k)) return false;
    }
    return true;
  });
}

}  // namespace

bool Fnc_SyouhinWrite(Typ_Syouhin product, CsvNumbering& numbering) {
  if (!freeNumber(kCsvProducts, product.SyouhinNo, numbering)) return false;
  return writeNew(ledger::Book::Products, KanriRec_Syouhin, {{SLOT_GOODS + SLOT_WRITE, codec::encode(product)}},
                  [&](std::int32_t r) {
                    Typ_SyouhinSearch e = Fnc_ClearSyouhinSearch();
                    e.KeyText = product.SyouhinNo;
                    e.RecNo = r;
                    e.Hinmei = product.Hinmei;
                    return codec::encode(e);
                  });
}

bool Fnc_CustomerWrite(CsvCustomer customer, CsvNumbering& numbering) {
  if (!freeNumber(kCsvCustomers, customer.first.TokuisakiNo, numbering)) return false;
  return writeNew(ledger::Book::Customers, KanriRec_Tokuisaki,
                  {{SLOT_TOKUI + SLOT_WRITE, codec::encode(customer.first)},
                   {SLOT_TOKUI2 + SLOT_WRITE, codec::encode(customer.second)}},
                  [&](std::int32_t r) {
                    Typ_TokuisakiSearch e = Fnc_ClearTokuisakiSearch();
                    e.KeyText = customer.first.TokuisakiNo;
                    e.RecNo = r;
                    e.CompanyName = customer.first.CompanyName;
                    e.ShopName = customer.first.ShopName;
                    return codec::encode(e);
                  });
}

std::vector<std::string> csvLines(const std::string& bytes) {
  const std::string text = plat::sjis::decode(bytes);
  std::vector<std::string> out;
  const bool noCr = text.find('\r') == std::string::npos;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (noCr ? c == '\n' : c == '\r') {
      out.push_back(std::move(line));
      line.clear();
      if (!noCr && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

CsvImport Fnc_InportData(const std::string& path, const CsvImportOptions& o, RebuildProgress& progress,
                         const std::function<void(int line)>& lineShown) {
  bool isFile = false;
  if (path.empty() || !Fnc_PathExists(path, isFile) || !isFile) return CsvImport::NoFile;
  // Read whole before anything is deleted: an unreadable file must not leave the ledger emptied.
  // The clerk's own file, from anywhere: a link to it is followed, as it is no file of the folder.
  std::string bytes;
  if (plat::fs().readWhole(path, bytes, plat::kOpenFollowLink) != plat::kErrNone) return CsvImport::Failed;
  if (!openKanriFile()) return CsvImport::Failed;
  // From the first deletion to the end of the rebuild the tables hold only part of the ledger: a
  // program stopped on the way leaves them marked for a rebuild.
  idx::RebuildMark mark(o.kind == kCsvProducts ? idx::Ledger::Products : idx::Ledger::Customers);
  if (!mark.set()) {
    closeKanriFile();
    return CsvImport::Failed;
  }
  const DataInit emptied = emptyBeforeLines(o.kind, o.initialise);
  closeKanriFile();
  if (emptied == DataInit::Locked || emptied == DataInit::InUse) mark.undo();
  if (emptied == DataInit::InUse || emptied == DataInit::Failed) return CsvImport::InUse;
  if (emptied != DataInit::Done) return CsvImport::Failed;

  CsvNumbering n;
  n.automatic = o.automatic;
  n.winfo = o.winfo;
  const bool products = o.kind == kCsvProducts;
  Fnc_OpenKanriFiles();
  products ? Fnc_OpenSyouhinFiles() : Fnc_OpenTokuisakiFiles();
  const std::vector<std::string> lines = csvLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lineShown) lineShown(static_cast<int>(i + 1));
    progress.processEvents();
    if (o.skipFirst && i == 0) continue;
    if (products) {
      if (auto p = csvProductLine(lines[i], n)) Fnc_SyouhinWrite(*p, n);
    } else if (auto c = csvCustomerLine(lines[i], n)) {
      Fnc_CustomerWrite(*c, n);
    }
  }
  Fnc_CloseAllFiles();
  // The rebuild empties every table of the kind and fills it under one hold of the lock; a stop
  // asked of an earlier search-key rebuild must not cut it short.
  Gbl_ReNewStop = 0;
  if (lineShown) lineShown(0);
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles()) return CsvImport::Failed;
  const bool rebuilt = products ? Fnc_SyouhinSearchRebuild(progress) : Fnc_TokuisakiSearchRebuild(progress);
  Fnc_CloseAllFiles();
  return rebuilt ? CsvImport::Done : CsvImport::Failed;
}
