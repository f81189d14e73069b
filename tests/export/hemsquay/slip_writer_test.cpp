// The slip export's rows on slips saved through the slip store: every column code per line and per
// slip in both corrected-value settings, read back from the saved workbook; the blocks as the
// slips arrive, also when the line total of the search disagrees with the slips; the own slip
// number under both kinds of allocation; a slip that cannot be read.
#include "export/hemsquay/slip_writer.h"

#include <gtest/gtest.h>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "tests/export/hemsquay/slip_export_folder.h"
#include "tests/export/xlsx_readback.h"

namespace {

using hemsquaytest::SlipExportFolder;
using xls::SlipXlsExport;

constexpr const char* kText = "@";
constexpr const char* kNone = "General";
constexpr const char* kYen = "\"¥\"#,##0.00;\"¥\"-#,##0.00";

Currency units(std::int64_t u) { return Currency::fromUnits(u); }

// One slip with every field distinct, two lines: the second's corrected values blank.
std::int32_t saveFullSlip() {
  Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
  h.TokuisakiRecNo = 1;
  h.ColA = {codec::Text("AB"), codec::Text("  "), codec::Text("XY")};
  h.ColB = {codec::Text("B1"), codec::Text(""), codec::Text("")};
  h.ColC = {codec::Text(" C "), codec::Text(""), codec::Text("c")};
  h.ColD = {codec::Text("D欄の字"), codec::Text(""), codec::Text("")};
  h.ColE = {codec::Text("E"), codec::Text("E2"), codec::Text("")};
  h.ColF = {codec::Text("F1"), codec::Text("F2")};
  h.ColG = {codec::Text("G"), codec::Text(""), codec::Text("G3")};
  h.ColH = {codec::Text("H"), codec::Text("H2")};
  h.ColI = {codec::Text("I"), codec::Text(""), codec::Text("")};
  h.ColJ = {codec::Text(""), codec::Text("J"), codec::Text("")};
  h.ColK = {codec::Text("K"), codec::Text(""), codec::Text("")};
  h.ColL = {codec::Text("L1"), codec::Text(""), codec::Text(""), codec::Text(""), codec::Text("L5")};
  h.TeiseiKubun = {1, 1};
  h.JitsuNouhinDate = "20090123";
  h.CompanyName = "見本商事";
  h.ShopName = "本店";
  h.ShopCode = "000123";
  h.BunruiCode = "01";
  h.DenpyoKubun = "A";
  h.AiteDenpyoNo = "12345";
  h.TorihikisakiCode = "777";
  h.HacchuDate = "20240105";
  h.NouhinDate = "20240106";
  h.SeikyuDate = "20240131";
  h.Bin = "1";
  h.TotalQty = 240;
  h.TotalQtyTeisei = "300";
  h.TotalGenka = units(2400);
  h.TotalGenkaTeisei = "2500";
  h.TotalBaika = units(4800);
  h.TotalBaikaTeisei = "abc";  // no number: the total as saved stands
  h.Flag[2] = 1;
  Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
  m.Hinmei = "りんご";
  m.Kikaku = "L";
  m.SyouhinCodeUpper = "4901234";
  m.SyouhinCodeLower = "567890";
  m.Iro = "赤";
  m.Irisu = 120;
  m.Size = "M";
  m.CaseSu = 15;
  m.Tani = "個";
  m.Suryo = 120;
  m.SuryoTeisei = "150";
  m.Hikiai = "1";
  m.Kubun = "2";
  m.GenTanka = units(12345);
  m.GenkaKingaku = units(1200);
  m.GenkaKingakuTeisei = "1500";
  m.BaiTanka = units(200);
  m.BaikaKingaku = units(2400);
  m.BaikaKingakuTeisei = "";
  Typ_DenpyoMeisai m2 = m;
  m2.Hinmei = "みかん";
  m2.SuryoTeisei = "";
  m2.GenkaKingakuTeisei = "";
  return SlipExportFolder::save(h, {m, m2});
}

// What a code of the per-line list gives for the full slip's first line: heading, format, and the
// value in the one-column and in the own-columns setting.
struct Expected {
  int code;
  const char* heading;
  const char* format;
  QJsonValue one, own;
};

std::vector<Expected> lineTable(double ownNumber) {
  const QJsonValue null = QJsonValue::Null;
  return {
      {1, "自社伝票№", "#", ownNumber, ownNumber},
      {2, "A欄", kText, "ABXY", "ABXY"},
      {3, "B欄", kText, "B1", "B1"},
      {4, "C欄", kText, "Cc", "Cc"},
      {5, "D欄", kText, "D欄の字", "D欄の字"},
      {6, "訂正区分", kText, "有無", "有無"},
      {7, "実納品日", kNone, "2009/01/23", "2009/01/23"},
      {8, "E欄", kText, "EE2", "EE2"},
      // Whole fields: the stored width, blanks and all.
      {9, "社名", kText, "見本商事            ", "見本商事            "},
      {10, "店名", kText, "本店                ", "本店                "},
      {11, "社・店コード", kText, "000123      ", "000123      "},
      {12, "分類コード", kText, "01  ", "01  "},
      {13, "伝票区分", kText, "A ", "A "},
      {14, "伝票番号", kText, "12345      ", "12345      "},
      {15, "取引先コード", kText, "777   ", "777   "},
      {16, "発注日", kNone, "2024/01/05", "2024/01/05"},
      {17, "納品日", kNone, "2024/01/06", "2024/01/06"},
      {18, "便", kText, "1  ", "1  "},
      {19, "品名", kText, "りんご                   ", "りんご                   "},
      {20, "規格", kText, "L                        ", "L                        "},
      {21, "商品コード1", kText, "4901234      ", "4901234      "},
      {22, "商品コード2", kText, "567890       ", "567890       "},
      {23, "色", kText, "赤     ", "赤     "},
      {24, "入り数", kNone, 12, 12},
      {25, "サイズ", kText, "M    ", "M    "},
      {26, "ケース", kNone, 1.5, 1.5},
      {27, "単位", kText, "個 ", "個 "},
      {28, "訂正数量", kNone, 15, 15},
      {29, "数量", kNone, 15, 12},
      {30, "引合", kText, "1 ", "1 "},
      {31, "区分", kText, "2 ", "2 "},
      {32, "原単価", kYen, 123.45, 123.45},
      {33, "訂正原価金額", kNone, 1500, 1500},
      {34, "原価金額", kNone, 1500, 1200},
      {35, "売単価", kNone, 200, 200},
      {36, "訂正売価金額", kNone, null, null},
      {37, "売価金額", kNone, 2400, 2400},
      {38, "F欄", kText, "F1F2", "F1F2"},
      {39, "G欄", kText, "GG3", "GG3"},
      {40, "H欄", kText, "HH2", "HH2"},
      {41, "I欄", kText, "I", "I"},
      {42, "J欄", kText, "J", "J"},
      {43, "K欄", kText, "K", "K"},
      {44, "L欄", kText, "L1L5", "L1L5"},
      {45, "合計数量", kNone, 30, 24},
      {46, "合計訂正数量", kNone, 30, 30},
      {47, "原価金額合計", kNone, 2500, 2400},
      {48, "訂正後原価金額合計", kNone, 2500, 2500},
      {49, "売価金額合計", kNone, 4800, 4800},
      {50, "訂正後売価金額合計", kNone, null, null},
      {51, "伝票種類", kNone, "ターンアラウンド2型", "ターンアラウンド2型"},
      {52, "請求日", kNone, "2024/01/31", "2024/01/31"},
  };
}

std::string cellName(int column, int row) { return xls::Fnc_XlsAddress(column, row, 0, 0); }

class SlipWriter : public testing::Test {
 protected:
  // The slips exported into a workbook that is saved and read back.
  QJsonObject exported(int unit, int pattern, const std::vector<std::int32_t>& recs, std::int64_t total) {
    SlipXlsExport e;
    EXPECT_TRUE(xls::Fnc_DenpyoXlsOpen(e, "伝票出力20240315101010", pattern, unit));
    for (std::int32_t r : recs) EXPECT_TRUE(xls::Fnc_DenpyoXlsPutDenpyo(e, r, units(total), unit));
    EXPECT_TRUE(xls::finishSlipRows(e));
    EXPECT_TRUE(e.w.Fnc_XlsShow()) << e.w.failureReason();
    const std::string path = e.w.savedPath();
    e.w.Fnc_XlsClose(true);
    return exporttest::readBack(path);
  }
  static std::string line(int lineInBook, const QJsonObject& book, int column) {
    return exporttest::cellOf(book, cellName(column, lineInBook).c_str())["v"].toString().toStdString();
  }

