#include "common/slipprint/printdenpyo.h"

#include <gtest/gtest.h>

#include "tests/common/slipprint/slip_fixture.h"
#include "tests/support/msgbox_recorder.h"

using plat::RecordingPage;
using slipfix::Cells;
using slipfix::cellsFor;
using slipfix::cellsOf;
using slipfix::Expect;

namespace {

// Module state as a fresh load leaves it: no margins, every offset 127.
void resetDriver() {
  Gbl_PrtJisya = Typ_Kanri{};
  Gbl_PrtCoord = slipfix::Settings::noShift();
  Gbl_PrtFont = slipfix::Settings::defaultFont();
  Gbl_PrtCpi = 10;
  Gbl_PrtLpi = 6;
  Gbl_DotStartPage = Gbl_DotPageNo = 1;
}

TEST(PrintItem, AlignsDropsZerosBlanksAndStrikes) {
  struct Case {
    const char* name;
    std::string value;
    int col, width, zeros;
    bool blank;
    const char* corrected;
    std::vector<Expect> cells;  // all on row 3
    double strikeFrom = -1, strikeTo = -1;  // grid x of the strike line, -1 = none
  };
  const Case cases[] = {
      {"zero decimal dropped, columns kept", "120", 58, 6, 1, true, "", {{3, 61, "12"}}},
      {"non-zero decimal kept", "125", 58, 6, 1, true, "", {{3, 61, "125"}}},
      {"only as many zeros as asked", "12300", 77, 8, 2, true, "", {{3, 80, "123"}}},
      {"zero left blank", "0000", 41, 0, 0, true, "", {}},
      {"zero printed without the flag", "0000", 41, 0, 0, false, "", {{3, 41, "0000"}}},
      {"code with zeros is not a zero", "0012", 41, 0, 0, true, "", {{3, 41, "0012"}}},
      {"no width: from the column, trimmed", "  AB  ", 7, 0, 0, true, "", {{3, 7, "AB"}}},
      {"longer than the width keeps the right end", "ABCDEFGHIJKLMNO", 49, 11, 0, true, "",
       {{3, 49, "EFGHIJKLMNO"}}},
      {"cut double-byte character becomes a blank", "あいう", 10, 5, 0, true, "", {{3, 11, "いう"}}},
      {"a number longer than the width prints nothing", "1800000", 58, 6, 1, true, "", {}},
      {"nor does one whose sign would be cut", "-123456789", 85, 9, 0, true, "", {}},
      {"cut at NUL", std::string("12\0" "99", 5), 0, 4, 0, true, "", {{3, 2, "12"}}},
      {"struck through from its first digit to its end", "5000", 85, 9, 0, true, "4500", {{3, 90, "5000"}}, 90,
       94},
      {"struck quantity after its zero is dropped", "120", 58, 6, 1, true, "100", {{3, 61, "12"}}, 61, 63},
      {"blank corrected value: no strike", "5000", 85, 9, 0, true, "   ", {{3, 90, "5000"}}},
      {"blanked value still struck, without length", "0", 85, 0, 0, true, "10", {}, 85, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPage& page = slipfix::installPage();
    resetDriver();
    EXPECT_TRUE(Fnc_PrintItem(c.value, c.col, 3, 20, 1, c.corrected, c.width, c.zeros, c.blank));
    const auto content = page.documents.empty() ? plat::RecordedPageContent{} : page.documents[0].pages.at(0);
    EXPECT_EQ(cellsOf(content), cellsFor(c.cells));
    if (c.strikeFrom < 0) {
      EXPECT_TRUE(content.lines.empty());
      continue;
    }
    ASSERT_EQ(content.lines.size(), 1u);
    EXPECT_NEAR(content.lines[0].x1, c.strikeFrom / 10 - 0.01, 1e-6);
    EXPECT_NEAR(content.lines[0].x2, c.strikeTo / 10 - 0.01, 1e-6);
    EXPECT_NEAR(content.lines[0].y1, 3.5 / 6, 1e-6);
    EXPECT_NEAR(content.lines[0].y2, 3.5 / 6, 1e-6);
  }
}

TEST(PrintItem, OriginFromMarginsAndOffsetsInWholeMillimetres) {
  struct Case {
    std::int32_t leftMargin, topMargin;
    std::uint8_t leftOffset, topOffset;
    int item;
    double wantLeftMm, wantTopMm;
  };
  const Case cases[] = {
      {250, 0, 127, 127, 9, 2, 0},      // 2.5 mm rounds to even: 2
      {250, 0, 130, 127, 9, 6, 0},      // 5.5 mm: 6
      {350, 150, 127, 127, 9, 4, 2},    // 3.5 -> 4, 1.5 -> 2
      {0, 200, 127, 137, 9, 0, 12},     // 2 mm margin and 10 mm lower
      {-250, 0, 127, 127, 9, -2, 0},    // -2.5 -> -2
      {0, 0, 0, 255, 9, -127, 128},     // the offsets' whole range
      {250, 250, 200, 200, -1, 2, 2},   // item -1: margins only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leftMargin << "/" << c.topMargin << " " << int(c.leftOffset) << "/"
                                    << int(c.topOffset));
    RecordingPage& page = slipfix::installPage();
    page.requestPaperSize(20, 20);  // room for the extreme offsets
    resetDriver();
    Gbl_PrtCoord.LeftMargin = c.leftMargin;
    Gbl_PrtCoord.TopMargin = c.topMargin;
    Gbl_PrtCoord.Offset[9] = c.leftOffset;
    Gbl_PrtCoord.Offset[9 + 51] = c.topOffset;
    Fnc_PrintItem("7", 60, 60, c.item, 0, "", 0, 0, false);
    const double wantX = c.wantLeftMm * kDotInchPerMm + 6.0, wantY = c.wantTopMm * kDotInchPerMm + 10.0;
    if (wantX < 0 || wantY < 0) continue;
    ASSERT_EQ(page.documents.size(), 1u);
    const auto& t = page.documents[0].pages.at(0).texts.at(0);
    EXPECT_NEAR(t.x, wantX, 1e-9);
    EXPECT_NEAR(t.y, wantY, 1e-9);
  }
}

// A recording page with the fixture's printers on a paper of the given width.
RecordingPage& pageOfWidth(double inches) {
  return plat::installRecordingPage({.printers = {"Other Printer", slipfix::kPrinter},
                                     .defaultPrinter = "Other Printer", .paperWidth = inches, .paperHeight = 5});
}

// On a page narrower than the form (8 in: cells up to column 79 fit), a value that shows a number
// prints whole or not at all; any other text is cut at the first cell that does not fit.
TEST(PrintItem, NumbersPrintWholeOrNotAtAllAtThePageEdge) {
  struct Case {
    const char* name;
    std::string value;
    int col, width;
    std::vector<Expect> cells;  // all on row 3
  };
  const Case cases[] = {
      {"a number ending on the last cell", "4752", 76, 0, {{3, 76, "4752"}}},
      {"a number one cell past the edge", "4752", 77, 0, {}},
      {"a right-aligned amount past the edge", "15502", 75, 9, {}},
      {"a date past the edge", "241231", 78, 0, {}},
      {"full-width digits past the edge", "１２３", 76, 0, {}},
      {"a signed decimal past the edge", "-12.5", 76, 0, {}},
      {"a text is cut at the edge", "ABCDEF", 77, 0, {{3, 77, "ABC"}}},
      {"a name of digits and kanji is a text", "本店12345", 74, 0, {{3, 74, "本店12"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPage& page = pageOfWidth(8);
    resetDriver();
    EXPECT_TRUE(Fnc_PrintItem(c.value, c.col, 3, 20, 0, "", c.width, 0, true));
    const auto content = page.documents.empty() ? plat::RecordedPageContent{} : page.documents[0].pages.at(0);
    EXPECT_EQ(cellsOf(content), cellsFor(c.cells));
  }
}

class Driver : public testing::Test {
 protected:
  void SetUp() override {
    page = &slipfix::installPage();
    resetDriver();
  }
  void TearDown() override { Gbl_DenpyoNoKind = 0; }

  static Typ_DenpyoHead slip(std::uint8_t type) {
    Typ_DenpyoHead h;
    h.Flag[2] = type;
    h.DenpyoNo = Currency::fromUnits(567);
    h.ColA[0] = "A0";
    h.CompanyName = "ＡＢＣストア";
    return h;
  }

  slipfix::Folder folder;
  RecordingPage* page = nullptr;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(Driver, LoadPrintInfoReadsTheRecordsOfTheSlipType) {
  slipfix::Settings s1, s2;
  s1.printer = "  Office Printer  ";  // blanks around the name still find the printer
  s1.font.FontSize = 9.5f;
  s1.coord.LeftMargin = 100;
  s2.printer = "office printer";  // letter case counts
  s2.font.FontSize = 12.0f;
  s2.coord.LeftMargin = 200;
  folder.put(0, s1);
  folder.put(1, s2);

  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  EXPECT_EQ(Gbl_PrtDeviceName, slipfix::kPrinter);
  EXPECT_EQ(Gbl_PrtFont.FontSize, 9.5f);
  EXPECT_EQ(Gbl_PrtCoord.LeftMargin, 100);
  EXPECT_EQ(Fnc_CutAtNulAndTrim(Gbl_PrtJisya.Name[0], 1), "自社商事");

  ASSERT_TRUE(Fnc_LoadPrintInfo(1));
  EXPECT_EQ(Gbl_PrtDeviceName, "office printer" + std::string(256 - 14, ' '));  // stored text as it is
  EXPECT_EQ(Gbl_PrtFont.FontSize, 12.0f);
  EXPECT_EQ(Gbl_PrtCoord.LeftMargin, 200);

  EXPECT_FALSE(Fnc_LoadPrintInfo(2));  // no such slip type: the loaded settings stay
  EXPECT_EQ(Gbl_PrtFont.FontSize, 12.0f);
}

TEST_F(Driver, PrinterReadyNamesAMissingPrinterAndPrintsNothing) {
  struct Case {
    const char* name;
    std::string stored;
    bool ready;
    std::string message;  // empty = none
  };
  const Case cases[] = {
      {"installed", "Office Printer", true, ""},
      {"other letter case", " office printer ", false, printerMissingMessage("office printer")},
      {"not installed", "Gone Printer", false, printerMissingMessage("Gone Printer")},
      {"none chosen", std::string(256, ' '), false, kMsgNoPrinterChosen},
      {"never written", std::string(), false, kMsgNoPrinterChosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slipfix::Settings s;
    s.printer = c.stored;
    s.font.PaperSizeAssign = 1;
    folder.put(0, s);
    if (c.stored.empty()) {  // a record never written holds NULs
      Typ_PrintText blank;
      ASSERT_TRUE(Fnc_WritePrintText(Kanri2Rec_Printer1, blank, kFileKanri2));
    }
    page = &slipfix::installPage();
    boxes.shown.clear();
    ASSERT_TRUE(Fnc_LoadPrintInfo(0));
    EXPECT_EQ(Fnc_PrinterReady(), c.ready);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(page->printerName(), slipfix::kPrinter);
      EXPECT_EQ(page->font(), (plat::PrintFont{"ＭＳ 明朝", 11}));
      EXPECT_FALSE(page->paperRequests.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.message);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Exclamation);
      EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::Ok);
      EXPECT_EQ(page->printerName(), "Other Printer");
      EXPECT_TRUE(page->paperRequests.empty());
    }
    EXPECT_TRUE(page->documents.empty());
  }
}

// A paper or font size the printer cannot take (a size box left at 0, a damaged record) prints
// nothing; the clerk is told so instead of taking the slip for printed.
TEST_F(Driver, PrinterReadyTellsOfSettingsThePrinterRefuses) {
  struct Case {
    std::int32_t width, height;
    std::uint8_t assign;
    float points;
    bool ready;
  };
  const Case cases[] = {
      {11, 5, 1, 11, true}, {11, 0, 1, 11, false}, {-3, 5, 1, 11, false}, {11, 50000, 1, 11, false},
      {0, 0, 0, 11, true},
      {11, 5, 0, 3.4e38f, false}, {11, 5, 0, 0, true},  // 0: the printer's own size, as a blank record has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " assign " << int(c.assign) << " " << c.points
                                    << " pt");
    slipfix::Settings s;
    s.font.PaperWidth = c.width;
    s.font.PaperHeight = c.height;
    s.font.PaperSizeAssign = c.assign;
    s.font.FontSize = c.points;
    folder.put(0, s);
    page = &slipfix::installPage();
    boxes.shown.clear();
    ASSERT_TRUE(Fnc_LoadPrintInfo(0));
    EXPECT_EQ(Fnc_PrinterReady(), c.ready);
    if (c.ready) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, kMsgPrintFailed);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    }
    EXPECT_TRUE(page->documents.empty());
  }
}

