// The CSV import run on a real data folder: products and customers with bad rows, quoted commas,
// every kind of line end (a lone CR inside a line of an LF file refused and named) and automatic
// numbers over taken ones; every table sound and searchable afterwards;
// the file read before anything is deleted; a file held by another program blocking the run; the
// lines cut on their bytes, whatever a half character at their end holds; the report of every line
// not stored; the wait for a save holding the ledger's lock; a master file that has lost records
// refused unchanged; a file in UTF-8 or UTF-16, or larger than any CSV, refused before anything
// changes.
#include "management/maintenance/csv_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/index/engine.h"
#include "common/index/search.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/sleep.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"
#include "tests/support/watched_pipe.h"

TEST_CHILD(csvImportHoldLedgerLock) { return testsupport::holdRecordLockChild(); }

namespace {

struct Quiet : RebuildProgress {
  std::string last;
  void setCaption(const std::string& text) override { last = text; }
  void setRange(int, int) override {}
  void setValue(int) override {}
  void processEvents() override {}
};

class CsvImportTest : public ::testing::Test {
 protected:
  CsvImportTest() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    Fnc_CloseAllFiles();
  }
  ~CsvImportTest() override { Fnc_CloseAllFiles(); }

  std::string csv(const std::string& name, const std::string& utf8) const {
    const std::string p = folder.dir.file(name);
    testsupport::writeFileBytes(p, plat::sjis::encode(utf8));
    return p;
  }
  std::string csvBytes(const std::string& name, const std::string& bytes) const {
    const std::string p = folder.dir.file(name);
    testsupport::writeFileBytes(p, bytes);
    return p;
  }
  CsvImport run(const std::string& path, CsvImportOptions o) {
    Quiet q;
    last = Fnc_InportData(path, o, q);
    return last.result;
  }
  // Number, name and record of every product (customer) in number order.
  static std::vector<std::string> ledger(int kind) {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    LedgerHits h;
    std::int32_t n = 0;
    const auto from = static_cast<std::int32_t>(idx::MatchMode::From);
    EXPECT_TRUE(kind == kCsvProducts ? Fnc_SearchSyouhin(0, 0, from, "", h, n) : Fnc_SearchTokuisaki(0, 0, from, "", h, n));
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < n; ++i)
      out.push_back(h.keyTexts[static_cast<std::size_t>(i)] + ":" + h.names[static_cast<std::size_t>(i)] + ":" +
                    std::to_string(h.recNos[static_cast<std::size_t>(i)]));
    for (int t = 0; t < (kind == kCsvProducts ? 4 : 3); ++t) {
      const auto problems = idx::checkTable(kind == kCsvProducts ? idx::productTable(t, false) : idx::customerTable(t, false));
      EXPECT_TRUE(problems.empty()) << "table " << t << ": " << problems.front();
    }
    Fnc_CloseAllFiles();
    return out;
  }

  testsupport::DataFolder folder;
  CsvImportReport last;  // the report of the last run
};

}  // namespace

TEST_F(CsvImportTest, ProductsWithBadRowsImportWithThePartsResults) {
  const std::string file = csv("goods.csv",
                               "商品№,品名,規格\r\n"
                               "10,えんぴつ,HB\r\n"
                               "10,二度目の10,\r\n"       // number taken: passed over
                               "A1,文字の番号,\r\n"       // not numeric: passed over
                               "11,,\r\n"                 // no name: passed over
                               "12,\"ノート,A4\",\r\n"   // quoted comma
                               "13,大きい,,,,,214748364.8\r\n"  // too large: passed over
                               "14,消しゴム");           // no line end
  CsvImportOptions o;
  o.skipFirst = true;
  ASSERT_EQ(run(file, o), CsvImport::Done);
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"10:えんぴつ:1", "12:ノート,A4:2", "14:消しゴム:3"}));
  // A second import adds; automatic numbers pass over the taken ones (00003 stands in for 3 here).
  const std::string more = csv("more.csv", "x,赤\nx,\nx,青\nx,緑\n");  // LF only
  o.skipFirst = false;
  o.automatic = true;
  ASSERT_EQ(run(more, o), CsvImport::Done);
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"1:赤:4", "10:えんぴつ:1", "12:ノート,A4:2", "14:消しゴム:3",
                                                            "3:青:5", "4:緑:6"}));
  // With initialise everything before goes.
  o.initialise = true;
  o.automatic = false;
  ASSERT_EQ(run(csv("one.csv", "7,筆\r\n"), o), CsvImport::Done);
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"7:筆:1"}));
}