  SlipExportFolder f;
};

TEST_F(SlipWriter, EveryColumnCodeReadsBackAsItsTableSaysPerLineAndPerSlipInBothSettings) {
  const std::int32_t rec = saveFullSlip();
  Typ_DenpyoHead stored;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, stored));
  const double ownNumber = static_cast<double>(stored.DenpyoNo.raw) / Currency::kScale;
  ASSERT_GT(ownNumber, 0);
  const std::vector<Expected> table = lineTable(ownNumber);
  for (int setting : {0, 1}) {
    SlipExportFolder::setCorrectedColumns(setting);
    {
      SCOPED_TRACE(setting == 0 ? "per line, one column" : "per line, own columns");
      const QJsonObject book = exported(0, 0, {rec}, 2);
      EXPECT_EQ(book["sheets"].toArray().at(0).toString(), "伝票出力20240315101010");
      for (const Expected& x : table) {
        SCOPED_TRACE(x.heading);
        EXPECT_EQ(exporttest::cellOf(book, cellName(x.code, 1).c_str())["v"].toString().toStdString(), x.heading);
        const QJsonObject cell = exporttest::cellOf(book, cellName(x.code, 2).c_str());
        EXPECT_EQ(cell["v"], setting == 0 ? x.one : x.own);
        EXPECT_EQ(cell["fmt"].toString().toStdString(), x.format);
        if (cell["v"].isString()) { EXPECT_EQ(cell["t"], "s"); }
        if (cell["v"].isDouble()) { EXPECT_EQ(cell["t"], "n"); }
      }
      // The second line repeats the header columns; its blank corrected values leave the saved ones.
      EXPECT_EQ(line(3, book, 19).substr(0, 9), "みかん");
      EXPECT_EQ(exporttest::cellOf(book, "C3")["v"], "B1");
      EXPECT_EQ(exporttest::cellOf(book, cellName(29, 3).c_str())["v"], 12);
      EXPECT_EQ(exporttest::cellOf(book, cellName(28, 3).c_str())["v"], QJsonValue::Null);
      EXPECT_EQ(exporttest::cellOf(book, cellName(34, 3).c_str())["v"], 1200);
      EXPECT_EQ(exporttest::cellOf(book, cellName(33, 3).c_str())["v"], QJsonValue::Null);
    }
    {
      SCOPED_TRACE(setting == 0 ? "per slip, one column" : "per slip, own columns");
      const QJsonObject book = exported(1, 0, {rec}, 2);
      for (int code = 1; code <= xls::kSlipDenpyoColumns; ++code) {
        const Expected& x = table[static_cast<std::size_t>(code <= 18 ? code - 1 : code + 18)];
        SCOPED_TRACE(x.heading);
        EXPECT_EQ(exporttest::cellOf(book, cellName(code, 1).c_str())["v"].toString().toStdString(), x.heading);
        const QJsonObject cell = exporttest::cellOf(book, cellName(code, 2).c_str());
        EXPECT_EQ(cell["v"], setting == 0 ? x.one : x.own);
        EXPECT_EQ(cell["fmt"].toString().toStdString(), x.format);
      }
      EXPECT_FALSE(book["cells"].toObject().contains("A3")) << "one row per slip";
    }
  }
}

