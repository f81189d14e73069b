#include "invoice/default_layout.h"

#include "common/foundation/fileio.h"
#include "common/foundation/slots.h"
#include "invoice/layout_journal.h"

namespace invoice {

namespace {
constexpr int G = kGothic, M = kMincho;
constexpr bool Y = true, N = false;
constexpr std::int32_t kGrey = 0xCCCCCC;
}  // namespace

constexpr std::array<DefaultItem, 57> kDefaultItems{{
    {0, M, 18, Y, N, Y, 60, 1, "ご請求書", Y},
    {1, G, 11, N, N, Y, 80, 3, "YYYY 年 MM 月 DD 日", Y},
    {2, M, 11, N, Y, Y, 91, 1, "頁№ @@@", Y},
    {3, G, 11, N, N, Y, 75, 5, "", N},
    {4, G, 11, N, N, Y, 75, 6, "", N},
    {5, G, 11, N, N, Y, 75, 7, "", N},
    {6, G, 11, N, N, Y, 83, 8, "", N},
    {7, G, 11, N, N, Y, 83, 9, "", N},
    {8, G, 11, N, N, Y, 61, 13, "", N},
    {9, G, 11, N, N, Y, 61, 14, "", N},
    {10, G, 11, N, N, N, 0, 0, "", N},
    {11, G, 11, N, N, N, 0, 0, "", N},
    {12, G, 11, N, N, N, 0, 0, "", N},
    {13, M, 11, N, N, Y, 9, 13, "", N},
    {14, M, 11, N, N, Y, 9, 14, "", N},
    {15, G, 11, N, N, N, 0, 0, "", N},
    {16, G, 11, N, N, N, 0, 0, "", N},
    {17, M, 11, N, N, Y, 9, 18.5f, "", N},
    {50, M, 11, N, N, Y, 10, 4, "〒", Y},
    {51, M, 11, N, N, Y, 10, 6, "", N},
    {52, M, 11, N, N, Y, 10, 7, "", N},
    {53, M, 11, Y, Y, Y, 10, 9, " 様", Y},
    {100, G, 11, N, N, Y, 10, 16.75f, "前回請求額", Y},
    {101, G, 11, N, N, Y, 23, 16.75f, "御入金額", Y},
    {102, G, 11, N, N, Y, 35, 16.75f, "繰越金額", Y},
    {103, G, 11, N, N, Y, 47, 16.75f, "今回金額", Y},
    {104, M, 11, N, N, Y, 45, 18.5f, "", N},
    {105, G, 11, N, N, Y, 58, 16.75f, "消費税額", Y},
    {106, M, 11, N, N, Y, 57, 18.5f, "", N},
    {107, G, 11, N, N, Y, 81, 16.75f, "今 回 御 請 求 額", Y},
    {108, M, 14, Y, N, Y, 85, 18.5f, "", N},
    {150, G, 10, N, N, Y, 10, 21.425f, "日 付", Y},
    {151, M, 10, N, N, Y, 10, 22.625f, "MM/DD", Y},
    {152, G, 10, N, N, Y, 17, 21.425f, "伝票番号", Y},
    {153, M, 10, N, N, Y, 16, 22.625f, "", N},
    {154, G, 10, N, N, Y, 27, 21.425f, "品名・規格", Y},
    {155, M, 10, N, N, Y, 27, 22.625f, "", N},
    {156, M, 10, N, N, Y, 27, 23.625f, "", N},
    {157, G, 10, N, N, N, 51, 21.425f, "商品コード", Y},
    {158, M, 10, N, N, N, 0, 0, "", N},
    {159, M, 10, N, N, N, 0, 0, "", N},
    {160, G, 10, N, N, Y, 51, 21.425f, "色/入数", Y},
    {161, M, 10, N, N, Y, 51, 22.625f, "", N},
    {162, M, 10, N, N, Y, 51, 23.625f, "", N},
    {163, G, 10, N, N, Y, 59, 21.425f, "ｻｲｽﾞ/ｹｰｽ", Y},
    {164, M, 10, N, N, Y, 60, 22.625f, "", N},
    {165, M, 10, N, N, Y, 60, 23.625f, "", N},
    {166, G, 10, N, N, Y, 67, 21.425f, "単位", Y},
    {167, M, 10, N, N, Y, 67.5f, 23.625f, "", N},
    {168, G, 10, N, N, Y, 73, 21.425f, "数 量", Y},
    {169, M, 10, N, N, Y, 72, 23.625f, "", N},
    {170, G, 10, N, N, Y, 82, 21.425f, "単  価", Y},
    {171, M, 10, N, N, Y, 80, 23.625f, "", N},
    {172, G, 10, N, N, Y, 93, 21.425f, "金  額", Y},
    {173, M, 10, N, N, Y, 90, 23.625f, "", N},
    {200, G, 11, N, N, Y, 73, 60.75f, "頁計 (御買上額)", Y},
    {201, M, 10, N, N, Y, 90, 60.75f, "", N},
}};

// A layout reaches the records of the last item and of the last item's text (the look at the layout
// files holds it to that): the standard layout writes them.
static_assert(SprintRec_Item + kDefaultItems.back().item == layout::kLastItemRecord);
static_assert([] {
  std::int32_t last = 0;
  for (const DefaultItem& d : kDefaultItems)
    if (d.hasText) last = d.item;
  return Sprint2Rec_Text + last;
}() == layout::kLastTextRecord);

namespace {
constexpr KeisenLine line(float x1, float x2, float y1, float y2, std::int16_t width, std::int16_t kind,
                          std::int32_t color = 0) {
  return KeisenLine{x1, x2, y1, y2, width, 0, kind, color};
}
}  // namespace

const std::array<KeisenLine, 29> kDefaultLines{{
    line(9, 68.5f, 17.5f, 19, 1, 2, kGrey),
    line(9, 68.5f, 17.5f, 21, 5, 0),
    line(9, 68.5f, 19, 19, 1, 0),
    line(21.5f, 32.5f, 17.5f, 21, 1, 0),
    line(44.5f, 56.5f, 17.5f, 21, 1, 0),
    line(80, 100.5f, 17.5f, 19, 1, 2, kGrey),
    line(80, 100.5f, 17.5f, 21, 5, 0),
    line(80, 100.5f, 19, 19, 1, 0),
    line(9, 100.5f, 22, 23.5f, 1, 2, kGrey),
    line(9, 100.5f, 22, 22, 5, 0),
    line(9, 9, 22, 61.5f, 5, 0),
    line(9, 85.5f, 61.5f, 61.5f, 5, 0),
    line(9, 100.5f, 22, 61.5f, 5, 0),
    line(71.5f, 100.5f, 61.5f, 63, 5, 0),
    line(89.5f, 89.5f, 61.5f, 63, 1, 0),
    line(15.5f, 26.5f, 22, 61.5f, 1, 0),
    line(50.5f, 58.5f, 22, 61.5f, 1, 0),
    line(66.5f, 71.5f, 22, 61.5f, 1, 0),
    line(79.5f, 89.5f, 22, 61.5f, 1, 0),
    line(9, 100.5f, 23.5f, 23.5f, 3, 0),
    line(9, 100.5f, 25.5f, 27.5f, 1, 0),
    line(9, 100.5f, 29.5f, 31.5f, 1, 0),
    line(9, 100.5f, 33.5f, 35.5f, 1, 0),
    line(9, 100.5f, 37.5f, 39.5f, 1, 0),
    line(9, 100.5f, 41.5f, 43.5f, 1, 0),
    line(9, 100.5f, 45.5f, 47.5f, 1, 0),
    line(9, 100.5f, 49.5f, 51.5f, 1, 0),
    line(9, 100.5f, 53.5f, 55.5f, 1, 0),
    line(9, 100.5f, 57.5f, 59.5f, 1, 0),
}};

// The company's own postal code, address, name, numbers and banks are the clerk's to enter
// (自社情報設定): until then an invoice shows the labels with blanks after them, never a made-up
// sender or words standing in for an account that a customer could take for the bank to pay into.
// The second bank line keeps the gap that sets its bank under the first one's, after the label.
const std::array<std::string_view, 15> kOwnCompanyTexts{
    "〒 ",
    "",
    "",
    "TEL:",
    "FAX:",
    "取引先銀行　",
    "　　　　　　",
    "",
    "",
    "",
    "毎度ありがとうございます｡",
    "下記の通り御請求申し上げます｡",
    "",
    "",
    "*********************    請求金額は1頁目に表示しています。          *********************",
};

Typ_SeikyuLayout defaultBaseRow() {
  Typ_SeikyuLayout r;
  r.FontName = std::string(kFontNames[kGothic]);
  r.FontSize = 12;
  r.Value[0] = 240;  // row height, twips
  r.Value[1] = 480;  // top margin
  r.Value[2] = 0;    // left margin
  r.Value[3] = 2;    // rows per detail
  r.Value[4] = 19;   // details per page
  r.Flag[0] = 0;     // the row height is Value(0), not the font's
  return r;
}

Typ_SeikyuLayout defaultBaseColumn() {
  Typ_SeikyuLayout r;
  r.FontName = std::string(kFontNames[kGothic]);
  r.FontSize = 11;
  r.Value[0] = 110;  // column width, twips
  r.Flag[0] = 0;
  for (int i = 1; i <= 6; ++i) r.Flag[static_cast<std::size_t>(i)] = 1;  // thousands separators everywhere
  return r;
}

Typ_SeikyuLayout defaultItemRecord(const DefaultItem& d) {
  Typ_SeikyuLayout r;
  r.FontName = std::string(kFontNames[static_cast<std::size_t>(d.font)]);
  r.FontSize = d.size;
  r.Bold = d.bold ? -1 : 0;
  r.Underline = d.underline ? -1 : 0;
  r.PrintOn = d.print ? -1 : 0;
  r.PosX = d.x;
  r.PosY = d.y;
  return r;
}

KeisenRecords defaultKeisenRecords() {
  KeisenRecords recs{};
  for (std::size_t i = 0; i < kDefaultLines.size(); ++i) setKeisenLine(recs, static_cast<int>(i), kDefaultLines[i]);
  recs[0].Count = static_cast<std::int16_t>(kDefaultLines.size());
  return recs;
}

const DefaultItem* findDefaultItem(int item) {
  for (const DefaultItem& d : kDefaultItems)
    if (d.item == item) return &d;
  return nullptr;
}

}  // namespace invoice