TEST_F(CsvImportTest, CustomersAndTheirSecondPart) {
  CsvImportOptions o;
  o.kind = kCsvCustomers;
  o.automatic = true;
  o.winfo.Item[60] = 1;
  o.winfo.Item[61] = 4;
  ASSERT_EQ(run(csv("tokui.csv", "x,丸山商事,本店,,,,,ターンアラウンド2型,100-0001,\"東京都 千代田区\",,,,,20,翌月,25\r\n"
                                 "x,,\r\n"
                                 "x,,支店\r\n"),
                o),
            CsvImport::Done);
  EXPECT_EQ(ledger(kCsvCustomers), (std::vector<std::string>{"0001:丸山商事 本店:1", "0003:支店:2"}));
  ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles() && Fnc_OpenTokuisakiFiles());
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  ASSERT_TRUE(Fnc_ReadTokuisaki(1, t, t2));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(t.ShopName, 1), "本店");
  EXPECT_EQ(t2.Flag[0], 1);
  EXPECT_EQ(Fnc_CutAtNulAndTrim(t2.Address[0], 1), "東京都");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(t2.Address[1], 1), "千代田区");
  EXPECT_EQ(t2.SimeDay, 20);
  EXPECT_EQ(t2.SeikyuMonth, 1);
  EXPECT_EQ(t2.SeikyuDay, 25);
}

TEST_F(CsvImportTest, NothingIsDeletedWhenTheFileIsMissingOrADataFileIsHeld) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("a.csv", "1,えんぴつ\r\n"), o), CsvImport::Done);
  o.initialise = true;
  EXPECT_EQ(run(folder.dir.file("missing.csv"), o), CsvImport::NoFile);
  EXPECT_EQ(run(folder.dir.file(""), o), CsvImport::NoFile);
  {
    // A pipe under the name is no file: it is never opened (a reader would wait for ever).
    testsupport::WatchedPipe pipe(folder.dir.file("pipe.csv"));
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(run(folder.dir.file("pipe.csv"), o), CsvImport::NoFile);
    EXPECT_FALSE(pipe.opened());
  }
  {
    plat::RecordFile other;
    ASSERT_EQ(other.open(Gbl_GoodsMirrorPath[3], plat::RecordFile::Access::ReadWrite, 4), 0);
    EXPECT_EQ(run(csv("b.csv", "2,ノート\r\n"), o), CsvImport::InUse);
  }
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"1:えんぴつ:1"}));
}

// An initialisation empties the ledger only for a file with a line it stores: a customer file
// taken for products, a file of refused lines or an empty one leaves every product where it was,
// and the run reports that nothing could be imported.
TEST_F(CsvImportTest, AnInitialisationWithNothingToStoreLeavesTheLedger) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("three.csv", "1,えんぴつ\r\n2,ノート\r\n3,消しゴム\r\n"), o), CsvImport::Done);
  const std::vector<std::string> three{"1:えんぴつ:1", "2:ノート:2", "3:消しゴム:3"};
  ASSERT_EQ(ledger(kCsvProducts), three);
  struct Case {
    const char* what;
    std::string text;
    bool automatic, skipFirst;
    std::vector<std::pair<std::int32_t, CsvSkip>> notStored;
  } cases[] = {
      {"one line of two texts", "a,b", false, false, {{1, CsvSkip::NotNumeric}}},
      {"customers", "x,丸山商事,本店\r\nx,佐藤商店,\r\n", false, false, {{1, CsvSkip::NotNumeric}, {2, CsvSkip::NotNumeric}}},
      {"no names, automatic numbers", "商品№,品名\r\nx,\r\nx,,\r\n", true, true, {{2, CsvSkip::NoName}, {3, CsvSkip::NoName}}},
      {"an empty file", "", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.initialise = true;
    o.automatic = c.automatic;
    o.skipFirst = c.skipFirst;
    EXPECT_EQ(run(csv("other.csv", c.text), o), CsvImport::NothingStored);
    EXPECT_EQ(last.stored, 0);
    EXPECT_EQ(last.notStored, c.notStored);
    EXPECT_FALSE(last.marked);
    EXPECT_EQ(ledger(kCsvProducts), three);
  }
  // One line it stores among refused ones: the ledger is emptied and holds that line.
  o.automatic = o.skipFirst = false;
  ASSERT_EQ(run(csv("one.csv", "a,b\r\n9,筆\r\n"), o), CsvImport::Done);
  EXPECT_EQ(last.notStored, (std::vector<std::pair<std::int32_t, CsvSkip>>{{1, CsvSkip::NotNumeric}}));
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"9:筆:1"}));
}

