// The CSV import run on a real data folder: products and customers with bad rows, quoted commas,
// LF endings and automatic numbers over taken ones; every table sound and searchable afterwards;
// the file read before anything is deleted; a file held by another program blocking the run.
#include "management/maintenance/csv_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/index/engine.h"
#include "common/index/search.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "tests/common/foundation/data_folder_fixture.h"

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
  CsvImport run(const std::string& path, CsvImportOptions o) {
    Quiet q;
    return Fnc_InportData(path, o, q);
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
    plat::RecordFile other;
    ASSERT_EQ(other.open(Gbl_GoodsMirrorPath[3], plat::RecordFile::Access::ReadWrite, 4), 0);
    EXPECT_EQ(run(csv("b.csv", "2,ノート\r\n"), o), CsvImport::InUse);
  }
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"1:えんぴつ:1"}));
}

// A product file that is a link planted in the data folder is never written through: an import
// into the ledger as it stands stops before it changes anything, and one that empties the ledger
// first removes the link itself; either way the file the link points to keeps its bytes. (The
// management program refuses such a folder with the damaged-folder message before the import's
// window opens.) The clerk's own CSV file may be a link.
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
  EXPECT_EQ(run(link, o), CsvImport::Done);
  EXPECT_FALSE(std::filesystem::is_symlink(Gbl_GoodsPath));
  EXPECT_EQ(testsupport::readFileBytes(outside), std::string(512, 'o'));
  EXPECT_EQ(ledger(kCsvProducts), (std::vector<std::string>{"2:ノート:1"}));
}
