#include "export/hemsquay/slip_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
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

// The value is filled in place: the block's strings keep their room from row to row, so that the
// 52 columns of a line make no new strings.
void setText(XlsValue& v, std::string_view t) {
  v.kind = XlsValue::Kind::Text;
  v.number = 0;
  v.text.assign(t);
}

void setValue(XlsValue& v, const XlsValue& x) {
  v.kind = x.kind;
  v.number = x.number;
  v.text.assign(x.text);
}

// A field as Fnc_CutAtNulAndTrim(field, 1) gives it, without making a string of it: up to the
// first NUL, without the blanks at both ends.
std::string_view trimmed(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  const std::size_t b = field.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return field.substr(b, field.find_last_not_of(' ') - b + 1);
}

template <std::size_t N>
void setJoined(XlsValue& v, const std::array<codec::Text, N>& parts) {
  setText(v, {});
  for (const auto& p : parts) v.text += trimmed(p);
}

// The byte where character k of a UTF-8 text starts (the text's length past its end), a character
// being as long as its first byte says.
std::size_t characterAt(std::string_view s, std::size_t k) {
  std::size_t i = 0;
  for (; k > 0 && i < s.size(); --k) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  }
  return std::min(i, s.size());
}

void appendCharacters(std::string& out, std::string_view s, std::size_t from, std::size_t count) {
  const std::size_t b = characterAt(s, from);
  out.append(s.substr(b, characterAt(s, from + count) - b));
}

// yyyy/mm/dd from the stored yyyymmdd, whatever the field holds.
void setDate(XlsValue& v, std::string_view stored) {
  if (std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // The usual case: every character a byte.
    const std::size_t n = stored.size();
    auto part = [&](std::size_t from, std::size_t count) { return stored.substr(std::min(from, n), count); };
    setText(v, part(0, 4));
    v.text += '/';
    v.text += part(4, 2);
    v.text += '/';
    v.text += n >= 2 ? part(n - 2, 2) : stored;
    return;
  }
  std::size_t n = 0;
  while (characterAt(stored, n) < stored.size()) ++n;
  setText(v, {});
  appendCharacters(v.text, stored, 0, 4);
  v.text += '/';
  appendCharacters(v.text, stored, 4, 2);
  v.text += '/';
  if (n >= 2) appendCharacters(v.text, stored, n - 2, 2);
  else appendCharacters(v.text, stored, 0, n);
}

// A corrected quantity (tenths) when its text reads as a number that fits a 32-bit count.
std::optional<double> correctedQuantity(const std::string& stored) {
  double v = 0;
  if (!readsAsNumber(trimmed(stored), v)) return std::nullopt;
  const double whole = std::nearbyint(v);
  if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return whole / 10.0;
}