// A product log that fails its check, met as the import opens the products, is set aside and the
// ledger marked (the keys are then made afresh by the import); the report says so.
TEST_F(CsvImportTest, ADamagedLogMetOnTheWayIsReported) {
  const std::string junk = std::string("BIJNL001") + std::string(40, '\x7f');
  testsupport::writeFileBytes(folder.dataFile("GOODS.JNL"), junk);
  CsvImportOptions o;
  ASSERT_EQ(run(csv("a.csv", "1,えんぴつ\r\n"), o), CsvImport::Done);
  EXPECT_TRUE(last.journalDamaged);
  EXPECT_EQ(testsupport::readFileBytes(folder.dataFile("GOODS.JNL.bad")), junk);
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"1:えんぴつ:1"}));
  ASSERT_EQ(run(csv("b.csv", "2,ノート\r\n"), o), CsvImport::Done);
  EXPECT_FALSE(last.journalDamaged);
}

// A master file that holds fewer records than the management file counts has lost some: an import
// that adds to the ledger stores nothing over it (no record, no key, no count, no blank records
// padding the gap), says the ledger is damaged and leaves it marked, as a key rebuild does; so is a
// negative count, which no program ever stored. An initialisation empties the ledger first and
// imports as into a whole one; a ledger counted empty takes the lines over the records it holds.
TEST_F(CsvImportTest, AMasterFileShorterThanItsCountIsDamageAndNothingIsWritten) {
  struct Case {
    const char* what;
    int kind;
    const char* file;
    int slot;
    std::int64_t records;  // whole records left of the four
    bool lastCut;          // or: the fourth record a byte short
    bool initialise;
    std::int32_t count = 4;  // the count the management file keeps for the ledger
  };
  const Case cases[] = {
      {"products, two records lost", kCsvProducts, "GOODS.QVX", SLOT_GOODS, 2, false, false},
      {"products, the last record cut short", kCsvProducts, "GOODS.QVX", SLOT_GOODS, 0, true, false},
      {"customers, every record lost", kCsvCustomers, "TOKUI.QVX", SLOT_TOKUI, 0, false, false},
      {"customers, a second part lost", kCsvCustomers, "TOKUI2.QVX", SLOT_TOKUI2, 3, false, false},
      {"products, initialised", kCsvProducts, "GOODS.QVX", SLOT_GOODS, 2, false, true},
      {"customers, initialised", kCsvCustomers, "TOKUI2.QVX", SLOT_TOKUI2, 1, false, true},
      {"products, a negative count", kCsvProducts, "GOODS.QVX", SLOT_GOODS, 4, false, false, -1},
      {"customers, a negative count", kCsvCustomers, "TOKUI.QVX", SLOT_TOKUI, 4, false, false, -4},
      {"products, a negative count, initialised", kCsvProducts, "GOODS.QVX", SLOT_GOODS, 4, false, true, -1},
      {"customers, none counted", kCsvCustomers, "TOKUI.QVX", SLOT_TOKUI, 4, false, false, 0},
  };
  // What an initialisation leaves of the two new lines (a product's name, a customer's names).
  const std::vector<std::string> products{"5:山本:1", "6:中村:2"}, customers{"5:山本 五:1", "6:中村 六:2"};
  auto dataFiles = [&] {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(folder.data))
      if (e.path().extension() != ".REBUILD") all[e.path().filename().string()] = testsupport::readFileBytes(e.path());
    return all;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const idx::Ledger marked = c.kind == kCsvProducts ? idx::Ledger::Products : idx::Ledger::Customers;
    CsvImportOptions o;
    o.kind = c.kind;
    o.initialise = true;
    ASSERT_EQ(run(csv("four.csv", "1,丸山,一\r\n2,佐藤,二\r\n3,鈴木,三\r\n4,田中,四\r\n"), o), CsvImport::Done);
    const std::string path = folder.dataFile(c.file);
    const std::int64_t recLen = slotRecordLength(c.slot);
    std::filesystem::resize_file(path, c.lastCut ? std::filesystem::file_size(path) - 1 : c.records * recLen);
    // Written into the file's bytes: a folder counting a ledger below zero no longer opens, and the
    // rows before may have left one.
    auto setCount = [&](std::int64_t countRec, std::int32_t count) {
      std::string kanri = testsupport::readFileBytes(folder.dataFile("KANRI.QVX"));
      std::memcpy(kanri.data() + (countRec - 1) * 256 + records::kKanriValue1At, &count, sizeof count);
      testsupport::writeFileBytes(folder.dataFile("KANRI.QVX"), kanri);
    };
    setCount(c.kind == kCsvProducts ? KanriRec_Syouhin : KanriRec_Tokuisaki, c.count);
    const auto before = dataFiles();
    o.initialise = c.initialise;
    const CsvImport result = run(csv("two.csv", "5,山本,五\r\n6,中村,六\r\n"), o);
    if (c.initialise || c.count == 0) {
      EXPECT_EQ(result, CsvImport::Done);
      EXPECT_FALSE(idx::rebuildMarked(marked));
      EXPECT_EQ(ledger(c.kind), c.kind == kCsvProducts ? products : customers);
      continue;
    }
    EXPECT_EQ(result, CsvImport::Damaged);
    EXPECT_EQ(last.stored, 0);
    EXPECT_TRUE(last.marked);
    EXPECT_EQ(dataFiles(), before);
    EXPECT_TRUE(idx::rebuildMarked(marked));
    std::filesystem::remove(idx::rebuildMarkPath(marked));
    if (c.count < 0) setCount(c.kind == kCsvProducts ? KanriRec_Syouhin : KanriRec_Tokuisaki, 0);
  }
}

