#pragma once
// A slip whose every printed field holds the widest value it allows (text fields to their stored
// byte width, numbers to the width the form gives them), for prints that must show the whole form
// up to its right edge (column 108).
#include <string>
#include <vector>

#include "common/foundation/records_slip.h"
#include "platform/core/sjis.h"

namespace slipfix {

// `lead` (may hold double-byte characters) followed by as many of `fill` as make `bytes` Shift-JIS
// bytes.
inline std::string filled(const std::string& lead, int bytes, const std::string& fill = "0123456789") {
  std::string s = lead;
  for (std::size_t i = 0; int(plat::sjis::byteLength(s)) < bytes; ++i) s += fill[i % fill.size()];
  return s;
}

inline Typ_DenpyoHead widestHead(std::uint8_t type) {
  Typ_DenpyoHead h;
  h.Flag[2] = type;
  h.DenpyoNo = Currency::fromUnits(98765432);
  h.ColA = {"1234", "5678", "9012"};
  h.ColB = {"B123", "B456", "B789"};
  h.ColC = {"C123", "C456", "C789"};
  h.ColD = {filled("備考", 30, "ABCDEFGHJK"), filled("D", 30), filled("D2", 30)};
  h.ColE = {filled("E", 17), filled("E1", 17), filled("E2", 17)};
  h.TeiseiKubun = {1, 1};
  h.JitsuNouhinDate = "20241231";
  h.CompanyName = filled("ＡＢＣストア", 20, "XYZ");
  h.ShopName = filled("本店売場", 20, "0123456789");
  h.ShopCode = "123456789012";
  h.BunruiCode = "9876";
  h.DenpyoKubun = "98";
  h.AiteDenpyoNo = "98765432109";
  h.TorihikisakiCode = "876543";
  h.HacchuDate = "20241130";
  h.NouhinDate = "20241215";
  h.Bin = "987";
  h.ColF = {filled("F", 17), filled("F1", 17)};
  h.ColH = {filled("H", 12), filled("H1", 12)};
  h.ColL = {filled("L", 22), filled("L1", 22), filled("L2", 22), filled("L3", 22), filled("L4", 22)};
  h.ColG = {filled("G", 17), filled("G1", 17), filled("G2", 17)};
  h.ColI = {"I012", "I345", "I678"};
  h.ColJ = {"J012", "J345", "J678"};
  h.ColK = {"K012", "K345", "K678"};
  h.TotalQty = 987654;
  h.TotalQtyTeisei = "8765432";
  h.TotalGenka = Currency::fromUnits(987654321);
  h.TotalGenkaTeisei = "876543210";
  h.TotalBaika = Currency::fromUnits(998877665);
  h.TotalBaikaTeisei = "887766554";
  return h;
}

inline std::vector<Typ_DenpyoMeisai> widestLines(int count) {
  std::vector<Typ_DenpyoMeisai> lines;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    Typ_DenpyoMeisai m;
    m.LineNo = std::uint8_t(i + 1);
    m.Hinmei = filled("商品名" + n, 25, "ABCDEFGHJK");
    m.Kikaku = filled("規格" + n, 25);
    m.SyouhinCodeUpper = filled("49" + n, 13);
    m.SyouhinCodeLower = filled("45" + n, 13);
    m.Iro = filled("色" + n, 7, "RGB");
    m.Size = filled("S" + n, 5, "XL");
    m.Irisu = 999995;            // 99999.5
    m.CaseSu = 9875;             // 987.5
    m.Tani = "ケ" + n;
    m.Suryo = 987650 + i;        // tenths, printed as digits
    m.SuryoTeisei = "876543" + n;
    m.Hikiai = "1" + n;
    m.Kubun = "2" + n;
    m.GenTanka = Currency::fromUnits(98765400 + i);
    m.GenkaKingaku = Currency::fromUnits(987654320 + i);
    m.GenkaKingakuTeisei = "87654321" + n;
    m.BaiTanka = Currency::fromUnits(987650 + i);
    m.BaikaKingaku = Currency::fromUnits(998877660 + i);
    m.BaikaKingakuTeisei = "88776655" + n;
    lines.push_back(m);
  }
  return lines;
}

}  // namespace slipfix
