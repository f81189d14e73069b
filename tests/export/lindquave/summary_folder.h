#pragma once
// A data folder for the sales summary: customers with company and shop names in the company-name
// table, slips saved through the slip store, a documents folder of the test's own and a desktop
// that records what it was asked to open.
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "common/index/slip_search_entry.h"
#include "export/sales_finder.h"
#include "platform/gui/desktop.h"
#include "platform/sheet/workbook.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/temp_dir.h"

namespace lindquavetest {

class SummaryFolder {
 public:
  SummaryFolder() {
    plat::sheet::setDocumentsFolder(docs.path());
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      opened.push_back(c.url.toLocalFile().toStdString());
      return true;
    });
  }
  ~SummaryFolder() {
    plat::setDesktopHook({});
    plat::sheet::setDocumentsFolder({});
  }

  // sale: the invoice amount setting (Flag(2)): 0 cost, otherwise sale amounts.
  static void customer(std::int32_t rec, const std::string& company, const std::string& shop, std::uint8_t sale = 1) {
    invoicetest::Customer c;
    c.rec = rec;
    c.no = std::to_string(10000 + rec);
    c.name = company;
    c.sale = sale;
    invoicetest::InvoiceFolder::add(c);
    Typ_Tokuisaki t;
    ASSERT_TRUE(records::readAt(SLOT_TOKUI, rec, t));
    t.CompanyName = company;
    t.ShopName = shop;
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI, rec, t));
    Typ_TokuisakiSearch e;
    e.KeyText = company;
    e.RecNo = rec;
    ASSERT_TRUE(idx::insert(idx::customerTable(1, false), codec::encode(e)));
  }

  // One slip of one line: cost and sale totals and their corrected texts.
  static std::int32_t slip(std::int32_t customer, const std::string& billing, std::int64_t genka, std::int64_t baika,
                           const std::string& genkaTeisei = "", const std::string& baikaTeisei = "") {
    invoicetest::Slip s;
    s.customer = customer;
    s.billing = billing;
    s.lines[0].genka = genka;
    s.lines[0].baika = baika;
    s.genkaTeisei = genkaTeisei;
    s.baikaTeisei = baikaTeisei;
    return invoicetest::InvoiceFolder::save(s);
  }

  // A slip as the finder lists it under its own customer and billing date.
  static UriageSlip listed(std::int32_t rec) {
    Typ_DenpyoHead head;
    EXPECT_TRUE(Fnc_ReadDenpyoHead(rec, head));
    return {rec, head.TokuisakiRecNo, denpyoKeyPart2(head)};
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(docs.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  invoicetest::InvoiceFolder folder;
  testsupport::TempDir docs;
  std::vector<std::string> opened;
};

}  // namespace lindquavetest
