// The type 1 and type 2 turnaround forms as tables: one row per printed field with its grid cell,
// print item (its offsets), value, alignment width, trailing zeros dropped, blank-a-zero flag and
// the corrected value whose presence strikes it through. Fields are sent in table order.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "common/foundation/fileio.h"
#include "common/slipprint/printdenpyo.h"

namespace {

// Where a field's text comes from. `arg` of a field row picks the element of an array (ColA(arg),
// Name(arg), TeiseiKubun(arg)) or, for the own slip number, the DenpyoNoPos that prints it.
enum class V {
  None,
  ColA, ColB, ColC, ColD, ColE, ColF, ColG, ColH, ColI, ColJ, ColK, ColL,
  OwnFirst, OwnRest,  // own slip number: first four characters / the rest
  Mark,               // "○" when TeiseiKubun(arg) = 1, else the field is skipped
  Jisya,              // own-company line Name(arg)
  JitsuNouhinDate6, HacchuDate6, NouhinDate6,  // YYMMDD of the stored YYYYMMDD
  CompanyName, ShopName, ShopCode, BunruiCode, DenpyoKubun, AiteDenpyoNo, TorihikisakiCode, Bin,
  TotalQty,                                  // tenths as plain digits
  TotalQtyTeisei, TotalQtyTeisei00,          // stored text / a zero written "00"
  TotalGenka, TotalBaika,                    // plain numbers
  TotalGenkaTeisei, TotalBaikaTeisei,        // stored texts
  TotalGenkaTeiseiWide, TotalBaikaTeiseiWide,  // in double-byte characters
  // line fields
  Hinmei, Kikaku, SyouhinCodeUpper, SyouhinCodeLower, Iro, Size, Tani, Hikiai, Kubun,
  Irisu, CaseSu,                             // tenths as decimal numbers
  Suryo,                                     // tenths as plain digits
  SuryoTeisei, SuryoTeisei00,
  GenTanka, GenkaKingaku, BaiTanka, BaikaKingaku,
  GenkaKingakuTeisei, BaikaKingakuTeisei,
};

struct Field {
  int row;      // grid row; in the line block 0 = the line's first row, 1 = its second
  int col;
  int item;     // print item, -1 = margins only
  V value;
  int arg;
  int width;    // byte width the value is right-aligned in; 0 = printed from its column, trimmed
  int align;    // -1: width always applies; k: only when Align(k) = 1
  int zeros;    // trailing zeros dropped
  bool blank;   // a value reading as 0 is left blank
  V strike;     // corrected value that strikes the field through; None = never
};

struct Form {
  std::span<const Field> header;
  int firstLineRow;
  std::span<const Field> line;
  std::span<const Field> bottom;
};

// clang-format off
//                        row col item value        arg width align zeros blank strike
constexpr Field kType1Header[] = {
  {0,   5,  0, V::ColA,              0, 0, -1, 0, true, V::None},
  {0,   9,  1, V::ColB,              0, 0, -1, 0, true, V::None},
  {0,  13,  2, V::ColC,              0, 0, -1, 0, true, V::None},
  {0,  18,  3, V::ColD,              0, 0, -1, 0, true, V::None},
  {0,  92, 15, V::ColE,              0, 0, -1, 0, true, V::None},
  {1,   0, -1, V::OwnFirst,          1, 0, -1, 0, false, V::None},
  {1,   5,  0, V::ColA,              1, 0, -1, 0, true, V::None},
  {1,   9,  1, V::ColB,              1, 0, -1, 0, true, V::None},
  {1,  13,  2, V::ColC,              1, 0, -1, 0, true, V::None},
  {1,  18,  3, V::ColD,              1, 0, -1, 0, true, V::None},
  {1,  92, 15, V::ColE,              1, 0, -1, 0, true, V::None},
  {2,   0, -1, V::OwnRest,           1, 0, -1, 0, false, V::None},
  {2,   5,  0, V::ColA,              2, 0, -1, 0, true, V::None},
  {2,   9,  1, V::ColB,              2, 0, -1, 0, true, V::None},
  {2,  13,  2, V::ColC,              2, 0, -1, 0, true, V::None},
  {2,  18,  3, V::ColD,              2, 0, -1, 0, true, V::None},
  {2,  79, 11, V::Mark,              0, 0, -1, 0, true, V::None},
  {2,  82, 12, V::Mark,              1, 0, -1, 0, true, V::None},
  {2,  85, 13, V::JitsuNouhinDate6,  0, 0, -1, 0, true, V::None},
  {2,  92, 15, V::ColE,              2, 0, -1, 0, true, V::None},
  {4,   7,  4, V::CompanyName,       0, 0, -1, 0, true, V::None},
  {4,  71, 14, V::Jisya,             0, 0, -1, 0, true, V::None},
  {5,  71, 14, V::Jisya,             1, 0, -1, 0, true, V::None},
  {6,   7,  5, V::ShopName,          0, 0, -1, 0, true, V::None},
  {6,  28,  6, V::ShopCode,          0, 0, -1, 0, true, V::None},
  {6,  41,  7, V::BunruiCode,        0, 0, -1, 0, true, V::None},
  {6,  46,  8, V::DenpyoKubun,       0, 0, -1, 0, true, V::None},
  {6,  49,  9, V::AiteDenpyoNo,      0, 11, 0, 0, true, V::None},
  {6,  61, 10, V::TorihikisakiCode,  0, 6,  1, 0, true, V::None},
  {6,  71, 14, V::Jisya,             2, 0, -1, 0, true, V::None},
  {6,  92, 16, V::HacchuDate6,       0, 0, -1, 0, true, V::None},
  {6,  99, 17, V::NouhinDate6,       0, 0, -1, 0, true, V::None},
  {6, 106, 18, V::Bin,               0, 3,  2, 0, true, V::None},
};

// The lines of both forms: row 0 is the line's first row, 1 its second.
constexpr Field kLine[] = {
  {0,   5, 19, V::Hinmei,             0, 0, -1, 0, true,  V::None},
  {0,  30, 21, V::SyouhinCodeUpper,   0, 0, -1, 0, true,  V::None},
  {0,  43, 23, V::Iro,                0, 0, -1, 0, true,  V::None},
  {0,  50, 25, V::Size,               0, 0, -1, 0, true,  V::None},
  {0,  85, 34, V::GenkaKingakuTeisei, 0, 9, -1, 0, false, V::None},
  {0, 100, 37, V::BaikaKingakuTeisei, 0, 9, -1, 0, false, V::None},
  {1,   5, 20, V::Kikaku,             0, 0, -1, 0, true,  V::None},
  {1,  30, 22, V::SyouhinCodeLower,   0, 0, -1, 0, true,  V::None},
  {1,  43, 24, V::Irisu,              0, 7, -1, 0, true,  V::None},
  {1,  50, 26, V::CaseSu,             0, 5, -1, 0, true,  V::None},
  {1,  55, 27, V::Tani,               0, 0, -1, 0, true,  V::None},
  {1,  58, 28, V::Suryo,              0, 6, -1, 1, true,  V::SuryoTeisei},
  {1,  66, 29, V::SuryoTeisei00,      0, 7, -1, 1, false, V::None},
  {1,  73, 30, V::Hikiai,             0, 2,  3, 0, true,  V::None},
  {1,  75, 31, V::Kubun,              0, 2,  4, 0, true,  V::None},
  {1,  77, 32, V::GenTanka,           0, 8, -1, 2, true,  V::None},
  {1,  85, 33, V::GenkaKingaku,       0, 9, -1, 0, true,  V::GenkaKingakuTeisei},
  {1,  94, 35, V::BaiTanka,           0, 6, -1, 0, true,  V::None},
  {1, 100, 36, V::BaikaKingaku,       0, 9, -1, 0, true,  V::BaikaKingakuTeisei},
};

constexpr Field kType1Bottom[] = {
  {23,   5, 38, V::ColF,                 0, 0,  -1, 0, true,  V::None},
  {23,  22, 40, V::ColH,                 0, 0,  -1, 0, true,  V::None},
  {23,  35, 44, V::ColL,                 0, 0,  -1, 0, true,  V::None},
  {23,  58, 45, V::TotalQty,             0, 6,  -1, 1, true,  V::TotalQtyTeisei},
  {23,  66, 46, V::TotalQtyTeisei00,     0, 7,  -1, 1, false, V::None},
  {23,  85, 47, V::TotalGenka,           0, 9,  -1, 0, true,  V::TotalGenkaTeisei},
  {23, 100, 48, V::TotalBaika,           0, 9,  -1, 0, true,  V::TotalBaikaTeisei},
  {24,   5, 38, V::ColF,                 1, 0,  -1, 0, true,  V::None},
  {24,  22, 40, V::ColH,                 1, 0,  -1, 0, true,  V::None},
  {24,  35, 44, V::ColL,                 1, 0,  -1, 0, true,  V::None},
  {25,   0, -1, V::OwnFirst,             2, 0,  -1, 0, false, V::None},
  {25,   5, 39, V::ColG,                 0, 0,  -1, 0, true,  V::None},
  {25,  22, 41, V::ColI,                 0, 0,  -1, 0, true,  V::None},
  {25,  26, 42, V::ColJ,                 0, 0,  -1, 0, true,  V::None},
  {25,  30, 43, V::ColK,                 0, 0,  -1, 0, true,  V::None},
  {25,  35, 44, V::ColL,                 2, 0,  -1, 0, true,  V::None},
  {26,   0, -1, V::OwnRest,              2, 0,  -1, 0, false, V::None},
  {26,   5, 39, V::ColG,                 1, 0,  -1, 0, true,  V::None},
  {26,  22, 41, V::ColI,                 1, 0,  -1, 0, true,  V::None},
  {26,  26, 42, V::ColJ,                 1, 0,  -1, 0, true,  V::None},
  {26,  30, 43, V::ColK,                 1, 0,  -1, 0, true,  V::None},
  {26,  35, 44, V::ColL,                 3, 0,  -1, 0, true,  V::None},
  {27,   5, 39, V::ColG,                 2, 0,  -1, 0, true,  V::None},
  {27,  22, 41, V::ColI,                 2, 0,  -1, 0, true,  V::None},
  {27,  26, 42, V::ColJ,                 2, 0,  -1, 0, true,  V::None},
  {27,  30, 43, V::ColK,                 2, 0,  -1, 0, true,  V::None},
  {27,  35, 44, V::ColL,                 4, 0,  -1, 0, true,  V::None},
  {27,  72, 49, V::TotalGenkaTeiseiWide, 0, 18, -1, 0, false, V::None},
  {27,  91, 50, V::TotalBaikaTeiseiWide, 0, 18, -1, 0, false, V::None},
};

constexpr Field kType2Header[] = {
  {0,   5,  0, V::ColA,              0, 0, -1, 0, true, V::None},
  {0,   9,  1, V::ColB,              0, 0, -1, 0, true, V::None},
  {0,  13,  2, V::ColC,              0, 0, -1, 0, true, V::None},
  {0,  17,  3, V::ColD,              0, 0, -1, 0, true, V::None},
  {0,  92, 15, V::ColE,              0, 0, -1, 0, true, V::None},
  {1,   0, -1, V::OwnFirst,          1, 0, -1, 0, false, V::None},
  {1,   5,  0, V::ColA,              1, 0, -1, 0, true, V::None},
  {1,   9,  1, V::ColB,              1, 0, -1, 0, true, V::None},
  {1,  13,  2, V::ColC,              1, 0, -1, 0, true, V::None},
  {1,  17,  3, V::ColD,              1, 0, -1, 0, true, V::None},
  {1,  81, 11, V::Mark,              0, 0, -1, 0, true, V::None},
  {1,  84, 12, V::Mark,              1, 0, -1, 0, true, V::None},
  {1,  86, 13, V::JitsuNouhinDate6,  0, 0, -1, 0, true, V::None},
  {1,  92, 15, V::ColE,              1, 0, -1, 0, true, V::None},
  {2,   0, -1, V::OwnRest,           1, 0, -1, 0, false, V::None},
  {2,   5,  0, V::ColA,              2, 0, -1, 0, true, V::None},
  {2,   9,  1, V::ColB,              2, 0, -1, 0, true, V::None},
  {2,  13,  2, V::ColC,              2, 0, -1, 0, true, V::None},
  {2,  17,  3, V::ColD,              2, 0, -1, 0, true, V::None},
  {2,  72, 14, V::Jisya,             0, 0, -1, 0, true, V::None},
  {2,  92, 15, V::ColE,              2, 0, -1, 0, true, V::None},
  {3,   7,  4, V::CompanyName,       0, 0, -1, 0, true, V::None},
  {3,  72, 14, V::Jisya,             1, 0, -1, 0, true, V::None},
  {4,   7,  5, V::ShopName,          0, 0, -1, 0, true, V::None},
  {4,  29,  6, V::ShopCode,          0, 0, -1, 0, true, V::None},
  {4,  42,  7, V::BunruiCode,        0, 0, -1, 0, true, V::None},
  {4,  47,  8, V::DenpyoKubun,       0, 0, -1, 0, true, V::None},
  {4,  50,  9, V::AiteDenpyoNo,      0, 11, 0, 0, true, V::None},
  {4,  62, 10, V::TorihikisakiCode,  0, 6,  1, 0, true, V::None},
  {4,  72, 14, V::Jisya,             2, 0, -1, 0, true, V::None},
  {4,  94, 16, V::HacchuDate6,       0, 0, -1, 0, true, V::None},
  {4, 100, 17, V::NouhinDate6,       0, 0, -1, 0, true, V::None},
  {4, 106, 18, V::Bin,               0, 3,  2, 0, true, V::None},
};

constexpr Field kType2Bottom[] = {
  {24,   5, 38, V::ColF,                 0, 0,  -1, 0, true,  V::None},
  {24,  22, 40, V::ColH,                 0, 0,  -1, 0, true,  V::None},
  {24,  34, 44, V::ColL,                 0, 0,  -1, 0, true,  V::None},
  {25,   5, 38, V::ColF,                 1, 0,  -1, 0, true,  V::None},
  {25,  22, 40, V::ColH,                 1, 0,  -1, 0, true,  V::None},
  {25,  34, 44, V::ColL,                 1, 0,  -1, 0, true,  V::None},
  {25,  58, 45, V::TotalQty,             0, 6,  -1, 1, true,  V::TotalQtyTeisei},
  {25,  66, 46, V::TotalQtyTeisei00,     0, 7,  -1, 1, false, V::None},
  {25,  85, 47, V::TotalGenka,           0, 9,  -1, 0, true,  V::TotalGenkaTeisei},
  {25, 100, 48, V::TotalBaika,           0, 9,  -1, 0, true,  V::TotalBaikaTeisei},
  {26,   0, -1, V::OwnFirst,             2, 0,  -1, 0, false, V::None},
  {26,   5, 39, V::ColG,                 0, 0,  -1, 0, true,  V::None},
  {26,  22, 41, V::ColI,                 0, 0,  -1, 0, true,  V::None},
  {26,  26, 42, V::ColJ,                 0, 0,  -1, 0, true,  V::None},
  {26,  30, 43, V::ColK,                 0, 0,  -1, 0, true,  V::None},
  {26,  34, 44, V::ColL,                 2, 0,  -1, 0, true,  V::None},
  {27,   0, -1, V::OwnRest,              2, 0,  -1, 0, false, V::None},
  {27,   5, 39, V::ColG,                 1, 0,  -1, 0, true,  V::None},
  {27,  22, 41, V::ColI,                 1, 0,  -1, 0, true,  V::None},
  {27,  26, 42, V::ColJ,                 1, 0,  -1, 0, true,  V::None},
  {27,  30, 43, V::ColK,                 1, 0,  -1, 0, true,  V::None},
  {27,  34, 44, V::ColL,                 3, 0,  -1, 0, true,  V::None},
  {28,   5, 39, V::ColG,                 2, 0,  -1, 0, true,  V::None},
  {28,  22, 41, V::ColI,                 2, 0,  -1, 0, true,  V::None},
  {28,  26, 42, V::ColJ,                 2, 0,  -1, 0, true,  V::None},
  {28,  30, 43, V::ColK,                 2, 0,  -1, 0, true,  V::None},
  {28,  34, 44, V::ColL,                 4, 0,  -1, 0, true,  V::None},
  {28,  73, 49, V::TotalGenkaTeiseiWide, 0, 18, -1, 0, false, V::None},
  {28,  91, 50, V::TotalBaikaTeiseiWide, 0, 18, -1, 0, false, V::None},
};
// clang-format on

constexpr Form kType1{kType1Header, 10, kLine, kType1Bottom};
constexpr Form kType2{kType2Header, 6, kLine, kType2Bottom};

// The last `n` characters of a stored text (dates print as YYMMDD).
std::string lastChars(const std::string& s, std::size_t n) {
  std::size_t start = s.size(), count = 0;
  while (start > 0 && count < n) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) ++count;
  }
  return s.substr(start);
}

