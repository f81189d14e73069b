// Mulgravia's window driven by keys offscreen on products saved through the product ledger: the
// range boxes of its five search items, the Enter walk, exports by number, code and name range
// read back with openpyxl with every field whole, the second pattern, and the failures: a product
// another program holds locked, a search table another program holds locked, neither ever ending
// in "出力が終了しました。" or leaving a file, and a ledger marked for its rebuild.
#include <QAction>

#include "common/foundation/datapaths.h"
#include "export/column_patterns.h"
#include "export/mulgravia/product_export.h"
#include "product_ledger/core/product_store.h"
#include "export/ui/option_item.h"
#include "tests/export/ledger_window_fixture.h"
#include "tests/support/modal_dialog.h"

TEST_CHILD(holdLedgerRecord) { return exporttest::holdLedgerRecordChild(); }

namespace {

using exporttest::cellOf;
using testsupport::press;

struct Product {
  const char* no;
  const char* name;
  const char* code1;
};
constexpr Product kProducts[] = {{"1", "りんご", "4900000000010"},
                                 {"10", "みかん", "4900000000003"},
                                 {"2", "りんごジュース", "4900000000027"},
                                 {"20", "ぶどう", "4900000000034"}};

class MulgraviaTest : public exporttest::LedgerWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Fnc_SetDataPaths(true));
    ASSERT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
    for (const Product& p : kProducts) {
      Typ_Syouhin g = Fnc_ClearSyouhin();
      g.Hinmei = p.name;
      g.Kikaku = "L";
      g.SyouhinCode1 = p.code1;
      g.SyouhinCode2 = "B";
      g.Iro = "赤";
      g.Irisu = 125;
      g.Size = "M";
      g.Tani = "個";
      g.GenTanka = Currency::fromUnits(12345);
      g.BaiTanka = Currency::fromUnits(150);
      std::int32_t rec = 0;
      ASSERT_EQ(product::saveProduct(rec, p.no, g), product::SaveOutcome::Saved) << p.no;
      ASSERT_TRUE(Fnc_ReadSyouhin(rec, g));
      stored.push_back(g);
    }
  }
  void open() { openWindow(mulgravia::productExport()); }
  // Column A (商品№, the whole field) of the products in that order.
  std::vector<std::string> numbers(std::initializer_list<int> order) const {
    std::vector<std::string> v;
    for (int i : order) v.push_back(stored[std::size_t(i)].SyouhinNo);
    return v;
  }
  std::vector<Typ_Syouhin> stored;  // as the ledger saved them, in kProducts order
};

TEST_F(MulgraviaTest, EachSearchItemShowsItsRangeBoxesAndEnterVisitsThem) {
  open();
  EXPECT_EQ(w->windowTitle(), "Mulgravia");
  EXPECT_EQ(w->ctl<QComboBox>(u"Cmb_SearchItem")->count(), 5);
  EXPECT_EQ(w->find(u"Cmb_SearchItem")->width(), form::px(1575));
  EXPECT_EQ(w->menu(u"Mnu_Tool_Sub", 0)->text(), "Excel出力項目設定 [商品] (&E)...");
  expectLayouts({{1, "範囲(&R):", true, true, true, 1450},
                 {2, "範囲(&R):", true, true, true, 1450},
                 {3, "範囲(&R):", true, true, true, 1450},
                 {4, "範囲(&R):", true, false, false, 2720},
                 {0, "", false, false, false, 1450}});
  chooseItem(2);
  focus(u"Txt_Range", 1);
  testsupport::typeText("4900000000010X");  // 13 bytes
  EXPECT_EQ(box(1)->text(), "4900000000010");
  chooseItem(4);
  expectEnterWalk({"Txt_Range(0)", "Opt_Pattern(0)", "Opt_OutLevel(0)", "Cmd_Print", "Cmd_Cancel", "Cmb_SearchItem"});
}

TEST_F(MulgraviaTest, ExportsByNumberCodeAndNameReadBackWhole) {
  storeSecondPattern(Kanri2Rec_XlsSyouhin2, {10, 2});
  open();
  struct Case {
    int item;
    const char* from;
    const char* to;
    int pattern;
    std::vector<std::string> headings;
    std::vector<int> products;  // kProducts indexes, in the export's order
  } cases[] = {
      {0, "", "", 0, {"商品№", "品名"}, {0, 1, 2, 3}},                   // number order as text
      {1, "1", "2", 0, {"商品№", "品名"}, {0, 1, 2}},                    // 20 lies above 2
      {2, "4900000000003", "4900000000027", 0, {"商品№", "品名"}, {1, 0, 2}},  // code 1 order
      {4, "りんご", "", 1, {"原単価", "品名"}, {0, 2}},                    // names that begin so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    exportItem(c.item, c.from, c.to, c.pattern, false);
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0], "該当する商品が " + std::to_string(c.products.size()) + " 件検索されました。\r\n出力を実行しますか？");
    EXPECT_TRUE(sawDone());
    QJsonObject book = savedBook();
    EXPECT_EQ(book["sheets"].toArray()[0].toString().left(4), "商品出力");
    EXPECT_EQ(cellOf(book, "A1")["v"].toString().toStdString(), c.headings[0]);
    EXPECT_EQ(cellOf(book, "B1")["v"].toString().toStdString(), c.headings[1]);
    std::vector<std::string> expected;
    for (int p : c.products)
      expected.push_back(c.pattern == 0 ? stored[std::size_t(p)].SyouhinNo : std::string("123.45"));
    if (c.pattern == 0) {
      EXPECT_EQ(firstColumn(book), expected);
    }
    for (std::size_t r = 0; r < c.products.size(); ++r)
      EXPECT_EQ(cellOf(book, ("B" + std::to_string(r + 2)).c_str())["v"].toString().toStdString(),
                stored[std::size_t(c.products[r])].Hinmei);
  }
}