TEST(CsvLines, CutOnTheBytesBeforeDecoding) {
  // A lone lead byte (0x81) never joins two lines: CR and LF are cut first.
  const std::string bytes = "1,a\x81\r\n2,b\x81\r3,c\r\n\r\n4,\x81";
  EXPECT_EQ(csvLines(bytes), (std::vector<std::string_view>{"1,a\x81", "2,b\x81", "3,c", "", "4,\x81"}));
  EXPECT_EQ(csvLines("1,a\x81\n2,b\n"), (std::vector<std::string_view>{"1,a\x81", "2,b"}));  // no CR: LF ends
  // A file with a line ended by a bare LF: CR LF and LF end lines, a lone CR stays in its line.
  EXPECT_EQ(csvLines("1,a\r\n2,b\rc\n3\r\n\n4"), (std::vector<std::string_view>{"1,a", "2,b\rc", "3", "", "4"}));
  EXPECT_TRUE(csvLines("").empty());
  EXPECT_EQ(csvLineText(std::string("A\0B", 3) + "\x82\xa0"), "ABあ");  // NUL dropped
}

TEST_F(CsvImportTest, EveryLineEndIsFoundWhereItLies) {
  // Four products of name and sale price (column 11); each file ends its lines its own way. A
  // product is stored whole with its values, or its line is named in the report: never lines
  // merged or split, never a price read as 0.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> stored;  // number:name:price
    std::vector<std::pair<std::int32_t, CsvSkip>> notStored;
  };
  auto product = [](int no, const std::string& name, int price) {
    return std::to_string(no) + "," + name + ",,,,,,,,," + std::to_string(price);
  };
  const std::vector<std::string> all = {"1:a:100", "2:b:200", "3:c:300", "4:d:400"};
  const Case cases[] = {
      {"CR LF", product(1, "a", 100) + "\r\n" + product(2, "b", 200) + "\r\n" + product(3, "c", 300) + "\r\n" +
                    product(4, "d", 400) + "\r\n",
       all, {}},
      {"LF", product(1, "a", 100) + "\n" + product(2, "b", 200) + "\n" + product(3, "c", 300) + "\n" +
                 product(4, "d", 400) + "\n",
       all, {}},
      {"CR alone", product(1, "a", 100) + "\r" + product(2, "b", 200) + "\r" + product(3, "c", 300) + "\r" +
                       product(4, "d", 400),
       all, {}},
      {"LF with one CR inside a field",
       product(1, "a", 100) + "\n" + product(2, "b\rx", 200) + "\n" + product(3, "c", 300) + "\n" +
           product(4, "d", 400) + "\n",
       {"1:a:100", "3:c:300", "4:d:400"}, {{2, CsvSkip::StrayCr}}},
      {"LF with a CR inside the price", product(1, "a", 100) + "\n" + product(2, "b", 2) + "\r00\n" +
                                            product(3, "c", 300) + "\n" + product(4, "d", 400),
       {"1:a:100", "3:c:300", "4:d:400"}, {{2, CsvSkip::StrayCr}}},
      {"CR LF and LF mixed", product(1, "a", 100) + "\r\n" + product(2, "b", 200) + "\n" + product(3, "c", 300) +
                                 "\r\n" + product(4, "d", 400) + "\n",
       all, {}},
      {"CR LF, CR alone and an empty line", product(1, "a", 100) + "\r\n" + product(2, "b", 200) + "\r\r\n" +
                                                product(3, "c", 300) + "\r" + product(4, "d", 400) + "\r\n",
       all, {}},
  };
  CsvImportOptions o;
  o.initialise = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(csvBytes("ends.csv", c.bytes), o), CsvImport::Done);
    EXPECT_EQ(last.stored, static_cast<std::int32_t>(c.stored.size()));
    // An empty line has no number: it is named too, after the products' lines.
    std::vector<std::pair<std::int32_t, CsvSkip>> named;
    for (const auto& n : last.notStored)
      if (n.second != CsvSkip::NotNumeric) named.push_back(n);
    EXPECT_EQ(named, c.notStored);
    ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
    std::vector<std::string> stored;
    for (std::int32_t r = 1; r <= last.stored; ++r) {
      Typ_Syouhin p;
      ASSERT_TRUE(Fnc_ReadSyouhin(r, p));
      stored.push_back(Fnc_CutAtNulAndTrim(p.SyouhinNo, 1) + ":" + Fnc_CutAtNulAndTrim(p.Hinmei, 1) + ":" +
                       std::to_string(p.BaiTanka.raw / Currency::kScale));
    }
    Fnc_CloseAllFiles();
    EXPECT_EQ(stored, c.stored);
    if (!c.notStored.empty()) {
      EXPECT_EQ(csvNotStoredText(last, kCsvProducts), "取り込まなかった行: 1 行\r\n行の中に改行文字(CR)がある (1 行): 2");
    }
  }
}