// A value in tenths divided by ten, with a point only when there is a fraction: 120 -> "12",
// 125 -> "12.5", -5 -> "-0.5".
std::string tenthsAsDecimal(std::int32_t v) {
  const std::int64_t m = v < 0 ? -std::int64_t{v} : v;
  std::string s = (v < 0 ? "-" : "") + std::to_string(m / 10);
  if (m % 10 != 0) s += "." + std::to_string(m % 10);
  return s;
}

// A corrected quantity of zero prints as "00" so that, after its decimal zero is dropped, a single
// 0 stands in the units column instead of nothing.
std::string zeroAsDoubleZero(const std::string& stored) {
  double v = 0;
  if (readsAsNumber(Fnc_CutAtNulAndTrim(stored, 1), v) && std::nearbyint(v) == 0) return "00";
  return stored;
}

std::u32string utf32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Every single-byte character in its double-byte form: ASCII to full width (blank to the
// ideographic blank, as code page 932 pairs them), half-width katakana to full width with a voiced
// or semi-voiced mark joined to the kana before it.
std::string toDoubleByte(std::string_view text) {
  static constexpr std::u32string_view kKana =  // U+FF61 .. U+FF9F
      U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  static constexpr std::u32string_view kVoiced = U"カキクケコサシスセソタチツテトハヒフヘホ";
  static constexpr std::u32string_view kSemiVoiced = U"ハヒフヘホ";
  static_assert(kKana.size() == 0xFF9F - 0xFF61 + 1);
  std::u32string out;
  for (char32_t c : utf32(text)) {
    if (c == U' ') {
      out += U'\u3000';
    } else if (c == U'\\') {
      out += U'\uFFE5';  // 0x5C is the yen sign on these PCs
    } else if (c == U'"') {
      out += U'\u201D';
    } else if (c == U'\'') {
      out += U'\u2019';
    } else if (c == U'`') {
      out += U'\u2018';
    } else if (c > 0x20 && c < 0x7F) {
      out += char32_t(c - 0x21 + 0xFF01);
    } else if (c == 0xFF9E && !out.empty() && kVoiced.find(out.back()) != std::u32string_view::npos) {
      out.back() += 1;
    } else if (c == 0xFF9E && !out.empty() && out.back() == U'ウ') {
      out.back() = U'ヴ';
    } else if (c == 0xFF9F && !out.empty() && kSemiVoiced.find(out.back()) != std::u32string_view::npos) {
      out.back() += 2;
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      out += kKana[c - 0xFF61];
    } else {
      out += c;
    }
  }
  return utf8(out);
}

// The stored corrected total is left-aligned digits padded with blanks; the blanks are dropped
// before widening so that the amount ends at the right edge of its field like every other amount.
std::string wideTotal(const std::string& stored) { return toDoubleByte(Fnc_CutAtNulAndTrim(stored, 1)); }

class Printer {
 public:
  explicit Printer(const Typ_DenpyoHead& head) : head_(head) {}

  // False when a value cannot be built; the layout then stops.
  bool send(const Field& f, int row, const Typ_DenpyoMeisai* line) {
    std::optional<std::string> value = valueOf(f.value, f.arg, line);
    if (failed_) return false;
    if (!value) return true;
    const int width = f.align < 0 || Gbl_PrtFont.Align[static_cast<std::size_t>(f.align)] == 1 ? f.width : 0;
    const std::string corrected = f.strike == V::None ? std::string() : *valueOf(f.strike, 0, line);
    Fnc_PrintItem(*value, f.col, row, f.item, f.strike == V::None ? 0 : 1, corrected, width, f.zeros, f.blank);
    return true;
  }

 private:
  // nullopt: the field is not printed (a mark not set, an own number not asked for, or a failure).
  std::optional<std::string> valueOf(V v, int arg, const Typ_DenpyoMeisai* line) {
    const Typ_DenpyoHead& h = head_;
    const auto a = static_cast<std::size_t>(arg);
    switch (v) {
      case V::None: return std::string();
      case V::ColA: return h.ColA[a];
      case V::ColB: return h.ColB[a];
      case V::ColC: return h.ColC[a];
      case V::ColD: return h.ColD[a];
      case V::ColE: return h.ColE[a];
      case V::ColF: return h.ColF[a];
      case V::ColG: return h.ColG[a];
      case V::ColH: return h.ColH[a];
      case V::ColI: return h.ColI[a];
      case V::ColJ: return h.ColJ[a];
      case V::ColK: return h.ColK[a];
      case V::ColL: return h.ColL[a];
      case V::OwnFirst:
      case V::OwnRest: {
        if (Gbl_PrtFont.DenpyoNoPos != arg) return std::nullopt;
        if (!own_) own_ = Fnc_OwnDenpyoNoText(h);
        if (!own_) {
          failed_ = true;
          return std::nullopt;
        }
        return v == V::OwnFirst ? own_->substr(0, 4) : own_->substr(std::min<std::size_t>(4, own_->size()));
      }
      case V::Mark: return h.TeiseiKubun[a] == 1 ? std::optional<std::string>("○") : std::nullopt;
      case V::Jisya: return Gbl_PrtJisya.Name[a];
      case V::JitsuNouhinDate6: return lastChars(h.JitsuNouhinDate, 6);
      case V::HacchuDate6: return lastChars(h.HacchuDate, 6);
      case V::NouhinDate6: return lastChars(h.NouhinDate, 6);
      case V::CompanyName: return h.CompanyName;
      case V::ShopName: return h.ShopName;
      case V::ShopCode: return h.ShopCode;
      case V::BunruiCode: return h.BunruiCode;
      case V::DenpyoKubun: return h.DenpyoKubun;
      case V::AiteDenpyoNo: return h.AiteDenpyoNo;
      case V::TorihikisakiCode: return h.TorihikisakiCode;
      case V::Bin: return h.Bin;
      case V::TotalQty: return std::to_string(h.TotalQty);
      case V::TotalQtyTeisei: return h.TotalQtyTeisei;
      case V::TotalQtyTeisei00: return zeroAsDoubleZero(h.TotalQtyTeisei);
      case V::TotalGenka: return plainNumber(h.TotalGenka);
      case V::TotalBaika: return plainNumber(h.TotalBaika);
      case V::TotalGenkaTeisei: return h.TotalGenkaTeisei;
      case V::TotalBaikaTeisei: return h.TotalBaikaTeisei;
      case V::TotalGenkaTeiseiWide: return wideTotal(h.TotalGenkaTeisei);
      case V::TotalBaikaTeiseiWide: return wideTotal(h.TotalBaikaTeisei);
      default: break;
    }
    const Typ_DenpyoMeisai& m = *line;
    switch (v) {
      case V::Hinmei: return m.Hinmei;
      case V::Kikaku: return m.Kikaku;
      case V::SyouhinCodeUpper: return m.SyouhinCodeUpper;
      case V::SyouhinCodeLower: return m.SyouhinCodeLower;
      case V::Iro: return m.Iro;
      case V::Size: return m.Size;
      case V::Tani: return m.Tani;
      case V::Hikiai: return m.Hikiai;
      case V::Kubun: return m.Kubun;
      case V::Irisu: return tenthsAsDecimal(m.Irisu);
      case V::CaseSu: return tenthsAsDecimal(m.CaseSu);
      case V::Suryo: return std::to_string(m.Suryo);
      case V::SuryoTeisei: return m.SuryoTeisei;
      case V::SuryoTeisei00: return zeroAsDoubleZero(m.SuryoTeisei);
      case V::GenTanka: return plainNumber(m.GenTanka);
      case V::GenkaKingaku: return plainNumber(m.GenkaKingaku);
      case V::BaiTanka: return plainNumber(m.BaiTanka);
      case V::BaikaKingaku: return plainNumber(m.BaikaKingaku);
      case V::GenkaKingakuTeisei: return m.GenkaKingakuTeisei;
      case V::BaikaKingakuTeisei: return m.BaikaKingakuTeisei;
      default: return std::string();
    }
  }

  const Typ_DenpyoHead& head_;
  std::optional<std::string> own_;
  bool failed_ = false;
};

bool printForm(const Form& form, const Typ_DenpyoHead& head, const DenpyoLines& lines, int lineCount) {
  Printer p(head);
  for (const Field& f : form.header)
    if (!p.send(f, f.row, nullptr)) return false;
  // The lines the header names fill the line rows in turn. Taking lines 0 to lineCount - 1 instead
  // would print a blank line for a damaged header's empty slot and leave its last line off a slip
  // that is then marked printed (its totals still count that line).
  int i = 0;
  for (const Typ_DenpyoMeisai* line : NamedLines(head, lines)) {
    if (i == lineCount) break;
    for (const Field& f : form.line)
      if (!p.send(f, form.firstLineRow + 2 * i + f.row, line)) return false;
    ++i;
  }
  for (const Field& f : form.bottom)
    if (!p.send(f, f.row, nullptr)) return false;
  return true;
}

}  // namespace

bool Fnc_PrintDenpyoType1(const Typ_DenpyoHead& head, const DenpyoLines& lines, int lineCount) {
  return printForm(kType1, head, lines, lineCount);
}

bool Fnc_PrintDenpyoType2(const Typ_DenpyoHead& head, const DenpyoLines& lines, int lineCount) {
  return printForm(kType2, head, lines, lineCount);
}
