/*
 * Writes customer and product ledger records as worksheet rows whose columns follow a stored
 * pattern. An open call turns the pattern record into a list of codes kept in the writer and a
 * heading for each; every later row call walks the same list, so a code's place in it is its
 * column. The caller opens first, then puts the records one by one, flagging the final one so that
 * the held block is written, and last fits and shows the workbook. The two record checks are
 * shared by all exports of their ledger and are reset at each open.
 */
#include "export/ledger_writers.h"

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "export/column_patterns.h"

namespace xls {

namespace {

// The quoted sign is literal text in an Excel format, so a rate of 10 shows as 10%; a bare % would
// multiply by 100 and show 1000%.
constexpr const char* kTaxRateFormat = "0\"%\"";

std::string trimmed(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }

// The second trim is for the space left over when one of the two parts is blank.
std::string joined(const std::string& a, const std::string& b) {
  return Fnc_CutAtNulAndTrim(trimmed(a) + " " + trimmed(b), 1);
}

double currencyValue(const Currency& c) { return static_cast<double>(c.raw) / Currency::kScale; }

XlsValue textOrEmpty(const char* text) { return text ? XlsValue::ofText(text) : XlsValue::empty(); }

// Null for a value outside the list, which textOrEmpty turns into an empty cell: with three texts,
// 2 gives the third and 3 gives null. The pointer returned is to a string literal, so it outlives
// the list.
const char* pick(int value, std::initializer_list<const char*> texts) {
  return value >= 0 && value < static_cast<int>(texts.size()) ? texts.begin()[value] : nullptr;
}

// The list as stored, up to the first 0 (at most 100): a code outside the table keeps its column,
// empty, so the clerk's other columns stay where the pattern puts them.
std::vector<int> storedCodes(const Typ_Kanri& rec) {
  std::vector<int> codes;
  for (std::uint8_t c : rec.Item) {
    if (c == 0) break;
    codes.push_back(c);
  }
  return codes;
}

// Whether the ledger's files hold the records the search names, their lengths asked once for an
// export rather than once a row (one export at a time).
RunHolds customersHeld{[](std::int32_t n) { return ledgerHoldsRecord(KanriRec_Tokuisaki, n); }};
RunHolds productsHeld{[](std::int32_t n) { return ledgerHoldsRecord(KanriRec_Syouhin, n); }};

// The check is forgotten first because it lives as long as the program and would otherwise carry
// over what an earlier export found. Any pattern other than 1 is taken as 0. The codes and the
// columns are built in the same order and must stay parallel, since the row functions use the
// code's index as the column number.
bool openLedgerExport(XlsWriter& w, const std::string& sheetName, int pattern, PatternKind kind,
                      XlsColumn (*column)(int)) {
  (kind == PatternKind::Customer ? customersHeld : productsHeld).forget();
  Typ_Kanri rec;
  const std::int32_t recNo = patternKind(kind).records[pattern == 1 ? 1 : 0];
  if (!Fnc_ReadKanri(recNo, rec, kFileKanri2)) return false;
  w.Gbl_XlsItem = storedCodes(rec);
  std::vector<XlsColumn> columns;
  for (int c : w.Gbl_XlsItem) columns.push_back(column(c));
  return w.start(sheetName, std::move(columns));
}

// The block rule of the ledger exports; a record that could not be read adds no row, but the
// rows already held still reach the sheet.
bool finishRow(XlsWriter& w, bool read, bool last) {
  // An unread record gives false even when the held rows were written, so the caller still learns
  // that the export failed.
  if (read) return w.rowComplete(last);
  if (last) w.writeHeldRows();
  return false;
}

}  // namespace

// Code n is entry n - 1, and the order must match the cases of Fnc_TokuisakiXlsPutRow. The format
// "@" makes Excel keep a value as text, so codes such as 0012 hold their leading zeros.
XlsColumn customerColumn(int code) {
  static const XlsColumn kColumns[] = {
      {"得意先№", "@"}, {"社名", "@"},     {"店名", "@"},       {"店コード", "@"},     {"分類コード", "@"},
      {"伝票区分", "@"}, {"取引先コード", "@"}, {"伝票種類", "@"}, {"郵便番号", "@"},    {"住所", "@"},
      {"電話(1)", "@"},  {"電話(2)", "@"},  {"FAX", "@"},        {"請求書名称", "@"},   {"〆日", ""},
      {"請求月", "@"},   {"請求日", ""},     {"消費税", "@"},    {"請求消費税率", kTaxRateFormat},
      {"請求書金額", "@"}, {"請求書控え", "@"}, {"備考", "@"},
  };
  return code >= 1 && code <= 22 ? kColumns[code - 1] : XlsColumn{};
}

// The order must match the cases of Fnc_SyohinXlsPutRow.
XlsColumn productColumn(int code) {
  static const XlsColumn kColumns[] = {
      {"商品№", "@"}, {"品名", "@"}, {"規格", "@"},  {"商品コード1", "@"}, {"商品コード2", "@"}, {"色", "@"},
      {"入り数", ""},  {"サイズ", "@"}, {"単位", "@"}, {"原単価", kFormatYen},  {"売単価", ""},
  };
  return code >= 1 && code <= 11 ? kColumns[code - 1] : XlsColumn{};
}

bool Fnc_TokuisakiXlsOpen(XlsWriter& w, const std::string& sheetName, int pattern) {
  return openLedgerExport(w, sheetName, pattern, PatternKind::Customer, customerColumn);
}

bool Fnc_SyohinXlsOpen(XlsWriter& w, const std::string& sheetName, int pattern) {
  return openLedgerExport(w, sheetName, pattern, PatternKind::Product, productColumn);
}

// With the stored codes 2 and 1, the company name goes to column 0 and the customer number to
// column 1. A code without a case still puts an empty value, keeping the columns after it in
// place.
bool Fnc_TokuisakiXlsPutRow(XlsWriter& w, std::int32_t recNo, bool last) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  // A record the customer files do not hold (damaged keys) would read as a blank one, and the sheet
  // would carry an empty row as one of the ledger's.
  const bool read = customersHeld(recNo) && Fnc_ReadTokuisaki(recNo, t, t2);
  if (read) {
    for (std::size_t i = 0; i < w.Gbl_XlsItem.size(); ++i) {
      XlsValue v;
      switch (w.Gbl_XlsItem[i]) {
        case 1: v = XlsValue::ofText(trimmed(t.TokuisakiNo)); break;
        case 2: v = XlsValue::ofText(trimmed(t.CompanyName)); break;
        case 3: v = XlsValue::ofText(trimmed(t.ShopName)); break;
        case 4: v = XlsValue::ofText(trimmed(t.ShopCode)); break;
        case 5: v = XlsValue::ofText(trimmed(t.BunruiCode)); break;
        case 6: v = XlsValue::ofText(trimmed(t.DenpyoKubun)); break;
        case 7: v = XlsValue::ofText(trimmed(t.TorihikisakiCode)); break;
        case 8: v = textOrEmpty(pick(t2.Flag[0], {"ターンアラウンド1型", "ターンアラウンド2型"})); break;
        case 9: v = XlsValue::ofText(trimmed(t2.PostCode)); break;
        case 10: v = XlsValue::ofText(joined(t2.Address[0], t2.Address[1])); break;
        case 11: v = XlsValue::ofText(trimmed(t2.Tel[0])); break;
        case 12: v = XlsValue::ofText(trimmed(t2.Tel[1])); break;
        case 13: v = XlsValue::ofText(trimmed(t2.Fax)); break;
        case 14: v = XlsValue::ofText(trimmed(t2.SeikyuName)); break;
        case 15: v = XlsValue::ofNumber(t2.SimeDay); break;
        case 16: v = textOrEmpty(pick(t2.SeikyuMonth, {"当月", "翌月", "翌々月"})); break;
        case 17: v = XlsValue::ofNumber(t2.SeikyuDay); break;
        case 18: v = textOrEmpty(t2.Flag[1] == 1 ? "○" : nullptr); break;
        case 19: v = XlsValue::ofCurrency(currencyValue(t2.TaxRate)); break;
        case 20: v = textOrEmpty(pick(t2.Flag[2], {"原価金額", "売価金額"})); break;
        case 21: v = textOrEmpty(t2.Flag[3] == 1 ? "○" : nullptr); break;
        case 22: v = XlsValue::ofText(joined(t2.Bikou[0], t2.Bikou[1])); break;
        default: break;
      }
      w.put(static_cast<int>(i), std::move(v));
    }
  }
  return finishRow(w, read, last);
}

