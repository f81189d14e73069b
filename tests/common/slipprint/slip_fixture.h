#pragma once
// A program folder whose KANRI2 holds print settings for both slip types and whose slip files hold
// slips written by the test, opened as a program opens them; and a reader that turns what a
// recording page received back into grid cells.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/slipprint/dotprint.h"
#include "platform/core/sjis.h"
#include "platform/print/recording_page.h"
#include "tests/common/foundation/data_folder_fixture.h"

namespace slipfix {

inline const std::string kPrinter = "Office Printer";

// Settings of one slip type as a test wants them; written whole to KANRI2.
struct Settings {
  std::string printer = kPrinter;
  Typ_PrintFont font = defaultFont();
  Typ_PrintCoord coord = noShift();

  static Typ_PrintFont defaultFont() {
    Typ_PrintFont f;
    f.FontName = "ＭＳ 明朝";
    f.FontSize = 11.0f;
    f.PaperWidth = 11;
    f.PaperHeight = 5;
    return f;
  }
  static Typ_PrintCoord noShift() {
    Typ_PrintCoord c;
    c.Offset.fill(Typ_PrintCoord::kNoShift);
    return c;
  }
};

class Folder {
 public:
  Folder() {
    Typ_Kanri jisya;
    jisya.Name = {"自社商事", "東京都中央区", "03-1234-5678"};
    data.putKanri(KanriRec_Jisya, jisya);
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_TRUE(Fnc_OpenDenpyoFiles());
    put(0, Settings{});
    put(1, Settings{});
  }

  // Writes the settings of slip type 0 (KANRI2 records 2-4) or 1 (records 5-7).
  void put(int slipType, const Settings& s) const {
    const std::int32_t base = slipType == 0 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2;
    Typ_PrintText printer;
    printer.Text = s.printer;
    EXPECT_TRUE(Fnc_WritePrintText(base, printer, kFileKanri2));
    EXPECT_TRUE(Fnc_WritePrintFont(base + 1, s.font, kFileKanri2));
    EXPECT_TRUE(Fnc_WritePrintCoord(base + 2, s.coord, kFileKanri2));
  }

  // Writes a slip header with its lines as records; returns the header's record number.
  std::int32_t putSlip(Typ_DenpyoHead head, const std::vector<Typ_DenpyoMeisai>& lines) {
    const std::int32_t recNo = nextHead_++;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::int32_t lineRec = nextLine_++;
      EXPECT_TRUE(records::writeAt(SLOT_DMEISAI, lineRec, lines[i]));
      head.MeisaiRecNo[i] = lineRec;
    }
    EXPECT_TRUE(records::writeAt(SLOT_DHEAD, recNo, head));
    return recNo;
  }

  testsupport::DataFolder data;

 private:
  std::int32_t nextHead_ = 1, nextLine_ = 1;
};

// A recording page with the fixture's printer (and one more), 11 x 5 inch paper, no border.
inline plat::RecordingPage& installPage(plat::RecordingPage::Setup setup = {}) {
  setup.printers = {"Other Printer", kPrinter};
  setup.defaultPrinter = "Other Printer";
  setup.paperWidth = 11;
  setup.paperHeight = 5;
  return plat::installRecordingPage(setup);
}

// One character a cell: (row, column) -> character, read back from a page's texts with the grid of
// 10 columns and 6 rows to the inch whose cell (0, 0) lies leftMm / topMm from the corner. A text
// that does not sit exactly on a cell is kept under row -1 so that a comparison fails.
using Cells = std::map<std::pair<int, int>, std::string>;
inline Cells cellsOf(const plat::RecordedPageContent& page, double leftMm = 0, double topMm = 0) {
  Cells cells;
  for (const auto& t : page.texts) {
    const double col = (t.x - leftMm * kDotInchPerMm) * 10, row = (t.y - topMm * kDotInchPerMm) * 6;
    const bool onGrid = std::abs(col - std::round(col)) < 1e-6 && std::abs(row - std::round(row)) < 1e-6;
    const std::pair<int, int> at = onGrid ? std::pair{int(std::lround(row)), int(std::lround(col))}
                                          : std::pair{-1, int(cells.size())};
    cells[at] += t.text;
  }
  return cells;
}

// The cells a text takes from (row, col): one per character, two for a double-byte one; blanks take
// their cells without being printed.
struct Expect {
  int row, col;
  std::string text;
};
inline Cells cellsFor(const std::vector<Expect>& fields) {
  Cells cells;
  for (const auto& f : fields) {
    int col = f.col;
    for (std::size_t i = 0; i < f.text.size();) {
      const unsigned char c = static_cast<unsigned char>(f.text[i]);
      const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      const std::string ch = f.text.substr(i, n);
      i += n;
      if (ch != " " && ch != "\u3000") cells[{f.row, col}] += ch;
      col += plat::sjis::byteLength(ch) == 1 ? 1 : 2;
    }
  }
  return cells;
}

}  // namespace slipfix
