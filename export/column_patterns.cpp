/*
 * Holds, for each kind of export, its caption, stored records and column names, and converts
 * between a stored record and a list of column codes. A code is a position in the name list plus
 * one, so the lists and the stored records have to stay in step.
 */
#include "export/column_patterns.h"

#include <algorithm>

namespace xls {

namespace {

// Inserting or moving a name shifts the codes after it and changes what saved patterns select.
const std::vector<std::string> kSlipLineNames = {
    "自社伝票№", "A欄", "B欄", "C欄", "D欄", "訂正区分", "実納品日", "E欄", "社名", "店名", "社・店コード",
    "分類コード", "伝票区分", "伝票番号", "取引先コード", "発注日", "納品日", "便", "品名", "規格", "商品コード1",
    "商品コード2", "色", "入数", "サイズ", "ケース", "単位", "訂正後数量", "数量", "引合", "区分", "原単価",
    "訂正後原価金額", "原価金額", "売単価", "訂正後売価金額", "売価金額", "F欄", "G欄", "H欄", "I欄", "J欄", "K欄",
    "L欄", "合計数量", "合計訂正後数量", "原価金額合計", "訂正後原価金額合計", "売価金額合計", "訂正後売価金額合計",
    "伝票種類", "請求日"};

// Per slip: the header codes 1 to 18 of the per-line list, then its codes 38 to 52.
std::vector<std::string> slipDenpyoNames() {
  std::vector<std::string> n(kSlipLineNames.begin(), kSlipLineNames.begin() + 18);
  n.insert(n.end(), kSlipLineNames.begin() + 37, kSlipLineNames.end());
  return n;
}

}  // namespace

const PatternKindInfo& patternKind(PatternKind kind) {
  // The entries follow the order of PatternKind, whose value is the index.
  static const PatternKindInfo kinds[] = {
      {"Excel出力項目設定 [明細]", {Kanri2Rec_XlsMeisai1, Kanri2Rec_XlsMeisai2}, kSlipLineNames},
      {"Excel出力項目設定 [伝票]", {Kanri2Rec_XlsDenpyo1, Kanri2Rec_XlsDenpyo2}, slipDenpyoNames()},
      {"Excel出力項目設定 [得意先]",
       {Kanri2Rec_XlsTokuisaki1, Kanri2Rec_XlsTokuisaki2},
       {"得意先№", "社名", "店名", "店コード", "分類コード", "伝票区分", "取引先コード", "伝票種類", "郵便番号", "住所",
        "電話(1)", "電話(2)", "FAX", "請求書名称", "〆日", "請求月", "請求日", "消費税有無", "請求消費税率",
        "請求書金額", "請求書控え", "備考"}},
      {"Excel出力項目設定 [商品]",
       {Kanri2Rec_XlsSyouhin1, Kanri2Rec_XlsSyouhin2},
       {"商品№", "品名", "規格", "商品コード1", "商品コード2", "色", "入り数", "サイズ", "単位", "原単価", "売単価"}},
  };
  return kinds[static_cast<int>(kind)];
}

std::vector<int> patternCodes(const Typ_Kanri& rec, int columnCount) {
  std::vector<int> codes;
  std::vector<bool> seen(static_cast<std::size_t>(columnCount) + 1, false);
  for (std::uint8_t c : rec.Item) {
    if (c == 0) break;
    // The range test comes first because it guards the index into seen. With 11 columns, the bytes
    // 3, 12, 3, 5, 0, 7 give 3 and 5.
    if (c > columnCount || seen[c]) continue;
    seen[c] = true;
    codes.push_back(c);
  }
  return codes;
}

void putPatternCodes(Typ_Kanri& rec, const std::vector<int>& codes) {
  // Clearing first supplies the ending 0; a list that fills Item has none and ends with the array.
  rec.Item.fill(0);
  for (std::size_t k = 0; k < codes.size() && k < rec.Item.size(); ++k) rec.Item[k] = static_cast<std::uint8_t>(codes[k]);
}

}  // namespace xls