// Works as the customer row does, with the product record and its own codes.
bool Fnc_SyohinXlsPutRow(XlsWriter& w, std::int32_t recNo, bool last) {
  Typ_Syouhin s;
  const bool read = productsHeld(recNo) && Fnc_ReadSyouhin(recNo, s);
  if (read) {
    for (std::size_t i = 0; i < w.Gbl_XlsItem.size(); ++i) {
      XlsValue v;
      switch (w.Gbl_XlsItem[i]) {
        case 1: v = XlsValue::ofText(s.SyouhinNo); break;
        case 2: v = XlsValue::ofText(s.Hinmei); break;
        case 3: v = XlsValue::ofText(s.Kikaku); break;
        case 4: v = XlsValue::ofText(s.SyouhinCode1); break;
        case 5: v = XlsValue::ofText(s.SyouhinCode2); break;
        case 6: v = XlsValue::ofText(s.Iro); break;
        // Stored in tenths: 125 is written as 12.5.
        case 7: v = XlsValue::ofNumber(s.Irisu / 10.0); break;
        case 8: v = XlsValue::ofText(s.Size); break;
        case 9: v = XlsValue::ofText(s.Tani); break;
        // The cost price is held in hundredths, unlike the selling price below: a value of 12345
        // is written as 123.45.
        case 10: v = XlsValue::ofCurrency(currencyValue(s.GenTanka) / 100.0); break;
        case 11: v = XlsValue::ofCurrency(currencyValue(s.BaiTanka)); break;
        default: break;
      }
      w.put(static_cast<int>(i), std::move(v));
    }
  }
  return finishRow(w, read, last);
}

// The workbook is not shown when fitting the widths fails.
bool Fnc_XlsFitAndShow(XlsWriter& w) { return w.fitColumns() && w.Fnc_XlsShow(); }

}  // namespace xls