TEST_F(CsvImportTest, ALoneLeadByteAnywhereInALineLosesNoLine) {
  // A half character before each of the bytes that can never be its second byte, and at the very
  // end of the file: every line stays a line of its own and is stored.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"before CR LF", "1,ab\x81\r\n2,cd\r\n"},
      {"before LF in a file of LF ends", "1,ab\x81\n2,cd\n"},
      {"before CR alone", "1,ab\x81\r2,cd\r"},
      {"before a comma", "1,ab\x81,spec\r\n2,cd\r\n"},
      {"before 0x7F", "1,ab\x81\x7f\r\n2,cd\r\n"},
      {"at the end of the file", "1,ab\r\n2,cd\x81"},
  };
  CsvImportOptions o;
  o.initialise = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(csvBytes("lead.csv", c.bytes), o), CsvImport::Done);
    EXPECT_EQ(last.stored, 2);
    EXPECT_TRUE(last.notStored.empty());
    const std::vector<std::string> stored = ledger(kCsvProducts);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].substr(0, 2), "1:");
    EXPECT_EQ(stored[1].substr(0, 2), "2:");
  }
  // A NUL inside a field is dropped, not the end of the stored name.
  ASSERT_EQ(run(csvBytes("nul.csv", std::string("3,AB\0CD\r\n", 9)), o), CsvImport::Done);
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"3:ABCD:1"}));
}

