#include "customer_ledger/core/customer_boxes.h"

#include <cmath>
#include <limits>

#include "common/foundation/fileio.h"
#include "common/foundation/numfmt.h"

namespace customer {
namespace {

std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
std::string rightTrimmed(const std::string& text) { return Fnc_CutAtNulAndTrim(text, 3); }

// A whole number from a box: halves go to the even neighbour, as the stored records have it.
std::int16_t roundedDay(double v) {
  const double r = std::nearbyint(v);
  return static_cast<std::int16_t>(std::min<double>(r, std::numeric_limits<std::int16_t>::max()));
}

std::int16_t dayOf(const std::string& text) {
  double v = 0;
  if (!readsAsNumber(text, v) || v < 1 || v > 31) return 31;
  return roundedDay(v);
}

std::uint8_t flagOf(const std::string& text) {
  double v = 0;
  return readsAsNumber(text, v) && v != 0 ? 1 : 0;
}

std::string postCodeShown(const std::string& stored) {
  const std::string code = cut(stored);
  if (code.find('-') != std::string::npos) return code;
  // Counted in characters: a double-byte code is cut between characters, never inside one.
  std::size_t at = 0;
  for (int chars = 0; chars < 3; ++chars) {
    if (at >= code.size()) return code;
    do ++at;
    while (at < code.size() && (static_cast<unsigned char>(code[at]) & 0xC0) == 0x80);
  }
  if (at >= code.size()) return code;
  return code.substr(0, at) + "-" + code.substr(at);
}

}  // namespace

BoxTexts Fnc_CustomerTexts(const Typ_Tokuisaki& t, const Typ_Tokuisaki2& t2) {
  BoxTexts b;
  b[0] = cut(t.TokuisakiNo);
  b[1] = cut(t.CompanyName);
  b[2] = cut(t.ShopName);
  b[3] = cut(t.ShopCode);
  b[4] = cut(t.BunruiCode);
  b[5] = cut(t.DenpyoKubun);
  b[6] = cut(t.TorihikisakiCode);
  b[7] = std::to_string(t2.Flag[0] + 1);
  b[8] = postCodeShown(t2.PostCode);
  b[9] = cut(t2.Address[0]);
  b[10] = cut(t2.Address[1]);
  b[11] = cut(t2.Tel[0]);
  b[12] = cut(t2.Tel[1]);
  b[13] = cut(t2.Fax);
  b[14] = cut(t2.SeikyuName);
  b[15] = std::to_string(t2.SimeDay);
  b[16] = std::to_string(t2.SeikyuMonth);
  b[17] = std::to_string(t2.SeikyuDay);
  b[18] = std::to_string(t2.Flag[1]);
  b[19] = plainNumber(t2.TaxRate);
  b[20] = std::to_string(t2.Flag[2]);
  b[21] = std::to_string(t2.Flag[3]);
  b[22] = cut(t2.Bikou[0]);
  b[23] = cut(t2.Bikou[1]);
  return b;
}

void Fnc_TextToCustomer(const BoxTexts& b, const BoxFlags& keep, Typ_Tokuisaki& t, Typ_Tokuisaki2& t2) {
  const auto set = [&](int box, std::string& field, std::string value) {
    if (!keep[box]) field = std::move(value);
  };
  set(1, t.CompanyName, cut(b[1]));
  set(2, t.ShopName, cut(b[2]));
  set(3, t.ShopCode, cut(b[3]));
  set(4, t.BunruiCode, cut(b[4]));
  set(5, t.DenpyoKubun, cut(b[5]));
  set(6, t.TorihikisakiCode, cut(b[6]));
  // The day, month, flag and rate boxes keep the input method as the clerk left it (a name typed
  // before them has it on), so their digits may come full-width: read as no number, a closing
  // day of 15 was stored as 31 and a slip type of 1 as type 2 without a word.
  const auto number = [&](int box) { return narrowDigits(b[static_cast<std::size_t>(box)]); };
  double v = 0;
  if (!keep[7]) t2.Flag[0] = readsAsNumber(number(7), v) && v == 1 ? 0 : 1;
  set(8, t2.PostCode, cut(b[8]));
  set(9, t2.Address[0], rightTrimmed(b[9]));
  set(10, t2.Address[1], rightTrimmed(b[10]));
  set(11, t2.Tel[0], rightTrimmed(b[11]));
  set(12, t2.Tel[1], rightTrimmed(b[12]));
  set(13, t2.Fax, rightTrimmed(b[13]));
  set(14, t2.SeikyuName, rightTrimmed(b[14]));
  if (!keep[15]) t2.SimeDay = dayOf(number(15));
  if (!keep[16]) t2.SeikyuMonth = readsAsNumber(number(16), v) && v >= 0 ? roundedDay(v) : 0;
  if (!keep[17]) t2.SeikyuDay = dayOf(number(17));
  if (!keep[18]) t2.Flag[1] = flagOf(number(18));
  if (!keep[19]) t2.TaxRate = Currency{readsAsNumber(number(19), v) ? std::llround(v * Currency::kScale) : 0};
  if (!keep[20]) t2.Flag[2] = flagOf(number(20));
  if (!keep[21]) t2.Flag[3] = flagOf(number(21));
  set(22, t2.Bikou[0], rightTrimmed(b[22]));
  set(23, t2.Bikou[1], rightTrimmed(b[23]));
}

}  // namespace customer