TEST_F(SlipWriter, APatternWritesItsCodesInItsOrderAndCode19IsTheUnitsOwn) {
  const std::int32_t rec = saveFullSlip();
  SlipExportFolder::setPattern(Kanri2Rec_XlsMeisai2, {19, 32, 2, 60});
  SlipExportFolder::setPattern(Kanri2Rec_XlsDenpyo2, {19, 33});
  const QJsonObject perLine = exported(0, 1, {rec}, 2);
  const char* lineHeads[] = {"品名", "原単価", "A欄", ""};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(exporttest::cellOf(perLine, cellName(c + 1, 1).c_str())["v"].toString().toStdString(), lineHeads[c]);
  EXPECT_EQ(exporttest::cellOf(perLine, "B2")["v"], 123.45);
  EXPECT_EQ(exporttest::cellOf(perLine, "C2")["v"], "ABXY");
  EXPECT_EQ(exporttest::cellOf(perLine, "D2")["v"], QJsonValue::Null) << "a code outside the list is an empty column";
  const QJsonObject perSlip = exported(1, 1, {rec}, 2);
  EXPECT_EQ(exporttest::cellOf(perSlip, "A1")["v"], "F欄");
  EXPECT_EQ(exporttest::cellOf(perSlip, "A2")["v"], "F1F2");
  EXPECT_EQ(exporttest::cellOf(perSlip, "B1")["v"], "請求日");
}

