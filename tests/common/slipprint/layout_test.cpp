// Golden tests of the two forms: a fixture slip printed through the driver must put every field's
// characters in the grid cells of its form, and nothing anywhere else.
#include <gtest/gtest.h>

#include "common/slipprint/printdenpyo.h"
#include "tests/common/slipprint/slip_fixture.h"
#include "tests/support/msgbox_recorder.h"

using plat::RecordingPage;
using slipfix::cellsFor;
using slipfix::cellsOf;
using slipfix::Expect;

namespace {

Typ_DenpyoMeisai line() { return Typ_DenpyoMeisai{}; }

// A type 1 slip with two lines: a corrected quantity and cost amount on the first, a quantity
// corrected to zero and zero amounts on the second, corrected totals.
std::pair<Typ_DenpyoHead, std::vector<Typ_DenpyoMeisai>> type1Slip() {
  Typ_DenpyoHead h;
  h.Flag[2] = 0;
  h.DenpyoNo = Currency::fromUnits(567);
  h.ColA = {"12", "", "0"};
  h.ColB = {"", "B1", ""};
  h.ColC = {"", "", "C2"};
  h.ColD = {"備考欄", "", ""};
  h.ColE = {"", "", "E2"};
  h.TeiseiKubun = {1, 2};
  h.JitsuNouhinDate = "20240315";
  h.CompanyName = "ＡＢＣストア";
  h.ShopName = "本店";
  h.ShopCode = "1234";
  h.BunruiCode = "0000";
  h.DenpyoKubun = "01";
  h.AiteDenpyoNo = "12345";
  h.TorihikisakiCode = "678";
  h.HacchuDate = "20240301";
  h.NouhinDate = "20240310";
  h.Bin = "2";
  h.ColF = {"F0", "F1"};
  h.ColH = {"H0", ""};
  h.ColL = {"L0", "", "", "", "L4"};
  h.ColG = {"", "", "G2"};
  h.ColI = {"I0", "", ""};
  h.ColJ = {"", "J1", ""};
  h.ColK = {"K0", "", ""};
  h.TotalQty = 170;
  h.TotalQtyTeisei = "100";
  h.TotalGenka = Currency::fromUnits(5000);
  h.TotalGenkaTeisei = "4500";
  h.TotalBaika = Currency::fromUnits(23760);

  Typ_DenpyoMeisai a = line();
  a.Hinmei = "りんご";
  a.SyouhinCodeUpper = "4901234567890";
  a.Iro = "赤";
  a.Size = "L";
  a.GenkaKingakuTeisei = "4500";
  a.Kikaku = "5kg";
  a.SyouhinCodeLower = "123";
  a.Irisu = 125;
  a.CaseSu = 20;
  a.Tani = "個";
  a.Suryo = 120;
  a.SuryoTeisei = "100";
  a.Hikiai = "1";
  a.Kubun = "2";
  a.GenTanka = Currency::fromUnits(12340);
  a.GenkaKingaku = Currency::fromUnits(5000);
  a.BaiTanka = Currency::fromUnits(198);
  a.BaikaKingaku = Currency::fromUnits(23760);

  Typ_DenpyoMeisai b = line();
  b.Hinmei = "みかん";
  b.Suryo = 50;
  b.SuryoTeisei = "0";
  return {h, {a, b}};
}

const std::vector<Expect> kType1Cells = {
    // header
    {0, 5, "12"}, {0, 18, "備考欄"}, {1, 9, "B1"}, {2, 13, "C2"}, {2, 92, "E2"},
    {2, 79, "○"}, {2, 85, "240315"},
    {4, 7, "ＡＢＣストア"}, {4, 71, "自社商事"}, {5, 71, "東京都中央区"}, {6, 71, "03-1234-5678"},
    {6, 7, "本店"}, {6, 28, "1234"}, {6, 46, "01"}, {6, 55, "12345"}, {6, 61, "678"},
    {6, 92, "240301"}, {6, 99, "240310"}, {6, 108, "2"},
    // line 1 (rows 10 and 11)
    {10, 5, "りんご"}, {10, 30, "4901234567890"}, {10, 43, "赤"}, {10, 50, "L"}, {10, 90, "4500"},
    {11, 5, "5kg"}, {11, 30, "123"}, {11, 46, "12.5"}, {11, 54, "2"}, {11, 55, "個"}, {11, 61, "12"},
    {11, 70, "10"}, {11, 73, "1"}, {11, 76, "2"}, {11, 80, "1234"}, {11, 90, "5000"}, {11, 97, "198"},
    {11, 104, "23760"},
    // line 2 (rows 12 and 13): the quantity corrected to zero prints one 0 in the units column
    {12, 5, "みかん"}, {13, 62, "5"}, {13, 71, "0"},
    // bottom
    {23, 5, "F0"}, {23, 22, "H0"}, {23, 35, "L0"}, {23, 61, "17"}, {23, 70, "10"}, {23, 90, "5000"},
    {23, 104, "23760"}, {24, 5, "F1"},
    {25, 0, "0000"}, {25, 22, "I0"}, {25, 30, "K0"}, {26, 0, "0567"}, {26, 26, "J1"},
    {27, 5, "G2"}, {27, 35, "L4"}, {27, 82, "４５００"},
};

// Strike lines: grid x from and to, grid row.
struct Strike {
  double from, to, row;
};
const std::vector<Strike> kType1Strikes = {
    {61, 63, 11.5}, {90, 94, 11.5}, {62, 63, 13.5}, {61, 63, 23.5}, {90, 94, 23.5}};

// A type 2 slip with nine lines.
std::pair<Typ_DenpyoHead, std::vector<Typ_DenpyoMeisai>> type2Slip() {
  Typ_DenpyoHead h;
  h.Flag[2] = 1;
  h.DenpyoNoText = "00000042";
  h.ColA = {"", "A1", ""};
  h.ColD = {"D0", "", ""};
  h.ColE = {"", "E1", ""};
  h.TeiseiKubun = {1, 1};
  h.JitsuNouhinDate = "20241231";
  h.CompanyName = "ＸＹＺ商会";
  h.ShopName = "支店";
  h.ShopCode = "99";
  h.BunruiCode = "0012";
  h.DenpyoKubun = "00";
  h.AiteDenpyoNo = "12345";
  h.TorihikisakiCode = "4321";
  h.HacchuDate = "20241201";
  h.NouhinDate = "20241224";
  h.Bin = "12";
  h.ColF = {"F0", ""};
  h.ColL = {"L0", "", "", "", "L4"};
  h.ColH = {"", "H1"};
  h.ColG = {"", "", "G2"};
  h.ColK = {"", "K1", ""};
  h.TotalQty = 450;
  h.TotalQtyTeisei = "0";
  h.TotalGenka = Currency{12345000};  // 1234.5
  h.TotalBaika = Currency::fromUnits(4500);
  h.TotalBaikaTeisei = "4400";
  std::vector<Typ_DenpyoMeisai> lines;
  for (int i = 1; i <= 9; ++i) {
    Typ_DenpyoMeisai m = line();
    m.Hinmei = "品目" + std::to_string(i);
    m.Suryo = i * 10;
    m.BaikaKingaku = Currency::fromUnits(100 * i);
    lines.push_back(m);
  }
  return {h, lines};
}

std::vector<Expect> type2Cells() {
  std::vector<Expect> cells = {
      {0, 17, "D0"}, {1, 0, "0000"}, {1, 5, "A1"}, {1, 81, "○"}, {1, 84, "○"}, {1, 86, "241231"}, {1, 92, "E1"},
      {2, 0, "0042"}, {2, 72, "自社商事"}, {3, 7, "ＸＹＺ商会"}, {3, 72, "東京都中央区"},
      {4, 7, "支店"}, {4, 29, "99"}, {4, 42, "0012"}, {4, 56, "12345"}, {4, 64, "4321"}, {4, 72, "03-1234-5678"},
      {4, 94, "241201"}, {4, 100, "241224"}, {4, 106, "12"},
      {24, 5, "F0"}, {24, 34, "L0"}, {25, 22, "H1"}, {25, 61, "45"}, {25, 71, "0"}, {25, 88, "1234.5"},
      {25, 105, "4500"}, {27, 30, "K1"}, {28, 5, "G2"}, {28, 34, "L4"}, {28, 101, "４４００"},
  };
  for (int i = 0; i < 9; ++i) {
    cells.push_back({6 + 2 * i, 5, "品目" + std::to_string(i + 1)});
    cells.push_back({7 + 2 * i, 62, std::to_string(i + 1)});
    cells.push_back({7 + 2 * i, 106, std::to_string(i + 1) + "00"});
  }
  return cells;
}
const std::vector<Strike> kType2Strikes = {{61, 63, 25.5}, {105, 109, 25.5}};

class Layout : public testing::Test {
 protected:
  // Prints one slip through the driver as the slip entry screen does and hands back its page.
  plat::RecordedPageContent print(int slipType, const std::pair<Typ_DenpyoHead, std::vector<Typ_DenpyoMeisai>>& slip,
                                  const slipfix::Settings& settings) {
    folder.put(slipType, settings);
    const std::int32_t rec = folder.putSlip(slip.first, slip.second);
    RecordingPage& page = slipfix::installPage();
    EXPECT_TRUE(Fnc_LoadPrintInfo(slipType));
    EXPECT_TRUE(Fnc_PrinterReady());
    EXPECT_TRUE(Fnc_PrintDenpyo(rec));
    EXPECT_TRUE(Fnc_PrintEnd());
    EXPECT_TRUE(boxes.shown.empty());
    if (page.documents.size() != 1 || page.documents[0].pages.size() != 1) {
      ADD_FAILURE() << "expected one document of one page";
      return {};
    }
    return page.documents[0].pages[0];
  }