TEST_F(MulgraviaTest, EveryColumnOfTheFirstPatternIsTheWholeField) {
  open();
  chooseItem(1);
  typeRange("1", "1");
  option(u"Opt_OutLevel", 1)->setChecked(true);
  exportByKey();
  QJsonObject book = savedBook();
  const Typ_Syouhin& g = stored[0];
  const struct {
    const char* heading;
    QJsonValue value;
    const char* format;
  } columns[] = {
      {"商品№", QString::fromStdString(g.SyouhinNo), "@"},
      {"品名", QString::fromStdString(g.Hinmei), "@"},
      {"規格", QString::fromStdString(g.Kikaku), "@"},
      {"商品コード1", QString::fromStdString(g.SyouhinCode1), "@"},
      {"商品コード2", QString::fromStdString(g.SyouhinCode2), "@"},
      {"色", QString::fromStdString(g.Iro), "@"},
      {"入り数", 12.5, "General"},
      {"サイズ", QString::fromStdString(g.Size), "@"},
      {"単位", QString::fromStdString(g.Tani), "@"},
      {"原単価", 123.45, "\"¥\"#,##0.00;\"¥\"-#,##0.00"},
      {"売単価", 150, "General"},
  };
  // The fields are whole: the name keeps the blanks that fill its field.
  EXPECT_EQ(g.Hinmei.size() > std::string("りんご").size(), true);
  for (std::size_t i = 0; i < std::size(columns); ++i) {
    const std::string col(1, char('A' + i));
    SCOPED_TRACE(col);
    EXPECT_EQ(cellOf(book, (col + "1").c_str())["v"].toString().toStdString(), columns[i].heading);
    EXPECT_EQ(cellOf(book, (col + "2").c_str())["v"], columns[i].value);
    EXPECT_EQ(cellOf(book, (col + "2").c_str())["fmt"].toString().toStdString(), columns[i].format);
  }
  EXPECT_EQ(cellOf(book, "A1")["fill"].isString(), true);
  EXPECT_EQ(book["titles"].toString(), "$1:$1");
}

TEST_F(MulgraviaTest, AProductAnotherProgramHoldsFailsTheExportWithoutAFile) {
  open();
  // The third product in number order ("2") is record 3.
  auto child = holdRecord(Gbl_GoodsPath, 3, static_cast<int>(Typ_Syouhin::kSize));
  exportByKey();
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[1].rfind(exportui::kMsgOutputFailed, 0), 0u) << texts()[1];
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Critical);
  EXPECT_FALSE(sawDone());
  EXPECT_TRUE(docsFiles().empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(w->busy());
}

TEST_F(MulgraviaTest, ASearchTableAnotherProgramHoldsFailsTheSearch) {
  open();
  for (int item : {1, 2}) {
    SCOPED_TRACE(item);
    boxes.shown.clear();
    chooseItem(item);
    typeRange("0", "9");
    // The product tables' management record of the item's table.
    auto child = holdRecord(Gbl_KanriPath, KanriRec_SyouhinTable + item - 1, 256);
    focus(u"Txt_Range", 0);
    press(Qt::Key_F4);
    child.say("go");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"商品の検索に失敗しました。"});
    EXPECT_TRUE(docsFiles().empty());
  }
}

// Products that a stopped rebuild or import left marked: the whole ledger, the number, code and
// name searches say the keys are damaged, and nothing is written.
TEST_F(MulgraviaTest, AMarkedLedgerSaysTheKeysAreDamaged) {
  open();
  expectEveryItemRefusedOverAMark(idx::Ledger::Products, {0, 1, 2, 3, 4});
}

TEST_F(MulgraviaTest, AWorkbookThatCannotBeMadeOrOpenedIsToldAndLeavesNoFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int pattern;
    bool reason;  // a second line says why
  } cases[] = {
      {"a second pattern without columns", [] { storeSecondPattern(Kanri2Rec_XlsSyouhin2, {}); }, 1, false},
      {"no program opens workbooks",
       [] { plat::setDesktopHook([](const plat::DesktopCall&) { return false; }); }, 0, true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    exportItem(0, "", "", c.pattern, true);
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[1].rfind(exportui::kMsgOutputFailed, 0), 0u) << texts()[1];
    EXPECT_EQ(texts()[1].find("\r\n") != std::string::npos, c.reason) << texts()[1];
    EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Critical);
    EXPECT_FALSE(sawDone());
    EXPECT_TRUE(docsFiles().empty());
    EXPECT_FALSE(w->busy());
  }
}

TEST_F(MulgraviaTest, TheProductChooserOpensAndTheRangeIsTypedAfreshAfterIt) {
  open();
  chooseItem(3);
  typeRange("A", "B");
  QString caption;
  EXPECT_TRUE(testsupport::inDialog<SFrm_Option_Item>(*w, [&] { w->menu(u"Mnu_Tool_Sub", 0)->trigger(); },
                                                      [&](SFrm_Option_Item& d) { caption = d.windowTitle(); }));
  EXPECT_EQ(caption.toStdString(), xls::patternKind(xls::PatternKind::Product).caption);
  EXPECT_EQ(w->rangeEntry().index(), 3);
  EXPECT_TRUE(box(0)->text().isEmpty() && box(1)->text().isEmpty());
}

}  // namespace
