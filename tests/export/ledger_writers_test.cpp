// The customer and product export rows on a data folder of the test's own: every column code
// against its table, the patterns' column order, the blocks, and a record that cannot be read.
#include "export/ledger_writers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/foundation/codec.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "platform/gui/desktop.h"
#include "tests/export/export_folder.h"
#include "tests/export/xlsx_readback.h"
#include "tests/support/temp_dir.h"

namespace {

using xls::XlsWriter;

// Fixture for the row writers alone. Records go straight into the ledger files at chosen record
// numbers, with no ledger save or search in between, so a test names the record number it wants
// exported. The workbook is then checked either in memory through `book()` or from the saved file
// through `readBack`.
class LedgerExport : public testing::Test {
 protected:
  // The order matters: the put helpers write through the slots opened here, and opening an export
  // reads its column pattern from KANRI2, so both must be in place before a test body runs.
  void SetUp() override {
    ASSERT_TRUE(Fnc_OpenTokuisakiFiles() && Fnc_OpenSyouhinFiles());
    ASSERT_TRUE(Fnc_WriteKanri2Default());
    plat::sheet::setDocumentsFolder(docs.path());
    // Answering true lets the show step succeed without starting a spreadsheet program.
    plat::setDesktopHook([](const plat::DesktopCall&) { return true; });
  }
  // The hook and the documents folder are process-wide settings. They are reset here, before the
  // temporary folder is destroyed, so that a later test cannot save into a folder that is gone.
  void TearDown() override {
    plat::setDesktopHook({});
    plat::sheet::setDocumentsFolder({});
  }
  // A customer is stored in two parts under the same record number, and the writer needs both to
  // make a row.
  static void putCustomer(std::int32_t rec, const Typ_Tokuisaki& t, const Typ_Tokuisaki2& t2) {
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI, rec, t));
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI2, rec, t2));
  }
  static void putProduct(std::int32_t rec, const Typ_Syouhin& s) { ASSERT_TRUE(records::writeAt(SLOT_GOODS, rec, s)); }
  // Row and column count from 0, so row 0 holds the headings. A number comes back in angle
  // brackets, and a missing cell as -1 in brackets, so neither can pass for expected text, not
  // even for an empty string.
  static std::string shownText(const XlsWriter& w, int row, int col) {
    const auto c = w.book()->cell(row, col);
    return c && c->kind == plat::sheet::Cell::Kind::Text ? std::string(c->text)
                                                          : "<" + std::to_string(c ? c->number : -1) + ">";
  }
  exporttest::KanriFolder folder;
  testsupport::TempDir docs;
};