  static void expectStrikes(const plat::RecordedPageContent& page, const std::vector<Strike>& want, double leftMm = 0,
                            double topMm = 0) {
    ASSERT_EQ(page.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto& l = page.lines[i];
      EXPECT_NEAR(l.x1, leftMm * kDotInchPerMm + want[i].from / 10 - 0.01, 1e-6) << i;
      EXPECT_NEAR(l.x2, leftMm * kDotInchPerMm + want[i].to / 10 - 0.01, 1e-6) << i;
      EXPECT_NEAR(l.y1, topMm * kDotInchPerMm + want[i].row / 6, 1e-6) << i;
      EXPECT_NEAR(l.y2, l.y1, 1e-12) << i;
    }
  }

  void TearDown() override { Gbl_DenpyoNoKind = 0; }

  slipfix::Folder folder;
  testsupport::MessageBoxRecorder boxes;
};

slipfix::Settings alignedSettings(std::uint8_t ownPos, std::array<std::uint8_t, 5> align) {
  slipfix::Settings s;
  s.font.DenpyoNoPos = ownPos;
  for (std::size_t k = 0; k < align.size(); ++k) s.font.Align[k] = align[k];
  s.font.Align[5] = 1;  // unused alignments change nothing
  return s;
}

TEST_F(Layout, Type1FieldsLandInTheirCells) {
  Gbl_DenpyoNoKind = 0;
  const auto page = print(0, type1Slip(), alignedSettings(2, {1, 0, 1, 0, 1}));
  EXPECT_EQ(cellsOf(page), cellsFor(kType1Cells));
  expectStrikes(page, kType1Strikes);
}

TEST_F(Layout, Type2FieldsLandInTheirCells) {
  Gbl_DenpyoNoKind = 1;
  const auto page = print(1, type2Slip(), alignedSettings(1, {1, 1, 0, 0, 0}));
  EXPECT_EQ(cellsOf(page), cellsFor(type2Cells()));
  expectStrikes(page, kType2Strikes);
  // The right-aligned slip number ends in column 60 of row 4: 6.0 inches across, 4/6 inch down.
  bool found = false;
  for (const auto& t : page.texts)
    if (t.text == "5" && std::abs(t.x - 6.0) < 1e-9 && std::abs(t.y - 4 / 6.0) < 1e-9) found = true;
  EXPECT_TRUE(found);
}

TEST_F(Layout, MarginsAndItemOffsetsMoveTheFields) {
  // The same slip with no margins and with margins of 1.5 mm and 2.5 mm (both rounding to 2 mm), the
  // slip number (item 9) 10 mm further right and down (11.5 and 12.5 mm, both rounding to 12 mm):
  // every character moves by the margins, the slip number's by more.
  Gbl_DenpyoNoKind = 0;
  const auto plain = print(0, type1Slip(), alignedSettings(2, {0, 0, 0, 0, 0}));
  slipfix::Settings moved = alignedSettings(2, {0, 0, 0, 0, 0});
  moved.coord.LeftMargin = 150;
  moved.coord.TopMargin = 250;
  moved.coord.Offset[9] = 137;
  moved.coord.Offset[9 + 51] = 137;
  const auto shifted = print(0, type1Slip(), moved);

  ASSERT_EQ(shifted.texts.size(), plain.texts.size());
  int slipNumberChars = 0;
  for (std::size_t i = 0; i < plain.texts.size(); ++i) {
    const auto& p = plain.texts[i];
    const auto& s = shifted.texts[i];
    ASSERT_EQ(s.text, p.text);
    const bool slipNumber = std::abs(p.y - 1.0) < 1e-9 && p.x >= 4.9 - 1e-9 && p.x < 5.4;  // row 6, columns 49-53
    slipNumberChars += slipNumber;
    const double d = (slipNumber ? 12 : 2) * kDotInchPerMm;
    EXPECT_NEAR(s.x, p.x + d, 1e-9) << p.text;
    EXPECT_NEAR(s.y, p.y + d, 1e-9) << p.text;
  }
  EXPECT_EQ(slipNumberChars, 5);
  expectStrikes(shifted, kType1Strikes, 2, 2);
  EXPECT_EQ(cellsOf(plain).at({6, 49}), "1");  // printed from its column
}

TEST_F(Layout, SlipWithoutLinesLeavesTheLineRowsEmpty) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    auto slip = type == 0 ? type1Slip() : type2Slip();
    slip.second.clear();
    const auto page = print(type, slip, alignedSettings(0, {0, 0, 0, 0, 0}));
    const int first = type == 0 ? 10 : 6, last = type == 0 ? 21 : 23;
    bool header = false, bottom = false;
    for (const auto& [cell, text] : cellsOf(page)) {
      EXPECT_TRUE(cell.first < first || cell.first > last) << cell.first << "," << cell.second << " " << text;
      header |= cell.first < first;
      bottom |= cell.first > last;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(bottom);
  }
}