// A cell holding a line break (an address or a name on two lines, as a spreadsheet writes it:
// quoted, the break inside the quotes) cuts its line in the file: neither part is stored, the
// first without the columns behind the cell, the second no record at all (with automatic numbers
// it was stored as one), and every line of it is named. A quote that no later line closes names
// its own line only; quotes closed within their lines are read as ever.
TEST_F(CsvImportTest, ALineBreakInsideAQuotedCellStoresNothingOfItAndNamesItsLines) {
  struct Case {
    const char* what;
    std::string text;                 // written in Shift-JIS
    std::vector<std::string> stored;  // names, in record order
    std::vector<std::int32_t> named;  // lines passed over for the quote
  };
  const Case cases[] = {
      {"two lines in a cell, rows ended by CR LF", "1,\"えんぴつ\nHB\",規格,,,,,,,,120\r\n2,ノート\r\n", {"ノート"}, {1, 2}},
      {"three lines in a cell", "1,\"a\nb\nc\",x\r\n2,ノート\r\n", {"ノート"}, {1, 2, 3}},
      {"a cell broken by CR LF", "1,\"a\r\nb\",x\r\n2,ノート\r\n", {"ノート"}, {1, 2}},
      {"a doubled quote before the break", "1,\"a\"\"\nb\",x\r\n2,ノート\r\n", {"ノート"}, {1, 2}},
      {"a cell broken in a file of LF ends", "2,ノート\n1,\"a\nb\",x\n3,消しゴム\n", {"ノート", "消しゴム"}, {2, 3}},
      {"the file's only record in a broken cell", "1,\"a\nb\",x\r\n", {}, {1, 2}},
      {"a quote never closed", "1,\"えんぴつ\r\n2,ノート\r\n3,消しゴム\r\n", {"ノート", "消しゴム"}, {1}},
      {"quotes closed in their lines", "1,\"a,b\",x\r\n2,\"c\"\r\n", {"a,b", "c"}, {}},
  };
  CsvImportOptions o;
  o.initialise = true;
  for (const bool automatic : {false, true}) {
    o.automatic = automatic;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (automatic ? ", automatic numbers" : ""));
      const CsvImport result = run(csv("cells.csv", c.text), o);
      EXPECT_EQ(result, c.stored.empty() ? CsvImport::NothingStored : CsvImport::Done);
      std::vector<std::int32_t> named;
      for (const auto& [line, why] : last.notStored) {
        EXPECT_EQ(why, CsvSkip::OpenQuote) << "line " << line;
        named.push_back(line);
      }
      EXPECT_EQ(named, c.named);
      if (c.stored.empty()) continue;  // the ledger of the case before is left as it was
      ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
      std::vector<std::string> stored;
      for (std::int32_t r = 1; r <= last.stored; ++r) {
        Typ_Syouhin p;
        ASSERT_TRUE(Fnc_ReadSyouhin(r, p));
        stored.push_back(Fnc_CutAtNulAndTrim(p.Hinmei, 1));
      }
      Fnc_CloseAllFiles();
      EXPECT_EQ(stored, c.stored);
    }
  }
  EXPECT_EQ(csvNotStoredText(last, kCsvProducts), "");
  CsvImportReport broken;
  broken.notStored = {{1, CsvSkip::OpenQuote}, {2, CsvSkip::OpenQuote}};
  EXPECT_EQ(csvNotStoredText(broken, kCsvProducts), "取り込まなかった行: 2 行\r\n引用符(\")の中に改行がある (2 行): 1-2");
}