TEST_F(Driver, PrinterReadyMessageTexts) {
  EXPECT_EQ(std::string(kMsgNoPrinterChosen),
            "印刷に使用するプリンタが選択されていません。\r\n印刷設定画面を開きプリンタを登録してください。");
  EXPECT_EQ(printerMissingMessage("LBP-1"),
            "現在選択されているプリンタ LBP-1 の情報がこのPCに存在しません。\r\n"
            "印刷設定画面を開きプリンタを登録しなおしてください。");
}

TEST_F(Driver, SlipsShareADocumentOrEachEndTheirOwn) {
  const std::int32_t a = folder.putSlip(slip(0), {});
  const std::int32_t b = folder.putSlip(slip(1), {});
  for (std::uint8_t initPerSlip : {0, 1}) {
    SCOPED_TRACE(int(initPerSlip));
    slipfix::Settings s;
    s.font.InitPerSlip = initPerSlip;
    folder.put(0, s);
    page = &slipfix::installPage();
    ASSERT_TRUE(Fnc_LoadPrintInfo(0));
    ASSERT_TRUE(Fnc_PrinterReady());
    EXPECT_TRUE(Fnc_PrintDenpyo(a));
    if (initPerSlip) {
      ASSERT_TRUE(Fnc_PrinterReady());
    }
    EXPECT_TRUE(Fnc_PrintDenpyo(b));
    EXPECT_TRUE(Fnc_PrintEnd());
    EXPECT_TRUE(Fnc_PrintEnd());  // a second end, as the slip entry screen does, sends nothing
    if (initPerSlip) {
      ASSERT_EQ(page->documents.size(), 2u);
      EXPECT_EQ(page->documents[0].pages.size(), 1u);
      EXPECT_EQ(page->documents[1].pages.size(), 1u);
    } else {
      ASSERT_EQ(page->documents.size(), 1u);
      EXPECT_EQ(page->documents[0].pages.size(), 2u);  // no blank page after the last slip
    }
    EXPECT_EQ(page->endedDocuments(), page->documents.size());
    // Type 1 puts the company name on row 4, type 2 on row 3.
    const auto& first = page->documents[0].pages[0];
    const auto& second = initPerSlip ? page->documents[1].pages[0] : page->documents[0].pages[1];
    EXPECT_EQ(cellsOf(first).count({4, 7}), 1u);
    EXPECT_EQ(cellsOf(second).count({3, 7}), 1u);
  }
}