// A header whose line record numbers leave gaps (a damaged record; the save packs them to the top)
// prints the lines it names one after another from the first line row: no blank line where a slot
// is 0, and the last line is not left off the form.
TEST_F(Layout, AHeaderWithGapsInItsLineSlotsPrintsEveryLineInTurn) {
  const std::vector<std::array<int, 9>> slotsOfLines = {
      {1, 0, 2, 3},                 // a gap in the middle
      {0, 1, 2, 3},                 // the first slot empty
      {1, 2, 0, 0, 0, 0, 0, 0, 3},  // the last line in the last slot
  };
  for (int type : {0, 1}) {
    for (const auto& slots : slotsOfLines) {
      testing::Message trace;
      trace << "type " << type << ", slots";
      for (int slot : slots) trace << " " << slot;
      SCOPED_TRACE(trace);
      auto slip = type == 0 ? type1Slip() : type2Slip();
      const auto nine = type2Slip().second;
      slip.second.assign(nine.begin(), nine.begin() + 3);  // 品目1 to 品目3
      const std::int32_t rec = folder.putSlip(slip.first, slip.second);
      Typ_DenpyoHead head;
      ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, head));
      const std::array<std::int32_t, 3> lineRecs = {head.MeisaiRecNo[0], head.MeisaiRecNo[1], head.MeisaiRecNo[2]};
      for (std::size_t k = 0; k < slots.size(); ++k)
        head.MeisaiRecNo[k] = slots[k] == 0 ? 0 : lineRecs[static_cast<std::size_t>(slots[k] - 1)];
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, head));

      folder.put(type, alignedSettings(0, {0, 0, 0, 0, 0}));
      RecordingPage& page = slipfix::installPage();
      ASSERT_TRUE(Fnc_LoadPrintInfo(type));
      ASSERT_TRUE(Fnc_PrinterReady());
      EXPECT_TRUE(Fnc_PrintDenpyo(rec));
      EXPECT_TRUE(Fnc_PrintEnd());
      ASSERT_EQ(page.documents.size(), 1u);
      const int first = type == 0 ? 10 : 6, bottom = type == 0 ? 23 : 24;
      slipfix::Cells lineBlock;
      for (const auto& [cell, text] : cellsOf(page.documents[0].pages.at(0)))
        if (cell.first >= first && cell.first < bottom) lineBlock[cell] = text;
      std::vector<Expect> want;
      for (int i = 0; i < 3; ++i) {
        want.push_back({first + 2 * i, 5, "品目" + std::to_string(i + 1)});
        want.push_back({first + 1 + 2 * i, 62, std::to_string(i + 1)});
        want.push_back({first + 1 + 2 * i, 106, std::to_string(i + 1) + "00"});
      }
      EXPECT_EQ(lineBlock, cellsFor(want));
    }
  }
}

}  // namespace