std::optional<double> correctedAmount(const std::string& stored) {
  const std::optional<Currency> c = currencyOf(trimmed(stored));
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

void setSlipKind(XlsValue& v, const Typ_DenpyoHead& h) {
  setText(v, {});
  if (h.Flag[1] != 0) return;
  static const char* kTypes[] = {"1型", "2型", "3型", "4型"};
  v.text += "ターンアラウンド";
  if (h.Flag[2] < 4) v.text += kTypes[h.Flag[2]];
}

void setColumn(XlsValue& v, int code, const Typ_DenpyoHead& h, const Typ_DenpyoMeisai& m, bool oneColumn) {
  switch (code) {
    case 1:
      if (Gbl_DenpyoNoKind == 0) return setValue(v, XlsValue::ofCurrency(units(h.DenpyoNo)));
      return setText(v, h.DenpyoNoText);
    case 2: return setJoined(v, h.ColA);
    case 3: return setJoined(v, h.ColB);
    case 4: return setJoined(v, h.ColC);
    case 5: return setJoined(v, h.ColD);
    case 6:
      setText(v, h.TeiseiKubun[0] != 0 ? "有" : "");
      if (h.TeiseiKubun[1] != 0) v.text += "無";
      return;
    case 7: return setDate(v, h.JitsuNouhinDate);
    case 8: return setJoined(v, h.ColE);
    case 9: return setText(v, h.CompanyName);
    case 10: return setText(v, h.ShopName);
    case 11: return setText(v, h.ShopCode);
    case 12: return setText(v, h.BunruiCode);
    case 13: return setText(v, h.DenpyoKubun);
    case 14: return setText(v, h.AiteDenpyoNo);
    case 15: return setText(v, h.TorihikisakiCode);
    case 16: return setDate(v, h.HacchuDate);
    case 17: return setDate(v, h.NouhinDate);
    case 18: return setText(v, h.Bin);
    case 19: return setText(v, m.Hinmei);
    case 20: return setText(v, m.Kikaku);
    case 21: return setText(v, m.SyouhinCodeUpper);
    case 22: return setText(v, m.SyouhinCodeLower);
    case 23: return setText(v, m.Iro);
    case 24: return setValue(v, XlsValue::ofNumber(m.Irisu / 10.0));
    case 25: return setText(v, m.Size);
    case 26: return setValue(v, XlsValue::ofNumber(m.CaseSu / 10.0));
    case 27: return setText(v, m.Tani);
    case 28: {
      const std::optional<double> q = correctedQuantity(m.SuryoTeisei);
      return setValue(v, q ? XlsValue::ofNumber(*q) : XlsValue::empty());
    }
    case 29: return setValue(v, quantityColumn(m.Suryo, m.SuryoTeisei, oneColumn));
    case 30: return setText(v, m.Hikiai);
    case 31: return setText(v, m.Kubun);
    case 32: return setValue(v, XlsValue::ofCurrency(units(m.GenTanka) / 100.0));
    case 33: return setValue(v, correctedOrEmpty(correctedAmount(m.GenkaKingakuTeisei)));
    case 34: return setValue(v, amountColumn(m.GenkaKingaku, m.GenkaKingakuTeisei, oneColumn));
    case 35: return setValue(v, XlsValue::ofCurrency(units(m.BaiTanka)));
    case 36: return setValue(v, correctedOrEmpty(correctedAmount(m.BaikaKingakuTeisei)));
    case 37: return setValue(v, amountColumn(m.BaikaKingaku, m.BaikaKingakuTeisei, oneColumn));
    case 38: return setJoined(v, h.ColF);
    case 39: return setJoined(v, h.ColG);
    case 40: return setJoined(v, h.ColH);
    case 41: return setJoined(v, h.ColI);
    case 42: return setJoined(v, h.ColJ);
    case 43: return setJoined(v, h.ColK);
    case 44: return setJoined(v, h.ColL);
    case 45: return setValue(v, quantityColumn(h.TotalQty, h.TotalQtyTeisei, oneColumn));
    case 46: {
      const std::optional<double> q = correctedQuantity(h.TotalQtyTeisei);
      return setValue(v, q ? XlsValue::ofNumber(*q) : XlsValue::empty());
    }
    case 47: return setValue(v, amountColumn(h.TotalGenka, h.TotalGenkaTeisei, oneColumn));
    case 48: return setValue(v, correctedOrEmpty(correctedAmount(h.TotalGenkaTeisei)));
    case 49: return setValue(v, amountColumn(h.TotalBaika, h.TotalBaikaTeisei, oneColumn));
    case 50: return setValue(v, correctedOrEmpty(correctedAmount(h.TotalBaikaTeisei)));
    case 51: return setSlipKind(v, h);
    case 52: return setDate(v, h.SeikyuDate);
    default: return setValue(v, XlsValue::empty());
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
  const Typ_DenpyoHead& head = e.head;
  std::int16_t count = 0;
  // The record numbers come from a search table and from the header. One past its file's end
  // (damaged keys, a damaged header) reads as a blank record: a blank header names no line and
  // would put no row, a blank line an empty row, and the sheet would pass for the whole range.
  if (!e.headsHeld(recNo) || !Fnc_ReadLiveDenpyo(recNo, e.head, e.lines, count, &e.linesHeld)) return false;
  // The lines its line record numbers name, in their order (a saved slip holds them packed).
  const NamedLines present(head, e.lines);
  const bool oneColumn = e.Gbl_XlsOut.Item[0] == 0;
  const std::int64_t totalLines = total.raw / Currency::kScale;
  XlsWriter& w = e.w;
  bool ok = true;
  for (const Typ_DenpyoMeisai* line : present) {
    // A block starts right under the rows already put: a total that named an earlier row the last
    // one (a stored line count below the slip's lines) must not leave blank rows in the sheet.
    if (w.Gbl_XlsBufferRow == 0) w.Gbl_XlsNextRow = 2 + e.rowsPut;
    for (std::size_t i = 0; i < w.Gbl_XlsItem.size(); ++i)
      setColumn(w.rowValue(static_cast<int>(i)), lineCode(w.Gbl_XlsItem[i], unit), head, *line, oneColumn);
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