TEST_F(CsvImportTest, EveryLineNotStoredIsReportedWithItsReason) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("first.csv", "5,えんぴつ\r\n"), o), CsvImport::Done);
  const std::string file = csv("goods.csv",
                               "商品№,品名\r\n"            // 1: caption, skipped
                               "5,二度目の5\r\n"           // 2: stored before
                               "6,ノート\r\n"              // 3
                               "6,もう一度6\r\n"           // 4: taken by line 3
                               "x6,文字\r\n"               // 5: not numeric
                               "7,\r\n"                    // 6: no name
                               "8,\r\n"                    // 7: no name
                               "9,大,,,,,214748364.8\r\n"  // 8: too large
                               "10,消しゴム\r\n");         // 9
  o.skipFirst = true;
  ASSERT_EQ(run(file, o), CsvImport::Done);
  EXPECT_EQ(last.stored, 2);
  EXPECT_EQ(last.notStored, (std::vector<std::pair<std::int32_t, CsvSkip>>{{2, CsvSkip::NumberTaken},
                                                                          {4, CsvSkip::NumberTaken},
                                                                          {5, CsvSkip::NotNumeric},
                                                                          {6, CsvSkip::NoName},
                                                                          {7, CsvSkip::NoName},
                                                                          {8, CsvSkip::TooLarge}}));
  EXPECT_EQ(csvNotStoredText(last, kCsvProducts),
            "取り込まなかった行: 6 行\r\n"
            "番号が登録済み (2 行): 2, 4\r\n"
            "番号が数字でない (1 行): 5\r\n"
            "品名も規格もない (2 行): 6-7\r\n"
            "値が大きすぎる (1 行): 8");
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"10:消しゴム:3", "5:えんぴつ:1", "6:ノート:2"}));
  // Too many runs to list: the rest counted.
  CsvImportReport many;
  for (std::int32_t line = 1; line <= 60; line += 2) many.notStored.push_back({line, CsvSkip::NoName});
  EXPECT_EQ(csvNotStoredText(many, kCsvCustomers, 3), "取り込まなかった行: 30 行\r\n社名も店名もない (30 行): 1, 3, 5, ほか 27 行");

  // A run that stores nothing is not done; nor is an empty file, which refuses nothing.
  ASSERT_EQ(run(file, o), CsvImport::NothingStored);
  EXPECT_EQ(last.stored, 0);
  EXPECT_EQ(last.notStored.size(), 8u);
  EXPECT_FALSE(last.marked);
  EXPECT_EQ(run(csv("empty.csv", ""), o), CsvImport::NothingStored);
  EXPECT_TRUE(last.notStored.empty());
  EXPECT_EQ(ledger(kCsvProducts).size(), 3u);
}

TEST_F(CsvImportTest, TheImportWaitsForASaveHoldingTheLedgerLockAndGivesUpUnchanged) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("a.csv", "1,えんぴつ\r\n"), o), CsvImport::Done);
  const std::string more = csv("b.csv", "2,ノート\r\n3,消しゴム\r\n");
  // Another program's save holds the product lock (KANRI record 3) through the import's first tries.
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "the save ends" : "the lock is never let go");
    auto child = testsupport::startChild("csvImportHoldLedgerLock", {Gbl_KanriPath, std::to_string(KanriRec_Syouhin)});
    ASSERT_TRUE(child.waitForLine("locked"));
    const std::string goods = testsupport::readFileBytes(Gbl_GoodsPath);
    int pauses = 0, waited = 0;
    plat::setSleepHook([&](int ms) {
      waited += ms;
      if (++pauses == 3 && letGo) {
        child.say("go");
        EXPECT_EQ(child.wait(), 0);
      }
    });
    const CsvImport result = run(more, o);
    plat::setSleepHook({});
    if (letGo) {
      EXPECT_EQ(result, CsvImport::Done);
      EXPECT_EQ(last.stored, 2);
      EXPECT_EQ(ledger(kCsvProducts).size(), 3u);
    } else {
      EXPECT_EQ(result, CsvImport::Locked);
      EXPECT_GE(waited, 3000);  // some three seconds of pauses
      EXPECT_EQ(testsupport::readFileBytes(Gbl_GoodsPath), goods);
      EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));
      child.say("go");
      EXPECT_EQ(child.wait(), 0);
      EXPECT_EQ(ledger(kCsvProducts).size(), 3u);
    }
  }
}

// A product file that is a link planted in the data folder is never written through: an import,
// into the ledger as it stands or emptying it first, stops before it changes anything, and the file
// the link points to keeps its bytes. (The management program refuses such a folder with the
// damaged-folder message before the import's window opens.) The clerk's own CSV file may be a link.
TEST_F(CsvImportTest, ALinkInPlaceOfAProductFileIsNeverWrittenThrough) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("a.csv", "1,えんぴつ\r\n"), o), CsvImport::Done);
  const std::string outside = folder.dir.file("outside"), link = folder.dir.file("link.csv");
  testsupport::writeFileBytes(outside, std::string(512, 'o'));
  std::filesystem::rename(Gbl_GoodsPath, Gbl_GoodsPath + ".real");
  std::filesystem::create_symlink(outside, Gbl_GoodsPath);
  std::filesystem::create_symlink(csv("b.csv", "2,ノート\r\n"), link);
  EXPECT_NE(run(link, o), CsvImport::Done);
  EXPECT_EQ(testsupport::readFileBytes(outside), std::string(512, 'o'));
  o.initialise = true;
  EXPECT_NE(run(link, o), CsvImport::Done);
  EXPECT_TRUE(std::filesystem::is_symlink(Gbl_GoodsPath));
  EXPECT_EQ(testsupport::readFileBytes(outside), std::string(512, 'o'));
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));
}

