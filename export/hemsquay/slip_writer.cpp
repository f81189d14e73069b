#include "export/hemsquay/slip_writer.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_slip.h"
#include "export/column_patterns.h"

namespace xls {

namespace {

// Headings and formats of the per-line codes 1 to 52; a per-slip code maps onto them.
struct ColumnDef {
  const char* heading;
  const char* format;
};
constexpr ColumnDef kLineColumns[kSlipLineColumns] = {
    {"自社伝票№", ""},  // format by allocation kind
    {"A欄", "@"},
    {"B欄", "@"},
    {"C欄", "@"},
    {"D欄", "@"},
    {"訂正区分", "@"},
    {"実納品日", ""},
    {"E欄", "@"},
    {"社名", "@"},
    {"店名", "@"},
    {"社・店コード", "@"},
    {"分類コード", "@"},
    {"伝票区分", "@"},
    {"伝票番号", "@"},
    {"取引先コード", "@"},
    {"発注日", ""},
    {"納品日", ""},
    {"便", "@"},
    {"品名", "@"},
    {"規格", "@"},
    {"商品コード1", "@"},
    {"商品コード2", "@"},
    {"色", "@"},
    {"入り数", ""},
    {"サイズ", "@"},
    {"ケース", ""},
    {"単位", "@"},
    {"訂正数量", ""},
    {"数量", ""},
    {"引合", "@"},
    {"区分", "@"},
    {"原単価", kFormatYen},
    {"訂正原価金額", ""},
    {"原価金額", ""},
    {"売単価", ""},
    {"訂正売価金額", ""},
    {"売価金額", ""},
    {"F欄", "@"},
    {"G欄", "@"},
    {"H欄", "@"},
    {"I欄", "@"},
    {"J欄", "@"},
    {"K欄", "@"},
    {"L欄", "@"},
    {"合計数量", ""},
    {"合計訂正数量", ""},
    {"原価金額合計", ""},
    {"訂正後原価金額合計", ""},
    {"売価金額合計", ""},
    {"訂正後売価金額合計", ""},
    {"伝票種類", ""},
    {"請求日", ""},
};

// The per-line code a code of the unit stands for (0: none): per slip, 1 to 18 are the header
// columns and 19 to 33 the per-line 38 to 52.
int lineCode(int code, int unit) {
  if (unit == 1) {
    if (code >= 1 && code <= 18) return code;
    if (code >= 19 && code <= kSlipDenpyoColumns) return code + 19;
    return 0;
  }
  return code >= 1 && code <= kSlipLineColumns ? code : 0;
}

template <std::size_t N>
std::string joined(const std::array<codec::Text, N>& parts) {
  std::string s;
  for (const auto& p : parts) s += Fnc_CutAtNulAndTrim(p, 1);
  return s;
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// yyyy/mm/dd from the stored yyyymmdd, whatever the field holds.
std::string dateText(const std::string& stored) {
  const std::vector<std::string> ch = characters(stored);
  auto span = [&](std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = from; i < from + count && i < ch.size(); ++i) s += ch[i];
    return s;
  };
  const std::size_t n = ch.size();
  return span(0, 4) + "/" + span(4, 2) + "/" + (n >= 2 ? span(n - 2, 2) : span(0, n));
}

// A corrected quantity (tenths) when its text reads as a number that fits a 32-bit count.
std::optional<double> correctedQuantity(const std::string& stored) {
  double v = 0;
  if (!readsAsNumber(Fnc_CutAtNulAndTrim(stored, 1), v)) return std::nullopt;
  const double whole = std::nearbyint(v);
  if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return whole / 10.0;
}

std::optional<double> correctedAmount(const std::string& stored) {
  const std::optional<Currency> c = currencyOf(Fnc_CutAtNulAndTrim(stored, 1));
  if (!c) return std::nullopt;
  return static_cast<double>(c->raw) / Currency::kScale;
}

double units(const Currency& c) { return static_cast<double>(c.raw) / Currency::kScale; }

XlsValue correctedOrEmpty(const std::optional<double>& v) { return v ? XlsValue::ofCurrency(*v) : XlsValue::empty(); }

// The value before correction, or in the one-column setting the corrected one where it is a
// number (a corrected text that is no number leaves the value as saved).
XlsValue amountColumn(const Currency& saved, const std::string& corrected, bool oneColumn) {
  if (oneColumn)
    if (std::optional<double> c = correctedAmount(corrected)) return XlsValue::ofCurrency(*c);
  return XlsValue::ofCurrency(units(saved));
}

XlsValue quantityColumn(std::int32_t saved, const std::string& corrected, bool oneColumn) {
  if (oneColumn)
    if (std::optional<double> c = correctedQuantity(corrected)) return XlsValue::ofNumber(*c);
  return XlsValue::ofNumber(saved / 10.0);
}

XlsValue slipKind(const Typ_DenpyoHead& h) {
  if (h.Flag[1] != 0) return XlsValue::ofText("");
  static const char* kTypes[] = {"1型", "2型", "3型", "4型"};
  return XlsValue::ofText(std::string("ターンアラウンド") + (h.Flag[2] < 4 ? kTypes[h.Flag[2]] : ""));
}

XlsValue valueOf(int code, const Typ_DenpyoHead& h, const Typ_DenpyoMeisai& m, bool oneColumn) {
  switch (code) {
    case 1:
      return Gbl_DenpyoNoKind == 0 ? XlsValue::ofCurrency(units(h.DenpyoNo)) : XlsValue::ofText(h.DenpyoNoText);
    case 2: return XlsValue::ofText(joined(h.ColA));
    case 3: return XlsValue::ofText(joined(h.ColB));
    case 4: return XlsValue::ofText(joined(h.ColC));
    case 5: return XlsValue::ofText(joined(h.ColD));
    case 6:
      return XlsValue::ofText(std::string(h.TeiseiKubun[0] != 0 ? "有" : "") + (h.TeiseiKubun[1] != 0 ? "無" : ""));
    case 7: return XlsValue::ofText(dateText(h.JitsuNouhinDate));
    case 8: return XlsValue::ofText(joined(h.ColE));
    case 9: return XlsValue::ofText(h.CompanyName);
    case 10: return XlsValue::ofText(h.ShopName);
    case 11: return XlsValue::ofText(h.ShopCode);
    case 12: return XlsValue::ofText(h.BunruiCode);
    case 13: return XlsValue::ofText(h.DenpyoKubun);
    case 14: return XlsValue::ofText(h.AiteDenpyoNo);
    case 15: return XlsValue::ofText(h.TorihikisakiCode);
    case 16: return XlsValue::ofText(dateText(h.HacchuDate));
    case 17: return XlsValue::ofText(dateText(h.NouhinDate));
    case 18: return XlsValue::ofText(h.Bin);
    case 19: return XlsValue::ofText(m.Hinmei);
    case 20: return XlsValue::ofText(m.Kikaku);
    case 21: return XlsValue::ofText(m.SyouhinCodeUpper);
    case 22: return XlsValue::ofText(m.SyouhinCodeLower);
    case 23: return XlsValue::ofText(m.Iro);
    case 24: return XlsValue::ofNumber(m.Irisu / 10.0);
    case 25: return XlsValue::ofText(m.Size);
    case 26: return XlsValue::ofNumber(m.CaseSu / 10.0);
    case 27: return XlsValue::ofText(m.Tani);
    case 28: {
      const std::optional<double> q = correctedQuantity(m.SuryoTeisei);
      return q ? XlsValue::ofNumber(*q) : XlsValue::empty();
    }
    case 29: return quantityColumn(m.Suryo, m.SuryoTeisei, oneColumn);
    case 30: return XlsValue::ofText(m.Hikiai);
    case 31: return XlsValue::ofText(m.Kubun);
    case 32: return XlsValue::ofCurrency(units(m.GenTanka) / 100.0);
    case 33: return correctedOrEmpty(correctedAmount(m.GenkaKingakuTeisei));
    case 34: return amountColumn(m.GenkaKingaku, m.GenkaKingakuTeisei, oneColumn);
    case 35: return XlsValue::ofCurrency(units(m.BaiTanka));
    case 36: return correctedOrEmpty(correctedAmount(m.BaikaKingakuTeisei));
    case 37: return amountColumn(m.BaikaKingaku, m.BaikaKingakuTeisei, oneColumn);
    case 38: return XlsValue::ofText(joined(h.ColF));
    case 39: return XlsValue::ofText(joined(h.ColG));
    case 40: return XlsValue::ofText(joined(h.ColH));
    case 41: return XlsValue::ofText(joined(h.ColI));
    case 42: return XlsValue::ofText(joined(h.ColJ));
    case 43: return XlsValue::ofText(joined(h.ColK));
    case 44: return XlsValue::ofText(joined(h.ColL));
    case 45: return quantityColumn(h.TotalQty, h.TotalQtyTeisei, oneColumn);
    case 46: {
      const std::optional<double> q = correctedQuantity(h.TotalQtyTeisei);
      return q ? XlsValue::ofNumber(*q) : XlsValue::empty();
    }
    case 47: return amountColumn(h.TotalGenka, h.TotalGenkaTeisei, oneColumn);
    case 48: return correctedOrEmpty(correctedAmount(h.TotalGenkaTeisei));
    case 49: return amountColumn(h.TotalBaika, h.TotalBaikaTeisei, oneColumn);
    case 50: return correctedOrEmpty(correctedAmount(h.TotalBaikaTeisei));
    case 51: return slipKind(h);
    case 52: return XlsValue::ofText(dateText(h.SeikyuDate));
    default: return XlsValue::empty();
  }
}

}  // namespace

XlsColumn slipColumn(int code, int unit) {
  const int c = lineCode(code, unit);
  if (c == 0) return {};
  if (c == 1) return {kLineColumns[0].heading, Gbl_DenpyoNoKind == 0 ? kFormatWhole : kFormatText};
  return {kLineColumns[c - 1].heading, kLineColumns[c - 1].format};
}

bool Fnc_DenpyoXlsOpen(SlipXlsExport& e, const std::string& sheetName, int pattern, int unit) {
  const PatternKind kind = unit == 1 ? PatternKind::SlipDenpyo : PatternKind::SlipLine;
  Typ_Kanri rec;
  e.Gbl_XlsOut = Typ_Kanri{};
  e.rowsPut = 0;
  // Without the corrected-value setting the columns could be written in the other form than the
  // clerk chose: a settings file that cannot be read fails the export instead.
  if (!Fnc_ReadKanri(patternKind(kind).records[pattern == 1 ? 1 : 0], rec, kFileKanri2) ||
      !Fnc_ReadKanri(Kanri2Rec_XlsOut, e.Gbl_XlsOut, kFileKanri2))
    return false;
  // The list as stored, up to the first 0: a code outside the unit's list keeps its empty column,
  // so the clerk's other columns stay where the pattern puts them.
  e.w.Gbl_XlsItem.clear();
  for (std::uint8_t c : rec.Item) {
    if (c == 0) break;
    e.w.Gbl_XlsItem.push_back(c);
  }
  std::vector<XlsColumn> columns;
  for (int c : e.w.Gbl_XlsItem) columns.push_back(slipColumn(c, unit));
  return e.w.start(sheetName, std::move(columns));
}

bool Fnc_DenpyoXlsPutDenpyo(SlipXlsExport& e, std::int32_t recNo, Currency total, int unit) {
  Typ_DenpyoHead head;
  DenpyoLines lines;
  std::int16_t count = 0;
  if (!Fnc_ReadDenpyo(recNo, head, lines, count)) return false;
  // The lines its line record numbers name, in their order (a saved slip holds them packed).
  std::vector<const Typ_DenpyoMeisai*> present;
  for (int k = 0; k < Typ_DenpyoHead::kMaxLines; ++k)
    if (head.MeisaiRecNo[static_cast<std::size_t>(k)] != 0) present.push_back(&lines[static_cast<std::size_t>(k)]);
  const bool oneColumn = e.Gbl_XlsOut.Item[0] == 0;
  const std::int64_t totalLines = total.raw / Currency::kScale;
  XlsWriter& w = e.w;
  bool ok = true;
  for (const Typ_DenpyoMeisai* line : present) {
    // A block starts right under the rows already put: a total that named an earlier row the last
    // one (a stored line count below the slip's lines) must not leave blank rows in the sheet.
    if (w.Gbl_XlsBufferRow == 0) w.Gbl_XlsNextRow = 2 + e.rowsPut;
    for (std::size_t i = 0; i < w.Gbl_XlsItem.size(); ++i)
      w.put(static_cast<int>(i), valueOf(lineCode(w.Gbl_XlsItem[i], unit), head, *line, oneColumn));
    w.Gbl_XlsDoneCount += unit == 1 ? static_cast<std::int32_t>(present.size()) : 1;
    ++e.rowsPut;
    ok = w.rowComplete(w.Gbl_XlsDoneCount == totalLines) && ok;
    if (unit == 1) break;
  }
  return ok;
}

bool finishSlipRows(SlipXlsExport& e) {
  return e.w.writeHeldRows() && e.w.fitColumns();
}

}  // namespace xls