TEST_F(LedgerExport, EveryCustomerColumnReadsBackAsItsTableSays) {
  Typ_Tokuisaki t;
  // Blanks on both sides: the customer sheet is expected to show "12", unlike the product sheet,
  // which keeps the blanks of its fields.
  t.TokuisakiNo = "  12    ";
  t.CompanyName = std::string("見本商事\0\0\0\0", 12);
  t.ShopName = " 本店";
  t.ShopCode = "000123";
  t.BunruiCode = "01";
  t.DenpyoKubun = "A";
  t.TorihikisakiCode = "777";
  Typ_Tokuisaki2 t2;
  t2.PostCode = "1000001";
  t2.Address[0] = "";
  t2.Address[1] = " 二丁目 ";
  t2.Tel = {"03-1111-2222", ""};
  t2.Fax = "03-3333-4444";
  t2.SeikyuName = "見本商事 御中";
  t2.Bikou = {"月末締め", "振込"};
  t2.SimeDay = 31;
  t2.SeikyuMonth = 1;
  t2.SeikyuDay = 10;
  // The rate reaches the sheet as the plain number 8, and the cell format adds the percent sign.
  // Customer 2's rate of zero must still be written as 0, not left empty.
  t2.TaxRate = Currency::fromUnits(8);
  t2.Flag = {1, 1, 0, 1};
  putCustomer(1, t, t2);
  // The other values of the kinds, and those outside them.
  t2.Flag = {7, 0, 9, 2};
  t2.SeikyuMonth = 5;
  t2.TaxRate = Currency{};
  putCustomer(2, t, t2);

  XlsWriter w;
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsOpen(w, "得意先出力20261212190000", 0));
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsPutRow(w, 1, false));
  // The last argument marks the final row, which writes out the rows still held in the buffer.
  // Without it these two rows, fewer than a block of six, would not reach the sheet.
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsPutRow(w, 2, true));
  ASSERT_TRUE(xls::Fnc_XlsFitAndShow(w)) << w.failureReason();
  w.Fnc_XlsClose(true);
  QJsonObject book = exporttest::readBack(w.savedPath());
  struct Case {
    const char* heading;  // row 1
    const char* at1;      // customer 1, row 2
    QJsonValue v1;
    const char* at2;      // customer 2, row 3
    QJsonValue v2;
    const char* format;
  } cases[] = {
      {"得意先№", "A2", "12", "A3", "12", "@"},
      {"社名", "B2", "見本商事", "B3", "見本商事", "@"},
      {"店名", "C2", "本店", "C3", "本店", "@"},
      {"店コード", "D2", "000123", "D3", "000123", "@"},
      {"分類コード", "E2", "01", "E3", "01", "@"},
      {"伝票区分", "F2", "A", "F3", "A", "@"},
      {"取引先コード", "G2", "777", "G3", "777", "@"},
      {"伝票種類", "H2", "ターンアラウンド2型", "H3", QJsonValue::Null, "@"},
      {"郵便番号", "I2", "1000001", "I3", "1000001", "@"},
      {"住所", "J2", "二丁目", "J3", "二丁目", "@"},  // no leading blank for an empty first line
      {"電話(1)", "K2", "03-1111-2222", "K3", "03-1111-2222", "@"},
      {"電話(2)", "L2", QJsonValue::Null, "L3", QJsonValue::Null, "@"},
      {"FAX", "M2", "03-3333-4444", "M3", "03-3333-4444", "@"},
      {"請求書名称", "N2", "見本商事 御中", "N3", "見本商事 御中", "@"},
      {"〆日", "O2", 31, "O3", 31, "General"},
      {"請求月", "P2", "翌月", "P3", QJsonValue::Null, "@"},
      {"請求日", "Q2", 10, "Q3", 10, "General"},
      {"消費税", "R2", "○", "R3", QJsonValue::Null, "@"},
      {"請求消費税率", "S2", 8, "S3", 0, "0\"%\""},
      {"請求書金額", "T2", "原価金額", "T3", QJsonValue::Null, "@"},
      {"請求書控え", "U2", "○", "U3", QJsonValue::Null, "@"},
      {"備考", "V2", "月末締め 振込", "V3", "月末締め 振込", "@"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // A one-letter address is enough for the 22 columns, A to V; a table of more than 26 would
    // need another way to build it.
    const std::string head = std::string(1, char('A' + i)) + "1";
    EXPECT_EQ(exporttest::cellOf(book, head.c_str())["v"].toString().toStdString(), c.heading);
    EXPECT_EQ(exporttest::cellOf(book, c.at1)["v"], c.v1) << c.at1;
    EXPECT_EQ(exporttest::cellOf(book, c.at2)["v"], c.v2) << c.at2;
    EXPECT_EQ(exporttest::cellOf(book, c.at1)["fmt"].toString().toStdString(), c.format) << c.at1;
  }
}

TEST_F(LedgerExport, ProductFieldsAreWrittenWholeWithTheirNumbersScaled) {
  Typ_Syouhin s;
  s.SyouhinNo = "00000042";
  s.Hinmei = "りんご                   ";  // the field's blanks after the name
  s.Kikaku = "L";
  s.SyouhinCode1 = "4901234567890";
  // Pack quantities are stored in tenths, so 120 is expected as 12 in G2.
  s.Irisu = 120;
  // `fromUnits` takes the stored whole number, here hundredths of a yen, so 12345 becomes 123.45.
  // The selling price below is given as a raw Currency value, scaled by 10,000.
  s.GenTanka = Currency::fromUnits(12345);
  s.BaiTanka = Currency{1505000};  // 150.5
  putProduct(1, s);
  XlsWriter w;
  ASSERT_TRUE(xls::Fnc_SyohinXlsOpen(w, "商品出力20261212190000", 0));
  ASSERT_TRUE(xls::Fnc_SyohinXlsPutRow(w, 1, true));
  ASSERT_TRUE(xls::Fnc_XlsFitAndShow(w)) << w.failureReason();
  w.Fnc_XlsClose(true);
  QJsonObject book = exporttest::readBack(w.savedPath());
  struct Case {
    const char* address;
    QJsonValue value;
    const char* format;
  } cases[] = {
      {"A2", "00000042", "@"},
      {"B2", "りんご                   ", "@"},
      {"C2", "L                        ", "@"},
      {"G1", "入り数", "General"},
      {"G2", 12, "General"},
      {"J2", 123.45, "\"¥\"#,##0.00;\"¥\"-#,##0.00"},
      {"K2", 150.5, "General"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exporttest::cellOf(book, c.address)["v"], c.value) << c.address;
    EXPECT_EQ(exporttest::cellOf(book, c.address)["fmt"].toString().toStdString(), c.format) << c.address;
  }
}