// A slip one of whose numbers does not fit the paper did not print whole: the sheet still goes out
// with everything else in place (its page ended), but the print reports failure, so that no
// caller marks the slip printed. Texts cut at the edge do not count.
TEST_F(Driver, ASlipMissingANumberDidNotPrintWhole) {
  struct Case {
    const char* name;
    double paperWidth;
    const char* ownCompany;  // printed from column 71 of row 4
    std::int64_t total;      // 原価金額合計, right-aligned in columns 85 to 93
    bool whole;
  };
  const Case cases[] = {
      {"the form's paper", 11, "自社商事株式会社", 5000, true},
      {"a text cut at the edge", 7.5, "自社商事株式会社", 0, true},
      {"an amount past the edge", 9.0, "", 5000, false},
      {"an amount longer than its field", 11, "", 1500000000, false},
      {"a negative amount one digit too long", 11, "", -123456789, false},
      {"the longest amounts that fit", 11, "", 999999999, true},
      {"the longest negative amount that fits", 11, "", -12345678, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Typ_Kanri jisya;
    jisya.Name = {c.ownCompany, "", ""};
    folder.data.putKanri(KanriRec_Jisya, jisya);
    Typ_DenpyoHead h = slip(0);
    h.TotalGenka = Currency::fromUnits(c.total);
    const std::int32_t rec = folder.putSlip(h, {});
    page = &pageOfWidth(c.paperWidth);
    ASSERT_TRUE(Fnc_LoadPrintInfo(0));
    ASSERT_TRUE(Fnc_PrinterReady());
    EXPECT_EQ(Fnc_PrintDenpyo(rec), c.whole);
    EXPECT_TRUE(Fnc_PrintEnd());
    ASSERT_EQ(page->endedDocuments(), 1u);
    const Cells cells = cellsOf(page->documents[0].pages.at(0));
    EXPECT_EQ(cells.count({0, 5}), 1u) << "the fields that fit are printed";
    if (c.whole && c.total != 0) {
      std::string total;  // 原価金額合計 as printed, right-aligned in columns 85 to 93
      for (int col = 85; col <= 93; ++col)
        if (cells.count({23, col})) total += cells.at({23, col});
      EXPECT_EQ(total, std::to_string(c.total));
      EXPECT_EQ(cells.count({23, 93}), 1u);
    }
    if (!c.whole) {
      for (const auto& [at, ch] : cells) EXPECT_FALSE(at.first == 23) << "a digit of the cut amount: " << ch;
    }
  }
}

// A printer on which no document can be begun (no spool file can be made) takes none of the slip:
// a slip of texts alone, with no number whose loss would tell, is not printed either.
TEST_F(Driver, ASlipThePrinterTookNothingOfIsNotPrinted) {
  Typ_Kanri jisya;
  jisya.Name = {"自社商事", "東京都中央区", ""};  // no telephone number, which reads as a number
  folder.data.putKanri(KanriRec_Jisya, jisya);
  const std::int32_t rec = folder.putSlip(slip(0), {});
  for (const bool refuse : {false, true}) {
    for (const std::uint8_t initPerSlip : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "refuse " << refuse << " per slip " << int(initPerSlip));
      slipfix::Settings s;
      s.font.InitPerSlip = initPerSlip;
      folder.put(0, s);
      RecordingPage::Setup setup;
      setup.refuseDrawing = refuse;
      page = &slipfix::installPage(setup);
      ASSERT_TRUE(Fnc_LoadPrintInfo(0));
      ASSERT_TRUE(Fnc_PrinterReady());
      EXPECT_EQ(Fnc_PrintDenpyo(rec), !refuse);
      EXPECT_TRUE(Fnc_PrintEnd());
      EXPECT_EQ(page->endedDocuments(), refuse ? 0u : 1u);
    }
  }
}