// A date column cuts year, month and day from the stored field by characters, whatever it holds:
// the usual figures, full-width ones of two bytes each, a short value and its padding.
TEST_F(SlipWriter, DatesAreCutFromTheStoredFieldWhateverItHolds) {
  const std::int32_t rec = SlipExportFolder::saveLines(1);
  SlipExportFolder::changeStoredHead(rec, [](Typ_DenpyoHead& h) {
    h.JitsuNouhinDate = "２０２４";
    h.HacchuDate = "2024";
    h.NouhinDate = "2024010";
    h.SeikyuDate = "20240131";
  });
  SlipExportFolder::setPattern(Kanri2Rec_XlsMeisai1, {7, 16, 17, 52});
  const QJsonObject book = exported(0, 0, {rec}, 1);
  EXPECT_EQ(exporttest::cellOf(book, "A2")["v"], "２０２４//２４");
  EXPECT_EQ(exporttest::cellOf(book, "B2")["v"], "2024/  /  ");
  EXPECT_EQ(exporttest::cellOf(book, "C2")["v"], "2024/01/0 ");
  EXPECT_EQ(exporttest::cellOf(book, "D2")["v"], "2024/01/31");
}

TEST_F(SlipWriter, BlocksArriveAsTheLineTotalSaysAndNoRowIsLostOrDisplacedWhenItDisagrees) {
  const std::int32_t a = SlipExportFolder::saveLines(4, "a");
  // A header whose lines are gone: no row, nothing counted.
  const std::int32_t none = SlipExportFolder::saveLines(1, "x");
  SlipExportFolder::changeStoredHead(none, [](Typ_DenpyoHead& h) { h.MeisaiRecNo.fill(0); });
  const std::int32_t b = SlipExportFolder::saveLines(2, "b");
  const std::int32_t c = SlipExportFolder::saveLines(3, "c");
  struct Case {
    const char* what;
    int unit;
    std::int64_t total;
    std::vector<int> rowsAfterEachSlip;  // sheet rows written so far, headings included
    int rowsAtEnd;
  } cases[] = {
      {"per line, total as the slips hold", 0, 9, {1, 1, 7, 10}, 10},
      {"per slip, total as the slips hold", 1, 9, {1, 1, 1, 4}, 4},
      {"per line, stored total above the lines", 0, 10, {1, 1, 7, 7}, 10},
      {"per slip, stored total above the lines", 1, 10, {1, 1, 1, 1}, 4},
      {"per line, stored total below the lines", 0, 5, {1, 1, 6, 6}, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SlipXlsExport e;
    ASSERT_TRUE(xls::Fnc_DenpyoXlsOpen(e, "s", 0, k.unit));
    std::vector<int> rows;
    for (std::int32_t r : {a, none, b, c}) {
      EXPECT_TRUE(xls::Fnc_DenpyoXlsPutDenpyo(e, r, units(k.total), k.unit));
      rows.push_back(e.w.book()->rowCount());
    }
    EXPECT_EQ(rows, k.rowsAfterEachSlip);
    ASSERT_TRUE(xls::finishSlipRows(e));
    ASSERT_EQ(e.w.book()->rowCount(), k.rowsAtEnd);
    // Every row in slip order, none blank between: 品名 is column 19.
    const std::vector<std::string> names = k.unit == 0
        ? std::vector<std::string>{"a1", "a2", "a3", "a4", "b1", "b2", "c1", "c2", "c3"}
        : std::vector<std::string>{"a1", "b1", "c1"};
    const int nameColumn = k.unit == 0 ? 18 : -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (nameColumn < 0) {
        EXPECT_EQ(e.w.book()->cell(static_cast<int>(i) + 1, 0)->kind, plat::sheet::Cell::Kind::Number) << i;
        continue;
      }
      const std::optional<plat::sheet::Cell> cell = e.w.book()->cell(static_cast<int>(i) + 1, nameColumn);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->text.substr(0, 2), names[i]) << "row " << i + 2;
    }
    e.w.Fnc_XlsClose(false);
  }
}