namespace {

// Every record of the standard layout, staged by the caller's journal.
bool writeStandardLayout() {
  using namespace invoice;
  bool ok = true;
  const KeisenRecords keisen = defaultKeisenRecords();
  for (int k = 0; k < kKeisenRecords && ok; ++k)
    ok = Fnc_WriteSeikyuKeisen(SprintRec_Keisen + k, keisen[static_cast<std::size_t>(k)]);
  ok = ok && Fnc_WriteSeikyuLayout(SprintRec_BaseRow, defaultBaseRow());
  ok = ok && Fnc_WriteSeikyuLayout(SprintRec_BaseColumn, defaultBaseColumn());
  for (const DefaultItem& d : kDefaultItems) {
    if (!ok) break;
    Typ_PrintText text;
    text.Text = std::string(d.text);
    ok = Fnc_WriteSeikyuLayout(SprintRec_Item + d.item, defaultItemRecord(d)) &&
         Fnc_WriteSeikyuText(Sprint2Rec_Text + d.item, text);
  }
  for (std::size_t i = 0; i < kOwnCompanyTexts.size() && ok; ++i) {
    Typ_PrintText text;
    text.Text = std::string(kOwnCompanyTexts[i]);
    ok = Fnc_WriteSeikyuText(kOwnCompanyFirstRecord + static_cast<std::int32_t>(i), text);
  }
  return ok;
}

}  // namespace

bool Fnc_SeikyuLayoutFileInit() {
  using namespace invoice;
  plat::RecordFile* sprint = fileOf(Gbl_FileNo[SLOT_SPRINT]);
  if (!sprint || !fileOf(Gbl_FileNo[SLOT_SPRINT2])) return false;
  const std::int64_t length = sprint->size();
  if (length < 0) return false;
  if (!layout::noLayoutYet(length)) return true;
  // One change through the layout journal: a start stopped half-way leaves SPRINT empty, and the
  // next start writes the whole layout.
  return writeLayout([&] {
    // Another Vellisca of this PC may have written it meanwhile (staged reads see the files).
    if (!layout::noLayoutYet(sprint->size())) return true;
    return writeStandardLayout();
  });
}