TEST_F(Driver, NothingPrintedForASlipOfNoKnownTypeOrUnreadable) {
  const std::int32_t odd = folder.putSlip(slip(5), {});
  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  ASSERT_TRUE(Fnc_PrinterReady());
  EXPECT_FALSE(Fnc_PrintDenpyo(odd));  // so that no caller marks it printed
  EXPECT_FALSE(Fnc_PrintDenpyo(-3));
  EXPECT_TRUE(page->documents.empty());
  EXPECT_EQ(Gbl_DotPageNo, 1);
}

// A header naming a line record marked deleted (a damaged header: a save marks the lines it drops
// and never names them again) printed the dropped line with the slip and was marked printed.
TEST_F(Driver, NothingPrintedForASlipNamingADeletedLine) {
  Typ_DenpyoMeisai kept, dropped;
  kept.Hinmei = "残す品";
  dropped.Hinmei = "消した品";
  dropped.DelFlag = 1;
  const std::int32_t rec = folder.putSlip(slip(0), {kept, dropped});
  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  ASSERT_TRUE(Fnc_PrinterReady());
  EXPECT_FALSE(Fnc_PrintDenpyo(rec));  // so that no caller marks it printed
  EXPECT_TRUE(Fnc_PrintEnd());
  EXPECT_EQ(page->endedDocuments(), 0u);
}