TEST_F(SlipWriter, TheOwnSlipNumberIsANumberUnderSerialAllocationAndTheWholeTextOtherwise) {
  const std::int32_t serial = SlipExportFolder::saveLines(1);
  // A stored own number of 0 is still a number, which the format shows as an empty cell.
  const std::int32_t zero = SlipExportFolder::saveLines(1);
  SlipExportFolder::changeStoredHead(zero, [](Typ_DenpyoHead& h) { h.DenpyoNo = Currency{}; });
  SlipExportFolder::setPattern(Kanri2Rec_XlsDenpyo1, {1});
  QJsonObject book = exported(1, 0, {serial, zero}, 2);
  EXPECT_EQ(exporttest::cellOf(book, "A2")["v"], 1);
  EXPECT_EQ(exporttest::cellOf(book, "A2")["fmt"], "#");
  EXPECT_EQ(exporttest::cellOf(book, "A3")["v"], 0);

  // Allocation by order date: the 8-character text field.
  Typ_Kanri k;
  ASSERT_TRUE(Fnc_ReadKanri(KanriRec_Denpyo, k));
  k.Value1[kDenpyoNoKindValue] = 2;
  ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Denpyo, k));
  Gbl_DenpyoNoKind = 2;
  const std::int32_t dated = SlipExportFolder::saveLines(1, "d", "20240105");
  ASSERT_EQ(Gbl_DenpyoNoKind, 2);
  book = exported(1, 0, {dated}, 1);
  EXPECT_EQ(exporttest::cellOf(book, "A2")["v"], "24010001");
  EXPECT_EQ(exporttest::cellOf(book, "A2")["t"], "s");
  EXPECT_EQ(exporttest::cellOf(book, "A2")["fmt"], "@");
}