namespace {

// The text in UTF-16, high byte first or last, with or without its byte-order mark.
std::string utf16(const std::string& utf8, bool bigEndian, bool mark) {
  std::u16string units = QString::fromStdString(utf8).toStdU16String();
  if (mark) units.insert(units.begin(), u'\xFEFF');
  std::string out;
  for (const char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

}  // namespace

// A CSV saved in UTF-8 or UTF-16 (a spreadsheet's other choices, picked by mistake) read as
// Shift-JIS stored its names as strings of other characters, with an initialisation over the
// clerk's ledger, and the run said it was done. It is refused before anything changes; a file of
// ASCII alone, or of Shift-JIS (half-width kana included), still imports.
TEST_F(CsvImportTest, AFileInUtf8OrUtf16IsRefusedBeforeAnythingChanges) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("three.csv", "1,えんぴつ\r\n2,ノート\r\n3,消しゴム\r\n"), o), CsvImport::Done);
  const std::vector<std::string> three = ledger(kCsvProducts);
  const std::string goods = testsupport::readFileBytes(Gbl_GoodsPath);
  const std::string text = "4,筆箱,中\r\n5,定規,30cm\r\n";
  const struct {
    const char* what;
    std::string bytes;
    CsvText found;
  } refused[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, CsvText::Utf8},
      {"UTF-8", text, CsvText::Utf8},
      {"UTF-16, low byte first, with its mark", utf16(text, false, true), CsvText::Utf16},
      {"UTF-16, high byte first, with its mark", utf16(text, true, true), CsvText::Utf16},
      {"UTF-16, low byte first", utf16(text, false, false), CsvText::Utf16},
      {"UTF-16, high byte first", utf16(text, true, false), CsvText::Utf16},
  };
  for (const auto& c : refused)
    for (const bool initialise : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (initialise ? ", initialising" : ""));
      o.initialise = initialise;
      EXPECT_EQ(run(csvBytes("other.csv", c.bytes), o), CsvImport::NotShiftJis);
      EXPECT_EQ(last.text, c.found);
      EXPECT_EQ(last.stored, 0);
      EXPECT_FALSE(last.marked);
      EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));
      EXPECT_EQ(testsupport::readFileBytes(Gbl_GoodsPath), goods);
      EXPECT_EQ(ledger(kCsvProducts), three);
    }
  o.initialise = false;
  ASSERT_EQ(run(csvBytes("ascii.csv", "6,HB pencil\r\n"), o), CsvImport::Done);
  ASSERT_EQ(run(csv("kana.csv", "7,ﾃｨｯｼｭ\r\n8,ｴﾝﾋﾟﾂ\r\n"), o), CsvImport::Done);
  EXPECT_EQ(last.stored, 2);
  const std::vector<std::string> after = ledger(kCsvProducts);
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after.back(), "8:ｴﾝﾋﾟﾂ:6");
}

// A file picked by mistake that is larger than any CSV of a ledger (a disk image, a video; here a
// hole on the disk) was read whole into memory: the management program ended, or took the
// machine's memory. It is refused unread, nothing changed.
TEST_F(CsvImportTest, AFileLargerThanAnyImportIsRefusedUnread) {
  CsvImportOptions o;
  ASSERT_EQ(run(csv("one.csv", "1,えんぴつ\r\n"), o), CsvImport::Done);
  const std::vector<std::string> one = ledger(kCsvProducts);
  for (const std::int64_t bytes : {std::int64_t{1} << 40, kMaxCsvBytes + 1})
    for (const bool initialise : {true, false}) {
      SCOPED_TRACE(std::to_string(bytes) + (initialise ? ", initialising" : ""));
      const std::string p = csv("huge.csv", "2,ノート\r\n");
      ASSERT_EQ(::truncate(p.c_str(), bytes), 0);
      o.initialise = initialise;
      EXPECT_EQ(run(p, o), CsvImport::TooLarge);
      EXPECT_FALSE(last.marked);
      EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Products));
      EXPECT_EQ(ledger(kCsvProducts), one);
      ::unlink(p.c_str());
    }
}