TEST_F(Driver, OwnNumberSplitOverTwoRows) {
  struct Case {
    const char* name;
    std::uint8_t form, pos;
    std::int16_t kind;
    std::int64_t number;
    const char* text;
    std::vector<Expect> cells;
  };
  const Case cases[] = {
      {"left of column A, type 1", 0, 1, 0, 567, "", {{1, 0, "0000"}, {2, 0, "0567"}}},
      {"left of column G, type 1, nine digits", 0, 2, 0, 123456789, "", {{25, 0, "1234"}, {26, 0, "56789"}}},
      {"left of column A, type 2, from the text", 1, 1, 2, 0, "00000042", {{1, 0, "0000"}, {2, 0, "0042"}}},
      {"left of column G, type 2", 1, 2, 1, 0, "20240001", {{26, 0, "2024"}, {27, 0, "0001"}}},
      {"not printed", 0, 0, 0, 567, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page = &slipfix::installPage();
    resetDriver();
    Gbl_PrtFont.DenpyoNoPos = c.pos;
    Gbl_DenpyoNoKind = c.kind;
    Typ_DenpyoHead h;
    h.DenpyoNo = Currency::fromUnits(c.number);
    h.DenpyoNoText = c.text;
    const DenpyoLines lines{};
    EXPECT_TRUE(c.form == 0 ? Fnc_PrintDenpyoType1(h, lines, 0) : Fnc_PrintDenpyoType2(h, lines, 0));
    const Cells got = page->documents.empty() ? Cells{} : cellsOf(page->documents[0].pages.at(0));
    EXPECT_EQ(got, cellsFor(c.cells));
  }
}

TEST_F(Driver, OwnNumberThatIsNoNumberAbandonsTheSlip) {
  Typ_DenpyoHead h = slip(0);
  h.DenpyoNoText = "AB-12";
  const std::int32_t rec = folder.putSlip(h, {});
  slipfix::Settings s;
  s.font.DenpyoNoPos = 1;
  folder.put(0, s);
  Gbl_DenpyoNoKind = 1;
  ASSERT_TRUE(Fnc_LoadPrintInfo(0));
  ASSERT_TRUE(Fnc_PrinterReady());
  EXPECT_FALSE(Fnc_PrintDenpyo(rec));
  // What came before the own number was sent; the rest of the slip was not, the page not ended.
  ASSERT_EQ(page->documents.size(), 1u);
  EXPECT_EQ(page->documents[0].pages.at(0).texts.size(), 2u);  // "A0" of row 0
  EXPECT_TRUE(page->documentOpen());
  EXPECT_EQ(Gbl_DotPageNo, 1);
}

TEST(OwnDenpyoNoText, ReadsTheNumberAndPadsToEightDigits) {
  struct Case {
    std::int16_t kind;
    std::int64_t raw;  // DenpyoNo x 10,000
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {0, 567 * 10000LL, "", "00000567"},
      {0, 0, "", "00000000"},
      {0, 123456789 * 10000LL, "", "123456789"},
      {0, 25000, "", "00000003"},  // 2.5 rounds away from zero
      {0, -5 * 10000LL, "", "-00000005"},
      {1, 0, " 1234 ", "00001234"},
      {3, 0, "12,345", "00012345"},
      {1, 0, "", std::nullopt},
      {1, 0, "12A4", std::nullopt},
  };
  for (const Case& c : cases) {
    Gbl_DenpyoNoKind = c.kind;
    Typ_DenpyoHead h;
    h.DenpyoNo = Currency{c.raw};
    h.DenpyoNoText = c.text;
    EXPECT_EQ(Fnc_OwnDenpyoNoText(h), c.want) << c.raw << " '" << c.text << "'";
  }
  Gbl_DenpyoNoKind = 0;
}

}  // namespace