TEST_F(SlipWriter, ASlipThatCannotBeReadOrASettingThatCannotBeReadFailsTheExport) {
  const std::int32_t a = SlipExportFolder::saveLines(2, "a");
  const std::int32_t damaged = SlipExportFolder::saveLines(2, "b");
  // Its second line cannot be read.
  SlipExportFolder::changeStoredHead(damaged, [](Typ_DenpyoHead& h) { h.MeisaiRecNo[1] = -3; });
  SlipXlsExport e;
  ASSERT_TRUE(xls::Fnc_DenpyoXlsOpen(e, "s", 0, 0));
  EXPECT_TRUE(xls::Fnc_DenpyoXlsPutDenpyo(e, a, units(4), 0));
  const int held = e.w.Gbl_XlsBufferRow;
  EXPECT_FALSE(xls::Fnc_DenpyoXlsPutDenpyo(e, damaged, units(4), 0));
  EXPECT_EQ(e.w.Gbl_XlsBufferRow, held) << "nothing put";
  EXPECT_EQ(e.w.Gbl_XlsDoneCount, 2);
  e.w.Fnc_XlsClose(false);

  // An empty pattern gives no columns: the start fails.
  SlipExportFolder::setPattern(Kanri2Rec_XlsMeisai1, {});
  EXPECT_FALSE(xls::Fnc_DenpyoXlsOpen(e, "s", 0, 0));
  e.w.Fnc_XlsClose(false);
  EXPECT_TRUE(f.documents().empty());
}

// A header naming a line record marked deleted (a damaged header: a save marks the lines it drops
// and never names them again) put the dropped line on the sheet as if it were still on the slip.
TEST_F(SlipWriter, ASlipNamingADeletedLineFailsTheExport) {
  const std::int32_t a = SlipExportFolder::saveLines(2, "a");
  const std::int32_t damaged = SlipExportFolder::saveLines(2, "b");
  Typ_DenpyoHead head;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(damaged, head));
  Typ_DenpyoMeisai line;
  ASSERT_TRUE(records::readAt(SLOT_DMEISAI, head.MeisaiRecNo[1], line));
  line.DelFlag = 1;
  ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, head.MeisaiRecNo[1], line));
  for (int unit : {0, 1}) {
    SCOPED_TRACE(unit == 0 ? "per line" : "per slip");
    SlipXlsExport e;
    ASSERT_TRUE(xls::Fnc_DenpyoXlsOpen(e, "s", 0, unit));
    EXPECT_TRUE(xls::Fnc_DenpyoXlsPutDenpyo(e, a, units(4), unit));
    const int held = e.w.Gbl_XlsBufferRow;
    EXPECT_FALSE(xls::Fnc_DenpyoXlsPutDenpyo(e, damaged, units(4), unit));
    EXPECT_EQ(e.w.Gbl_XlsBufferRow, held) << "nothing put";
    e.w.Fnc_XlsClose(false);
  }
}

// A slip search entry naming a header DHEAD does not hold, or a header naming a line record past
// DMEISAI's end (damaged keys or a damaged header): read, they would be a blank slip that puts no
// row and a blank line that puts an empty one, and the export would pass for the whole range.
TEST_F(SlipWriter, ASlipOrLineRecordPastItsFilesEndFailsTheExport) {
  const std::int32_t a = SlipExportFolder::saveLines(2, "a");
  const std::int32_t b = SlipExportFolder::saveLines(2, "b");
  SlipExportFolder::changeStoredHead(b, [](Typ_DenpyoHead& h) { h.MeisaiRecNo[1] = 100000; });
  struct Case {
    const char* what;
    std::int32_t recNo;
  } cases[] = {{"header past DHEAD", b + 50}, {"line past DMEISAI", b}};
  for (int unit : {0, 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unit == 0 ? ", per line" : ", per slip"));
      SlipXlsExport e;
      ASSERT_TRUE(xls::Fnc_DenpyoXlsOpen(e, "s", 0, unit));
      EXPECT_TRUE(xls::Fnc_DenpyoXlsPutDenpyo(e, a, units(4), unit));
      const int held = e.w.Gbl_XlsBufferRow;
      EXPECT_FALSE(xls::Fnc_DenpyoXlsPutDenpyo(e, c.recNo, units(4), unit));
      EXPECT_EQ(e.w.Gbl_XlsBufferRow, held) << "nothing put";
      EXPECT_EQ(e.w.Gbl_XlsDoneCount, 2);
      e.w.Fnc_XlsClose(false);
    }
}

}  // namespace