TEST_F(LedgerExport, SecondPatternsGiveTheirColumnsInTheirOrder) {
  Typ_Kanri p2;
  // Each item holds a column code, and its position gives the place on the sheet: code 3 comes
  // first and code 1 second. The items left at zero add no columns, hence the count of 2.
  p2.Item[0] = 3, p2.Item[1] = 1;
  folder.putKanri2(Kanri2Rec_XlsTokuisaki2, p2);
  // The same record is reused, which works because both earlier items are overwritten.
  p2.Item[0] = 10, p2.Item[1] = 2, p2.Item[2] = 40;  // 40 names no column: an empty one
  folder.putKanri2(Kanri2Rec_XlsSyouhin2, p2);
  XlsWriter c, p;
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsOpen(c, "a", 1));
  ASSERT_TRUE(xls::Fnc_SyohinXlsOpen(p, "b", 1));
  EXPECT_EQ(c.Gbl_XlsColumnCount, 2);
  EXPECT_EQ(shownText(c, 0, 0), "店名");
  EXPECT_EQ(shownText(c, 0, 1), "得意先№");
  EXPECT_EQ(p.Gbl_XlsColumnCount, 3);
  EXPECT_EQ(shownText(p, 0, 0), "原単価");
  EXPECT_EQ(shownText(p, 0, 1), "品名");
  // The unknown code still takes up a column, so the heading must be an empty text cell; a missing
  // cell would read as -1 in brackets.
  EXPECT_EQ(shownText(p, 0, 2), "");
  // An empty pattern is no export.
  folder.putKanri2(Kanri2Rec_XlsTokuisaki2, Typ_Kanri{});
  XlsWriter none;
  EXPECT_FALSE(xls::Fnc_TokuisakiXlsOpen(none, "c", 1));
}

TEST_F(LedgerExport, BlocksOfSixAndARecordThatCannotBeRead) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  for (int r = 1; r <= 13; ++r) {
    t.TokuisakiNo = std::to_string(r);
    putCustomer(r, t, t2);
  }
  XlsWriter w;
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsOpen(w, "a", 0));
  for (int r = 1; r <= 13; ++r) ASSERT_TRUE(xls::Fnc_TokuisakiXlsPutRow(w, r, r == 13));
  // The next row moves on by whole blocks: it starts at 2 under the headings, and three blocks of
  // six give 2 + 18 = 20, though the third block holds only customer 13. The sheet itself ends at
  // row 14.
  EXPECT_EQ(w.Gbl_XlsNextRow, 20);
  EXPECT_EQ(w.book()->rowCount(), 14);
  EXPECT_EQ(shownText(w, 13, 0), "13");

  // The last customer cannot be read: the export fails, yet the rows held are not lost.
  XlsWriter v;
  ASSERT_TRUE(xls::Fnc_TokuisakiXlsOpen(v, "b", 0));
  for (int r = 1; r <= 3; ++r) ASSERT_TRUE(xls::Fnc_TokuisakiXlsPutRow(v, r, false));
  // Record 0 cannot be read, but the call is also marked as the last, so the three held rows are
  // still written: one heading row plus three makes 4.
  EXPECT_FALSE(xls::Fnc_TokuisakiXlsPutRow(v, 0, true));
  EXPECT_EQ(v.book()->rowCount(), 4);
  EXPECT_FALSE(xls::Fnc_SyohinXlsPutRow(v, 0, true));
}

// A search entry naming a record the ledger's files do not hold (damaged search keys): read, it
// would be a blank record, and the sheet would carry a blank row for it as if the ledger held one.
TEST_F(LedgerExport, ARecordTheLedgerFilesDoNotHoldFailsTheExport) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  // Customers 1 and 2 have both parts, so TOKUI2 ends at record 2.
  for (int r = 1; r <= 2; ++r) putCustomer(r, t, t2);
  // Customer 3 has its first part only: TOKUI2 ends before it.
  ASSERT_TRUE(records::writeAt(SLOT_TOKUI, 3, t));
  putProduct(1, Typ_Syouhin{});
  struct Case {
    const char* what;
    bool customer;
    std::int32_t recNo;
  } cases[] = {
      {"customer past both files", true, 4},
      {"customer past TOKUI2", true, 3},
      {"product past GOODS", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XlsWriter w;
    ASSERT_TRUE(c.customer ? xls::Fnc_TokuisakiXlsOpen(w, "a", 0) : xls::Fnc_SyohinXlsOpen(w, "a", 0));
    // Record 1 is good and stays in the buffer, so the failing call after it must both report the
    // failure and write this row out.
    ASSERT_TRUE(c.customer ? xls::Fnc_TokuisakiXlsPutRow(w, 1, false) : xls::Fnc_SyohinXlsPutRow(w, 1, false));
    EXPECT_FALSE(c.customer ? xls::Fnc_TokuisakiXlsPutRow(w, c.recNo, true) : xls::Fnc_SyohinXlsPutRow(w, c.recNo, true));
    // The headings and record 1 make 2; a third row would mean that the absent record had been
    // exported as a blank one.
    EXPECT_EQ(w.book()->rowCount(), 2) << "the rows before it only";
  }
}

}  // namespace
